/*
 * Turns the argument list into checked settings, keeping the outcome as data until the last step.
 * The option table holds pointers into the result's own settings, so the library's parser fills
 * them directly; only -top is caught as text and converted here. The checks then run in a fixed
 * order and the first failure becomes the one message. parse_probe_command_line alone hands that
 * outcome to the library to act on, so probe_settings_from_arguments can be called without ending
 * the run over a bad value.
 */
#include "probe/probe_settings.h"

#include <charconv>
#include <cstring>

#include "varnik/message.h"

namespace {

// What this says of prefixes follows from the names in the option table below: -h and -he begin
// both -height and -headerskip, so -hea is the shortest that will do. An option added there can
// make a prefix listed here ambiguous.
constexpr const char* kUsage =
    "Usage: gravlin-probe [options] [file]\n"
    "Finds the layout of a raw grayscale file from its bytes and prints the best\n"
    "candidates, best first, each as a \"# confidence: reason\" line and a ready\n"
    "gravlin command line (standard input when no file or -).\n"
    "\n"
    "Options (one or two dashes, -name value or -name=value; prefixes below):\n"
    "  -top N         print the N best candidates                     (default 3)\n"
    "  -json          one JSON object instead of command lines\n"
    "  -preview FILE  write a PGM contact sheet of the candidates, best first\n"
    "  -bpp N, -littleendian, -bigendian, -width N, -height N, -headerskip N,\n"
    "  -rowskip N     facts already known, which narrow the search\n"
    "  -quiet, -help, -version\n"
    "\n"
    "A prefix of a name will do when it begins only one of the options from\n"
    "-top to -rowskip (-t is -top, -hea is -headerskip); -quiet, -help and\n"
    "-version take the prefixes that begin none of those (-q, -hel, -v).\n"
    "\n"
    "Examples:\n"
    "  eval \"$(gravlin-probe -top 1 frame.raw)\" > frame.pgm\n"
    "  eval \"$(gravlin-probe -top 1 frame.raw) -bottomfirst\" > frame.pgm\n"
    "  (an option written after the printed command reaches gravlin)\n"
    "\n"
    "Exit status: 0 with at least one candidate, 1 when no raster layout is\n"
    "found or on any failure. See gravlin-probe(1).\n";

// The pieces are joined at compile time, so GRAVLIN_VERSION must be defined as a string literal.
constexpr const char* kVersion = "gravlin-probe " GRAVLIN_VERSION "\n";

// The first check that the settings fail, as its message, or "".
std::string probe_settings_problem(const ProbeSettings& s) {
  // An option that was not given is an empty optional and passes, whereas an explicit 0 is
  // refused.
  if (s.bpp && *s.bpp != 1 && *s.bpp != 2) {
    return varnik::strprintf("Bytes per pixel (-bpp) must be 1 or 2.  You specified %u.", *s.bpp);
  }
  if (s.littleendian && s.bigendian) return "You cannot specify both -littleendian and -bigendian.";
  // An empty bpp never equals 1, so a byte order given without -bpp is accepted.
  if (s.bpp == 1 && (s.littleendian || s.bigendian)) {
    return "A byte order (-littleendian, -bigendian) needs two bytes per sample.";
  }
  if (s.width && *s.width == 0) return "Width (-width) must be a positive number.";
  if (s.height && *s.height == 0) return "Height (-height) must be a positive number.";
  // This is the largest signed 32-bit value, so a width or height that passes fits an int32_t
  // unchanged.
  if (s.width && *s.width > 2147483647U) return "Width (-width) must be at most 2147483647.";
  if (s.height && *s.height > 2147483647U) return "Height (-height) must be at most 2147483647.";
  return {};
}

// -top's value into `top`, or why it is refused: one rule and one message
// for every value outside it, whether below 1, negative, too large or no
// number at all.
std::string top_problem(const char* text, std::uint32_t& top) {
  const char* end = text + std::strlen(text);
  std::uint32_t value = 0;
  // from_chars takes no leading space or plus sign, and no minus for an unsigned value. It stops
  // at the first character that is no digit, so "3x" yields 3 with stop short of end and is
  // refused; 4294967296 overflows and sets error.
  const auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop != end || value == 0) {
    return varnik::strprintf("-top must be a whole number from 1 to 4294967295.  You specified %s.",
                             text);
  }
  // Written only on success, so a refused value leaves the default in place.
  top = value;
  return {};
}

}  // namespace

const varnik::ProgramInfo& probe_program_info() {
  static const varnik::ProgramInfo info{kUsage, kVersion};
  return info;
}

ProbeSettingsResult probe_settings_from_arguments(int argc, char** argv) {
  ProbeSettingsResult result;
  ProbeSettings& s = result.settings;
  // Kept as text so that top_problem words the refusal of every bad value; null means that -top
  // was not given.
  const char* top = nullptr;
  varnik::OptTable table;
  table.entries = {
      varnik::opt_text("top", &top),
      varnik::opt_flag("json", &s.json),
      varnik::opt_text("preview", &s.preview),
      varnik::opt_uint("bpp", &s.bpp),
      varnik::opt_flag("littleendian", &s.littleendian),
      varnik::opt_flag("bigendian", &s.bigendian),
      varnik::opt_uint("width", &s.width),
      varnik::opt_uint("height", &s.height),
      varnik::opt_uint("headerskip", &s.headerskip),
      varnik::opt_uint("rowskip", &s.rowskip),
  };
  varnik::CommandLine& line = result.line;
  // On false the line is returned as the parser left it, and none of the checks below run.
  if (!varnik::optParseOptions2(argc, argv, table, line)) return result;
  // By now argc counts the program's name and what is left beside the options: two file names make
  // it 3, and the message says 2.
  if (argc > 2) {
    line.problem =
        varnik::strprintf("Program takes zero or one argument.  You specified %d", argc - 1);
    return result;
  }
  if (argc == 2) s.inputname = argv[1];
  // A bad -top is reported ahead of the other settings' problems: with -top 0 -bpp 3 only the
  // first is named.
  if (top != nullptr) line.problem = top_problem(top, s.top);
  if (line.problem.empty()) line.problem = probe_settings_problem(s);
  return result;
}

ProbeSettings parse_probe_command_line(int argc, char** argv) {
  const ProbeSettingsResult result = probe_settings_from_arguments(argc, argv);
  // This comes before the settings are handed out, so a caller never receives refused ones.
  varnik::pm_take_command_line(result.line, probe_program_info());
  return result.settings;
}
