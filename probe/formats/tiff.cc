// TIFF, baseline: a byte-order mark ("II" or "MM"), 42, and the offset of the
// first directory, which may lie before the samples or after them (in the
// input's tail). One uncompressed 8- or 16-bit gray sample a pixel, in
// strips that lie back to back, states a layout gravlin reads; the rest
// (compression, colour, floating point, tiles, other depths) is refused.
// Further pages of the same layout, their samples back to back with the
// first's, are its slices.
#include <cstdint>
#include <string>
#include <vector>

#include "probe/formats/format.h"
#include "probe/formats/format_bytes.h"
#include "probe/formats/stated_reading.h"
#include "varnik/message.h"

namespace {

constexpr std::size_t kEntry = 12;
// More strips than this are no baseline file's.
constexpr std::uint64_t kMostStrips = 1 << 20;
// Pages read as slices, at most.
constexpr std::uint32_t kMostPages = 1 << 16;

enum Tag : std::uint32_t {
  kWidth = 256,
  kLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kStripOffsets = 273,
  kOrientation = 274,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kTileWidth = 322,
  kSampleFormat = 339,
};

enum Type : std::uint32_t { kByte = 1, kShort = 3, kLong = 4 };

// A directory entry: its values are inline when they fit in 4 bytes.
struct Entry {
  std::uint32_t type = 0;
  std::uint32_t count = 0;
  const std::uint8_t* field = nullptr;  // the entry's value or offset field
};

struct Directory {
  const FormatInput* input;
  bool little;

