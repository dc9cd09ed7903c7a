#include "probe/confidence.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "probe/doubled_bytes.h"

namespace layout_search {
namespace {

// Fewer samples or rows than these show an image by chance too often.
constexpr double kTrustedSamples = 1600.0;
constexpr double kTrustedRows = 32.0;
constexpr double kTrustedWidth = 16.0;
// The trust in rows followed by bytes that are not theirs.
constexpr double kTrailerTrust = 0.85;
// A header of zeros whose length is a multiple of this is likelier its own.
constexpr int kRoundHeaderBits = 8;
// The trust in a header of zeros that black rows may share.
constexpr double kZeroHeaderTrust = 0.8;
// The trust in padding of zeros, which a black border beside it would
// lengthen unseen.
constexpr double kZeroPaddingTrust = 0.85;
// Rows looked at for zero columns at both edges, at most and at least.
constexpr std::uint64_t kMarginRows = 64;
constexpr std::uint64_t kLeastMarginRows = 8;
// A header whose last bytes step to the image's first row no more than this
// much more than the image's rows step to each other is likelier image, and
// the trust in it; a header shorter than this is too short to judge.
constexpr double kLikeImage = 1.5;
constexpr double kImageHeaderTrust = 0.6;
constexpr std::uint64_t kLeastHeaderJudged = 16;
// Random bytes step from one to the next by 85 on average; an edge column
// stepping by more than this, over this many rows (at least the second),
// is noise, and the trust in a layout whose samples take it in.
constexpr std::uint64_t kNoiseStep = 50;
constexpr std::uint64_t kEdgeRows = 64;
constexpr std::uint64_t kLeastEdgeRows = 8;
constexpr double kNoisyEdgeTrust = 0.7;
// Inputs whose length is a multiple of this may end with zeros that pad
// them to a block's end.
constexpr std::uint64_t kBlock = 512;
// Padding bytes that step from one to the next by less than this on average
// in a row are smooth there, by more than kNoiseStep rough; padding at least
// this long is judged, over at most kPaddingRows rows, and where at least
// kMixedShare of them are smooth and as many rough, the trust in it.
constexpr double kSmoothStep = 16.0;
constexpr std::uint32_t kLeastPaddingJudged = 4;
constexpr std::uint64_t kPaddingRows = 64;
constexpr double kMixedShare = 0.25;
constexpr double kMixedPaddingTrust = 0.8;
// Rows of fewer samples than this whose samples step to the next row this
// many times more than to their neighbour in the row, and the trust in them;
// the same for slices of fewer rows than kTrustedRows.
constexpr std::uint32_t kNarrowWidth = 32;
constexpr double kRowsApart = 2.0;
constexpr double kNarrowSmoothTrust = 0.7;
// Rows whose samples step this many times as far to the next row as to the
// next row shifted a little are clearly less alike, and the trust in them.
constexpr double kClearlyLessAlike = 1.15;
constexpr double kNoDipTrust = 0.7;
// The trust in one-byte samples that come in equal pairs, which two-byte
// samples read as well.
constexpr double kDoubledTrust = 0.5;

// Whether the header of `layout` is zeros from the input's start for at
// least one row, so that its last rows could as well be the image's black
// ones; or zeros before a first row all zeros, which could as well be
// header, whatever the header's size.
bool zero_header(const ProbeInput& input, const Layout& layout) {
  const std::uint64_t stride = layout.stride();
  if (layout.headerskip == 0 || layout.headerskip > input.kept) return false;
  const auto end = static_cast<std::size_t>(layout.headerskip);
  const auto zero = [](std::uint8_t b) { return b == 0; };
  if (!std::all_of(input.data, input.data + end, zero)) return false;
  if (end + stride <= input.kept && std::all_of(input.data + end, input.data + end + stride, zero))
    return true;
  return layout.headerskip >= stride && std::countr_zero(layout.headerskip) < kRoundHeaderBits;
}

// Whether the padding of `layout` is zeros in the first rows that the
// input holds, so that black columns at the image's edge would look the same.
bool zero_padding(const ProbeInput& input, const Layout& layout) {
  if (layout.rowskip == 0) return false;
  constexpr std::uint64_t kRowsLookedAt = 8;
  const std::uint64_t stride = layout.stride();
  const std::uint64_t image_bytes = stride - layout.rowskip;
  bool seen = false;
  for (std::uint64_t row = 0; row < std::min<std::uint64_t>(layout.height, kRowsLookedAt); ++row) {
    const std::uint64_t from = layout.headerskip + row * stride + image_bytes;
    if (from + layout.rowskip > input.kept) break;
    const std::uint8_t* padding = input.data + from;
    if (!std::all_of(padding, padding + layout.rowskip, [](std::uint8_t b) { return b == 0; }))
      return false;
    seen = true;
  }
  return seen;
}

// Whether the first and the last sample of rows spread through `layout`
// are all zeros: a margin of zeros on both sides, as around a body in a
// scan, among which padding would hide unseen, so that where the rows are
// cut into image and padding is the reading's guess.
bool zero_margins(const ProbeInput& input, const Layout& layout) {
  if (layout.width < 2 || layout.height == 0) return false;
  const std::uint64_t stride = layout.stride();
  const std::uint64_t rows = std::min<std::uint64_t>(layout.height, kMarginRows);
  const std::uint64_t step = layout.height / rows;
  const std::uint64_t last = (std::uint64_t{layout.width} - 1) * layout.bpp;
  std::uint64_t seen = 0;
  for (std::uint64_t i = 0; i < rows; ++i) {
    const std::uint64_t from = layout.headerskip + i * step * stride;
    if (from + last + layout.bpp > input.kept) break;
    const std::uint8_t* row = input.data + from;
    for (std::uint64_t b = 0; b < layout.bpp; ++b) {
      if (row[b] != 0 || row[last + b] != 0) return false;
    }
    ++seen;
  }
  return seen >= kLeastMarginRows;
}

// Whether the last bytes of the header of `layout` are as like the bytes a
// stride on, in the image's first row, as the image's rows are like each
// other: rows that the header cuts into, as when rows were aligned to an end
// that is not the image's.
bool header_like_image(const ProbeInput& input, const Layout& layout) {
  const std::uint64_t stride = layout.stride();
  const std::uint64_t n = std::min<std::uint64_t>(layout.headerskip, stride);
  if (n < kLeastHeaderJudged || layout.headerskip + 3 * stride > input.kept) return false;
  const std::uint8_t* start = input.data + layout.headerskip;
  // Zeros are judged as a header of zeros is.
  if (std::all_of(start - n, start, [](std::uint8_t b) { return b == 0; })) return false;
  auto mean_step = [stride](const std::uint8_t* from, std::uint64_t count) {
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < count; ++i)
      sum += static_cast<std::uint64_t>(std::abs(from[i] - from[i + stride]));
    return static_cast<double>(sum) / static_cast<double>(count);
  };
  const double across = mean_step(start - n, n);
  const double within = mean_step(start, n);
  return across <= kLikeImage * within + 1.0;
}

// Whether the first or the last sample of the rows of `layout` steps from
// row to row as random bytes do, in its high byte: padding of noise read as
// a sample, where an image's edge is as smooth as the rest of it.
bool edge_is_noisy(const ProbeInput& input, const Layout& layout) {
  if (layout.width < 2) return false;
  const std::uint64_t stride = layout.stride();
  const std::uint64_t high = layout.bpp == 2 && layout.littleendian ? 1 : 0;
  const std::uint64_t rows =
      std::min<std::uint64_t>(kEdgeRows, layout.height > 0 ? layout.height - 1 : 0);
  if (rows < kLeastEdgeRows) return false;
  for (const std::uint64_t column : {std::uint64_t{0}, std::uint64_t{layout.width} - 1}) {
    const std::uint64_t at = layout.headerskip + column * layout.bpp + high;
    if (at + rows * stride + 1 > input.kept) return false;
    std::uint64_t sum = 0;
    for (std::uint64_t r = 0; r < rows; ++r)
      sum += static_cast<std::uint64_t>(
          std::abs(input.data[at + r * stride] - input.data[at + (r + 1) * stride]));
    if (sum > kNoiseStep * rows) return true;
  }
  return false;
}

// Whether the last row of `layout` is zeros, and the input ends with it (or
// with its samples, its padding missing) at a block's end: zeros that pad a
// file to its block look the same as the image's black last rows, so the
// rows' end is the reading's guess.
bool zeros_to_block_end(const ProbeInput& input, const Layout& layout) {
  if (layout.trailing > 0 || layout.height < 2 || input.size % kBlock != 0) return false;
  const auto missing = static_cast<std::uint64_t>(-layout.trailing);
  const std::uint64_t last_row = layout.stride() - std::min(missing, layout.stride());
  if (input.kept != input.size || last_row == 0 || last_row > input.kept) return false;
  const std::uint8_t* end = input.data + input.kept;
  return std::all_of(end - last_row, end, [](std::uint8_t b) { return b == 0; });
}

// Whether the padding of `layout` is smooth in some of the rows looked at
// and as rough as noise in others: padding is of one kind throughout, and
// rows half as long as the image's take image for their padding in every
// other row.
bool padding_mixed(const ProbeInput& input, const Layout& layout) {
  if (layout.rowskip < kLeastPaddingJudged) return false;
  const std::uint64_t stride = layout.stride();
  const std::uint64_t image_bytes = stride - layout.rowskip;
  const std::uint64_t rows = std::min<std::uint64_t>(layout.height, kPaddingRows);
  std::uint64_t smooth = 0;
  std::uint64_t rough = 0;
  std::uint64_t seen = 0;
  for (std::uint64_t row = 0; row < rows; ++row) {
    const std::uint64_t from = layout.headerskip + row * stride + image_bytes;
    if (from + layout.rowskip > input.kept) break;
    const std::uint8_t* padding = input.data + from;
    std::uint64_t sum = 0;
    for (std::uint32_t i = 1; i < layout.rowskip; ++i)
      sum += static_cast<std::uint64_t>(std::abs(padding[i] - padding[i - 1]));
    const double step = static_cast<double>(sum) / (layout.rowskip - 1);
    if (step < kSmoothStep) ++smooth;
    if (step > static_cast<double>(kNoiseStep)) ++rough;
    ++seen;
  }
  const double least = kMixedShare * static_cast<double>(seen);
  return seen >= kLeastEdgeRows && static_cast<double>(smooth) >= least &&
         static_cast<double>(rough) >= least;
}

// Whether the samples of `layout` step to the next row several times as far
// as to their neighbour in the row: one long smooth row cut short makes
// rows alike enough, where an image's rows are about as alike as its
// columns.
bool rows_far_apart(const ProbeInput& input, const Layout& layout) {
  if (layout.width < 2 || layout.height < 2) return false;
  const std::uint64_t stride = layout.stride();
  const std::uint64_t high = layout.bpp == 2 && layout.littleendian ? 1 : 0;
  const std::uint64_t rows = std::min<std::uint64_t>(layout.height - 1, kEdgeRows);
  std::uint64_t across = 0;
  std::uint64_t along = 0;
  std::uint64_t seen = 0;
  for (std::uint64_t r = 0; r < rows; ++r) {
    const std::uint64_t from = layout.headerskip + r * stride + high;
    if (from + stride + std::uint64_t{layout.width} * layout.bpp > input.kept) break;
    const std::uint8_t* row = input.data + from;
    for (std::uint64_t x = 0; x < layout.width; ++x) {
      const std::uint64_t at = x * layout.bpp;
      across += static_cast<std::uint64_t>(std::abs(row[at] - row[at + stride]));
      if (x > 0) along += static_cast<std::uint64_t>(std::abs(row[at] - row[at - layout.bpp]));
    }
    ++seen;
  }
  if (seen < kLeastEdgeRows || across == 0) return false;
  const double per_across = static_cast<double>(across) / layout.width;
  const double per_along = static_cast<double>(along) / (layout.width - 1);
  return per_across > kRowsApart * per_along;
}

// Adds to `steps` how much each sample of the row at `row` from `first` up
// to `last` differs from the one below it, and from the ones `shift` bytes
// either side of that: a loop for each way of reading a sample, with no
// branch a sample, also built for AVX2 and AVX-512 (x86-64-v4) and picked
// when the processor has it.
template <std::uint32_t kBpp, bool kLittle>
[[gnu::always_inline]] inline void add_edge_steps(const std::uint8_t* __restrict row,
                                                  std::uint64_t stride, std::uint64_t shift,
                                                  std::uint64_t first, std::uint64_t last,
                                                  std::uint64_t (&steps)[3]) {
  const auto sample = [](const std::uint8_t* at) {
    if constexpr (kBpp == 1) return static_cast<int>(at[0]);
    if constexpr (kLittle) return at[0] | at[1] << 8;
    return at[0] << 8 | at[1];
  };
  std::uint64_t below = 0;
  std::uint64_t left = 0;
  std::uint64_t right = 0;
  for (std::uint64_t x = first; x < last; ++x) {
    const std::uint8_t* at = row + x * kBpp;
    const int here = sample(at);
    below += static_cast<std::uint64_t>(std::abs(here - sample(at + stride)));
    left += static_cast<std::uint64_t>(std::abs(here - sample(at + stride - shift)));
    right += static_cast<std::uint64_t>(std::abs(here - sample(at + stride + shift)));
  }
  steps[0] += below;
  steps[1] += left;
  steps[2] += right;
}

using EdgeStepsFunction = void (*)(const std::uint8_t*, std::uint64_t, std::uint64_t, std::uint64_t,
                                   std::uint64_t, std::uint64_t (&)[3]);

#define GRAVLIN_EDGE_STEPS(name, bpp, little)                                                  \
  __attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void name(               \
      const std::uint8_t* row, std::uint64_t stride, std::uint64_t shift, std::uint64_t first, \
      std::uint64_t last, std::uint64_t(&steps)[3]) {                                          \
    add_edge_steps<bpp, little>(row, stride, shift, first, last, steps);                       \
  }
GRAVLIN_EDGE_STEPS(edge_steps_8, 1, false)
GRAVLIN_EDGE_STEPS(edge_steps_16_big, 2, false)
GRAVLIN_EDGE_STEPS(edge_steps_16_little, 2, true)
#undef GRAVLIN_EDGE_STEPS

// Whether the rows of `layout` are clearly less alike than each row and the
// next shifted by two samples one way: a stride near the rows' own then
// passes for it, where a picture too rough or too faint for its rows to
// show leaves the choice to the bytes around it. Not for a colour mosaic,
// whose rows are of other colours than the next ones, nor for padded rows,
// whose padding shows their stride.
bool rows_alike_elsewhere(const ProbeInput& input, const Layout& layout) {
  constexpr std::uint64_t kShift = 2;
  if (layout.mosaic || layout.rowskip != 0 || layout.width < 4 * kShift || layout.height < 2)
    return false;
  const std::uint64_t stride = layout.stride();
  const std::uint64_t rows = std::min<std::uint64_t>(layout.height - 1, kEdgeRows);
  const std::uint64_t shift = kShift * layout.bpp;
  const EdgeStepsFunction add_steps = layout.bpp == 1       ? edge_steps_8
                                      : layout.littleendian ? edge_steps_16_little
                                                            : edge_steps_16_big;
  std::uint64_t steps[3] = {0, 0, 0};
  std::uint64_t seen = 0;
  for (std::uint64_t r = 0; r < rows; ++r) {
    const std::uint64_t from = layout.headerskip + r * stride;
    if (from + 2 * stride > input.kept) break;
    add_steps(input.data + from, stride, shift, kShift, layout.width - kShift, steps);
    ++seen;
  }
  if (seen < kLeastEdgeRows || steps[0] == 0) return false;
  return static_cast<double>(steps[0]) >
         kClearlyLessAlike * static_cast<double>(std::min(steps[1], steps[2]));
}

// Whether the one-byte samples of `layout` come in equal pairs in every row
// looked at: two-byte samples that hold one byte twice (v x 257), read a
// byte at a time, the same picture at twice the width.
bool doubled_samples(const ProbeInput& input, const Layout& layout) {
  if (layout.bpp != 1 || layout.width < 2 || layout.height == 0) return false;
  const std::uint64_t stride = layout.stride();
  const std::uint64_t rows = std::min<std::uint64_t>(
      layout.height,
      (input.kept - std::min<std::uint64_t>(input.kept, layout.headerskip)) / stride);
  if (rows == 0) return false;
  const auto first_row = static_cast<std::size_t>(layout.headerskip);
  return equal_byte_pairs(input.data, first_row, stride, rows, layout.width / 2) ||
         equal_byte_pairs(input.data, first_row + 1, stride, rows, (layout.width - 1) / 2);
}

}  // namespace

