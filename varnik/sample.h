// Samples as stored: one byte, or two in either byte order, maybe shifted by
// a constant as signed samples are. The loops that check stored samples
// against the output's sample bytes and turn them into the bytes of a PGM row
// (one byte a sample, or two, most significant first). Byte order is built
// from shifts on unsigned bytes, or where vector code wants 16-bit lanes
// from the host's order as known when compiling, so the result is the same
// on every host.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnik {

// How samples are stored: one byte, or two bytes in either order.
enum class SampleLayout { OneByte, BigEndian16, LittleEndian16 };

// The layout for `bpp` bytes per sample (1 or 2) and the byte-order flag.
SampleLayout sample_layout(int bpp, bool littleendian);

// Bytes per sample of a layout.
inline std::size_t sample_bytes(SampleLayout layout) {
  return layout == SampleLayout::OneByte ? 1 : 2;
}

// How stored samples become the output's: their layout; what is added to
// each in its stored width, modulo 2^8 for one byte and 2^16 for two (signed
// samples are shifted so); and whether the output takes two bytes a sample.
// One-byte samples always make one-byte output.
struct SampleCoding {
  SampleLayout layout = SampleLayout::OneByte;
  std::uint32_t offset = 0;
  bool two_byte_output = false;
};

// A sample that the output's sample bytes cannot hold: its index, and its
// value with the offset added.
struct Misfit {
  std::size_t index = 0;
  std::uint32_t value = 0;
};

// first_misfit for two-byte samples into one-byte output.
Misfit first_misfit_in_pairs(const SampleCoding& coding, const std::uint8_t* stored, std::size_t n);

// The first of n stored samples whose value, offset added, does not fit the
// output's sample bytes; index n when every one fits. Modulo its stored
// width every value fits an output as wide or wider, at no cost per row.
inline Misfit first_misfit(const SampleCoding& coding, const std::uint8_t* stored, std::size_t n) {
  if (coding.layout == SampleLayout::OneByte || coding.two_byte_output) return {n, 0};
  return first_misfit_in_pairs(coding, stored, n);
}

// Writes n stored samples, offset added, as the output's bytes: two bytes
// each, most significant first, or one byte each (first_misfit has found
// that they fit).
void transcode_samples(const SampleCoding& coding, const std::uint8_t* stored, std::uint8_t* output,
                       std::size_t n);

}  // namespace varnik
