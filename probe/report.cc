#include "probe/report.h"

#include "varnik/message.h"

namespace {

bool plainly_safe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == '/' || c == '+' || c == ',' || c == ':' || c == '@' ||
         c == '%' || c == '=';
}

bool continuation(const std::string& text, std::size_t at, unsigned char low = 0x80,
                  unsigned char high = 0xbf) {
  if (at >= text.size()) return false;
  const auto byte = static_cast<unsigned char>(text[at]);
  return byte >= low && byte <= high;
}

// The length of the valid UTF-8 sequence that starts at `at`, or 0 when the
// byte there starts none (overlong forms and surrogates are not valid).
std::size_t utf8_length(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) return continuation(text, at + 1) ? 2 : 0;
  if (lead >= 0xe0 && lead <= 0xef) {
    const unsigned char low = lead == 0xe0 ? 0xa0 : 0x80;
    const unsigned char high = lead == 0xed ? 0x9f : 0xbf;
    return continuation(text, at + 1, low, high) && continuation(text, at + 2) ? 3 : 0;
  }
  if (lead >= 0xf0 && lead <= 0xf4) {
    const unsigned char low = lead == 0xf0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xf4 ? 0x8f : 0xbf;
    return continuation(text, at + 1, low, high) && continuation(text, at + 2) &&
                   continuation(text, at + 3)
               ? 4
               : 0;
  }
  return 0;
}

// A control character of the C1 set (U+0080 to U+009F) in its two bytes.
bool c1_control(const std::string& text, std::size_t at, std::size_t length) {
  return length == 2 && static_cast<unsigned char>(text[at]) == 0xc2 &&
         static_cast<unsigned char>(text[at + 1]) <= 0x9f;
}

