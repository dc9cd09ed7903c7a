#include "probe/doubled_bytes.h"

#include <algorithm>

namespace layout_search {
namespace {

// Rows and pairs a row looked at, at most; the fewest pairs, and values
// among them, that tell.
constexpr std::size_t kRowsLooked = 64;
constexpr std::size_t kPairsLooked = 1024;
constexpr std::size_t kFewestPairs = 64;
constexpr int kFewestValues = 4;
// Of a mask's bytes read in pairs, at most one in this many of other values.
constexpr std::size_t kOtherBytes = 8;

// Whether the first `pairs` pairs of bytes at `row` hold one byte twice
// each: in a loop of its own, which looks at every pair, also built for
// AVX2 and AVX-512 (x86-64-v4) and picked when the processor has it, so
// that many pairs are compared a step.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) bool pairs_equal(
    const std::uint8_t* __restrict row, std::size_t pairs) {
  unsigned differ = 0;
  for (std::size_t p = 0; p < pairs; ++p) differ |= row[2 * p] ^ row[2 * p + 1];
  return differ == 0;
}

}  // namespace

bool equal_byte_pairs(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                      std::size_t rows, std::size_t pairs) {
  if (rows == 0 || pairs == 0 || 2 * pairs > stride) return false;
  const std::size_t use_rows = std::min(rows, kRowsLooked);
  const std::size_t step = rows / use_rows;
  const std::size_t use_pairs = std::min(pairs, kPairsLooked);
  bool seen[256] = {};
  int values = 0;
  for (std::size_t i = 0; i < use_rows; ++i) {
    const std::uint8_t* row = data + first_row + i * step * stride;
    // Most rows' first pair tells already.
    if (row[0] != row[1] || !pairs_equal(row, use_pairs)) return false;
    // The values, until there are enough of them to tell.
    for (std::size_t p = 0; p < use_pairs && values < kFewestValues; ++p) {
      const std::uint8_t high = row[2 * p];
      if (!seen[high]) {
        seen[high] = true;
        ++values;
      }
    }
  }
  return use_rows * use_pairs >= kFewestPairs && values >= kFewestValues;
}

bool two_level_bytes(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                     std::size_t rows, std::size_t pairs) {
  if (rows == 0 || pairs == 0 || 2 * pairs > stride) return false;
  const std::size_t use_rows = std::min(rows, kRowsLooked);
  const std::size_t step = rows / use_rows;
  const std::size_t use_pairs = std::min(pairs, kPairsLooked);
  // Of each byte of the pair, whether 0 and 255 were seen; and the bytes
  // of other values, which a reading a byte off the rows takes from their
  // padding.
  bool seen[2][2] = {};
  std::size_t others = 0;
  for (std::size_t i = 0; i < use_rows; ++i) {
    const std::uint8_t* row = data + first_row + i * step * stride;
    for (std::size_t b = 0; b < 2 * use_pairs; ++b) {
      if (row[b] != 0 && row[b] != 0xff) {
        ++others;
        continue;
      }
      seen[b % 2][row[b] != 0] = true;
    }
    // A picture's bytes of many values tell at once.
    if (2 * others > 2 * (i + 1) * use_pairs) return false;
  }
  const std::size_t looked = 2 * use_rows * use_pairs;
  return use_rows * use_pairs >= kFewestPairs && kOtherBytes * others <= looked && seen[0][0] &&
         seen[0][1] && seen[1][0] && seen[1][1];
}

}  // namespace layout_search
