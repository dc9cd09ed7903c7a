#include "probe/header_search.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "tests/probe/probe_search.h"
#include "tests/probe/synthetic_raw.h"

namespace {

// Rows of a wrong stride fill the input behind a header of zeros that ends
// anywhere in its zeros, so that zeros go on into their first row; an
// image whose corner is black goes on black in the row below.
TEST(HeaderEndFits, ZerosGoingOnIntoTheFirstRowOnly) {
  constexpr std::size_t kWidth = 100;
  RawSpec plain;
  plain.width = static_cast<int>(kWidth);
  plain.height = 20;
  const std::string picture = make_raw(plain);
  std::string margined = picture;
  for (std::size_t y = 0; y < 20; ++y) margined.replace(y * kWidth, 20, 20, '\0');
  std::string text = "width=100\n";
  text.resize(300, '\0');
  const struct {
    const char* name;
    std::string raw;
    std::size_t length;
    bool fits;  // expected
  } cases[] = {
      {"where the zeros end", std::string(300, '\0') + picture, 300, true},
      {"20 zeros before the picture", std::string(300, '\0') + picture, 280, false},
      {"before a black corner", std::string(300, '\0') + margined, 300, true},
      // The zeros after text may end it anywhere: others judge those.
      {"20 zeros after text, before the picture", text + picture, 280, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(layout_search::header_end_fits(input_of(c.raw), c.length, kWidth, kWidth), c.fits)
        << c.name;
  }
}

}  // namespace