bool control(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

// What shell_quoted leaves to printf: bytes that could drive a terminal or
// are not text. A newline is fine inside single quotes and stays.
bool printf_made(const std::string& text, std::size_t at, std::size_t& length) {
  const auto byte = static_cast<unsigned char>(text[at]);
  length = utf8_length(text, at);
  if (length == 0) {
    length = 1;
    return true;
  }
  return (control(byte) && byte != '\n') || c1_control(text, at, length);
}

bool hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string shell_quoted(const std::string& word) {
  std::string name;
  if (!word.empty() && word[0] == '-') name = "./";
  name += word;
  // zsh expands a word that starts with = to a command's path, and every
  // shell a leading ~ to a home directory.
  bool plain = !name.empty() && name[0] != '=';
  for (const char c : name) plain = plain && plainly_safe(c);
  if (plain) return name;
  std::string quoted;
  bool open = false;
  std::size_t at = 0;
  while (at < name.size()) {
    std::size_t length = 0;
    if (printf_made(name, at, length)) {
      // Outside the quotes, a run of such bytes made by printf in double
      // quotes: plain ASCII on the line, the same bytes in the word.
      if (open) quoted += '\'';
      open = false;
      quoted += "\"$(printf '";
      while (at < name.size() && printf_made(name, at, length)) {
        for (std::size_t i = 0; i < length; ++i)
          quoted += varnik::strprintf("\\%03o", static_cast<unsigned char>(name[at + i]));
        at += length;
      }
      quoted += "')\"";
      continue;
    }
    if (!open) quoted += '\'';
    open = true;
    if (name[at] == '\'') {
      quoted += "'\\''";
    } else {
      quoted.append(name, at, length);
    }
    at += length;
  }
  if (open) quoted += '\'';
  return quoted.empty() ? "''" : quoted;
}

std::string gravlin_command(const Layout& layout, const std::string& file) {
  std::string command = "gravlin";
  if (layout.bpp == 2) command += " -bpp 2";
  if (layout.bpp == 2 && layout.littleendian) command += " -littleendian";
  if (layout.headerskip > 0) {
    command +=
        varnik::strprintf(" -headerskip %llu", static_cast<unsigned long long>(layout.headerskip));
  }
  if (layout.rowskip > 0) command += varnik::strprintf(" -rowskip %u", layout.rowskip);
  // How the samples' values become the output's, after where they lie.
  if (layout.signed_samples) command += " -signed";
  // The output's maxval: a stated one, else 2^bits - 1 where the samples
  // use fewer bits than their bytes hold, so that the image is not dark.
  const std::uint32_t full = layout.bpp == 2 ? 65535 : 255;
  if (layout.maxval > 0 && layout.maxval < full) {
    command += varnik::strprintf(" -maxval %u", layout.maxval);
  } else if (layout.maxval == 0 && layout.bits > 0 && layout.bits < 8 * layout.bpp) {
    command += varnik::strprintf(" -maxval %u", (1U << layout.bits) - 1);
  }
  // gravlin refuses -bottomfirst with padding: those rows are read top
  // first, and the reason says to flip the image.
  if (layout.bottomfirst && layout.rowskip == 0) command += " -bottomfirst";
  command += varnik::strprintf(" %u %u", layout.width, layout.height);
  if (layout.trailing < 0) {
    // gravlin reads the padding after the last row too: the bytes the input
    // lacks are fed after it, and gravlin, last on the line, reads the pipe.
    const std::string source = file == "-" ? "cat" : "cat -- " + shell_quoted(file);
    return varnik::strprintf("{ %s && head -c %lld /dev/zero; } | ", source.c_str(),
                             -static_cast<long long>(layout.trailing)) +
           command;
  }
  if (file != "-") {
    command += ' ';
    command += shell_quoted(file);
  }
  return command;
}

std::string printed_reason(const Layout& layout) {
  if (!layout.bottomfirst || layout.rowskip == 0) return layout.reason;
  return layout.reason +
         "; rows are stored bottom first, which gravlin cannot read with padding: flip the "
         "result top to bottom";
}

std::string command_lines(const std::vector<Layout>& candidates, const std::string& file) {
  std::string lines;
  for (const Layout& layout : candidates) {
    lines += varnik::strprintf("# %.2f: ", layout.confidence) +
             varnik::pm_one_line(printed_reason(layout)) + "\n" + gravlin_command(layout, file) +
             "\n";
  }
  return lines;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    const std::size_t length = utf8_length(text, at);
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      const bool reads_as_byte = at + 3 < text.size() && text[at + 1] == 'x' &&
                                 hex_digit(text[at + 2]) && hex_digit(text[at + 3]);
      out += reads_as_byte ? "\\\\x5c" : "\\\\";
    } else if (length == 0) {
      out += varnik::strprintf("\\\\x%02x", byte);
      ++at;
      continue;
    } else if (control(byte)) {
      out += varnik::strprintf("\\u%04x", byte);
    } else if (c1_control(text, at, length)) {
      out += varnik::strprintf("\\u%04x", static_cast<unsigned char>(text[at + 1]));
    } else {
      out.append(text, at, length);
    }
    at += length;
  }
  return out + "\"";
}

std::string json_report(const std::vector<Layout>& candidates, const std::string& file,
                        std::uint64_t size) {
  std::string json = "{\"file\": " + json_string(file) +
                     varnik::strprintf(", \"size\": %llu, \"candidates\": [",
                                       static_cast<unsigned long long>(size));
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Layout& l = candidates[i];
    json += i == 0 ? "" : ", ";
    json += varnik::strprintf(
        "{\"width\": %u, \"height\": %u, \"bpp\": %u, \"littleendian\": %s, \"headerskip\": "
        "%llu, \"rowskip\": %u, \"trailing\": %lld, \"confidence\": %.3f, \"command\": ",
        l.width, l.height, l.bpp, l.littleendian ? "true" : "false",
        static_cast<unsigned long long>(l.headerskip), l.rowskip,
        static_cast<long long>(l.trailing), l.confidence);
    json +=
        json_string(gravlin_command(l, file)) + ", \"reason\": " + json_string(printed_reason(l)) +
        ", \"format\": " + (l.format.empty() ? std::string("null") : json_string(l.format)) +
        varnik::strprintf(", \"bits\": %u, \"signed\": %s, \"slices\": %u, \"bottomfirst\": %s}",
                          l.bits, l.signed_samples ? "true" : "false", l.slices,
                          l.bottomfirst ? "true" : "false");
  }
  return json + "]}\n";
}
