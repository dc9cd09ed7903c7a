// How far a layout's confidence can be trusted beyond how image-like its
// rows are: a few samples look like an image by chance, and a header of
// zeros may hold the image's black top rows.
#pragma once

#include "probe/layout.h"
#include "probe/probe_input.h"

namespace layout_search {

// A factor from 0 to 1 for the confidence of `layout` of `input`: lower for
// fewer samples, rows or columns than an image shows itself by, for rows
// followed by other bytes, for padding of zeros (a black border beside it
// looks the same) or zero margins on both sides of the rows (padding among
// them would look the same), for padding smooth in some rows and noise in
// others, for one-byte samples in equal pairs (two-byte samples of one byte
// twice), for narrow rows far less alike than their samples, and for a
// header of zeros a row or more long that ends at no round size, or one
// before a first row of zeros, where black rows of the image could begin
// anywhere in it.
double layout_trust(const ProbeInput& input, const Layout& layout);

// A factor from 0 to 1 for the confidence of `layout` of `input`, its rows
// found to make slices: lower for slices of few rows that are far less alike
// than their samples, as a few long rows of one picture, each cut short,
// pass as such slices.
double slices_trust(const ProbeInput& input, const Layout& layout);

// A factor from 0 to 1 for the confidence of `layout` of `input` where it
// stands among the candidates found, which the bytes cannot tell from its
// rivals there: lower for rows without padding, not of a colour mosaic,
// that are clearly less alike than each row and the next shifted by two
// samples (a picture too rough or too faint for its rows to show passes at
// a stride near its own, which other bytes then choose), and for rows whose
// last row is zeros that end the input at a block's end (zeros that pad the
// file to its block look the same as black last rows).
double placed_trust(const ProbeInput& input, const Layout& layout);

}  // namespace layout_search
