// A paint program's brushes and patterns (.gbr, .pat): a big-endian header
// of its own length, version, width, height and bytes a pixel, the magic
// ("GIMP" for a brush, "GPAT" for a pattern) and a name, then the pixels.
// One byte a pixel is a gray mask or pattern that gravlin reads; more
// bytes are colour or gray with alpha, refused.
#include <cstddef>
#include <cstdint>
#include <string>

#include "probe/formats/format.h"
#include "probe/formats/format_bytes.h"
#include "probe/formats/stated_reading.h"

namespace {

// The fixed fields: header length, version, width, height, bytes, magic;
// a brush has its spacing after them.
constexpr std::size_t kBrushFixed = 28;
constexpr std::size_t kPatternFixed = 24;

bool sniff_brush(const FormatInput& input) {
  if (input.kept < kBrushFixed || !bytes_are(input.data + 20, "GIMP", 4)) return false;
  const std::uint32_t version = u32_at(input.data + 4, false);
  return version == 2;
}

bool sniff_pattern(const FormatInput& input) {
  return input.kept >= kPatternFixed && bytes_are(input.data + 20, "GPAT", 4) &&
         u32_at(input.data + 4, false) == 1;
}

FormatReading read_painted(const FormatInput& input, std::size_t fixed) {
  const std::uint8_t* h = input.data;
  const std::uint32_t header = u32_at(h, false);
  const std::uint32_t width = u32_at(h + 8, false);
  const std::uint32_t height = u32_at(h + 12, false);
  const std::uint32_t bytes = u32_at(h + 16, false);
  if (header < fixed || width == 0 || height == 0) {
    return damaged("a header of " + std::to_string(header) + " bytes that states " +
                   std::to_string(width) + " x " + std::to_string(height) + " pixels");
  }
  if (bytes == 2) return unconvertible("gray samples with alpha");
  if (bytes == 3 || bytes == 4) return unconvertible("colour samples");
  if (bytes != 1) return unconvertible(std::to_string(bytes) + "-byte pixels");
  FormatReading reading;
  reading.verdict = FormatVerdict::Stated;
  reading.width = width;
  reading.height = height;
  reading.headerskip = header;
  return checked_against_size(reading, input.size);
}

FormatReading read_brush(const FormatInput& input) { return read_painted(input, kBrushFixed); }
FormatReading read_pattern(const FormatInput& input) { return read_painted(input, kPatternFixed); }

}  // namespace

extern const FileFormat kGimpBrushFormat = {"GIMP brush", sniff_brush, read_brush};
extern const FileFormat kGimpPatternFormat = {"GIMP pattern", sniff_pattern, read_pattern};
