#include "probe/readings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "probe/layout_limits.h"

namespace layout_search {
namespace {

// 1 for true, 0 for false: tests of columns joined in arithmetic, so that
// no branch turns on them.
constexpr std::uint32_t bit(bool b) { return b ? 1 : 0; }

// How much random bytes differ from the byte below, on average.
constexpr double kRandomDifference = 85.3;
// A byte column whose rows differ by this much on average is noise.
constexpr double kNoiseDifference = 60.0;
constexpr double kPaddingNoise = 62.0;
// A byte column this rough may still be a byte of random padding, when the
// run of padding it belongs to is noise as a whole; amid such bytes, even
// one this rough.
constexpr double kRoughDifference = 45.0;
constexpr double kHoleDifference = 25.0;
// How much likelier a reading is that agrees with the width a text header
// states, and how much less likely one of another sample size or order.
constexpr double kStatedWidth = 0.02;
constexpr double kUnstated = 0.05;
// Rows are padded to a boundary of a few bytes; a longer run of zeros at the
// end of every row is likelier a black border of the image (the background
// about a scan) than padding.
constexpr std::uint32_t kLongestZeroPadding = 16;
// Widths of frames that are likelier than others in a black border.
constexpr std::size_t kRoundWidth = 32;

// Whether a constant run of padding is likelier a border of the image:
// padding is zeros or noise, and not many zeros.
bool border_likelier(bool constant, std::uint8_t value, std::uint32_t length) {
  return constant && (value != 0 || length > kLongestZeroPadding);
}

// A run of padding: how long, and its kind, which says whether it could as
// well be a border of the image.
struct PaddingRun {
  std::uint32_t length = 0;
  bool constant = false;
  std::uint8_t value = 0;
};

// The columns of one kind (the same constant, or changing) that end just
// before `row_start`, at most `most` of them, each also `usable`: padding is
// all of one kind, so constant bytes before noise are image (a border).
template <typename Usable>
PaddingRun run_before(const ColumnStats& stats, std::size_t stride, std::size_t row_start,
                      std::size_t most, Usable usable) {
  PaddingRun padding;
  // Walked back a column at a time, wrapping to the row's end.
  std::size_t j = circular(static_cast<std::ptrdiff_t>(row_start) - 1, stride);
  padding.constant = stats.constant[j] != 0;
  padding.value = stats.value[j];
  std::uint32_t length = 0;
  for (; length < most; ++length, j = j == 0 ? stride - 1 : j - 1) {
    const bool constant = stats.constant[j] != 0;
    if (!usable(j) || constant != padding.constant ||
        (constant && stats.value[j] != padding.value)) {
      break;
    }
  }
  padding.length = length;
  return padding;
}

// The padding at the end of the row that ends just before `row_start`,
// `run` bytes long at most.
PaddingRun trailing_padding(const ColumnStats& stats, std::size_t row_start, std::size_t run,
                            std::size_t stride) {
  return run_before(stats, stride, row_start, run, [](std::size_t) { return true; });
}

// Readings of one-byte samples: the longest run of padding-like columns
// (constant, or noise) holds each row's padding, which is all of one kind:
// zeros, another constant, or noise. Constant columns beside it of another
// value are image, a border at the right or the left of the rows.
void one_byte_readings(const ColumnStats& stats, std::size_t stride, std::vector<Reading>& out) {
  std::vector<std::uint8_t> padding_like(stride);
  for (std::size_t j = 0; j < stride; ++j) {
    padding_like[j] = static_cast<std::uint8_t>(bit(stats.constant[j] != 0) |
                                                bit(stats.below[j] > kNoiseDifference));
  }
  // The longest circular run of padding-like columns and where it ends.
  std::size_t best_length = 0;
  std::size_t best_end = 0;
  const auto all =
      static_cast<std::size_t>(std::count(padding_like.begin(), padding_like.end(), 1));
  if (all < stride) {
    std::size_t start = 0;
    while (padding_like[start]) ++start;  // a column that is not padding-like
    std::size_t length = 0;
    // Columns from the one after `start` round to it, wrapped without a
    // division a column, and with no branch on the columns, whose kinds
    // alternate at random in a picture's few rows.
    std::size_t j = start;
    for (std::size_t i = 1; i <= stride; ++i) {
      j = j + 1 == stride ? 0 : j + 1;
      const std::size_t like = padding_like[j];
      const std::size_t longer = (like ^ 1) & static_cast<std::size_t>(length > best_length);
      const std::size_t take = 0 - longer;
      best_length = (length & take) | (best_length & ~take);
      best_end = (j & take) | (best_end & ~take);
      length = (length + 1) & (0 - like);
    }
  }
  Reading plain;
  plain.bpp = 1;
  if (best_length == 0 || best_length * 2 > stride) {
    out.push_back(plain);  // no padding; the phase comes from the size
    return;
  }
  // The run's pieces of one kind each, and the one that is the padding: the
  // longest of zeros or noise, else the longest.
  struct Piece {
    std::size_t end;  // the column after it
    std::uint32_t length;
    bool constant;
    std::uint8_t value;
  };
  std::vector<Piece> pieces;
  const std::size_t run_start =
      circular(static_cast<std::ptrdiff_t>(best_end - best_length), stride);
  for (std::size_t i = 0; i < best_length; ++i) {
    const std::size_t j = (run_start + i) % stride;
    const bool constant = stats.constant[j] != 0;
    if (!pieces.empty() && pieces.back().constant == constant &&
        (!constant || pieces.back().value == stats.value[j])) {
      ++pieces.back().length;
      pieces.back().end = (j + 1) % stride;
      continue;
    }
    pieces.push_back({(j + 1) % stride, 1, constant, stats.value[j]});
  }
  const Piece* padding = nullptr;
  for (const Piece& piece : pieces) {
    const bool plausible = !piece.constant || piece.value == 0;
    const bool best_plausible = padding != nullptr && (!padding->constant || padding->value == 0);
    if (padding == nullptr || (plausible && !best_plausible) ||
        (plausible == best_plausible && piece.length > padding->length)) {
      padding = &piece;
    }
  }
  if (padding->length > kLongestPadding) {
    out.push_back(plain);
    return;
  }
  Reading padded = plain;
  padded.phase = padding->end;
  padded.padding = padding->length;
  Reading border = padded;
  border.padding = 0;
  border.border_instead = true;
  border.scored_padding = padded.padding;
  // Zero bytes may be padding or a black border; other constant bytes are
  // likelier a border than padding, which is zeros or noise.
  if (border_likelier(padding->constant, padding->value, padding->length)) {
    out.push_back(border);
    padded.prior = 0.004;
    out.push_back(padded);
    return;
  }
  out.push_back(padded);
  if (padding->constant) {
    border.prior = 0.004;
    out.push_back(border);
  }
}

// The median roughness of the columns of each parity that are not constant,
// as median_of gives it; false where a parity has none. Where no column's
// bytes wrap round, roughness is `below`, whose medians the columns already
// in order give without a sort.
bool varying_medians_of_roughness(const ColumnStats& stats, double (&medians)[2]) {
  const std::size_t stride = stats.constant.size();
  bool wrapped = false;
  for (std::size_t j = 0; j < stride && !wrapped; ++j)
    wrapped = !stats.constant[j] && roughness(stats, j) != stats.below[j];
  if (!wrapped) return varying_medians_below(stats, medians);
  std::vector<double> by_parity[2];
  for (std::size_t j = 0; j < stride; ++j) {
    if (!stats.constant[j]) by_parity[j % 2].push_back(roughness(stats, j));
  }
  if (by_parity[0].empty() || by_parity[1].empty()) return false;
  medians[0] = median_of(std::move(by_parity[0]));
  medians[1] = median_of(std::move(by_parity[1]));
  return true;
}

// The columns from `first` on, `step` apart, that change, and smoothly: each
// written in its place, which the next takes over where it is not one, so
// that no branch turns on the columns, which the noise of a few rows makes
// smooth or not at random.
std::vector<std::size_t> smooth_columns(const ColumnStats& stats, std::size_t stride,
                                        std::size_t first, std::size_t step) {
  std::vector<std::size_t> smooth(stride / step + 1);
  std::size_t count = 0;
  for (std::size_t j = first; j < stride; j += step) {
    smooth[count] = j;
    count += bit(stats.constant[j] == 0) & bit(roughness(stats, j) <= kNoiseDifference);
  }
  smooth.resize(count);
  return smooth;
}

// For an odd stride: the high bytes of a row's samples are of one parity of
// byte columns before the row wraps round to column 0 and of the other
// after, so that parity does not tell them. The padding is the largest gap
// between smooth bytes of either kind, less the rough low byte beside it
// where the gap is even (the padding of an odd stride is odd). As
// `two_byte_readings` takes them: the first high byte after the gap in
// each byte order (big-endian first), and the gap from the last high byte
// to it, which is the same in both.
bool odd_stride_gap(const ColumnStats& stats, std::size_t stride, std::size_t (&next)[2],
                    std::size_t& gap) {
  const std::vector<std::size_t> smooth = smooth_columns(stats, stride, 0, 1);
  if (smooth.empty()) return false;
  std::size_t last = smooth.back();
  std::size_t between = 0;  // bytes that are not smooth, between `last` and the next smooth one
  for (std::size_t i = 0; i < smooth.size(); ++i) {
    const std::size_t from = smooth[i];
    const std::size_t to = i + 1 < smooth.size() ? smooth[i + 1] : smooth.front() + stride;
    if (to - from - 1 > between) {
      between = to - from - 1;
      last = from;
    }
  }
  const std::size_t padding = between % 2 == 1 ? between : between - 1;
  if (between == 0 || padding == 0) return false;
  // Big-endian, the row starts with the smooth high byte after the gap;
  // little-endian, with the low byte right after the padding.
  next[0] = (last + between + 1) % stride;
  next[1] = ((last + 1 + padding) % stride + 1) % stride;
  gap = padding + 2;
  return true;
}

// Over fewer rows than this a column of a picture keeps its bytes by chance.
constexpr std::size_t kRowsForGaps = 16;

// Whether the bytes between smooth high bytes at `from` and `to` (which may
// be past the stride, wrapping round) are padding and the low byte of the
// sample beside it, on either side: padding is all of one kind, zeros or
// noise throughout.
bool gap_is_padding(const ColumnStats& stats, std::size_t stride, std::size_t from,
                    std::size_t to) {
  auto one_kind = [&](std::size_t first, std::size_t last) {
    if (first >= last) return false;
    const std::size_t j0 = first % stride;
    const bool zeros = stats.constant[j0] != 0;
    for (std::size_t k = first; k < last; ++k) {
      const std::size_t j = k % stride;
      const bool ok = zeros ? stats.constant[j] != 0 && stats.value[j] == 0
                            : stats.constant[j] == 0 && roughness(stats, j) > kRoughDifference;
      if (!ok) return false;
    }
    return true;
  };
  return one_kind(from + 2, to) || one_kind(from + 1, to - 1);
}

// For an even stride: the high bytes are the smoother parity of byte
// columns; the first smooth high byte after the largest gap between them,
// and that gap.
bool even_stride_gap(const ColumnStats& stats, std::size_t stride, std::size_t& next,
                     std::size_t& gap) {
  double medians[2];
  if (!varying_medians_of_roughness(stats, medians)) return false;
  const std::size_t high = medians[0] <= medians[1] ? 0 : 1;
  const std::vector<std::size_t> smooth = smooth_columns(stats, stride, high, 2);
  if (smooth.empty()) return false;
  // The largest circular gap between consecutive smooth high bytes, and the
  // largest that padding fills.
  gap = 0;
  next = smooth.front();
  std::size_t padding_gap = 0;
  std::size_t after_padding = 0;
  for (std::size_t i = 0; i < smooth.size(); ++i) {
    const std::size_t from = smooth[i];
    const std::size_t to = i + 1 < smooth.size() ? smooth[i + 1] : smooth.front() + stride;
    if (to - from > gap) {
      gap = to - from;
      next = to % stride;
    }
    if (to - from > padding_gap && to - from <= kLongestPadding + 2 &&
        gap_is_padding(stats, stride, from, to)) {
      padding_gap = to - from;
      after_padding = to % stride;
    }
  }
  // Columns where the picture keeps its high byte make gaps too, of
  // constant high bytes between changing low ones, which may be longer
  // than any padding: then the padding is in the longest gap it fills.
  // Only where most high bytes change smoothly, so that their gaps tell.
  if (gap > kLongestPadding + 2 && padding_gap > 2 && stats.rows >= kRowsForGaps &&
      4 * smooth.size() >= stride) {
    gap = padding_gap;
    next = after_padding;
  }
  return true;
}

// The gap between smooth high bytes that two_byte_readings reads, with the
// first high byte after it in each byte order (big-endian first): the
// columns' search for it is the same in both, and made once.
struct PairGap {
  std::size_t next[2] = {0, 0};
  std::size_t gap = 0;
};

std::optional<PairGap> pair_gap(const ColumnStats& stats, std::size_t stride) {
  PairGap found;
  if (stride % 2 != 0) {
    if (!odd_stride_gap(stats, stride, found.next, found.gap)) return std::nullopt;
    return found;
  }
  if (!even_stride_gap(stats, stride, found.next[0], found.gap)) return std::nullopt;
  found.next[1] = found.next[0];
  return found;
}

// Readings of two-byte samples in one byte order: the high bytes are the
// smoother of the two columns of each pair, and padding is the longest gap
// between smooth high bytes, `found`.
void two_byte_readings(const ColumnStats& stats, std::size_t stride, bool littleendian,
                       const PairGap& found, std::vector<Reading>& out) {
  const std::size_t next = found.next[littleendian ? 1 : 0];
  const std::size_t gap = found.gap;
  Reading reading;
  reading.bpp = 2;
  reading.littleendian = littleendian;
  // A row starts with the first sample after the gap: its high byte first
  // (big-endian) or second.
  const std::size_t row_start =
      littleendian ? circular(static_cast<std::ptrdiff_t>(next) - 1, stride) : next;
  const std::size_t padding_bytes = gap > 2 ? gap - 2 : 0;
  if (padding_bytes == 0 || padding_bytes > kLongestPadding || padding_bytes * 2 > stride) {
    if (stride % 2 == 0) out.push_back(reading);  // no padding; the phase comes from the size
    return;
  }
  const PaddingRun padding = trailing_padding(stats, row_start, padding_bytes, stride);
  Reading padded = reading;
  padded.phase = row_start;
  padded.padding = padding.length;
  if ((stride - padded.padding) % 2 != 0) {
    // The constant part ended inside a sample: count that byte as padding.
    padded.padding = static_cast<std::uint32_t>(padding_bytes);
  }
  if ((stride - padded.padding) % 2 != 0) return;
  const bool border_first = border_likelier(padding.constant, padding.value, padded.padding);
  const bool zero_run = padding.constant && !border_first;
  if (border_first && stride % 2 == 0) {
    Reading border = padded;
    border.padding = 0;
    border.border_instead = true;
    border.scored_padding = padded.padding;
    out.push_back(border);
    padded.prior = 0.004;
  }
  out.push_back(padded);
  if (zero_run && (stride - 0) % 2 == 0) {
    Reading border = padded;
    border.padding = 0;
    border.border_instead = true;
    border.scored_padding = padded.padding;
    border.prior = 0.004;
    out.push_back(border);
  }
}

// Random bytes differ from the byte below by kRandomDifference on average
// (by 60 either way for one pair); the fewer the rows, the wider the margin the average
// needs, but never so wide that a noisy image passes for padding.
double noise_margin(const ColumnStats& stats) {
  return 4.5 * 60.2 / std::sqrt(static_cast<double>(std::max<std::size_t>(stats.rows, 1)));
}

// How much a byte column must differ from the byte below to be noise.
double noise_level(const ColumnStats& stats) {
  return std::max(kPaddingNoise, kRandomDifference - noise_margin(stats));
}

// Which byte columns may be padding, judged once for every row start that
// is tried: strictly, constant or noise; loosely, rough or a hole in rough
// bytes. For each column, how many such columns of its kind end with it.
struct PaddingColumns {
  std::vector<std::uint32_t> strict;
  std::vector<std::uint32_t> loose;
};

// Whether columns j and k are of one kind: both changing, or the same constant.
bool same_kind(const ColumnStats& stats, std::size_t j, std::size_t k) {
  return stats.constant[j] == stats.constant[k] &&
         (stats.constant[j] == 0 || stats.value[j] == stats.value[k]);
}

// For each column, the length of the run of `usable` columns of one kind
// that ends with it, walking back around the row's end, at most twice the
// longest padding: a run that wraps is counted whole. The run that ends
// with the last column, as far as it reaches back from the row's end, is
// where the first column's run goes on from; then one pass.
std::vector<std::uint32_t> runs_ending(const ColumnStats& stats, std::size_t stride,
                                       const std::vector<std::uint8_t>& usable) {
  constexpr std::uint32_t kMost = 2 * kLongestPadding;
  std::vector<std::uint32_t> runs(stride, 0);
  std::uint32_t last = 0;
  if (usable[stride - 1]) {
    last = 1;
    for (std::size_t j = stride - 1;
         j > 0 && last < kMost && usable[j - 1] && same_kind(stats, j, j - 1); --j)
      ++last;
  }
  // Without a branch on the columns, whose kinds change at random in noise.
  const std::uint8_t* constant = stats.constant.data();
  const std::uint8_t* value = stats.value.data();
  std::uint32_t before = last;
  for (std::size_t j = 0; j < stride; ++j) {
    const std::size_t previous = j == 0 ? stride - 1 : j - 1;
    const std::uint32_t same = bit(constant[j] == constant[previous]) &
                               (bit(constant[j] == 0) | bit(value[j] == value[previous]));
    const std::uint32_t longer = before + bit(before < kMost);
    const std::uint32_t keep = 0 - same;
    const std::uint32_t on = (longer & keep) | (1 & ~keep);
    before = on & (0 - static_cast<std::uint32_t>(usable[j]));
    runs[j] = before;
  }
  return runs;
}

PaddingColumns padding_columns(const ColumnStats& stats, std::size_t stride) {
  const double noise = noise_level(stats);
  std::vector<std::uint8_t> strict(stride);
  for (std::size_t j = 0; j < stride; ++j)
    strict[j] =
        static_cast<std::uint8_t>(bit(stats.constant[j] != 0) | bit(roughness(stats, j) > noise));
  // Over few rows a byte of random padding may differ from the one below by
  // much less than noise does on average, and break the run: noise is what
  // the run's bytes are together, each of them only far from smooth.
  const double rough = std::max(kRoughDifference, kRandomDifference - noise_margin(stats));
  // A smoother byte with two rough ones either side is a hole in the noise
  // (rough and smooth bytes by turns are two-byte samples). Each column's
  // kinds found first, then joined without a branch a column, as they
  // change at random in noise.
  std::vector<std::uint8_t> is_rough(stride);
  std::vector<std::uint8_t> hole(stride);
  for (std::size_t j = 0; j < stride; ++j) {
    is_rough[j] = roughness(stats, j) > rough;
    hole[j] = roughness(stats, j) > kHoleDifference;
  }
  auto rough_at = [&](std::size_t j, std::ptrdiff_t k) {
    return is_rough[circular(static_cast<std::ptrdiff_t>(j) + k, stride)];
  };
  std::vector<std::uint8_t> loose(stride);
  for (std::size_t j = 0; j < stride; ++j) {
    const bool inside = j >= 2 && j + 2 < stride;
    const std::uint8_t around =
        inside ? is_rough[j - 2] & is_rough[j - 1] & is_rough[j + 1] & is_rough[j + 2]
               : rough_at(j, -2) & rough_at(j, -1) & rough_at(j, 1) & rough_at(j, 2);
    loose[j] = is_rough[j] | (hole[j] & around);
  }
  return {runs_ending(stats, stride, strict), runs_ending(stats, stride, loose)};
}

// The run of padding-like columns of one kind that ends just before
// `row_start`, at most `most` of them.
PaddingRun run_ending(const ColumnStats& stats, const std::vector<std::uint32_t>& runs,
                      std::size_t stride, std::size_t row_start, std::size_t most) {
  const std::size_t last = circular(static_cast<std::ptrdiff_t>(row_start) - 1, stride);
  PaddingRun padding;
  padding.constant = stats.constant[last] != 0;
  padding.value = stats.value[last];
  padding.length = static_cast<std::uint32_t>(std::min<std::size_t>(most, runs[last]));
  return padding;
}

// How many bytes of padding end right before a row that starts at `row_start`:
// the run of padding-like bytes (constant, or noise) of one kind before it,
// fitted so that the samples fill the rest of the row.
PaddingRun padding_before(const ColumnStats& stats, const PaddingColumns& columns,
                          std::size_t stride, std::size_t row_start, std::uint32_t bpp) {
  // One byte more than the longest padding, so that a longer run shows.
  const std::size_t most = std::min<std::size_t>(kLongestPadding + 1, (stride + 1) / 2);
  // A byte of the last sample may be of the padding's kind (a noisy low
  // byte, a constant high byte): the samples must fill the rest of the row.
  auto fitted = [&](PaddingRun run) -> PaddingRun {
    if (run.length > kLongestPadding) {
      // Longer runs of one constant are a border of the image, which ends
      // with the padding that the sample size needs: an odd stride of
      // two-byte samples has a byte of it at least.
      if (!run.constant || stride % bpp == 0) return {};
      run.length = static_cast<std::uint32_t>(stride % bpp);
      return run;
    }
    while (run.length > 0 && (stride - run.length) % bpp != 0) --run.length;
    if (run.length == 0 || (stride - run.length) % bpp != 0) return {};
    return run;
  };
  const PaddingRun strict = fitted(run_ending(stats, columns.strict, stride, row_start, most));
  const PaddingRun loose = fitted(run_ending(stats, columns.loose, stride, row_start, most));
  if (loose.length <= strict.length || strict.constant) return strict;
  double sum = 0.0;
  std::size_t j = circular(static_cast<std::ptrdiff_t>(row_start) - 1, stride);
  for (std::uint32_t k = 0; k < loose.length; ++k, j = j == 0 ? stride - 1 : j - 1)
    sum += roughness(stats, j);
  const double together =
      std::max(kPaddingNoise, kRandomDifference - noise_margin(stats) /
                                                      std::sqrt(static_cast<double>(loose.length)));
  return sum / loose.length > together ? loose : strict;
}

// Where a run of zeros too long for padding ends the rows that start at
// `row_start`, the bytes cannot tell where the image's black border ends and
// the padding begins: a reading whose width is a round number of samples (as
// instruments' frames are: 64, 96, 128), with what padding is left, is added
// as the likeliest, where that padding could be rows' padding.
void round_width_in_border(const ColumnStats& stats, const PaddingColumns& columns,
                           std::size_t stride, std::size_t row_start, const PaddingRun& fit,
                           const Reading& base, std::vector<Reading>& out) {
  const std::size_t bpp = base.bpp;
  const std::size_t round = stride / bpp / kRoundWidth * kRoundWidth;
  const std::size_t padding = stride - round * bpp;
  if (round == 0 || padding == 0 || padding > kLongestZeroPadding) return;
  const PaddingRun zeros = run_ending(stats, columns.strict, stride, row_start, stride / 2);
  if (!zeros.constant || zeros.value != 0 || zeros.length <= kLongestZeroPadding) return;
  Reading reading = base;
  reading.phase = row_start;
  reading.padding = static_cast<std::uint32_t>(padding);
  reading.scored_padding = std::max(fit.length, reading.padding);
  reading.prior = -0.002;
  out.push_back(reading);
  // The zeros may run on past where the size says a row starts (a black
  // border at the rows' start too): the last row may as well lack that
  // padding, its rows starting so much later, where an odd padding pairs a
  // sample's bytes otherwise. Less likely where the two score alike, as
  // the last row mostly keeps its padding.
  for (std::size_t k = 0; k < padding; ++k) {
    const std::size_t j = (row_start + k) % stride;
    if (stats.constant[j] == 0 || stats.value[j] != 0) return;
  }
  reading.phase = (row_start + padding) % stride;
  reading.prior = 0.006;
  out.push_back(reading);
}

// The readings of a stride in one sample layout. The rows end with the input
// (or lack only the last row's padding), so a row starts where the size
// says, and the padding is what comes right before it.
void readings_by_size(const ColumnStats& stats, const PaddingColumns& columns, std::size_t stride,
                      std::uint32_t bpp, bool littleendian, std::uint64_t size, std::size_t begin,
                      std::vector<Reading>& out) {
  if (stride % bpp != 0 && bpp == 1) return;
  Reading base;
  base.bpp = bpp;
  base.littleendian = littleendian;
  const std::size_t by_size = static_cast<std::size_t>((size - begin) % stride);
  const PaddingRun fit = padding_before(stats, columns, stride, by_size, bpp);
  Reading padded = base;
  padded.phase = by_size;
  padded.padding = fit.length;
  if ((stride - padded.padding) % bpp == 0) {
    Reading border = padded;
    border.padding = 0;
    border.border_instead = true;
    border.scored_padding = padded.padding;
    const bool could_be_border = fit.length > 0 && fit.constant && stride % bpp == 0;
    // Zero bytes may be padding or a black border; other constant bytes are
    // likelier a border than padding, which is zeros or noise.
    if (could_be_border && border_likelier(fit.constant, fit.value, fit.length)) {
      out.push_back(border);
      padded.prior += 0.004;
      out.push_back(padded);
    } else {
      out.push_back(padded);
      if (could_be_border) {
        border.prior += 0.004;
        out.push_back(border);
      }
    }
  }
  round_width_in_border(stats, columns, stride, by_size, fit, base, out);
  // The last row without its padding: then rows start that much later.
  for (std::uint32_t missing = 1; missing <= kLongestPadding && missing * 2 < stride; ++missing) {
    const std::size_t start = static_cast<std::size_t>((size + missing - begin) % stride);
    const PaddingRun cut = padding_before(stats, columns, stride, start, bpp);
    // A constant run longer than the padding the size leaves out ends with
    // a border of the image of the same value.
    if (cut.length != missing && !(cut.constant && cut.length > missing)) continue;
    // The padding ends where the row starts: the row's first byte is not of
    // it, unless it is the high byte of a sample whose low byte changes (a
    // dark edge of samples of more than 8 bits, high byte first).
    const bool dark_high_byte =
        bpp == 2 && !littleendian && stats.constant[(start + 1) % stride] == 0;
    if (cut.constant && stats.constant[start] != 0 && stats.value[start] == cut.value &&
        !dark_high_byte)
      continue;
    Reading shorter = base;
    shorter.phase = start;
    shorter.padding = missing;
    shorter.scored_padding = cut.length;
    shorter.prior = 0.006;
    out.push_back(shorter);
  }
}

}  // namespace

bool edge_is_noise(const ColumnStats& stats, std::size_t stride, const Reading& reading,
                   std::uint32_t width) {
  if (width < 2) return false;
  const std::size_t high = reading.bpp == 2 && reading.littleendian ? 1 : 0;
  for (const std::size_t at : {std::size_t{0}, std::size_t{width - 1} * reading.bpp}) {
    const std::size_t j = (reading.phase + at + high) % stride;
    if (stats.constant[j] == 0 && roughness(stats, j) > kNoiseDifference) return true;
  }
  return false;
}

bool starts_like_padding(const ColumnStats& stats, std::size_t stride, const Reading& reading) {
  const std::size_t start = reading.phase % stride;
  if (reading.padding == 0 && stats.constant[start] != 0 && stats.value[start] == 0) return true;
  bool zeros = true;
  bool noise = true;
  bool run_goes_on = reading.padding > 0;
  const double noisy = noise_level(stats);
  for (std::ptrdiff_t k = -1; k < static_cast<std::ptrdiff_t>(reading.bpp); ++k) {
    const std::size_t j = circular(static_cast<std::ptrdiff_t>(start) + k, stride);
    const bool constant = stats.constant[j] != 0;
    run_goes_on = run_goes_on && constant && stats.value[j] == stats.value[start];
    if (k < 0) continue;
    zeros = zeros && constant && stats.value[j] == 0;
    noise = noise && !constant && roughness(stats, j) > noisy;
  }
  return zeros || noise || run_goes_on;
}

bool zero_margin_as_padding(const ColumnStats& stats, std::size_t stride, const Reading& reading) {
  // Padding of a few bytes is a row's alignment, whatever the picture holds.
  constexpr std::uint32_t kAligningPadding = 16;
  if (reading.padding <= kAligningPadding) return false;
  const std::size_t start = reading.phase % stride;
  for (std::ptrdiff_t k = -1; k < static_cast<std::ptrdiff_t>(reading.bpp); ++k) {
    const std::size_t j = circular(static_cast<std::ptrdiff_t>(start) + k, stride);
    if (stats.constant[j] == 0 || stats.value[j] != 0) return false;
  }
  return true;
}

std::size_t padding_repeats_inside(const ColumnStats& stats, std::size_t stride,
                                   const Reading& reading) {
  constexpr std::size_t kMostRowsInARow = 16;
  const std::size_t padding = reading.padding;
  if (padding == 0) return 0;
  const std::size_t value = stats.value[(reading.phase + stride - 1) % stride];
  auto padding_value = [&](std::size_t at) {
    const std::size_t j = (reading.phase + at) % stride;
    return stats.constant[j] != 0 && stats.value[j] == value;
  };
  // The bytes of the padding's value that end at `last` bytes into the row,
  // at most `most`.
  auto run_before = [&](std::size_t last, std::size_t most) {
    std::size_t run = 0;
    while (run < most && padding_value(last - 1 - run)) ++run;
    return run;
  };
  // The run that ends the rows, which may reach into their last sample;
  // each run is between bytes of the image.
  const std::size_t run = run_before(stride, stride / 2);
  if (run < padding || padding_value(0)) return 0;
  for (std::size_t k = kMostRowsInARow; k >= 2; --k) {
    if (stride % k != 0) continue;
    const std::size_t part = stride / k;
    if (part <= 2 * run) continue;
    bool repeats = true;
    for (std::size_t m = 1; m < k && repeats; ++m)
      repeats = run_before(m * part, run + 1) == run && !padding_value(m * part);
    if (repeats) return part;
  }
  return 0;
}

bool zeros_end_in_low_byte(const ColumnStats& stats, std::size_t stride, const Reading& reading) {
  if (reading.bpp != 2 || !reading.littleendian) return false;
  auto zero = [&](std::size_t i) {
    const std::size_t j = (reading.phase + i) % stride;
    return stats.constant[j] != 0 && stats.value[j] == 0;
  };
  const std::size_t image_bytes = stride - reading.padding;
  std::size_t i = 0;
  while (i < image_bytes && zero(i)) ++i;
  return i > 0 && i % 2 == 1 && i < image_bytes &&
         stats.constant[(reading.phase + i) % stride] == 0;
}

double high_over_low(const ColumnStats& stats, std::size_t stride, const Reading& reading) {
  const std::size_t width = (stride - reading.padding) / 2;
  if (width == 0) return 0.0;
  // The median of each kind of byte, the one at half its count in order
  // (as median_of takes it): the columns in order of smoothness, counted
  // by kind until both are reached.
  const std::size_t image_bytes = 2 * width;
  const std::size_t wanted = width / 2;
  const std::size_t phase = reading.phase % stride;
  std::size_t seen[2] = {0, 0};  // high bytes, low bytes
  double median[2] = {0.0, 0.0};
  std::size_t found = 0;
  // In a row of an even stride each kind of byte is one parity of columns:
  // its median is a place in that parity's columns in order, moved on past
  // the few columns of padding before it, without walking the row.
  constexpr std::size_t kFewLeftOut = 128;
  const std::size_t left_out = stride - image_bytes;
  if (stride % 2 == 0 && left_out <= kFewLeftOut && stats.place_in_parity.size() == stride) {
    const std::size_t high_parity = (phase % 2) ^ (reading.littleendian ? 1 : 0);
    for (std::size_t kind = 0; kind < 2; ++kind) {
      const std::size_t parity = kind == 0 ? high_parity : 1 - high_parity;
      std::array<std::uint32_t, kFewLeftOut> places;
      std::size_t count = 0;
      for (std::size_t t = 0; t < left_out; ++t) {
        std::size_t j = phase + image_bytes + t;
        if (j >= stride) j -= stride;
        if (j % 2 == parity) places[count++] = stats.place_in_parity[j];
      }
      std::sort(places.begin(), places.begin() + static_cast<std::ptrdiff_t>(count));
      std::size_t place = wanted;
      for (std::size_t e = 0; e < count && places[e] <= place; ++e) ++place;
      median[kind] = stats.below[stats.smoothest_of_parity[parity][place]];
    }
    found = 2;
  }
  for (const std::uint32_t j : stats.smoothest_first) {
    if (found == 2) break;
    const std::size_t i = j >= phase ? j - phase : j + stride - phase;
    if (i >= image_bytes) continue;
    const std::size_t kind = ((i % 2 == 0) != reading.littleendian) ? 0 : 1;
    if (seen[kind]++ == wanted) {
      median[kind] = stats.below[j];
      if (++found == 2) break;
    }
  }
  const double high = median[0];
  const double low = median[1];
  if (std::max(high, low) >= 0.5) return (high + 0.1) / (low + 0.1);
  // Most bytes hardly change, as on a page almost blank: the few that do
  // (the ink's edges) tell, by how much each kind changes on average.
  double sum[2] = {0.0, 0.0};
  for (std::size_t i = 0; i < image_bytes; ++i) {
    const std::size_t kind = ((i % 2 == 0) != reading.littleendian) ? 0 : 1;
    sum[kind] += stats.below[(phase + i) % stride];
  }
  const double mean_high = sum[0] / static_cast<double>(width);
  const double mean_low = sum[1] / static_cast<double>(width);
  // Bytes that hardly change at all say nothing.
  if (std::max(mean_high, mean_low) < 0.5) return 0.0;
  return (mean_high + 0.1) / (mean_low + 0.1);
}

std::vector<Reading> readings_of(const ColumnStats& stats, std::size_t stride,
                                 const KnownFacts& known, std::uint64_t size, std::size_t begin) {
  std::vector<Reading> readings;
  const PaddingColumns columns = padding_columns(stats, stride);
  if (known.bpp != 2) readings_by_size(stats, columns, stride, 1, false, size, begin, readings);
  if (known.bpp != 1) {
    if (known.byte_order != 1)
      readings_by_size(stats, columns, stride, 2, false, size, begin, readings);
    if (known.byte_order != 2)
      readings_by_size(stats, columns, stride, 2, true, size, begin, readings);
  }
  // Rows that do not end with the input: where the padding is, from the
  // columns alone.
  std::vector<Reading> by_structure;
  if (known.bpp != 2) one_byte_readings(stats, stride, by_structure);
  if (known.bpp != 1) {
    if (const std::optional<PairGap> gap = pair_gap(stats, stride)) {
      if (known.byte_order != 1) two_byte_readings(stats, stride, false, *gap, by_structure);
      if (known.byte_order != 2) two_byte_readings(stats, stride, true, *gap, by_structure);
    }
  }
  for (Reading r : by_structure) {
    if (r.padding == 0 && !r.border_instead) continue;
    r.prior += 0.03;
    r.by_structure = true;
    readings.push_back(r);
  }
  std::vector<Reading> kept;
  for (Reading r : readings) {
    if (known.rowskip_known && r.padding != known.rowskip) {
      r.padding = known.rowskip;
      r.border_instead = false;
    }
    if (r.padding >= stride || (stride - r.padding) % r.bpp != 0) continue;
    const std::size_t width = (stride - r.padding) / r.bpp;
    if (known.width != 0 && width != known.width) continue;
    kept.push_back(r);
  }
  return kept;
}

void follow_stated(std::vector<Reading>& readings, const ColumnStats& stats, std::size_t stride,
                   const StatedLayout& stated, const KnownFacts& known) {
  // Padding is constant or noise: a split that takes smooth bytes for
  // padding has the rows start elsewhere.
  auto all_padding_like = [&](const Reading& r, std::uint32_t padding) {
    for (std::uint32_t k = 1; k <= padding; ++k) {
      const std::size_t j = circular(static_cast<std::ptrdiff_t>(r.phase) - k, stride);
      if (stats.constant[j] == 0 && stats.below[j] <= kRoughDifference) return false;
    }
    return true;
  };
  std::vector<Reading> added;
  for (Reading& r : readings) {
    const bool bpp_agrees = stated.bpp == 0 || r.bpp == stated.bpp;
    const bool order_agrees =
        r.bpp == 1 || stated.byte_order == 0 || r.littleendian == (stated.byte_order == 1);
    if (!bpp_agrees || !order_agrees) {
      r.prior += kUnstated;
      continue;
    }
    if (stated.width == 0) continue;
    const std::uint64_t image = std::uint64_t{stated.width} * r.bpp;
    if (image > stride || stride - image > kLongestPadding) continue;
    const auto padding = static_cast<std::uint32_t>(stride - image);
    if (padding == r.padding) {
      r.prior -= kStatedWidth;
      continue;
    }
    if (known.rowskip_known || (known.width != 0 && known.width != stated.width)) continue;
    // The padding before the rows' start, or, where the reading took the
    // padding's last bytes for its first sample, those bytes too.
    std::size_t phase = r.phase;
    if (!all_padding_like(r, padding)) {
      if (padding <= r.padding) continue;
      const std::uint32_t more = padding - r.padding;
      Reading later = r;
      later.phase = (r.phase + more) % stride;
      if (!all_padding_like(later, padding)) continue;
      phase = later.phase;
    }
    Reading split = r;
    split.phase = phase;
    split.padding = padding;
    split.border_instead = false;
    split.scored_padding = std::max({r.padding, r.scored_padding, padding});
    split.prior -= kStatedWidth;
    added.push_back(split);
  }
  readings.insert(readings.end(), added.begin(), added.end());
}

}  // namespace layout_search
