#include "probe/column_stats.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace layout_search {

namespace {

// Adds to the 16-bit sums of each column j below `stride` how much the byte
// of `row` differs from the one below it (in `next`) and from the one beside
// it, and whether the one below differs from `value`; also built for AVX2
// and for AVX-512 (x86-64-v4) and picked when the processor has it.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void add_row(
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

// Adds to the 16-bit sum of each column j below `stride` how much the byte
// of `row` differs from the one in `after`; also built for AVX2 and AVX-512
// (x86-64-v4).
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void add_two_apart(
    const std::uint8_t* __restrict row, const std::uint8_t* __restrict after, std::size_t stride,
    std::uint16_t* __restrict sums) {
  for (std::size_t j = 0; j < stride; ++j)
    sums[j] = static_cast<std::uint16_t>(sums[j] + std::abs(row[j] - after[j]));
}

// Each of the n sums over `pairs`, into `means`: in a loop of its own, also
// built for AVX2 and AVX-512 (x86-64-v4), so that the sums are converted
// and divided many at a step.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void means_of(
    const std::uint32_t* __restrict sums, std::size_t n, double pairs, double* __restrict means) {
  for (std::size_t j = 0; j < n; ++j) means[j] = static_cast<double>(sums[j]) / pairs;
}

// The largest of the n sums: in a loop of its own, also built for AVX2 and
// AVX-512 (x86-64-v4), as the plain build has no comparison of 32-bit
// lanes without a sign, so that many sums are taken a step.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) std::uint32_t largest_of(
    const std::uint32_t* __restrict sums, std::size_t n) {
  std::uint32_t largest = 0;
  for (std::size_t j = 0; j < n; ++j) largest = std::max(largest, sums[j]);
  return largest;
}

