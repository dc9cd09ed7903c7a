// ANALYZE 7.5: the samples in F.img, their layout in the 348-byte header
// F.hdr beside it, in the byte order in which its size field reads 348. The
// samples start at the image file's first byte unless vox_offset says
// otherwise.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "probe/formats/format.h"
#include "probe/formats/format_bytes.h"
#include "probe/formats/stated_reading.h"

namespace {

constexpr std::uint32_t kHeaderSize = 348;

bool sniff_analyze(const FormatInput& input) {
  return input.beside != nullptr && input.beside_size >= kHeaderSize &&
         (u32_at(input.beside, true) == kHeaderSize || u32_at(input.beside, false) == kHeaderSize);
}

// What the samples of a datatype code are when gravlin does not convert
// them; null for the two it does and for codes ANALYZE does not define.
const char* refused_datatype(int datatype) {
  switch (datatype) {
    case 1:
      return "1-bit samples";
    case 8:
      return "32-bit integer samples";
    case 16:
      return "32-bit floating-point samples";
    case 32:
      return "64-bit complex samples";
    case 64:
      return "64-bit floating-point samples";
    case 128:
      return "RGB colour samples";
    default:
      return nullptr;
  }
}

FormatReading read_analyze(const FormatInput& input) {
  const std::uint8_t* h = input.beside;
  const bool little = u32_at(h, true) == kHeaderSize;
  const int dims = i16_at(h + 40, little);
  if (dims < 1 || dims > 7)
    return damaged("a header with dim[0] " + std::to_string(dims) + ", not 1 to 7");
  std::uint64_t extent[3] = {1, 1, 1};  // width, height, slices
  for (int i = 1; i <= dims; ++i) {
    const int d = i16_at(h + 40 + 2 * i, little);
    if (d < 1) return damaged("a header with dim[" + std::to_string(i) + "] " + std::to_string(d));
    // Each is below 2^15, so three slices' worth cannot overflow; more
    // dimensions multiply the slices, which are checked as they grow.
    std::uint64_t& e = extent[i < 3 ? i - 1 : 2];
    e *= static_cast<std::uint64_t>(d);
    if (e > UINT32_MAX) return damaged("a header that states more samples than the file holds");
  }

  const int datatype = i16_at(h + 70, little);
  const int bitpix = i16_at(h + 72, little);
  if (const char* refused = refused_datatype(datatype)) return unconvertible(refused);
  if (datatype != 2 && datatype != 4)
    return unconvertible("samples of datatype " + std::to_string(datatype));
  const std::uint32_t bpp = datatype == 2 ? 1 : 2;
  if (bitpix != static_cast<int>(bpp * 8))
    return damaged("a header whose bitpix " + std::to_string(bitpix) +
                   " contradicts its datatype " + std::to_string(datatype));

  const double offset = f32_at(h + 108, little);
  if (!std::isfinite(offset) || offset < 0 || offset > static_cast<double>(input.size) ||
      offset != std::floor(offset))
    return damaged("a header whose vox_offset is no byte of the image file");

  FormatReading reading;
  reading.verdict = FormatVerdict::Stated;
  reading.width = static_cast<std::uint32_t>(extent[0]);
  reading.height = static_cast<std::uint32_t>(extent[1]);
  reading.slices = static_cast<std::uint32_t>(extent[2]);
  reading.bpp = bpp;
  reading.littleendian = bpp == 2 && little;
  reading.signed_samples = datatype == 4;
  reading.bits = bpp * 8;
  reading.headerskip = static_cast<std::uint64_t>(offset);
  return checked_against_size(reading, input.size);
}

}  // namespace

extern const FileFormat kAnalyzeFormat = {"ANALYZE 7.5", sniff_analyze, read_analyze};
