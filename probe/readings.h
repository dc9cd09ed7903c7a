// The ways to read rows of a stride, found from its byte columns: the bytes
// a sample and their order, where a row starts and which bytes are padding;
// and the signs in the columns that speak against a reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "probe/column_stats.h"
#include "probe/header_text.h"
#include "probe/layout.h"

namespace layout_search {

// One way to read rows of a stride: relative to the analysis window's start,
// where a row starts (`phase`), and what is padding.
struct Reading {
  std::uint32_t bpp = 1;
  bool littleendian = false;
  std::size_t phase = 0;  // offset of a row start from the window's start, below the stride
  std::uint32_t padding = 0;
  double prior = 0.0;           // added to the score: how much less likely this reading is
  bool border_instead = false;  // constant columns read as image rather than padding
  // The padding left out of the image score: the same for a border as for
  // the padding it could be, so that only the prior tells the two apart.
  std::uint32_t scored_padding = 0;
  bool by_structure = false;  // the phase from the padding's columns, not the input's end

  // The bytes at the end of each row that the scores leave out.
  std::uint32_t unscored() const { return padding > scored_padding ? padding : scored_padding; }
};

// The readings of a stride that agree with what is known.
std::vector<Reading> readings_of(const ColumnStats& stats, std::size_t stride,
                                 const KnownFacts& known, std::uint64_t size, std::size_t begin);

// What a text header says of the layout, as priors on the readings of a
// stride: a reading of another sample size or byte order is less likely,
// one of the stated width likelier, and where the stated width splits the
// stride otherwise than a reading does, that split is read too.
void follow_stated(std::vector<Reading>& readings, const ColumnStats& stats, std::size_t stride,
                   const StatedLayout& stated, const KnownFacts& known);

// Whether the rows of a reading start with what is likelier padding of the
// row before than image: zeros (with no padding of the reading's own to be
// the padding instead), a first sample all zeros or all noise, or the
// constant of the padding going on into the first sample. Such a reading
// cuts the padding in the wrong place, or needs a border besides.
bool starts_like_padding(const ColumnStats& stats, std::size_t stride, const Reading& reading);

// Whether the long run of zeros a reading takes for padding goes on into
// its rows' first sample: zeros on both sides of where it cuts the rows
// are a margin around the picture (as around a body in a scan) likelier
// than padding that happens to meet a margin of the image's own.
bool zero_margin_as_padding(const ColumnStats& stats, std::size_t stride, const Reading& reading);

// The shortest whole part of the stride after each of whose multiples inside
// the row the reading's padding comes again, the same bytes of one value as
// long: rows read several at a time, their padding between them. 0 where
// there is none.
std::size_t padding_repeats_inside(const ColumnStats& stats, std::size_t stride,
                                   const Reading& reading);

// Whether the zeros that start the rows of a reading of two-byte samples,
// low byte first, end inside a sample: a low byte that stays zero under a
// high byte that changes is no sample, but padding read one byte off.
bool zeros_end_in_low_byte(const ColumnStats& stats, std::size_t stride, const Reading& reading);

// For a reading of two-byte samples: how rough the bytes it takes for high
// bytes are against those it takes for low bytes, by the median difference
// from the byte below (the mean, where most bytes never change). Samples
// of more than 8 bits change in their low byte far more than in their high
// byte, so this is far below 1 when the reading is right; near 1 for
// one-byte samples read in pairs, and above 1 for the wrong byte order.
double high_over_low(const ColumnStats& stats, std::size_t stride, const Reading& reading);

// Whether the last or the first sample of the rows of a reading, `width`
// samples a row, is noise in its high byte (in which an image is smooth).
bool edge_is_noise(const ColumnStats& stats, std::size_t stride, const Reading& reading,
                   std::uint32_t width);

}  // namespace layout_search
