// The portable anymap images: PGM (P5, one or two bytes a sample, big-endian when
// maxval is above 255) states a layout gravlin reads; its plain form (P2),
// PPM (P3, P6) and PBM (P1, P4) are told apart and refused. The header is
// text: the magic, then width, height and (but for PBM) maxval, each after
// white space and comments; one white-space byte ends it.
#include <bit>
#include <cstdint>
#include <string>

#include "probe/formats/format.h"
#include "probe/formats/format_bytes.h"
#include "probe/formats/stated_reading.h"
#include "varnik/message.h"

namespace {

bool is_space(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads the header's numbers after the magic, skipping white space and
// comments; false when the header ends early or a number is not one.
struct HeaderText {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 2;

  bool number(std::uint64_t& value) {
    for (;;) {
      if (at >= size) return false;
      if (data[at] == '#') {
        while (at < size && data[at] != '\n' && data[at] != '\r') ++at;
      } else if (is_space(data[at])) {
        ++at;
      } else {
        break;
      }
    }
    if (data[at] < '0' || data[at] > '9') return false;
    value = 0;
    for (; at < size && data[at] >= '0' && data[at] <= '9'; ++at) {
      value = value * 10 + (data[at] - '0');
      if (value > 0xFFFFFFFFULL) return false;
    }
    return true;
  }
};

// The magic's digit when the input opens as a portable anymap image of one of `kinds`.
char anymap_kind(const FormatInput& input, const char* kinds) {
  if (input.kept < 3 || input.data[0] != 'P' || !is_space(input.data[2])) return 0;
  for (const char* k = kinds; *k != 0; ++k) {
    if (input.data[1] == static_cast<std::uint8_t>(*k)) return *k;
  }
  return 0;
}

bool sniff_pgm(const FormatInput& input) { return anymap_kind(input, "25") != 0; }
bool sniff_ppm(const FormatInput& input) { return anymap_kind(input, "36") != 0; }
bool sniff_pbm(const FormatInput& input) { return anymap_kind(input, "14") != 0; }

FormatReading read_pgm(const FormatInput& input) {
  HeaderText text{input.data, input.kept};
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t maxval = 0;
  if (!text.number(width) || !text.number(height) || !text.number(maxval) ||
      text.at >= input.kept || !is_space(input.data[text.at])) {
    return damaged("a header whose width, height and maxval cannot be read");
  }
  if (width == 0 || height == 0 || maxval == 0 || maxval > 65535) {
    return damaged(varnik::strprintf("a header that states %llu x %llu samples of maxval %llu",
                                     static_cast<unsigned long long>(width),
                                     static_cast<unsigned long long>(height),
                                     static_cast<unsigned long long>(maxval)));
  }
  if (input.data[1] == '2') return unconvertible("plain (text) samples");
  FormatReading reading;
  reading.width = static_cast<std::uint32_t>(width);
  reading.height = static_cast<std::uint32_t>(height);
  reading.bpp = maxval > 255 ? 2 : 1;
  reading.bits = static_cast<std::uint32_t>(std::bit_width(maxval));
  reading.maxval = static_cast<std::uint32_t>(maxval);
  reading.headerskip = text.at + 1;
  const std::uint64_t bytes = formats::product({width, height, reading.bpp});
  if (bytes > input.size - reading.headerskip) {
    return damaged(
        varnik::strprintf("a header that states %llu x %llu %u-bit samples, more than "
                          "the file holds",
                          static_cast<unsigned long long>(width),
                          static_cast<unsigned long long>(height), reading.bpp * 8));
  }
  reading.verdict = FormatVerdict::Stated;
  return reading;
}

FormatReading read_ppm(const FormatInput& input) {
  return unconvertible(input.data[1] == '3' ? "plain (text) colour samples" : "colour samples");
}

FormatReading read_pbm(const FormatInput& input) {
  return unconvertible(input.data[1] == '1' ? "plain (text) 1-bit samples"
                                            : "1-bit samples, eight to a byte");
}

}  // namespace

extern const FileFormat kPgmFormat{"PGM", sniff_pgm, read_pgm};
extern const FileFormat kPpmFormat{"PPM", sniff_ppm, read_ppm};
extern const FileFormat kPbmFormat{"PBM", sniff_pbm, read_pbm};
