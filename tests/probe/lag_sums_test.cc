#include "probe/lag_sums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "probe/lag_profile.h"

using layout_search::add_lag_byte_sums;
using layout_search::add_lag_value_likeness;
using layout_search::byte_sums;

namespace {

// Lengths that end inside a 32-byte step and inside a 16-byte one, so that
// every way through the sums runs.
TEST(ByteSums, SumDifferencesAndLikenessEitherWay) {
  // 37 bytes of 10 against 10 + i % 10: differences 0..9 three times and
  // 0..6, likeness 8..1, 0, 0 three times and 8..2.
  std::vector<std::uint8_t> flat(37, 10);
  std::vector<std::uint8_t> steps(37);
  for (std::size_t i = 0; i < steps.size(); ++i) steps[i] = static_cast<std::uint8_t>(10 + i % 10);
  for (const auto& [a, b] : {std::pair{&flat, &steps}, std::pair{&steps, &flat}}) {
    const auto sums = byte_sums(a->data(), b->data(), 37);
    EXPECT_EQ(sums.difference, 156U);
    EXPECT_EQ(sums.likeness, 143U);
  }
  // The largest difference, which wraps in a signed byte.
  const std::vector<std::uint8_t> black(50, 0);
  const std::vector<std::uint8_t> white(50, 255);
  EXPECT_EQ(byte_sums(black.data(), white.data(), 50).difference, 12750U);
  EXPECT_EQ(byte_sums(white.data(), black.data(), 50).likeness, 0U);
  EXPECT_EQ(byte_sums(white.data(), white.data(), 50).likeness, 400U);
  EXPECT_EQ(byte_sums(white.data(), black.data(), 0).difference, 0U);
}

TEST(ByteSums, AddedForEveryLag) {
  // A ramp differs by the lag at every position, and is alike where the lag
  // is below 8. Lags 1 to 9: four at a time, then one alone.
  std::vector<std::uint8_t> ramp(200);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i);
  std::vector<std::uint64_t> difference(10, 1000);
  std::vector<std::uint64_t> likeness(10, 1000);
  add_lag_byte_sums(ramp.data(), 70, 9, difference.data(), likeness.data());
  const std::uint64_t expected_difference[] = {1000, 1070, 1140, 1210, 1280,
                                               1350, 1420, 1490, 1560, 1630};
  const std::uint64_t expected_likeness[] = {1000, 1490, 1420, 1350, 1280,
                                             1210, 1140, 1070, 1000, 1000};
  for (std::size_t lag = 0; lag < 10; ++lag) {
    EXPECT_EQ(difference[lag], expected_difference[lag]) << "lag " << lag;
    EXPECT_EQ(likeness[lag], expected_likeness[lag]) << "lag " << lag;
  }
}

TEST(ValueLikeness, AddedForEveryLag) {
  // Values 257 apart: within 600 by 343 at lag 1 and by 86 at lag 2, over
  // 50 positions (three 16-value steps and two); lags 1 to 5, four at a
  // time, then one alone.
  std::vector<std::uint16_t> ramp(60);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint16_t>(257 * i);
  std::vector<std::uint64_t> likeness(6, 1000);
  add_lag_value_likeness(ramp.data(), 50, 5, 600, likeness.data());
  const std::uint64_t expected[] = {1000, 18150, 5300, 1000, 1000, 1000};
  for (std::size_t lag = 0; lag < 6; ++lag) EXPECT_EQ(likeness[lag], expected[lag]) << lag;
  // A tolerance beyond 16 bits.
  std::vector<std::uint64_t> wide(6, 0);
  add_lag_value_likeness(ramp.data(), 50, 5, 70000, wide.data());
  EXPECT_EQ(wide[1], 50U * 69743U);
  EXPECT_EQ(wide[5], 50U * 68715U);
}

