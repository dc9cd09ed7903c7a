// Where a header may end, for rows whose start the input's end does not
// tell: the places where bytes of a header's kind give way to others.
#pragma once

#include <cstddef>
#include <vector>

#include "probe/probe_input.h"

namespace layout_search {

// The byte offsets at which the image may start, each once: the input's
// start; `text_end`, where the lines of text that open it end, and where
// the zeros or white space after them end; where the zeros or white space
// that open the input end; a byte before each end of such padding (a
// sample's high byte may be zero too); and, after noise that opens the
// input, every offset of the stretch where it gives way to smoother bytes,
// which a few bytes cannot place exactly.
std::vector<std::size_t> header_ends(const ProbeInput& input, std::size_t text_end);

// The offsets, 8 bytes or more past the input's start, where a header of
// text, zeros, white space or noise that opens the input may end, each
// once, in order: where its text ends; where the zeros or white space end,
// and a byte before (a sample's high byte may be zero too); where the steps
// between bytes fall from noise's, where the bytes of one parity first
// step as little as a smooth picture's, and the roundest offset a few bytes
// either side, as headers are often of a round size. None where the input
// opens with no such header.
std::vector<std::size_t> header_cuts(const ProbeInput& input, std::size_t text_end);

}  // namespace layout_search
