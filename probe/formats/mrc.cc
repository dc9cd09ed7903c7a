// MRC (MRC2014): a 1024-byte header with "MAP " at 208, an extended header
// of nsymbt bytes, then nz sections of ny rows of nx samples. The machine
// stamp at 212 gives the byte order; files whose stamp is missing are read
// in the order in which the mode is one MRC defines.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "probe/formats/format.h"
#include "probe/formats/format_bytes.h"
#include "probe/formats/stated_reading.h"

namespace {

constexpr std::size_t kHeaderSize = 1024;

bool sniff_mrc(const FormatInput& input) {
  return input.kept >= kHeaderSize && bytes_are(input.data + 208, "MAP ", 4);
}

bool known_mode(std::int32_t mode) {
  return (mode >= 0 && mode <= 4) || mode == 6 || mode == 12 || mode == 16 || mode == 101;
}

// The byte order the machine stamp gives (0x44 first: little-endian, 0x11:
// big-endian); without a stamp, the order in which the mode is known.
std::optional<bool> byte_order(const std::uint8_t* h) {
  if (h[212] == 0x44) return true;
  if (h[212] == 0x11) return false;
  const bool little = known_mode(i32_at(h + 12, true));
  const bool big = known_mode(i32_at(h + 12, false));
  if (little != big) return little;
  return std::nullopt;
}

FormatReading read_mrc(const FormatInput& input) {
  const std::uint8_t* h = input.data;
  const std::optional<bool> little = byte_order(h);
  if (!little) return damaged("a header whose byte order cannot be told");
  const std::int32_t nx = i32_at(h, *little);
  const std::int32_t ny = i32_at(h + 4, *little);
  const std::int32_t nz = i32_at(h + 8, *little);
  const std::int32_t mode = i32_at(h + 12, *little);
  const std::int32_t nsymbt = i32_at(h + 92, *little);
  if (nx < 1 || ny < 1 || nz < 1)
    return damaged("a header that states " + std::to_string(nx) + " x " + std::to_string(ny) +
                   " x " + std::to_string(nz) + " samples");
  if (nsymbt < 0)
    return damaged("a header with an extended header of " + std::to_string(nsymbt) + " bytes");

  FormatReading reading;
  switch (mode) {
    case 0:
      reading.bpp = 1, reading.signed_samples = true;
      break;
    case 1:
      reading.bpp = 2, reading.signed_samples = true;
      break;
    case 6:
      reading.bpp = 2;
      break;
    case 2:
      return unconvertible("32-bit floating-point samples");
    case 3:
      return unconvertible("complex 16-bit integer samples");
    case 4:
      return unconvertible("64-bit complex samples");
    case 12:
      return unconvertible("16-bit floating-point samples");
    case 16:
      return unconvertible("RGB colour samples");
    case 101:
      return unconvertible("4-bit samples");
    default:
      return unconvertible("samples of mode " + std::to_string(mode));
  }
  reading.verdict = FormatVerdict::Stated;
  reading.width = static_cast<std::uint32_t>(nx);
  reading.height = static_cast<std::uint32_t>(ny);
  reading.slices = static_cast<std::uint32_t>(nz);
  reading.littleendian = reading.bpp == 2 && *little;
  reading.bits = reading.bpp * 8;
  reading.headerskip = kHeaderSize + static_cast<std::uint64_t>(nsymbt);
  return checked_against_size(reading, input.size);
}

}  // namespace

extern const FileFormat kMrcFormat = {"MRC", sniff_mrc, read_mrc};
