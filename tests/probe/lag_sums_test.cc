#include "probe/lag_sums.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using layout_search::add_lag_byte_sums;
using layout_search::byte_sums;
using layout_search::value_likeness;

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

TEST(ValueLikeness, PairsEachByteWithTheNextInEitherOrder) {
  // Bytes i against i + 1: every 16-bit value, either way round, differs
  // by 257, over 50 positions (a 32-byte step, a 16-byte one and two).
  std::vector<std::uint8_t> ramp(52);
  std::vector<std::uint8_t> next(52);
  for (std::size_t i = 0; i < ramp.size(); ++i) {
    ramp[i] = static_cast<std::uint8_t>(i);
    next[i] = static_cast<std::uint8_t>(i + 1);
  }
  for (const bool little : {false, true}) {
    EXPECT_EQ(value_likeness(ramp.data(), next.data(), 50, 300, little), 50U * 43U);
    EXPECT_EQ(value_likeness(next.data(), ramp.data(), 50, 300, little), 50U * 43U);
    EXPECT_EQ(value_likeness(ramp.data(), next.data(), 50, 257, little), 0U);
    // A tolerance beyond 16 bits.
    EXPECT_EQ(value_likeness(ramp.data(), next.data(), 50, 70000, little), 50U * 69743U);
  }
  // Against zeros, bytes i + 1 and i + 2 are 257 i + 258 high byte first
  // and 257 i + 513 low byte first: within 2000 for the first 7 and 6.
  std::vector<std::uint8_t> counting(52);
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i + 1);
  const std::vector<std::uint8_t> zeros(52, 0);
  EXPECT_EQ(value_likeness(counting.data(), zeros.data(), 50, 2000, false), 6797U);
  EXPECT_EQ(value_likeness(counting.data(), zeros.data(), 50, 2000, true), 5067U);
}

}  // namespace
