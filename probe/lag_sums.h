// The sums a lag profile is made of: how much bytes, or 16-bit values,
// differ from those a lag further on, over a run of positions. They run for
// every lag of every profile, so they take 16, 32 or 64 bytes a step (SSE2,
// or AVX2 or AVX-512 where the processor has it, four lags at a time), with
// plain loops elsewhere; every way gives the same sums.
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

// For every lag from 1 to max_lag, adds to likeness[lag] the sum over n
// positions i of max(0, tolerance - |v[i] - v[i + lag]|), for values already
// paired into 16 bits; reads v up to v[n + max_lag - 1].
void add_lag_value_likeness(const std::uint16_t* v, std::size_t n, std::size_t max_lag,
                            std::int32_t tolerance, std::uint64_t* likeness);

}  // namespace layout_search
