// The input as the probe sees it: the bytes it looked at and the whole
// input's length, which every part of the search reads.
#pragma once

#include <cstddef>
#include <cstdint>

// The input's first bytes and its whole length.
struct ProbeInput {
  const std::uint8_t* data = nullptr;
  std::size_t kept = 0;    // bytes at data
  std::uint64_t size = 0;  // the whole input's length
};
