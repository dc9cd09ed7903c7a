// The contact sheet: every candidate's image scaled to fit 256 x 256 and to
// 8 bits, side by side, best first, so that one look tells which is right
// (orientation included).
#pragma once

#include <vector>

#include "probe/layout.h"
#include "probe/layout_search.h"
#include "varnik/stream.h"

// Writes the sheet as a PGM image to `path`, the candidates' images taken
// from `input`, the first bytes of `source`. A file that cannot be written,
// or that is the source itself, ends the run with its name and the reason,
// before anything is written to it.
void write_preview(const char* path, const varnik::InStream& source, const ProbeInput& input,
                   const std::vector<Layout>& candidates);
