#include "probe/readings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "probe/column_stats.h"

using layout_search::column_stats;
using layout_search::ColumnStats;
using layout_search::high_over_low;
using layout_search::Reading;

namespace {

// A page almost blank: rows of `width` bytes of paper, and a mark of ink a
// few rows high across `mark_bytes` bytes from byte 20 on.
std::vector<std::uint8_t> page(std::size_t width, std::size_t rows, std::uint8_t paper_high,
                               std::uint8_t paper_low, std::size_t mark_bytes) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t b = 0; b < width; ++b) {
      const bool ink = r >= 10 && r < 16 && b >= 20 && b < 20 + mark_bytes;
      bytes.push_back(ink ? 0 : (b % 2 == 0 ? paper_high : paper_low));
    }
  }
  return bytes;
}

// Where most bytes never change, the few that do tell the high bytes from
// the low: one-byte samples read in pairs change as much in either byte,
// where a 12-bit sample's high byte steps far less than its low byte.
TEST(Readings, HighOverLowOnAPageAlmostBlank) {
  constexpr std::size_t kWidth = 64;
  constexpr std::size_t kRows = 40;
  layout_search::Reading big_endian;
  big_endian.bpp = 2;
  // Three one-byte samples of ink on white paper.
  const std::vector<std::uint8_t> eight = page(kWidth, kRows, 0xff, 0xff, 3);
  // Two 12-bit samples of ink on paper of 4095.
  const std::vector<std::uint8_t> twelve = page(kWidth, kRows, 0x0f, 0xff, 4);
  const auto stats_of = [](const std::vector<std::uint8_t>& bytes) {
    return layout_search::column_stats(bytes.data(), 0, kWidth, kRows);
  };
  EXPECT_GT(layout_search::high_over_low(stats_of(eight), kWidth, big_endian), 0.75);
  EXPECT_LT(layout_search::high_over_low(stats_of(twelve), kWidth, big_endian), 0.75);
  // Paper alone says nothing.
  EXPECT_EQ(layout_search::high_over_low(stats_of(page(kWidth, kRows, 0xff, 0xff, 0)), kWidth,
                                         big_endian),
            0.0);
}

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

// Rows of 40 bytes of a picture that changes from row to row, each ended by
// six zeros, read three at a time: the padding comes again 46 and 92 bytes
// into the long rows, a run as long as their own last one, between bytes
// of the picture. A run of another length there, or the padding
// going on into the row's first bytes, is the picture's own.
TEST(Readings, PaddingRepeatsInsideRowsReadSeveralAtATime) {
  constexpr std::size_t kRow = 46;
  constexpr std::size_t kRows = 3;
  constexpr std::size_t kLong = kRows * kRow;
  struct Case {
    const char* name;
    std::size_t inner_run;  // zeros before each inner row end, of 6
    bool zeros_first;       // the long rows start with two bytes of zeros
    std::size_t expected;
  };
  const Case cases[] = {
      {"padding between the rows", 6, false, kRow},
      {"a longer run inside", 8, false, 0},
      {"a shorter run inside", 4, false, 0},
      {"zeros at the long rows' start", 6, true, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t r = 0; r < 8; ++r) {
      for (std::size_t b = 0; b < kLong; ++b) {
        const std::size_t in_row = b % kRow;
        const bool last_row = b >= kLong - kRow;
        const std::size_t run = last_row ? 6 : c.inner_run;
        const bool zero = in_row >= kRow - run || (c.zeros_first && b < 2);
        bytes.push_back(zero ? 0 : static_cast<std::uint8_t>(10 + 7 * r + 3 * b % 50));
      }
    }
    const ColumnStats stats = column_stats(bytes.data(), 0, kLong, 8);
    Reading reading;
    reading.padding = 6;
    EXPECT_EQ(layout_search::padding_repeats_inside(stats, kLong, reading), c.expected) << c.name;
  }
}

}  // namespace
