// Where bytes after the image start, told from the end of the input alone:
// zeros to a block's end, or lines of text.
#pragma once

#include <cstddef>
#include <optional>

#include "probe/header_text.h"
#include "probe/probe_input.h"

namespace layout_search {

// Where a trailer that ends the input starts: the run of zeros that ends it,
// when longer than any row's padding and the image's dark last samples
// together are likely to be and the input ends at a block's end, as zeros
// to a block's end do (elsewhere they are rather the image's black last
// rows); or the lines of text that end it, from where the first starts. None when the input's end
// is not in view or ends otherwise.
struct Trailer {
  std::size_t start = 0;
  // Text or a directory, which no image holds; zeros may be the image's
  // black last rows.
  bool sure = false;
};
std::optional<Trailer> trailer_start(const ProbeInput& input);

// The layout stated in the lines of text that end the input, as a text
// header states it (an export may write its record after the data instead);
// nothing when the input does not end with such lines.
StatedLayout trailer_stated_layout(const ProbeInput& input);

}  // namespace layout_search
