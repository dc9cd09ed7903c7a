#include "probe/image_score.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "probe/layout_limits.h"

namespace layout_search {
namespace {

// The rows and samples a row the image score looks at.
constexpr std::size_t kScoreRows = 96;
constexpr std::size_t kScoreColumns = 2048;
// Seams looked at, at most.
constexpr std::size_t kSeamRows = 512;
// The least seam that tells rows read several at a time; the most rows so
// read that are looked for; and how strong, against the seam at the row's
// end, the seams inside must be.
constexpr double kSeamEvidence = 2.0;
constexpr std::size_t kMostParts = 16;
constexpr double kRepeatedSeam = 0.7;
// How much less than plainly high bytes must differ the shorter way round
// their 256 values to be two's complement about zero (random bytes: 0.75).
constexpr double kWrappedShare = 0.5;
// How many times less a seam's samples must differ with the last one's
// bytes turned for the seam to be where pairs split.
constexpr double kSplitPairs = 4.0;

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

// What the image score adds up over rows: the differences between
// neighbours, those between samples far apart, and the largest sample.
struct RowSums {
  std::uint64_t near = 0;
  std::uint64_t far = 0;
  std::uint32_t largest = 0;
};

// What the sample c of the row at `row` adds to the image score's sums:
// its differences from the one to its right and the one below (`stride`
// bytes on), twice its difference from the one `far_bytes` on, and its
// value. The row sums and the column sums both add these.
struct SampleTerms {
  std::uint32_t near;
  std::uint32_t far;
  std::uint32_t value;
};

template <std::uint32_t kBpp, bool kLittle>
[[gnu::always_inline]] inline SampleTerms sample_terms(const std::uint8_t* row, std::size_t stride,
                                                       std::size_t far_bytes, std::size_t c,
                                                       std::uint32_t flip) {
  const auto v = static_cast<std::int32_t>(sample_at(row + c * kBpp, kBpp, kLittle) ^ flip);
  const auto right =
      static_cast<std::int32_t>(sample_at(row + (c + 1) * kBpp, kBpp, kLittle) ^ flip);
  const auto down =
      static_cast<std::int32_t>(sample_at(row + stride + c * kBpp, kBpp, kLittle) ^ flip);
  const auto away =
      static_cast<std::int32_t>(sample_at(row + far_bytes + c * kBpp, kBpp, kLittle) ^ flip);
  return {static_cast<std::uint32_t>(std::abs(v - right) + std::abs(v - down)),
          static_cast<std::uint32_t>(2 * std::abs(v - away)), static_cast<std::uint32_t>(v)};
}

// Adds to `sums` the samples c of the row at `row` where counted[c], c below
// `columns`, each against the one to its right, the one below (`stride`
// bytes on) and the one `far_bytes` on. One version for each sample layout,
// so that the compiler can take several samples a step.
template <std::uint32_t kBpp, bool kLittle>
[[gnu::always_inline]] inline void add_row_sums(const std::uint8_t* row, std::size_t stride,
                                                std::size_t far_bytes, const std::uint8_t* counted,
                                                std::size_t columns, std::uint32_t flip,
                                                RowSums& sums) {
  // Within a row the sums stay below 2^32: at most 2048 samples, each
  // adding at most 2 * 65535.
  std::uint32_t near = 0;
  std::uint32_t far = 0;
  std::uint32_t largest = sums.largest;
  for (std::size_t c = 0; c < columns; ++c) {
    const SampleTerms s = sample_terms<kBpp, kLittle>(row, stride, far_bytes, c, flip);
    const std::uint32_t use = counted[c];
    near += use * s.near;
    far += use * s.far;
    largest = std::max(largest, use * s.value);
  }
  sums.near += near;
  sums.far += far;
  sums.largest = largest;
}

using RowSumsFunction = void (*)(const std::uint8_t*, std::size_t, std::size_t, const std::uint8_t*,
                                 std::size_t, std::uint32_t, RowSums&);

// Each also built for AVX2 and AVX-512 (x86-64-v4) and picked when the
// processor has it.
#define GRAVLIN_ROW_SUMS(name, bpp, little)                                                  \
  __attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void name(             \
      const std::uint8_t* row, std::size_t stride, std::size_t far_bytes,                    \
      const std::uint8_t* counted, std::size_t columns, std::uint32_t flip, RowSums& sums) { \
    add_row_sums<bpp, little>(row, stride, far_bytes, counted, columns, flip, sums);         \
  }
GRAVLIN_ROW_SUMS(row_sums_8, 1, false)
GRAVLIN_ROW_SUMS(row_sums_16_big, 2, false)
GRAVLIN_ROW_SUMS(row_sums_16_little, 2, true)
#undef GRAVLIN_ROW_SUMS

// Adds to `sums` the column sums of the n columns c where counted[c]: in a
// loop of its own, also built for AVX2 and AVX-512 (x86-64-v4) and picked
// when the processor has it, so that many columns are taken a step.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void add_counted_columns(
    const std::uint8_t* __restrict counted, const std::uint32_t* __restrict near,
    const std::uint32_t* __restrict far, const std::uint32_t* __restrict largest, std::size_t n,
    RowSums& sums) {
  std::uint64_t near_sum = 0;
  std::uint64_t far_sum = 0;
  std::uint32_t most = sums.largest;
  for (std::size_t c = 0; c < n; ++c) {
    const std::uint32_t use = counted[c];
    near_sum += use * near[c];
    far_sum += use * far[c];
    most = std::max(most, use * largest[c]);
  }
  sums.near += near_sum;
  sums.far += far_sum;
  sums.largest = most;
}

// Adds to each column c below `columns` of `near`, `far` and `largest` what
// the sample c of the row at `row` adds to the row sums: the same sums,
// kept a column at a time.
template <std::uint32_t kBpp, bool kLittle>
[[gnu::always_inline]] inline void add_column_sums(const std::uint8_t* __restrict row,
                                                   std::size_t stride, std::size_t far_bytes,
                                                   std::size_t columns, std::uint32_t flip,
                                                   std::uint32_t* __restrict near,
                                                   std::uint32_t* __restrict far,
                                                   std::uint32_t* __restrict largest) {
  for (std::size_t c = 0; c < columns; ++c) {
    const SampleTerms s = sample_terms<kBpp, kLittle>(row, stride, far_bytes, c, flip);
    near[c] += s.near;
    far[c] += s.far;
    largest[c] = std::max(largest[c], s.value);
  }
}

using ColumnSumsFunction = void (*)(const std::uint8_t*, std::size_t, std::size_t, std::size_t,
                                    std::uint32_t, std::uint32_t*, std::uint32_t*, std::uint32_t*);

#define GRAVLIN_COLUMN_SUMS(name, bpp, little)                                               \
  __attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void name(             \
      const std::uint8_t* __restrict row, std::size_t stride, std::size_t far_bytes,         \
      std::size_t columns, std::uint32_t flip, std::uint32_t* __restrict near,               \
      std::uint32_t* __restrict far, std::uint32_t* __restrict largest) {                    \
    add_column_sums<bpp, little>(row, stride, far_bytes, columns, flip, near, far, largest); \
  }
GRAVLIN_COLUMN_SUMS(column_sums_8, 1, false)
GRAVLIN_COLUMN_SUMS(column_sums_16_big, 2, false)
GRAVLIN_COLUMN_SUMS(column_sums_16_little, 2, true)
#undef GRAVLIN_COLUMN_SUMS

ColumnSumsFunction column_sums_for(std::uint32_t bpp, bool littleendian) {
  if (bpp == 1) return column_sums_8;
  return littleendian ? column_sums_16_little : column_sums_16_big;
}

// Adds the sums of the `count` columns of `rows` whose first byte in the
// first row is `from` on into the arrays, from their entry `at` on.
void sum_columns(const std::uint8_t* data, const ScoreColumns::Rows& rows, std::size_t from,
                 std::size_t count, std::size_t at, ScoreColumns::Sums& sums) {
  if (count == 0) return;
  const ColumnSumsFunction column_sums = column_sums_for(rows.bpp, rows.littleendian);
  for (std::size_t i = 0; i + 1 < rows.rows; ++i) {
    const std::uint8_t* row = data + from + i * rows.step * rows.stride;
    column_sums(row, rows.stride, rows.far_bytes, count, rows.flip, sums.near.data() + at,
                sums.far.data() + at, sums.largest.data() + at);
  }
}

RowSumsFunction row_sums_for(std::uint32_t bpp, bool littleendian) {
  if (bpp == 1) return row_sums_8;
  return littleendian ? row_sums_16_little : row_sums_16_big;
}

// Whether the high bytes of two-byte samples step across 0xff and 0x00 far
// more often than bytes do at random: two's complement samples about zero.
// Bytes that never wrap differ the same either way round; random ones by a
// quarter less the shorter way.
bool high_bytes_wrap(const ColumnStats& stats, std::size_t stride, std::uint32_t width,
                     bool littleendian, std::size_t column_origin) {
  double plain = 0.0;
  double wrapped = 0.0;
  // Each sample's high byte, two columns on from the last, wrapped without
  // a division a sample.
  std::size_t j = (column_origin + (littleendian ? 1 : 0)) % stride;
  for (std::size_t c = 0; c < width; ++c, j = j + 2 >= stride ? j + 2 - stride : j + 2) {
    if (stats.constant[j] != 0) continue;
    plain += stats.below[j];
    wrapped += stats.wrapped[j];
  }
  return plain > 0.0 && wrapped < kWrappedShare * plain;
}

}  // namespace

