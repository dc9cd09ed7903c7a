/*
 * Checks how raw image data are read through a text header beside them, made of "key = value"
 * lines after a first line "ENVI". Each case pairs such a header with data of a chosen size and
 * hands both to found_in. The first table expects a stated layout, the second a refusal or a
 * damaged header with its exact reason.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/probe/format_fixture.h"

namespace {

TEST(EnviFormat, ReadsTheLayoutFromTheHeaderBeside) {
  // In the first header the samples and lines of 999 stand inside the braces of the description
  // and must not be taken for keys. Its data are 4 * 3 * 2 samples of 2 bytes after 128 skipped
  // ones. Interleaving by line or pixel is accepted for a single band, since the order of the
  // samples is then the same.
  const struct {
    const char* name;
    std::string hdr;
    std::size_t data_size;
    Expected want;
  } cases[] = {
      {"uint16, big-endian, bands one after another, a header offset",
       "ENVI\r\ndescription = {\r\n  a scene, samples = 999 lines = 999}\r\nsamples = 4\r\n"
       "lines   = 3\r\nbands = 2\r\nheader offset = 128\r\nfile type = ENVI Standard\r\n"
       "data type = 12\r\ninterleave = bsq\r\nbyte order = 1\r\n",
       128 + 48,
       {4, 3, 2, 2, false, false, 16, 128}},
      {"int16, little-endian, one band by line",
       "ENVI\nsamples = 5\nlines = 2\nbands = 1\ndata type = 2\ninterleave = bil\nbyte order = "
       "0\nwavelength = { 1.0,\n 2.0 }\n",
       20,
       {5, 2, 1, 2, true, true, 16, 0}},
      {"uint8 by pixel, keys in capitals, no bands, no byte order",
       "ENVI\nSamples = 3\nLines = 2\nData Type = 1\nInterleave = BIP\n",
       6,
       {3, 2, 1, 1, false, false, 8, 0}},
  };
  for (const auto& c : cases) {
    const FormatFound got = found_in(std::string(c.data_size, '\x22'), c.hdr);
    EXPECT_EQ(format_name(got), "ENVI") << c.name;
    EXPECT_EQ(got.reading.verdict, FormatVerdict::Stated) << c.name << ": " << got.reading.why;
    EXPECT_EQ(stated_fields(got.reading), c.want) << c.name;
  }
}

TEST(EnviFormat, RefusesAndDoubts) {
  // 96 bytes are more than most of these headers ask for, so size decides only the 9 x 9 case,
  // which needs 162.
  const std::string data(96, '\0');
  // A missing byte order matters only for samples of more than one byte: data type 12 is damaged
  // without it, while the data type 1 headers are judged on other grounds.
  const struct {
    std::string hdr;
    FormatVerdict verdict;
    const char* why;
  } cases[] = {
      {"ENVI\nsamples = 4\nlines = 3\ndata type = 4\nbyte order = 0\n",
       FormatVerdict::Unconvertible, "32-bit floating-point samples"},
      {"ENVI\nsamples = 4\nlines = 3\ndata type = 7\n", FormatVerdict::Unconvertible,
       "samples of data type 7"},
      {"ENVI\nsamples = 4\nlines = 3\nbands = 3\ndata type = 1\ninterleave = bip\n",
       FormatVerdict::Unconvertible, "3 bands interleaved by pixel (bip)"},
      {"ENVI\nsamples = 4\nlines = 3\nbands = 2\ndata type = 1\ninterleave = bil\n",
       FormatVerdict::Unconvertible, "2 bands interleaved by line (bil)"},
      {"ENVI\nsamples = 4\nlines = 3\ndata type = 12\n", FormatVerdict::Damaged,
       "a header without a byte order of 0 or 1 for 16-bit samples"},
      {"ENVI\nsamples = 9\nlines = 9\ndata type = 2\nbyte order = 0\n", FormatVerdict::Damaged,
       "a header that states 9 x 9 16-bit samples from byte 0, more than the file holds"},
      {"ENVI\nsamples = 4\nlines = 0\ndata type = 1\n", FormatVerdict::Damaged,
       "a header that states samples 4, lines 0, bands 1"},
      {"ENVI\nsamples = 4x\nlines = 3\ndata type = 1\n", FormatVerdict::Damaged,
       "a header whose samples is not a whole number"},
      {"ENVI\nlines = 3\ndata type = 1\n", FormatVerdict::Damaged,
       "a header without samples and lines"},
  };
  for (const auto& c : cases) {
    const FormatFound got = found_in(data, c.hdr);
    EXPECT_EQ(format_name(got), "ENVI") << c.hdr;
    EXPECT_EQ(got.reading.verdict, c.verdict) << c.hdr;
    EXPECT_EQ(got.reading.why, c.why);
  }
  // Without the "ENVI" line the same keys make no header, so no format is named.
  EXPECT_EQ(format_name(found_in(data, "samples = 4\nlines = 3\n")), "none");
}

}  // namespace