TEST(ValueLikeness, TakesTheWholeRangeOfValues) {
  // 0 and 65535 by turns: as far apart as values go at odd lags, equal at
  // even ones. Over a few positions, and over more than the wide steps sum
  // in 32-bit lanes before they are added up (16384 steps of 32 values).
  for (const std::size_t n : {std::size_t{35}, std::size_t{600'003}}) {
    std::vector<std::uint16_t> extremes(n + 5);
    for (std::size_t i = 0; i < extremes.size(); ++i)
      extremes[i] = static_cast<std::uint16_t>(i % 2 == 0 ? 0 : 65535);
    std::vector<std::uint64_t> likeness(5, 0);
    add_lag_value_likeness(extremes.data(), n, 4, 65535, likeness.data());
    const std::uint64_t expected[] = {0, 0, n * 65535U, 0, n * 65535U};
    for (std::size_t lag = 0; lag < 5; ++lag)
      EXPECT_EQ(likeness[lag], expected[lag]) << n << " positions, lag " << lag;
  }
}

TEST(ValueLikeness, HoldsSmallTolerancesOverManySteps) {
  // 0 and 1000 by turns, within 300 of each other nowhere at odd lags and
  // everywhere at even ones, over many more steps than 16-bit lanes hold
  // sums of 300 a step before they are widened (218 steps of 32 values).
  constexpr std::size_t n = 100'003;
  std::vector<std::uint16_t> steps(n + 5);
  for (std::size_t i = 0; i < steps.size(); ++i)
    steps[i] = static_cast<std::uint16_t>(i % 2 == 0 ? 0 : 1000);
  std::vector<std::uint64_t> likeness(6, 0);
  add_lag_value_likeness(steps.data(), n, 5, 300, likeness.data());
  for (std::size_t lag = 1; lag < 6; ++lag)
    EXPECT_EQ(likeness[lag], lag % 2 == 1 ? 0U : n * 300U) << "lag " << lag;
}

TEST(ByteSums, HoldTheLargestSumsOverManySteps) {
  // 0 and 255 by turns, over more than the byte lanes of the likeness hold
  // before they are added up (31 steps): 255 apart at odd lags, alike by 8
  // at even ones.
  constexpr std::size_t n = 5003;
  std::vector<std::uint8_t> extremes(n + 9);
  for (std::size_t i = 0; i < extremes.size(); ++i)
    extremes[i] = static_cast<std::uint8_t>(i % 2 == 0 ? 0 : 255);
  std::vector<std::uint64_t> difference(10, 0);
  std::vector<std::uint64_t> likeness(10, 0);
  add_lag_byte_sums(extremes.data(), n, 9, difference.data(), likeness.data());
  for (std::size_t lag = 1; lag < 10; ++lag) {
    EXPECT_EQ(difference[lag], lag % 2 == 1 ? n * 255U : 0U) << "lag " << lag;
    EXPECT_EQ(likeness[lag], lag % 2 == 1 ? 0U : n * 8U) << "lag " << lag;
  }
}

// Over lengths that end anywhere inside the widest step (64 bytes, 32
// values) or take none at all, and a tolerance of every size, the sums of
// every lag are those of plain loops: the last bytes and values of a run
// count once, and none past it.
TEST(LagSums, EndAnywhereInAStep) {
  constexpr std::size_t kLags = 9;
  std::vector<std::uint8_t> bytes(300 + kLags);
  std::vector<std::uint16_t> values(bytes.size());
  std::uint32_t noise = 777;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    noise = noise * 1103515245U + 12345U;
    // Mostly near neighbours, now and then far off, so that the likeness
    // is neither always nor never won.
    bytes[i] = static_cast<std::uint8_t>(i % 7 == 0 ? noise >> 24 : 100 + (noise >> 29));
    values[i] = static_cast<std::uint16_t>(bytes[i] * 200 + (noise >> 26));
  }
  for (const std::size_t n :
       std::vector<std::size_t>{0, 1, 7, 31, 32, 33, 63, 64, 65, 100, 127, 129, 200, 291}) {
    SCOPED_TRACE(n);
    std::vector<std::uint64_t> difference(kLags + 1, 0);
    std::vector<std::uint64_t> likeness(kLags + 1, 0);
    add_lag_byte_sums(bytes.data(), n, kLags, difference.data(), likeness.data());
    for (const std::int32_t tolerance : {1, 300, 65535}) {
      std::vector<std::uint64_t> alike(kLags + 1, 0);
      add_lag_value_likeness(values.data(), n, kLags, tolerance, alike.data());
      for (std::size_t lag = 1; lag <= kLags; ++lag) {
        std::uint64_t expected = 0;
        for (std::size_t i = 0; i < n; ++i) {
          const std::int32_t d = std::abs(values[i] - values[i + lag]);
          expected += static_cast<std::uint64_t>(std::max(0, tolerance - d));
        }
        EXPECT_EQ(alike[lag], expected) << "tolerance " << tolerance << ", lag " << lag;
      }
    }
    for (std::size_t lag = 1; lag <= kLags; ++lag) {
      std::uint64_t expected_difference = 0;
      std::uint64_t expected_likeness = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const int d = std::abs(bytes[i] - bytes[i + lag]);
        expected_difference += static_cast<std::uint64_t>(d);
        expected_likeness += static_cast<std::uint64_t>(std::max(0, 8 - d));
      }
      EXPECT_EQ(difference[lag], expected_difference) << "lag " << lag;
      EXPECT_EQ(likeness[lag], expected_likeness) << "lag " << lag;
    }
  }
}

