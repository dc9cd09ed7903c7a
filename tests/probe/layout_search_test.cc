#include "probe/layout_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/probe/synthetic_raw.h"

namespace {

SearchResult search(const std::string& raw, const KnownFacts& known = {}, std::size_t top = 3) {
  const ProbeInput input{reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size(), raw.size()};
  return find_layouts(input, known, top);
}

std::string noise(std::size_t n) {
  std::string bytes(n, '\0');
  unsigned state = 99;
  for (char& b : bytes) {
    state = state * 1664525U + 1013904223U;
    b = static_cast<char>(state >> 24);
  }
  return bytes;
}

struct Expected {
  const char* name;
  RawSpec spec;
};

// Layouts the first candidate must describe exactly.
TEST(FindLayouts, FirstCandidateIsTheLayout) {
  RawSpec header_and_padding;
  header_and_padding.width = 200;
  header_and_padding.height = 120;
  header_and_padding.header = noise(512);
  header_and_padding.padding = 3;
  header_and_padding.noisy_padding = true;
  RawSpec little_twelve;
  little_twelve.width = 160;
  little_twelve.height = 90;
  little_twelve.bpp = 2;
  little_twelve.littleendian = true;
  little_twelve.bits = 12;
  little_twelve.padding = 5;
  RawSpec smallest;
  smallest.width = 32;
  smallest.height = 32;
  RawSpec big_fourteen;
  big_fourteen.width = 120;
  big_fourteen.height = 80;
  big_fourteen.bpp = 2;
  big_fourteen.bits = 14;
  big_fourteen.header = std::string(300, '\0');
  const Expected cases[] = {
      {"noise header, noise padding", header_and_padding},
      {"12-bit little-endian, odd padding", little_twelve},
      {"32 x 32", smallest},
      {"14-bit big-endian, zero header", big_fourteen},
  };
  for (const Expected& c : cases) {
    const SearchResult found = search(make_raw(c.spec));
    ASSERT_FALSE(found.candidates.empty()) << c.name << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, static_cast<std::uint32_t>(c.spec.width)) << c.name;
    EXPECT_EQ(best.height, static_cast<std::uint32_t>(c.spec.height)) << c.name;
    EXPECT_EQ(best.bpp, static_cast<std::uint32_t>(c.spec.bpp)) << c.name;
    EXPECT_EQ(best.littleendian, c.spec.littleendian) << c.name;
    EXPECT_EQ(best.headerskip, c.spec.header.size()) << c.name;
    EXPECT_EQ(best.rowskip, static_cast<std::uint32_t>(c.spec.padding)) << c.name;
    EXPECT_EQ(best.trailing, 0) << c.name;
    EXPECT_GE(best.confidence, 0.5) << c.name;
    EXPECT_LE(best.confidence, 1.0) << c.name;
    if (c.spec.bpp == 2) {
      EXPECT_EQ(best.bits, static_cast<std::uint32_t>(c.spec.bits)) << c.name;
    }
  }
}

// A picture of stripes that run down and to the right, with a little grain,
// as 8-bit rows with no header: read with a lag one more than the stride, it
// is smoother than read with the stride itself.
std::string slanted_raw(int width, int height) {
  std::string raw;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto hash =
          (static_cast<unsigned>(x) * 7919U + static_cast<unsigned>(y) * 104729U) * 2654435761U;
      const double grain = static_cast<double>(hash >> 24) / 255.0 * 0.03;
      const double v =
          0.5 + 0.3 * std::sin((x - y) / 7.0) + 0.1 * std::sin(y / 50.0) + 0.05 * x / width + grain;
      raw += static_cast<char>(std::lround(v * 255.0));
    }
  }
  return raw;
}

// The stride, not the diagonal neighbour of a row nor a multiple of the
// stride, where the picture runs along that diagonal.
TEST(FindLayouts, SlantedPictureKeepsItsStride) {
  const struct {
    int width;
    int height;
  } cases[] = {{64, 64}, {100, 80}, {150, 120}, {200, 100}};
  for (const auto& c : cases) {
    const SearchResult found = search(slanted_raw(c.width, c.height));
    ASSERT_FALSE(found.candidates.empty()) << c.width << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, static_cast<std::uint32_t>(c.width)) << c.width;
    EXPECT_EQ(best.height, static_cast<std::uint32_t>(c.height)) << c.width;
    EXPECT_EQ(best.bpp, 1U) << c.width;
    EXPECT_EQ(best.headerskip, 0U) << c.width;
  }
}

// A file so short that the stretch looked at holds too few multiples of
// its 66-byte rows for them to pass as regular: the deepest dip, the
// stride, is scored all the same, not nine times it.
TEST(FindLayouts, ShortFileKeepsItsDeepestDip) {
  RawSpec spec;
  spec.width = 33;
  spec.height = 156;
  spec.bpp = 2;
  spec.bits = 12;
  const SearchResult found = search(make_raw(spec));
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  const Layout& best = found.candidates.front();
  EXPECT_EQ(best.width, 33U);
  EXPECT_EQ(best.height, 156U);
  EXPECT_EQ(best.bpp, 2U);
  EXPECT_FALSE(best.littleendian);
  EXPECT_EQ(best.headerskip, 0U);
  EXPECT_EQ(best.rowskip, 0U);
}

TEST(FindLayouts, NoiseAndTinyInputsHaveNoLayout) {
  for (const std::size_t n : {0UL, 10UL, 63UL, 5000UL, 200000UL}) {
    const SearchResult found = search(noise(n));
    EXPECT_TRUE(found.candidates.empty()) << n;
    EXPECT_FALSE(found.problem.empty()) << n;
  }
  EXPECT_EQ(search(noise(10)).problem, "too short to show rows");
  EXPECT_EQ(search(noise(200000)).problem, "no lag shows row structure");
  EXPECT_FALSE(search(std::string(100000, '\0')).problem.empty());
}

// What the user knows is kept in every candidate.
TEST(FindLayouts, KnownFactsAreKept) {
  RawSpec spec;
  spec.width = 150;
  spec.height = 100;
  spec.bpp = 2;
  spec.bits = 10;
  const std::string raw = make_raw(spec);
  KnownFacts known;
  known.bpp = 2;
  known.byte_order = 2;
  known.width = 150;
  const SearchResult found = search(raw, known, 5);
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  for (const Layout& l : found.candidates) {
    EXPECT_EQ(l.width, 150U);
    EXPECT_EQ(l.bpp, 2U);
    EXPECT_FALSE(l.littleendian);
  }
  EXPECT_EQ(found.candidates.front().height, 100U);
  const KnownFacts nothing;
  EXPECT_EQ(search(raw, nothing, 1).candidates.size(), 1U);
}

// A stride given in full by the user is scored even where the search
// would not look for one: here narrower than any stride it finds.
TEST(FindLayouts, GivenStrideIsScoredAsItIs) {
  RawSpec spec;
  spec.width = 8;
  spec.height = 3000;
  KnownFacts known;
  known.bpp = 1;
  known.width = 8;
  known.rowskip_known = true;
  known.rowskip = 0;
  const SearchResult found = search(make_raw(spec), known, 1);
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  EXPECT_EQ(found.candidates.front().width, 8U);
  EXPECT_EQ(found.candidates.front().height, 3000U);
}

}  // namespace
