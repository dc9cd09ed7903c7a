#include "probe/carries.h"

#include <algorithm>
#include <cstdlib>

namespace layout_search {
namespace {

constexpr std::size_t kRowsLooked = 64;
constexpr std::size_t kSamplesLooked = 1024;
// A few dozen steps tell: a smooth picture's two-byte samples carry on
// most of them, noise on a quarter, so that none of 32 carrying comes by
// chance about once in 10^4 files of noise, and a tiny mosaic's rows read
// two at a time as byte pairs (a file of a few thousand bytes shows no
// more) are told.
constexpr std::size_t kFewestSteps = 32;
// Steps that tell well enough: the rows after them are not looked at.
constexpr std::size_t kEnoughSteps = 1024;

// The steps of the high byte by one between samples `apart` apart among the
// first `samples` of the row at `row`, and those of them where the low byte
// carries, into `steps` and `carries`: counted without a branch a sample,
// a loop for each byte order, also built for AVX2 and AVX-512 (x86-64-v4)
// and picked when the processor has it, so that many samples are taken a
// step; the rows are what stops the count.
template <bool kLittle>
[[gnu::always_inline]] inline void add_carries(const std::uint8_t* __restrict row,
                                               std::size_t samples, std::size_t apart,
                                               std::uint32_t& steps, std::uint32_t& carries) {
  constexpr std::size_t kHigh = kLittle ? 1 : 0;
  std::uint32_t row_steps = 0;
  std::uint32_t row_carries = 0;
  for (std::size_t s = 0; s + apart < samples; ++s) {
    const std::uint8_t* a = row + 2 * s;
    const std::uint8_t* b = a + 2 * apart;
    const bool stepped = std::abs(static_cast<int>(a[kHigh]) - static_cast<int>(b[kHigh])) == 1;
    const bool carried =
        std::abs(static_cast<int>(a[1 - kHigh]) - static_cast<int>(b[1 - kHigh])) > 128;
    row_steps += stepped;
    row_carries += stepped && carried;
  }
  steps = row_steps;
  carries = row_carries;
}

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void carries_big(
    const std::uint8_t* __restrict row, std::size_t samples, std::size_t apart,
    std::uint32_t& steps, std::uint32_t& carries) {
  add_carries<false>(row, samples, apart, steps, carries);
}

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void carries_little(
    const std::uint8_t* __restrict row, std::size_t samples, std::size_t apart,
    std::uint32_t& steps, std::uint32_t& carries) {
  add_carries<true>(row, samples, apart, steps, carries);
}

}  // namespace

double carry_share(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                   std::size_t rows, std::uint32_t width, bool littleendian, std::size_t apart) {
  if (rows == 0 || width <= apart) return -1.0;
  const std::size_t use_rows = std::min(rows, kRowsLooked);
  const std::size_t step = rows / use_rows;
  const std::size_t use_samples = std::min<std::size_t>(width, kSamplesLooked);
  const auto count = littleendian ? carries_little : carries_big;
  std::size_t steps = 0;
  std::size_t carries = 0;
  for (std::size_t i = 0; i < use_rows && steps < kEnoughSteps; ++i) {
    const std::uint8_t* row = data + first_row + i * step * stride;
    std::uint32_t row_steps = 0;
    std::uint32_t row_carries = 0;
    count(row, use_samples, apart, row_steps, row_carries);
    steps += row_steps;
    carries += row_carries;
  }
  if (steps < kFewestSteps) return -1.0;
  return static_cast<double>(carries) / static_cast<double>(steps);
}

}  // namespace layout_search
