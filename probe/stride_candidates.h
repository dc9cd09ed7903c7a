// The strides worth scoring, from the lags at which bytes repeat: the
// deepest dips of the profile, the parts of them whose multiples dip with
// them, and dips that stand alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "probe/lag_profile.h"
#include "probe/layout.h"

namespace layout_search {

// A stride worth a closer look, and whether only its own dip speaks for it,
// its multiples not dipping with it.
struct StrideCandidate {
  std::size_t stride = 0;
  bool lone = false;
};

// Whether rows of `stride` bytes agree with what is known of the layout.
bool stride_allowed(std::size_t stride, const KnownFacts& known, std::uint64_t size);

// Strides worth a closer look: the deepest dips of the profile, with the
// lags that divide them (twice the stride dips too), within what is known;
// `dips` holds the profile's lag_dips.
std::vector<StrideCandidate> stride_candidates(const LagProfile& profile,
                                               const std::vector<double>& dips,
                                               const KnownFacts& known, std::uint64_t size);

// The strides worth scoring in the stretch where the picture is: only those
// whose rows show at their own lag or twice it (on a page of sparse text,
// any narrow reading looks smooth to the image score), and the deepest dips
// themselves, as the rows of text are alike only a few lines apart and so
// the multiples of their stride hardly dip.
std::vector<StrideCandidate> sharp_strides(const LagProfile& profile,
                                           const std::vector<double>& dips, const KnownFacts& known,
                                           std::vector<StrideCandidate> strides);

// The strides of a page of sparse ink, added to `strides`: the lags at
// which ink meets ink in the three bytes below far more often than usual,
// as strokes do in the next row, so that the multiples of their stride
// hardly dip.
std::vector<StrideCandidate> ink_strides(const LagProfile& profile, const KnownFacts& known,
                                         std::uint64_t size, std::vector<StrideCandidate> strides);

// The stride of rows padded with zeros on a page too rough from byte to
// byte for its lags to show them: the runs of zeros, rare in such bytes,
// end a stride apart, each row's padding a row after the last's. None
// where the runs are too few or end at no one distance from the last.
std::optional<std::size_t> zero_run_stride(const unsigned char* data, std::size_t begin,
                                           std::size_t end, const KnownFacts& known,
                                           std::uint64_t size);

// The stride of rows padded with zeros in a picture of sparse dots on
// black, whose runs of zeros run on into the padding at either end: the
// one run of two byte columns or more zero in every one of many rows, at
// most half of each, the other columns each holding some other byte, and
// most bytes zeros. At a stride a byte off the padding drifts through
// every column; at a whole number of strides it makes several such runs.
// The least stride with such a run of zeros, where it is the one run;
// none where it is not (a dark picture's black borders, the zero high
// bytes of dark two-byte samples), or where there is none.
std::optional<std::size_t> zero_column_stride(const unsigned char* data, std::size_t begin,
                                              std::size_t end, const KnownFacts& known,
                                              std::uint64_t size);

// The stride of rows of a two-level picture (bytes of 0 and 255 only, a
// mask's) padded with noise: the one run of byte columns holding other
// values in some of many rows, at most half of each, the others 0 and 255
// in every row. At a stride a byte off the noise drifts through every
// column. The least stride with a column of 0 and 255 alone, where the
// others are one run; none where they are not, or where there is none.
std::optional<std::size_t> noise_column_stride(const unsigned char* data, std::size_t begin,
                                               std::size_t end, const KnownFacts& known,
                                               std::uint64_t size);

}  // namespace layout_search
