// gravlin: raw grayscale samples in, a raw PGM image out. The run from start
// to end: settings, input, geometry, header, rows, and a checked finish.
#include <cstdint>

#include "converter/settings.h"
#include "converter/streamed.h"
#include "varnik/message.h"
#include "varnik/pgm.h"
#include "varnik/stream.h"

int main(int argc, char** argv) {
  varnik::pgm_init(argc, argv, program_info());
  const Settings settings = parse_command_line(argc, argv);
  varnik::InStream in = varnik::pm_openr(settings.inputname);

  if (settings.deducesize || settings.bottomfirst) {
    varnik::pm_error(
        "reading the whole input (no dimensions given, or -bottomfirst) is not supported yet");
  }
  StreamedInput input = start_streamed(in, settings);
  skip_header(input, settings.headerskip);

  const std::int32_t cols = settings.width;
  const std::int32_t rows = settings.height;
  const std::uint32_t maxval = output_maxval(settings);
  varnik::OutStream& out = varnik::pm_stdout();
  varnik::pgm_writepgminit(out, cols, rows, maxval);

  const auto samples = varnik::pm_allocrow(static_cast<std::size_t>(cols));
  for (std::int32_t row = 0; row < rows; ++row) {
    read_streamed_row(input, row, samples.get());
    varnik::pgm_writepgmrow(out, samples.get(), cols, maxval);
  }

  varnik::pm_close(in);
  varnik::pm_close(out);
  return 0;
}
