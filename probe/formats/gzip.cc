// gzip: a compressed file, such as a NIfTI volume saved as .nii.gz. Its
// bytes show no rows, so it is refused at once instead of searched in vain.
#include "probe/formats/format.h"
#include "probe/formats/stated_reading.h"

namespace {

// The magic and the one compression method gzip defines (deflate).
bool sniff_gzip(const FormatInput& input) {
  return input.kept >= 10 && input.data[0] == 0x1f && input.data[1] == 0x8b && input.data[2] == 8;
}

FormatReading read_gzip(const FormatInput& /*input*/) {
  return unconvertible("compressed bytes");
}

}  // namespace

extern const FileFormat kGzipFormat = {"gzip", sniff_gzip, read_gzip};