// The columns 0 .. sums.size() - 1 from the least sum, ties in column
// order: a counting sort where the sums take few values, else a least
// significant digit first radix sort of each sum with its column beside it,
// 8 bits a pass (11 for many columns, which then need fewer passes), as
// many passes as the largest sum needs; every pass's counts found in one
// look at the sums, which any order of them gives.
std::vector<std::uint32_t> columns_by_sum(const std::uint32_t* sums, std::size_t n) {
  const std::uint32_t largest = largest_of(sums, n);
  // Sums of few values against the columns' count are sorted in one pass,
  // each sum its own bucket: the radix sort's passes of high digits put
  // most columns in a few buckets, each count waiting for the last. Its
  // buckets cost about as much as a few sums each, hence the values allowed.
  constexpr std::size_t kBucketsFree = 1024;
  if (largest < 4 * n + kBucketsFree) {
    std::vector<std::uint32_t> at(std::size_t{largest} + 1, 0);
    for (std::size_t j = 0; j < n; ++j) ++at[sums[j]];
    std::uint32_t total = 0;
    for (std::uint32_t& count : at) total += std::exchange(count, total);
    std::vector<std::uint32_t> order(n);
    for (std::size_t j = 0; j < n; ++j) order[at[sums[j]]++] = static_cast<std::uint32_t>(j);
    return order;
  }
  const unsigned digit = n >= 2048 ? 11 : 8;
  const std::size_t buckets = std::size_t{1} << digit;
  const unsigned passes = (static_cast<unsigned>(std::bit_width(largest)) + digit - 1) / digit;
  std::vector<std::size_t> starts(passes * buckets, 0);
  for (std::size_t j = 0; j < n; ++j) {
    for (unsigned pass = 0; pass < passes; ++pass)
      ++starts[pass * buckets + ((sums[j] >> (pass * digit)) & (buckets - 1))];
  }
  // The items and the place each pass sorts them into, in one table.
  std::vector<std::uint64_t> table(2 * n);
  std::uint64_t* items = table.data();
  std::uint64_t* sorted = items + n;
  for (std::size_t j = 0; j < n; ++j) items[j] = std::uint64_t{sums[j]} << 32 | j;
  for (unsigned pass = 0; pass < passes; ++pass) {
    std::size_t* const at = starts.data() + pass * buckets;
    std::size_t total = 0;
    for (std::size_t d = 0; d < buckets; ++d) total += std::exchange(at[d], total);
    const unsigned shift = 32 + pass * digit;
    for (std::size_t j = 0; j < n; ++j) {
      const std::uint64_t item = items[j];
      sorted[at[(item >> shift) & (buckets - 1)]++] = item;
    }
    std::swap(items, sorted);
  }
  std::vector<std::uint32_t> order(n);
  for (std::size_t j = 0; j < n; ++j) order[j] = static_cast<std::uint32_t>(items[j]);
  return order;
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
  // The four sums of each column, in one table, a stride apart: set by the
  // first block of rows (zeros where there is none), added to by the rest.
  const auto sum_table = std::make_unique_for_overwrite<std::uint32_t[]>(4 * stride);
  if (rows < 2) std::fill(sum_table.get(), sum_table.get() + 4 * stride, 0);
  std::uint32_t* const others = sum_table.get();
  std::uint32_t* const sums = others + stride;
  std::uint32_t* const side_sums = sums + stride;
  std::uint32_t* const wrapped_sums = side_sums + stride;
  // Summed a block of rows at a time in 16 bits, which hold 256 rows of
  // differences of at most 255, so that the compiler takes many columns a
  // step; then added to the 32-bit sums.
  constexpr std::size_t kBlockRows = 256;
  std::vector<std::uint16_t> block_table(4 * stride);
  std::uint16_t* const block_others = block_table.data();
  std::uint16_t* const block_sums = block_others + stride;
  std::uint16_t* const block_side_sums = block_sums + stride;
  std::uint16_t* const block_wrapped = block_side_sums + stride;
  const std::uint8_t* value = stats.value.data();
  for (std::size_t from = 0; from + 1 < rows; from += kBlockRows) {
    if (from != 0) std::fill(block_table.begin(), block_table.end(), 0);
    for (std::size_t r = from; r + 1 < rows && r < from + kBlockRows; ++r) {
      const std::uint8_t* row = data + first + r * stride;
      add_row(row, row + stride, value, stride, block_sums, block_side_sums, block_others,
              block_wrapped);
    }
    if (from == 0) {
      std::copy(block_table.begin(), block_table.end(), others);
      continue;
    }
    for (std::size_t j = 0; j < stride; ++j) {
      others[j] += block_others[j];
      sums[j] += block_sums[j];
      side_sums[j] += block_side_sums[j];
      wrapped_sums[j] += block_wrapped[j];
    }
  }
  const std::size_t allowed = rows / 32;
  std::uint8_t* const constant = stats.constant.data();
  const std::uint8_t* const first_row = data + first;
  for (std::size_t j = 0; j < stride; ++j)
    constant[j] = others[j] + (first_row[j] != value[j]) <= allowed;
  const double pairs = rows > 1 ? static_cast<double>(rows - 1) : 1.0;
  means_of(sums, stride, pairs, stats.below.data());
  means_of(side_sums, stride, pairs, stats.beside.data());
  means_of(wrapped_sums, stride, pairs, stats.wrapped.data());
  // Once a stride, for the medians of the many readings' columns. `below`
  // is each column's sum over the same count of pairs, so the columns sort
  // by the sums themselves, and a stable radix sort of those integers gives
  // the order a stable sort by `below` would, in a few passes.
  stats.smoothest_first = columns_by_sum(sums, stride);
  stats.place_in_parity.resize(stride);
  stats.smoothest_of_parity[0].resize((stride + 1) / 2);
  stats.smoothest_of_parity[1].resize(stride / 2);
  std::uint32_t* const of_parity[2] = {stats.smoothest_of_parity[0].data(),
                                       stats.smoothest_of_parity[1].data()};
  std::uint32_t* const place = stats.place_in_parity.data();
  // The counts placed of each parity in registers, not in memory, where
  // each count would wait for the last of its parity to be stored.
  std::uint32_t placed_even = 0;
  std::uint32_t placed_odd = 0;
  for (const std::uint32_t j : stats.smoothest_first) {
    const std::uint32_t odd = j % 2;
    const std::uint32_t at = odd != 0 ? placed_odd : placed_even;
    placed_odd += odd;
    placed_even += 1 - odd;
    place[j] = at;
    of_parity[odd][at] = j;
  }
  // Where bytes differ far less the shorter way round, they wrap (random
  // bytes differ by 85.3 on average, by 64 the shorter way round); over a
  // few rows, random bytes may happen to wrap round.
  constexpr double kWrappedToPlain = 85.3 / 64.0;
  constexpr std::size_t kFewestRows = 10;
  stats.rough.resize(stride);
  for (std::size_t j = 0; j < stride; ++j) {
    const double wrapped = kWrappedToPlain * stats.wrapped[j];
    stats.rough[j] =
        rows >= kFewestRows && wrapped < 0.5 * stats.below[j] ? wrapped : stats.below[j];
  }
  // Noise is as rough against every row; a colour mosaic's rows alternate
  // in colour, so that its columns may be rough against the next row and
  // smooth against the one after, and pass for noise. Where many rough
  // columns are smooth two rows apart, those are judged so. A few of the
  // rough columns, on a few rows, tell first whether any are: most
  // pictures' rough columns are few, or noise.
  constexpr double kRoughBelow = 45.0;
  constexpr double kSmoothTwoApart = 25.0;
  constexpr std::size_t kAlternatingShare = 4;  // of the stride's columns, at least a quarter
  constexpr std::size_t kTwoApartRows = 64;
  constexpr std::size_t kLookedColumns = 32;
  if (rows < kFewestRows) return stats;
  std::vector<std::uint32_t> rough_columns;
  for (std::size_t j = 0; j < stride; ++j) {
    if (stats.rough[j] > kRoughBelow && !constant[j])
      rough_columns.push_back(static_cast<std::uint32_t>(j));
  }
  if (rough_columns.size() * kAlternatingShare < stride) return stats;
  const std::size_t used = std::min(rows - 2, kTwoApartRows);
  const std::size_t step = (rows - 2) / used;
  auto two_apart = [&](std::uint32_t j) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < used; ++i) {
      const std::uint8_t* byte = first_row + i * step * stride + j;
      sum += static_cast<std::uint32_t>(std::abs(byte[0] - byte[2 * stride]));
    }
    return static_cast<double>(sum) / static_cast<double>(used);
  };
  const std::size_t looked = std::min(rough_columns.size(), kLookedColumns);
  std::size_t smooth = 0;
  for (std::size_t i = 0; i < looked; ++i)
    smooth += two_apart(rough_columns[i * rough_columns.size() / looked]) < kSmoothTwoApart;
  if (smooth * rough_columns.size() * kAlternatingShare < looked * stride) return stats;
  // Every column summed a row at a time, in 16 bits (64 differences of at
  // most 255), so that the compiler takes many columns a step.
  std::vector<std::uint16_t> two_sums(stride, 0);
  for (std::size_t i = 0; i < used; ++i) {
    const std::uint8_t* row = first_row + i * step * stride;
    add_two_apart(row, row + 2 * stride, stride, two_sums.data());
  }
  for (const std::uint32_t j : rough_columns) {
    const double apart = static_cast<double>(two_sums[j]) / static_cast<double>(used);
    if (apart < kSmoothTwoApart) stats.rough[j] = apart;
  }
  return stats;
}

