#include "varnik/sample.h"

#include <bit>
#include <cstring>

namespace varnik {
namespace {

// Plain loops over restrict pointers, which the compiler turns into vector
// code; the hot ones are also built for AVX2 and picked when the processor
// has it, keeping one portable binary.
#define VARNIK_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))

// The two bytes of pair i as one unsigned value, plus `offset`, in 16 bits;
// byte `high` (0 or 1) of the pair is the most significant.
inline std::uint16_t pair_plus(const std::uint8_t* in, std::size_t i, std::size_t high,
                               std::uint16_t offset) {
  return static_cast<std::uint16_t>((in[2 * i + high] << 8 | in[2 * i + 1 - high]) + offset);
}

// Each byte plus `offset`; with 0 it is also the copy of rows that are
// already the output's bytes, since the C library's memcpy took those
// row-sized copies a third longer on the machine measured.
VARNIK_VECTOR_CLONES
void add_to_bytes(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, std::size_t n,
                  std::uint8_t offset) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(in[i] + offset);
}

VARNIK_VECTOR_CLONES
void swap_pairs(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = in[2 * i + 1];
    out[2 * i + 1] = in[2 * i];
  }
}

// A pair as a 16-bit number in the host's order, and back; the same on
// every host, since which order the host has is known when compiling.
inline std::uint16_t host_pair(const std::uint8_t* pair) {
  std::uint16_t value = 0;
  std::memcpy(&value, pair, 2);
  return value;
}
inline void put_host_pair(std::uint8_t* pair, std::uint16_t value) { std::memcpy(pair, &value, 2); }
inline std::uint16_t swapped_unless(bool same, std::uint16_t value) {
  return same ? value : __builtin_bswap16(value);
}

// Pairs stored most significant byte first (`big_endian`) or last, plus
// `offset`, as pairs most significant first. Taken as 16-bit lanes in the
// host's order, not built from bytes: the vector code of the byte-built
// sum takes three times the instructions of a swap of the pairs.
template <bool big_endian>
void add_to_pairs(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, std::size_t n,
                  std::uint16_t offset) {
  constexpr bool host_big = std::endian::native == std::endian::big;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint16_t value = swapped_unless(host_big == big_endian, host_pair(in + 2 * i));
    put_host_pair(out + 2 * i,
                  swapped_unless(host_big, static_cast<std::uint16_t>(value + offset)));
  }
}

VARNIK_VECTOR_CLONES
void add_to_big_endian_pairs(const std::uint8_t* __restrict in, std::uint8_t* __restrict out,
                             std::size_t n, std::uint16_t offset) {
  add_to_pairs<true>(in, out, n, offset);
}

VARNIK_VECTOR_CLONES
void add_to_little_endian_pairs(const std::uint8_t* __restrict in, std::uint8_t* __restrict out,
                                std::size_t n, std::uint16_t offset) {
  add_to_pairs<false>(in, out, n, offset);
}

// Byte `low` (0 or 1) of every pair, plus `offset`: the whole sample plus
// `offset` when that fits in a byte.
VARNIK_VECTOR_CLONES
void narrow(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, std::size_t n,
            std::size_t low, std::uint8_t offset) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(in[2 * i + low] + offset);
}

// The bits set in any pair's value plus `offset` above its low byte.
VARNIK_VECTOR_CLONES
std::uint16_t or_of_high_parts(const std::uint8_t* in, std::size_t n, std::size_t high,
                               std::uint16_t offset) {
  std::uint16_t any = 0;
  for (std::size_t i = 0; i < n; ++i)
    any = static_cast<std::uint16_t>(any | pair_plus(in, i, high, offset));
  return static_cast<std::uint16_t>(any >> 8);
}

}  // namespace

SampleLayout sample_layout(int bpp, bool littleendian) {
  if (bpp == 1) return SampleLayout::OneByte;
  return littleendian ? SampleLayout::LittleEndian16 : SampleLayout::BigEndian16;
}

Misfit first_misfit_in_pairs(const SampleCoding& coding, const std::uint8_t* stored,
                             std::size_t n) {
  const std::size_t high = coding.layout == SampleLayout::BigEndian16 ? 0 : 1;
  const auto offset = static_cast<std::uint16_t>(coding.offset);
  // The common case, every sample fitting, costs one pass with no branches.
  if (or_of_high_parts(stored, n, high, offset) == 0) return {n, 0};
  std::size_t i = 0;
  while (pair_plus(stored, i, high, offset) <= 0xFF) ++i;
  return {i, pair_plus(stored, i, high, offset)};
}

void transcode_samples(const SampleCoding& coding, const std::uint8_t* stored, std::uint8_t* output,
                       std::size_t n) {
  const auto byte_offset = static_cast<std::uint8_t>(coding.offset);
  const auto pair_offset = static_cast<std::uint16_t>(coding.offset);
  switch (coding.layout) {
    case SampleLayout::OneByte:
      add_to_bytes(stored, output, n, byte_offset);
      return;
    case SampleLayout::BigEndian16:
      if (!coding.two_byte_output) {
        narrow(stored, output, n, 1, byte_offset);
      } else if (pair_offset == 0) {
        add_to_bytes(stored, output, 2 * n, 0);
      } else {
        add_to_big_endian_pairs(stored, output, n, pair_offset);
      }
      return;
    case SampleLayout::LittleEndian16:
      if (!coding.two_byte_output) {
        narrow(stored, output, n, 0, byte_offset);
      } else if (pair_offset == 0) {
        swap_pairs(stored, output, n);
      } else {
        add_to_little_endian_pairs(stored, output, n, pair_offset);
      }
      return;
  }
}

}  // namespace varnik
