// Colour sensors' dumps: one sample a site through a 2 x 2 colour filter.
// Beside and below, a site's neighbour is of another colour; its like
// neighbours lie two columns and two rows away, so that is where a mosaic
// read at the stride of one sensor row is as smooth as a photograph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "probe/candidate.h"
#include "probe/column_stats.h"
#include "probe/layout.h"
#include "probe/probe_input.h"
#include "probe/readings.h"

namespace layout_search {

// How a reading's samples differ from those one and two columns on and one
// and two rows down, and from samples `far_bytes` on (twice, as the image
// score counts them): sums over the same samples.
struct NeighbourSums {
  double right1 = 0.0;
  double right2 = 0.0;
  double down1 = 0.0;
  double down2 = 0.0;
  double far = 0.0;
  // By site of the 2 x 2 cell, (row % 2) * 2 + column % 2: differences
  // from the like neighbours, from a far sample of the same site, and the
  // least and largest sample.
  double like[4] = {0.0, 0.0, 0.0, 0.0};
  double like_far[4] = {0.0, 0.0, 0.0, 0.0};
  int least[4] = {65535, 65535, 65535, 65535};
  int largest[4] = {0, 0, 0, 0};
  double total[4] = {0.0, 0.0, 0.0, 0.0};  // the sum of the site's samples
  std::size_t count[4] = {0, 0, 0, 0};     // and their number
  bool sites_far = false;   // far samples of the same site are far enough to judge by
  std::size_t samples = 0;  // samples summed
};

// The sums over `rows` rows of `width` samples from `first_row` on, `stride`
// bytes apart, leaving out the columns that `stats` shows all zeros (a row
// starting at its column `column_origin`), as the image score does; at
// most `most_rows` rows, spread over them, of `most_columns` samples from
// the middle.
NeighbourSums neighbour_sums(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                             std::size_t rows, std::uint32_t width, std::uint32_t bpp,
                             bool littleendian, std::size_t far_bytes, const ColumnStats& stats,
                             std::size_t column_origin, std::size_t most_rows = 96,
                             std::size_t most_columns = 2048);

// The image score of a 2 x 2 mosaic's like neighbours, when the sums show
// one: samples far rougher against the next column and the next row than
// against the second of each, and every site of the cell as smooth against
// its like neighbours and of a like range, as colours are (two-byte samples
// read a byte at a time, in rows of an odd stride, have a cell of high and
// low bytes). A negative value when they show none.
double mosaic_score(const NeighbourSums& sums);

// The fewest rows of a whole input that may be a mosaic's: a few rows of a
// gray picture may jump both ways by chance.
inline constexpr std::uint64_t kFewestMosaicRows = 16;

// The mosaic score of a reading (as neighbour_sums takes it), or a
// negative value when it is none; a few samples first tell most readings,
// which are none, with a wider margin and at a fraction of the cost.
double reading_mosaic_score(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                            std::size_t rows, std::uint32_t width, std::uint32_t bpp,
                            bool littleendian, std::size_t far_bytes, const ColumnStats& stats,
                            std::size_t column_origin);

// Whether the medians of the four sites of a reading's 2 x 2 cell show a
// colour filter's: two sites on a diagonal alike (green), the other two
// each far from them, by many times what their medians may differ by
// chance and by several of the samples' least steps. A sensor's dark
// background, noise but for its black level and its colours' gains, shows
// its cell so when the samples' neighbours do not. Rows read two at a
// time, or half a row at a time, show no steps from row to row. The
// reading as neighbour_sums takes it, its rows' samples from the middle.
bool median_cell(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                 std::size_t rows, std::uint32_t width, std::uint32_t bpp, bool littleendian);

// Makes a reading of a stride twice that of a reading of the same sample
// size whose sites' medians show a cell (median_cell), less likely where
// its own show none: it reads a sensor's rows two at a time. `cell` says,
// for each candidate, whether its medians show a cell (1) or none (0), or
// that they were not looked at (-1).
void demote_cell_less(std::vector<Candidate>& candidates, const std::vector<int>& cell);

// Which diagonal of a mosaic's 2 x 2 cell holds its green sites, counting
// from the layout's first row and column: the one of brighter sites (a
// sensor sees green brightest), when the two differ enough to tell.
// "RGGB or BGGR", "GRBG or GBRG", or empty when they do not.
std::string green_diagonal(const ProbeInput& input, const Layout& layout);

// Appends to the first `count` readings of a stride the same rows read with
// no padding, for those with padding that no reading reads so already.
void add_unpadded(std::vector<Reading>& readings, std::size_t count);

// Appends to the first `count` readings of a stride, for those whose
// padding is not constant, the same rows with less padding, where the
// padding's first samples are smooth against the row two on: a mosaic's
// last columns differ from the row below by its colours, as much as noise
// does, and from the row two on as little as image does; such a reading
// is made less likely. Also the same rows with more padding, where the
// samples before it are as rough against the row two on as noise; and rows
// with none, or all image, that start with such noise, from where it ends,
// padded with it (the last row's padding cut off). `rows` rows of `stride`
// bytes from `begin` on show them.
void add_mosaic_padding(std::vector<Reading>& readings, std::size_t count, const std::uint8_t* data,
                        std::size_t begin, std::size_t stride, std::size_t rows,
                        const ColumnStats& stats);

// Makes the readings of a stride twice that of a mosaic reading, of one-byte
// samples or of two-byte ones that never carry (one-byte pairs), less
// likely where the mosaic scores better: they read two sensor rows as one.
// Also a mosaic reading of half the stride of another of its sample size:
// it reads half a sensor row as one.
void demote_row_pairs(std::vector<Candidate>& candidates);

// The header's length for a mosaic's rows (`c`, rows starting at `first`
// plus whole strides), judged on pairs of rows: a row's neighbour a stride
// on is of other colours and may look as unlike it as noise, the one two
// rows on is of its own.
std::uint64_t mosaic_header_length(const ProbeInput& input, const Candidate& c, std::size_t first,
                                   std::size_t text_end);

// A mosaic's green sites lie a row and a column off each other, so that
// the strides a sample either side of a dark sensor's rows may read it as
// smoothly as a gray picture, and its own, whose neighbours below are of
// other colours, far worse. Where the first two of `layouts` are such a
// pair of no mosaic, the stride between them is searched alone and its
// first reading, where that is a mosaic, comes first (or is moved up to
// first), the pair after it, the confidences staying in their places: a
// gray picture's own stride reads smoother than the strides beside it, a
// sensor's reads worse. Whether the search found one.
bool offer_row_between(const ProbeInput& input, const KnownFacts& known,
                       std::vector<Layout>& layouts);

// A mosaic read two sensor rows at a time, or its bytes two at a time, may
// come first as a picture of no mosaic, or as a weak mosaic, with the
// sensor's own rows nowhere among the next: its like neighbours lie a whole
// cell off in such readings. Where the first of `layouts` is no sure
// mosaic, the first of the first three that is no mosaic and whose rows
// halved, or whose two-byte samples read as bytes, show a colour filter's
// cell in their sites' medians (median_cell) or in their like neighbours
// (reading_mosaic_score) has that reading offered
// third: the first two keep their places, and a reading found further down
// is moved up.
void offer_cell_reading(const ProbeInput& input, const KnownFacts& known,
                        std::vector<Layout>& layouts);

// The words of a layout's reason that name its mosaic, or empty.
std::string mosaic_reason(const Layout& layout);

}  // namespace layout_search
