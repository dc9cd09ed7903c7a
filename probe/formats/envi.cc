// ENVI: the samples in F (F.img, F.dat, ...), their layout in the text
// header F.hdr beside it: "ENVI", then `key = value` lines (a value in braces
// may run over several lines) giving samples, lines, bands, header offset,
// data type, byte order and interleave.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "probe/formats/format.h"
#include "probe/formats/stated_reading.h"

namespace {

struct EnviHeader {
  std::optional<std::uint64_t> samples, lines, bands, header_offset, data_type, byte_order;
  std::string interleave = "bsq";
  std::string malformed;  // the key of a number that is no number
};

std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A whole decimal number and nothing else.
std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return n;
}

EnviHeader parsed(std::string_view text) {
  EnviHeader h;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string key = lower(trimmed(line.substr(0, equals)));
    std::string_view value = trimmed(line.substr(equals + 1));
    if (!value.empty() && value.front() == '{' && value.find('}') == std::string_view::npos) {
      // A braced value that runs on: it ends at the closing brace.
      const std::size_t close = text.find('}', at);
      at = close == std::string_view::npos ? text.size() : text.find('\n', close);
      if (at == std::string_view::npos) at = text.size();
      continue;
    }
    std::optional<std::uint64_t>* field = nullptr;
    if (key == "samples") field = &h.samples;
    if (key == "lines") field = &h.lines;
    if (key == "bands") field = &h.bands;
    if (key == "header offset") field = &h.header_offset;
    if (key == "data type") field = &h.data_type;
    if (key == "byte order") field = &h.byte_order;
    if (key == "interleave") h.interleave = lower(value);
    if (field == nullptr) continue;
    *field = number(value);
    if (!*field && h.malformed.empty()) h.malformed = key;
  }
  return h;
}

bool sniff_envi(const FormatInput& input) {
  return input.beside != nullptr && input.beside_size >= 4 &&
         std::string_view(reinterpret_cast<const char*>(input.beside), 4) == "ENVI";
}

// What the samples of a data type code are when gravlin does not convert them.
const char* refused_data_type(std::uint64_t code) {
  switch (code) {
    case 3:
      return "32-bit integer samples";
    case 4:
      return "32-bit floating-point samples";
    case 5:
      return "64-bit floating-point samples";
    case 6:
      return "64-bit complex samples";
    case 9:
      return "128-bit complex samples";
    case 13:
      return "32-bit unsigned integer samples";
    case 14:
      return "64-bit integer samples";
    case 15:
      return "64-bit unsigned integer samples";
    default:
      return nullptr;
  }
}

FormatReading read_envi(const FormatInput& input) {
  const EnviHeader h =
      parsed(std::string_view(reinterpret_cast<const char*>(input.beside), input.beside_size));
  if (!h.malformed.empty())
    return damaged("a header whose " + h.malformed + " is not a whole number");
  if (!h.samples || !h.lines) return damaged("a header without samples and lines");
  const std::uint64_t bands = h.bands.value_or(1);
  if (*h.samples == 0 || *h.lines == 0 || bands == 0)
    return damaged("a header that states samples " + std::to_string(*h.samples) + ", lines " +
                   std::to_string(*h.lines) + ", bands " + std::to_string(bands));
  if (*h.samples > UINT32_MAX || *h.lines > UINT32_MAX || bands > UINT32_MAX)
    return damaged("a header that states more samples than the file holds");
  if (!h.data_type) return damaged("a header without a data type");
  if (const char* refused = refused_data_type(*h.data_type)) return unconvertible(refused);

  FormatReading reading;
  switch (*h.data_type) {
    case 1:
      reading.bpp = 1;
      break;
    case 2:
      reading.bpp = 2, reading.signed_samples = true;
      break;
    case 12:
      reading.bpp = 2;
      break;
    default:
      return unconvertible("samples of data type " + std::to_string(*h.data_type));
  }
  if (h.interleave != "bsq" && h.interleave != "bil" && h.interleave != "bip")
    return damaged("a header with interleave " + h.interleave);
  // Bands interleaved by line or by pixel are a colour (or spectral) image;
  // one band is the same in every interleave.
  if (h.interleave != "bsq" && bands > 1)
    return unconvertible(std::to_string(bands) + " bands interleaved by " +
                         (h.interleave == "bil" ? "line (bil)" : "pixel (bip)"));
  // Two-byte samples need their order, which a header without one leaves to
  // the host that wrote it.
  if (reading.bpp == 2 && (!h.byte_order || *h.byte_order > 1))
    return damaged("a header without a byte order of 0 or 1 for 16-bit samples");

  reading.verdict = FormatVerdict::Stated;
  reading.width = static_cast<std::uint32_t>(*h.samples);
  reading.height = static_cast<std::uint32_t>(*h.lines);
  reading.slices = static_cast<std::uint32_t>(bands);
  reading.littleendian = reading.bpp == 2 && *h.byte_order == 0;
  reading.bits = reading.bpp * 8;
  reading.headerskip = h.header_offset.value_or(0);
  return checked_against_size(reading, input.size);
}

}  // namespace

extern const FileFormat kEnviFormat = {"ENVI", sniff_envi, read_envi};
