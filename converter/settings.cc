/*
 * Turns argv into a checked Settings record. Options are parsed first through a table of pointers
 * into the record, then the remaining arguments are taken by their count as dimensions and input
 * name, and settings_problem judges the combination. The first refusal travels back as text in
 * line.problem, and only parse_command_line lets the library act on it. The conversion later asks
 * output_maxval and sample_offset for values derived from the same record, which rely on those
 * checks having passed.
 */
#include "converter/settings.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "varnik/message.h"

namespace {

// The defaults and limits quoted here are plain text, so a change to the option table,
// settings_problem or output_maxval has to be repeated here.
constexpr const char* kUsage =
    "Usage: gravlin [options] [width height] [file]\n"
    "Turns raw grayscale samples into a PGM (P5) image on standard output.\n"
    "\n"
    "  gravlin                    square image from standard input, side from length\n"
    "  gravlin file               the same from a file\n"
    "  gravlin width height       width x height samples from standard input\n"
    "  gravlin width height file  the same from a file\n"
    "\n"
    "Options (one or two dashes, -name value or -name=value; prefixes below):\n"
    "  -headerskip N  skip N bytes before the first sample             (default 0)\n"
    "  -rowskip R     skip R bytes after each row; R may be fractional (default 0)\n"
    "  -bottomfirst   rows are stored bottom row first (also -bt, -topbottom, -tb)\n"
    "  -bpp N         bytes per sample, 1 or 2                         (default 1)\n"
    "  -littleendian  two-byte samples store the low byte first (default: high)\n"
    "  -maxval N      maxval of the output (default 255; 65535 with -bpp 2)\n"
    "  -signed        samples are two's complement: each is written plus (maxval+1)/2\n"
    "  -quiet         no informational messages\n"
    "  -help, -version\n"
    "\n"
    "A prefix of a name will do when it begins only one of the options from\n"
    "-headerskip to -maxval (-bp is -bpp, -h is -headerskip); -quiet, -help and\n"
    "-version take the prefixes that begin none of those (-q, -hel, -v).\n"
    "\n"
    "Examples:\n"
    "  gravlin -bpp 2 -littleendian -headerskip 512 1280 1024 frame.raw > frame.pgm\n"
    "  gravlin -rowskip 0.5 2549 3300 < page.raw > page.pgm\n"
    "\n"
    "Exit status: 0 after a complete conversion, 1 on any failure. See gravlin(1).\n";

constexpr const char* kVersion = "gravlin " GRAVLIN_VERSION "\n";

// The leading number of a dimension argument, read as atoi reads it: leading
// white space, a sign, then digits; text that is not a number gives 0 and
// anything after the digits is ignored. Kept wide and saturated, so that a
// number beyond 32 bits is seen for what it is instead of wrapping.
std::int64_t leading_number(const char* text) {
  // 2^40 lies well above the 32-bit limit, so a capped number is still refused, and ten times it
  // plus a digit fits easily in 64 bits. Once reached, the cap holds however many digits follow.
  constexpr std::int64_t kCap = std::int64_t{1} << 40;
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  std::int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = std::min(kCap, value * 10 + (*text - '0'));
  }
  return negative ? -value : value;
}

// A dimension from its argument; one too large for 32 bits is refused here,
// one below 1 is left for the checks to refuse.
std::string dimension(const char* what, const char* text, std::int32_t& value) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
  const std::int64_t number = leading_number(text);
  if (number > kLargest) {
    return varnik::strprintf("%s must be at most 2147483647.  You specified %s.", what, text);
  }
  // Clamping keeps a very negative number negative: -3000000000 becomes -2147483648 and fails the
  // check for a positive size, where plain narrowing would wrap it to 1294967296 and let it pass.
  value = static_cast<std::int32_t>(std::max<std::int64_t>(number, -kLargest - 1));
  return {};
}

}  // namespace

const varnik::ProgramInfo& program_info() {
  static const varnik::ProgramInfo info{kUsage, kVersion};
  return info;
}

