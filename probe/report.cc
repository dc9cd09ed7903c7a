#include "probe/report.h"

#include "varnik/message.h"

namespace {

bool plainly_safe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == '/' || c == '+' || c == ',' || c == ':' || c == '@' ||
         c == '%' || c == '=';
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      out += varnik::strprintf("\\u%04x", byte);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string shell_quoted(const std::string& word) {
  std::string name;
  if (!word.empty() && word[0] == '-') name = "./";
  name += word;
  bool plain = !name.empty();
  for (const char c : name) plain = plain && plainly_safe(c);
  if (plain) return name;
  std::string quoted = "'";
  for (const char c : name) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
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
  command += varnik::strprintf(" %u %u", layout.width, layout.height);
  if (file != "-") {
    command += ' ';
    command += shell_quoted(file);
  }
  return command;
}

std::string command_lines(const std::vector<Layout>& candidates, const std::string& file) {
  std::string lines;
  for (const Layout& layout : candidates) {
    lines += gravlin_command(layout, file) + varnik::strprintf("  # %.2f: ", layout.confidence) +
             layout.reason + "\n";
  }
  return lines;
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
    json += json_string(gravlin_command(l, file)) + ", \"reason\": " + json_string(l.reason) + "}";
  }
  return json + "]}\n";
}
