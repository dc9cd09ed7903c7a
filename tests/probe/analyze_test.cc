/*
 * Checks how an image file with no header of its own is recognised and read through a 348-byte
 * header file beside it. analyze_header builds that header field by field in either byte order,
 * and found_in passes it to the probe together with the image bytes. The tests then compare the
 * format name, the verdict and the stated layout. Damaged or unsupported headers must still be
 * named ANALYZE 7.5, while a wrong size field must give no format.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/probe/format_fixture.h"

namespace {

// F.hdr: the size field 348 at 0, dim[] at 40, datatype at 70, bitpix at
// 72, vox_offset at 108.
std::string analyze_header(bool little, int datatype, int bitpix, std::vector<int> dim,
                           float vox_offset = 0) {
  // Starts from zeros, so a field that is not written below reads as 0.
  std::string h(348, '\0');
  put32(h, 0, 348, little);
  put32(h, 32, 16384, little);  // extents, as writers set it
  h[38] = 'r';
  // dim[0] is the number of dimensions and the extents follow it: {4, 4, 3, 2, 1} means four
  // dimensions, 4 x 3, 2 slices, 1 volume.
  for (std::size_t i = 0; i < dim.size(); ++i)
    put16(h, 40 + 2 * i, static_cast<std::uint64_t>(dim[i]), little);
  put16(h, 70, static_cast<std::uint64_t>(datatype), little);
  put16(h, 72, static_cast<std::uint64_t>(bitpix), little);
  // The offset is stored as a float, so its bit pattern is written, not its value converted to an
  // integer.
  put32(h, 108, std::bit_cast<std::uint32_t>(vox_offset), little);
  return h;
}

TEST(AnalyzeFormat, ReadsTheLayoutFromTheHeaderBeside) {
  // Each img_size is exactly what the header asks for: 4 * 3 * 2 samples of 2 bytes are 48, and an
  // offset of 16 plus 3 * 2 bytes is 22. One-byte samples are expected as not little-endian even
  // when the header is.
  const struct {
    const char* name;
    std::string hdr;
    std::size_t img_size;
    Expected want;
  } cases[] = {
      {"big-endian int16, 4 x 3, 2 slices, 1 volume",
       analyze_header(false, 4, 16, {4, 4, 3, 2, 1}),
       48,
       {4, 3, 2, 2, false, true, 16, 0}},
      {"little-endian int16",
       analyze_header(true, 4, 16, {3, 5, 2, 1}),
       20,
       {5, 2, 1, 2, true, true, 16, 0}},
      {"uint8, volumes multiply the slices",
       analyze_header(true, 2, 8, {4, 3, 2, 2, 2}),
       24,
       {3, 2, 4, 1, false, false, 8, 0}},
      {"vox_offset skips the image file's first bytes",
       analyze_header(false, 2, 8, {2, 3, 2}, 16),
       22,
       {3, 2, 1, 1, false, false, 8, 16}},
  };
  for (const auto& c : cases) {
    const FormatFound got = found_in(std::string(c.img_size, '\x11'), c.hdr);
    EXPECT_EQ(format_name(got), "ANALYZE 7.5") << c.name;
    EXPECT_EQ(got.reading.verdict, FormatVerdict::Stated) << c.name << ": " << got.reading.why;
    EXPECT_EQ(stated_fields(got.reading), c.want) << c.name;
  }
}

TEST(AnalyzeFormat, RefusesAndDoubts) {
  // The 48 bytes are enough for the three refused headers (RGB needs 4 * 4 * 3 = 48), so the
  // datatype alone decides their verdicts.
  const std::string img(48, '\0');
  const FormatFound floats = found_in(img, analyze_header(true, 16, 32, {3, 2, 2, 1}));
  EXPECT_EQ(floats.reading.verdict, FormatVerdict::Unconvertible);
  EXPECT_EQ(floats.reading.why, "32-bit floating-point samples");
  const FormatFound rgb = found_in(img, analyze_header(false, 128, 24, {2, 4, 4}));
  EXPECT_EQ(rgb.reading.verdict, FormatVerdict::Unconvertible);
  EXPECT_EQ(rgb.reading.why, "RGB colour samples");
  const FormatFound uint16 = found_in(img, analyze_header(true, 512, 16, {2, 4, 4}));
  EXPECT_EQ(uint16.reading.verdict, FormatVerdict::Unconvertible);
  EXPECT_EQ(uint16.reading.why, "samples of datatype 512");

  // The first header needs 5 * 5 * 2 = 50 bytes, two too many. The 4 x 4 images would fit, so
  // there the contradicting bitpix or the negative offset is at fault.
  const struct {
    const char* name;
    std::string hdr;
  } damaged[] = {
      {"more than the image file holds", analyze_header(true, 4, 16, {3, 5, 5, 1})},
      {"a zero dimension", analyze_header(true, 2, 8, {3, 4, 0, 1})},
      {"bitpix contradicts the datatype", analyze_header(false, 4, 8, {2, 4, 4})},
      {"a negative vox_offset", analyze_header(false, 2, 8, {2, 4, 4}, -4)},
  };
  for (const auto& c : damaged) {
    const FormatFound got = found_in(img, c.hdr);
    EXPECT_EQ(format_name(got), "ANALYZE 7.5") << c.name;
    EXPECT_EQ(got.reading.verdict, FormatVerdict::Damaged) << c.name;
  }
}

TEST(AnalyzeFormat, IsKnownOnlyByTheHeaderBeside) {
  // The header's bytes as the input itself, or a header file of another
  // size beside it, are no ANALYZE image.
  const std::string hdr = analyze_header(true, 2, 8, {2, 4, 4});
  EXPECT_EQ(format_name(found_in(hdr + std::string(16, '\0'))), "none");
  std::string other = hdr;
  // Only the size field changes; the string is still 348 bytes long.
  put32(other, 0, 349, true);
  EXPECT_EQ(format_name(found_in(std::string(16, '\0'), other)), "none");
}

}  // namespace
