// The sums a lag profile is made of: how much bytes, or 16-bit values,
// differ from those a lag further on, over a run of positions. They run for
// every lag of every profile, so they take 16 or 32 bytes a step (SSE2, or
// AVX2 where the processor has it), with plain loops elsewhere; every way
// gives the same sums.
#pragma once

#include <cstddef>
#include <cstdint>

namespace layout_search {

struct ByteSums {
  std::uint32_t difference = 0;  // sum of |a[i] - b[i]|
  std::uint32_t likeness = 0;    // sum of max(0, 8 - |a[i] - b[i]|)
};

// The sums over n bytes (n at most 16 Mi, so that they fit).
ByteSums byte_sums(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);

// For every lag from 1 to max_lag, adds byte_sums(a, a + lag, n) to
// difference[lag] and likeness[lag].
void add_lag_byte_sums(const std::uint8_t* a, std::size_t n, std::size_t max_lag,
                       std::uint64_t* difference, std::uint64_t* likeness);

// Over n positions: the sum of max(0, tolerance - |a16[i] - b16[i]|), where
// x16[i] is the 16-bit value of bytes i and i + 1 (high byte first unless
// `little`); reads a[n] and b[n] too.
std::uint64_t value_likeness(const std::uint8_t* a, const std::uint8_t* b, std::size_t n,
                             std::int32_t tolerance, bool little);

}  // namespace layout_search
