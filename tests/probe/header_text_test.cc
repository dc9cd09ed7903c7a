/*
 * Runs short header texts through stated_layout and checks the fields of the StatedLayout it
 * returns. Tables of cases cover spellings, precedence and refused lines, and the last test bounds
 * how far the text is read. A field left at 0 means that the text gave no usable value for it,
 * whether the key is absent, malformed or out of range.
 */
#include "probe/header_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// The size goes along with the pointer, so NULs inside the text are passed on too.
StatedLayout stated(const std::string& text) {
  return stated_layout(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

struct Case {
  const char* name;
  std::string text;
  std::uint32_t width;
  std::uint32_t bpp;
  // 0 where none is stated, 1 for little, 2 for big.
  int byte_order;
};

TEST(StatedLayout, ReadsWhatTheHeaderSays) {
  // Literals with NULs need the s suffix: without it the string would stop at the first NUL.
  // Twelve bits take two bytes, hence a bpp of 2 from bits alone.
  const Case cases[] = {
      {"key=value lines, then NULs",
       "# raw frame export\nwidth=3926\nheight=332\nbits=8\nbytes_per_sample=1\n\0\0\0"s, 3926, 1,
       0},
      {"CR LF, byte order", "width=73\r\nbytes_per_sample=2\r\nbyte_order=little\r\n", 73, 2, 1},
      {"key: value, other spellings", "Width: 640\nBytes per sample: 2\nEndianness: big\n", 640, 2,
       2},
      {"bits alone give the sample size", "width=100\nbits=12\n", 100, 2, 0},
      {"bytes a sample win over bits", "bits=12\nbytes_per_sample=1\nwidth=9\n", 9, 1, 0},
      {"a line cut short says nothing", "height=20\nwidth=39", 0, 0, 0},
      {"text ends at the first binary byte", "\x01width=50\n", 0, 0, 0},
      {"a number with trailing text", "width=50px\n", 0, 0, 0},
      {"a key that only starts like one", "widthx=50\nwidth_mm=12\n", 0, 0, 0},
      {"out of range", "width=0\nbytes_per_sample=3\nbits=40\n", 0, 0, 0},
      {"no text at all", "\0\0\0\0width=50\n"s, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const StatedLayout got = stated(c.text);
    EXPECT_EQ(got.width, c.width) << c.name;
    EXPECT_EQ(got.bpp, c.bpp) << c.name;
    EXPECT_EQ(got.byte_order, c.byte_order) << c.name;
  }
}

TEST(StatedLayout, ReadsTheHeightAndBits) {
  const StatedLayout got = stated("width=76\nheight=2\nbits=12\n");
  EXPECT_EQ(got.height, 2U);
  EXPECT_EQ(got.bits, 12U);
  // Out-of-range values read the same as missing ones.
  EXPECT_EQ(stated("height=0\nbits=40\n").height, 0U);
  EXPECT_EQ(stated("height=0\nbits=40\n").bits, 0U);
}

TEST(StatedLayout, ReadsTheHeadersOwnLength) {
  const struct {
    const char* name;
    std::string text;
    std::uint64_t header;
  } cases[] = {
      {"header_bytes", "width=73\nheader_bytes=3164\n\0\0"s, 3164},
      {"other spellings", "Header size: 512\n", 512},
      {"header length", "header-length=96\n", 96},
      {"not a number", "header_bytes=many\n", 0},
      {"not stated", "width=73\nheight=20\n", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(stated(c.text).header, c.header) << c.name;
}

TEST(StatedLayout, ReadsNoFurtherThanTheFirst8KiB) {
  // The key starts at byte 8190, so the limit of 8192 bytes cuts it after two letters; after 8000
  // line breaks the line ends at byte 8009, within the limit.
  const std::string text = std::string(8190, '\n') + "width=77\n";
  EXPECT_EQ(stated(text).width, 0U);
  EXPECT_EQ(stated(std::string(8000, '\n') + "width=77\n").width, 77U);
}

}  // namespace
