// gravlin: raw grayscale samples in, a raw PGM image out. The run from start
// to end: settings, input, conversion, and a checked finish.
#include "converter/conversion.h"
#include "converter/settings.h"
#include "varnik/message.h"
#include "varnik/pgm.h"
#include "varnik/stream.h"

int main(int argc, char** argv) {
  varnik::pgm_init(argc, argv, program_info());
  const Settings settings = parse_command_line(argc, argv);
  varnik::InStream in = varnik::pm_openr(settings.inputname);
  convert(settings, in, varnik::pm_stdout());
  varnik::pm_close(in);
  // Success is only reported once every byte of the image is out.
  varnik::pm_close(varnik::pm_stdout());
  varnik::pm_exit(0);
}
