#include "probe/mosaic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "probe/header_search.h"
#include "probe/image_score.h"
#include "probe/layout_limits.h"
#include "probe/neighbour_rows.h"

namespace layout_search {
namespace {

// The rows and samples a row that tell most readings from a mosaic's, with
// a wider margin.
constexpr std::size_t kQuickRows = 8;
constexpr std::size_t kQuickColumns = 2048;
constexpr double kQuickJump = 0.97;
constexpr double kQuickRough = 0.9;
// The fewest samples of those rows that tell: a narrow picture's few rows
// may jump less than a colour's step by chance, and its whole reading
// costs little.
constexpr std::size_t kQuickSamples = 2048;
// A mosaic's samples differ from the next column's and the next row's by
// the colours as well as the picture: far more than from the second's.
constexpr double kColourJump = 0.9;
// Looser where the sites' means step by the colours: at least this much of
// the mean difference between neighbours.
constexpr double kLooseJump = 1.0;
constexpr double kSiteStep = 0.3;
// The roughest that a site of the cell may be against its like neighbours,
// and how many times narrower its range than the widest site's at most.
constexpr double kRoughSite = 0.8;
constexpr int kNarrowSite = 12;
// The fewest samples that tell a mosaic.
constexpr std::size_t kFewestSamples = 256;
// The rows that tell a mosaic's columns from noise padding, at most, and
// how much a byte of image differs from the byte two rows on at most:
// random bytes differ by 85 on average.
constexpr std::size_t kPaddingRows = 64;
constexpr double kSmoothTwoRows = 40.0;
// How much less likely a reading is whose padding starts with such image.
constexpr double kImageAsPadding = 0.02;
// How much less likely rows are whose last row's padding is cut off.
constexpr double kCutPadding = 0.006;
// How much a byte of noise differs from the byte two rows on at least.
constexpr double kNoiseTwoRows = 60.0;
// How much less likely a mosaic reading of half a sensor row is.
constexpr double kHalfRows = 0.05;
// How much less likely a reading of two sensor rows as one row is.
constexpr double kRowPairs = 0.1;
// How much less likely pairs of one-byte samples read as two-byte ones
// are, in rows of whole pairs of sensor rows.
constexpr double kBytePairRows = 0.3;
// How much less likely rows are read with no padding than with the
// padding their columns show.
constexpr double kUnpadded = 0.01;
// Rows and samples a row whose sites' medians tell a cell, at most; the
// fewest samples a site that do; how many times their error by chance the
// other sites' medians must be from the greens', and how many times as far
// as the greens are from each other.
constexpr std::size_t kCellRows = 64;
constexpr std::size_t kCellColumns = 1024;
// The few looked at first, by the medians' order alone.
constexpr std::size_t kQuickCellRows = 8;
constexpr std::size_t kQuickCellColumns = 256;
constexpr std::size_t kCellSamples = 256;
constexpr double kCellChance = 12.0;
constexpr double kCellGreens = 3.0;
// How many of the samples' least steps the other sites must be from the
// greens at least.
constexpr double kCellQuanta = 3.0;
// How much less likely a reading of rows two at a time or by halves is,
// beside one whose sites' medians show a cell.
constexpr double kCellLess = 0.1;
// Rows and samples a row that tell the green diagonal, at most.
constexpr std::size_t kGreenRows = 512;
constexpr std::size_t kGreenColumns = 4096;
// How far apart the two diagonals' brightness, and their sites' likeness
// to each other, must be for either to tell.
constexpr double kBrighter = 0.02;
constexpr double kAlike = 0.05;
// How much a header's row of noise steps at least, between bytes of the
// same colour: random bytes step by 85 on average.
constexpr double kNoiseStep = 50.0;
// How much less alike than an image's rows a header's last row is at least.
constexpr double kLikeRows = 2.0;

const char* const kGreenOnMain = "GRBG or GBRG";  // green at the first site of the first row
const char* const kGreenOffMain = "RGGB or BGGR";

// The mean difference between the samples of the rows of `layout` that
// start at `a` and `b`, or a negative value when the input ends first.
double row_difference(const ProbeInput& input, const Layout& layout, std::uint64_t a,
                      std::uint64_t b) {
  const std::uint64_t bytes = std::uint64_t{layout.width} * layout.bpp;
  if (layout.width == 0 || std::max(a, b) + bytes > input.kept) return -1.0;
  double sum = 0.0;
  for (std::uint64_t at = 0; at < bytes; at += layout.bpp) {
    const auto x =
        static_cast<int>(sample_at(input.data + a + at, layout.bpp, layout.littleendian));
    const auto y =
        static_cast<int>(sample_at(input.data + b + at, layout.bpp, layout.littleendian));
    sum += std::abs(x - y);
  }
  return sum / layout.width;
}

// Whether the means of the cell's sites differ from the next column's and
// the next row's site by much of the mean difference between neighbours
// that way, as a sensor's colours do and a gray picture's sites do not.
bool colours_step(const NeighbourSums& sums) {
  double mean[4];
  for (int site = 0; site < 4; ++site) {
    if (sums.count[site] == 0) return false;
    mean[site] = sums.total[site] / static_cast<double>(sums.count[site]);
  }
  const auto n = static_cast<double>(sums.samples);
  const double across = (std::abs(mean[0] - mean[1]) + std::abs(mean[2] - mean[3])) / 2.0;
  const double down = (std::abs(mean[0] - mean[2]) + std::abs(mean[1] - mean[3])) / 2.0;
  return across >= kSiteStep * sums.right1 / n && down >= kSiteStep * sums.down1 / n;
}

// Whether the row of `layout` that starts at `at`, rows `stride` bytes
// apart, is a header's: one byte of padding all along, or bytes that step
// as noise does, judged on the high bytes against those of the same colour
// two samples on and two rows down.
bool header_row(const ProbeInput& input, const Layout& layout, std::uint64_t at,
                std::size_t stride) {
  const std::uint64_t bytes = std::uint64_t{layout.width} * layout.bpp;
  if (layout.width < 4 || at + 2 * stride + bytes > input.kept) return false;
  const std::uint8_t* row = input.data + at;
  const std::uint8_t b = row[0];
  if ((b == 0 || b == ' ' || b == '\n' || b == '\r' || b == '\t') &&
      std::all_of(row, row + bytes, [b](std::uint8_t x) { return x == b; }))
    return true;
  const std::size_t high = layout.bpp == 2 && layout.littleendian ? 1 : 0;
  double across = 0.0;
  double down = 0.0;
  std::size_t count = 0;
  for (std::uint64_t i = high; i + 2 * layout.bpp < bytes; i += layout.bpp) {
    across += std::abs(static_cast<int>(row[i]) - static_cast<int>(row[i + 2 * layout.bpp]));
    down += std::abs(static_cast<int>(row[i]) - static_cast<int>(row[i + 2 * stride]));
    ++count;
  }
  return count > 0 && across > kNoiseStep * static_cast<double>(count) &&
         down > kNoiseStep * static_cast<double>(count);
}

// Whether the sums show a 2 x 2 cell of colours: samples that jump to the
// next column and the next row, as against the second of each, by more than
// `jump` allows (or less, only not smoother, where the sites' means step by
// the colours), and every site of the cell smooth (below `rough`) against
// its like neighbours and of a range like the others'.
bool cell_of_colours(const NeighbourSums& sums, double jump, double rough) {
  // Both ways: rows read two at a time, or two-byte samples read a byte at
  // a time, jump from each column to the next but not from row to row.
  const bool across = sums.right2 < jump * sums.right1;
  const bool down = sums.down2 < jump * sums.down1;
  // A picture rough one way (a narrow one stretched far) or rough in its
  // own right may hide the colours' jumps: the sites' means, which differ
  // by the colours, must then step both ways by much of a neighbour's
  // difference.
  if (!across || !down) {
    const bool loose =
        sums.right2 < kLooseJump * sums.right1 && sums.down2 < kLooseJump * sums.down1;
    if (!loose || !colours_step(sums)) return false;
  }
  int widest = 0;
  for (int site = 0; site < 4; ++site)
    widest = std::max(widest, sums.largest[site] - sums.least[site]);
  for (int site = 0; site < 4; ++site) {
    if (sums.like_far[site] <= 0.0 || sums.like[site] >= rough * sums.like_far[site]) return false;
    if (kNarrowSite * (sums.largest[site] - sums.least[site]) < widest) return false;
  }
  return true;
}

}  // namespace

NeighbourSums neighbour_sums(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                             std::size_t rows, std::uint32_t width, std::uint32_t bpp,
                             bool littleendian, std::size_t far_bytes, const ColumnStats& stats,
                             std::size_t column_origin, std::size_t most_rows,
                             std::size_t most_columns) {
  NeighbourSums sums;
  // Only rows whose far partners are there too.
  const std::size_t reach = far_bytes + std::size_t{width} * bpp;
  rows = rows * stride > reach ? std::min(rows, (rows * stride - reach) / stride) : 0;
  if (rows < 3 || width < 3) return sums;
  const std::size_t use_rows = std::min(rows, most_rows);
  // An odd step, so that rows of both parities, both sites of a column, are
  // looked at.
  const std::size_t step = rows / use_rows - 1 + (rows / use_rows) % 2;
  const std::size_t use_columns = std::min<std::size_t>(width, most_columns);
  const std::size_t column0 = (width - use_columns) / 2;
  // Columns of zeros (padding or a black border) say nothing of the reading.
  std::vector<std::uint8_t> zeros(use_columns);
  // A sample's first and last byte columns, wrapped without a division a
  // sample.
  std::size_t j = (column_origin + column0 * bpp) % stride;
  for (std::size_t c = 0; c < use_columns;
       ++c, j = j + bpp >= stride ? j + bpp - stride : j + bpp) {
    const std::size_t k = j + bpp - 1 >= stride ? j + bpp - 1 - stride : j + bpp - 1;
    zeros[c] = stats.constant[j] != 0 && stats.value[j] == 0 && stats.constant[k] != 0 &&
               stats.value[k] == 0;
  }
  sums.sites_far = far_bytes >= 4 * std::size_t{stride};
  if (use_columns < 3) return sums;
  // The columns each row sums, as masks, and the rows' samples decoded.
  const std::size_t n = use_columns - 2;
  // The columns summed rounded up to whole vectors of the widest lanes, so
  // that every row takes whole steps: those past n are kept by no mask, and
  // their samples are zeros.
  constexpr std::size_t kLanes = 16;
  const std::size_t padded = (n + kLanes - 1) / kLanes * kLanes;
  std::vector<std::int32_t> masks(2 * padded);
  std::int32_t* const keep = masks.data();
  std::int32_t* const keep_odd = masks.data() + padded;
  std::size_t kept = 0;
  std::size_t kept_by_parity[2] = {0, 0};
  for (std::size_t c = 0; c < n; ++c) {
    const bool kept_column = !(zeros[c] || zeros[c + 1] || zeros[c + 2]);
    keep[c] = kept_column ? -1 : 0;
    keep_odd[c] = kept_column && (column0 + c) % 2 == 1 ? -1 : 0;
    kept += kept_column;
    kept_by_parity[(column0 + c) % 2] += kept_column;
  }
  // Rows one after another (a step of one) are each the row below and the
  // second below of the two before: their samples are decoded once, whole,
  // into three places taken by turns.
  const bool consecutive = step == 1;
  const std::size_t row_size = padded + 2;
  std::vector<std::int32_t> samples(3 * row_size + 2 * padded);
  std::int32_t* const decoded[3] = {samples.data(), samples.data() + row_size,
                                    samples.data() + 2 * row_size};
  std::int32_t* const far_v = samples.data() + 3 * row_size;
  std::int32_t* const same_far_v = far_v + padded;
  // A far sample of the same site: whole cells on.
  const std::size_t same_far = std::max<std::size_t>(1, far_bytes / (2 * stride)) * 2 * stride;
  for (std::size_t i = 0; i + 2 < use_rows; ++i) {
    const std::uint8_t* row = data + first_row + i * step * stride + column0 * bpp;
    const std::int32_t* v = decoded[0];
    const std::int32_t* below_v = decoded[1];
    const std::int32_t* second_v = decoded[2];
    if (consecutive) {
      if (i == 0) {
        decode_samples(row, use_columns, bpp, littleendian, decoded[0]);
        decode_samples(row + stride, use_columns, bpp, littleendian, decoded[1]);
      }
      decode_samples(row + 2 * stride, use_columns, bpp, littleendian, decoded[(i + 2) % 3]);
      v = decoded[i % 3];
      below_v = decoded[(i + 1) % 3];
      second_v = decoded[(i + 2) % 3];
    } else {
      decode_samples(row, use_columns, bpp, littleendian, decoded[0]);
      decode_samples(row + stride, n, bpp, littleendian, decoded[1]);
      decode_samples(row + 2 * stride, n, bpp, littleendian, decoded[2]);
    }
    decode_samples(row + far_bytes, n, bpp, littleendian, far_v);
    decode_samples(row + same_far, n, bpp, littleendian, same_far_v);
    NeighbourRow row_sums;
    add_neighbour_row(v, below_v, second_v, far_v, same_far_v, keep, keep_odd, padded, row_sums);
    // Integers all, which the doubles hold exactly.
    sums.right1 += static_cast<double>(row_sums.right1);
    sums.right2 += static_cast<double>(row_sums.right2);
    sums.down1 += static_cast<double>(row_sums.down1);
    sums.down2 += static_cast<double>(row_sums.down2);
    sums.far += static_cast<double>(row_sums.far);
    sums.samples += kept;
    const std::size_t row_site = (i * step) % 2 * 2;
    for (std::size_t odd = 0; odd < 2; ++odd) {
      const std::size_t site = row_site + odd;
      sums.like[site] += static_cast<double>(row_sums.like[odd]);
      sums.like_far[site] += static_cast<double>(row_sums.like_far[odd]);
      sums.least[site] = std::min(sums.least[site], row_sums.least[odd]);
      sums.largest[site] = std::max(sums.largest[site], row_sums.largest[odd]);
      sums.total[site] += static_cast<double>(row_sums.total[odd]);
      sums.count[site] += kept_by_parity[odd];
    }
  }
  return sums;
}

double mosaic_score(const NeighbourSums& sums) {
  // Too few rows to hold a site's far samples, or too few samples, tell no
  // mosaic: noise of a few hundred bytes jumps every way by chance.
  if (sums.far <= 0.0 || !sums.sites_far || sums.samples < kFewestSamples) return -1.0;
  if (!cell_of_colours(sums, kColourJump, kRoughSite)) return -1.0;
  return (sums.right2 + sums.down2) / sums.far;
}

double reading_mosaic_score(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                            std::size_t rows, std::uint32_t width, std::uint32_t bpp,
                            bool littleendian, std::size_t far_bytes, const ColumnStats& stats,
                            std::size_t column_origin) {
  // The rows neighbour_sums takes: those whose far partners are there.
  const std::size_t reach = far_bytes + std::size_t{width} * bpp;
  const std::size_t usable =
      rows * stride > reach ? std::min(rows, (rows * stride - reach) / stride) : 0;
  // So few rows that the quick look takes them all make it the whole look
  // (it takes as many samples a row); so few samples a row that its rows
  // cannot reach the samples that tell make it no look at all.
  static_assert(kQuickColumns == 2048);
  const bool all_rows = usable <= kQuickRows;
  const bool can_tell =
      all_rows || width < 3 ||
      (kQuickRows - 2) * (std::min<std::size_t>(width, kQuickColumns) - 2) >= kQuickSamples;
  if (can_tell) {
    const NeighbourSums quick =
        neighbour_sums(data, first_row, stride, rows, width, bpp, littleendian, far_bytes, stats,
                       column_origin, kQuickRows, kQuickColumns);
    if (quick.samples >= kQuickSamples && !cell_of_colours(quick, kQuickJump, kQuickRough))
      return -1.0;
    if (all_rows) return mosaic_score(quick);
  }
  return mosaic_score(neighbour_sums(data, first_row, stride, rows, width, bpp, littleendian,
                                     far_bytes, stats, column_origin));
}

namespace {

// median_cell on at most `most_rows` rows of `most_columns` samples, with
// the margin `chances` over the medians' error by chance: 1 where too few
// samples tell, else 2 for a cell, 0 for none.
int cell_in_medians(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                    std::size_t rows, std::uint32_t width, std::uint32_t bpp, bool littleendian,
                    std::size_t most_rows, std::size_t most_columns, double chances) {
  if (rows < 4 || width < 4) return 0;
  const std::size_t use_rows = std::min(rows - 1, most_rows);
  // An odd step, so that rows of both parities are looked at.
  const std::size_t step = std::max<std::size_t>(1, (rows - 1) / use_rows) | 1;
  const std::size_t use_columns = std::min<std::size_t>(width, most_columns) & ~std::size_t{1};
  const std::size_t column0 = ((width - use_columns) / 2) & ~std::size_t{1};
  // The rows looked at alternate in parity (the step is odd): even rows
  // hold sites 0 and 1, odd rows 2 and 3, half the columns each.
  const std::size_t rows_looked = (rows - 1) / step + 1;
  const std::size_t half = use_columns / 2;
  std::vector<std::int32_t> site[4];
  for (int s = 0; s < 4; ++s)
    site[s].resize((s < 2 ? (rows_looked + 1) / 2 : rows_looked / 2) * half);
  std::vector<std::int32_t> v(use_columns);
  double like = 0.0;  // differences from the like neighbour beside
  // The least of them but none: samples scaled from fewer bits (v x 257)
  // step by more than one, and their medians too, whatever their count.
  int quantum = 65536;
  std::size_t likes = 0;
  for (std::size_t row = 0, k = 0; row < rows; row += step, ++k) {
    decode_samples(data + first_row + row * stride + column0 * bpp, use_columns, bpp, littleendian,
                   v.data());
    const std::size_t row_site = row % 2 * 2;
    std::int32_t* const even = site[row_site].data() + k / 2 * half;
    std::int32_t* const odd = site[row_site + 1].data() + k / 2 * half;
    for (std::size_t c = 0; c < half; ++c) {
      even[c] = v[2 * c];
      odd[c] = v[2 * c + 1];
    }
    // A row's sum in integers, which the double then holds exactly; the
    // least difference but none, with no branch a column.
    std::int64_t row_like = 0;
    int row_quantum = 65536;
    for (std::size_t c = 0; c + 2 < use_columns; ++c) {
      const int apart = std::abs(v[c] - v[c + 2]);
      row_like += apart;
      row_quantum = std::min(row_quantum, apart > 0 ? apart : 65536);
    }
    like += static_cast<double>(row_like);
    quantum = std::min(quantum, row_quantum);
    likes += use_columns - 2;
  }
  double median[4];
  std::size_t fewest = site[0].size();
  for (int s = 0; s < 4; ++s) {
    if (site[s].empty()) return 0;
    fewest = std::min(fewest, site[s].size());
    const auto middle = site[s].begin() + static_cast<std::ptrdiff_t>(site[s].size() / 2);
    std::nth_element(site[s].begin(), middle, site[s].end());
    median[s] = *middle;
  }
  if (fewest < kCellSamples) return 1;
  // A median's error by chance: the spread of samples about their like
  // neighbours (their mean difference over 2 / sqrt(pi) and sqrt(2)), by
  // 1.25 over the root of their count.
  const double spread = like / static_cast<double>(likes) / 1.6;
  const double chance = 1.25 * std::max(spread, 0.5) / std::sqrt(static_cast<double>(fewest));
  // The greens on the diagonal whose sites are more alike.
  const bool main = std::abs(median[0] - median[3]) <= std::abs(median[1] - median[2]);
  const double green_apart =
      main ? std::abs(median[0] - median[3]) : std::abs(median[1] - median[2]);
  const double green = main ? (median[0] + median[3]) / 2.0 : (median[1] + median[2]) / 2.0;
  const double other[2] = {main ? median[1] : median[0], main ? median[2] : median[3]};
  for (const double o : other) {
    const double away = std::abs(o - green);
    if (away < chances * chance || away < kCellGreens * green_apart || away < kCellQuanta * quantum)
      return 0;
  }
  return 2;
}

}  // namespace

bool median_cell(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                 std::size_t rows, std::uint32_t width, std::uint32_t bpp, bool littleendian) {
  // A few rows first, on the medians' order alone, tell most pictures, which
  // show no cell, at a fraction of the cost.
  // Where those rows hold too few samples a site to tell, they are not
  // looked at: cell_in_medians' rows, a step apart, and columns.
  if (rows < 4 || width < 4) return false;
  const std::size_t step =
      std::max<std::size_t>(1, (rows - 1) / std::min(rows - 1, kQuickCellRows)) | 1;
  const std::size_t odd_rows = ((rows - 1) / step + 1) / 2;
  const std::size_t columns = std::min<std::size_t>(width, kQuickCellColumns) & ~std::size_t{1};
  const int quick = odd_rows * (columns / 2) < kCellSamples
                        ? 1
                        : cell_in_medians(data, first_row, stride, rows, width, bpp, littleendian,
                                          kQuickCellRows, kQuickCellColumns, 0.0);
  return quick != 0 && cell_in_medians(data, first_row, stride, rows, width, bpp, littleendian,
                                       kCellRows, kCellColumns, kCellChance) == 2;
}

void demote_cell_less(std::vector<Candidate>& candidates, const std::vector<int>& cell) {
  // Two-byte readings of one-byte pairs, or of bytes out of step, may show
  // a cell of high and low bytes: only samples that carry speak for one.
  auto shows_cell = [&](std::size_t k) { return cell[k] == 1 && !candidates[k].uncarried; };
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    Candidate& c = candidates[i];
    if (cell[i] != 0 || c.mosaic) continue;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      const Candidate& o = candidates[k];
      if (shows_cell(k) && o.reading.bpp == c.reading.bpp && c.stride == 2 * o.stride) {
        c.score += kCellLess;
        break;
      }
    }
  }
}

