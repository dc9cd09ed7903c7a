// The table of file formats that state their layout, tried in order, the
// strongest magic first, before the statistics look at the bytes.
#pragma once

#include "probe/formats/format.h"

// What the first format that knows the input made of it.
struct FormatFound {
  const FileFormat* format = nullptr;  // null when no format knows the input
  FormatReading reading;
};

// Asks each format's sniffer in turn, and reads the input with the first
// that says yes and whose reader does not say it is another format.
FormatFound find_format(const FormatInput& input);
