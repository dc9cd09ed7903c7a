// Volumes in a raw file: slices of one size back to back, found in a
// layout's rows (rows a slice apart are more alike than rows one apart
// across a slice's edge, or the rows step at every slice's edge) or in a
// row that is a whole slice (its samples a slice's row apart are far more
// alike than their neighbours).
#pragma once

#include "probe/layout.h"
#include "probe/probe_input.h"

namespace layout_search {

// Finds the slices of `layout` of `input` and sets its width, height (all
// rows, slices one below the other) and slices; leaves it as it is when its
// rows show no slices.
void find_slices(const ProbeInput& input, Layout& layout);

}  // namespace layout_search
