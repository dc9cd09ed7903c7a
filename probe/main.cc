// gravlin-probe: finds an unknown raw file's layout from its bytes and prints
// ready gravlin command lines. The run from start to end: settings, the
// input's first bytes and length, the search, and what it found.
#include <unistd.h>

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

KnownFacts known_facts(const ProbeSettings& s) {
  KnownFacts known;
  known.bpp = s.bpp.value_or(0);
  known.byte_order = s.littleendian ? 1 : s.bigendian ? 2 : 0;
  if (known.byte_order != 0 && known.bpp == 0) known.bpp = 2;
  known.width = s.width.value_or(0);
  known.height = s.height.value_or(0);
  known.headerskip_known = s.headerskip.has_value();
  known.headerskip = s.headerskip.value_or(0);
  known.rowskip_known = s.rowskip.has_value();
  known.rowskip = s.rowskip.value_or(0);
  return known;
}

}  // namespace

int main(int argc, char** argv) {
  varnik::pgm_init(argc, argv);
  const ProbeSettings settings = parse_probe_command_line(argc, argv);
  varnik::OutStream out = varnik::pm_openw_fd(STDOUT_FILENO, "standard output");
  const varnik::FlushOnFailure flush_on_failure(out);
  varnik::InStream in = varnik::pm_openr(settings.inputname);
  const varnik::InputHead head = varnik::pm_read_head(in, kHeadBytes);
  varnik::pm_close(in);

  const ProbeInput input{head.bytes.get(), head.kept, head.size};
  const SearchResult found = find_layouts(input, known_facts(settings), settings.top);
  const std::string name = settings.inputname;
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
