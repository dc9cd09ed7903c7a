#include "probe/layout_search.h"

#include <gtest/gtest.h>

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

// Where a stride splits into samples and padding, in the files that once
// split it wrong.
TEST(FindLayouts, PaddingIsSplitOffRight) {
  // Over few rows a byte of random padding can look smooth.
  RawSpec few_rows_noise;
  few_rows_noise.width = 150;
  few_rows_noise.height = 40;
  few_rows_noise.padding = 13;
  few_rows_noise.noisy_padding = true;
  RawSpec few_rows_noise_twelve = few_rows_noise;
  few_rows_noise_twelve.bpp = 2;
  few_rows_noise_twelve.bits = 12;
  // The size says how much of the zeros at the right is padding.
  RawSpec border_padding_cut;
  border_padding_cut.width = 120;
  border_padding_cut.height = 60;
  border_padding_cut.padding = 6;
  border_padding_cut.border = 5;
  border_padding_cut.last_padding_omitted = true;
  // Only a text header can tell how much of the zeros at the right is
  // padding.
  RawSpec border_padding_stated = border_padding_cut;
  border_padding_stated.last_padding_omitted = false;
  border_padding_stated.header = "width=120\nheight=60\nbytes_per_sample=1\n";
  border_padding_stated.header.resize(256, '\0');
  // Odd padding beside two-byte samples whose low byte is noise: read one
  // byte off, low byte first, the samples look as good.
  RawSpec odd_padding_cut;
  odd_padding_cut.width = 58;
  odd_padding_cut.height = 300;
  odd_padding_cut.bpp = 2;
  odd_padding_cut.bits = 16;
  odd_padding_cut.noisy_low_byte = true;
  odd_padding_cut.padding = 11;
  odd_padding_cut.last_padding_omitted = true;
  const Expected cases[] = {
      {"random padding over few rows", few_rows_noise},
      {"random padding over few rows, 12-bit", few_rows_noise_twelve},
      {"zero border, zero padding, the last row's padding missing", border_padding_cut},
      {"odd padding cut from the last row, high byte first", odd_padding_cut},
      {"zero border, zero padding, the width in a text header", border_padding_stated},
  };
  for (const Expected& c : cases) {
    const SearchResult found = search(make_raw(c.spec));
    ASSERT_FALSE(found.candidates.empty()) << c.name << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, static_cast<std::uint32_t>(c.spec.width)) << c.name;
    EXPECT_EQ(best.bpp, static_cast<std::uint32_t>(c.spec.bpp)) << c.name;
    EXPECT_EQ(best.littleendian, c.spec.littleendian) << c.name;
    EXPECT_EQ(best.rowskip, static_cast<std::uint32_t>(c.spec.padding)) << c.name;
  }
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

}  // namespace
