#include "probe/formats/formats.h"

#include <iterator>

extern const FileFormat kFitsFormat;
extern const FileFormat kTiffFormat;
extern const FileFormat kBmpFormat;
extern const FileFormat kPgmFormat;
extern const FileFormat kPpmFormat;
extern const FileFormat kPbmFormat;

namespace {

// Each format's file defines its entry; adding a format is its file and a
// row here. The strongest magic comes first.
const FileFormat* const kFormats[] = {
    &kFitsFormat, &kTiffFormat, &kBmpFormat, &kPgmFormat, &kPpmFormat, &kPbmFormat,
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
