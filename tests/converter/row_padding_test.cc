/*
 * Calls padding_after_row once per row on a PaddingSchedule, which carries the fraction of a byte
 * still owed from one row to the next. The byte counts are compared with tables worked out by hand
 * and, below 2^24, with a slow single-precision model that discards one byte at a time.
 */
#include "converter/row_padding.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One PaddingSchedule serves all the rows of a call; a fresh one per row would lose the owed half
// byte, and a rowskip of 0.5 would never give its 0, 1, 0, 1.
std::vector<std::uint64_t> schedule(float rowskip, int rows) {
  PaddingSchedule s;
  std::vector<std::uint64_t> bytes;
  for (int row = 0; row < rows; ++row) bytes.push_back(padding_after_row(s, rowskip));
  return bytes;
}

// The rows after which exactly one byte is due, among the first `rows`.
std::vector<int> rows_with_one_byte(float rowskip, int rows) {
  std::vector<int> found;
  const std::vector<std::uint64_t> bytes = schedule(rowskip, rows);
  for (int row = 0; row < rows; ++row) {
    // A count above 1 must fail here, as the search below would silently pass over it.
    EXPECT_LE(bytes[static_cast<std::size_t>(row)], 1U);
    if (bytes[static_cast<std::size_t>(row)] == 1) found.push_back(row);
  }
  return found;
}

// Discarding a byte at a time, taking 1.0 off the owed amount in single
// precision each time: the rule the schedule must match below 2^24.
std::vector<std::uint64_t> stepwise(float rowskip, int rows) {
  // The small head start makes up for sums that round to just under a whole byte, so that 0.01F
  // gives its byte after row 99.
  float pending = 0.00001F;
  std::vector<std::uint64_t> bytes;
  for (int row = 0; row < rows; ++row) {
    pending += rowskip;
    std::uint64_t n = 0;
    // From 2^25 up, taking 1.0 off a float can leave it unchanged, and this loop would not end.
    while (pending >= 1.0F) {
      ++n;
      pending -= 1.0F;
    }
    bytes.push_back(n);
  }
  return bytes;
}

using Bytes = std::vector<std::uint64_t>;
using Rows = std::vector<int>;

TEST(RowPadding, FractionsSpreadOverRows) {
  EXPECT_EQ(schedule(0.0F, 6), (Bytes{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(schedule(0.5F, 6), (Bytes{0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(schedule(0.25F, 8), (Bytes{0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(rows_with_one_byte(0.1F, 40), (Rows{9, 19, 29, 39}));
  EXPECT_EQ(rows_with_one_byte(0.01F, 100), (Rows{99}));
  EXPECT_EQ(rows_with_one_byte(0.7F, 12), (Rows{1, 2, 4, 5, 7, 8, 9, 11}));
  EXPECT_EQ(schedule(1.0F, 4), (Bytes{1, 1, 1, 1}));
  EXPECT_EQ(schedule(1.5F, 4), (Bytes{1, 2, 1, 2}));
  EXPECT_EQ(schedule(2.0F, 4), (Bytes{2, 2, 2, 2}));
  EXPECT_EQ(schedule(-0.5F, 4), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(schedule(-3.4e38F, 4), (Bytes{0, 0, 0, 0}));
}

TEST(RowPadding, MatchesStepwiseDiscardingBelow2To24) {
  for (const float rowskip : {3.3F, 0.3F, 0.001F, 1.1F, 7.77F, 99.9F, 1000.01F, 0.999F}) {
    EXPECT_EQ(schedule(rowskip, 500), stepwise(rowskip, 500)) << rowskip;
  }
  // Three rows are enough here, since the model takes a step per byte, about 50 million for
  // 16777215.
  for (const float rowskip : {8388607.5F, 16777215.0F, 12345678.9F}) {
    EXPECT_EQ(schedule(rowskip, 3), stepwise(rowskip, 3)) << rowskip;
  }
}

TEST(RowPadding, WholeBytesFrom2To24Up) {
  EXPECT_EQ(schedule(16777218.0F, 3), (Bytes{16777218, 16777218, 16777218}));
  EXPECT_EQ(schedule(33554436.0F, 2), (Bytes{33554436, 33554436}));
  // Amounts beyond 64 bits are held at UINT64_MAX.
  EXPECT_EQ(schedule(1e30F, 1), (Bytes{UINT64_MAX}));
  EXPECT_EQ(schedule(3.4e38F, 2), (Bytes{UINT64_MAX, UINT64_MAX}));
}

}  // namespace
