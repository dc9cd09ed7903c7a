// The readers of PGM, FITS, BMP and TIFF on small files written here byte
// by byte: what each states, what each refuses, and the damaged headers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "probe/formats/formats.h"

using namespace std::string_literals;

namespace {

std::string le16(unsigned v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }
std::string be16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xff)}; }
std::string le32(std::uint32_t v) { return le16(v & 0xffff) + le16(v >> 16); }
std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xffff); }

// `n` bytes of a ramp, so that samples are there to be read.
std::string ramp(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7);
  return bytes;
}

// A FITS header of `cards`, each "KEYWORD = value", padded to 80 characters,
// closed by END and padded with spaces to a whole block.
std::string fits_header(const std::vector<std::string>& cards) {
  std::string header;
  for (const std::string& c : cards) {
    // The keyword in 8 columns, "= ", and a value that ends in column 30
    // where it is short enough to.
    const std::size_t eq = c.find('=');
    std::string card = c;
    if (eq != std::string::npos) {
      const std::string value = c.substr(eq + 1);
      card = c.substr(0, eq) + std::string(8 - eq, ' ') + "= " +
             std::string(value.size() < 20 ? 20 - value.size() : 0, ' ') + value;
    }
    header += card + std::string(80 - card.size(), ' ');
  }
  header += "END" + std::string(77, ' ');
  header += std::string((2880 - header.size() % 2880) % 2880, ' ');
  return header;
}

// A BMP of an 8-bit palette: a file header, a 40-byte information header,
// `colours` palette entries (gray unless `colour`) and then `data`.
std::string bmp_file(std::int32_t width, std::int32_t height, unsigned depth, unsigned compression,
                     unsigned colours, bool colour, const std::string& data) {
  std::string palette;
  for (unsigned i = 0; i < colours; ++i) {
    const char g = static_cast<char>(i);
    palette += std::string{g, colour && i == 7 ? '\x01' : g, g, '\0'};
  }
  const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(palette.size());
  std::string info = le32(40) + le32(static_cast<std::uint32_t>(width)) +
                     le32(static_cast<std::uint32_t>(height)) + le16(1) + le16(depth) +
                     le32(compression) + le32(static_cast<std::uint32_t>(data.size())) +
                     le32(2835) + le32(2835) + le32(colours == 256 ? 0 : colours) + le32(0);
  return "BM" + le32(static_cast<std::uint32_t>(offset + data.size())) + le32(0) + le32(offset) +
         info + palette + data;
}

// A TIFF entry: tag, type (3 short, 4 long), count, and the value field.
struct TiffEntry {
  unsigned tag, type;
  std::uint32_t count, value;
};

// A TIFF directory of `entries` (in order) whose next directory is at
// `next`. Values a short are put in the field's first two bytes.
std::string tiff_directory(bool little, const std::vector<TiffEntry>& entries,
                           std::uint32_t next = 0) {
  auto w16 = [little](unsigned v) { return little ? le16(v) : be16(v); };
  auto w32 = [little](std::uint32_t v) { return little ? le32(v) : be32(v); };
  std::string ifd = w16(static_cast<unsigned>(entries.size()));
  for (const TiffEntry& e : entries) {
    ifd += w16(e.tag) + w16(e.type) + w32(e.count);
    ifd += e.type == 3 && e.count == 1 ? w16(e.value) + w16(0) : w32(e.value);
  }
  return ifd + w32(next);
}

std::string tiff_head(bool little, std::uint32_t directory) {
  return little ? "II"s + le16(42) + le32(directory) : "MM"s + be16(42) + be32(directory);
}

// A TIFF whose one directory lies at 8, before `data` (which starts at 8 +
// the directory's length), or after it (`data` at 8).
std::string tiff_file(bool little, bool directory_first, const std::vector<TiffEntry>& entries,
                      const std::string& data) {
  const std::string ifd = tiff_directory(little, entries);
  EXPECT_EQ(ifd.size(), 2 + 12 * entries.size() + 4);
  if (directory_first) return tiff_head(little, 8) + ifd + data;
  return tiff_head(little, 8 + static_cast<std::uint32_t>(data.size())) + data + ifd;
}

