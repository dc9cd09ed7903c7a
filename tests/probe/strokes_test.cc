// Sparse strokes on a black page, one byte a pixel of two values: thin lines
// meet ink only in the row beside, often diagonally, so that the page is as
// rough as noise from byte to byte and its rows show in where ink meets ink.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

TEST(Strokes, ScatteredDotsAreNoRows) {
  const SearchResult result = search(stroke_page(32, 800, 800, 3, true));
  if (!result.candidates.empty()) {
    EXPECT_LT(result.candidates.front().confidence, 0.5);
  }
}

}  // namespace