namespace {

// The sums of one row of cells' four sites and of the differences between
// the sites of each diagonal: in integers, which the samples are, so that
// many cells are added a step; a row's sums stay below 2^32 (at most 2048
// cells, each adding at most 65535 to each).
struct CellRowSums {
  std::uint32_t site[4] = {0, 0, 0, 0};
  std::uint32_t main_apart = 0;  // (0, 0) against (1, 1)
  std::uint32_t off_apart = 0;   // (0, 1) against (1, 0)
};

template <std::uint32_t kBpp, bool kLittle>
[[gnu::always_inline]] inline CellRowSums add_cell_row(const std::uint8_t* __restrict top,
                                                       const std::uint8_t* __restrict bottom,
                                                       std::size_t cells) {
  std::uint32_t s0 = 0;
  std::uint32_t s1 = 0;
  std::uint32_t s2 = 0;
  std::uint32_t s3 = 0;
  std::uint32_t main_apart = 0;
  std::uint32_t off_apart = 0;
  for (std::size_t c = 0; c < 2 * cells; c += 2) {
    const std::uint32_t s00 = sample_at(top + c * kBpp, kBpp, kLittle);
    const std::uint32_t s01 = sample_at(top + (c + 1) * kBpp, kBpp, kLittle);
    const std::uint32_t s10 = sample_at(bottom + c * kBpp, kBpp, kLittle);
    const std::uint32_t s11 = sample_at(bottom + (c + 1) * kBpp, kBpp, kLittle);
    s0 += s00;
    s1 += s01;
    s2 += s10;
    s3 += s11;
    main_apart += s00 > s11 ? s00 - s11 : s11 - s00;
    off_apart += s01 > s10 ? s01 - s10 : s10 - s01;
  }
  CellRowSums sums;
  sums.site[0] = s0;
  sums.site[1] = s1;
  sums.site[2] = s2;
  sums.site[3] = s3;
  sums.main_apart = main_apart;
  sums.off_apart = off_apart;
  return sums;
}

using CellRowFunction = CellRowSums (*)(const std::uint8_t*, const std::uint8_t*, std::size_t);

// Each also built for AVX2 and AVX-512 (x86-64-v4) and picked when the
// processor has it.
#define GRAVLIN_CELL_ROW(name, bpp, little)                                             \
  __attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) CellRowSums name( \
      const std::uint8_t* __restrict top, const std::uint8_t* __restrict bottom,        \
      std::size_t cells) {                                                              \
    return add_cell_row<bpp, little>(top, bottom, cells);                               \
  }