// The baseline tags of a gray image of `width` x `height` samples of `bits`
// in one strip at `strip`.
std::vector<TiffEntry> gray_tags(std::uint32_t width, std::uint32_t height, unsigned bits,
                                 std::uint32_t strip) {
  return {{256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, bits},
          {259, 3, 1, 1},     {262, 3, 1, 1},      {273, 4, 1, strip},
          {277, 3, 1, 1},     {278, 4, 1, height}, {279, 4, 1, width * height * bits / 8}};
}

struct Expected {
  FormatVerdict verdict;
  const char* format;
  std::uint32_t width = 0, height = 0, slices = 1, bpp = 1;
  bool littleendian = false, signed_samples = false;
  std::uint32_t bits = 8;
  std::uint64_t headerskip = 0;
  std::uint32_t rowskip = 0;
  bool bottomfirst = false;
  std::string why;
};

Expected stated(const char* format, std::uint32_t width, std::uint32_t height, std::uint32_t slices,
                std::uint32_t bpp, bool littleendian, bool signed_samples, std::uint32_t bits,
                std::uint64_t headerskip, std::uint32_t rowskip = 0, bool bottomfirst = false,
                std::string why = "") {
  return {FormatVerdict::Stated, format,         width, height,     slices,  bpp,
          littleendian,          signed_samples, bits,  headerskip, rowskip, bottomfirst,
          std::move(why)};
}

Expected other(FormatVerdict verdict, const char* format, std::string why) {
  Expected e{verdict, format, 0, 0, 1, 1, false, false, 8, 0, 0, false, ""};
  e.why = std::move(why);
  return e;
}

struct Case {
  const char* name;
  std::string bytes;
  Expected expected;
};

void check(const FormatFound& found, const Expected& e) {
  ASSERT_NE(found.format, nullptr);
  EXPECT_STREQ(found.format->name, e.format);
  const FormatReading& r = found.reading;
  EXPECT_EQ(r.verdict, e.verdict);
  EXPECT_EQ(r.why, e.why);
  if (e.verdict != FormatVerdict::Stated) return;
  EXPECT_EQ(r.width, e.width);
  EXPECT_EQ(r.height, e.height);
  EXPECT_EQ(r.slices, e.slices);
  EXPECT_EQ(r.bpp, e.bpp);
  EXPECT_EQ(r.littleendian, e.littleendian);
  EXPECT_EQ(r.signed_samples, e.signed_samples);
  EXPECT_EQ(r.bits, e.bits);
  EXPECT_EQ(r.headerskip, e.headerskip);
  EXPECT_EQ(r.rowskip, e.rowskip);
  EXPECT_EQ(r.bottomfirst, e.bottomfirst);
}

FormatFound found_in(const std::string& bytes) {
  FormatInput input;
  input.data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  input.kept = bytes.size();
  input.size = bytes.size();
  return find_format(input);
}

void run_table(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check(found_in(c.bytes), c.expected);
  }
}

// A PGM's maxval is the image's, whatever bits it takes.
TEST(FileFormats, PgmStatesItsMaxval) {
  EXPECT_EQ(found_in("P5\n4 1\n100\n"s + ramp(4)).reading.maxval, 100U);
  EXPECT_EQ(found_in("P5\n2 1\n1000\n"s + ramp(4)).reading.maxval, 1000U);
}

// Compressed bytes show no rows: refused at once, not searched.
TEST(FileFormats, Gzip) {
  using V = FormatVerdict;
  run_table({
      {"deflate", "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03"s + ramp(40),
       other(V::Unconvertible, "gzip", "compressed bytes")},
  });
  EXPECT_EQ(found_in("\x1f\x8b\x07\x00\x00\x00\x00\x00\x00\x03"s + ramp(40)).format, nullptr);
}

