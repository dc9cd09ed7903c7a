#include "probe/neighbour_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using layout_search::add_neighbour_row;
using layout_search::decode_samples;
using layout_search::NeighbourRow;

namespace {

TEST(NeighbourRows, DecodeEachWay) {
  // 01 80 and 80 01 catch a swapped byte order and a sign carried from a
  // byte.
  const std::uint8_t bytes[] = {0x01, 0x80, 0x80, 0x01};
  struct Case {
    std::uint32_t bpp;
    bool littleendian;
    std::vector<std::int32_t> samples;
  };
  for (const Case& c : {Case{1, false, {0x01, 0x80, 0x80, 0x01}}, Case{2, true, {0x8001, 0x0180}},
                        Case{2, false, {0x0180, 0x8001}}}) {
    std::vector<std::int32_t> out(c.samples.size(), -1);
    decode_samples(bytes, out.size(), c.bpp, c.littleendian, out.data());
    EXPECT_EQ(out, c.samples) << c.bpp << " bytes, little " << c.littleendian;
  }
}

TEST(NeighbourRows, SumOnlyTheColumnsKeptBySite) {
  // Columns 0 (even) and 2 (odd) kept, column 1 (odd) left out: its 40 is
  // below every kept sample and must not become the odd site's least. The
  // odd column holds the extremes, 65535 against 0.
  const std::vector<std::int32_t> v = {100, 40, 65535, 0, 7};
  const std::vector<std::int32_t> below = {90, 50, 65535};
  const std::vector<std::int32_t> second = {130, 40, 0};
  const std::vector<std::int32_t> far = {0, 40, 65000};
  const std::vector<std::int32_t> far_site = {100, 45, 1};
  const std::vector<std::int32_t> keep = {-1, 0, -1};
  const std::vector<std::int32_t> keep_odd = {0, 0, -1};
  NeighbourRow sums;
  // Twice, as rows add up.
  for (int row = 0; row < 2; ++row) {
    add_neighbour_row(v.data(), below.data(), second.data(), far.data(), far_site.data(),
                      keep.data(), keep_odd.data(), 3, sums);
  }
  EXPECT_EQ(sums.right1, 2 * (60 + 65535));
  EXPECT_EQ(sums.right2, 2 * (65435 + 65528));
  EXPECT_EQ(sums.down1, 2 * 10);
  EXPECT_EQ(sums.down2, 2 * (30 + 65535));
  EXPECT_EQ(sums.far, 2 * (200 + 1070));
  EXPECT_EQ(sums.like[0], 2 * 65465);
  EXPECT_EQ(sums.like[1], 2 * 131063);
  EXPECT_EQ(sums.like_far[0], 0);
  EXPECT_EQ(sums.like_far[1], 2 * 131068);
  EXPECT_EQ(sums.least[0], 100);
  EXPECT_EQ(sums.least[1], 65535);
  EXPECT_EQ(sums.largest[0], 100);
  EXPECT_EQ(sums.largest[1], 65535);
}

}  // namespace
