// Samples from bytes: the 16-bit stream readers, and decoders that turn a run
// of one- or two-byte samples into unsigned 32-bit slots. Byte order is built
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

// Decodes n samples from `bytes` (n times sample_bytes long) into `samples`.
void decode_samples(SampleLayout layout, const std::uint8_t* bytes, std::uint32_t* samples,
                    std::size_t n);

// Reads two bytes, most significant first, into *value; 0 on success,
// -1 at the end of the input or on a read error.
int pm_readbigshort(InStream& in, std::uint16_t* value);

// Reads two bytes, least significant first, into *value; 0 on success,
// -1 at the end of the input or on a read error.
int pm_readlittleshort(InStream& in, std::uint16_t* value);

}  // namespace varnik