TEST(FileFormats, PortableAnymaps) {
  using V = FormatVerdict;
  run_table({
      {"8-bit, comments between the fields", "P5\n# made by hand\n3 # columns\n2\n255\n"s + ramp(6),
       stated("PGM", 3, 2, 1, 1, false, false, 8, 36)},
      // One white-space byte ends the header, even where a sample is one.
      {"16-bit maxval, CR ending the header",
       "P5 2 2 4095\r"s +
           "\x0f\x0a"
           "\x0a\x0f" +
           ramp(4),
       stated("PGM", 2, 2, 1, 2, false, false, 12, 12)},
      {"maxval 100", "P5\n4 1\n100\n"s + ramp(4), stated("PGM", 4, 1, 1, 1, false, false, 7, 11)},
      {"plain", "P2\n2 1\n255\n0 255\n"s, other(V::Unconvertible, "PGM", "plain (text) samples")},
      {"colour", "P6\n1 1\n255\n\x01\x02\x03"s, other(V::Unconvertible, "PPM", "colour samples")},
      {"bitmap", "P4\n8 1\n\xff"s,
       other(V::Unconvertible, "PBM", "1-bit samples, eight to a byte")},
      {"more than the file holds", "P5\n4 4\n255\n"s + ramp(15),
       other(V::Damaged, "PGM",
             "a header that states 4 x 4 8-bit samples, more than the file holds")},
      {"maxval 0", "P5\n4 4\n0\n"s + ramp(16),
       other(V::Damaged, "PGM", "a header that states 4 x 4 samples of maxval 0")},
      {"no maxval", "P5\n4 4\n"s,
       other(V::Damaged, "PGM", "a header whose width, height and maxval cannot be read")},
  });
}

// The data of a FITS file are padded to a block, which is the format's own.
TEST(FileFormats, FitsPadsTheDataToABlock) {
  const std::string file =
      fits_header({"SIMPLE = T", "BITPIX = 16", "NAXIS = 2", "NAXIS1 = 3", "NAXIS2 = 2"}) +
      ramp(12) + std::string(2868, '\0');
  EXPECT_EQ(found_in(file).reading.end_padding, 2868U);
  EXPECT_EQ(found_in(file.substr(0, 2880 + 12)).reading.end_padding, 2868U);
}

