// gravlin-probe: finds an unknown raw file's layout from its bytes and prints
// ready gravlin command lines. The run from start to end: settings, the
// input's first bytes, last bytes and length, a file format that states the
// layout, the search, and what they found.
#include <unistd.h>

#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "probe/beside_file.h"
#include "probe/format_candidate.h"
#include "probe/formats/formats.h"
#include "probe/layout_search.h"
#include "probe/preview.h"
#include "probe/probe_settings.h"
#include "probe/report.h"
#include "varnik/message.h"
#include "varnik/pgm.h"
#include "varnik/stream.h"

namespace {

// The probe looks at no more than this of the input.
constexpr std::size_t kHeadBytes = 16 << 20;
// Of the rest, the last bytes that a format's reader may look at (a
// directory written after the data), and the most of a header file beside
// the input.
constexpr std::size_t kTailBytes = 1 << 20;
// What a file read in place is first read of, for its format.
constexpr std::size_t kFormatHeadBytes = 1 << 20;
constexpr std::size_t kBesideBytes = 64 << 10;

KnownFacts known_facts(const ProbeSettings& s) {
  KnownFacts known;
  known.bpp = s.bpp == kNotGiven ? 0 : s.bpp;
  known.byte_order = s.littleendian ? 1 : s.bigendian ? 2 : 0;
  if (known.byte_order != 0 && known.bpp == 0) known.bpp = 2;
  known.width = s.width == kNotGiven ? 0 : s.width;
  known.height = s.height == kNotGiven ? 0 : s.height;
  known.headerskip_known = s.headerskip != kNotGiven;
  known.headerskip = known.headerskip_known ? s.headerskip : 0;
  known.rowskip_known = s.rowskip != kNotGiven;
  known.rowskip = known.rowskip_known ? s.rowskip : 0;
  return known;
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(varnik::pm_out_of_memory);
  varnik::pgm_init(argc, argv, probe_program_info());
  const ProbeSettings settings = parse_probe_command_line(argc, argv);
  varnik::OutStream out = varnik::pm_openw_fd(STDOUT_FILENO, "standard output");
  const varnik::FlushOnFailure flush_on_failure(out);
  varnik::InStream in = varnik::pm_openr(settings.inputname);
  // A file read in place is read no further than a format needs until the
  // statistics prove needed; anything else is read to its end once.
  const bool in_place = varnik::pm_input_in_place(in);
  varnik::InputHead head =
      varnik::pm_read_head(in, in_place ? kFormatHeadBytes : kHeadBytes, kTailBytes);
  const std::string name = settings.inputname;
  const std::vector<std::uint8_t> beside =
      name == "-" ? std::vector<std::uint8_t>() : read_beside_file(name, kBesideBytes);

  const FormatInput format_input{head.bytes.get(), head.kept,
                                 head.size,        head.tail_kept > 0 ? head.tail.get() : nullptr,
                                 head.tail_kept,   beside.empty() ? nullptr : beside.data(),
                                 beside.size()};
  const FormatFound format = find_format(format_input);
  if (format.format != nullptr && format.reading.verdict == FormatVerdict::Unconvertible) {
    varnik::pm_error("%s is a %s image of %s, which gravlin does not convert",
                     varnik::pm_input_name(in).c_str(), format.format->name,
                     format.reading.why.c_str());
  }
  ProbeInput input{head.bytes.get(), head.kept, head.size};
  const KnownFacts known = known_facts(settings);
  const StatedCheck stated = check_stated(input, format, known);
  SearchResult statistics;
  const bool statistics_run = statistics_needed(stated, settings.top);
  // The statistics and the preview look at all the first bytes.
  if ((statistics_run || settings.preview != nullptr) && in_place && head.kept < head.size) {
    varnik::pm_reread_head(in, head, kHeadBytes);
    input = {head.bytes.get(), head.kept, head.size};
  }
  if (statistics_run) statistics = find_layouts(input, known, settings.top);
  varnik::pm_close(in);
  const SearchResult found = with_stated(input, stated, std::move(statistics), settings.top);
  if (found.candidates.empty()) {
    varnik::pm_error("no raster layout found in %s: %s", varnik::pm_input_name(in).c_str(),
                     found.problem.c_str());
  }
  if (settings.preview != nullptr) write_preview(settings.preview, input, found.candidates);
  const std::string text = settings.json ? json_report(found.candidates, name, head.size)
                                         : command_lines(found.candidates, name);
  varnik::pm_write(out, text.data(), text.size());
  varnik::pm_close(out);
  varnik::pm_exit(0);
}
