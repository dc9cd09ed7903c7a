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

}  // namespace layout_search
