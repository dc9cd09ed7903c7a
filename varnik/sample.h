// Samples as stored: one byte, or two in either byte order. The 16-bit stream
// readers, and the loops that turn stored samples into the bytes of a PGM row
// (one byte a sample, or two, most significant first). Byte order is built
// from shifts on unsigned bytes, so the result is the same on every host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "varnik/stream.h"

namespace varnik {

// How samples are stored: one byte, or two bytes in either order.
enum class SampleLayout { OneByte, BigEndian16, LittleEndian16 };

// The layout for `bpp` bytes per sample (1 or 2) and the byte-order flag.
SampleLayout sample_layout(int bpp, bool littleendian);

// Bytes per sample of a layout.
inline std::size_t sample_bytes(SampleLayout layout) {
  return layout == SampleLayout::OneByte ? 1 : 2;
}

// The value of sample `index` of stored samples.
std::uint32_t sample_value(SampleLayout layout, const std::uint8_t* stored, std::size_t index);

// Index of the first of n two-byte samples above 255, or n when all fit in a byte.
std::size_t first_sample_above_byte(SampleLayout layout, const std::uint8_t* stored, std::size_t n);

// Writes n stored samples as output bytes: two bytes each, most significant
// first, when `two_byte_output`; else one byte each, the low byte of a
// two-byte sample (the caller has checked that it fits).
void transcode_samples(SampleLayout layout, bool two_byte_output, const std::uint8_t* stored,
                       std::uint8_t* output, std::size_t n);

// Reads two bytes, most significant first, into *value; 0 on success,
// -1 at the end of the input or on a read error.
int pm_readbigshort(InStream& in, std::uint16_t* value);

// Reads two bytes, least significant first, into *value; 0 on success,
// -1 at the end of the input or on a read error.
int pm_readlittleshort(InStream& in, std::uint16_t* value);

}  // namespace varnik
