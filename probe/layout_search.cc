#include "probe/layout_search.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <tuple>

#include "probe/header_text.h"
#include "probe/lag_profile.h"
#include "varnik/message.h"

namespace {

constexpr std::size_t kMinStride = 16;
constexpr std::size_t kMaxLag = 32768;
constexpr std::size_t kLagPositions = 16384;
constexpr std::size_t k16BitPositions = 4096;
constexpr std::size_t kInkPositions = 2048;
constexpr std::size_t kStrideCandidates = 6;
// Parts of a deep dip that are looked at as strides: up to this many rows a
// dip; the multiples of a part that judge it; and how many of the best
// parts are scored as layouts.
constexpr std::size_t kLargestPart = 64;
constexpr std::size_t kCombTeeth = 24;
constexpr std::size_t kStridesScored = 10;
// A multiple dips when it is this far below its neighbours; a part whose
// multiples dip this often is regular.
constexpr double kToothDip = 0.85;
constexpr double kRegular = 0.85;
// A lag whose dip is above this shows no row structure.
constexpr double kLargestDip = 0.9;
// The bytes at the start that may be header, which the stretch where the
// picture is leaves out; and how many of the deepest dips of its profile
// are scored as strides.
constexpr std::size_t kHeaderRoom = 8192;
constexpr std::size_t kSharpDips = 3;
// Bytes of rows that the column statistics look at, at most.
constexpr std::size_t kStatisticBytes = 1 << 20;
constexpr std::size_t kStatisticRows = 512;
// Padding longer than this is taken for part of the image.
constexpr std::uint32_t kLongestPadding = 64;
// A byte column whose rows differ by this much on average is noise: random
// bytes differ by 85.3.
constexpr double kNoiseDifference = 60.0;
constexpr double kPaddingNoise = 62.0;
// A byte column this rough may still be a byte of random padding, when the
// run of padding it belongs to is noise as a whole; amid such bytes, even
// one this rough.
constexpr double kRoughDifference = 45.0;
constexpr double kHoleDifference = 25.0;
// The rows and samples a row the image score looks at.
constexpr std::size_t kScoreRows = 96;
constexpr std::size_t kScoreColumns = 2048;
// Above this, what a reading of two-byte samples takes for the high bytes
// is as rough as the low bytes: true high bytes are far smoother.
constexpr double kEvenBytes = 0.75;
// How much likelier a reading is that agrees with the width a text header
// states, and how much less likely one of another sample size or order.
constexpr double kStatedWidth = 0.02;
constexpr double kUnstated = 0.05;
// How much likelier a layout is whose rows fill the input exactly.
constexpr double kWholeFileBonus = 0.03;
// How much less likely a layout is whose header does not end where a
// header would.
constexpr double kHeaderEndPenalty = 0.03;
// How much likelier a stride is whose rows start where the header's
// padding ends.
constexpr double kPaddingEndBonus = 0.06;
// How much likelier a stride is whose rows show a seam, at most, and the
// contrast of a seam that counts in full.
constexpr double kSeamWeight = 0.1;
constexpr double kFullSeam = 8.0;
// Seams looked at, at most.
constexpr std::size_t kSeamRows = 512;
// The least seam that tells rows read several at a time; the most rows so
// read that are looked for; and how strong, against the seam at the row's
// end, the seams inside must be.
constexpr double kSeamEvidence = 2.0;
constexpr std::size_t kMostParts = 16;
constexpr double kRepeatedSeam = 0.7;
// The best strides whose neighbours are scored too, and how far they reach.
constexpr std::size_t kStridesBeside = 2;
constexpr std::size_t kBeside = 4;
// How far from the best strides a lag is looked at for its seam alone, and
// how strong, and how much stronger than the best stride's, its seam must be
// to be scored.
constexpr std::size_t kSeamReach = 24;
constexpr double kStrongSeam = 4.0;
constexpr double kSeamGain = 2.0;
// A best score above this is no image; for a stride that dips alone, above
// the second.
constexpr double kLargestScore = 0.9;
constexpr double kLoneLargestScore = 0.75;

struct Window {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Where the analysis looks: far enough in to be past any header, and at the
// end of what there is, where the image of a small file lies.
Window analysis_window(const ProbeInput& input, const KnownFacts& known) {
  const std::size_t kept = input.kept;
  // At least 4 KiB where the input has it: a smaller window shows too few
  // rows to judge a layout by.
  std::size_t begin =
      std::max(kept / 4, std::min(kept / 2, kept - std::min<std::size_t>(kept, 4096)));
  if (known.headerskip_known) {
    begin = std::max<std::size_t>(begin, std::min<std::uint64_t>(known.headerskip, kept));
  }
  return {begin, kept};
}

// Byte columns of rows of `stride` bytes from `first` on: how much each
// differs from the byte below it, and whether it never changes.
struct ColumnStats {
  std::vector<double> below;           // mean |x(row, j) - x(row + 1, j)|
  std::vector<double> beside;          // mean |x(row, j) - x(row, j + 1)|
  std::vector<std::uint8_t> constant;  // the same byte in (nearly) every row
  std::vector<std::uint8_t> value;     // that byte (when constant)
  std::size_t rows = 0;
};

ColumnStats column_stats(const std::uint8_t* data, std::size_t first, std::size_t stride,
                         std::size_t rows) {
  ColumnStats stats;
  stats.rows = rows;
  stats.below.assign(stride, 0.0);
  stats.beside.assign(stride, 0.0);
  stats.constant.assign(stride, 1);
  // The middle row gives each column's value: the first rows of a small
  // input may still be header.
  const std::uint8_t* middle = data + first + (rows / 2) * stride;
  stats.value.assign(middle, middle + stride);
  std::vector<std::uint32_t> others(stride, 0);
  std::vector<std::uint32_t> sums(stride, 0);
  std::vector<std::uint32_t> side_sums(stride, 0);
  for (std::size_t r = 0; r + 1 < rows; ++r) {
    const std::uint8_t* row = data + first + r * stride;
    const std::uint8_t* next = row + stride;
    for (std::size_t j = 0; j < stride; ++j) {
      const int d = std::abs(static_cast<int>(row[j]) - static_cast<int>(next[j]));
      sums[j] += static_cast<std::uint32_t>(d);
      side_sums[j] += static_cast<std::uint32_t>(
          std::abs(static_cast<int>(row[j]) - static_cast<int>(row[j + 1])));
      others[j] += next[j] != stats.value[j];
    }
  }
  const std::size_t allowed = rows / 32;
  for (std::size_t j = 0; j < stride; ++j) {
    stats.constant[j] = others[j] + (data[first + j] != stats.value[j]) <= allowed;
    const double pairs = rows > 1 ? static_cast<double>(rows - 1) : 1.0;
    stats.below[j] = static_cast<double>(sums[j]) / pairs;
    stats.beside[j] = static_cast<double>(side_sums[j]) / pairs;
  }
  return stats;
}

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
};

std::size_t circular(std::ptrdiff_t at, std::size_t stride) {
  const auto s = static_cast<std::ptrdiff_t>(stride);
  return static_cast<std::size_t>(((at % s) + s) % s);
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
  const std::size_t last = circular(static_cast<std::ptrdiff_t>(row_start) - 1, stride);
  padding.constant = stats.constant[last] != 0;
  padding.value = stats.value[last];
  std::uint32_t length = 0;
  for (; length < most; ++length) {
    const std::size_t j = circular(static_cast<std::ptrdiff_t>(row_start) - 1 - length, stride);
    const bool constant = stats.constant[j] != 0;
    if (!usable(j) || constant != padding.constant || (constant && stats.value[j] != padding.value)) {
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
    padding_like[j] = stats.constant[j] != 0 || stats.below[j] > kNoiseDifference;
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
    for (std::size_t i = 1; i <= stride; ++i) {
      const std::size_t j = (start + i) % stride;
      if (padding_like[j]) {
        ++length;
        continue;
      }
      if (length > best_length) {
        best_length = length;
        best_end = j;
      }
      length = 0;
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
  if (padding->constant && padding->value != 0) {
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

double median_of(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                   values.end());
  return values[values.size() / 2];
}

// Readings of two-byte samples in one byte order: the high bytes are the
// smoother of the two columns of each pair, and padding is the longest gap
// between smooth high bytes.
void two_byte_readings(const ColumnStats& stats, std::size_t stride, bool littleendian,
                       std::vector<Reading>& out) {
  std::vector<double> by_parity[2];
  for (std::size_t j = 0; j < stride; ++j) {
    if (!stats.constant[j]) by_parity[j % 2].push_back(stats.below[j]);
  }
  if (by_parity[0].empty() || by_parity[1].empty()) return;
  const std::size_t high = median_of(by_parity[0]) <= median_of(by_parity[1]) ? 0 : 1;
  std::vector<std::size_t> smooth;
  for (std::size_t j = high; j < stride; j += 2) {
    if (!stats.constant[j] && stats.below[j] <= kNoiseDifference) smooth.push_back(j);
  }
  if (smooth.empty()) return;
  // The largest circular gap between consecutive smooth high bytes.
  std::size_t gap = 0;
  std::size_t next = smooth.front();
  for (std::size_t i = 0; i < smooth.size(); ++i) {
    const std::size_t from = smooth[i];
    const std::size_t to = i + 1 < smooth.size() ? smooth[i + 1] : smooth.front() + stride;
    if (to - from > gap) {
      gap = to - from;
      next = to % stride;
    }
  }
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
  const bool zero_run = padding.constant && padding.value == 0;
  if (padding.constant && !zero_run && stride % 2 == 0) {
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

// The value of a sample stored at `at` as `reading` says.
inline std::uint32_t sample_at(const std::uint8_t* at, std::uint32_t bpp, bool littleendian) {
  if (bpp == 1) return at[0];
  return littleendian ? (static_cast<std::uint32_t>(at[1]) << 8 | at[0])
                      : (static_cast<std::uint32_t>(at[0]) << 8 | at[1]);
}

// How unlike an image the samples are: differences between neighbours (below
// and beside) over differences between samples `far` bytes apart, a distance
// that is the same whatever the stride, so that the yardstick does not move
// with the reading. Smooth images score far below 1; noise about 1.
struct ImageScore {
  double score = 1.0;
  std::uint32_t largest = 0;
};

ImageScore image_score(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                       std::size_t rows, std::uint32_t width, std::uint32_t bpp, bool littleendian,
                       std::size_t far_bytes, const ColumnStats& stats, std::size_t column_origin) {
  ImageScore result;
  // Only rows whose far partners are there too.
  const std::size_t reach = far_bytes + std::size_t{width} * bpp;
  rows = rows * stride > reach ? std::min(rows, (rows * stride - reach) / stride) : 0;
  if (rows < 2 || width < 2) return result;
  const std::size_t use_rows = std::min(rows, kScoreRows);
  const std::size_t step = rows / use_rows;
  const std::size_t use_columns = std::min<std::size_t>(width, kScoreColumns);
  const std::size_t column0 = (width - use_columns) / 2;
  double near = 0.0;
  double far = 0.0;
  std::size_t count = 0;
  std::uint32_t largest = 0;
  // Columns of zeros, which may be padding or a black border, found once
  // for every row: they say nothing of the reading, and would favour one
  // that counts them as image.
  std::vector<std::uint8_t> zeros(use_columns);
  for (std::size_t c = 0; c < use_columns; ++c) {
    const std::size_t j = (column_origin + (column0 + c) * bpp) % stride;
    const std::size_t k = (j + bpp - 1) % stride;
    zeros[c] = stats.constant[j] != 0 && stats.value[j] == 0 && stats.constant[k] != 0 &&
               stats.value[k] == 0;
  }
  for (std::size_t i = 0; i + 1 < use_rows; ++i) {
    const std::size_t r = i * step;
    const std::uint8_t* row = data + first_row + r * stride + column0 * bpp;
    const std::uint8_t* below = row + stride;
    const std::uint8_t* far_row = row + far_bytes;
    for (std::size_t c = 0; c + 1 < use_columns; ++c) {
      if (zeros[c] || zeros[c + 1]) continue;
      const auto v = static_cast<int>(sample_at(row + c * bpp, bpp, littleendian));
      const auto right = static_cast<int>(sample_at(row + (c + 1) * bpp, bpp, littleendian));
      const auto down = static_cast<int>(sample_at(below + c * bpp, bpp, littleendian));
      const auto away = static_cast<int>(sample_at(far_row + c * bpp, bpp, littleendian));
      near += std::abs(v - right) + std::abs(v - down);
      far += 2 * std::abs(v - away);
      largest = std::max(largest, static_cast<std::uint32_t>(v));
      ++count;
    }
  }
  result.largest = largest;
  if (count == 0 || far <= 0.0) return result;
  result.score = near / far;
  return result;
}

// How much the sample at `last` in each row (an offset from the row's start)
// differs from the one at `first` (which may lie in the next row), against
// how much each differs from the sample `reach` bytes further out on its own
// side. The rows are spread over the bytes from `first_row` to `end`, the
// same bytes for any stride, so that a multiple of the stride meets the same
// seams.
double contrast_across(const std::uint8_t* data, std::size_t first_row, std::size_t end,
                       std::size_t stride, std::size_t last, std::size_t first, std::size_t reach,
                       std::uint32_t bpp, bool littleendian) {
  if (last < reach || end < first_row + 2 * stride || first + reach + bpp > 2 * stride) return 1.0;
  const std::size_t rows = (end - first_row) / stride - 1;
  const std::size_t used = std::min(rows, kSeamRows);
  const std::size_t step = rows / used;
  std::uint64_t seam = 0;
  std::uint64_t beside = 0;
  for (std::size_t i = 0; i < used; ++i) {
    const std::uint8_t* row = data + first_row + i * step * stride;
    const auto before = static_cast<int>(sample_at(row + last, bpp, littleendian));
    const auto before_out = static_cast<int>(sample_at(row + last - reach, bpp, littleendian));
    const auto after = static_cast<int>(sample_at(row + first, bpp, littleendian));
    const auto after_out = static_cast<int>(sample_at(row + first + reach, bpp, littleendian));
    seam += static_cast<std::uint64_t>(2 * std::abs(before - after));
    beside +=
        static_cast<std::uint64_t>(std::abs(before - before_out) + std::abs(after - after_out));
  }
  const auto n = static_cast<double>(used);
  return (static_cast<double>(seam) / n + 2.0) / (static_cast<double>(beside) / n + 2.0);
}

// How much the last sample of each row differs from the first of the next,
// against how much each differs from the sample beside it in its own row:
// well above 1 where rows start as the reading says, about 1 elsewhere.
// Read with a lag a sample off the stride, an image slants, and its seam
// runs across the rows instead of down their ends.
double seam_contrast(const std::uint8_t* data, std::size_t first_row, std::size_t end,
                     std::size_t stride, std::uint32_t width, std::uint32_t bpp,
                     bool littleendian) {
  if (width < 2) return 1.0;
  return contrast_across(data, first_row, end, stride, std::size_t{width - 1} * bpp, stride, bpp,
                         bpp, littleendian);
}

// The largest whole part of the stride that rows of `width` samples (and
// their padding) repeat: rows read two or more at a time show the seam
// inside each row, at every multiple of the part, about as strongly as at
// its end. The seams inside are judged against samples as far apart as the
// ones across the padding, and so is the one at the end. 0 when there is no
// such part, or too faint a seam to tell.
std::size_t repeated_part(const std::uint8_t* data, std::size_t first_row, std::size_t end,
                          std::size_t stride, std::uint32_t width, std::uint32_t bpp,
                          bool littleendian) {
  if (width < 2) return 0;
  const std::size_t last = std::size_t{width - 1} * bpp;
  const std::size_t padding = stride - last - bpp;
  const std::size_t reach = padding + bpp;
  const double at_end =
      contrast_across(data, first_row, end, stride, last, stride, reach, bpp, littleendian);
  if (at_end < kSeamEvidence) return 0;
  for (std::size_t k = 2; k <= kMostParts && stride / k >= kMinStride; ++k) {
    const std::size_t part = stride / k;
    // Parts of two-byte samples that split a sample would be read across
    // byte pairs, whose values jump for any image.
    if (stride % k != 0 || part % bpp != 0 || part <= reach + bpp) continue;
    double inside = at_end;
    for (std::size_t j = 1; j < k; ++j) {
      inside = std::min(inside, contrast_across(data, first_row, end, stride, j * part - reach,
                                                j * part, reach, bpp, littleendian));
    }
    if (inside - 1.0 >= kRepeatedSeam * (at_end - 1.0)) return part;
  }
  return 0;
}

// Whether the last or the first sample of the rows of a reading, `width`
// samples a row, is noise in its high byte (in which an image is smooth).
bool edge_is_noise(const ColumnStats& stats, std::size_t stride, const Reading& reading,
                   std::uint32_t width) {
  if (width < 2) return false;
  const std::size_t high = reading.bpp == 2 && reading.littleendian ? 1 : 0;
  for (const std::size_t at : {std::size_t{0}, std::size_t{width - 1} * reading.bpp}) {
    const std::size_t j = (reading.phase + at + high) % stride;
    if (stats.constant[j] == 0 && stats.below[j] > kNoiseDifference) return true;
  }
  return false;
}

// A candidate in the making: the stride, the reading, and its score.
struct Candidate {
  std::size_t stride = 0;
  Reading reading;
  double score = 1.0;  // image score plus priors; lower is better
  double image = 1.0;  // image score alone
  bool lone = false;   // its stride has only its own dip for it
  std::uint32_t largest = 0;
  Layout layout;
};

bool row_is_constant(const std::uint8_t* row, std::size_t n) {
  return std::all_of(row, row + n, [row](std::uint8_t b) { return b == row[0]; });
}

// What a row of a stride is, as far as finding the header's end goes.
enum class RowKind : std::uint8_t {
  kImage,
  kFiller,  // one byte all along, of a kind headers are padded with
  kNoise,   // random bytes, which no image row is
  kText,    // printable lines
  kFields,  // a few numbers amid zeros, as a binary header holds
};

// Mean |x[i] - x[i + lag]| over the bytes i of one parity (0 or 1) among the
// first n, or over all of them (parity 2).
double mean_step(const std::uint8_t* row, std::size_t n, std::size_t lag, int parity) {
  std::uint64_t sum = 0;
  std::size_t count = 0;
  const std::size_t step = parity == 2 ? 1 : 2;
  for (std::size_t i = parity == 1 ? 1 : 0; i + lag < n; i += step) {
    sum += static_cast<std::uint64_t>(
        std::abs(static_cast<int>(row[i]) - static_cast<int>(row[i + lag])));
    ++count;
  }
  return count == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(count);
}

bool is_text_byte(std::uint8_t b) {
  return (b >= 0x20 && b <= 0x7e) || b == '\n' || b == '\r' || b == '\t' || b == 0;
}

// Text lines, ended by line breaks (the last line may be a number alone);
// or, in a row shorter than a line, a quarter letters that jump about as no
// smooth image row of mid grays does.
bool row_is_text(const std::uint8_t* row, std::size_t n) {
  std::size_t letters = 0;
  std::size_t printable = 0;
  bool line_break = false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = row[i];
    if (!is_text_byte(b)) return false;
    letters += (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
    printable += b > 0x20 && b <= 0x7e;
    line_break |= b == '\n' || b == '\r';
  }
  if (line_break) return printable > 0;
  return letters * 4 >= n && mean_step(row, n, 1, 2) > 10.0;
}

// Random bytes differ from their neighbours by 85.3 on average, a sample on
// and a row down alike; an image row is smooth at least one way, in the
// bytes of one parity (the high bytes of two-byte samples).
constexpr double kNoiseStep = 50.0;

// Whether the n bytes at p step as noise from one sample to the next, in
// both parities.
bool noisy_across(const std::uint8_t* p, std::size_t n) {
  return std::min(mean_step(p, n, 2, 0), mean_step(p, n, 2, 1)) > kNoiseStep;
}

// Whether the n bytes at p step as noise to the bytes a stride on.
bool noisy_down(const std::uint8_t* p, std::size_t n, std::size_t stride) {
  return mean_step(p, n + stride, stride, 2) > kNoiseStep;
}

// Whether the n bytes at `row` are mostly zeros with bytes among them that
// jump about, as the numbers and names of a binary header do, and that the
// row a stride on does not continue: the dark rows of an image hold runs
// that go on down (the low bytes of dark two-byte samples jump about too).
bool row_is_fields(const std::uint8_t* row, std::size_t n, std::size_t stride) {
  const auto zeros = static_cast<std::size_t>(std::count(row, row + n, 0));
  if (zeros * 4 < n * 3 || zeros == n) return false;
  std::uint64_t sum = 0;
  std::size_t count = 0;
  std::size_t continued = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (row[i] != 0) continued += row[i + stride] != 0;
    if (i + 2 >= n || (row[i] == 0 && row[i + 2] == 0)) continue;
    sum += static_cast<std::uint64_t>(
        std::abs(static_cast<int>(row[i]) - static_cast<int>(row[i + 2])));
    ++count;
  }
  return count > 0 && static_cast<double>(sum) > 32.0 * static_cast<double>(count) &&
         continued * 2 < n - zeros;
}

// The row of `stride` bytes at `row`, whose first `image_bytes` hold samples,
// with the row after it in view for the step down.
RowKind row_kind(const std::uint8_t* row, std::size_t stride, std::size_t image_bytes) {
  if (row_is_constant(row, stride)) {
    const std::uint8_t b = row[0];
    return b == 0 || b == ' ' || b == '\n' || b == '\r' || b == '\t' ? RowKind::kFiller
                                                                     : RowKind::kImage;
  }
  if (row_is_text(row, stride)) return RowKind::kText;
  if (row_is_fields(row, image_bytes, stride)) return RowKind::kFields;
  if (noisy_across(row, image_bytes) && noisy_down(row, image_bytes, stride))
    return RowKind::kNoise;
  return RowKind::kImage;
}

// Where the lines of text that open the input end, or 0 when it opens with
// no line of text. A line of text holds at least two marks, one a letter or
// digit; blank lines and a NUL after them pad it. The bytes of an image may
// run on as text bytes (the high bytes of two-byte samples may be line
// breaks), but not as such lines. A header that holds text holds all of it.
std::size_t text_lines_end(const ProbeInput& input) {
  std::size_t end = 0;
  std::size_t marks = 0;
  bool alphanumeric = false;
  for (std::size_t i = 0; i < input.kept; ++i) {
    const std::uint8_t b = input.data[i];
    if (b == '\n' || b == '\r') {
      if (marks >= 2 && alphanumeric) {
        end = i + 1;
      } else if (marks > 0) {
        break;
      }
      marks = 0;
      alphanumeric = false;
      continue;
    }
    if (b == 0 || !is_text_byte(b)) break;
    marks += b > 0x20;
    alphanumeric |= std::isalnum(b) != 0;
  }
  return end;
}

// Whether a header `length` bytes long ends where it should, for rows of
// `stride` bytes that hold `image_bytes` of samples. Its last bytes (its
// last row, or all of it) are of a header's kind, padding, text or noise,
// else the image starts before it; a header too short to judge so is at
// least unlike the row below it, as image bytes there would not be. The
// first row starts with no noise, else the image starts after it, nor with
// more of the white space that pads the header (zeros may as well be black
// samples, but white space is rarely an image's).
bool header_end_fits(const ProbeInput& input, std::uint64_t length, std::size_t stride,
                     std::size_t image_bytes) {
  if (length == 0 || length + 2 * stride > input.kept) return true;
  const auto end = static_cast<std::size_t>(length);
  const std::uint8_t* first_row = input.data + end;
  const std::uint8_t last = first_row[-1];
  if (last == ' ' || last == '\n' || last == '\r' || last == '\t') {
    if (std::all_of(first_row, first_row + 4, [last](std::uint8_t b) { return b == last; })) {
      return false;
    }
  }
  // Fewer bytes than this step too unevenly to tell noise from an image.
  constexpr std::size_t kJudged = 32;
  const std::size_t head = std::min<std::size_t>(2 * kJudged, image_bytes);
  if (head >= kJudged && noisy_across(first_row, head) && noisy_down(first_row, head, stride)) {
    return false;
  }
  const std::size_t n = std::min(end, stride);
  const std::uint8_t* tail = first_row - n;
  if (std::all_of(tail, tail + n, is_text_byte)) return true;
  return n < kJudged ? noisy_down(tail, n, stride) : noisy_across(tail, n);
}

// Whether rows of the image, from `at` on, hold in their padding bytes other
// than `value`: then no row all of `value` is a row of the image.
bool image_padding_differs(const ProbeInput& input, std::size_t at, std::size_t stride,
                           std::size_t image_bytes, std::uint8_t value) {
  constexpr std::size_t kRowsLookedAt = 8;
  for (std::size_t r = 0; r < kRowsLookedAt && at + (r + 1) * stride <= input.kept; ++r) {
    const std::uint8_t* row = input.data + at + r * stride;
    if (std::any_of(row + image_bytes, row + stride,
                    [value](std::uint8_t b) { return b != value; }))
      return true;
  }
  return false;
}

// Zeros or white space that pad a header longer than this are more likely
// black rows of the image.
constexpr std::size_t kLongestHeaderPadding = 65536;

// Whether a header of `length` bytes is a round size, as headers often are,
// and rounder than any whole number of rows of `stride` bytes must be.
bool round_size(std::size_t length, std::size_t stride) {
  return length > 0 && std::countr_zero(length) >= 8 &&
         std::countr_zero(length) > std::countr_zero(stride);
}

// How much likelier a header of `length` bytes is for being a round size,
// as headers often are: the rounder, the likelier.
double round_header_bonus(std::uint64_t length) {
  if (length == 0) return 0.0;
  const int zeros = std::countr_zero(length);
  return zeros < 7 ? 0.0 : std::min(0.03, 0.005 * (zeros - 6));
}

// Whether a header of `length` bytes ends with a run of the zeros or white
// space that pad a header, a few bytes longer than the rows' own padding of
// `rowskip` bytes (which ends every row the same way), and the first sample
// of `bpp` bytes is not all of that byte. Rows of a stride that fill the
// rest of the input exactly start right where the padding ends; for a
// wrong stride that is a coincidence.
bool padding_ends_at(const ProbeInput& input, std::uint64_t length, std::uint32_t rowskip,
                     std::uint32_t bpp) {
  constexpr std::size_t kLeastRun = 8;
  const std::size_t least = std::size_t{rowskip} + kLeastRun;
  if (length < least || length + bpp > input.kept) return false;
  const auto end = static_cast<std::size_t>(length);
  const std::uint8_t b = input.data[end - 1];
  if (b != 0 && b != ' ' && b != '\n' && b != '\r' && b != '\t') return false;
  const std::uint8_t* first = input.data + end;
  if (std::all_of(first, first + bpp, [b](std::uint8_t x) { return x == b; })) return false;
  return std::all_of(input.data + end - least, input.data + end,
                     [b](std::uint8_t x) { return x == b; });
}

// The header's length: the first row start (at `first` plus whole strides)
// where rows stop being header. A header is zeros, noise or text padded
// with zeros or white space, and since the rows end with the input, a row
// start is either all header or all image. The image starts where three
// rows in a row are neither noise nor text; rows of padding there are still
// header after text or zeros (an image rarely starts with a row all black),
// but image after noise, which is never padded, and header for sure where
// the image's rows have other bytes in their padding. Zeros from the very
// start before rows that fill the input exactly are the image's own black
// rows, unless they end at a round size: that reading loses none of the
// image.
std::uint64_t header_length(const ProbeInput& input, const Candidate& c, std::size_t first,
                            std::size_t text_end) {
  const std::size_t stride = c.stride;
  const std::size_t image_bytes = std::size_t{c.layout.width} * c.reading.bpp;
  // Each row kind needs the row after it too.
  const std::size_t rows = input.kept > first ? (input.kept - first) / stride : 0;
  if (rows < 2) return first;
  const std::size_t usable = rows - 1;
  std::vector<RowKind> kinds;
  auto kind = [&](std::size_t k) {
    while (kinds.size() <= k) {
      kinds.push_back(row_kind(input.data + first + kinds.size() * stride, stride, image_bytes));
    }
    return kinds[k];
  };
  auto header = [&](std::size_t k) {
    return k < usable &&
           (kind(k) == RowKind::kNoise || kind(k) == RowKind::kText || kind(k) == RowKind::kFields);
  };
  auto filler = [&](std::size_t k) { return k < usable && kind(k) == RowKind::kFiller; };
  constexpr std::size_t kRowsInARow = 3;
  // Rows with text in them are header.
  std::size_t k = text_end > first ? (text_end - first + stride - 1) / stride : 0;
  while (k < usable) {
    std::size_t sure = kRowsInARow;  // the last row of header among the next three
    for (std::size_t i = 0; i < kRowsInARow; ++i) {
      if (header(k + i)) sure = i;
    }
    if (sure != kRowsInARow) {
      k += sure + 1;
      continue;
    }
    const bool after_noise = k > 0 && kind(k - 1) == RowKind::kNoise;
    if (after_noise || !filler(k)) return first + k * stride;
    std::size_t end = k;
    while (filler(end)) ++end;
    // Padding all the way: rather an image whose first rows are black than
    // all header.
    if (end >= usable) return first + k * stride;
    if (image_padding_differs(input, first + end * stride, stride, image_bytes,
                              input.data[first + k * stride])) {
      k = end;
      continue;
    }
    // Padding far longer than headers are is black rows too.
    if ((end - k) * stride > kLongestHeaderPadding) return first + k * stride;
    // Zeros from the start before rows that fill the input exactly: black
    // rows, with no header at all, unless the zeros end at a round size.
    if (k == 0 && first == 0 && !round_size(end * stride, stride)) return 0;
    k = end;
  }
  return first;
}

std::string describe(const Layout& layout) {
  std::string reason = varnik::strprintf("rows repeat every %llu bytes; ",
                                         static_cast<unsigned long long>(layout.stride()));
  if (layout.bpp == 1) {
    reason += "8-bit samples";
  } else {
    reason += varnik::strprintf("%u-bit samples, %s byte first", layout.bits,
                                layout.littleendian ? "low" : "high");
  }
  if (layout.headerskip > 0) {
    reason +=
        varnik::strprintf("; %llu-byte header", static_cast<unsigned long long>(layout.headerskip));
  }
  if (layout.rowskip > 0) {
    reason += varnik::strprintf("; %u byte%s of padding a row", layout.rowskip,
                                layout.rowskip == 1 ? "" : "s");
  }
  if (layout.trailing < 0) {
    reason += "; the last row's padding is missing";
  } else if (layout.trailing > 0) {
    reason += varnik::strprintf("; %lld bytes after the last row",
                                static_cast<long long>(layout.trailing));
  }
  return reason;
}

// Whether rows of `stride` bytes agree with what is known of the layout.
bool stride_allowed(std::size_t stride, const KnownFacts& known, std::uint64_t size) {
  if (known.width != 0) {
    const std::uint64_t least = std::uint64_t{known.width} * (known.bpp != 0 ? known.bpp : 1);
    const std::uint64_t most = std::uint64_t{known.width} * (known.bpp != 0 ? known.bpp : 2) +
                               (known.rowskip_known ? known.rowskip : kLongestPadding);
    if (stride < least || stride > most) return false;
    if (known.rowskip_known) {
      const std::uint64_t image = stride - known.rowskip;
      if (image != known.width && image != 2ULL * known.width) return false;
      if (known.bpp != 0 && image != std::uint64_t{known.width} * known.bpp) return false;
    }
  }
  if (known.height != 0) {
    const std::uint64_t header = known.headerskip_known ? known.headerskip : 0;
    const std::uint64_t rows_bytes = size > header ? size - header : 0;
    const std::uint64_t rows = rows_bytes / stride;
    if (rows + 1 < known.height ||
        rows > known.height + (known.headerskip_known ? 0 : 8192 / stride + 1)) {
      return false;
    }
  }
  return true;
}

// A stride worth a closer look, and whether only its own dip speaks for it,
// its multiples not dipping with it.
struct StrideCandidate {
  std::size_t stride = 0;
  bool lone = false;
};

// Strides worth a closer look: the deepest dips of the profile, with the
// lags that divide them (twice the stride dips too), within what is known.
std::vector<StrideCandidate> stride_candidates(const LagProfile& profile, const KnownFacts& known,
                                               std::uint64_t size) {
  std::vector<std::pair<double, std::size_t>> dips;
  const std::size_t max_lag = profile.difference.size() - 1;
  for (std::size_t lag = kMinStride; lag + 2 <= max_lag; ++lag) {
    const double here = profile.difference[lag];
    const double alike = profile.likeness[lag];
    const bool least_different =
        here <= profile.difference[lag - 2] && here <= profile.difference[lag + 2];
    const bool most_alike =
        alike >= profile.likeness[lag - 2] && alike >= profile.likeness[lag + 2];
    if (!least_different && !most_alike) continue;
    const double dip = lag_dip(profile, lag);
    if (dip < kLargestDip) dips.emplace_back(dip, lag);
  }
  auto allowed = [&](std::size_t stride) { return stride_allowed(stride, known, size); };
  std::sort(dips.begin(), dips.end());
  // Every whole part of the deepest dips could be the stride: rows repeat at
  // every multiple of it, often more clearly at some multiple than at the
  // stride itself. Each part is judged by how well its multiples dip, all of
  // them and exactly there: a lag one off the stride drifts off its
  // multiples, and half the stride misses every other one.
  std::vector<double> dip_at(max_lag + 1, 1.0);
  std::vector<std::uint8_t> known_dip(max_lag + 1, 0);
  auto dip_of = [&](std::size_t lag) {
    if (!known_dip[lag]) {
      dip_at[lag] = lag_dip(profile, lag);
      known_dip[lag] = 1;
    }
    return dip_at[lag];
  };
  // The share of a part's multiples that dip: all of them for the stride
  // and for its multiples, about half for half the stride, few for a lag
  // one off.
  auto comb = [&](std::size_t stride) {
    std::size_t hits = 0;
    std::size_t count = 0;
    for (std::size_t lag = stride; lag + 2 <= max_lag && count < kCombTeeth; lag += stride) {
      hits += dip_of(lag) < kToothDip;
      ++count;
    }
    return count == 0 ? 0.0 : static_cast<double>(hits) / static_cast<double>(count);
  };
  struct Part {
    bool regular;  // (nearly) every multiple dips
    double hits;
    std::size_t stride;
  };
  std::vector<Part> parts;
  std::vector<std::uint8_t> seen(max_lag + 1, 0);
  // The deepest dips overall, and the deepest of each octave of lags, so
  // that a small stride whose multiples dip deeper is still looked at.
  std::vector<std::size_t> chosen;
  std::size_t per_octave[64] = {};
  for (const auto& [dip, lag] : dips) {
    if (!allowed(lag)) continue;
    const auto octave = static_cast<std::size_t>(std::bit_width(lag));
    if (chosen.size() < kStrideCandidates || per_octave[octave] < 2) {
      chosen.push_back(lag);
      ++per_octave[octave];
    }
  }
  for (const std::size_t lag : chosen) {
    for (std::size_t part = 1; lag / part >= kMinStride && part <= kLargestPart; ++part) {
      // A part within one of the whole's parts, as rounding leaves it.
      for (std::size_t near = lag / part; near <= (lag + part - 1) / part; ++near) {
        if (seen[near] || !allowed(near)) continue;
        seen[near] = 1;
        const double hits = comb(near);
        parts.push_back({hits >= kRegular, hits, near});
      }
    }
  }
  // The smallest regular part is the likeliest stride; its multiples come
  // next, for the image score to judge.
  std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
    if (a.regular != b.regular) return a.regular;
    if (a.regular) return a.stride < b.stride;
    return a.hits > b.hits;
  });
  std::vector<StrideCandidate> strides;
  auto add = [&](std::size_t stride, bool lone = false) {
    if (stride >= kMinStride && stride + 2 <= max_lag && allowed(stride) &&
        std::none_of(strides.begin(), strides.end(),
                     [stride](const StrideCandidate& s) { return s.stride == stride; })) {
      strides.push_back({stride, lone});
    }
  };
  // Near a candidate, the stride is where rows are most alike: on a smooth
  // image lags a few samples off dip almost as deep.
  // So is a nearby lag whose rows fill the input exactly, as rows with no
  // header do: a coincidence for any other lag.
  auto add_refined = [&](std::size_t stride) {
    add(stride);
    std::size_t best = stride;
    const std::size_t from = stride > kMinStride + 16 ? stride - 16 : kMinStride;
    for (std::size_t near = from; near <= stride + 16 && near + 2 <= max_lag; ++near) {
      if (profile.difference[near] < profile.difference[best]) best = near;
      if (size % near == 0 && lag_dip(profile, near) < kLargestDip) add(near);
    }
    add(best);
  };
  std::size_t regular_taken = 0;
  for (const Part& part : parts) {
    if (!part.regular || regular_taken >= kStridesScored / 2) break;
    add_refined(part.stride);
    ++regular_taken;
  }
  // And the parts whose multiples dip deepest.
  std::vector<std::pair<double, std::size_t>> deepest;
  for (const Part& part : parts) {
    if (part.hits == 0.0) continue;
    double sum = 0.0;
    std::size_t teeth = 0;
    for (std::size_t lag = part.stride; lag + 2 <= max_lag && teeth < kCombTeeth;
         lag += part.stride) {
      sum += std::min(dip_of(lag), 1.0);
      ++teeth;
    }
    deepest.emplace_back(sum / static_cast<double>(teeth), part.stride);
  }
  std::sort(deepest.begin(), deepest.end());
  for (std::size_t i = 0; i < deepest.size() && i < kStridesScored / 2; ++i)
    add_refined(deepest[i].second);
  // And the deepest dip itself, which in a short stretch may have too few
  // multiples, or too shallow ones, to pass.
  if (!chosen.empty()) add(chosen.front(), true);
  // With the width, bytes per sample and padding all known, the stride is too.
  if (known.width != 0 && known.bpp != 0 && known.rowskip_known) {
    strides.assign(1, {std::size_t{known.width} * known.bpp + known.rowskip, false});
  }
  return strides;
}

// Random bytes differ from the byte below by 85.3 on average (by 60 either
// way for one pair); the fewer the rows, the wider the margin the average
// needs, but never so wide that a noisy image passes for padding.
double noise_margin(const ColumnStats& stats) {
  return 4.5 * 60.2 / std::sqrt(static_cast<double>(std::max<std::size_t>(stats.rows, 1)));
}

// How much a byte column must differ from the byte below to be noise.
double noise_level(const ColumnStats& stats) {
  return std::max(kPaddingNoise, 85.3 - noise_margin(stats));
}

// How many bytes of padding end right before a row that starts at `row_start`:
// the run of padding-like bytes (constant, or noise) of one kind before it,
// fitted so that the samples fill the rest of the row.
PaddingRun padding_before(const ColumnStats& stats, std::size_t stride, std::size_t row_start,
                          std::uint32_t bpp) {
  const double margin = noise_margin(stats);
  const double noise = noise_level(stats);
  // One byte more than the longest padding, so that a longer run shows.
  const std::size_t most = std::min<std::size_t>(kLongestPadding + 1, (stride + 1) / 2);
  // A byte of the last sample may be of the padding's kind (a noisy low
  // byte, a constant high byte): the samples must fill the rest of the row.
  auto fitted = [&](PaddingRun run) -> PaddingRun {
    if (run.length > kLongestPadding) return {};
    while (run.length > 0 && (stride - run.length) % bpp != 0) --run.length;
    if (run.length == 0 || (stride - run.length) % bpp != 0) return {};
    return run;
  };
  const PaddingRun strict = fitted(run_before(stats, stride, row_start, most, [&](std::size_t j) {
    return stats.constant[j] != 0 || stats.below[j] > noise;
  }));
  // Over few rows a byte of random padding may differ from the one below by
  // much less than noise does on average, and break the run: noise is what
  // the run's bytes are together, each of them only far from smooth.
  const double rough = std::max(kRoughDifference, 85.3 - margin);
  auto is_rough = [&](std::size_t j) { return stats.below[j] > rough; };
  const PaddingRun loose = fitted(run_before(stats, stride, row_start, most, [&](std::size_t j) {
    // A smoother byte with two rough ones either side is a hole in the
    // noise (rough and smooth bytes by turns are two-byte samples).
    if (is_rough(j)) return true;
    if (stats.below[j] <= kHoleDifference) return false;
    for (const std::ptrdiff_t k : {-2, -1, 1, 2}) {
      if (!is_rough(circular(static_cast<std::ptrdiff_t>(j) + k, stride))) return false;
    }
    return true;
  }));
  if (loose.length <= strict.length || strict.constant) return strict;
  double sum = 0.0;
  for (std::uint32_t k = 0; k < loose.length; ++k)
    sum += stats.below[circular(static_cast<std::ptrdiff_t>(row_start) - 1 - k, stride)];
  const double together = std::max(
      kPaddingNoise, 85.3 - margin / std::sqrt(static_cast<double>(loose.length)));
  return sum / loose.length > together ? loose : strict;
}

// Whether the rows of a reading start with what is likelier padding of the
// row before than image: zeros (with no padding of the reading's own to be
// the padding instead), a first sample all zeros or all noise, or the
// constant of the padding going on into the first sample. Such a reading
// cuts the padding in the wrong place, or needs a border besides.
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
    noise = noise && !constant && stats.below[j] > noisy;
  }
  return zeros || noise || run_goes_on;
}

// Whether the zeros that start the rows of a reading of two-byte samples,
// low byte first, end inside a sample: a low byte that stays zero under a
// high byte that changes is no sample, but padding read one byte off.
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

// For a reading of two-byte samples: how rough the bytes it takes for high
// bytes are against those it takes for low bytes, by the median difference
// from the byte below. Samples of more than 8 bits change in their low byte
// far more than in their high byte, so this is far below 1 when the reading
// is right; near 1 for one-byte samples read in pairs, and above 1 for the
// wrong byte order.
double high_over_low(const ColumnStats& stats, std::size_t stride, const Reading& reading) {
  const std::size_t width = (stride - reading.padding) / 2;
  std::vector<double> rough[2];  // high bytes, low bytes
  for (std::size_t i = 0; i < 2 * width; ++i) {
    const std::size_t j = (reading.phase + i) % stride;
    const bool high = (i % 2 == 0) != reading.littleendian;
    rough[high ? 0 : 1].push_back(stats.below[j]);
  }
  if (rough[0].empty() || rough[1].empty()) return 0.0;
  const double high = median_of(std::move(rough[0]));
  const double low = median_of(std::move(rough[1]));
  // Bytes that hardly change at all say nothing.
  if (std::max(high, low) < 0.5) return 0.0;
  return (high + 0.1) / (low + 0.1);
}

// The readings of a stride in one sample layout. The rows end with the input
// (or lack only the last row's padding), so a row starts where the size
// says, and the padding is what comes right before it.
void readings_by_size(const ColumnStats& stats, std::size_t stride, std::uint32_t bpp,
                      bool littleendian, std::uint64_t size, std::size_t begin,
                      std::vector<Reading>& out) {
  if (stride % bpp != 0 && bpp == 1) return;
  Reading base;
  base.bpp = bpp;
  base.littleendian = littleendian;
  const std::size_t by_size = static_cast<std::size_t>((size - begin) % stride);
  const PaddingRun fit = padding_before(stats, stride, by_size, bpp);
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
    if (could_be_border && fit.value != 0) {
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
  // The last row without its padding: then rows start that much later.
  for (std::uint32_t missing = 1; missing <= kLongestPadding && missing * 2 < stride; ++missing) {
    const std::size_t start = static_cast<std::size_t>((size + missing - begin) % stride);
    const PaddingRun cut = padding_before(stats, stride, start, bpp);
    // A constant run longer than the padding the size leaves out ends with
    // a border of the image of the same value.
    if (cut.length != missing && !(cut.constant && cut.length > missing)) continue;
    // The padding ends where the row starts: the row's first byte is not of it.
    if (cut.constant && stats.constant[start] != 0 && stats.value[start] == cut.value) continue;
    Reading shorter = base;
    shorter.phase = start;
    shorter.padding = missing;
    shorter.scored_padding = cut.length;
    shorter.prior = 0.006;
    out.push_back(shorter);
  }
}

// How much less bytes differ from the next byte in one parity of columns
// than in the other: far below 1 when bytes come in pairs that belong
// together, as two-byte samples whose low byte follows the high byte closely.
double pair_asymmetry(const ColumnStats& stats) {
  std::vector<double> by_parity[2];
  for (std::size_t j = 0; j + 1 < stats.beside.size(); ++j)
    by_parity[j % 2].push_back(stats.beside[j]);
  const double a = median_of(by_parity[0]);
  const double b = median_of(by_parity[1]);
  const double larger = std::max(a, b);
  return larger > 0.0 ? std::min(a, b) / larger : 1.0;
}

// The readings of a stride that agree with what is known.
std::vector<Reading> readings_of(const ColumnStats& stats, std::size_t stride,
                                 const KnownFacts& known, std::uint64_t size, std::size_t begin) {
  std::vector<Reading> readings;
  if (known.bpp != 2) readings_by_size(stats, stride, 1, false, size, begin, readings);
  if (known.bpp != 1) {
    if (known.byte_order != 1) readings_by_size(stats, stride, 2, false, size, begin, readings);
    if (known.byte_order != 2) readings_by_size(stats, stride, 2, true, size, begin, readings);
  }
  // Rows that do not end with the input: where the padding is, from the
  // columns alone.
  std::vector<Reading> by_structure;
  if (known.bpp != 2) one_byte_readings(stats, stride, by_structure);
  if (known.bpp != 1) {
    if (known.byte_order != 1) two_byte_readings(stats, stride, false, by_structure);
    if (known.byte_order != 2) two_byte_readings(stats, stride, true, by_structure);
  }
  for (Reading r : by_structure) {
    if (r.padding == 0 && !r.border_instead) continue;
    r.prior += 0.03;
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

// What a text header says of the layout, as priors on the readings of a
// stride: a reading of another sample size or byte order is less likely,
// one of the stated width likelier, and where the stated width splits the
// stride otherwise than a reading does, that split is read too.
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
    if (known.rowskip_known || (known.width != 0 && known.width != stated.width) ||
        !all_padding_like(r, padding)) {
      continue;
    }
    Reading split = r;
    split.padding = padding;
    split.border_instead = false;
    split.scored_padding = std::max({r.padding, r.scored_padding, padding});
    split.prior -= kStatedWidth;
    added.push_back(split);
  }
  readings.insert(readings.end(), added.begin(), added.end());
}

// The best-scored candidates of `count` different strides.
std::vector<Candidate> best_candidates(std::vector<Candidate> candidates, std::size_t count) {
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
  std::vector<Candidate> best;
  for (const Candidate& c : candidates) {
    if (best.size() >= count) break;
    if (std::none_of(best.begin(), best.end(),
                     [&c](const Candidate& b) { return b.stride == c.stride; })) {
      best.push_back(c);
    }
  }
  return best;
}

// The strides of the `count` best-scored candidates.
std::vector<StrideCandidate> best_strides(std::vector<Candidate> candidates, std::size_t count) {
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
  std::vector<StrideCandidate> strides;
  for (const Candidate& c : candidates) {
    if (strides.size() >= count) break;
    if (std::none_of(strides.begin(), strides.end(),
                     [&c](const StrideCandidate& s) { return s.stride == c.stride; })) {
      strides.push_back({c.stride, c.lone});
    }
  }
  return strides;
}

}  // namespace

std::uint32_t layout_sample(const ProbeInput& input, const Layout& layout, std::uint64_t row,
                            std::uint64_t column) {
  const std::uint64_t at = layout.headerskip + row * layout.stride() + column * layout.bpp;
  if (at + layout.bpp > input.kept) return 0;
  return sample_at(input.data + at, layout.bpp, layout.littleendian);
}

namespace {

// The strides worth scoring in the stretch where the picture is: only those
// whose rows show at their own lag or twice it (on a page of sparse text,
// any narrow reading looks smooth to the image score), and the deepest dips
// themselves, as the rows of text are alike only a few lines apart and so
// the multiples of their stride hardly dip.
std::vector<StrideCandidate> sharp_strides(const LagProfile& profile, const KnownFacts& known,
                                           std::vector<StrideCandidate> strides) {
  const std::size_t max_lag = profile.difference.size() - 1;
  auto shows_rows = [&](std::size_t lag) {
    return lag_dip(profile, lag) < kLargestDip ||
           (2 * lag + 2 <= max_lag && lag_dip(profile, 2 * lag) < kLargestDip);
  };
  std::erase_if(strides, [&](const StrideCandidate& s) { return !shows_rows(s.stride); });
  if (known.width != 0 || known.height != 0) return strides;
  std::vector<std::pair<double, std::size_t>> dips;
  for (std::size_t lag = kMinStride; lag + 2 <= max_lag; ++lag) {
    const double here = profile.difference[lag];
    if (here > profile.difference[lag - 2] || here > profile.difference[lag + 2]) continue;
    const double dip = lag_dip(profile, lag);
    if (dip < kLargestDip) dips.emplace_back(dip, lag);
  }
  std::sort(dips.begin(), dips.end());
  for (std::size_t i = 0; i < dips.size() && i < kSharpDips; ++i) {
    const std::size_t lag = dips[i].second;
    if (std::none_of(strides.begin(), strides.end(),
                     [lag](const StrideCandidate& s) { return s.stride == lag; })) {
      strides.push_back({lag, true});  // a dip with nothing but itself for it
    }
  }
  return strides;
}

// Where the picture is: a stretch as long as the analysis window, past the
// first bytes (which may be header), where the bytes change most short of
// noise, as the picture may lie in one part of a blank page or the end of
// the input be a clear sky. None when no part of the input changes as a
// picture does.
std::optional<Window> busy_window(const ProbeInput& input, const KnownFacts& known) {
  const Window usual = analysis_window(input, known);
  std::size_t from = std::min(input.kept / 4, kHeaderRoom);
  if (known.headerskip_known)
    from = std::max<std::size_t>(from, std::min<std::uint64_t>(known.headerskip, input.kept));
  const std::size_t length = usual.end - usual.begin;
  // Only where runs of the profile can start: a largest lag before the end.
  const std::size_t judged = length - std::min(kMaxLag, length / 3);
  const std::optional<std::size_t> begin =
      busiest_stretch(input.data, from, input.kept, length, judged);
  if (!begin) return std::nullopt;
  return Window{*begin, *begin + length};
}

// The layouts that the stretch `window` shows; `sharp` for the stretch where
// the picture is, whose 16-bit values count as alike within what its own
// neighbours differ, and whose strides must dip; `ink` for a page of sparse
// text, whose rows show in the bytes of ink alone.
SearchResult search_window(const ProbeInput& input, const KnownFacts& known, std::size_t top,
                           const Window& window, bool sharp, bool ink = false) {
  SearchResult result;
  const std::size_t span = window.end - window.begin;
  if (span < 4 * kMinStride) {
    result.problem = "too short to show rows";
    return result;
  }
  const std::size_t max_lag = std::min(kMaxLag, span / 3);
  LagProfile profile = lag_profile(input.data, window.begin, window.end, max_lag, kLagPositions);
  // Bytes unlike their neighbour and like the one after it come in pairs:
  // two-byte samples, whose rows may show only in their 16-bit values.
  if (known.bpp != 1 && profile.difference.size() > 2 &&
      profile.difference[2] < 0.8 * profile.difference[1]) {
    if (sharp) {
      add_sharp_16_bit_likeness(profile, input.data, window.begin, window.end, k16BitPositions);
    } else {
      add_16_bit_likeness(profile, input.data, window.begin, window.end, k16BitPositions);
    }
  }
  if (ink) add_ink_likeness(profile, input.data, window.begin, window.end, kInkPositions);
  std::vector<StrideCandidate> strides = stride_candidates(profile, known, input.size);
  if (sharp) strides = sharp_strides(profile, known, std::move(strides));
  if (strides.empty()) {
    result.problem = "no lag shows row structure";
    return result;
  }
  // Bytes alike at lag 2 and unlike at lag 1 are pairs: two-byte samples.
  const std::vector<double>& d = profile.difference;
  const double pairs = d.size() > 2 && d[1] > 0.0 ? d[2] / d[1] : 1.0;
  // How alike rows a stride apart are, against lags in general: the same
  // yardstick for every stride, where the image score's own yardstick moves
  // with the reading (rows read two at a time look as smooth as rows).
  std::vector<double> all_differences(d.begin() + kMinStride, d.end());
  std::vector<double> all_likeness(profile.likeness.begin() + kMinStride, profile.likeness.end());
  const double usual_difference = median_of(all_differences);
  const double usual_likeness = median_of(all_likeness);
  auto row_likeness = [&](std::size_t stride) {
    double ratio = 1.0;
    if (usual_difference > 0.0) ratio = std::min(ratio, d[stride] / usual_difference);
    ratio = std::min(ratio, (usual_likeness + 0.01) / (profile.likeness[stride] + 0.01));
    return ratio;
  };

  const StatedLayout stated = known.headerskip_known && known.headerskip == 0
                                  ? StatedLayout{}
                                  : stated_layout(input.data, input.kept);
  // Half the window, in whole pairs of bytes.
  const std::size_t far = (span / 2) & ~std::size_t{1};
  std::vector<Candidate> candidates;
  std::vector<StrideCandidate> parts;  // strides that scored ones repeat
  auto score_stride = [&](std::size_t stride, bool lone) {
    const std::size_t available = span / stride;
    if (available < 3) return;
    const std::size_t first_reading = candidates.size();
    const std::size_t rows =
        std::min({available, kStatisticRows, std::max<std::size_t>(16, kStatisticBytes / stride)});
    const ColumnStats stats =
        column_stats(input.data, window.begin, stride, std::min(rows, available));
    const double asymmetry = pair_asymmetry(stats);
    const double rows_apart = row_likeness(stride);
    std::vector<Reading> readings = readings_of(stats, stride, known, input.size, window.begin);
    follow_stated(readings, stats, stride, stated, known);
    for (const Reading& found : readings) {
      Reading reading = found;
      if (known.headerskip_known)
        reading.phase = circular(static_cast<std::ptrdiff_t>(known.headerskip) -
                                     static_cast<std::ptrdiff_t>(window.begin),
                                 stride);
      Candidate c;
      c.stride = stride;
      c.reading = reading;
      const auto width = static_cast<std::uint32_t>((stride - reading.padding) / reading.bpp);
      const auto scored_width = static_cast<std::uint32_t>(
          (stride - std::max(reading.padding, reading.scored_padding)) / reading.bpp);
      // The row start nearest the window's start, so that readings that
      // differ only in where a run of padding is cut score the same rows.
      const std::size_t first_row =
          reading.phase > stride / 2 && window.begin + reading.phase >= stride
              ? window.begin + reading.phase - stride
              : window.begin + reading.phase;
      const std::size_t score_rows = (window.end - first_row) / stride;
      const ImageScore score =
          image_score(input.data, first_row, stride, score_rows, scored_width, reading.bpp,
                      reading.littleendian, far, stats, reading.phase % stride);
      c.image = score.score;
      c.largest = score.largest;
      c.score = score.score + rows_apart + reading.prior +
                (starts_like_padding(stats, stride, reading) ? 0.008 : 0.0);
      if (zeros_end_in_low_byte(stats, stride, reading)) c.score += 0.02;
      // High bytes as rough as the low bytes: one-byte samples, or the
      // wrong byte order.
      if (reading.bpp == 2 && high_over_low(stats, stride, reading) > kEvenBytes) c.score += 0.1;
      // The byte-pair evidence, as a small prior either way.
      if (reading.bpp == 2 && pairs > 1.0) c.score += 0.02;
      if (reading.bpp == 1 && pairs < 0.8) c.score += 0.02;
      // Bytes in close pairs are two-byte samples, even where reading them
      // one at a time makes a plausible image twice as wide.
      if (reading.bpp == 1 && asymmetry < 0.6) c.score += 0.1;
      if (reading.bpp == 2 && asymmetry < 0.6) c.score -= 0.02;
      c.layout.width = width;
      c.layout.bpp = reading.bpp;
      c.layout.littleendian = reading.littleendian;
      c.layout.rowskip = reading.padding;
      c.lone = lone;
      candidates.push_back(c);
    }
    if (candidates.size() == first_reading) return;
    // A seam where the stride's best reading says rows start is evidence
    // for the stride, the same for all its readings so that it leaves
    // their choice to the image score.
    const auto best = std::min_element(
        candidates.begin() + static_cast<std::ptrdiff_t>(first_reading), candidates.end(),
        [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
    const Reading& reading = best->reading;
    const auto seam_width = static_cast<std::uint32_t>(
        (stride - std::max(reading.padding, reading.scored_padding)) / reading.bpp);
    const double seam = seam_contrast(input.data, window.begin + reading.phase, window.end, stride,
                                      seam_width, reading.bpp, reading.littleendian);
    double bonus = kSeamWeight * std::clamp(std::log2(seam) / std::log2(kFullSeam), 0.0, 1.0);
    // A seam beside a sample of noise is padding read as image, which
    // jumps against any row's first sample.
    if (edge_is_noise(stats, stride, reading, seam_width)) bonus = 0.0;
    // Rows read several at a time have the seams of the part they repeat,
    // which speak for that part, not for them: the part is scored in turn.
    const std::size_t part = repeated_part(input.data, window.begin + reading.phase, window.end,
                                           stride, seam_width, reading.bpp, reading.littleendian);
    if (part != 0) {
      bonus = 0.0;
      parts.push_back({part, lone});
    }
    for (std::size_t i = first_reading; i < candidates.size(); ++i) candidates[i].score -= bonus;
  };
  std::vector<std::size_t> scored;
  auto score_once = [&](const StrideCandidate& s) {
    if (std::find(scored.begin(), scored.end(), s.stride) != scored.end()) return;
    scored.push_back(s.stride);
    score_stride(s.stride, s.lone);
  };
  // The strides that scoring adds: within the lags looked at and what is known.
  auto score_new = [&](const StrideCandidate& s) {
    if (s.stride >= kMinStride && s.stride + 2 <= max_lag &&
        stride_allowed(s.stride, known, input.size)) {
      score_once(s);
    }
  };
  for (const StrideCandidate& s : strides) score_once(s);
  // Scoring a part may find a smaller one that it repeats in turn.
  for (std::size_t i = 0; i < parts.size(); ++i) score_new(parts[i]);
  // Lags a sample or two off the stride dip almost as deep on a smooth image,
  // sometimes deeper, and may be all that the dips gave: the strides beside
  // the best few are scored too, for their seams to tell.
  for (const StrideCandidate& s : best_strides(candidates, kStridesBeside)) {
    for (std::size_t near = s.stride - std::min(s.stride, kBeside); near <= s.stride + kBeside;
         ++near) {
      score_new({near, s.lone});
    }
  }
  // Further off, a lag whose rows, ending with the input, show a far
  // stronger seam than the best does: the picture slants, and lags some
  // samples short of the stride look smoother than the stride itself.
  for (const Candidate& c : best_candidates(candidates, kStridesBeside)) {
    const Reading& reading = c.reading;
    const std::uint32_t padding = std::max(reading.padding, reading.scored_padding);
    auto seam_of = [&](std::size_t stride, std::size_t phase) {
      if (stride <= padding + 2 * reading.bpp) return 1.0;
      const auto width = static_cast<std::uint32_t>((stride - padding) / reading.bpp);
      return seam_contrast(input.data, window.begin + phase, window.end, stride, width, reading.bpp,
                           reading.littleendian);
    };
    const double own = seam_of(c.stride, reading.phase);
    const std::size_t from = c.stride - std::min(c.stride, kSeamReach);
    for (std::size_t near = from; near <= c.stride + kSeamReach; ++near) {
      if (near < kMinStride) continue;
      const double seam =
          seam_of(near, static_cast<std::size_t>((input.size - window.begin) % near));
      if (seam >= kStrongSeam && seam > kSeamGain * std::max(own, 1.0)) score_new({near, c.lone});
    }
  }
  // Compressed data has lags that dip too, alone: rows only where the image
  // shows them clearly.
  std::erase_if(candidates,
                [](const Candidate& c) { return c.lone && c.image > kLoneLargestScore; });
  if (candidates.empty()) {
    result.problem = "no lag shows row structure";
    return result;
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
  if (candidates.front().image > kLargestScore) {
    result.problem = "no lag shows row structure";
    return result;
  }

  // The rest of each layout, for the best few.
  const std::size_t text_end = text_lines_end(input);
  std::vector<Candidate> finished;
  for (Candidate& c : candidates) {
    if (finished.size() >= std::max<std::size_t>(top, 3) + 9) break;
    const std::size_t stride = c.stride;
    const std::size_t first =
        circular(static_cast<std::ptrdiff_t>(window.begin + c.reading.phase), stride);
    std::uint64_t header =
        known.headerskip_known ? known.headerskip : header_length(input, c, first, text_end);
    // A text header that states its own length, at a row start of this
    // stride, is taken at its word: its padding and the image's black top
    // rows are the same zeros.
    if (!known.headerskip_known && stated.header > 0 && stated.header >= text_end &&
        stated.header < input.size &&
        stated.header % stride == first)
      header = stated.header;
    Layout& layout = c.layout;
    layout.headerskip = header;
    if (input.size <= header) continue;
    const std::uint64_t body = input.size - header;
    std::uint64_t rows = body / stride;
    // The last row's padding may be missing.
    if (layout.rowskip > 0 && body % stride == stride - layout.rowskip) ++rows;
    if (known.height != 0) rows = known.height;
    if (rows == 0 || rows > 2147483647ULL) continue;
    layout.height = static_cast<std::uint32_t>(rows);
    layout.trailing = static_cast<std::int64_t>(body) - static_cast<std::int64_t>(rows * stride);
    // Rows that do not end with the input are less likely; rows that fill
    // it exactly, with no header, are a coincidence for a wrong stride.
    if (layout.trailing != 0 && layout.trailing != -static_cast<std::int64_t>(layout.rowskip))
      c.score += 0.03;
    if (header == 0 && layout.trailing == 0) c.score -= kWholeFileBonus;
    if (!known.headerskip_known &&
        !header_end_fits(input, header, stride, std::size_t{layout.width} * layout.bpp))
      c.score += kHeaderEndPenalty;
    if (!known.headerskip_known) c.score -= round_header_bonus(header);
    layout.bits =
        layout.bpp == 1 ? 8 : std::max(9U, static_cast<std::uint32_t>(std::bit_width(c.largest)));
    finished.push_back(c);
  }
  // Rows that start where the header's padding ends speak for their stride,
  // the same for all its readings (which cut the rows at other places, and
  // so find other ends of the header), leaving their choice to the score.
  if (!known.headerskip_known) {
    std::vector<std::size_t> fitting;
    for (const Candidate& c : finished) {
      if (padding_ends_at(input, c.layout.headerskip,
                          std::max(c.reading.padding, c.reading.scored_padding), c.layout.bpp))
        fitting.push_back(c.stride);
    }
    for (Candidate& c : finished) {
      if (std::find(fitting.begin(), fitting.end(), c.stride) != fitting.end())
        c.score -= kPaddingEndBonus;
    }
  }
  std::sort(finished.begin(), finished.end(),
            [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
  // Each layout once: the same layout from another reading is no rival.
  std::vector<Candidate> unique;
  for (const Candidate& c : finished) {
    const auto same = [&c](const Candidate& u) {
      const Layout& l = u.layout;
      return std::tie(l.width, l.height, l.bpp, l.littleendian, l.headerskip, l.rowskip) ==
             std::tie(c.layout.width, c.layout.height, c.layout.bpp, c.layout.littleendian,
                      c.layout.headerskip, c.layout.rowskip);
    };
    if (std::none_of(unique.begin(), unique.end(), same)) unique.push_back(c);
  }
  // Confidence: how image-like the best is, shared among near rivals. The
  // readings of one stride are scored on the same rows, so that a small
  // lead among them tells more than the same lead over another stride.
  constexpr double kReadingRivalry = 0.007;
  constexpr double kStrideRivalry = 0.02;
  auto weight = [&unique](const Candidate& c) {
    const Candidate& best = unique.front();
    const double rivalry = c.stride == best.stride ? kReadingRivalry : kStrideRivalry;
    return std::exp(-(c.score - best.score) / rivalry);
  };
  double shares = 0.0;
  for (const Candidate& c : unique) shares += weight(c);
  for (Candidate& c : unique) {
    if (result.candidates.size() >= top) break;
    const double structure = std::clamp((0.85 - c.image) / 0.55, 0.0, 1.0);
    c.layout.confidence = structure * weight(c) / shares;
    c.layout.reason = describe(c.layout);
    result.candidates.push_back(c.layout);
  }
  if (result.candidates.empty()) result.problem = "no lag shows row structure";
  return result;
}

}  // namespace

SearchResult find_layouts(const ProbeInput& input, const KnownFacts& known, std::size_t top) {
  // First where the picture is; then, if that shows no layout or no part
  // of the input changes as a picture does, the end of the input.
  if (const std::optional<Window> busy = busy_window(input, known)) {
    SearchResult found = search_window(input, known, top, *busy, true);
    if (!found.candidates.empty()) return found;
  }
  const Window usual = analysis_window(input, known);
  SearchResult found = search_window(input, known, top, usual, false);
  if (!found.candidates.empty()) return found;
  // The window's lags reach past the picture when it lies in the last
  // rows alone: a window short enough that the rows it compares are there.
  // Only where those rows change as a picture does, not as noise.
  const std::size_t tail = (usual.end - usual.begin) / 4;
  if (tail >= 64 * kMinStride &&
      busiest_stretch(input.data, usual.end - tail, usual.end, tail, tail)) {
    SearchResult last = search_window(input, known, top, {usual.end - tail, usual.end}, false);
    if (!last.candidates.empty()) return last;
  }
  // Sparse text on a page: its rows show in the ink alone.
  if (!paper_value(input.data, usual.begin, usual.end)) return found;
  SearchResult inked = search_window(input, known, top, usual, false, true);
  return inked.candidates.empty() ? found : inked;
}