GRAVLIN_CELL_ROW(cell_row_8, 1, false)
GRAVLIN_CELL_ROW(cell_row_16_big, 2, false)
GRAVLIN_CELL_ROW(cell_row_16_little, 2, true)
#undef GRAVLIN_CELL_ROW

}  // namespace

std::string green_diagonal(const ProbeInput& input, const Layout& layout) {
  if (layout.width < 2 || layout.height < 2) return {};
  // The four sites of the cell, by (row % 2) * 2 + column % 2: their sums,
  // and the differences between the sites of each diagonal within a cell.
  // Integers all, far below 2^53, which the doubles they end in hold exactly.
  std::uint64_t sites[4] = {0, 0, 0, 0};
  std::uint64_t main_sum = 0;
  std::uint64_t off_sum = 0;
  const std::uint64_t cells_down = layout.height / 2;
  const std::uint64_t step = std::max<std::uint64_t>(1, cells_down / kGreenRows);
  const std::uint64_t cells_across = std::min<std::uint64_t>(layout.width / 2, kGreenColumns / 2);
  const CellRowFunction cell_row = layout.bpp == 1       ? cell_row_8
                                   : layout.littleendian ? cell_row_16_little
                                                         : cell_row_16_big;
  std::uint64_t cells = 0;
  for (std::uint64_t cell_row_at = 0; cell_row_at < cells_down; cell_row_at += step) {
    const std::uint64_t row = 2 * cell_row_at;
    const std::uint64_t start = layout.headerskip + (row + 1) * layout.stride();
    if (start + 2 * cells_across * layout.bpp > input.kept) break;
    const std::uint8_t* top = input.data + start - layout.stride();
    const std::uint8_t* bottom = input.data + start;
    const CellRowSums sums = cell_row(top, bottom, cells_across);
    for (std::size_t s = 0; s < 4; ++s) sites[s] += sums.site[s];
    main_sum += sums.main_apart;
    off_sum += sums.off_apart;
    cells += cells_across;
  }
  const double site[4] = {static_cast<double>(sites[0]), static_cast<double>(sites[1]),
                          static_cast<double>(sites[2]), static_cast<double>(sites[3])};
  const auto main_apart = static_cast<double>(main_sum);
  const auto off_apart = static_cast<double>(off_sum);
  if (cells == 0) return {};
  // Green is brighter than red and blue, and its two sites are alike where
  // red and blue differ: the diagonal must win on both.
  const double main_light = site[0] + site[3];
  const double off_light = site[1] + site[2];
  const double brighter = (main_light - off_light) / std::max({main_light, off_light, 1.0});
  const double alike = (off_apart - main_apart) / std::max({main_apart, off_apart, 1.0});
  if (brighter > kBrighter && alike > kAlike) return kGreenOnMain;
  if (brighter < -kBrighter && alike < -kAlike) return kGreenOffMain;
  return {};
}

