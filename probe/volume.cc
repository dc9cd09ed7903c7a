#include "probe/volume.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "probe/image_score.h"

namespace layout_search {
namespace {

// Rows and samples a row compared, at most.
constexpr std::size_t kRowsCompared = 32;
constexpr std::size_t kColumnsCompared = 96;
// A slice is at least this many rows high (and, found in a row, samples
// wide), and a volume
// at least this many slices (twice as many for a slice to be looked for).
constexpr std::uint32_t kLeastSide = 8;
constexpr std::uint32_t kLeastWidth = 16;
constexpr std::uint32_t kLeastSlices = 2;
// Rows a slice apart must differ by at most this share of what rows beside
// that lag differ by.
constexpr double kSliceDip = 0.6;

// The samples of `layout` as a function of row and column, within what the
// input holds (0 beyond it).
std::uint32_t sample(const ProbeInput& input, const Layout& layout, std::uint64_t row,
                     std::uint64_t column) {
  const std::uint64_t at = layout.headerskip + row * layout.stride() + column * layout.bpp;
  if (at + layout.bpp > input.kept) return 0;
  return sample_at(input.data + at, layout.bpp, layout.littleendian);
}

// Mean |s(r, c) - s(r + lag, c)| over rows spread through the image, or a
// negative value when no rows are that far apart in the input.
double row_difference(const ProbeInput& input, const Layout& layout, std::uint64_t lag) {
  const std::uint64_t rows = std::min<std::uint64_t>(
      layout.height, (input.kept - std::min<std::uint64_t>(input.kept, layout.headerskip)) /
                         std::max<std::uint64_t>(layout.stride(), 1));
  if (rows <= lag) return -1.0;
  const std::uint64_t pairs = rows - lag;
  const std::uint64_t used = std::min<std::uint64_t>(pairs, kRowsCompared);
  const std::uint64_t step = pairs / used;
  const std::uint64_t columns = std::min<std::uint64_t>(layout.width, kColumnsCompared);
  const std::uint64_t column_step = layout.width / columns;
  double sum = 0.0;
  for (std::uint64_t i = 0; i < used; ++i) {
    const std::uint64_t r = i * step;
    for (std::uint64_t j = 0; j < columns; ++j) {
      const std::uint64_t c = j * column_step;
      sum += std::abs(static_cast<double>(sample(input, layout, r, c)) -
                      static_cast<double>(sample(input, layout, r + lag, c)));
    }
  }
  return sum / static_cast<double>(used * columns);
}

// Mean |s(r, c) - s(r, c + lag)| within rows, over rows spread through the
// image; negative when the rows are too short for the lag.
double column_difference(const ProbeInput& input, const Layout& layout, std::uint64_t lag) {
  if (layout.width <= lag) return -1.0;
  const std::uint64_t rows = std::min<std::uint64_t>(layout.height, kRowsCompared);
  const std::uint64_t step = layout.height / rows;
  const std::uint64_t pairs = layout.width - lag;
  const std::uint64_t columns = std::min<std::uint64_t>(pairs, kColumnsCompared);
  const std::uint64_t column_step = pairs / columns;
  double sum = 0.0;
  for (std::uint64_t i = 0; i < rows; ++i) {
    for (std::uint64_t j = 0; j < columns; ++j) {
      const std::uint64_t c = j * column_step;
      sum += std::abs(static_cast<double>(sample(input, layout, i * step, c)) -
                      static_cast<double>(sample(input, layout, i * step, c + lag)));
    }
  }
  return sum / static_cast<double>(rows * columns);
}

// Whether `difference` is far lower at `lag` than at half of it and at one
// and a half times it: samples a slice apart are alike, those half a slice
// apart are not, where in one image the difference only grows with the lag.
template <typename Difference>
bool dips_at(Difference difference, std::uint64_t lag) {
  // Even lags, for a colour mosaic's rows and columns differ at odd ones.
  const std::uint64_t half = lag / 4 * 2;
  const double at = difference(lag);
  if (at < 0.0) return false;
  const double before = difference(half);
  if (before <= 0.0 || at >= kSliceDip * before) return false;
  const double after = difference(lag + half);
  return after > 0.0 && at < kSliceDip * after;
}

// The width of a slice that a row of `layout` holds whole: the least divisor
// of the width at which the samples dip, the slice's rows lying side by side.
std::uint32_t slice_in_row(const ProbeInput& input, const Layout& layout) {
  auto difference = [&](std::uint64_t lag) { return column_difference(input, layout, lag); };
  for (std::uint32_t width = kLeastWidth; 2 * width * kLeastSide <= layout.width; ++width) {
    if (layout.width % width == 0 && dips_at(difference, width)) return width;
  }
  return 0;
}

// The height of a slice among the rows of `layout`: the least divisor of
// the height at which rows dip, with room for twice as many.
std::uint32_t slice_in_rows(const ProbeInput& input, const Layout& layout) {
  auto difference = [&](std::uint64_t lag) { return row_difference(input, layout, lag); };
  for (std::uint32_t height = kLeastSide; 2 * height * kLeastSlices <= layout.height; ++height) {
    if (layout.height % height == 0 && dips_at(difference, height)) return height;
  }
  return 0;
}

}  // namespace

void find_slices(const ProbeInput& input, Layout& layout) {
  if (layout.slices != 1 || layout.width == 0 || layout.height == 0) return;
  // A row that is a whole slice: its rows lie side by side, with no
  // padding between them.
  if (layout.rowskip == 0 && layout.height >= kLeastSlices) {
    if (const std::uint32_t width = slice_in_row(input, layout)) {
      const std::uint32_t rows = layout.width / width;
      layout.slices = layout.height;
      layout.width = width;
      layout.height *= rows;
      return;
    }
  }
  if (const std::uint32_t height = slice_in_rows(input, layout))
    layout.slices = layout.height / height;
}

}  // namespace layout_search
