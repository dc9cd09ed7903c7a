/*
 * Builds NIfTI-1 and NIfTI-2 headers, alone or followed by samples, and checks how the format
 * probe reads them. A Nifti describes one case; header writes its fields, found adds the samples
 * and runs the probe, and the tests compare format name, verdict, reason and layout. The cases
 * cover layouts that are read, sample types that are refused, headers that contradict themselves
 * or the file, and bytes that are not NIfTI at all.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/probe/format_fixture.h"

using namespace std::string_literals;

namespace {

struct Nifti {
  int version = 1;  // 1 or 2
  bool little = true;
  bool pair = false;  // a header for the file beside the samples ("ni1", "ni2")
  int datatype = 4;
  int bitpix = 16;
  // dim[0] says how many of the entries after it count; header writes the whole vector, so a case
  // can leave extra ones behind.
  std::vector<std::int64_t> dim = {3, 4, 3, 2};  // dim[0], dim[1], ...
  // A double so that a case can state 352.5; version 1 stores it as a float, version 2 as a 64-bit
  // integer, which drops any fraction.
  double vox_offset = 352;
  std::size_t samples_bytes = 48;  // what follows the header (or fills the pair's image)
};

// The header (and, for a single file, the samples after it) as a writer
// lays them out: NIfTI-1's fields at 0, 40, 70, 72, 108, 344; NIfTI-2's at
// 0, 4, 12, 14, 16, 168.
std::string header(const Nifti& n) {
  // Starts empty and grows with the writes: the 4-byte magic at 344 brings version 1 to its 348
  // bytes, while version 2's last field ends at 176 and needs the resize to 540.
  std::string h;
  if (n.version == 1) {
    put32(h, 0, 348, n.little);
    for (std::size_t i = 0; i < n.dim.size(); ++i)
      put16(h, 40 + 2 * i, static_cast<std::uint64_t>(n.dim[i]), n.little);
    put16(h, 70, static_cast<std::uint64_t>(n.datatype), n.little);
    put16(h, 72, static_cast<std::uint64_t>(n.bitpix), n.little);
    put32(h, 108, std::bit_cast<std::uint32_t>(static_cast<float>(n.vox_offset)), n.little);
    put_text(h, 344, n.pair ? "ni1\0"s : "n+1\0"s);
  } else {
    put32(h, 0, 540, n.little);
    // The s suffix keeps the NUL inside the magic and the bytes after it; a plain C string would
    // end at the NUL.
    put_text(h, 4, n.pair ? "ni2\0\r\n\x1a\n"s : "n+2\0\r\n\x1a\n"s);
    put16(h, 12, static_cast<std::uint64_t>(n.datatype), n.little);
    put16(h, 14, static_cast<std::uint64_t>(n.bitpix), n.little);
    // Dimensions are 64 bits wide here, so 1 << 40 fits; the cast keeps the bit pattern of a
    // negative one.
    for (std::size_t i = 0; i < n.dim.size(); ++i)
      put64(h, 16 + 8 * i, static_cast<std::uint64_t>(n.dim[i]), n.little);
    put64(h, 168, static_cast<std::uint64_t>(n.vox_offset), n.little);
    h.resize(540, '\0');
  }
  return h;
}

FormatFound found(const Nifti& n) {
  const std::string h = header(n);
  // For a pair the samples are the file probed, and the header goes in as the second argument.
  if (n.pair) return found_in(std::string(n.samples_bytes, '\x5a'), h);
  std::string file = h;
  // Pads up to vox_offset, 348 to 352 by default. The max keeps the header whole where a case
  // states an offset inside it, such as 100.
  file.resize(std::max(file.size(), static_cast<std::size_t>(n.vox_offset)), '\0');
  file += std::string(n.samples_bytes, '\x5a');
  return found_in(file);
}

TEST(NiftiFormat, ReadsTheStatedLayout) {
  const struct {
    const char* name;
    Nifti nifti;
    const char* format;
    // In order: width, height, slices, bytes per sample, little-endian, signed, bits, offset of
    // the samples. Dimensions past the third multiply the slices (2 x 3 = 6), and ones not given
    // count as 1.
    Expected want;
  } cases[] = {
      {"NIfTI-1, little-endian int16, 3 slices of 4 x 3",
       {1, true, false, 4, 16, {3, 4, 3, 2}},
       "NIfTI-1",
       {4, 3, 2, 2, true, true, 16, 352}},
      {"NIfTI-1, big-endian uint16",
       {1, false, false, 512, 16, {2, 5, 2}, 352, 20},
       "NIfTI-1",
       {5, 2, 1, 2, false, false, 16, 352}},
      {"NIfTI-1, uint8, a fourth dimension multiplies the slices",
       {1, true, false, 2, 8, {4, 3, 2, 2, 3}, 352, 36},
       "NIfTI-1",
       {3, 2, 6, 1, false, false, 8, 352}},
      {"NIfTI-1, int8, an 8-bit sample has no byte order",
       {1, true, false, 256, 8, {2, 3, 2}, 352, 6},
       "NIfTI-1",
       {3, 2, 1, 1, false, true, 8, 352}},
      {"NIfTI-1, dimensions past dim[0] are not the image's",
       {1, true, false, 2, 8, {2, 3, 2, 7, 9}, 352, 6},
       "NIfTI-1",
       {3, 2, 1, 1, false, false, 8, 352}},
      {"NIfTI-1, one row, extensions before the samples",
       {1, false, false, 2, 8, {1, 5}, 400, 5},
       "NIfTI-1",
       {5, 1, 1, 1, false, false, 8, 400}},
      {"NIfTI-2, little-endian uint8",
       {2, true, false, 2, 8, {3, 3, 2, 2}, 544, 12},
       "NIfTI-2",
       {3, 2, 2, 1, false, false, 8, 544}},
      {"NIfTI-2, big-endian int16",
       {2, false, false, 4, 16, {3, 2, 2, 3}, 560, 24},
       "NIfTI-2",
       {2, 2, 3, 2, false, true, 16, 560}},
      {"NIfTI-1 pair: the samples beside the header, from byte 0",
       {1, false, true, 4, 16, {3, 4, 3, 2}, 0, 48},
       "NIfTI-1",
       {4, 3, 2, 2, false, true, 16, 0}},
      {"NIfTI-2 pair",
       {2, true, true, 512, 16, {2, 4, 3}, 0, 24},
       "NIfTI-2",
       {4, 3, 1, 2, true, false, 16, 0}},
  };
  for (const auto& c : cases) {
    const FormatFound got = found(c.nifti);
    EXPECT_EQ(format_name(got), c.format) << c.name;
    EXPECT_EQ(got.reading.verdict, FormatVerdict::Stated) << c.name << ": " << got.reading.why;
    EXPECT_EQ(stated_fields(got.reading), c.want) << c.name;
  }
}

// Several cases keep the default 48 sample bytes although 4 x 3 x 2 samples of 32 bits need 96: an
// unsupported type must be reported before the size is found too small.
TEST(NiftiFormat, RefusesSamplesGravlinDoesNotConvert) {
  const struct {
    Nifti nifti;
    const char* why;
  } cases[] = {
      {{1, true, false, 16, 32}, "32-bit floating-point samples"},
      {{1, false, false, 64, 64}, "64-bit floating-point samples"},
      {{1, true, false, 128, 24}, "RGB colour samples"},
      {{1, true, false, 8, 32}, "32-bit integer samples"},
      {{2, true, false, 16, 32, {3, 4, 3, 2}, 544}, "32-bit floating-point samples"},
      {{1, true, true, 2304, 32, {3, 4, 3, 2}, 0}, "RGBA colour samples"},
      {{1, true, false, 3, 16}, "samples of datatype 3"},
  };
  for (const auto& c : cases) {
    const FormatFound got = found(c.nifti);
    EXPECT_EQ(got.reading.verdict, FormatVerdict::Unconvertible) << c.why;
    EXPECT_EQ(got.reading.why, c.why);
  }
}

// The sizes miss by one byte: 47 where 48 are needed, 80 where 9 x 9 is 81. In the last case the
// product is 2 to the 120th, which wraps to 0 in 64 bits and would seem to fit any file.
TEST(NiftiFormat, DoesNotBelieveADamagedHeader) {
  const struct {
    const char* name;
    Nifti nifti;
  } cases[] = {
      {"more samples than the file holds", {1, true, false, 4, 16, {3, 4, 3, 2}, 352, 47}},
      {"NIfTI-2, more samples than the file holds", {2, false, false, 2, 8, {2, 9, 9}, 544, 80}},
      {"a dimension of 0", {1, true, false, 4, 16, {3, 4, 0, 2}}},
      {"a negative dimension", {2, true, false, 4, 16, {3, 4, -3, 2}, 544}},
      {"dim[0] out of range", {1, true, false, 4, 16, {9, 4, 3, 2}}},
      {"samples inside the header", {1, true, false, 4, 16, {3, 4, 3, 2}, 100}},
      {"a fractional vox_offset", {1, true, false, 4, 16, {3, 4, 3, 2}, 352.5}},
      {"bitpix contradicts the datatype", {1, true, false, 4, 8}},
      {"dimensions whose product overflows",
       {2, true, false, 2, 8, {3, 1LL << 40, 1LL << 40, 1LL << 40}, 544}},
  };
  for (const auto& c : cases) {
    const FormatFound got = found(c.nifti);
    // A damaged header is still recognised by its size field and magic, so the format keeps its
    // name.
    EXPECT_EQ(format_name(got), c.nifti.version == 1 ? "NIfTI-1" : "NIfTI-2") << c.name;
    EXPECT_EQ(got.reading.verdict, FormatVerdict::Damaged) << c.name;
    EXPECT_FALSE(got.reading.why.empty()) << c.name;
  }
  EXPECT_EQ(found({1, true, false, 4, 16, {3, 4, 3, 2}, 352, 47}).reading.why,
            "a header that states 4 x 3 x 2 16-bit samples from byte 352, more than the file "
            "holds");
}

TEST(NiftiFormat, NeedsTheSizeFieldAndTheMagicTogether) {
  std::string file = header({1, true, false, 2, 8, {2, 2, 2}, 352, 4});
  // A complete file of 2 x 2 one-byte samples, 352 + 4 bytes, so that each variant below fails for
  // its one change alone.
  file.resize(356, '\0');
  std::string wrong_size = file;
  put32(wrong_size, 0, 349, true);
  EXPECT_EQ(format_name(found_in(wrong_size)), "none");
  std::string pair_magic_in_a_single_file = file;
  put_text(pair_magic_in_a_single_file, 344, "ni1\0"s);
  EXPECT_EQ(format_name(found_in(pair_magic_in_a_single_file)), "none");
  // One byte short of the 348-byte header, which cuts off the magic's final NUL.
  EXPECT_EQ(format_name(found_in(file.substr(0, 347))), "none");
}

}  // namespace