// A profile found from the kept sums of runs a few bytes away, or of more
// lags, or of runs whose ends lie further off (past a header cut, or in a
// shorter input), is the one measured afresh: the bytes that leave and
// enter the runs are taken from and added to the right lags, and no
// further.
TEST(LagSumsKept, ProfilesFromKeptSumsAreThoseMeasuredAfresh) {
  // Smooth two-byte rows of 700 bytes with a little noise, 70000 bytes; and
  // dark rows of as many bytes, with a faint dot here and there, whose
  // 16-bit likeness has the least tolerance wherever it is measured, and
  // is found from kept sums too.
  std::vector<std::uint8_t> pictures[2];
  for (int dark = 0; dark < 2; ++dark) {
    std::vector<std::uint8_t>& bytes = pictures[dark];
    bytes.resize(70000);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      noise = noise * 1103515245U + 12345U;
      const std::size_t column = i % 700;
      const std::size_t row = i / 700;
      const auto smooth = static_cast<std::uint8_t>((column + row) / 8);
      const auto rough = static_cast<std::uint8_t>(noise >> 24);
      const bool dot = column % 50 == 7 && row % 3 == 0;
      bytes[i] =
          dark ? static_cast<std::uint8_t>(dot ? 1 + rough % 3 : 0) : (i % 2 == 0 ? smooth : rough);
    }
  }
  const std::uint8_t* data = nullptr;
  struct Case {
    const char* what;
    std::size_t first_begin, first_end, first_lags, begin, end, lags;
  };
  const Case cases[] = {
      {"a byte further", 418, 70000, 30000, 419, 70000, 30000},
      {"a byte back", 419, 70000, 30000, 418, 70000, 30000},
      {"a few bytes further, fewer lags", 100, 70000, 20001, 109, 70000, 20000},
      {"too far to move", 0, 70000, 30000, 5000, 70000, 30000},
      {"more lags than kept", 418, 70000, 20000, 419, 70000, 20001},
      {"past a header cut", 0, 70000, 35000, 418, 70000, 34791},
      {"past a header cut, the runs shorter", 0, 6000, 3000, 200, 6000, 2900},
      {"the end nearer, the runs shorter", 0, 6000, 3000, 0, 5800, 2900},
      {"an odd byte on", 0, 6000, 3000, 301, 6000, 2849},
  };
  const auto measured = [&](std::size_t begin, std::size_t end, std::size_t lags) {
    LagProfile profile = lag_profile(data, begin, end, lags, 16384);
    add_16_bit_likeness(profile, data, begin, end, 4096);
    return profile;
  };
  for (const Case& c : cases) {
    for (int dark = 0; dark < 2; ++dark) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(dark ? "dark" : "bright");
      data = pictures[dark].data();
      const LagProfile fresh = measured(c.begin, c.end, c.lags);
      LagSumsKept kept;
      measured(c.first_begin, c.first_end, c.first_lags);
      const LagProfile found = measured(c.begin, c.end, c.lags);
      EXPECT_EQ(found.difference, fresh.difference);
      EXPECT_EQ(found.likeness, fresh.likeness);
      EXPECT_EQ(found.difference_sums.sums, fresh.difference_sums.sums);
      for (int order = 0; order < 2; ++order) {
        EXPECT_FALSE(fresh.likeness16[order].empty());
        EXPECT_EQ(found.likeness16[order], fresh.likeness16[order]);
      }
    }
  }
}

}  // namespace
