// Statistics of the byte columns of rows of a stride, by which the readings
// of the stride are found and judged, and the small helpers they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace layout_search {

// Byte columns of rows of `stride` bytes from `first` on: how much each
// differs from the byte below it, and whether it never changes.
struct ColumnStats {
  std::vector<double> below;           // mean |x(row, j) - x(row + 1, j)|
  std::vector<double> beside;          // mean |x(row, j) - x(row, j + 1)|
  std::vector<double> wrapped;         // mean of the same as `below`, the shorter way round 256
  std::vector<std::uint8_t> constant;  // the same byte in (nearly) every row
  std::vector<std::uint8_t> value;     // that byte (when constant)
  std::vector<std::uint32_t> smoothest_first;  // the columns, by `below` from the least
  std::vector<double> rough;                   // roughness of each column, found once
  // The columns of each parity (even, odd) in the order of smoothest_first,
  // and each column's place among those of its parity.
  std::vector<std::uint32_t> smoothest_of_parity[2];
  std::vector<std::uint32_t> place_in_parity;
  std::size_t rows = 0;
};

// The statistics of `rows` rows of `stride` bytes at `data` from `first` on.
ColumnStats column_stats(const std::uint8_t* data, std::size_t first, std::size_t stride,
                         std::size_t rows);

// `at` modulo `stride`, for an `at` of either sign: the column, in rows of
// `stride` bytes, of the byte `at` bytes from a row's start.
inline std::size_t circular(std::ptrdiff_t at, std::size_t stride) {
  const auto s = static_cast<std::ptrdiff_t>(stride);
  return static_cast<std::size_t>(((at % s) + s) % s);
}

// How much byte column j differs from the byte below, as padding and noise
// are judged: where bytes differ far less the shorter way round their 256
// values, they step across 0xff and 0x00 (the high byte of two's complement
// samples about zero), which is the change of a sample by one, not noise.
// Found once a column by column_stats, as every reading asks it of many.
inline double roughness(const ColumnStats& stats, std::size_t j) { return stats.rough[j]; }

// The median of `values`, 0 when there are none.
double median_of(std::vector<double> values);

// The median of `below` over the columns of each parity (even, odd) that are
// not constant, as median_of gives it; false, and `medians` untouched, when
// a parity has none.
bool varying_medians_below(const ColumnStats& stats, double (&medians)[2]);

// How much less bytes differ from the next byte in one parity of columns
// than in the other: far below 1 when bytes come in pairs that belong
// together, as two-byte samples whose low byte follows the high byte closely.
double pair_asymmetry(const ColumnStats& stats);

}  // namespace layout_search