  std::size_t size_of(std::uint32_t type) const {
    return type == kByte ? 1 : type == kShort ? 2 : type == kLong ? 4 : 0;
  }
  // Value `i` of an entry of bytes, shorts or longs; false when it is out of
  // the input or of another type.
  bool value(const Entry& e, std::uint32_t i, std::uint64_t& out) const {
    const std::size_t size = size_of(e.type);
    if (size == 0 || i >= e.count) return false;
    const std::uint8_t* at = e.field;
    if (std::uint64_t{e.count} * size > 4) {
      at = formats::bytes_at(*input, u32_at(e.field, little) + std::uint64_t{i} * size, size);
      if (at == nullptr) return false;
    } else {
      at += i * size;
    }
    out = size == 1 ? at[0] : size == 2 ? u16_at(at, little) : u32_at(at, little);
    return true;
  }
};

bool sniff_tiff(const FormatInput& input) {
  if (input.kept < 8) return false;
  const std::uint8_t* p = input.data;
  return (p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0) ||
         (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42);
}

// The layout that the directory at `ifd` states; `data_end` is set to where
// its last strip ends, `next_ifd` to the next directory's offset (0 for none).
FormatReading read_directory(const FormatInput& input, std::uint64_t ifd, std::uint64_t& data_end,
                             std::uint64_t& next_ifd) {
  const bool little = input.data[0] == 'I';
  const Directory dir{&input, little};
  const std::uint8_t* count_at = formats::bytes_at(input, ifd, 2);
  if (count_at == nullptr)
    return damaged("a directory that lies outside the file or in the part not read");
  const std::uint32_t entries = u16_at(count_at, little);
  const std::uint8_t* table =
      formats::bytes_at(input, ifd + 2, std::uint64_t{entries} * kEntry + 4);
  if (table == nullptr)
    return damaged("a directory that lies outside the file or in the part not read");
  Entry found[kSampleFormat + 1 - kWidth];
  bool present[kSampleFormat + 1 - kWidth] = {};
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint8_t* e = table + i * kEntry;
    const std::uint32_t tag = u16_at(e, little);
    if (tag < kWidth || tag > kSampleFormat) continue;
    found[tag - kWidth] = {u16_at(e + 2, little), u32_at(e + 4, little), e + 8};
    present[tag - kWidth] = true;
  }
  next_ifd = u32_at(table + std::size_t{entries} * kEntry, little);
  auto has = [&](Tag tag) { return present[tag - kWidth]; };
  auto entry = [&](Tag tag) { return found[tag - kWidth]; };
  // The first value of a tag, or `otherwise` when it is absent.
  auto first = [&](Tag tag, std::uint64_t otherwise, std::uint64_t& out) {
    if (!has(tag)) {
      out = otherwise;
      return true;
    }
    return dir.value(entry(tag), 0, out);
  };
  std::uint64_t width = 0, height = 0, bits = 1, compression = 1, photometric = 1, samples = 1,
                rows_per_strip = 0, format = 1, orientation = 1;
  if (!has(kWidth) || !has(kLength) || !has(kStripOffsets) || !first(kWidth, 0, width) ||
      !first(kLength, 0, height) || !first(kBitsPerSample, 1, bits) ||
      !first(kCompression, 1, compression) || !first(kPhotometric, 1, photometric) ||
      !first(kSamplesPerPixel, 1, samples) || !first(kRowsPerStrip, height, rows_per_strip) ||
      !first(kSampleFormat, 1, format) || !first(kOrientation, 1, orientation)) {
    return damaged("a directory whose fields cannot be read");
  }
  if (width == 0 || height == 0)
    return damaged(varnik::strprintf("a directory that states %llu x %llu samples",
                                     static_cast<unsigned long long>(width),
                                     static_cast<unsigned long long>(height)));
  if (compression != 1)
    return unconvertible(varnik::strprintf("compressed samples (compression %llu)",
                                           static_cast<unsigned long long>(compression)));
  if (samples > 1 || photometric == 2 || photometric > 4) return unconvertible("colour samples");
  if (photometric == 3) return unconvertible("palette (colour) samples");
  if (format == 3)
    return unconvertible(varnik::strprintf("%llu-bit floating-point samples",
                                           static_cast<unsigned long long>(bits)));
  if (bits != 8 && bits != 16)
    return unconvertible(
        varnik::strprintf("%llu-bit samples", static_cast<unsigned long long>(bits)));
  if (format != 1 && format != 2)
    return unconvertible(
        varnik::strprintf("samples of format %llu", static_cast<unsigned long long>(format)));
  if (has(kTileWidth)) return unconvertible("samples in tiles");
  const std::uint64_t bpp = bits / 8;
  if (rows_per_strip == 0 || rows_per_strip > height) rows_per_strip = height;
  const std::uint64_t strips = (height + rows_per_strip - 1) / rows_per_strip;
  const Entry offsets = entry(kStripOffsets);
  if (strips > kMostStrips || offsets.count < strips)
    return damaged("a directory with fewer strips than rows need");
  const std::uint64_t row_bytes = width * bpp;
  std::uint64_t start = 0;
  std::uint64_t next = 0;
  for (std::uint32_t i = 0; i < strips; ++i) {
    std::uint64_t at = 0;
    if (!dir.value(offsets, i, at)) return damaged("a directory whose strips cannot be read");
    const std::uint64_t rows = std::min(rows_per_strip, height - std::uint64_t{i} * rows_per_strip);
    if (i == 0) {
      start = at;
    } else if (at != next) {
      return unconvertible("strips that do not lie back to back");
    }
    std::uint64_t length = rows * row_bytes;
    // A strip that states more bytes than its rows' is no longer back to
    // back with the next; fewer is a damaged strip.
    if (has(kStripByteCounts)) {
      if (!dir.value(entry(kStripByteCounts), i, length))
        return damaged("a directory whose strips cannot be read");
      if (length < rows * row_bytes) return damaged("a strip shorter than its rows");
    }
    next = at + length;
  }
  const std::uint64_t bytes = formats::product({width, height, bpp});
  if (start > input.size || bytes > input.size - start || width > UINT32_MAX || height > UINT32_MAX)
    return damaged(varnik::strprintf(
        "a directory that states %llu x %llu %llu-bit samples, more "
        "than the file holds",
        static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
        static_cast<unsigned long long>(bits)));
  data_end = next;
  FormatReading reading;
  reading.verdict = FormatVerdict::Stated;
  reading.width = static_cast<std::uint32_t>(width);
  reading.height = static_cast<std::uint32_t>(height);
  reading.bpp = static_cast<std::uint32_t>(bpp);
  reading.bits = static_cast<std::uint32_t>(bits);
  reading.littleendian = little && bpp == 2;
  reading.signed_samples = format == 2;
  reading.headerskip = start;
  reading.bottomfirst = orientation == 4;
  if (photometric == 0) reading.why = "white is zero: the image comes out as its negative";
  return reading;
}

FormatReading read_tiff(const FormatInput& input) {
  std::uint64_t end = 0;
  std::uint64_t next = 0;
  FormatReading reading =
      read_directory(input, u32_at(input.data + 4, input.data[0] == 'I'), end, next);
  if (reading.verdict != FormatVerdict::Stated) return reading;
  // Pages of the same layout whose samples follow the previous page's are
  // slices of one volume. Each starts further on, so the chain ends.
  for (std::uint32_t pages = 1; next != 0 && pages < kMostPages; ++pages) {
    std::uint64_t page_end = 0;
    std::uint64_t page_next = 0;
    const FormatReading page = read_directory(input, next, page_end, page_next);
    if (page.verdict != FormatVerdict::Stated || page.headerskip != end ||
        page.width != reading.width || page.height != reading.height || page.bpp != reading.bpp ||
        page.bits != reading.bits || page.signed_samples != reading.signed_samples ||
        page.bottomfirst != reading.bottomfirst || page.why != reading.why ||
        page.headerskip - reading.headerskip !=
            std::uint64_t{reading.slices} * reading.width * reading.height * reading.bpp)
      break;
    ++reading.slices;
    end = page_end;
    next = page_next;
  }
  return reading;
}

}  // namespace

extern const FileFormat kTiffFormat{"TIFF", sniff_tiff, read_tiff};
