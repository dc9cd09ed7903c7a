// The fixed-size fields of a file format's header, read in either byte order
// from bytes whose bounds the caller has checked, the same on every host.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
