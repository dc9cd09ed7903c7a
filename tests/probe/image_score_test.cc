#include "probe/image_score.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "probe/column_stats.h"

using layout_search::column_stats;
using layout_search::ColumnStats;
using layout_search::image_score;
using layout_search::ImageScore;
using layout_search::ScoreColumns;

namespace {

// Sums kept a column at a time for one stride's readings give every
// reading the score it has alone, whichever columns earlier readings
// summed: widths that shift the columns looked at either way, past the
// columns scored at most, rows that start a sample or a byte further on,
// and zero columns left out.
TEST(ImageScore, ColumnSumsKeptGiveTheScoresOfEachReading) {
  constexpr std::size_t kStride = 4420;
  constexpr std::size_t kRows = 60;
  std::vector<std::uint8_t> data(kStride * kRows);
  for (std::size_t r = 0; r < kRows; ++r) {
    for (std::size_t j = 0; j < kStride; ++j) {
      const std::size_t v = (r * 7 + j * 3 + (j * j) % 11 + r * j % 5) % 256;
      data[r * kStride + j] = j >= 100 && j < 140 ? 0 : static_cast<std::uint8_t>(v);
    }
  }
  const ColumnStats stats = column_stats(data.data(), 0, kStride, kRows);
  const std::size_t far = 16 * kStride;
  const std::size_t rows = kRows - 2;
  struct Reading {
    std::uint32_t bpp;
    bool littleendian;
    bool signed_samples;
  };
  for (const Reading& r : {Reading{1, false, false}, Reading{2, false, false},
                           Reading{2, true, false}, Reading{2, true, true}}) {
    ScoreColumns kept;
    const std::uint32_t most = static_cast<std::uint32_t>(kStride / r.bpp) - 2;
    struct Rows {
      std::uint32_t width;
      std::size_t first_row;
    };
    for (const Rows& rows_read : {Rows{most - 100, 0}, Rows{most - 40, 0}, Rows{most - 160, 0},
                                  Rows{most, 0}, Rows{most - 100, r.bpp}, Rows{most - 40, 3},
                                  Rows{most - 160, 5 * r.bpp}, Rows{1000, 0}, Rows{2049, 1}}) {
      const std::uint32_t width = rows_read.width;
      const std::size_t first_row = rows_read.first_row;
      SCOPED_TRACE(testing::Message()
                   << "bpp " << r.bpp << " width " << width << " first row " << first_row);
      const ImageScore alone = image_score(data.data(), first_row, kStride, rows, width, r.bpp,
                                           r.littleendian, far, stats, first_row, r.signed_samples);
      const ImageScore summed =
          image_score(data.data(), first_row, kStride, rows, width, r.bpp, r.littleendian, far,
                      stats, first_row, r.signed_samples, &kept);
      EXPECT_EQ(summed.score, alone.score);
      EXPECT_EQ(summed.largest, alone.largest);
    }
  }
}

}  // namespace