double median_of(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const std::size_t middle = values.size() / 2;
  // The bits of doubles from +0 up, read as integers, are in the doubles'
  // order: a radix selection a byte at a time, from the highest, finds the
  // middle one without comparing doubles. Anything else (a sign, which -0
  // has too, or a NaN) takes the comparisons.
  std::vector<std::uint64_t> keys(values.size());
  std::uint64_t signs = 0;
  std::uint64_t all = ~std::uint64_t{0};  // the bits every key has
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::memcpy(&keys[i], &values[i], sizeof(double));
    signs |= keys[i] | (std::isnan(values[i]) ? std::uint64_t{1} << 63 : 0);
    all &= keys[i];
  }
  // A byte that is the same in every key (no bit set in some keys and not
  // in all) picks all of them: it is passed over uncounted.
  const std::uint64_t differing = signs ^ all;
  if ((signs >> 63) != 0) {
    std::nth_element(values.begin(), values.begin() + static_cast<long>(middle), values.end());
    return values[middle];
  }
  std::size_t rank = middle;  // of the one wanted, among the keys left
  for (int shift = 56; shift >= 0 && keys.size() > 1; shift -= 8) {
    if (((differing >> shift) & 0xff) == 0) continue;
    // Many keys counted in four tables, the keys in turn, then added: most
    // keys of a byte share a few values, and one table would have each
    // count wait for the last. A few keys cost less than the tables.
    constexpr std::size_t kManyKeys = 1024;
    const std::size_t n = keys.size();
    std::array<std::size_t, 256> counts{};
    if (n < kManyKeys) {
      for (const std::uint64_t key : keys) ++counts[(key >> shift) & 0xff];
    } else {
      std::array<std::array<std::size_t, 256>, 4> partial{};
      std::size_t i = 0;
      for (; i + 4 <= n; i += 4) {
        for (std::size_t t = 0; t < 4; ++t) ++partial[t][(keys[i + t] >> shift) & 0xff];
      }
      for (; i < n; ++i) ++partial[0][(keys[i] >> shift) & 0xff];
      for (std::size_t d = 0; d < 256; ++d)
        counts[d] = partial[0][d] + partial[1][d] + partial[2][d] + partial[3][d];
    }
    std::size_t digit = 0;
    while (rank >= counts[digit]) rank -= counts[digit++];
    if (counts[digit] == n) continue;
    // Each key written where the next kept one goes, and kept or not with no
    // branch: which keys share the digit is as good as random.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint64_t key = keys[k];
      keys[kept] = key;
      kept += static_cast<std::size_t>(((key >> shift) & 0xff) == digit);
    }
    keys.resize(kept);
  }
  double median;
  std::memcpy(&median, &keys[0], sizeof(double));
  return median;
}

