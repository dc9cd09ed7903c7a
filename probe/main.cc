// gravlin-probe: finds an unknown raw file's layout from its bytes and prints
// ready gravlin command lines. The run from start to end: settings, the
// input's first bytes, last bytes and length, a file format that states the
// layout, the search, and what they found.
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "probe/beside_file.h"
#include "probe/format_candidate.h"
#include "probe/formats/formats.h"
#include "probe/known_facts.h"
#include "probe/layout_search.h"
#include "probe/preview.h"
#include "probe/probe_settings.h"
#include "probe/report.h"
#include "varnik/message.h"
#include "varnik/pgm.h"
#include "varnik/stream.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The probe looks at no more than this of the input.
constexpr std::size_t kHeadBytes = 16 << 20;
// A pipe or a device is read no further than this to learn its length,
// which only the height needs, so that an endless one ends the run.
constexpr std::uint64_t kLengthBound = std::uint64_t{1} << 30;
// Of the rest, the last bytes that a format's reader may look at (a
// directory written after the data), and the most of a header file beside
// the input.
constexpr std::size_t kTailBytes = 256 << 10;
constexpr std::size_t kBesideBytes = 64 << 10;
// What a file read in place is first read of, for its format.
constexpr std::size_t kFormatHeadBytes = 256 << 10;

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // The search makes and frees many buffers the size of a stride or of the
  // input: kept in the heap when freed, not handed back to the system and
  // faulted in afresh for the next, they are taken again at no cost. The
  // most the C library allows.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  varnik::pgm_init(argc, argv);
  const ProbeSettings settings = parse_probe_command_line(argc, argv);
  varnik::OutStream out = varnik::pm_openw_stdout();
  const varnik::FlushOnFailure flush_on_failure(out);
  varnik::InStream in = varnik::pm_openr(settings.inputname);
  const std::string input_name = varnik::pm_input_name(in);
  // Nobody types a raw image: waiting for the end of a terminal's input
  // would wait for ever.
  if (varnik::pm_input_is_terminal(in)) {
    varnik::pm_error("%s is a terminal: give the raw bytes as a file or through a pipe",
                     input_name.c_str());
  }
  // A file read in place is read no further than a format needs until the
  // statistics prove needed; anything else is read to its end once.
  const bool in_place = varnik::pm_input_in_place(in);
  varnik::InputHead head =
      varnik::pm_read_head(in, in_place ? kFormatHeadBytes : kHeadBytes, kLengthBound, kTailBytes);
  if (!head.ended) {
    varnik::pm_error(
        "%s did not end within its first 1 GiB, the most that is read to learn its length "
        "(and so the height)",
        input_name.c_str());
  }
  const std::string name = settings.inputname;
  const std::vector<std::uint8_t> beside =
      name == "-" ? std::vector<std::uint8_t>() : read_beside_file(name, kBesideBytes);

  auto format_of = [&head, &beside] {
    return find_format({head.bytes.get(), head.kept, head.size,
                        head.tail_kept > 0 ? head.tail.get() : nullptr, head.tail_kept,
                        beside.empty() ? nullptr : beside.data(), beside.size()});
  };
  // What a file read in place lacks of the first bytes that the rest reads.
  auto read_all_the_head = [&] {
    if (in_place && head.kept < head.size && head.kept < kHeadBytes)
      varnik::pm_reread_head(in, head, kHeadBytes);
  };
  FormatFound format = format_of();
  // A header longer than the first bytes read looks damaged or unknown: the
  // format is asked again of all the first bytes, which the statistics would
  // read anyway.
  if (format.format == nullptr || format.reading.verdict == FormatVerdict::Damaged) {
    const std::size_t kept = head.kept;
    read_all_the_head();
    if (head.kept > kept) format = format_of();
  }
  if (format.format != nullptr && format.reading.verdict == FormatVerdict::Unconvertible) {
    varnik::pm_error("%s is a %s image of %s, which gravlin does not convert", input_name.c_str(),
                     format.format->name, format.reading.why.c_str());
  }
  const KnownFacts known = known_facts(settings);
  const StatedCheck stated = check_stated({head.bytes.get(), head.kept, head.size}, format, known);
  const bool statistics_run = statistics_needed(stated);
  // The statistics and the preview look at all the first bytes.
  if (statistics_run || settings.preview != nullptr) read_all_the_head();
  const ProbeInput input{head.bytes.get(), head.kept, head.size};
  SearchResult statistics;
  if (statistics_run) {
    statistics = find_layouts(input, known, settings.top);
    weigh_facts_against_the_bytes(input, known, statistics.candidates);
  }
  const SearchResult found = with_stated(input, stated, std::move(statistics), settings.top);
  if (found.candidates.empty()) {
    varnik::pm_error("no raster layout found in %s: %s", input_name.c_str(), found.problem.c_str());
  }
  // The input stays open until here, so that the preview can tell it is not it.
  if (settings.preview != nullptr) write_preview(settings.preview, in, input, found.candidates);
  varnik::pm_close(in);
  const std::string text = settings.json ? json_report(found.candidates, name, head.size)
                                         : command_lines(found.candidates, name);
  varnik::pm_write(out, text.data(), text.size());
  varnik::pm_close(out);
  varnik::pm_exit(0);
}