double layout_trust(const ProbeInput& input, const Layout& layout) {
  const double samples = static_cast<double>(layout.width) * layout.height;
  // A row of a smooth picture, or a ramp, cut anywhere makes rows alike:
  // a few hundred samples say little of their rows.
  double trust = std::min(1.0, samples / kTrustedSamples);
  trust *= std::min(1.0, std::sqrt(layout.height / kTrustedRows));
  trust *= std::min(1.0, std::sqrt(layout.width / kTrustedWidth));
  if (zero_header(input, layout)) trust *= kZeroHeaderTrust;
  if (zero_padding(input, layout) || zero_margins(input, layout)) trust *= kZeroPaddingTrust;
  if (header_like_image(input, layout)) trust *= kImageHeaderTrust;
  if (edge_is_noisy(input, layout)) trust *= kNoisyEdgeTrust;
  // Rows that do not end with the input leave where they start to a seam
  // or to the trailer's end, which a few bytes may mislead.
  if (layout.trailing > 0) trust *= kTrailerTrust;
  if (padding_mixed(input, layout)) trust *= kMixedPaddingTrust;
  if (doubled_samples(input, layout)) trust *= kDoubledTrust;
  if (layout.width < kNarrowWidth && rows_far_apart(input, layout)) trust *= kNarrowSmoothTrust;
  return trust;
}

double slices_trust(const ProbeInput& input, const Layout& layout) {
  if (layout.slices < 2 || layout.height / layout.slices >= kTrustedRows) return 1.0;
  return rows_far_apart(input, layout) ? kNarrowSmoothTrust : 1.0;
}

double placed_trust(const ProbeInput& input, const Layout& layout) {
  double trust = rows_alike_elsewhere(input, layout) ? kNoDipTrust : 1.0;
  if (zeros_to_block_end(input, layout)) trust *= kTrailerTrust;
  return trust;
}

}  // namespace layout_search
