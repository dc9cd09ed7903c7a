// FITS: the primary HDU's header, cards of 80 characters in whole blocks of
// 2880 bytes up to the END card, then the data, big-endian, padded to a
// block. BITPIX 8 and 16 state a layout gravlin reads; 16-bit samples are
// two's complement (BZERO 32768 stores unsigned data so, and gravlin -signed
// gives exactly the unsigned values); 8-bit ones are unsigned unless BZERO
// is -128. NAXIS1 is the width, NAXIS2 the height, and any further axes
// multiply the slices.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "probe/formats/format.h"
#include "probe/formats/format_bytes.h"
#include "probe/formats/stated_reading.h"
#include "varnik/message.h"

namespace {

constexpr std::size_t kCard = 80;
constexpr std::size_t kBlock = 2880;
constexpr std::size_t kMostAxes = 999;

// The keyword and the value of a header card, as text.
struct Card {
  std::string_view keyword;
  std::string_view value;  // empty when the card has no "= " value indicator
};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

Card card_at(const std::uint8_t* p) {
  const std::string_view text(reinterpret_cast<const char*>(p), kCard);
  Card card{trimmed(text.substr(0, 8)), {}};
  if (text.substr(8, 2) == "= ") {
    std::string_view value = text.substr(10);
    // A comment follows a slash; a string value holds none of interest here.
    if (const std::size_t slash = value.find('/'); slash != std::string_view::npos)
      value = value.substr(0, slash);
    card.value = trimmed(value);
  }
  return card;
}

std::optional<long long> integer_value(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> real_value(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::string copy(text);
  // FITS allows a D for the exponent of a double-precision value.
  for (char& c : copy) c = c == 'D' || c == 'd' ? 'E' : c;
  double value = 0.0;
  const auto [end, error] = std::from_chars(copy.data(), copy.data() + copy.size(), value);
  if (error != std::errc() || end != copy.data() + copy.size()) return std::nullopt;
  return value;
}

bool sniff_fits(const FormatInput& input) {
  return input.kept >= kCard &&
         std::string_view(reinterpret_cast<const char*>(input.data), 10) == "SIMPLE  = ";
}

FormatReading read_fits(const FormatInput& input) {
  std::optional<long long> bitpix;
  std::optional<long long> naxis;
  std::uint64_t axes[kMostAxes + 1] = {};
  bool axis_given[kMostAxes + 1] = {};
  double bzero = 0.0;
  bool simple = false;
  std::size_t end_card = 0;
  bool ended = false;
  for (std::size_t at = 0; at + kCard <= input.kept; at += kCard) {
    const Card card = card_at(input.data + at);
    if (card.keyword == "END") {
      end_card = at;
      ended = true;
      break;
    }
    if (card.keyword == "SIMPLE") {
      simple = card.value == "T";
    } else if (card.keyword == "BITPIX") {
      bitpix = integer_value(card.value);
    } else if (card.keyword == "NAXIS") {
      naxis = integer_value(card.value);
    } else if (card.keyword == "BZERO") {
      bzero = real_value(card.value).value_or(0.0);
    } else if (card.keyword.size() > 5 && card.keyword.substr(0, 5) == "NAXIS") {
      const std::optional<long long> n = integer_value(card.keyword.substr(5));
      const std::optional<long long> length = integer_value(card.value);
      if (n && *n >= 1 && static_cast<std::size_t>(*n) <= kMostAxes && length && *length >= 0) {
        axes[*n] = static_cast<std::uint64_t>(*length);
        axis_given[*n] = true;
      }
    }
  }
  if (!ended) return damaged("a header with no END card");
  if (!simple) return damaged("a header that does not say SIMPLE = T");
  if (!bitpix || !naxis || *naxis < 0 || static_cast<std::size_t>(*naxis) > kMostAxes)
    return damaged("a header without a valid BITPIX and NAXIS");
  switch (*bitpix) {
    case 8:
    case 16:
      break;
    case 32:
      return unconvertible("32-bit integer samples");
    case 64:
      return unconvertible("64-bit integer samples");
    case -32:
      return unconvertible("32-bit floating-point samples");
    case -64:
      return unconvertible("64-bit floating-point samples");
    default:
      return damaged(varnik::strprintf("a header that states BITPIX %lld", *bitpix));
  }
  const auto dims = static_cast<std::size_t>(*naxis);
  std::uint64_t slices = 1;
  for (std::size_t n = 1; n <= dims; ++n) {
    if (!axis_given[n]) return damaged(varnik::strprintf("a header without NAXIS%zu", n));
    if (n >= 3) slices = formats::product({slices, axes[n]});
  }
  if (dims == 0 || axes[1] == 0 || (dims >= 2 && axes[2] == 0) || slices == 0)
    return unconvertible("no data in its primary HDU");
  const std::uint64_t width = axes[1];
  const std::uint64_t height = dims >= 2 ? axes[2] : 1;
  const std::uint64_t bpp = *bitpix == 16 ? 2 : 1;
  const std::uint64_t header = (end_card / kBlock + 1) * kBlock;
  const std::uint64_t bytes = formats::product({width, height, slices, bpp});
  if (header > input.size || bytes > input.size - header || width > UINT32_MAX ||
      height > UINT32_MAX || slices > UINT32_MAX) {
    return damaged(varnik::strprintf(
        "a header that states %llu x %llu x %llu %u-bit samples, "
        "more than the file holds",
        static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
        static_cast<unsigned long long>(slices), static_cast<unsigned>(bpp * 8)));
  }
  FormatReading reading;
  reading.verdict = FormatVerdict::Stated;
  reading.width = static_cast<std::uint32_t>(width);
  reading.height = static_cast<std::uint32_t>(height);
  reading.slices = static_cast<std::uint32_t>(slices);
  reading.bpp = static_cast<std::uint32_t>(bpp);
  reading.bits = static_cast<std::uint32_t>(bpp * 8);
  reading.signed_samples = bpp == 2 || bzero == -128.0;
  reading.headerskip = header;
  reading.end_padding = (kBlock - bytes % kBlock) % kBlock;
  return reading;
}

}  // namespace

extern const FileFormat kFitsFormat{"FITS", sniff_fits, read_fits};
