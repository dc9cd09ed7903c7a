#include "converter/conversion.h"

#include <cstdint>
#include <string>

#include "converter/streamed.h"
#include "converter/whole_input.h"
#include "varnik/message.h"
#include "varnik/pgm.h"
#include "varnik/sample.h"

void convert(const Settings& settings, varnik::InStream& in, varnik::OutStream& out) {
  const varnik::SampleLayout layout =
      varnik::sample_layout(settings.bpp, settings.littleendian != 0);
  // A deduced size needs the input's length, and bottom-first rows come out
  // in the reverse of the order they arrive: both need the whole input.
  const bool whole = settings.deducesize || settings.bottomfirst;
  varnik::WholeInput held;
  if (whole) held = varnik::pm_read_unknown_size(in, whole_input_limit(settings));

  std::int32_t cols = settings.width;
  std::int32_t rows = settings.height;
  if (settings.deducesize) {
    const SquareSize square = square_size(held.size(), settings);
    if (!square.problem.empty()) varnik::pm_error("%s", square.problem.c_str());
    cols = rows = square.side;
    varnik::pm_message("Image size: %d cols, %d rows", cols, rows);
  }

  StreamedInput streamed;
  if (whole) {
    // Found before anything is written: no byte past the input is asked for.
    const std::string shortfall = whole_input_shortfall(held.size(), settings, cols, rows);
    if (!shortfall.empty()) varnik::pm_error("%s", shortfall.c_str());
  } else {
    streamed = start_streamed(in, settings, layout);
    skip_header(streamed, settings.headerskip);
  }

  varnik::PgmWriter writer = varnik::pgm_writepgminit(out, cols, rows, output_maxval(settings),
                                                      layout, sample_offset(settings));
  // Both modes hand the writer each row as stored; it makes the output's bytes.
  for (std::int32_t row = 0; row < rows; ++row) {
    const std::uint8_t* stored =
        whole ? whole_input_row(held, settings, cols, rows, row) : read_streamed_row(streamed, row);
    varnik::pgm_writestoredrow(writer, stored);
  }
}
