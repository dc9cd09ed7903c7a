#include "probe/image_score.h"

#include <algorithm>
#include <cstdlib>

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

}  // namespace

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

double seam_contrast(const std::uint8_t* data, std::size_t first_row, std::size_t end,
                     std::size_t stride, std::uint32_t width, std::uint32_t bpp,
                     bool littleendian) {
  if (width < 2) return 1.0;
  return contrast_across(data, first_row, end, stride, std::size_t{width - 1} * bpp, stride, bpp,
                         bpp, littleendian);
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
