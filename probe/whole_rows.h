// A short input read whole, with no header: as one row, or as a few rows
// that fill it exactly, which the lags of the usual search cannot show
// (a row as long as the input has no lag that repeats it).
#pragma once

#include <cstddef>

#include "probe/layout.h"
#include "probe/layout_search.h"
#include "probe/probe_input.h"

namespace layout_search {

// How far the rows of a layout look like rows of one image: `dip` is how
// much less rows differ from the next row than from the next row shifted by
// a sample or two (near 1 for a row of a picture cut at a wrong width), and
// `apart` is how much they differ against samples far apart.
struct RowEvidence {
  double dip = 1.0;
  double apart = 1.0;
  // The dip again with each pair of rows' mean difference taken out: rows
  // of a picture that brightens down them differ by a level, cut at a wrong
  // width as much as at the right one, while their pattern still dips.
  double level_dip = 1.0;
  bool shown = false;  // both low enough to speak for the rows
};

// The evidence for the rows of `layout` that `input` holds; none (not
// shown) for a layout of one row.
RowEvidence row_evidence(const ProbeInput& input, const Layout& layout);
// The same from row `first` on (the rows of one value after it skipped).
RowEvidence row_evidence_from(const ProbeInput& input, const Layout& layout, std::uint64_t first);

// Whether the header of `layout` is what headers are and image bytes are
// not: 8 bytes or more of zeros; text, whose letters jump about as a smooth
// picture's bytes do not; or noise, in both parities (the high bytes of
// two-byte samples are smooth even where their low bytes are not).
bool header_stands_apart(const ProbeInput& input, const Layout& layout);

// `found` with its first candidate, a few rows that end with the input,
// padded by the noise that ends every one of its rows, where there is more
// of it than the padding they have, first: a few rows hold too few bytes
// below that noise for the search to tell it all. Its reason is for the
// caller to give. At most `top` candidates. Nothing changes where a width
// or padding is known.
SearchResult with_noise_padding(const ProbeInput& input, const KnownFacts& known,
                                SearchResult found, std::size_t top);

// The bytes of zeros (up to half the row), or else of noise (where they are
// few beside the row), that end every row of `layout`, in whole samples; 0
// where there are none.
std::uint32_t padding_ending_rows(const ProbeInput& input, const Layout& layout);

// Whether the input holds zeros at one place in each of at least a few
// strides of `stride` bytes, a sample of them at least (two bytes), as
// padding puts them, wherever the rows start: no one row has zeros so
// regularly. Not where the zeros are most of each stride (rows black but
// for a few bytes), nor where the strides are too few to tell.
bool zeros_at_one_place_a_stride(const ProbeInput& input, std::uint64_t stride);

// Whether the rows of `rows` show themselves where those of `other` do not:
// shown against those not shown, or dipping as rows do against a dip no
// deeper than a row cut at a wrong width makes. Never against a mosaic,
// whose rows differ by their colours.
bool rows_show_over(const ProbeInput& input, const Layout& rows, const Layout& other);

// `found`, the usual search's answer for a short input, with the input read
// whole beside it: a few rows that fill it and show themselves go before
// candidates whose rows do not, and one row, the whole input, goes first
// where no stride shows rows, or where the input is one ramp that wraps at
// the top of its range; rows the same to the byte that fill the input go
// first even where the search was `sure`. Where no rows fill the input
// and `short_headers`, rows that fill it past a header of a few bytes are
// looked for too (not in a part of an input cut where a header was
// thought to end, which the cut may have missed by as much). At most `top`
// candidates.
SearchResult with_whole_rows(const ProbeInput& input, const KnownFacts& known, SearchResult found,
                             std::size_t top, bool sure, bool short_headers);

}  // namespace layout_search
