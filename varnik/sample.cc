#include "varnik/sample.h"

namespace varnik {
namespace {

// Plain loops over restrict pointers: the compiler turns them into vector code.
void decode_one_byte(const std::uint8_t* __restrict bytes, std::uint32_t* __restrict samples,
                     std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) samples[i] = bytes[i];
}

void decode_big_endian(const std::uint8_t* __restrict bytes, std::uint32_t* __restrict samples,
                       std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    samples[i] = static_cast<std::uint32_t>(bytes[2 * i]) << 8 | bytes[2 * i + 1];
  }
}

void decode_little_endian(const std::uint8_t* __restrict bytes, std::uint32_t* __restrict samples,
                          std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    samples[i] = static_cast<std::uint32_t>(bytes[2 * i + 1]) << 8 | bytes[2 * i];
  }
}

int read_pair(InStream& in, std::uint8_t pair[2]) { return pm_read(in, pair, 2) == 2 ? 0 : -1; }

}  // namespace

SampleLayout sample_layout(int bpp, bool littleendian) {
  if (bpp == 1) return SampleLayout::OneByte;
  return littleendian ? SampleLayout::LittleEndian16 : SampleLayout::BigEndian16;
}

void decode_samples(SampleLayout layout, const std::uint8_t* bytes, std::uint32_t* samples,
                    std::size_t n) {
  switch (layout) {
    case SampleLayout::OneByte:
      decode_one_byte(bytes, samples, n);
      return;
    case SampleLayout::BigEndian16:
      decode_big_endian(bytes, samples, n);
      return;
    case SampleLayout::LittleEndian16:
      decode_little_endian(bytes, samples, n);
      return;
  }
}

int pm_readbigshort(InStream& in, std::uint16_t* value) {
  std::uint8_t pair[2];
  if (read_pair(in, pair) != 0) return -1;
  *value = static_cast<std::uint16_t>(pair[0] << 8 | pair[1]);
  return 0;
}

int pm_readlittleshort(InStream& in, std::uint16_t* value) {
  std::uint8_t pair[2];
  if (read_pair(in, pair) != 0) return -1;
  *value = static_cast<std::uint16_t>(pair[1] << 8 | pair[0]);
  return 0;
}

}  // namespace varnik
