/*
 * Checks the arithmetic behind reading an input whole: an exact integer root, the side of a square
 * deduced from a byte count, and the first place missing when the input is too short. The
 * functions get counts instead of data, so sizes near the 64-bit limit can be tried without any
 * input of that length.
 */
#include "converter/whole_input.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(IntegerSquareRoot, ExactForEveryMagnitude) {
  struct Root {
    std::uint64_t n;
    std::uint64_t root;
  };
  // Roots are rounded down, and the large rows sit on or beside a perfect square, where an error
  // of one would show. For the last row, the next root up would be 2^32, whose square does not fit
  // in 64 bits.
  const std::vector<Root> roots = {
      {0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {65535, 255}, {65536, 256},
      // Beyond 2^53, where a double no longer holds every count.
      {9007199515875289ULL, 94906267}, {9007199515875288ULL, 94906266},
      {9007199515875290ULL, 94906267},
      {4611686014132420609ULL, 2147483647}, {4611686014132420608ULL, 2147483646},
      {18446744065119617025ULL, 4294967295}, {18446744073709551615ULL, 4294967295},
  };
  for (const Root& r : roots) EXPECT_EQ(integer_square_root(r.n), r.root) << r.n;
}

Settings with(std::uint32_t headerskip, int bpp) {
  Settings s;
  s.headerskip = headerskip;
  s.bpp = bpp;
  return s;
}

std::string not_square(const char* count) {
  return std::string(
             "You must specify the dimensions of the image unless it is a quadratic image.  "
             "This one is not quadratic: The number of pixels in the input is ") +
         count + ", which is not a perfect square.";
}

TEST(SquareSize, SideOrTheMessage) {
  struct Case {
    std::uint64_t nread;
    Settings settings;
    std::int32_t side;
    std::string problem;
  };
  // The header is taken off first and the rest divided by the bytes per sample, dropping the
  // remainder: 131073 / 2 gives 65536. A header longer than the input gives a negative count,
  // rounded toward zero: (11 - 20) / 2 is -4. Side 0 with no problem is an empty image, so only
  // the problem text tells a failure.
  const std::vector<Case> cases = {
      {65536, with(0, 1), 256, ""},
      {65537, with(0, 1), 0, not_square("65537")},
      {65537, with(1, 1), 256, ""},
      {131072, with(0, 2), 256, ""},
      {131073, with(0, 2), 256, ""},
      {131070, with(0, 2), 0, not_square("65535")},
      {10, with(20, 1), 0, not_square("-10")},
      {11, with(20, 2), 0, not_square("-4")},
      {0, with(0, 1), 0, ""},
      {9007199515875289ULL, with(0, 1), 94906267, ""},
      {9007199515875290ULL, with(0, 1), 0, not_square("9007199515875290")},
      {4611686014132420609ULL, with(0, 1), 2147483647, ""},
      {4611686018427387904ULL, with(0, 1), 0,
       "The input is a square image of side 2147483648, larger than the largest side "
       "2147483647."},
  };
  for (const Case& c : cases) {
    const SquareSize size = square_size(c.nread, c.settings);
    EXPECT_EQ(size.problem, c.problem) << c.nread;
    EXPECT_EQ(size.side, c.side) << c.nread;
  }
}

TEST(WholeInputShortfall, NamesTheFirstMissingPlace) {
  struct Case {
    std::uint64_t nread;
    Settings settings;
    std::int32_t cols;
    std::int32_t rows;
    std::string problem;
  };
  // Only whole samples count: 9 bytes less a header of 2 leave 7, which is three two-byte samples,
  // so with two columns the next is Row 1 Column 1. The last two rows need 64-bit sums, since both
  // the header plus one sample and the product of the sides exceed 32 bits.
  const std::vector<Case> cases = {
      {6, with(0, 1), 3, 2, ""},
      {5, with(0, 1), 3, 2, "EOF / read error at Row 1 Column 2"},
      {0, with(0, 1), 3, 2, "EOF / read error at Row 0 Column 0"},
      {3, with(0, 2), 2, 1, "EOF / read error at Row 0 Column 1"},
      {9, with(2, 2), 2, 2, "EOF / read error at Row 1 Column 1"},
      {6, with(10, 1), 2, 2, "EOF / read error reading Byte 6 in the header"},
      {10, with(10, 1), 2, 2, "EOF / read error at Row 0 Column 0"},
      {4294967295ULL, with(4294967295U, 1), 1, 1, "EOF / read error at Row 0 Column 0"},
      {1, with(0, 1), 2147483647, 2147483647, "EOF / read error at Row 0 Column 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(whole_input_shortfall(c.nread, c.settings, c.cols, c.rows), c.problem) << c.nread;
  }
}

}  // namespace
