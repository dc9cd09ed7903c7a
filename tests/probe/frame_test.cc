// Frames of real instruments with no header: small frames of two's
// complement samples about zero, whose high bytes step between 0xff and 0x00
// where the picture crosses zero (as rough as noise, read unsigned), and
// scans whose black background runs to the right edge of every row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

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

// A black border wider than rows are ever padded is the image's: the
// zeros end every row like padding, and only their length tells, or the
// round width that one column of them makes.
TEST(BlackBorders, WideOnesAreImage) {
  struct Case {
    const char* name;
    int width;
    int bpp;
    int border;
    int padding;
    std::uint32_t rowskip;
  };
  const Case cases[] = {
      {"16-bit, 12 columns", 64, 2, 12, 0, 0},
      {"16-bit, 31 columns", 128, 2, 31, 0, 0},
      {"8-bit, 40 columns", 120, 1, 40, 0, 0},
      // Padding after the border: an odd byte, and a split of the zeros
      // that leaves a round width.
      {"16-bit, 40 columns, a byte of padding", 128, 2, 40, 1, 1},
      {"16-bit, 30 columns, 13 bytes of padding", 128, 2, 30, 13, 13},
      {"16-bit, 30 columns, 6 bytes of padding", 128, 2, 30, 6, 6},
      // Short runs of zeros stay padding.
      {"16-bit, zero padding", 96, 2, 0, 6, 6},
      // One column of zeros that makes a round width is the image's, where
      // it leaves none, a sample of padding.
      {"16-bit, one column to a round width", 64, 2, 1, 0, 0},
      {"8-bit, one column to a round width", 128, 1, 1, 0, 0},
      {"16-bit, a sample of zero padding", 80, 2, 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawSpec spec;
    spec.width = c.width;
    spec.height = 64;
    spec.bpp = c.bpp;
    spec.bits = c.bpp == 2 ? 12 : 8;
    spec.border = c.border;
    spec.padding = c.padding;
    const SearchResult result = search(make_raw(spec));
    ASSERT_FALSE(result.candidates.empty()) << result.problem;
    const Layout& first = result.candidates.front();
    EXPECT_EQ(first.width, static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(first.rowskip, c.rowskip);
    EXPECT_EQ(first.headerskip, 0U);
  }
}

// Last columns that are black but for a level or two in a few rows (a
// scan's dark background) are no padding, which is constant or noise: at a
// round width they are the image's, as one column of zeros is (more than
// one may as well be padding), and zeros that follow them are the padding.
TEST(BlackBorders, NearlyBlackColumnsToARoundWidthAreImage) {
  struct Case {
    const char* name;
    int width;
    int bpp;
    int columns;  // black at the right edge
    int level;
    std::vector<int> rows;  // the i-th holds `level` in the i-th column from the right
    int padding;
  };
  const Case cases[] = {
      {"16-bit, a level in one row", 64, 2, 1, 1, {3}, 0},
      {"16-bit, two levels in two rows", 128, 2, 1, 2, {5, 40}, 0},
      {"8-bit, a level in three rows", 128, 1, 1, 1, {0, 20, 21}, 0},
      {"16-bit, four columns", 64, 2, 4, 1, {3, 30, 50, 77}, 0},
      {"8-bit, three columns", 128, 1, 3, 2, {7, 8, 60}, 0},
      {"16-bit, a level in four rows, 6 bytes of padding", 64, 2, 1, 1, {3, 30, 50, 77}, 6},
      {"8-bit, two levels in two rows, 3 bytes of padding", 128, 1, 1, 2, {1, 9}, 3},
      {"16-bit, three columns, 4 bytes of padding", 64, 2, 3, 1, {2, 9, 33, 70}, 4},
      {"8-bit, four columns, 5 bytes of padding", 128, 1, 4, 2, {4, 5, 6, 7, 50}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawSpec spec;
    spec.width = c.width;
    spec.height = 96;
    spec.bpp = c.bpp;
    spec.bits = c.bpp == 2 ? 12 : 8;
    spec.border = c.columns;
    spec.padding = c.padding;
    std::string raw = make_raw(spec);
    // A sample's last byte is its low byte, high byte first.
    const auto stride = static_cast<std::size_t>(c.width * c.bpp + c.padding);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const auto column = static_cast<std::size_t>(c.width - 1 - static_cast<int>(i) % c.columns);
      raw[static_cast<std::size_t>(c.rows[i]) * stride +
          (column + 1) * static_cast<std::size_t>(c.bpp) - 1] = static_cast<char>(c.level);
    }
    const SearchResult result = search(raw);
    ASSERT_FALSE(result.candidates.empty()) << result.problem;
    const Layout& first = result.candidates.front();
    EXPECT_EQ(first.width, static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(first.rowskip, static_cast<std::uint32_t>(c.padding));
  }
}

// Rows of two-byte samples and an odd number of bytes of padding, followed
// by bytes that are no rows, so that only the padding's columns tell where
// rows start: the high bytes are of one parity of the stride's byte columns
// until the row wraps round to column 0, and of the other after.
TEST(OddStrides, PaddingShowsWhereRowsStart) {
  struct Case {
    const char* name;
    bool littleendian;
    int padding;
    bool noisy_padding;
  };
  const Case cases[] = {
      {"big-endian, 5 zeros", false, 5, false},
      {"little-endian, 9 zeros", true, 9, false},
      {"little-endian, 3 of noise", true, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawSpec spec;
    spec.width = 150;
    spec.height = 80;
    spec.bpp = 2;
    spec.bits = 12;
    spec.littleendian = c.littleendian;
    spec.padding = c.padding;
    spec.noisy_padding = c.noisy_padding;
    const SearchResult result = search(make_raw(spec) + seeded_noise(77, 3U));
    ASSERT_FALSE(result.candidates.empty()) << result.problem;
    const Layout& first = result.candidates.front();
    EXPECT_EQ(first.width, 150U);
    EXPECT_EQ(first.height, 80U);
    EXPECT_EQ(first.rowskip, static_cast<std::uint32_t>(c.padding));
    EXPECT_EQ(first.headerskip, 0U);
    EXPECT_EQ(first.littleendian, c.littleendian);
  }
}

// Dark two-byte samples, low byte first, that brighten down the frame:
// in its first rows every byte is of text, letters and the zero high bytes,
// but those rows are no header.
TEST(DarkFrames, AreNoText) {
  for (const int side : {16, 20}) {
    SCOPED_TRACE(side);
    std::string raw;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const int value = 72 + 14 * y + 3 * std::abs(x - side / 2) + (x * y) % 3;
        raw += std::string{static_cast<char>(value & 255), static_cast<char>(value >> 8)};
      }
    }
    const SearchResult result = search(raw);
    ASSERT_FALSE(result.candidates.empty()) << result.problem;
    const Layout& first = result.candidates.front();
    EXPECT_EQ(first.width, static_cast<std::uint32_t>(side));
    EXPECT_EQ(first.headerskip, 0U);
    EXPECT_TRUE(first.littleendian);
  }
}

// A scan on black, 128 samples wide, whose black runs from the last
// columns through the padding of zeros into the first columns of the next
// row, its first rows black too, and no header: the zeros cannot say where
// the padding lies in them, and the input's length fits both rows that end
// with it (behind a header of zeros a row less the padding long) and rows
// from the input's start whose last row lacks its padding. Those shifted by
// an odd padding pair every sample's bytes wrongly.
TEST(BlackBorders, OnBothSidesLeaveTheRowsAtTheInputsStart) {
  struct Case {
    const char* name;
    bool littleendian;
    int padding;
  };
  const Case cases[] = {
      {"little-endian, 15 zeros", true, 15},
      {"big-endian, 13 zeros", false, 13},
  };
  constexpr int kWidth = 128;
  constexpr int kHeight = 96;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string raw;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const bool black = y < 3 || x < 20 || x >= kWidth - 9;
        const auto value =
            black ? 0U : static_cast<unsigned>(std::lround(picture(4 * x, 4 * y) * 2047.0));
        const char high = static_cast<char>(value >> 8);
        const char low = static_cast<char>(value & 255);
        raw += c.littleendian ? std::string{low, high} : std::string{high, low};
      }
      raw.append(static_cast<std::size_t>(c.padding), '\0');
    }
    raw.resize(raw.size() - static_cast<std::size_t>(c.padding));
    const SearchResult result = search(raw);
    ASSERT_FALSE(result.candidates.empty()) << result.problem;
    const Layout& first = result.candidates.front();
    EXPECT_EQ(first.width, static_cast<std::uint32_t>(kWidth));
    EXPECT_EQ(first.height, static_cast<std::uint32_t>(kHeight));
    EXPECT_EQ(first.rowskip, static_cast<std::uint32_t>(c.padding));
    EXPECT_EQ(first.headerskip, 0U);
    EXPECT_EQ(first.littleendian, c.littleendian);
  }
}

}  // namespace
