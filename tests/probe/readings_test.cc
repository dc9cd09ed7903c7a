#include "probe/readings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "probe/column_stats.h"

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

}  // namespace
