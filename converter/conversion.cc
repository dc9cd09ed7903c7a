#include "converter/conversion.h"

#include <cstdint>

#include "converter/streamed.h"
#include "converter/whole_input.h"
#include "varnik/pgm.h"
#include "varnik/sample.h"

namespace {

// Writes the header of the cols x rows image and returns the writer of its
// rows, which knows from the settings how their samples are stored.
varnik::PgmWriter start_image(varnik::OutStream& out, const Settings& settings, std::int32_t cols,
                              std::int32_t rows) {
  return varnik::pgm_writepgminit(out, cols, rows, output_maxval(settings),
                                  varnik::sample_layout(settings.bpp, settings.littleendian != 0),
                                  sample_offset(settings));
}

// Rows as they arrive, after the header, each written once it and its
// padding are read.
void convert_streamed(const Settings& settings, varnik::InStream& in, varnik::OutStream& out) {
  StreamedInput input = start_streamed(in, settings);
  skip_header(input, settings.headerskip);
  varnik::PgmWriter writer = start_image(out, settings, settings.width, settings.height);
  for (std::int32_t row = 0; row < settings.height; ++row) {
    varnik::pgm_writestoredrow(writer, read_streamed_row(input, row));
  }
}

// Rows of the input held whole, in the order the output needs them.
void convert_whole(const Settings& settings, varnik::InStream& in, varnik::OutStream& out) {
  WholeRows input = start_whole(in, settings);
  varnik::PgmWriter writer = start_image(out, settings, input.cols, input.rows);
  for (std::int32_t row = 0; row < input.rows; ++row) {
    varnik::pgm_writestoredrow(writer, whole_input_row(input, row));
  }
}

}  // namespace

void convert(const Settings& settings, varnik::InStream& in, varnik::OutStream& out) {
  // A deduced size needs the input's length, and bottom-first rows come out
  // in the reverse of the order they arrive: both need the whole input.
  if (settings.deducesize || settings.bottomfirst) {
    convert_whole(settings, in, out);
  } else {
    convert_streamed(settings, in, out);
  }
}
