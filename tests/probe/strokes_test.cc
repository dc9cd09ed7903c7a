// Sparse strokes on a black page, one byte a pixel of two values: thin lines
// meet ink only in the row beside, often diagonally, so that the page is as
// rough as noise from byte to byte and its rows show in where ink meets ink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "probe/lag_profile.h"
#include "probe/stride_candidates.h"
#include "tests/probe/probe_search.h"

namespace {

// A page `width` bytes wide of `strokes` lines `length` rows long, each
// stepping at random a column left, right or straight down from row to row,
// 255 on 0; or, where `scattered`, as many dots with no line through them.
std::string stroke_page(int width, int height, int strokes, int length, bool scattered) {
  std::string page(static_cast<std::size_t>(width * height), '\0');
  unsigned state = 11U;
  auto next = [&state](unsigned n) {
    state = state * 1664525U + 1013904223U;
    return (state >> 8) % n;
  };
  for (int s = 0; s < strokes; ++s) {
    int x = static_cast<int>(next(static_cast<unsigned>(width)));
    const int y0 = static_cast<int>(next(static_cast<unsigned>(height - length)));
    for (int k = 0; k < length; ++k) {
      const int y = scattered ? static_cast<int>(next(static_cast<unsigned>(height))) : y0 + k;
      if (scattered) x = static_cast<int>(next(static_cast<unsigned>(width)));
      page[static_cast<std::size_t>(y * width + x)] = '\xff';
      x = (x + width + static_cast<int>(next(3)) - 1) % width;
    }
  }
  return page;
}

// Rows of ink that the next row does not continue straight down are no
// header's numbers, nor noise, however far their bytes step.
TEST(Strokes, RowsShowWhereInkMeetsInk) {
  struct Case {
    const char* name;
    std::string header;
    int strokes;
    int length;
  };
  std::string text;
  for (int i = 0; text.size() < 300; ++i) text += "key" + std::to_string(i) + " = value\n";
  const Case cases[] = {
      {"no header", "", 800, 3},
      {"text header", text, 800, 3},
      // Dots in pairs, as rough as noise, whose rows show in the ink alone.
      {"strokes of two rows", "", 600, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SearchResult result = search(c.header + stroke_page(32, 800, c.strokes, c.length, false));
    ASSERT_FALSE(result.candidates.empty()) << result.problem;
    const Layout& first = result.candidates.front();
    EXPECT_EQ(first.width, 32U);
    EXPECT_EQ(first.height, 800U);
    EXPECT_EQ(first.bpp, 1U);
    EXPECT_EQ(first.headerskip, c.header.size());
  }
}

// A stack of `slices` slices of `side` x `side` bytes, strokes `length`
// rows long running down each slice and, at every other step at random, on
// into the next slice, so that ink meets ink a slice and a row on as often
// as a row on.
std::string stroke_stack(int side, int slices, int strokes, int length, unsigned seed) {
  std::string stack(static_cast<std::size_t>(side * side * slices), '\0');
  unsigned state = seed;
  auto next = [&state](unsigned n) {
    state = state * 1664525U + 1013904223U;
    return static_cast<int>((state >> 8) % n);
  };
  const auto n = static_cast<unsigned>(side);
  for (int s = 0; s < strokes; ++s) {
    int x = next(n);
    int y = next(n);
    int z = next(static_cast<unsigned>(slices));
    for (int k = 0; k < length; ++k) {
      stack[static_cast<std::size_t>((z * side + y) * side + x)] = '\xff';
      if (next(2) != 0) z = (z + 1) % slices;
      y = (y + 1) % side;
      x = (x + side + next(3) - 1) % side;
    }
  }
  return stack;
}

// Neither a seam, which ink jumping anywhere makes, nor rows a slice and a
// row long, whose ink meets ink no more often, say where the rows are.
TEST(Strokes, StackIsReadARowOfASliceAtATime) {
  struct Case {
    const char* name;
    int strokes;
    int length;
    unsigned seed;
  };
  const Case cases[] = {
      {"rows that no seam moves", 400, 4, 1U},
      {"rows no slice long", 600, 3, 2U},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SearchResult result = search(stroke_stack(32, 20, c.strokes, c.length, c.seed));
    ASSERT_FALSE(result.candidates.empty()) << result.problem;
    const Layout& first = result.candidates.front();
    EXPECT_EQ(first.width, 32U);
    EXPECT_EQ(first.height, 640U);
    EXPECT_EQ(first.headerskip, 0U);
    EXPECT_EQ(first.rowskip, 0U);
    EXPECT_EQ(first.trailing, 0);
  }
}

// A page whose lines come again further down (a form, a letterhead on
// every sheet of a scan) meets ink there more often than a row down, and
// ink meets ink most along its strokes: the rows are the whole part of that
// distance that stands above the lags beside it, not those short lags.
TEST(Strokes, InkOfLinesThatComeAgainDownThePageShowsItsRows) {
  LagProfile profile;
  profile.ink.assign(4097, 0.01);
  for (std::size_t lag = 1; lag < profile.ink.size(); ++lag)
    profile.ink[lag] += 0.5 * std::exp(-static_cast<double>(lag) / 8.0);
  auto meet = [&](std::size_t lag, double share) {
    for (std::size_t l = lag - 1; l <= lag + 1; ++l) profile.ink[l] = share;
  };
  meet(96, 0.07);
  meet(192, 0.05);
  for (std::size_t again = 960; again < 4096; again += 960) meet(again, 0.1);
  const std::vector<layout_search::StrideCandidate> strides =
      layout_search::ink_strides(profile, {}, 1 << 20, {});
  auto has = [&](std::size_t stride) {
    return std::any_of(strides.begin(), strides.end(),
                       [stride](const auto& s) { return s.stride == stride; });
  };
  EXPECT_TRUE(has(960));
  EXPECT_TRUE(has(96));
  for (const std::size_t slope : {16U, 20U, 32U}) EXPECT_FALSE(has(slope)) << slope;
}

TEST(Strokes, ScatteredDotsAreNoRows) {
  const SearchResult result = search(stroke_page(32, 800, 800, 3, true));
  if (!result.candidates.empty()) {
    EXPECT_LT(result.candidates.front().confidence, 0.5);
  }
}

// A narrow page of text lines scanned with a grain of a few levels either
// way, behind a text header: the grain hides the rows from the lags, which
// find them only unsurely, and the ink shows them.
TEST(Strokes, GrainyPageShowsItsRowsInItsInk) {
  constexpr std::size_t kWidth = 33;
  constexpr std::size_t kHeight = 10620;
  constexpr int kGrain = 5;
  unsigned state = 12345U;
  auto next = [&state] {
    state = state * 1664525U + 1013904223U;
    return state >> 24;
  };
  std::string page(kWidth * kHeight, '\0');
  for (char& b : page)
    b = static_cast<char>(236 - kGrain + static_cast<int>(next() % (2 * kGrain + 1)));
  for (std::size_t base = 20; base + 10 < kHeight; base += 60) {
    for (std::size_t x = 2; x + 2 < kWidth; ++x) {
      const unsigned d = next();
      if (d % 4 != 0) continue;
      for (std::size_t y = base - 4 - d % 4; y < base; ++y)
        page[y * kWidth + x] = static_cast<char>(40 + d % 30);
    }
  }
  std::string header;
  while (header.size() < 289) header += "scan page\n";
  header.resize(289);
  const SearchResult result = search(header + page);
  ASSERT_FALSE(result.candidates.empty()) << result.problem;
  const Layout& first = result.candidates.front();
  EXPECT_EQ(first.stride(), kWidth) << first.reason;
  EXPECT_EQ(first.headerskip, header.size());
  EXPECT_EQ(first.bpp, 1U);
}

}  // namespace
