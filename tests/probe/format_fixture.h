// Inputs for the format readers' tests: header fields put into bytes at
// their offsets in either byte order, and the table of formats asked of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "probe/formats/formats.h"

inline void put_bytes(std::string& s, std::size_t at, std::uint64_t v, std::size_t n, bool little) {
  if (s.size() < at + n) s.resize(at + n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t shift = 8 * (little ? i : n - 1 - i);
    s[at + i] = static_cast<char>((v >> shift) & 0xff);
  }
}
inline void put16(std::string& s, std::size_t at, std::uint64_t v, bool little) {
  put_bytes(s, at, v, 2, little);
}
inline void put32(std::string& s, std::size_t at, std::uint64_t v, bool little) {
  put_bytes(s, at, v, 4, little);
}
inline void put64(std::string& s, std::size_t at, std::uint64_t v, bool little) {
  put_bytes(s, at, v, 8, little);
}
inline void put_text(std::string& s, std::size_t at, const std::string& text) {
  if (s.size() < at + text.size()) s.resize(at + text.size(), '\0');
  s.replace(at, text.size(), text);
}

inline const std::uint8_t* bytes_of(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// What the table makes of `data` held whole, with `beside` as the header
// file beside it when it is not empty.
inline FormatFound found_in(const std::string& data, const std::string& beside = "") {
  FormatInput input;
  input.data = bytes_of(data);
  input.kept = data.size();
  input.size = data.size();
  if (!beside.empty()) {
    input.beside = bytes_of(beside);
    input.beside_size = beside.size();
  }
  return find_format(input);
}

inline std::string format_name(const FormatFound& found) {
  return found.format == nullptr ? "none" : found.format->name;
}

// The stated layout's fields, for comparing with what a case expects.
struct Expected {
  std::uint32_t width, height, slices, bpp;
  bool littleendian, signed_samples;
  std::uint32_t bits;
  std::uint64_t headerskip;
};

inline Expected stated_fields(const FormatReading& r) {
  return {r.width,        r.height,         r.slices, r.bpp,
          r.littleendian, r.signed_samples, r.bits,   r.headerskip};
}

inline bool operator==(const Expected& a, const Expected& b) {
  return a.width == b.width && a.height == b.height && a.slices == b.slices && a.bpp == b.bpp &&
         a.littleendian == b.littleendian && a.signed_samples == b.signed_samples &&
         a.bits == b.bits && a.headerskip == b.headerskip;
}

inline std::ostream& operator<<(std::ostream& os, const Expected& e) {
  return os << e.width << " x " << e.height << " x " << e.slices << ", bpp " << e.bpp
            << (e.littleendian ? ", little" : ", big") << (e.signed_samples ? ", signed" : "")
            << ", bits " << e.bits << ", headerskip " << e.headerskip;
}
