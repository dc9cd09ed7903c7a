// BMP: a file header ("BM", the offset of the samples), an information
// header whose length tells its kind, and a palette. 8-bit palette samples
// in a gray palette state a layout gravlin reads: rows padded to 4 bytes,
// bottom row first unless the height is negative. Other depths, colour
// palettes and compression are refused.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "probe/formats/format.h"
#include "probe/formats/format_bytes.h"
#include "probe/formats/stated_reading.h"
#include "varnik/message.h"

namespace {

constexpr std::size_t kFileHeader = 14;
constexpr std::uint32_t kCoreHeader = 12;  // OS/2's, with 16-bit sizes

bool known_info_size(std::uint32_t size) {
  return size == kCoreHeader || size == 16 || size == 40 || size == 52 || size == 56 ||
         size == 64 || size == 108 || size == 124;
}

bool sniff_bmp(const FormatInput& input) {
  return input.kept >= kFileHeader + 4 && input.data[0] == 'B' && input.data[1] == 'M' &&
         known_info_size(u32_at(input.data + kFileHeader, true));
}

FormatReading read_bmp(const FormatInput& input) {
  const std::uint8_t* p = input.data;
  const std::uint32_t info = u32_at(p + kFileHeader, true);
  if (input.kept < kFileHeader + info) return damaged("a header longer than the file");
  const std::uint32_t offset = u32_at(p + 10, true);
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t depth = 0;
  std::uint32_t compression = 0;
  std::uint32_t colours = 0;
  std::size_t entry = 4;  // bytes a palette entry
  if (info == kCoreHeader) {
    width = u16_at(p + 18, true);
    height = u16_at(p + 20, true);
    depth = u16_at(p + 24, true);
    entry = 3;
  } else {
    width = static_cast<std::int32_t>(u32_at(p + 18, true));
    height = static_cast<std::int32_t>(u32_at(p + 22, true));
    depth = u16_at(p + 28, true);
    compression = info >= 20 ? u32_at(p + 30, true) : 0;
    colours = info >= 36 ? u32_at(p + 46, true) : 0;
  }
  if (width <= 0 || height == 0)
    return damaged(varnik::strprintf("a header that states %lld x %lld samples",
                                     static_cast<long long>(width),
                                     static_cast<long long>(height)));
  switch (compression) {
    case 0:
      break;
    case 1:
    case 2:
      return unconvertible("run-length compressed samples");
    case 4:
      return unconvertible("JPEG compressed samples");
    case 5:
      return unconvertible("PNG compressed samples");
    default:
      if (depth != 8) return unconvertible(varnik::strprintf("%u-bit colour samples", depth));
      return damaged(varnik::strprintf("a header that states compression %u", compression));
  }
  if (depth == 1 || depth == 2 || depth == 4)
    return unconvertible(
        varnik::strprintf("%u-bit palette samples, %u to a byte", depth, 8 / depth));
  if (depth != 8) return unconvertible(varnik::strprintf("%u-bit colour samples", depth));
  // The palette: as many entries as the header says, else 256.
  if (colours == 0 || colours > 256) colours = 256;
  const std::size_t palette = kFileHeader + info;
  const std::uint64_t palette_end = palette + std::uint64_t{colours} * entry;
  if (palette_end > input.kept || palette_end > offset)
    return damaged("a palette that overlaps the samples or the file's end");
  for (std::uint32_t i = 0; i < colours; ++i) {
    const std::uint8_t* c = p + palette + i * entry;  // blue, green, red
    if (c[0] != c[1] || c[1] != c[2]) return unconvertible("8-bit palette samples in colour");
  }
  const bool bottom_up = height > 0;
  const std::uint64_t rows = static_cast<std::uint64_t>(std::llabs(height));
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) + 3) / 4 * 4;
  // The last row's padding may be left out.
  const std::uint64_t bytes =
      formats::product({rows - 1, stride}) + static_cast<std::uint64_t>(width);
  if (offset > input.size || bytes > input.size - offset || rows > UINT32_MAX)
    return damaged(
        varnik::strprintf("a header that states %lld x %llu 8-bit samples, more than "
                          "the file holds",
                          static_cast<long long>(width), static_cast<unsigned long long>(rows)));
  FormatReading reading;
  reading.verdict = FormatVerdict::Stated;
  reading.width = static_cast<std::uint32_t>(width);
  reading.height = static_cast<std::uint32_t>(rows);
  reading.headerskip = offset;
  reading.rowskip = static_cast<std::uint32_t>(stride - static_cast<std::uint64_t>(width));
  reading.bottomfirst = bottom_up;
  // The samples are indices: into a palette of its own, they are still the
  // image where the entries they use go from darker to lighter (writers
  // leave the entries past those unused, often black); else they are not.
  std::uint32_t used = 0;
  for (std::uint64_t row = 0; row < rows; ++row) {
    const std::uint64_t at = offset + row * stride;
    if (at + static_cast<std::uint64_t>(width) > input.kept) break;
    for (std::int64_t x = 0; x < width; ++x)
      used = std::max<std::uint32_t>(used, p[at + static_cast<std::uint64_t>(x)]);
  }
  bool identity = colours == 256;
  bool ordered = true;
  for (std::uint32_t i = 0; i < colours; ++i) {
    const std::uint8_t* c = p + palette + i * entry;
    identity = identity && c[0] == i;
    if (i > 0 && i <= used) ordered = ordered && c[0] >= c[-static_cast<std::ptrdiff_t>(entry)];
  }
  if (!ordered) return unconvertible("8-bit samples of a gray palette out of order");
  if (!identity)
    reading.why = "a gray palette of its own: the samples are its indices, darker to lighter";
  return reading;
}

}  // namespace

extern const FileFormat kBmpFormat{"BMP", sniff_bmp, read_bmp};
