// Small frames of two's complement samples about zero, as scanners and
// instruments store them, with no header: their high bytes step between
// 0xff and 0x00 where the picture crosses zero, which read unsigned is as
// rough as noise, and must be read neither as padding nor as noise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "tests/probe/probe_search.h"
#include "tests/probe/synthetic_raw.h"

namespace {

struct SignedFrame {
  const char* name;
  int width;
  int height;
  bool littleendian;
  int padding;
  bool noisy_padding;
};

// The synthetic picture as signed samples, a third of them below zero, with
// a fine grain of its own so that rows cross zero often.
std::string signed_frame(const SignedFrame& f) {
  std::string raw;
  const std::string noise = seeded_noise(static_cast<std::size_t>(f.height * f.padding), 7U);
  std::size_t used = 0;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      const double grain = ((x * 31 + y * 17) % 7 - 3) * 0.01;
      const auto value =
          static_cast<std::int16_t>(std::lround((picture(3 * x, 3 * y) + grain - 0.42) * 9000.0));
      const auto bits = static_cast<std::uint16_t>(value);
      const char high = static_cast<char>(bits >> 8);
      const char low = static_cast<char>(bits & 255);
      raw += f.littleendian ? std::string{low, high} : std::string{high, low};
    }
    for (int i = 0; i < f.padding; ++i) raw += f.noisy_padding ? noise[used++] : '\0';
  }
  return raw;
}

TEST(SignedFrames, AreReadWholeAndSigned) {
  const SignedFrame frames[] = {
      {"big-endian, none", 17, 21, false, 0, false},
      {"little-endian, noise", 17, 21, true, 11, true},
      {"big-endian, noise", 24, 30, false, 7, true},
      {"little-endian, zeros", 33, 41, true, 6, false},
  };
  for (const SignedFrame& f : frames) {
    SCOPED_TRACE(f.name);
    const SearchResult result = search(signed_frame(f));
    ASSERT_FALSE(result.candidates.empty()) << result.problem;
    const Layout& first = result.candidates.front();
    EXPECT_EQ(first.width, static_cast<std::uint32_t>(f.width));
    EXPECT_EQ(first.height, static_cast<std::uint32_t>(f.height));
    EXPECT_EQ(first.bpp, 2U);
    EXPECT_EQ(first.littleendian, f.littleendian);
    EXPECT_EQ(first.headerskip, 0U);
    EXPECT_EQ(first.rowskip, static_cast<std::uint32_t>(f.padding));
    EXPECT_TRUE(first.signed_samples);
  }
}

}  // namespace