SettingsResult settings_from_arguments(int argc, char** argv) {
  SettingsResult result;
  Settings& s = result.settings;
  varnik::OptTable table;
  // The entries hold addresses inside result, so it must stay in place while options are parsed.
  // Four spellings share the bottomfirst field.
  table.entries = {
      varnik::opt_flag("bottomfirst", &s.bottomfirst),
      varnik::opt_flag("bt", &s.bottomfirst),
      varnik::opt_flag("topbottom", &s.bottomfirst),
      varnik::opt_flag("tb", &s.bottomfirst),
      varnik::opt_uint("headerskip", &s.headerskip),
      varnik::opt_float("rowskip", &s.rowskip),
      varnik::opt_int("bpp", &s.bpp),
      varnik::opt_flag("littleendian", &s.littleendian),
      varnik::opt_uint("maxval", &s.maxval),
      varnik::opt_flag("signed", &s.signedsamples),
  };
  varnik::CommandLine& line = result.line;
  // On false the settings go back unchecked, and line alone tells the outcome.
  if (!varnik::optParseOptions2(argc, argv, table, line)) return result;

  // This count relies on the parser having taken the options out of argc and argv, leaving the
  // program name and the positional arguments.
  const int n = argc - 1;
  switch (n) {
    case 0:
    case 1:
      // The name is a pointer into argv, not a copy, so argv must outlive the settings.
      s.inputname = n == 1 ? argv[1] : "-";
      s.deducesize = 1;
      break;
    case 2:
    case 3:
      s.inputname = n == 3 ? argv[3] : "-";
      s.deducesize = 0;
      line.problem = dimension("Width", argv[1], s.width);
      // Height is read only if the width was accepted, so the first problem is the one reported.
      if (line.problem.empty()) line.problem = dimension("Height", argv[2], s.height);
      if (!line.problem.empty()) return result;
      break;
    default:
      line.problem = varnik::strprintf(
          "Program takes zero, one, two, or three arguments.  You specified %d", n);
      return result;
  }
  line.problem = settings_problem(s);
  return result;
}

// The order decides the message: a maxval of 70000 is refused as too large for one byte with -bpp
// 1, and by the general limit with -bpp 2.
std::string settings_problem(const Settings& s) {
  const bool maxval_given = s.maxval != kMaxvalNotGiven;
  if (s.bpp != 1 && s.bpp != 2) {
    return varnik::strprintf("Bytes per pixel (-bpp) must be 1 or 2.  You specified %d.", s.bpp);
  }
  if (maxval_given && s.maxval == 0) return "Maxval (-maxval) may not be zero.";
  if (maxval_given && s.maxval > 255 && s.bpp == 1) {
    return varnik::strprintf(
        "You have specified one byte per pixel, but a maxval too large to fit in one byte: %u",
        s.maxval);
  }
  if (maxval_given && s.maxval > 65535) {
    return varnik::strprintf("Maxval must be less than 65536.  You specified %u.", s.maxval);
  }
  // With a deduced size both dimensions are still 0 here, so they are checked only when given.
  if (!s.deducesize && s.width < 1) return "Width must be a positive number.";
  if (!s.deducesize && s.height < 1) return "Height must be a positive number.";
  // Any value that is not 0.0 counts as a row skip, negative ones too.
  if (s.rowskip != 0.0F && s.deducesize) {
    return "If you specify -rowskip, you must also give the image dimensions.";
  }
  // Bottom-first and deduced sizes both use the whole-input mode, which steps from row to row by
  // the sample bytes alone and has no place for padding.
  if (s.rowskip != 0.0F && s.bottomfirst) {
    return "You canot specify both -rowskip and -bottomfirst.  This is a limitation of this "
           "program.";
  }
  return {};
}

Settings parse_command_line(int argc, char** argv) {
  const SettingsResult result = settings_from_arguments(argc, argv);
  varnik::pm_take_command_line(result.line, program_info());
  return result.settings;
}

std::uint32_t output_maxval(const Settings& s) {
  if (s.maxval != kMaxvalNotGiven) return s.maxval;
  return s.bpp == 1 ? 255 : 65535;
}

// At maxval 255 the offset is 128: the stored byte 0x80 (-128) wraps to 0 and 0x7F (127) becomes
// 255. An even maxval rounds down, so 100 gives 50.
std::uint32_t sample_offset(const Settings& s) {
  return s.signedsamples ? (output_maxval(s) + 1) / 2 : 0;
}