void add_unpadded(std::vector<Reading>& readings, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    Reading unpadded = readings[i];
    if (unpadded.padding == 0 || unpadded.padding % unpadded.bpp != 0) continue;
    unpadded.padding = 0;
    unpadded.scored_padding = 0;
    unpadded.border_instead = false;
    // Less likely than the padding the columns show.
    unpadded.prior += kUnpadded;
    // A border of the padding's bytes is that reading already.
    const bool known = std::any_of(readings.begin(), readings.end(), [&](const Reading& r) {
      return r.bpp == unpadded.bpp && r.littleendian == unpadded.littleendian &&
             r.phase == unpadded.phase && r.padding == 0;
    });
    if (!known) readings.push_back(unpadded);
  }
}

void add_mosaic_padding(std::vector<Reading>& readings, std::size_t count, const std::uint8_t* data,
                        std::size_t begin, std::size_t stride, std::size_t rows,
                        const ColumnStats& stats) {
  if (rows < 3) return;
  const std::size_t used = std::min(rows - 2, kPaddingRows);
  const std::size_t step = (rows - 2) / used;
  // How much the byte `at` from a row's start differs from the byte two rows on.
  auto two_rows_on = [&](std::size_t at) {
    double sum = 0.0;
    for (std::size_t i = 0; i < used; ++i) {
      const std::uint8_t* byte = data + begin + i * step * stride + at;
      sum += std::abs(static_cast<int>(byte[0]) - static_cast<int>(byte[2 * stride]));
    }
    return sum / static_cast<double>(used);
  };
  // Rows with no padding that start with samples as rough against the row
  // two on as noise: those are the padding, of the row before, and the rows
  // start after them (the last row's padding cut off).
  const auto start_after_noise = [&](const Reading& unpadded) {
    std::uint32_t noise = 0;
    const auto noise_at = [&](std::uint32_t at) {
      for (std::uint32_t k = 0; k < unpadded.bpp; ++k) {
        const std::size_t j = (unpadded.phase + at + k) % stride;
        if (stats.constant[j] != 0 || two_rows_on(j) < kNoiseTwoRows) return false;
      }
      return true;
    };
    while (noise + unpadded.bpp <= kLongestPadding && noise + 2 * unpadded.bpp < stride &&
           noise_at(noise))
      noise += unpadded.bpp;
    if (noise == 0) return;
    Reading later = unpadded;
    later.phase = (unpadded.phase + noise) % stride;
    later.padding = noise;
    later.scored_padding = noise;
    later.border_instead = false;
    later.prior += kCutPadding;
    readings.push_back(later);
  };
  for (std::size_t i = 0; i < count; ++i) {
    const Reading reading = readings[i];
    const std::size_t first = circular(
        static_cast<std::ptrdiff_t>(reading.phase) - static_cast<std::ptrdiff_t>(reading.padding),
        stride);
    if (reading.padding == 0 && !reading.by_structure) start_after_noise(reading);
    if (reading.padding < reading.bpp || stats.constant[first] != 0) continue;
    // The padding's first samples, judged by their high bytes.
    const std::size_t high = reading.bpp == 2 && reading.littleendian ? 1 : 0;
    // Samples before the padding as rough against the row two on as noise,
    // in every byte, are padding too: over a few rows a byte of noise may
    // differ from the row below by little, by chance, and end the run.
    std::uint32_t noise = 0;
    const auto noise_before = [&](std::uint32_t more) {
      for (std::uint32_t k = 1; k <= reading.bpp; ++k) {
        const std::size_t j = circular(
            static_cast<std::ptrdiff_t>(first) - static_cast<std::ptrdiff_t>(more + k), stride);
        if (stats.constant[j] != 0 || two_rows_on(j) < kNoiseTwoRows) return false;
      }
      return true;
    };
    while (reading.padding + noise + reading.bpp <= kLongestPadding &&
           reading.padding + noise + 2 * reading.bpp < stride && noise_before(noise))
      noise += reading.bpp;
    if (noise > 0) {
      Reading more = reading;
      more.padding += noise;
      more.scored_padding = std::max(more.scored_padding, more.padding);
      readings.push_back(more);
    }
    std::uint32_t image = 0;
    while (image + reading.bpp <= reading.padding &&
           two_rows_on(circular(static_cast<std::ptrdiff_t>(first + image + high), stride)) <
               kSmoothTwoRows)
      image += reading.bpp;
    if (image == 0) continue;
    // Padding is noise or constant throughout: padding that starts with
    // image, which noise never is, is the image's last columns misread.
    readings[i].prior += kImageAsPadding;
    Reading less = reading;
    less.padding -= image;
    less.scored_padding = std::min(less.scored_padding, less.padding);
    readings.push_back(less);
    if (less.padding == 0) start_after_noise(less);
  }
}