TEST(FileFormats, Fits) {
  using V = FormatVerdict;
  const std::string cube =
      fits_header({"SIMPLE = T", "BITPIX = 16", "NAXIS = 3", "NAXIS1 = 3", "NAXIS2 = 2",
                   "NAXIS3 = 4", "BZERO = 32768.0", "BSCALE = 1.0"});
  // 36 cards fill the first block, so that END begins the second.
  std::vector<std::string> cards = {"SIMPLE = T", "BITPIX = 8", "NAXIS = 2",
                                    "NAXIS1 = 5", "NAXIS2 = 2", "HISTORY written by hand",
                                    "COMMENT"};
  cards.resize(36);
  const std::string two_blocks = fits_header(cards);
  ASSERT_EQ(two_blocks.size(), 5760U);
  run_table({
      // The data padded to a block; 16-bit samples are signed whatever BZERO.
      {"16-bit cube", cube + ramp(48) + std::string(2880 - 48, '\0'),
       stated("FITS", 3, 2, 4, 2, false, true, 16, 2880)},
      {"8-bit, BZERO -128 with a comment",
       fits_header({"SIMPLE = T", "BITPIX = 8", "NAXIS = 2", "NAXIS1 = 5", "NAXIS2 = 2",
                    "BZERO = -1.28D2 / signed bytes"}) +
           ramp(10),
       stated("FITS", 5, 2, 1, 1, false, true, 8, 2880)},
      {"8-bit unsigned, a header of two blocks", two_blocks + ramp(10),
       stated("FITS", 5, 2, 1, 1, false, false, 8, 5760)},
      {"four axes multiply the slices",
       fits_header({"SIMPLE = T", "BITPIX = 8", "NAXIS = 4", "NAXIS1 = 2", "NAXIS2 = 2",
                    "NAXIS3 = 3", "NAXIS4 = 2"}) +
           ramp(24),
       stated("FITS", 2, 2, 6, 1, false, false, 8, 2880)},
      {"floating point",
       fits_header({"SIMPLE = T", "BITPIX = -32", "NAXIS = 2", "NAXIS1 = 2", "NAXIS2 = 2"}) +
           ramp(16),
       other(V::Unconvertible, "FITS", "32-bit floating-point samples")},
      {"32-bit integers",
       fits_header({"SIMPLE = T", "BITPIX = 32", "NAXIS = 2", "NAXIS1 = 2", "NAXIS2 = 2"}) +
           ramp(16),
       other(V::Unconvertible, "FITS", "32-bit integer samples")},
      {"no primary data", fits_header({"SIMPLE = T", "BITPIX = 8", "NAXIS = 0", "EXTEND = T"}),
       other(V::Unconvertible, "FITS", "no data in its primary HDU")},
      {"more than the file holds", cube + ramp(47),
       other(V::Damaged, "FITS",
             "a header that states 3 x 2 x 4 16-bit samples, more than the file holds")},
      {"no END card", fits_header({"SIMPLE = T", "BITPIX = 8"}).substr(0, 160),
       other(V::Damaged, "FITS", "a header with no END card")},
      {"a missing axis",
       fits_header({"SIMPLE = T", "BITPIX = 8", "NAXIS = 2", "NAXIS1 = 2"}) + ramp(4),
       other(V::Damaged, "FITS", "a header without NAXIS2")},
  });
}

TEST(FileFormats, Bmp) {
  using V = FormatVerdict;
  // Rows of 5 samples padded to 8 bytes; the last row's padding may be left out.
  const std::string rows = ramp(16);
  run_table({
      {"bottom-up, padded rows", bmp_file(5, 2, 8, 0, 256, false, rows),
       stated("BMP", 5, 2, 1, 1, false, false, 8, 1078, 3, true)},
      {"top-down, the last padding left out", bmp_file(5, -2, 8, 0, 256, false, rows.substr(0, 13)),
       stated("BMP", 5, 2, 1, 1, false, false, 8, 1078, 3, false)},
      {"a short gray palette", bmp_file(4, 1, 8, 0, 16, false, ramp(4)),
       stated("BMP", 4, 1, 1, 1, false, false, 8, 14 + 40 + 64, 0, true,
              "a gray palette of its own: the samples are its indices, darker to lighter")},
      {"a gray palette out of order",
       [] {
         std::string file = bmp_file(4, 1, 8, 0, 16, false, ramp(4));
         std::swap(file[54 + 8], file[54 + 12]);  // entries 2 and 3, blue and green
         std::swap(file[54 + 9], file[54 + 13]);
         std::swap(file[54 + 10], file[54 + 14]);
         return file;
       }(),
       other(V::Unconvertible, "BMP", "8-bit samples of a gray palette out of order")},
      {"colour palette", bmp_file(5, 2, 8, 0, 256, true, rows),
       other(V::Unconvertible, "BMP", "8-bit palette samples in colour")},
      {"24-bit", bmp_file(5, 2, 24, 0, 0, false, ramp(32)),
       other(V::Unconvertible, "BMP", "24-bit colour samples")},
      {"run-length", bmp_file(5, 2, 8, 1, 256, false, rows),
       other(V::Unconvertible, "BMP", "run-length compressed samples")},
      {"4-bit", bmp_file(8, 2, 4, 0, 16, false, ramp(8)),
       other(V::Unconvertible, "BMP", "4-bit palette samples, 2 to a byte")},
      {"more than the file holds", bmp_file(5, 3, 8, 0, 256, false, rows),
       other(V::Damaged, "BMP",
             "a header that states 5 x 3 8-bit samples, more than the file holds")},
      {"no width", bmp_file(0, 2, 8, 0, 256, false, rows),
       other(V::Damaged, "BMP", "a header that states 0 x 2 samples")},
  });
}

