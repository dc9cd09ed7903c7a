#include "probe/column_stats.h"

#include <algorithm>
#include <cstdlib>

namespace layout_search {

namespace {

// Adds to the 16-bit sums of each column j below `stride` how much the byte
// of `row` differs from the one below it (in `next`) and from the one beside
// it, and whether the one below differs from `value`; also built for AVX2
// and picked when the processor has it.
__attribute__((target_clones("avx2", "default"))) void add_row(
    const std::uint8_t* __restrict row, const std::uint8_t* __restrict next,
    const std::uint8_t* __restrict value, std::size_t stride, std::uint16_t* __restrict below,
    std::uint16_t* __restrict beside, std::uint16_t* __restrict others,
    std::uint16_t* __restrict wrapped) {
  // In arithmetic alone, without comparisons, so that any compiler (an
  // instrumented one too) takes many columns a step.
  for (std::size_t j = 0; j < stride; ++j) {
    const int a = row[j];
    const int b = next[j];
    const int d = std::abs(a - b);
    below[j] = static_cast<std::uint16_t>(below[j] + d);
    // The shorter way round the byte's 256 values: 0xff and 0x00 are 1 apart.
    wrapped[j] = static_cast<std::uint16_t>(wrapped[j] + 128 - std::abs(128 - d));
    beside[j] = static_cast<std::uint16_t>(beside[j] + std::abs(a - row[j + 1]));
    // 1 when b and the value differ: their difference is 1 to 255 then.
    others[j] = static_cast<std::uint16_t>(others[j] + ((std::abs(b - value[j]) + 255) >> 8));
  }
}

}  // namespace

ColumnStats column_stats(const std::uint8_t* data, std::size_t first, std::size_t stride,
                         std::size_t rows) {
  ColumnStats stats;
  stats.rows = rows;
  stats.below.assign(stride, 0.0);
  stats.beside.assign(stride, 0.0);
  stats.wrapped.assign(stride, 0.0);
  stats.constant.assign(stride, 1);
  // The middle row gives each column's value: the first rows of a small
  // input may still be header.
  const std::uint8_t* middle = data + first + (rows / 2) * stride;
  stats.value.assign(middle, middle + stride);
  std::vector<std::uint32_t> others(stride, 0);
  std::vector<std::uint32_t> sums(stride, 0);
  std::vector<std::uint32_t> side_sums(stride, 0);
  std::vector<std::uint32_t> wrapped_sums(stride, 0);
  // Summed a block of rows at a time in 16 bits, which hold 256 rows of
  // differences of at most 255, so that the compiler takes many columns a
  // step; then added to the 32-bit sums.
  constexpr std::size_t kBlockRows = 256;
  std::vector<std::uint16_t> block_others(stride);
  std::vector<std::uint16_t> block_sums(stride);
  std::vector<std::uint16_t> block_side_sums(stride);
  std::vector<std::uint16_t> block_wrapped(stride);
  const std::uint8_t* value = stats.value.data();
  for (std::size_t from = 0; from + 1 < rows; from += kBlockRows) {
    std::fill(block_others.begin(), block_others.end(), 0);
    std::fill(block_sums.begin(), block_sums.end(), 0);
    std::fill(block_side_sums.begin(), block_side_sums.end(), 0);
    std::fill(block_wrapped.begin(), block_wrapped.end(), 0);
    for (std::size_t r = from; r + 1 < rows && r < from + kBlockRows; ++r) {
      const std::uint8_t* row = data + first + r * stride;
      add_row(row, row + stride, value, stride, block_sums.data(), block_side_sums.data(),
              block_others.data(), block_wrapped.data());
    }
    for (std::size_t j = 0; j < stride; ++j) {
      others[j] += block_others[j];
      sums[j] += block_sums[j];
      side_sums[j] += block_side_sums[j];
      wrapped_sums[j] += block_wrapped[j];
    }
  }
  const std::size_t allowed = rows / 32;
  for (std::size_t j = 0; j < stride; ++j) {
    stats.constant[j] = others[j] + (data[first + j] != stats.value[j]) <= allowed;
    const double pairs = rows > 1 ? static_cast<double>(rows - 1) : 1.0;
    stats.below[j] = static_cast<double>(sums[j]) / pairs;
    stats.beside[j] = static_cast<double>(side_sums[j]) / pairs;
    stats.wrapped[j] = static_cast<double>(wrapped_sums[j]) / pairs;
  }
  // Once a stride, for the medians of the many readings' columns.
  stats.smoothest_first.resize(stride);
  for (std::size_t j = 0; j < stride; ++j) stats.smoothest_first[j] = static_cast<std::uint32_t>(j);
  std::stable_sort(
      stats.smoothest_first.begin(), stats.smoothest_first.end(),
      [&stats](std::uint32_t a, std::uint32_t b) { return stats.below[a] < stats.below[b]; });
  return stats;
}

double roughness(const ColumnStats& stats, std::size_t j) {
  // Random bytes differ by 85.3 on average, by 64 the shorter way round.
  constexpr double kWrappedToPlain = 85.3 / 64.0;
  // Over a few rows, random bytes may happen to wrap round.
  constexpr std::size_t kFewestRows = 10;
  const double wrapped = kWrappedToPlain * stats.wrapped[j];
  return stats.rows >= kFewestRows && wrapped < 0.5 * stats.below[j] ? wrapped : stats.below[j];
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
