// The contact sheet: every candidate's image scaled to fit 256 x 256 and to
// 8 bits, side by side, best first, so that one look tells which is right
// (orientation included).
#pragma once

#include <vector>

#include "probe/layout.h"
#include "probe/layout_search.h"

// Writes the sheet as a PGM image to `path`; a file that cannot be written
// ends the run with its name and the reason.
void write_preview(const char* path, const ProbeInput& input,
                   const std::vector<Layout>& candidates);
