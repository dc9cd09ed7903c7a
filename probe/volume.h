// Volumes in a raw file: slices of one size back to back, found in a
// layout's rows (rows a slice apart are more alike than rows one apart
// across a slice's edge, or the rows step at every slice's edge) or in a
// row that is a whole slice (its samples a slice's row apart are far more
// alike than their neighbours).
#pragma once

#include <vector>

#include "probe/layout.h"
#include "probe/probe_input.h"

namespace layout_search {

// Finds the slices of `layout` of `input` and sets its width, height (all
// rows, slices one below the other) and slices; leaves it as it is when its
// rows show no slices.
void find_slices(const ProbeInput& input, Layout& layout);

// Rows a sample too long or short slant, so that rows many apart are
// not alike, and rows read many at a time hide the slices that their
// rows make: moves to the front of `layouts` (best first, their slices
// found) the first rival among the two after the first whose stride is a
// sample longer or shorter, or a whole number of times shorter (its slices
// not each one of the first's rows), and whose rows show many slices,
// where the first shows none and is unsure (below 0.5). The confidences
// stay in their places, falling from the first to the last.
void slices_before_a_slant(std::vector<Layout>& layouts);

// Rows read a sample shorter or longer than they are slant by a sample a
// row, and come back into line when the bytes read are a whole number of
// the true rows: a wrap that a few slices pass for. Moves to the front of
// `layouts` (best first) the first rival among the two after the first, of
// no slices, whose stride is a sample longer or shorter than the first's,
// where the first is a few slices (fewer than would be taken for a volume
// over black rows ending a header) each a whole number of the rival's rows
// long. The confidences stay in their places.
void rows_before_a_slices_wrap(std::vector<Layout>& layouts);

}  // namespace layout_search