const ScoreColumns::Sums& ScoreColumns::sums(const std::uint8_t* data, const Rows& rows,
                                             std::size_t from, std::size_t count) {
  const std::size_t bpp = rows.bpp;
  const std::size_t to = from + count * bpp;
  // Columns on the same samples' grid whose bytes meet or touch these.
  auto kept = std::find_if(sums_.begin(), sums_.end(), [&](const Sums& s) {
    return s.rows == rows && s.from % bpp == from % bpp && from <= s.from + s.near.size() * bpp &&
           to >= s.from;
  });
  if (kept == sums_.end()) {
    Sums fresh;
    fresh.rows = rows;
    fresh.from = from;
    fresh.near.assign(count, 0);
    fresh.far.assign(count, 0);
    fresh.largest.assign(count, 0);
    sum_columns(data, rows, from, count, 0, fresh);
    sums_.push_back(std::move(fresh));
    return sums_.back();
  }
  const std::size_t had_from = kept->from;
  const std::size_t had_to = had_from + kept->near.size() * bpp;
  if (from >= had_from && to <= had_to) return *kept;
  // The columns summed already are moved into the wider arrays, and those
  // either side of them summed.
  Sums wider;
  wider.rows = rows;
  wider.from = std::min(from, had_from);
  const std::size_t wider_to = std::max(to, had_to);
  const std::size_t columns = (wider_to - wider.from) / bpp;
  wider.near.assign(columns, 0);
  wider.far.assign(columns, 0);
  wider.largest.assign(columns, 0);
  const std::size_t at = (had_from - wider.from) / bpp;
  std::copy(kept->near.begin(), kept->near.end(), wider.near.begin() + static_cast<long>(at));
  std::copy(kept->far.begin(), kept->far.end(), wider.far.begin() + static_cast<long>(at));
  std::copy(kept->largest.begin(), kept->largest.end(),
            wider.largest.begin() + static_cast<long>(at));
  sum_columns(data, rows, wider.from, at, 0, wider);
  sum_columns(data, rows, had_to, (wider_to - had_to) / bpp, at + kept->near.size(), wider);
  *kept = std::move(wider);
  return *kept;
}

