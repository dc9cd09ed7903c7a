// Sums of byte counts that stop at the largest value instead of wrapping,
// for bounds where "as far as there is" is the right reading of an overflow.
#pragma once

#include <cstdint>

namespace varnik {

// a + b, or the largest 64-bit value when the sum does not fit.
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace varnik