void demote_row_pairs(std::vector<Candidate>& candidates) {
  // Twice each mosaic's stride, the mosaic's score there, and whether its
  // samples are of one byte.
  struct Pair {
    std::size_t stride;
    double score;
    bool one_byte;
  };
  std::vector<Pair> pairs;
  for (const Candidate& c : candidates) {
    if (c.mosaic) pairs.push_back({2 * c.stride, c.score, c.reading.bpp == 1});
  }
  for (Candidate& c : candidates) {
    if (c.mosaic || (c.reading.bpp != 1 && !c.uncarried)) continue;
    // Only where the mosaic of one sensor row scores better already: a
    // gray picture read at half its stride may pass for a worse mosaic.
    const bool beaten = std::any_of(pairs.begin(), pairs.end(), [&c](const Pair& p) {
      return p.stride == c.stride && p.score < c.score;
    });
    // Pairs of one-byte samples in rows of whole pairs of sensor rows,
    // beside a mosaic of those one-byte samples a sensor row long, are its
    // rows read two or more at a time and two sites at a time: smooth, as
    // one site of the cell is, however the mosaic scores. A gray picture of
    // one-byte samples at that stride is its one-byte reading, which this
    // leaves alone.
    const bool byte_pairs = c.reading.bpp == 2 && c.uncarried &&
                            std::any_of(pairs.begin(), pairs.end(), [&c](const Pair& p) {
                              return c.stride % p.stride == 0 && p.one_byte;
                            });
    if (byte_pairs) {
      c.score += kBytePairRows;
    } else if (beaten) {
      c.score += kRowPairs;
    }
  }
  // A mosaic read half a row at a time may still pass for one, but a
  // mosaic's rows read two at a time do not: of two mosaic readings, one of
  // half the other's stride, the longer rows are the sensor's.
  std::vector<std::pair<std::size_t, std::uint32_t>> mosaics;
  for (const Candidate& c : candidates) {
    if (c.mosaic) mosaics.push_back({c.stride, c.reading.bpp});
  }
  for (Candidate& c : candidates) {
    if (!c.mosaic) continue;
    if (std::any_of(mosaics.begin(), mosaics.end(), [&c](const auto& m) {
          return m.first == 2 * c.stride && m.second == c.reading.bpp;
        }))
      c.score += kHalfRows;
  }
}

