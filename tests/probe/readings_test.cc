#include "probe/readings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using layout_search::column_stats;
using layout_search::ColumnStats;
using layout_search::high_over_low;
using layout_search::Reading;

namespace {

TEST(Readings, HighOverLowLeavesOutThePadding) {
  // Rows of 12 bytes, five two-byte samples from column 7 on, wrapping
  // round the row's end, then two bytes of padding (columns 5 and 6). Each
  // byte steps by its column's delta from row to row: the odd columns of
  // the samples slightly, the even ones by 10 to 50. The padding, counted
  // or left out of the wrong kind or place, would move a median: first the
  // roughest odd column and the smoothest even one, then the odd column
  // just below the median, where the median would be without it.
  struct Case {
    std::array<std::uint8_t, 12> delta;
    bool littleendian;
    double expected;  // (median high + 0.1) / (median low + 0.1)
  };
  const Case cases[] = {
      // High bytes odd columns, 3 of 1 to 5; low bytes 30.
      {{50, 2, 20, 4, 40, 6, 0, 3, 30, 1, 10, 5}, false, 3.1 / 30.1},
      {{50, 2, 20, 4, 40, 6, 0, 3, 30, 1, 10, 5}, true, 30.1 / 3.1},
      // High bytes 4 of 1, 2, 4, 5, 6; the padding's 3 left out.
      {{50, 2, 20, 5, 40, 3, 0, 4, 30, 1, 10, 6}, false, 4.1 / 30.1},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> rows;
    for (int r = 0; r < 4; ++r) {
      for (const std::uint8_t d : c.delta) rows.push_back(static_cast<std::uint8_t>(100 + r * d));
    }
    const ColumnStats stats = column_stats(rows.data(), 0, 12, 4);
    Reading reading;
    reading.bpp = 2;
    reading.littleendian = c.littleendian;
    reading.phase = 7;
    reading.padding = 2;
    EXPECT_DOUBLE_EQ(high_over_low(stats, 12, reading), c.expected)
        << "padding deltas " << int{c.delta[5]} << ", " << int{c.delta[6]} << "; little "
        << c.littleendian;
  }
}

}  // namespace
