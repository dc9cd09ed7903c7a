#include "probe/column_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using layout_search::column_stats;
using layout_search::ColumnStats;
using layout_search::median_of;
using layout_search::varying_medians_below;

namespace {

TEST(ColumnStats, SmoothestFirstKeepsTiesInColumnOrder) {
  // Three rows of five columns; the columns differ from the row below by
  // 4, 0, 300 (two steps of 150), 0 and 1 a row. Columns 1 and 3 tie.
  const std::vector<std::uint8_t> rows = {10, 7, 0,   9, 20,  //
                                          14, 7, 150, 9, 21,  //
                                          18, 7, 0,   9, 22};
  const ColumnStats stats = column_stats(rows.data(), 0, 5, 3);
  EXPECT_EQ(stats.smoothest_first, (std::vector<std::uint32_t>{1, 3, 4, 0, 2}));
}

TEST(ColumnStats, SmoothestFirstOfManyColumns) {
  // 3000 columns over rows that step by 0 and by d by turns, d one of 256
  // values, so that each column differs from the row below by d and many
  // tie: in order of d, ties in column order, as a stable sort by d has
  // them. Over 17 rows the sums, of up to 16 d, take few values against
  // the columns' count, sorted a value to a bucket; over 301 rows they
  // reach past 2^16, which takes the radix sort's two passes of 11 bits.
  constexpr std::size_t kColumns = 3000;
  std::vector<std::uint32_t> steps(kColumns);
  for (std::size_t j = 0; j < kColumns; ++j) steps[j] = static_cast<std::uint32_t>(j * 37 % 256);
  std::vector<std::uint32_t> expected(kColumns);
  for (std::size_t j = 0; j < kColumns; ++j) expected[j] = static_cast<std::uint32_t>(j);
  std::stable_sort(expected.begin(), expected.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return steps[a] < steps[b]; });
  for (const std::size_t row_count : {std::size_t{17}, std::size_t{301}}) {
    std::vector<std::uint8_t> rows;
    for (std::size_t r = 0; r < row_count; ++r) {
      for (std::size_t j = 0; j < kColumns; ++j)
        rows.push_back(static_cast<std::uint8_t>(r % 2 == 0 ? 0 : steps[j]));
    }
    const ColumnStats stats = column_stats(rows.data(), 0, kColumns, row_count);
    EXPECT_EQ(stats.smoothest_first, expected) << row_count << " rows";
  }
}

TEST(ColumnStats, VaryingMediansBelowByParity) {
  // Even columns 3, 2, 2, 7 (the upper median of an even count: 3); odd
  // columns 1 and 0 once column 3, constant, is left out (1).
  ColumnStats stats;
  stats.below = {3, 1, 2, 5, 2, 0, 7};
  stats.constant = {0, 0, 0, 1, 0, 0, 0};
  stats.smoothest_first = {5, 1, 2, 4, 0, 3, 6};
  double medians[2] = {-1.0, -1.0};
  ASSERT_TRUE(varying_medians_below(stats, medians));
  EXPECT_EQ(medians[0], 3.0);
  EXPECT_EQ(medians[1], 1.0);
  // No odd column varies.
  stats.constant = {0, 1, 0, 1, 0, 1, 0};
  EXPECT_FALSE(varying_medians_below(stats, medians));
}

TEST(ColumnStats, MedianOf) {
  // The one at half the count in order (the upper of an even count); ties;
  // values of one exponent and of many (which split at different bytes of
  // their bits), and two that differ in the last bit alone; and values with
  // a sign, which take another way.
  struct Case {
    std::vector<double> values;
    double median;
  };
  const Case cases[] = {
      {{}, 0.0},
      {{5.0}, 5.0},
      {{3.0, 1.0, 2.0}, 2.0},
      {{4.0, 1.0, 3.0, 2.0}, 3.0},
      {{2.0, 2.0, 1.0, 2.0, 1.0}, 2.0},
      {{1.5, 1.25, 1.75, 1.375, 1.625}, 1.5},
      {{1e300, 0.0, 7.5, 1e-300, 7.25}, 7.25},
      {{0.1, 0.30000000000000004, 0.2, 0.3}, 0.3},
      {{-1.0, -3.0, 2.0}, -1.0},
      {{5.0, -0.0, 4.0}, 4.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(median_of(c.values), c.median) << c.values.size() << " values";
  }
  // Many values, which are counted in tables of their own: of many
  // exponents and of one, odd and even counts, against a selection by
  // comparison.
  for (const std::size_t count : {std::size_t{1500}, std::size_t{3001}}) {
    for (const bool one_exponent : {false, true}) {
      std::vector<double> values(count);
      for (std::size_t i = 0; i < count; ++i) {
        const double spread = static_cast<double>((i * 7919) % 1009);
        values[i] = one_exponent ? 1.0 + spread / 1024.0 : spread * spread / 3.0;
      }
      std::vector<double> sorted = values;
      std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(count / 2), sorted.end());
      EXPECT_EQ(median_of(values), sorted[count / 2]) << count << " values";
    }
  }
}

}  // namespace
