// The command line: an argument vector made of the input's NUL-separated
// pieces, through the option parser and the settings' rules. A refusal is
// one line; accepted settings satisfy every check.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "converter/settings.h"
#include "fuzz/harness.h"
#include "varnik/message.h"
#include "varnik/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::end_runs_by_throwing();
  // The program's name takes the first of 64 places, so at most 63 pieces of the input become
  // arguments.
  std::vector<std::string> args = {"gravlin"};
  std::string piece;
  for (std::size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0) {
      args.push_back(piece);
      piece.clear();
    } else {
      piece += static_cast<char>(data[i]);
    }
  }
  // An empty last piece is dropped, while two NULs in a row inside the input do give an empty
  // argument.
  if (!piece.empty()) args.push_back(piece);
  std::vector<char*> argv;
  // These point into the strings of args, which must not grow or change while argv is in use.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());

  const SettingsResult result = settings_from_arguments(argc, argv.data());
  FUZZ_CHECK(argv[0] == args[0].data() && argv[static_cast<std::size_t>(argc)] == nullptr);
  const varnik::CommandLine& line = result.line;
  FUZZ_CHECK(!line.not_understood || !line.problem.empty());
  if (!line.problem.empty()) {
    FUZZ_CHECK(varnik::pm_one_line(line.problem).find('\n') == std::string::npos);
    return 0;
  }
  const Settings& s = result.settings;
  FUZZ_CHECK(s.inputname != nullptr);
  FUZZ_CHECK(s.bpp == 1 || s.bpp == 2);
  FUZZ_CHECK(s.maxval == kMaxvalNotGiven ||
             (s.maxval >= 1 && s.maxval <= (s.bpp == 1 ? 255U : 65535U)));
  FUZZ_CHECK(s.deducesize || (s.width >= 1 && s.height >= 1));
  FUZZ_CHECK(s.rowskip == 0.0F || (!s.deducesize && !s.bottomfirst));
  // NaN differs from 0, so with a given size and no bottomfirst it would pass the check above;
  // only the comparison with itself catches it.
  FUZZ_CHECK(s.rowskip == s.rowskip);  // never NaN
  FUZZ_CHECK(s.signedsamples == 0 || s.signedsamples == 1);
  // With signed samples an output maxval of 255 gives an offset of 128, and 65535 gives 32768.
  FUZZ_CHECK(sample_offset(s) == (s.signedsamples ? (output_maxval(s) + 1) / 2 : 0));
  return 0;
}