bool varying_medians_below(const ColumnStats& stats, double (&medians)[2]) {
  std::size_t counts[2] = {0, 0};
  for (std::size_t j = 0; j < stats.constant.size(); ++j) counts[j % 2] += !stats.constant[j];
  if (counts[0] == 0 || counts[1] == 0) return false;
  // The one at half the count in order, as median_of takes it: the columns
  // in order of `below` are there already.
  const std::size_t wanted[2] = {counts[0] / 2, counts[1] / 2};
  std::size_t seen[2] = {0, 0};
  std::size_t found = 0;
  for (const std::uint32_t j : stats.smoothest_first) {
    if (stats.constant[j]) continue;
    const std::size_t parity = j % 2;
    if (seen[parity]++ == wanted[parity]) {
      medians[parity] = stats.below[j];
      if (++found == 2) break;
    }
  }
  return true;
}

double pair_asymmetry(const ColumnStats& stats) {
  // Each parity's columns but the last column, a parity at a time, in
  // column order: a pass each that steps by two, with no choice a column.
  const std::size_t n = stats.beside.empty() ? 0 : stats.beside.size() - 1;
  std::vector<double> by_parity[2];
  for (std::size_t parity = 0; parity < 2; ++parity) {
    by_parity[parity].resize((n + 1 - parity) / 2);
    double* const to = by_parity[parity].data();
    for (std::size_t i = 0, j = parity; j < n; ++i, j += 2) to[i] = stats.beside[j];
  }
  const double a = median_of(std::move(by_parity[0]));
  const double b = median_of(std::move(by_parity[1]));
  const double larger = std::max(a, b);
  return larger > 0.0 ? std::min(a, b) / larger : 1.0;
}

}  // namespace layout_search
