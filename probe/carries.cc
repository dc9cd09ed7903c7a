#include "probe/carries.h"

#include <algorithm>
#include <cstdlib>

namespace layout_search {
namespace {

constexpr std::size_t kRowsLooked = 64;
constexpr std::size_t kSamplesLooked = 1024;
constexpr std::size_t kFewestSteps = 64;
// Steps that tell well enough: the rows after them are not looked at.
constexpr std::size_t kEnoughSteps = 1024;

}  // namespace

double carry_share(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                   std::size_t rows, std::uint32_t width, bool littleendian, std::size_t apart) {
  if (rows == 0 || width <= apart) return -1.0;
  const std::size_t use_rows = std::min(rows, kRowsLooked);
  const std::size_t step = rows / use_rows;
  const std::size_t use_samples = std::min<std::size_t>(width, kSamplesLooked);
  const std::size_t high = littleendian ? 1 : 0;
  std::size_t steps = 0;
  std::size_t carries = 0;
  for (std::size_t i = 0; i < use_rows && steps < kEnoughSteps; ++i) {
    const std::uint8_t* row = data + first_row + i * step * stride;
    // Counted without a branch a sample, so that the compiler takes many a
    // step; the rows are what stops it.
    std::uint32_t row_steps = 0;
    std::uint32_t row_carries = 0;
    for (std::size_t s = 0; s + apart < use_samples; ++s) {
      const std::uint8_t* a = row + 2 * s;
      const std::uint8_t* b = a + 2 * apart;
      const bool stepped = std::abs(static_cast<int>(a[high]) - static_cast<int>(b[high])) == 1;
      const bool carried =
          std::abs(static_cast<int>(a[1 - high]) - static_cast<int>(b[1 - high])) > 128;
      row_steps += stepped;
      row_carries += stepped && carried;
    }
    steps += row_steps;
    carries += row_carries;
  }
  if (steps < kFewestSteps) return -1.0;
  return static_cast<double>(carries) / static_cast<double>(steps);
}

}  // namespace layout_search
