// The search for a raw file's raster layout in its first bytes: the stride
// from the lags at which bytes repeat, then for each stride the bytes per
// sample and their order, the padding, the header and the height, each
// candidate scored by how smooth the image it decodes is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "probe/layout.h"
#include "probe/probe_input.h"

// The candidates, best first, or why there are none.
struct SearchResult {
  std::vector<Layout> candidates;
  std::string problem;  // set when there are no candidates
};

// Finds up to `top` layouts of `input` that agree with `known`.
SearchResult find_layouts(const ProbeInput& input, const KnownFacts& known, std::size_t top);

// A sample of a layout: row `row` (counted from the first row), column `column`.
std::uint32_t layout_sample(const ProbeInput& input, const Layout& layout, std::uint64_t row,
                            std::uint64_t column);

namespace layout_search {

// Rows of zero padding whose last row lacks it, found as rows of no
// padding that end the input (but the byte an odd stride of two-byte
// samples leaves over, and where zeros to the input's end follow, the
// last row's padding run on into them), are read with it, in place:
//  - read back from the input's end, they begin, all but the first, with
//    the padding of the row before. The zeros are padding, and the rows
//    start after them, where the bytes tell them from a black left edge,
//    which every row would begin with: the first row begins otherwise
//    (with the header's end), or the header is a row of the picture
//    followed by those zeros, which is then the first row. Two-byte
//    samples that start an odd number of bytes on take the other order:
//    their high bytes are the bytes that were read as high;
//  - cut at the input's length into rows that fill it exactly, they slant:
//    at a stride longer by a few bytes, as many times as there are rows,
//    zeros of that many bytes end every row but the last.
// A layout read so that is the same as one before it goes. Not where the
// header, the padding or the width is known.
void rows_lacking_the_last_padding(const ProbeInput& input, const KnownFacts& known,
                                   std::vector<Layout>& layouts);

// The first of `layouts`, rows followed by a few bytes, read from those
// bytes on, where its rows so read end with padding (of zeros or noise)
// of its own and those bytes: the rows began that many bytes into their
// padding, the bytes after them being the last row's padding. Not where
// the header, the padding or the width is known.
void rows_before_bytes_of_their_padding(const ProbeInput& input, const KnownFacts& known,
                                        std::vector<Layout>& layouts);

// The first of `layouts`, of no padding, read two rows at a time where
// zeros end every second row and hardly any of the others: its rows are
// each half a row, of twice the stride, padded with those zeros. Not where
// the padding, the width or the height is known.
void rows_of_two_halves(const ProbeInput& input, const KnownFacts& known,
                        std::vector<Layout>& layouts);

// The first of `layouts`, rows that end the input with no padding but a
// byte an odd stride leaves over, read at a stride a sample or two shorter
// or longer, behind a header as many bytes a row longer or shorter (or a
// row longer or shorter besides), behind the same header where rows of
// that stride fill the input too, or from the input's start where they
// fill it but for the last row's padding (a height other than the
// first's only where none is known), where so read zeros (a few bytes at
// least, and less than half the row, as a narrow frame's padding may be a
// third) end every row, starting there in half the rows at least, as
// they do not at the first's own stride: the rows' own padding, which the
// rows at the other stride slant across. Of such readings, the one whose
// zeros are the most, of as many the one behind the shortest header. Not
// where the header, the padding or the width is known.
void rows_at_a_stride_their_zeros_end(const ProbeInput& input, const KnownFacts& known,
                                      std::vector<Layout>& layouts);

}  // namespace layout_search
