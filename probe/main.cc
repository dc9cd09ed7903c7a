// gravlin-probe: finds an unknown raw file's layout from its bytes and prints
// ready gravlin command lines. The run from start to end: settings, the
// input's first bytes and length, the search, and what it found.
#include <unistd.h>

#include <new>
#include <string>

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
// A pipe or a device is read no further than this to learn its length,
// which only the height needs, so that an endless one ends the run.
constexpr std::uint64_t kLengthBound = std::uint64_t{1} << 30;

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
  const std::string input_name = varnik::pm_input_name(in);
  // Nobody types a raw image: waiting for the end of a terminal's input
  // would wait for ever.
  if (varnik::pm_input_is_terminal(in)) {
    varnik::pm_error("%s is a terminal: give the raw bytes as a file or through a pipe",
                     input_name.c_str());
  }
  const varnik::InputHead head = varnik::pm_read_head(in, kHeadBytes, kLengthBound);
  if (!head.ended) {
    varnik::pm_error(
        "%s did not end within its first 1 GiB, the most that is read to learn its length "
        "(and so the height)",
        input_name.c_str());
  }

  const ProbeInput input{head.bytes.get(), head.kept, head.size};
  const SearchResult found = find_layouts(input, known_facts(settings), settings.top);
  const std::string name = settings.inputname;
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
