#include "varnik/sample.h"

#include <cstring>

namespace varnik {
namespace {

// Plain loops over restrict pointers, which the compiler turns into vector
// code; the hot ones are also built for AVX2 and picked when the processor
// has it, keeping one portable binary.
#define VARNIK_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))

VARNIK_VECTOR_CLONES
void swap_pairs(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = in[2 * i + 1];
    out[2 * i + 1] = in[2 * i];
  }
}

VARNIK_VECTOR_CLONES
void widen(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = 0;
    out[2 * i + 1] = in[i];
  }
}

// Takes byte `low` (0 or 1) of every pair.
VARNIK_VECTOR_CLONES
void narrow(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, std::size_t n,
            std::size_t low) {
  for (std::size_t i = 0; i < n; ++i) out[i] = in[2 * i + low];
}

VARNIK_VECTOR_CLONES
std::uint8_t or_of_high_bytes(const std::uint8_t* in, std::size_t n, std::size_t high) {
  std::uint8_t any = 0;
  for (std::size_t i = 0; i < n; ++i) any = static_cast<std::uint8_t>(any | in[2 * i + high]);
  return any;
}

int read_pair(InStream& in, std::uint8_t pair[2]) { return pm_read(in, pair, 2) == 2 ? 0 : -1; }

}  // namespace

SampleLayout sample_layout(int bpp, bool littleendian) {
  if (bpp == 1) return SampleLayout::OneByte;
  return littleendian ? SampleLayout::LittleEndian16 : SampleLayout::BigEndian16;
}

std::uint32_t sample_value(SampleLayout layout, const std::uint8_t* stored, std::size_t index) {
  switch (layout) {
    case SampleLayout::OneByte:
      return stored[index];
    case SampleLayout::BigEndian16:
      return static_cast<std::uint32_t>(stored[2 * index]) << 8 | stored[2 * index + 1];
    case SampleLayout::LittleEndian16:
      return static_cast<std::uint32_t>(stored[2 * index + 1]) << 8 | stored[2 * index];
  }
  return 0;
}

std::size_t first_sample_above_byte(SampleLayout layout, const std::uint8_t* stored,
                                    std::size_t n) {
  if (layout == SampleLayout::OneByte) return n;
  const std::size_t high = layout == SampleLayout::BigEndian16 ? 0 : 1;
  // The common case, every sample fitting, costs one pass with no branches.
  if (or_of_high_bytes(stored, n, high) == 0) return n;
  std::size_t i = 0;
  while (stored[2 * i + high] == 0) ++i;
  return i;
}

void transcode_samples(SampleLayout layout, bool two_byte_output, const std::uint8_t* stored,
                       std::uint8_t* output, std::size_t n) {
  switch (layout) {
    case SampleLayout::OneByte:
      if (two_byte_output) {
        widen(stored, output, n);
      } else {
        std::memcpy(output, stored, n);
      }
      return;
    case SampleLayout::BigEndian16:
      if (two_byte_output) {
        std::memcpy(output, stored, 2 * n);
      } else {
        narrow(stored, output, n, 1);
      }
      return;
    case SampleLayout::LittleEndian16:
      if (two_byte_output) {
        swap_pairs(stored, output, n);
      } else {
        narrow(stored, output, n, 0);
      }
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
