/*
 * Scans the text that opens the input line by line and gathers the layout values it states. The
 * scan stops at the first byte that is not text or at the length cap, so input with no complete
 * line before that point yields all zeros. Each finished line is split into a key and a value, and
 * a known key with an acceptable value updates the one result, so a later line overrides an
 * earlier one.
 */
#include "probe/header_text.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace {

constexpr std::size_t kLongestHeaderText = 8192;

bool is_text(std::uint8_t b) {
  return (b >= 0x20 && b <= 0x7e) || b == '\n' || b == '\r' || b == '\t';
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // A carriage return is dropped only at the back, where a CRLF line leaves it.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The key in lower case, without `-`, `_` or spaces, so that `Bytes per
// sample` and `bytes_per_sample` are one key.
bool key_is(std::string_view key, std::string_view name) {
  // Counts the characters of `name` matched so far; `name` itself must be in lower case without
  // separators, or it can never match.
  std::size_t at = 0;
  for (const char k : key) {
    if (k == '_' || k == '-' || k == ' ') continue;
    const char lower = (k >= 'A' && k <= 'Z') ? static_cast<char>(k - 'A' + 'a') : k;
    if (at >= name.size() || name[at] != lower) return false;
    ++at;
  }
  // A key that is only the start of `name` fails here.
  return at == name.size();
}

// A whole decimal number and nothing else, or 0.
std::uint32_t number(std::string_view value) {
  std::uint32_t n = 0;
  // Overflow gives an error, and `640 px` stops short of the end, so both become 0.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (error != std::errc{} || end != value.data() + value.size()) return 0;
  return n;
}

void read_line(std::string_view line, StatedLayout& stated) {
  const std::size_t mark = line.find_first_of("=:");
  if (mark == std::string_view::npos) return;
  const std::string_view key = trimmed(line.substr(0, mark));
  const std::string_view value = trimmed(line.substr(mark + 1));
  if (key_is(key, "width")) {
    const std::uint32_t width = number(value);
    if (width > 0 && width <= 2147483647U) stated.width = width;
  } else if (key_is(key, "height")) {
    const std::uint32_t height = number(value);
    if (height > 0 && height <= 2147483647U) stated.height = height;
  } else if (key_is(key, "bytespersample")) {
    const std::uint32_t bpp = number(value);
    if (bpp == 1 || bpp == 2) stated.bpp = bpp;
  } else if (key_is(key, "headerbytes") || key_is(key, "headersize") ||
             key_is(key, "headerlength")) {
    stated.header = number(value);
  } else if (key_is(key, "bits") || key_is(key, "bitspersample")) {
    const std::uint32_t bits = number(value);
    if (bits >= 1 && bits <= 16) stated.bits = bits;
  } else if (key_is(key, "byteorder") || key_is(key, "endianness") || key_is(key, "endian")) {
    if (key_is(value, "little") || key_is(value, "littleendian")) stated.byte_order = 1;
    if (key_is(value, "big") || key_is(value, "bigendian")) stated.byte_order = 2;
  }
}

}  // namespace

StatedLayout stated_layout(const std::uint8_t* data, std::size_t n) {
  StatedLayout stated;
  const std::size_t end = std::min(n, kLongestHeaderText);
  std::size_t line_start = 0;
  // Only whole lines count: a line cut short may hold half a number.
  for (std::size_t i = 0; i < end && is_text(data[i]); ++i) {
    if (data[i] != '\n') continue;
    read_line(std::string_view(reinterpret_cast<const char*>(data) + line_start, i - line_start),
              stated);
    line_start = i + 1;
  }
  // Done after the scan so that line order does not matter: 12 bits give 2 bytes, 8 give 1, and a
  // stated sample size wins.
  if (stated.bpp == 0 && stated.bits != 0) stated.bpp = stated.bits > 8 ? 2 : 1;
  return stated;
}
