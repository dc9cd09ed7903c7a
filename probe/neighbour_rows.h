// The arithmetic of a mosaic's neighbour sums, a row at a time: the row's
// samples decoded into integers first, then their differences summed in
// integer lanes without a branch a column, so that the compiler takes many
// columns a step.
#pragma once

#include <cstddef>
#include <cstdint>

namespace layout_search {

// Decodes the n samples of `bpp` bytes (1, or 2 in the given byte order) at
// `at` into `out`.
void decode_samples(const std::uint8_t* at, std::size_t n, std::uint32_t bpp, bool littleendian,
                    std::int32_t* out);

// The sums of one row over the columns it keeps, by the parity of the column
// where they go by site (0 even, 1 odd).
struct NeighbourRow {
  std::int64_t right1 = 0;            // |v(c) - v(c + 1)|
  std::int64_t right2 = 0;            // |v(c) - v(c + 2)|
  std::int64_t down1 = 0;             // |v(c) - below(c)|
  std::int64_t down2 = 0;             // |v(c) - second(c)|
  std::int64_t far = 0;               // 2 |v(c) - far(c)|
  std::int64_t like[2] = {0, 0};      // |v(c) - v(c + 2)| + |v(c) - second(c)|
  std::int64_t like_far[2] = {0, 0};  // 2 |v(c) - far_site(c)|
  std::int64_t total[2] = {0, 0};     // v(c)
  int least[2] = {65535, 65535};
  int largest[2] = {0, 0};
};

// Adds to `sums` the row's sums over the columns c below n where keep[c] is
// -1 (0 leaves the column out); keep_odd[c] is keep[c] where the column is
// an odd one, else 0. `v` holds n + 2 samples, the other rows n, each a
// sample from 0 to 65535.
void add_neighbour_row(const std::int32_t* v, const std::int32_t* below, const std::int32_t* second,
                       const std::int32_t* far, const std::int32_t* far_site,
                       const std::int32_t* keep, const std::int32_t* keep_odd, std::size_t n,
                       NeighbourRow& sums);

}  // namespace layout_search
