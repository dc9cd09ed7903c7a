#include "probe/trailer_start.h"

#include <cstdint>

namespace layout_search {
namespace {

// Zeros at the end at least this long are a trailer's.
constexpr std::size_t kLeastZeros = 64;
// The smallest block that zeros pad a file to.
constexpr std::uint64_t kBlock = 512;
// Text at the end: at least this many bytes in at least this many lines.
constexpr std::size_t kLeastText = 32;
constexpr std::size_t kLeastLines = 2;

// A directory after the data: at least this many entries (fewer tell too
// little from chance), at most this many, of this many bytes, each of one
// of this many types.
constexpr std::size_t kFewestEntries = 4;
constexpr std::size_t kMostEntries = 4096;
constexpr std::size_t kEntryBytes = 12;
constexpr unsigned kMostTypes = 18;

bool is_text_byte(std::uint8_t b) {
  return (b >= 0x20 && b <= 0x7e) || b == '\n' || b == '\r' || b == '\t';
}

bool is_letter(std::uint8_t b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }

// Where the text that ends the input starts: the run of text bytes, less
// what comes before the first line's first letter or mark (the image's last
// bytes may be text bytes too).
std::optional<std::size_t> text_start(const ProbeInput& input) {
  const std::uint8_t* d = input.data;
  std::size_t start = input.kept;
  std::size_t lines = 0;
  while (start > 0 && is_text_byte(d[start - 1])) {
    --start;
    lines += d[start] == '\n';
  }
  if (input.kept - start < kLeastText || lines < kLeastLines) return std::nullopt;
  // The first line: from its first letter or '#' that only letters, digits
  // and the marks of a key follow up to an '=' or the line's end.
  std::size_t line_end = start;
  while (d[line_end] != '\n' && d[line_end] != '\r') ++line_end;
  for (std::size_t at = start; at < line_end; ++at) {
    if (d[at] == '#') return at;
    if (!is_letter(d[at])) continue;
    std::size_t k = at;
    while (k < line_end && (is_letter(d[k]) || (d[k] >= '0' && d[k] <= '9') || d[k] == '_')) ++k;
    if (k < line_end && d[k] == '=') return at;
  }
  return start;
}

// The 16-bit value at `at`, in either byte order.
unsigned value16(const std::uint8_t* at, bool little) {
  return little ? (unsigned{at[1]} << 8 | at[0]) : (unsigned{at[0]} << 8 | at[1]);
}

// Where a directory of 12-byte entries that ends the input starts, as a
// format writes its index after the data: a 16-bit count of entries, the
// entries (a 16-bit tag, rising from entry to entry, a 16-bit type of the
// few there are, a count and a value or offset), then a 32-bit offset of
// the next directory. Either byte order.
std::optional<std::size_t> directory_start(const ProbeInput& input) {
  const std::uint8_t* d = input.data;
  for (std::size_t entries = kFewestEntries; entries <= kMostEntries; ++entries) {
    const std::size_t length = 2 + kEntryBytes * entries + 4;
    if (length > input.kept) break;
    const std::size_t start = input.kept - length;
    for (const bool little : {true, false}) {
      if (value16(d + start, little) != entries) continue;
      bool fits = true;
      unsigned tag = 0;
      for (std::size_t e = 0; e < entries && fits; ++e) {
        const std::uint8_t* entry = d + start + 2 + e * kEntryBytes;
        const unsigned this_tag = value16(entry, little);
        const unsigned type = value16(entry + 2, little);
        fits = (e == 0 || this_tag > tag) && type >= 1 && type <= kMostTypes;
        tag = this_tag;
      }
      if (fits) return start;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> trailer_start(const ProbeInput& input) {
  if (input.kept != input.size || input.kept == 0) return std::nullopt;
  std::size_t zeros = input.kept;
  while (zeros > 0 && input.data[zeros - 1] == 0) --zeros;
  if (zeros == 0) return std::nullopt;
  if (const std::optional<std::size_t> directory = directory_start(input)) return directory;
  // Zeros pad to a block's end; elsewhere they are the image's own black.
  if (input.kept - zeros >= kLeastZeros) {
    if (input.size % kBlock == 0) return zeros;
    return std::nullopt;
  }
  return text_start(input);
}

}  // namespace layout_search
