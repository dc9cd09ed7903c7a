#include "probe/formats/formats.h"

#include <iterator>

namespace {

// Each format's file defines its entry; adding a format is its file and a
// row here. The strongest magic comes first.
const FileFormat* const kFormats[] = {
    nullptr,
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
