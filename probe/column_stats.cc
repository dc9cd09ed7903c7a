#include "probe/column_stats.h"

#include <algorithm>
#include <cstdlib>

namespace layout_search {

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

double median_of(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                   values.end());
  return values[values.size() / 2];
}

double pair_asymmetry(const ColumnStats& stats) {
  std::vector<double> by_parity[2];
  for (std::size_t j = 0; j + 1 < stats.beside.size(); ++j)
    by_parity[j % 2].push_back(stats.beside[j]);
  const double a = median_of(by_parity[0]);
  const double b = median_of(by_parity[1]);
  const double larger = std::max(a, b);
  return larger > 0.0 ? std::min(a, b) / larger : 1.0;
}

}  // namespace layout_search