TEST(FileFormats, Tiff) {
  using V = FormatVerdict;
  const std::string data16 = ramp(3 * 2 * 2);
  // Directory of 9 entries at 8: 2 + 108 + 4 bytes, so the samples start at 122.
  auto with = [](std::vector<TiffEntry> tags, unsigned tag, std::uint32_t value) {
    for (TiffEntry& t : tags) {
      if (t.tag == tag) t.value = value;
    }
    return tags;
  };
  std::vector<TiffEntry> two_strips = gray_tags(4, 2, 8, 122);
  two_strips = with(with(two_strips, 278, 1), 279, 4);
  two_strips[5] = {273, 3, 2, 122 | (126U << 16)};  // two short offsets inline
  two_strips[8] = {279, 3, 2, 4 | (4U << 16)};
  std::vector<TiffEntry> apart = two_strips;
  apart[5] = {273, 3, 2, 122 | (127U << 16)};
  run_table({
      {"little-endian 16-bit, directory first",
       tiff_file(true, true, gray_tags(3, 2, 16, 122), data16),
       stated("TIFF", 3, 2, 1, 2, true, false, 16, 122)},
      {"big-endian 16-bit, directory after the data",
       tiff_file(false, false, gray_tags(3, 2, 16, 8), data16),
       stated("TIFF", 3, 2, 1, 2, false, false, 16, 8)},
      {"8-bit, two strips back to back", tiff_file(true, true, two_strips, ramp(8)),
       stated("TIFF", 4, 2, 1, 1, false, false, 8, 122)},
      {"signed 16-bit, stored bottom row first",
       tiff_file(
           false, true,
           [&] {
             auto t = gray_tags(3, 2, 16, 146);
             t.push_back({274, 3, 1, 4});
             t.push_back({339, 3, 1, 2});
             return t;
           }(),
           data16),
       stated("TIFF", 3, 2, 1, 2, false, true, 16, 146, 0, true)},
      {"strips apart", tiff_file(true, true, apart, ramp(9)),
       other(V::Unconvertible, "TIFF", "strips that do not lie back to back")},
      {"compressed", tiff_file(true, true, with(gray_tags(3, 2, 8, 122), 259, 5), ramp(6)),
       other(V::Unconvertible, "TIFF", "compressed samples (compression 5)")},
      {"colour", tiff_file(true, true, with(gray_tags(3, 2, 8, 122), 262, 2), ramp(6)),
       other(V::Unconvertible, "TIFF", "colour samples")},
      {"floating point",
       tiff_file(
           true, true,
           [&] {
             auto t = gray_tags(3, 2, 32, 126);
             t.push_back({339, 3, 1, 3});
             return t;
           }(),
           ramp(24)),
       other(V::Unconvertible, "TIFF", "32-bit floating-point samples")},
      {"12-bit", tiff_file(true, true, gray_tags(2, 2, 12, 122), ramp(6)),
       other(V::Unconvertible, "TIFF", "12-bit samples")},
      {"more than the file holds", tiff_file(true, true, gray_tags(3, 3, 16, 122), data16),
       other(V::Damaged, "TIFF",
             "a directory that states 3 x 3 16-bit samples, more than the "
             "file holds")},
      {"directory past the end", "II*\0"s + le32(4000) + ramp(16),
       other(V::Damaged, "TIFF", "a directory that lies outside the file or in the part not read")},
  });
}

