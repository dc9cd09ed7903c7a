// NIfTI-1 and NIfTI-2: a single file (magic "n+1" at 344, or "n+2" at 4) with
// the samples at vox_offset, or a header beside the samples ("ni1", "ni2":
// F.hdr beside F.img). The header's size field, 348 or 540, read in the
// file's byte order, tells that order.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "probe/formats/format.h"
#include "probe/formats/format_bytes.h"
#include "probe/formats/stated_reading.h"

namespace {

constexpr std::size_t kNifti1Header = 348;
constexpr std::size_t kNifti2Header = 540;
constexpr std::size_t kMagic2Size = 8;

// The fields of either version's header that say where the samples lie and
// what they are.
struct NiftiHeader {
  bool little = false;
  std::int64_t dim[8] = {};
  int datatype = 0;
  int bitpix = 0;
  double vox_offset = 0;
};

// The byte order in which the header's size field reads `expected`.
std::optional<bool> order_of(const std::uint8_t* p, std::uint32_t expected) {
  if (u32_at(p, true) == expected) return true;
  if (u32_at(p, false) == expected) return false;
  return std::nullopt;
}

// Whether the n bytes at p open with a header of that version and magic.
bool nifti1_at(const std::uint8_t* p, std::size_t n, const char* magic) {
  return p != nullptr && n >= kNifti1Header && order_of(p, kNifti1Header) &&
         bytes_are(p + 344, magic, 4);
}

bool nifti2_at(const std::uint8_t* p, std::size_t n, const char* magic) {
  return p != nullptr && n >= kNifti2Header && order_of(p, kNifti2Header) &&
         bytes_are(p + 4, magic, kMagic2Size);
}

NiftiHeader nifti1_header(const std::uint8_t* p) {
  NiftiHeader h;
  h.little = *order_of(p, kNifti1Header);
  for (int i = 0; i < 8; ++i) h.dim[i] = i16_at(p + 40 + 2 * i, h.little);
  h.datatype = i16_at(p + 70, h.little);
  h.bitpix = i16_at(p + 72, h.little);
  h.vox_offset = f32_at(p + 108, h.little);
  return h;
}

NiftiHeader nifti2_header(const std::uint8_t* p) {
  NiftiHeader h;
  h.little = *order_of(p, kNifti2Header);
  h.datatype = i16_at(p + 12, h.little);
  h.bitpix = i16_at(p + 14, h.little);
  for (int i = 0; i < 8; ++i) h.dim[i] = i64_at(p + 16 + 8 * i, h.little);
  h.vox_offset = static_cast<double>(i64_at(p + 168, h.little));
  return h;
}

// A float field as a reader would write it: 352, 12.5, nan.
std::string decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

struct SampleType {
  std::uint32_t bpp = 0;  // 0: gravlin does not convert them
  bool signed_samples = false;
  const char* what = nullptr;  // what they are, when refused
};

// The samples of a datatype code; nothing for a code NIfTI does not define,
// which gravlin cannot convert either.
std::optional<SampleType> sample_type(int datatype) {
  switch (datatype) {
    case 2:
      return SampleType{1, false};
    case 256:
      return SampleType{1, true};
    case 4:
      return SampleType{2, true};
    case 512:
      return SampleType{2, false};
    case 1:
      return SampleType{0, false, "1-bit samples"};
    case 8:
      return SampleType{0, false, "32-bit integer samples"};
    case 768:
      return SampleType{0, false, "32-bit unsigned integer samples"};
    case 1024:
      return SampleType{0, false, "64-bit integer samples"};
    case 1280:
      return SampleType{0, false, "64-bit unsigned integer samples"};
    case 16:
      return SampleType{0, false, "32-bit floating-point samples"};
    case 64:
      return SampleType{0, false, "64-bit floating-point samples"};
    case 1536:
      return SampleType{0, false, "128-bit floating-point samples"};
    case 32:
      return SampleType{0, false, "64-bit complex samples"};
    case 1792:
      return SampleType{0, false, "128-bit complex samples"};
    case 2048:
      return SampleType{0, false, "256-bit complex samples"};
    case 128:
      return SampleType{0, false, "RGB colour samples"};
    case 2304:
      return SampleType{0, false, "RGBA colour samples"};
    default:
      return std::nullopt;
  }
}

// What the header states, checked; `least_offset` is the first byte the
// samples may start at: the header's end in a single file, 0 in a pair.
FormatReading reading_of(const NiftiHeader& h, std::uint64_t least_offset, std::uint64_t size) {
  const std::int64_t dims = h.dim[0];
  if (dims < 1 || dims > 7)
    return damaged("a header with dim[0] " + std::to_string(dims) + ", not 1 to 7");
  std::uint64_t extent[3] = {1, 1, 1};  // width, height, slices
  for (int i = 1; i <= dims; ++i) {
    if (h.dim[i] < 1)
      return damaged("a header with dim[" + std::to_string(i) + "] " + std::to_string(h.dim[i]));
    const auto d = static_cast<std::uint64_t>(h.dim[i]);
    std::uint64_t& e = extent[i < 3 ? i - 1 : 2];
    if (d > UINT32_MAX || e > UINT32_MAX / d)
      return damaged("a header that states more samples than the file holds");
    e *= d;
  }
  const double offset = h.vox_offset;
  if (!std::isfinite(offset) || offset < static_cast<double>(least_offset) ||
      offset > static_cast<double>(size) || offset != std::floor(offset))
    return damaged("a header that puts the samples at byte " + decimal(offset) +
                   (offset < static_cast<double>(least_offset) ? ", inside the header" : ""));

  const std::optional<SampleType> type = sample_type(h.datatype);
  if (!type) return unconvertible("samples of datatype " + std::to_string(h.datatype));
  if (type->bpp == 0) return unconvertible(type->what);
  if (h.bitpix != static_cast<int>(type->bpp * 8))
    return damaged("a header whose bitpix " + std::to_string(h.bitpix) +
                   " contradicts its datatype " + std::to_string(h.datatype));

  FormatReading reading;
  reading.verdict = FormatVerdict::Stated;
  reading.width = static_cast<std::uint32_t>(extent[0]);
  reading.height = static_cast<std::uint32_t>(extent[1]);
  reading.slices = static_cast<std::uint32_t>(extent[2]);
  reading.bpp = type->bpp;
  reading.littleendian = type->bpp == 2 && h.little;
  reading.signed_samples = type->signed_samples;
  reading.bits = type->bpp * 8;
  reading.headerskip = static_cast<std::uint64_t>(offset);
  return checked_against_size(reading, size);
}

bool sniff_nifti1(const FormatInput& input) {
  return nifti1_at(input.data, input.kept, "n+1\0") ||
         nifti1_at(input.beside, input.beside_size, "ni1\0");
}

FormatReading read_nifti1(const FormatInput& input) {
  if (nifti1_at(input.data, input.kept, "n+1\0"))
    return reading_of(nifti1_header(input.data), kNifti1Header, input.size);
  return reading_of(nifti1_header(input.beside), 0, input.size);
}

bool sniff_nifti2(const FormatInput& input) {
  return nifti2_at(input.data, input.kept, "n+2\0\r\n\x1a\n") ||
         nifti2_at(input.beside, input.beside_size, "ni2\0\r\n\x1a\n");
}

FormatReading read_nifti2(const FormatInput& input) {
  if (nifti2_at(input.data, input.kept, "n+2\0\r\n\x1a\n"))
    return reading_of(nifti2_header(input.data), kNifti2Header, input.size);
  return reading_of(nifti2_header(input.beside), 0, input.size);
}

}  // namespace

extern const FileFormat kNifti1Format = {"NIfTI-1", sniff_nifti1, read_nifti1};
extern const FileFormat kNifti2Format = {"NIfTI-2", sniff_nifti2, read_nifti2};