ImageScore image_score(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                       std::size_t rows, std::uint32_t width, std::uint32_t bpp, bool littleendian,
                       std::size_t far_bytes, const ColumnStats& stats, std::size_t column_origin,
                       bool signed_samples, ScoreColumns* columns) {
  ImageScore result;
  // Only rows whose far partners are there too.
  const std::size_t reach = far_bytes + std::size_t{width} * bpp;
  rows = rows * stride > reach ? std::min(rows, (rows * stride - reach) / stride) : 0;
  if (rows < 2 || width < 2) return result;
  const std::size_t use_rows = std::min(rows, kScoreRows);
  const std::size_t step = rows / use_rows;
  const std::size_t use_columns = std::min<std::size_t>(width, kScoreColumns);
  const std::size_t column0 = (width - use_columns) / 2;
  // Columns of zeros, which may be padding or a black border, found once
  // for every row: they say nothing of the reading, and would favour one
  // that counts them as image.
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
  // The samples that count: neither they nor the ones to their right zeros.
  std::vector<std::uint8_t> counted(use_columns, 0);
  std::size_t counted_columns = 0;
  for (std::size_t c = 0; c + 1 < use_columns; ++c) {
    counted[c] = !zeros[c] && !zeros[c + 1];
    counted_columns += counted[c];
  }
  // Zeros in every column are black rows where the statistics were taken
  // (a picture dark at the top), not columns left out: the rows scored,
  // spread further, may hold the picture.
  if (counted_columns == 0) {
    std::fill(counted.begin(), counted.end() - 1, 1);
    counted_columns = use_columns - 1;
  }
  RowSums sums;
  // Two's complement samples with their sign flipped: values about zero
  // then lie about the middle of the range, and do not jump.
  const std::uint32_t flip = signed_samples && bpp == 2 ? 0x8000 : 0;
  if (columns != nullptr) {
    // The same integer sums, added a column at a time.
    const ScoreColumns::Rows scored{stride, step, use_rows, far_bytes, bpp, littleendian, flip};
    const std::size_t from = first_row + column0 * bpp;
    const ScoreColumns::Sums& kept = columns->sums(data, scored, from, use_columns - 1);
    const std::size_t at = (from - kept.from) / bpp;
    add_counted_columns(counted.data(), kept.near.data() + at, kept.far.data() + at,
                        kept.largest.data() + at, use_columns - 1, sums);
  }
  const RowSumsFunction row_sums = row_sums_for(bpp, littleendian);
  for (std::size_t i = 0; columns == nullptr && i + 1 < use_rows; ++i) {
    const std::size_t r = i * step;
    const std::uint8_t* row = data + first_row + r * stride + column0 * bpp;
    row_sums(row, stride, far_bytes, counted.data(), use_columns - 1, flip, sums);
  }
  const std::size_t count = counted_columns * (use_rows - 1);
  result.largest = sums.largest;
  if (count == 0 || sums.far == 0) return result;
  result.score = static_cast<double>(sums.near) / static_cast<double>(sums.far);
  return result;
}

