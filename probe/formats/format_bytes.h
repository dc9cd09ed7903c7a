// The fixed-size fields of a file format's header, read in either byte order
// from bytes whose bounds the caller has checked, the same on every host;
// the input's bytes at an offset, from its head or its tail; and sizes
// multiplied without wrapping.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "probe/formats/format.h"

inline std::uint16_t u16_at(const std::uint8_t* p, bool little) {
  return little ? static_cast<std::uint16_t>(p[0] | p[1] << 8)
                : static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

inline std::uint32_t u32_at(const std::uint8_t* p, bool little) {
  const std::uint32_t a = u16_at(p, little);
  const std::uint32_t b = u16_at(p + 2, little);
  return little ? (b << 16 | a) : (a << 16 | b);
}

inline std::uint64_t u64_at(const std::uint8_t* p, bool little) {
  const std::uint64_t a = u32_at(p, little);
  const std::uint64_t b = u32_at(p + 4, little);
  return little ? (b << 32 | a) : (a << 32 | b);
}

inline std::int16_t i16_at(const std::uint8_t* p, bool little) {
  return static_cast<std::int16_t>(u16_at(p, little));
}

inline std::int32_t i32_at(const std::uint8_t* p, bool little) {
  return static_cast<std::int32_t>(u32_at(p, little));
}

inline std::int64_t i64_at(const std::uint8_t* p, bool little) {
  return static_cast<std::int64_t>(u64_at(p, little));
}

inline float f32_at(const std::uint8_t* p, bool little) {
  return std::bit_cast<float>(u32_at(p, little));
}

inline double f64_at(const std::uint8_t* p, bool little) {
  return std::bit_cast<double>(u64_at(p, little));
}

// Whether the n bytes at p are those of `text`.
inline bool bytes_are(const std::uint8_t* p, const char* text, std::size_t n) {
  return std::memcmp(p, text, n) == 0;
}

namespace formats {

// The `n` bytes at `offset` of the input, from its first bytes or its last;
// null when neither holds all of them.
inline const std::uint8_t* bytes_at(const FormatInput& input, std::uint64_t offset,
                                    std::uint64_t n) {
  if (offset > input.size || n > input.size - offset) return nullptr;
  if (offset + n <= input.kept) return input.data + offset;
  const std::uint64_t tail_start = input.size - input.tail_size;
  if (input.tail != nullptr && offset >= tail_start) return input.tail + (offset - tail_start);
  return nullptr;
}

// The product of `factors`, or the largest value when it would not fit: a
// header's sizes multiplied without wrapping.
inline std::uint64_t product(std::initializer_list<std::uint64_t> factors) {
  std::uint64_t result = 1;
  for (const std::uint64_t f : factors) {
    if (f != 0 && result > UINT64_MAX / f) return UINT64_MAX;
    result *= f;
  }
  return result;
}

}  // namespace formats
