// gravlin: raw grayscale samples in, a raw PGM image out. The run from start
// to end: settings, input, conversion, and a checked finish.
#include "converter/conversion.h"
#include "converter/settings.h"
#include "varnik/message.h"
#include "varnik/pgm.h"
#include "varnik/stream.h"

int main(int argc, char** argv) {
  varnik::pgm_init(argc, argv);
  const Settings settings = parse_command_line(argc, argv);
  varnik::OutStream out = varnik::pm_openw_stdout();
  // A failure from here on hands on the rows already written before its message.
  const varnik::FlushOnFailure flush_on_failure(out);
  varnik::InStream in = varnik::pm_openr(settings.inputname);
  convert(settings, in, out);
  varnik::pm_close(in);
  // Success is only reported once every byte of the image is out.
  varnik::pm_close(out);
  varnik::pm_exit(0);
}