// Pages of one layout whose samples lie back to back are slices; the
// chain of pages ends at one that differs or lies elsewhere.
TEST(FileFormats, TiffPagesAreSlices) {
  // Three pages of 3 x 2 bytes from 8 on, their directories after them, at
  // 26, 140 and 254 (each 114 bytes long).
  std::string pages = tiff_head(true, 26) + ramp(18);
  pages += tiff_directory(true, gray_tags(3, 2, 8, 8), 140);
  pages += tiff_directory(true, gray_tags(3, 2, 8, 14), 254);
  const std::string two_pages = pages;
  pages += tiff_directory(true, gray_tags(3, 2, 8, 20), 0);
  check(found_in(pages), stated("TIFF", 3, 2, 3, 1, false, false, 8, 8));
  // A third page of another width, or one whose samples are not next.
  check(found_in(two_pages + tiff_directory(true, gray_tags(2, 3, 8, 20), 0)),
        stated("TIFF", 3, 2, 2, 1, false, false, 8, 8));
  check(found_in(two_pages + tiff_directory(true, gray_tags(3, 2, 8, 8), 0)),
        stated("TIFF", 3, 2, 2, 1, false, false, 8, 8));
  // A chain that loops back to the first page ends there.
  check(found_in(two_pages + tiff_directory(true, gray_tags(3, 2, 8, 20), 26)),
        stated("TIFF", 3, 2, 3, 1, false, false, 8, 8));
}

// A directory after the data, beyond the first bytes the probe keeps, is
// read from the input's last bytes.
TEST(FileFormats, TiffDirectoryInTheTail) {
  const std::string file = tiff_file(true, false, gray_tags(100, 50, 8, 8), ramp(5000));
  FormatInput input;
  input.data = reinterpret_cast<const std::uint8_t*>(file.data());
  input.kept = 1000;
  input.size = file.size();
  EXPECT_EQ(find_format(input).reading.verdict, FormatVerdict::Damaged);
  input.tail = input.data + 4000;
  input.tail_size = file.size() - 4000;
  check(find_format(input), stated("TIFF", 100, 50, 1, 1, false, false, 8, 8));
}

TEST(FileFormats, OtherBytesAreNoFormat) {
  for (const std::string& bytes : {""s, "P5"s, "P7\n1 1\n"s, "BMxxxxxxxxxxxxxxxxxxxxxxx"s,
                                   "SIMPLE =  T"s, "II\x2b\0"s, ramp(4096)}) {
    EXPECT_EQ(found_in(bytes).format, nullptr) << bytes.substr(0, 8);
  }
}

}  // namespace

// A paint program's brush: a 28-byte header, then its name with a NUL (the
// header's length counts both), then the mask; and its pattern, with 24.
TEST(FileFormats, PaintProgramBrushesAndPatterns) {
  using V = FormatVerdict;
  auto brush = [](std::uint32_t width, std::uint32_t height, std::uint32_t bytes) {
    return be32(28 + 6) + be32(2) + be32(width) + be32(height) + be32(bytes) + "GIMP"s + be32(25) +
           "round\0"s;
  };
  auto pattern = [](std::uint32_t width, std::uint32_t height, std::uint32_t bytes) {
    return be32(24 + 5) + be32(1) + be32(width) + be32(height) + be32(bytes) + "GPAT"s + "dots\0"s;
  };
  run_table({
      {"gray brush", brush(5, 3, 1) + ramp(15),
       stated("GIMP brush", 5, 3, 1, 1, false, false, 8, 34)},
      {"colour brush", brush(5, 3, 4) + ramp(60),
       other(V::Unconvertible, "GIMP brush", "colour samples")},
      {"brush larger than the file", brush(5, 3, 1) + ramp(14),
       other(V::Damaged, "GIMP brush",
             "a header that states 5 x 3 8-bit samples from byte 34, more than the file holds")},
      {"gray pattern", pattern(4, 2, 1) + ramp(8),
       stated("GIMP pattern", 4, 2, 1, 1, false, false, 8, 29)},
      {"pattern with alpha", pattern(4, 2, 2) + ramp(16),
       other(V::Unconvertible, "GIMP pattern", "gray samples with alpha")},
  });
}