ImageScore signed_or_not(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                         std::size_t rows, std::uint32_t width, std::uint32_t bpp,
                         bool littleendian, std::size_t far_bytes, const ColumnStats& stats,
                         std::size_t column_origin, ScoreColumns* columns) {
  // Which reading is wanted is known from the column statistics alone: the
  // other is never scored.
  if (bpp != 2 || !high_bytes_wrap(stats, stride, width, littleendian, column_origin))
    return image_score(data, first_row, stride, rows, width, bpp, littleendian, far_bytes, stats,
                       column_origin, false, columns);
  ImageScore as_signed = image_score(data, first_row, stride, rows, width, bpp, littleendian,
                                     far_bytes, stats, column_origin, true, columns);
  // Wrapping high bytes say that the samples are signed, and they are
  // scored so: read unsigned, the picture splits into two ranges far apart,
  // which says nothing of how smooth it is.
  as_signed.signed_samples = true;
  return as_signed;
}

double seam_contrast(const std::uint8_t* data, std::size_t first_row, std::size_t end,
                     std::size_t stride, std::uint32_t width, std::uint32_t bpp,
                     bool littleendian) {
  if (width < 2) return 1.0;
  return contrast_across(data, first_row, end, stride, std::size_t{width - 1} * bpp, stride, bpp,
                         bpp, littleendian);
}

bool seam_splits_pairs(const std::uint8_t* data, std::size_t first_row, std::size_t end,
                       std::size_t stride, std::uint32_t width, bool littleendian) {
  if (width < 2 || end < first_row + 2 * stride) return false;
  const std::size_t last = 2 * std::size_t{width - 1};
  const std::size_t rows = (end - first_row) / stride - 1;
  const std::size_t used = std::min(rows, kSeamRows);
  const std::size_t step = rows / used;
  std::uint64_t plain = 0;
  std::uint64_t turned = 0;
  for (std::size_t i = 0; i < used; ++i) {
    const std::uint8_t* row = data + first_row + i * step * stride;
    const auto after = static_cast<int>(sample_at(row + stride, 2, littleendian));
    plain += static_cast<std::uint64_t>(
        std::abs(static_cast<int>(sample_at(row + last, 2, littleendian)) - after));
    turned += static_cast<std::uint64_t>(
        std::abs(static_cast<int>(sample_at(row + last, 2, !littleendian)) - after));
  }
  const auto n = static_cast<double>(used);
  return static_cast<double>(plain) / n + 1.0 >=
         kSplitPairs * (static_cast<double>(turned) / n + 1.0);
}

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

}  // namespace layout_search