std::uint64_t mosaic_header_length(const ProbeInput& input, const Candidate& c, std::size_t first,
                                   std::size_t text_end) {
  Candidate pairs = c;
  pairs.stride = 2 * c.stride;
  // Each pair is judged on its first row's samples, against the row of
  // their colours two on (the width stays one row's): in rows of an odd
  // stride the second row's high bytes lie where the first row's low bytes
  // do, and the two mixed would step as noise.

  // The image may start on either row of a pair. Where a pair holds the
  // header's last row and the image's first, it looks like image, and the
  // pairs that start a row later find the header a row short.
  const std::uint64_t one = header_length(input, pairs, first, text_end);
  const std::uint64_t other = header_length(input, pairs, first + c.stride, text_end);
  const std::uint64_t rows_alone = header_length(input, c, first, text_end);
  const std::uint64_t shorter = std::min(one, other);
  const std::uint64_t longer = std::max(one, other);
  // The rows alone, where they find the shorter, are taken at their word.
  if (rows_alone == shorter) return shorter;
  if (longer != shorter + c.stride) return longer;
  // Where they find the longer, the row between is header when it is
  // filler or noise in its own right, against its own colours.
  if (rows_alone == longer && header_row(input, c.layout, shorter, c.stride)) return longer;
  // Else the first row of the shorter header is image when it is as like
  // the row of its colours two rows on as the next row is like its own.
  const double first_row = row_difference(input, c.layout, shorter, shorter + 2 * c.stride);
  const double next_row =
      row_difference(input, c.layout, shorter + c.stride, shorter + 3 * c.stride);
  if (first_row < 0.0 || next_row < 0.0) return longer;
  return first_row <= kLikeRows * next_row + 1.0 ? shorter : longer;
}

std::string mosaic_reason(const Layout& layout) {
  if (!layout.mosaic) return {};
  if (layout.green.empty()) return "; 2x2 colour mosaic";
  return "; 2x2 colour mosaic (" + layout.green + ")";
}

}  // namespace layout_search
