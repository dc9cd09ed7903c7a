// The conversion from an open input to an output stream: the mode, the
// geometry, the header and every row, in the order the output needs them.
#pragma once

#include "converter/settings.h"
#include "varnik/stream.h"

// Converts `in` into a PGM image on `out` as the settings say; any failure
// ends the run through pm_error, leaving on `out` the header and the rows
// written before it.
void convert(const Settings& settings, varnik::InStream& in, varnik::OutStream& out);
