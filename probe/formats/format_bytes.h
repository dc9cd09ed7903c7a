// What the format readers share: the input's bytes at an offset, from its
// head or its tail, and fixed-width numbers in either byte order, built from
// shifts so that they read the same on every host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "probe/formats/format.h"

namespace formats {

// The `n` bytes at `offset` of the input, from its first bytes or its last;
// null when neither holds all of them.
inline const std::uint8_t* bytes_at(const FormatInput& input, std::uint64_t offset,
                                    std::uint64_t n) {
  if (offset > input.size || n > input.size - offset) return nullptr;
  if (offset + n <= input.kept) return input.data + offset;
  const std::uint64_t tail_start = input.size - input.tail_size;
  if (input.tail != nullptr && offset >= tail_start) return input.tail + (offset - tail_start);
  return nullptr;
}

inline std::uint32_t get16(const std::uint8_t* p, bool little) {
  return little ? (std::uint32_t{p[1]} << 8 | p[0]) : (std::uint32_t{p[0]} << 8 | p[1]);
}

inline std::uint32_t get32(const std::uint8_t* p, bool little) {
  return little ? (get16(p + 2, true) << 16 | get16(p, true))
                : (get16(p, false) << 16 | get16(p + 2, false));
}

// The product of `factors`, or the largest value when it would not fit: a
// header's sizes multiplied without wrapping.
inline std::uint64_t product(std::initializer_list<std::uint64_t> factors) {
  std::uint64_t result = 1;
  for (const std::uint64_t f : factors) {
    if (f != 0 && result > UINT64_MAX / f) return UINT64_MAX;
    result *= f;
  }
  return result;
}

}  // namespace formats
