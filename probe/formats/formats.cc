#include "probe/formats/formats.h"

#include <iterator>

extern const FileFormat kDicomFormat;
extern const FileFormat kNifti1Format;
extern const FileFormat kNifti2Format;
extern const FileFormat kMrcFormat;
extern const FileFormat kAnalyzeFormat;
extern const FileFormat kEnviFormat;
extern const FileFormat kFitsFormat;
extern const FileFormat kTiffFormat;
extern const FileFormat kBmpFormat;
extern const FileFormat kPgmFormat;
extern const FileFormat kPpmFormat;
extern const FileFormat kPbmFormat;
extern const FileFormat kGzipFormat;
extern const FileFormat kGimpBrushFormat;
extern const FileFormat kGimpPatternFormat;

namespace {

// Each format's file defines its entry; adding a format is its file and a
// row here. The strongest magic comes first.
const FileFormat* const kFormats[] = {
    // Magic numbers deep in the first bytes: "DICM" at 128, NIfTI-1's at
    // 344, NIfTI-2's at 4, MRC's "MAP " at 208.
    &kDicomFormat,
    &kNifti1Format,
    &kNifti2Format,
    &kMrcFormat,
    // A paint program's "GIMP" and "GPAT" at 20.
    &kGimpBrushFormat,
    &kGimpPatternFormat,
    // Magic numbers at the start: FITS's ten characters, TIFF's four bytes,
    // BMP's two with the length of its header, the portable anymaps' two
    // and a space, gzip's three.
    &kFitsFormat,
    &kTiffFormat,
    &kBmpFormat,
    &kPgmFormat,
    &kPpmFormat,
    &kPbmFormat,
    &kGzipFormat,
    // Known only from the header file beside the input.
    &kAnalyzeFormat,
    &kEnviFormat,
};

}  // namespace

FormatFound find_format(const FormatInput& input) {
  for (const FileFormat* format : kFormats) {
    if (format == nullptr || !format->sniff(input)) continue;
    FormatReading reading = format->read(input);
    if (reading.verdict != FormatVerdict::NotThisFormat) return {format, std::move(reading)};
  }
  return {};
}
