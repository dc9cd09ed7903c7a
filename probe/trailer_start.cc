#include "probe/trailer_start.h"

#include <algorithm>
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

bool is_printable(std::uint8_t b) { return (b >= 0x20 && b <= 0x7e) || b == '\t'; }

bool is_break(std::uint8_t b) { return b == '\n' || b == '\r'; }

bool is_letter(std::uint8_t b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }

bool is_key_byte(std::uint8_t b) { return is_letter(b) || (b >= '0' && b <= '9') || b == '_'; }

// Whether the bytes from `from` to `to` are a line of text: printable, with
// at least two marks, one of them a letter.
bool text_line(const std::uint8_t* d, std::size_t from, std::size_t to) {
  std::size_t marks = 0;
  bool letter = false;
  for (std::size_t i = from; i < to; ++i) {
    if (!is_printable(d[i])) return false;
    marks += d[i] > 0x20;
    letter |= is_letter(d[i]);
  }
  return marks >= 2 && letter;
}

bool is_lower(std::uint8_t b) { return b >= 'a' && b <= 'z'; }

bool is_upper(std::uint8_t b) { return b >= 'A' && b <= 'Z'; }

// The case the keys of the lines from `from` to `to` start with, as one
// program writes every key of its record alike: 'a' where each starts with
// a small letter, 'A' where each starts with a capital, 0 where they differ
// or there are none.
char keys_case(const std::uint8_t* d, std::size_t from, std::size_t to) {
  char found = 0;
  for (std::size_t at = from; at < to;) {
    std::size_t k = at;
    while (k < to && is_key_byte(d[k])) ++k;
    if (k > at && k < to && d[k] == '=') {
      const char c = is_lower(d[at]) ? 'a' : is_upper(d[at]) ? 'A' : 0;
      if (c == 0 || (found != 0 && found != c)) return 0;
      found = c;
    }
    while (at < to && !is_break(d[at])) ++at;
    while (at < to && is_break(d[at])) ++at;
  }
  return found;
}

// Where the first line of a trailer starts in the bytes from `from` to
// `to`, whose start may be the image's last bytes: at a "# ", or where a key
// starts (letters, digits and '_' up to an '='), in the printable bytes
// that end them. The image's last bytes may be key bytes run on into the
// key: it starts with a letter, of `record_case` where the other keys tell
// one, and its value holds no '=' where another key's does not.
std::optional<std::size_t> first_line_start(const std::uint8_t* d, std::size_t from, std::size_t to,
                                            char record_case) {
  std::size_t printable = to;
  while (printable > from && is_printable(d[printable - 1])) --printable;
  auto starts_key = [&](std::uint8_t b) {
    return record_case == 'a' ? is_lower(b) : record_case == 'A' ? is_upper(b) : is_letter(b);
  };
  std::optional<std::size_t> found;
  for (std::size_t at = printable; at < to; ++at) {
    if (d[at] == '#' && at + 1 < to && d[at + 1] == ' ') return at;
    if (!is_key_byte(d[at]) || (at > printable && is_key_byte(d[at - 1]))) continue;
    std::size_t k = at;
    while (k < to && is_key_byte(d[k])) ++k;
    if (k == to || d[k] != '=') continue;
    std::size_t key = at;
    while (key < k && !starts_key(d[key])) ++key;
    if (key == k) {
      if (!is_letter(d[at])) continue;
      key = at;
    }
    // Bytes of the image's that end with an '=' seem a key too, whose
    // value is then the line's own key and value.
    if (std::find(d + k + 1, d + to, '=') == d + to) return key;
    if (!found) found = key;
  }
  return found;
}

// Where the lines of text that end the input start: line by line from the
// end, each printable with a letter among its marks, and the first of them
// where a "# " or a key starts, after the image's last bytes that may be
// text bytes too.
std::optional<std::size_t> text_start(const ProbeInput& input) {
  const std::uint8_t* d = input.data;
  std::size_t start = input.kept;
  std::size_t lines = 0;
  while (start > 0) {
    std::size_t line_end = start;
    while (line_end > 0 && is_break(d[line_end - 1])) --line_end;
    std::size_t line_start = line_end;
    while (line_start > 0 && !is_break(d[line_start - 1])) --line_start;
    if (line_start > 0 && text_line(d, line_start, line_end)) {
      start = line_start;
      ++lines;
      continue;
    }
    const char record_case = keys_case(d, start, input.kept);
    const std::optional<std::size_t> first = first_line_start(d, line_start, line_end, record_case);
    if (first && text_line(d, *first, line_end)) {
      start = *first;
      ++lines;
    } else if (lines > 0) {
      // The first whole line may begin with the image's last bytes.
      std::size_t first_end = start;
      while (first_end < input.kept && !is_break(d[first_end])) ++first_end;
      if (const std::optional<std::size_t> key =
              first_line_start(d, start, first_end, keys_case(d, first_end, input.kept)))
        start = *key;
    }
    break;
  }
  if (input.kept - start < kLeastText || lines < kLeastLines) return std::nullopt;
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
  // The longest that fits: the entries of a longer one read a field on may
  // fit as well, and have a count among their fields.
  std::optional<std::size_t> found;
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
      if (fits) found = start;
    }
  }
  return found;
}

// How much a text states of the layout.
int said(const StatedLayout& s) {
  return (s.width != 0) + (s.bpp != 0) + (s.byte_order != 0) + (s.header != 0);
}

// Where the lines of text from `text` on start, given what they state: the
// image's last bytes may be letters run on into the first key, so of the
// starts before the first line's mark (a few bytes in at most), the first
// that states the most.
std::size_t stated_start(const ProbeInput& input, std::size_t text) {
  constexpr std::size_t kMostRunOn = 32;
  std::size_t best = text;
  int most = said(stated_layout(input.data + text, input.kept - text));
  const std::size_t last = std::min(input.kept, text + kMostRunOn);
  for (std::size_t at = text + 1; at < last && input.data[at] != '=' &&
                                  input.data[at] != ':' && !is_break(input.data[at]);
       ++at) {
    const int n = said(stated_layout(input.data + at, input.kept - at));
    if (n > most) {
      most = n;
      best = at;
    }
  }
  return best;
}

}  // namespace

std::optional<Trailer> trailer_start(const ProbeInput& input) {
  if (input.kept != input.size || input.kept == 0) return std::nullopt;
  std::size_t zeros = input.kept;
  while (zeros > 0 && input.data[zeros - 1] == 0) --zeros;
  if (zeros == 0) return std::nullopt;
  if (const std::optional<std::size_t> directory = directory_start(input))
    return Trailer{*directory, true};
  // Zeros pad to a block's end; elsewhere they are the image's own black.
  if (input.kept - zeros >= kLeastZeros) {
    if (input.size % kBlock == 0) return Trailer{zeros, false};
    return std::nullopt;
  }
  if (const std::optional<std::size_t> text = text_start(input))
    return Trailer{stated_start(input, *text), true};
  return std::nullopt;
}

StatedLayout trailer_stated_layout(const ProbeInput& input) {
  if (input.kept != input.size || input.kept == 0) return {};
  const std::optional<std::size_t> text = text_start(input);
  if (!text) return {};
  const std::size_t start = stated_start(input, *text);
  return stated_layout(input.data + start, input.kept - start);
}

}  // namespace layout_search
