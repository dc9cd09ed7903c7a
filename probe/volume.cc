#include "probe/volume.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "probe/image_score.h"

namespace layout_search {
namespace {

// Rows and samples a row compared, at most.
constexpr std::size_t kRowsCompared = 32;
constexpr std::size_t kColumnsCompared = 96;
// A slice is at least this many rows high (and, found in a row, samples
// wide), and a volume at least this many slices.
constexpr std::uint32_t kLeastSide = 8;
constexpr std::uint32_t kLeastWidth = 16;
constexpr std::uint32_t kLeastSlices = 2;
// The slices that rows of zeros ending a header must make with the rest to
// be taken for the first slice's black top rows: a few slices show by
// chance among the rows of one image behind a header padded with zeros.
constexpr std::uint32_t kManySlices = 8;
// Rows a slice apart must differ by at most this share of what rows beside
// that lag differ by.
constexpr double kSliceDip = 0.6;
// Slices that are not alike (frames of noise, exposures of other levels)
// show instead as a step between a slice's last row and the next one's
// first, against the steps between rows within slices: the middle step
// across slices at least kSliceStep times the steps of most rows (nine in
// ten) and the least at least kLeastSliceStep times the middle step within;
// or every step across at least kSharpStep times the middle step within
// and kSharpOverMost times the steps of most rows, as between a few slices
// of other levels; or, over kManyEdges edges or more, nine in ten steps
// across above the steps of most rows and their middle kSteadyStep times
// the middle step within, as between many slices of noisy frames.
constexpr double kSliceStep = 5.0;
constexpr double kLeastSliceStep = 2.0;
constexpr double kSharpStep = 5.0;
constexpr double kSharpOverMost = 2.5;
constexpr std::size_t kManyEdges = 4;
constexpr double kSteadyStep = 2.5;
// The rows whose steps are judged, at most, and the samples a row of each.
constexpr std::uint64_t kRowsStepped = 2048;
constexpr std::uint64_t kColumnsStepped = 32;
// Rows within slices that those steps are judged against, at least.
constexpr std::size_t kLeastStepsWithin = 8;
// A row that holds a few rows of its own, each with the row's padding, at
// most this many; and the rows looked at for that padding, at most and at
// least, and how much a byte of noise steps from row to row at the least.
constexpr std::uint64_t kMostRowsInRow = 16;
constexpr std::uint64_t kPaddingRows = 64;
constexpr std::uint64_t kLeastPaddingRows = 8;
constexpr double kNoiseStep = 50.0;
// A height that passes is the slice's unless a height less than this many
// times it dips deeper: rows a few apart in a smooth image pass as well.
constexpr double kNearHeights = 1.25;

// The samples of `layout` as a function of row and column, within what the
// input holds (0 beyond it); two's complement ones with their sign flipped,
// so that values about zero lie together mid-range and do not jump.
std::uint32_t sample(const ProbeInput& input, const Layout& layout, std::uint64_t row,
                     std::uint64_t column) {
  const std::uint64_t at = layout.headerskip + row * layout.stride() + column * layout.bpp;
  if (at + layout.bpp > input.kept) return 0;
  const std::uint32_t flip = layout.signed_samples && layout.bpp == 2 ? 0x8000 : 0;
  return sample_at(input.data + at, layout.bpp, layout.littleendian) ^ flip;
}

// The sum of |s(a, c + a_column) - s(b, c + b_column)| over `columns`
// columns c, `column_step` apart from 0: an integer, which the means made of
// it divide as they would a sum of the same differences in doubles (exact
// below 2^53). Rows whose samples the input holds throughout are read
// without a check a sample.
std::uint64_t sample_differences(const ProbeInput& input, const Layout& layout, std::uint64_t a,
                                 std::uint64_t a_column, std::uint64_t b, std::uint64_t b_column,
                                 std::uint64_t columns, std::uint64_t column_step) {
  std::uint64_t sum = 0;
  if (columns == 0) return sum;
  const std::uint64_t stride = layout.stride();
  const std::uint64_t bpp = layout.bpp;
  const std::uint64_t at_a = layout.headerskip + a * stride + a_column * bpp;
  const std::uint64_t at_b = layout.headerskip + b * stride + b_column * bpp;
  const std::uint64_t reach = (columns - 1) * column_step * bpp + bpp;
  if (std::max(at_a, at_b) + reach > input.kept) {
    for (std::uint64_t j = 0; j < columns; ++j) {
      const std::uint64_t c = j * column_step;
      sum += static_cast<std::uint64_t>(
          std::abs(static_cast<std::int64_t>(sample(input, layout, a, c + a_column)) -
                   static_cast<std::int64_t>(sample(input, layout, b, c + b_column))));
    }
    return sum;
  }
  // The flip of two's complement samples moves both alike.
  const std::uint32_t flip = layout.signed_samples && layout.bpp == 2 ? 0x8000 : 0;
  const std::uint8_t* const row_a = input.data + at_a;
  const std::uint8_t* const row_b = input.data + at_b;
  const std::uint64_t step = column_step * bpp;
  // A loop for each way of reading a sample, with no branch a sample.
  auto add = [&](auto value) {
    for (std::uint64_t j = 0; j < columns; ++j) {
      const std::int32_t x = value(row_a + j * step);
      const std::int32_t y = value(row_b + j * step);
      sum += static_cast<std::uint64_t>(std::abs(x - y));
    }
  };
  if (layout.bpp == 1) {
    add([](const std::uint8_t* p) { return std::int32_t{p[0]}; });
  } else if (layout.littleendian) {
    add([flip](const std::uint8_t* p) {
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[1] << 8 | p[0]) ^ flip);
    });
  } else {
    add([flip](const std::uint8_t* p) {
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0] << 8 | p[1]) ^ flip);
    });
  }
  return sum;
}

// The rows of `layout` that the input holds whole.
std::uint64_t held_rows(const ProbeInput& input, const Layout& layout) {
  return std::min<std::uint64_t>(
      layout.height, (input.kept - std::min<std::uint64_t>(input.kept, layout.headerskip)) /
                         std::max<std::uint64_t>(layout.stride(), 1));
}

// Mean |s(r, c) - s(r + lag, c)| over rows spread through the image, or a
// negative value when no rows are that far apart in the input.
double row_difference(const ProbeInput& input, const Layout& layout, std::uint64_t lag) {
  const std::uint64_t rows = held_rows(input, layout);
  if (rows <= lag) return -1.0;
  const std::uint64_t pairs = rows - lag;
  const std::uint64_t used = std::min<std::uint64_t>(pairs, kRowsCompared);
  const std::uint64_t step = pairs / used;
  const std::uint64_t columns = std::min<std::uint64_t>(layout.width, kColumnsCompared);
  const std::uint64_t column_step = layout.width / columns;
  std::uint64_t sum = 0;
  for (std::uint64_t i = 0; i < used; ++i) {
    const std::uint64_t r = i * step;
    sum += sample_differences(input, layout, r, 0, r + lag, 0, columns, column_step);
  }
  return static_cast<double>(sum) / static_cast<double>(used * columns);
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
  std::uint64_t sum = 0;
  for (std::uint64_t i = 0; i < rows; ++i)
    sum += sample_differences(input, layout, i * step, 0, i * step, lag, columns, column_step);
  return static_cast<double>(sum) / static_cast<double>(rows * columns);
}

// How far lower `difference` is at `lag` than at half of it and at one and a
// half times it, as a share of the lower of those (at most kSliceDip when
// samples a slice apart are alike and those half a slice apart are not,
// where in one image the difference only grows with the lag); above 1 when
// the lag cannot be judged.
template <typename Difference>
double dip_at(Difference difference, std::uint64_t lag) {
  // Even lags, for a colour mosaic's rows and columns differ at odd ones.
  const std::uint64_t half = lag / 4 * 2;
  const double at = difference(lag);
  if (at < 0.0) return 2.0;
  const double before = difference(half);
  const double after = difference(lag + half);
  if (before <= 0.0 || after <= 0.0) return 2.0;
  return at / std::min(before, after);
}

template <typename Difference>
bool dips_at(Difference difference, std::uint64_t lag) {
  return dip_at(difference, lag) < kSliceDip;
}

// The lags already measured and their differences, for `remembered`.
using MeasuredLags = std::vector<std::pair<std::uint64_t, double>>;

// `difference` of each lag measured once into `measured`: the lags, halves
// and one and a half times of the many heights looked at meet often (the
// half of one is another), and each measure reads samples spread over the
// whole image, most of them from memory.
template <typename Difference>
auto remembered(Difference difference, MeasuredLags& measured) {
  return [difference, &measured](std::uint64_t lag) {
    for (const auto& [at, value] : measured) {
      if (at == lag) return value;
    }
    const double value = difference(lag);
    measured.emplace_back(lag, value);
    return value;
  };
}

// Mean |s(r, c) - s(r + 1, c)| for every row r of `layout` but the last
// among its first kRowsStepped that the input holds, over columns spread
// through the row.
std::vector<double> row_steps(const ProbeInput& input, const Layout& layout) {
  const std::uint64_t rows = std::min<std::uint64_t>(held_rows(input, layout), kRowsStepped);
  std::vector<double> steps;
  if (rows < 2) return steps;
  const std::uint64_t columns = std::min<std::uint64_t>(layout.width, kColumnsStepped);
  const std::uint64_t column_step = layout.width / columns;
  steps.reserve(rows - 1);
  for (std::uint64_t r = 0; r + 1 < rows; ++r) {
    const std::uint64_t sum =
        sample_differences(input, layout, r, 0, r + 1, 0, columns, column_step);
    steps.push_back(static_cast<double>(sum) / static_cast<double>(columns));
  }
  return steps;
}

// The value below which `share` of `values` lie (which it reorders).
double quantile(std::vector<double>& values, double share) {
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

// The steps between rows, and their rows in order of the steps from the
// least: the steps within slices of every height looked at are all of them
// but a few, whose quantiles a walk along that order finds.
struct RowSteps {
  std::vector<double> steps;
  std::vector<std::uint32_t> order;
};

RowSteps ordered(std::vector<double> steps) {
  RowSteps ordered{std::move(steps), {}};
  ordered.order.resize(ordered.steps.size());
  for (std::size_t r = 0; r < ordered.order.size(); ++r)
    ordered.order[r] = static_cast<std::uint32_t>(r);
  std::sort(ordered.order.begin(), ordered.order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return ordered.steps[a] < ordered.steps[b]; });
  return ordered;
}

// Whether the steps between rows jump at every slice's edge, slices
// `height` rows high, against the steps within slices.
bool steps_at_edges(const RowSteps& row_steps, std::uint32_t height) {
  const std::vector<double>& steps = row_steps.steps;
  std::vector<double> across;
  // Which rows end a slice, looked up in the walk below rather than found
  // by a division a row.
  std::vector<std::uint8_t> edge(steps.size(), 0);
  for (std::size_t r = height - 1; r < steps.size(); r += height) {
    across.push_back(steps[r]);
    edge[r] = 1;
  }
  const std::size_t within_count = steps.size() - across.size();
  if (across.empty() || within_count < kLeastStepsWithin) return false;
  const double least = *std::min_element(across.begin(), across.end());
  // The steps within at the places quantile takes of them: the steps in
  // order, those at the edges passed over.
  const auto place = [within_count](double share) {
    return static_cast<std::size_t>(share * static_cast<double>(within_count - 1));
  };
  const std::size_t middle_place = place(0.5);
  const std::size_t most_place = place(0.9);
  double middle_within = 0.0;
  double most_within = 0.0;
  std::size_t seen = 0;
  for (const std::uint32_t r : row_steps.order) {
    if (edge[r] != 0) continue;
    if (seen == middle_place) middle_within = steps[r];
    if (seen == most_place) {
      most_within = steps[r];
      break;
    }
    ++seen;
  }
  const double middle_across = quantile(across, 0.5);
  // One more than the steps of most rows, so that slices of flat rows
  // need a step of a few levels.
  if (least >= kLeastSliceStep * middle_within && middle_across >= kSliceStep * (most_within + 1.0))
    return true;
  if (least >= kSharpStep * middle_within && least >= kSharpOverMost * most_within) return true;
  if (across.size() < kManyEdges) return false;
  const auto above = std::count_if(across.begin(), across.end(),
                                   [most_within](double step) { return step > most_within; });
  return 10 * static_cast<std::size_t>(above) >= 9 * across.size() &&
         middle_across >= kSteadyStep * middle_within;
}

// The rows of a slice that a row of `layout` holds whole, each of the
// row's padding after its samples (the row's own padding being the last
// one's): the least count of such rows at whose stride the samples dip, the
// slice's rows lying side by side; 0 when none does.
std::uint32_t slice_in_row(const ProbeInput& input, const Layout& layout) {
  MeasuredLags measured;
  const auto difference = remembered(
      [&](std::uint64_t lag) { return column_difference(input, layout, lag); }, measured);
  const std::uint64_t stride = layout.stride();
  std::uint32_t found = 0;
  std::uint64_t first = 0;
  double deepest = 0.0;
  for (std::uint64_t rows = stride / (std::uint64_t{kLeastWidth} * layout.bpp + layout.rowskip);
       rows >= 2 * kLeastSide; --rows) {
    if (stride % rows != 0) continue;
    // Samples a slice's row apart: the inner stride, a whole number of samples.
    const std::uint64_t inner = stride / rows;
    if (inner % layout.bpp != 0 || (inner - layout.rowskip) % layout.bpp != 0) continue;
    // Samples a few apart in a smooth slice dip too, if less: of the inner
    // strides a little longer than the first that dips, the deepest.
    if (first != 0 && static_cast<double>(inner) >= kNearHeights * static_cast<double>(first))
      break;
    const double dip = dip_at(difference, inner / layout.bpp);
    if (dip >= kSliceDip) continue;
    if (first == 0) first = inner;
    if (found == 0 || dip < deepest) {
      deepest = dip;
      found = static_cast<std::uint32_t>(rows);
    }
  }
  return found;
}

// What the bytes of a run `length` long at `offset` in rows spread through
// `layout` are: 1 zeros throughout, 2 noise (each byte stepping from row to
// row as random bytes do), 0 neither or too few rows to tell.
int run_kind(const ProbeInput& input, const Layout& layout, std::uint64_t offset,
             std::uint64_t length) {
  const std::uint64_t stride = layout.stride();
  const std::uint64_t rows = std::min<std::uint64_t>(layout.height, kPaddingRows);
  const std::uint64_t step = layout.height / std::max<std::uint64_t>(rows, 1);
  std::uint64_t seen = 0;
  bool zeros = true;
  std::vector<double> steps(length, 0.0);
  for (std::uint64_t i = 0; i < rows; ++i) {
    const std::uint64_t at = layout.headerskip + i * step * stride + offset;
    const std::uint64_t next = at + stride;
    if (next + length > input.kept) break;
    for (std::uint64_t j = 0; j < length; ++j) {
      zeros = zeros && input.data[at + j] == 0;
      steps[j] += std::abs(static_cast<double>(input.data[at + j]) - input.data[next + j]);
    }
    ++seen;
  }
  if (seen < kLeastPaddingRows) return 0;
  if (zeros) return 1;
  const bool noise = std::all_of(steps.begin(), steps.end(), [seen](double sum) {
    return sum / static_cast<double>(seen) > kNoiseStep;
  });
  return noise ? 2 : 0;
}

// The rows of its own that a padded row of `layout` holds, and their
// padding: each row ends with padding of the row's own kind (zeros or
// noise) where the padding would lie, of the row's own length, or a byte
// longer where the rows' stride is odd and the row's samples took that
// byte (two-byte samples need an even length). 2 to kMostRowsInRow rows,
// the greatest count that fits (a row of four rows fits two as well, each
// two rows long); none when the row is one row. Zeros must end where the
// padding does: a run of zeros that goes on past it is the picture's black.
struct RowsInRow {
  std::uint32_t rows = 0;
  std::uint32_t padding = 0;
};

RowsInRow rows_in_row(const ProbeInput& input, const Layout& layout) {
  if (layout.rowskip == 0 || layout.mosaic) return {};
  const std::uint64_t stride = layout.stride();
  const int kind = run_kind(input, layout, stride - layout.rowskip, layout.rowskip);
  if (kind == 0) return {};
  auto padding_at = [&](std::uint64_t end, std::uint64_t padding) {
    if (run_kind(input, layout, end - padding, padding) != kind) return false;
    return kind != 1 || run_kind(input, layout, end - padding - 1, padding + 2) != 1;
  };
  for (std::uint64_t rows = kMostRowsInRow; rows >= 2; --rows) {
    if (stride % rows != 0) continue;
    const std::uint64_t inner = stride / rows;
    for (std::uint64_t padding = layout.rowskip; padding <= layout.rowskip + 1; ++padding) {
      if (inner < std::uint64_t{kLeastWidth} * layout.bpp + padding ||
          (inner - padding) % layout.bpp != 0)
        continue;
      if (padding != layout.rowskip && !padding_at(stride, padding)) continue;
      bool padded = true;
      for (std::uint64_t k = 1; k < rows && padded; ++k) padded = padding_at(k * inner, padding);
      if (padded) return {static_cast<std::uint32_t>(rows), static_cast<std::uint32_t>(padding)};
    }
  }
  return {};
}

// Whether the `stride` bytes at `row` are a row of `layout`'s image rather
// than of a header or trailer: its samples of more than one byte value and
// not all text, its padding zeros.
bool image_row(const std::uint8_t* row, const Layout& layout) {
  const std::uint64_t stride = layout.stride();
  const std::uint64_t samples = stride - layout.rowskip;
  auto text = [](std::uint8_t b) {
    return b == '\n' || b == '\r' || b == '\t' || (b >= 32 && b < 127);
  };
  return std::all_of(row + samples, row + stride, [](std::uint8_t b) { return b == 0; }) &&
         !std::all_of(row, row + samples, [row](std::uint8_t b) { return b == row[0]; }) &&
         !std::all_of(row, row + samples, text);
}

// The rows of `layout` that end its header and those that follow its last
// row, at most `most` each: the lengths found for rows a few times as long
// may leave all but one of them out of the image. Only image rows (as
// image_row says), so that a header or trailer of zeros or text stays one.
void take_image_rows(const ProbeInput& input, Layout& layout, std::uint32_t most) {
  const std::uint64_t stride = layout.stride();
  for (std::uint32_t rows = 0;
       rows < most && layout.headerskip >= stride && layout.headerskip <= input.kept &&
       image_row(input.data + layout.headerskip - stride, layout);
       ++rows) {
    layout.headerskip -= stride;
    ++layout.height;
  }
  for (std::uint32_t rows = 0; rows < most; ++rows) {
    const std::uint64_t end = layout.headerskip + std::uint64_t{layout.height} * stride;
    if (layout.trailing < static_cast<std::int64_t>(stride) || end + stride > input.kept ||
        !image_row(input.data + end, layout))
      break;
    ++layout.height;
    layout.trailing -= static_cast<std::int64_t>(stride);
  }
}

// The height of a slice among the rows of `layout`: of the divisors of the
// height at which rows dip, or step at every slice's edge, the least, or
// one a little greater that dips deeper (rows a few apart in smooth slices
// dip too, if less).
std::uint32_t slice_in_rows(const ProbeInput& input, const Layout& layout) {
  MeasuredLags measured;
  const auto difference =
      remembered([&](std::uint64_t lag) { return row_difference(input, layout, lag); }, measured);
  std::optional<RowSteps> steps;
  std::uint32_t first = 0;
  std::uint32_t found = 0;
  double deepest = 0.0;
  for (std::uint32_t height = kLeastSide; height * kLeastSlices <= layout.height; ++height) {
    if (layout.height % height != 0) continue;
    if (first != 0 && height >= kNearHeights * first) break;
    double dip = dip_at(difference, height);
    if (dip >= kSliceDip) {
      if (!steps) steps = ordered(row_steps(input, layout));
      if (!steps_at_edges(*steps, height)) continue;
      dip = kSliceDip;  // stepping slices rank below any that dip
    }
    if (first == 0) first = height;
    if (found == 0 || dip < deepest) {
      deepest = dip;
      found = height;
    }
  }
  return found;
}

// Finds the slices of `layout` in its rows, as find_slices does, but for
// the header's rows of zeros.
void slices_of(const ProbeInput& input, Layout& layout) {
  // A row that is a whole slice: its rows lie side by side, each with the
  // padding that ends the row. Not a colour mosaic's, whose rows are a
  // sensor's, alike two rows apart, and no slices of rows side by side.
  if (layout.height >= kLeastSlices && !layout.mosaic) {
    if (const std::uint32_t rows = slice_in_row(input, layout)) {
      const std::uint64_t inner = layout.stride() / rows;
      layout.slices = layout.height;
      layout.width = static_cast<std::uint32_t>((inner - layout.rowskip) / layout.bpp);
      layout.height *= rows;
      return;
    }
  }
  // A row of a few rows, each with its padding: the rows one below the
  // other, among which the slices are looked for.
  if (const RowsInRow split = rows_in_row(input, layout); split.rows != 0) {
    const std::uint32_t rows = split.rows;
    const std::uint64_t inner = layout.stride() / rows;
    layout.width = static_cast<std::uint32_t>((inner - split.padding) / layout.bpp);
    layout.rowskip = split.padding;
    layout.height *= rows;
    take_image_rows(input, layout, rows - 1);
  }
  if (const std::uint32_t height = slice_in_rows(input, layout))
    layout.slices = layout.height / height;
}

// The whole rows of zeros that end the header of `layout`, as many as there
// are back to the header's other bytes (text, fields or noise); none where
// the header is zeros throughout, whose end the rounder sizes tell.
std::uint64_t header_zero_rows(const ProbeInput& input, const Layout& layout) {
  const std::uint64_t stride = layout.stride();
  const std::uint64_t end = std::min<std::uint64_t>(layout.headerskip, input.kept);
  if (stride == 0 || end != layout.headerskip) return 0;
  std::uint64_t rows = 0;
  while ((rows + 1) * stride <= end) {
    const std::uint8_t* row = input.data + (end - (rows + 1) * stride);
    if (!std::all_of(row, row + stride, [](std::uint8_t b) { return b == 0; })) break;
    ++rows;
  }
  const std::uint8_t* before = input.data + (end - rows * stride);
  if (std::all_of(input.data, before, [](std::uint8_t b) { return b == 0; })) return 0;
  return rows;
}

// Whether the slices of `lower` (the rows of `other` and rows of zeros
// before them) are lower than those of `other`, and where the two heights
// are near (rows a row short of a slice are nearly as alike as rows a
// slice apart, and rows a few apart in smooth slices are alike too), the
// rows of `other`, which both hold, dip deeper at the lower height.
bool lower_slices(const ProbeInput& input, const Layout& lower, const Layout& other) {
  const std::uint32_t low = lower.height / lower.slices;
  const std::uint32_t high = other.height / other.slices;
  if (low >= high) return false;
  if (static_cast<double>(high) >= kNearHeights * static_cast<double>(low)) return true;
  auto difference = [&](std::uint64_t lag) { return row_difference(input, other, lag); };
  return dip_at(difference, low) < dip_at(difference, high);
}

// Moves `layouts[i]` to the front, the confidences staying in their
// places, so that they still fall from the first candidate to the last.
void rival_first(std::vector<Layout>& layouts, std::size_t i) {
  std::vector<double> confidences;
  for (std::size_t k = 0; k <= i; ++k) confidences.push_back(layouts[k].confidence);
  std::rotate(layouts.begin(), layouts.begin() + static_cast<std::ptrdiff_t>(i),
              layouts.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  for (std::size_t k = 0; k <= i; ++k) layouts[k].confidence = confidences[k];
}

// Whether strides `a` and `b` differ, by a sample of `bpp` bytes at most.
bool a_sample_apart(std::uint64_t a, std::uint64_t b, std::uint32_t bpp) {
  const std::uint64_t apart = a > b ? a - b : b - a;
  return apart != 0 && apart <= bpp;
}

// Whether the slices of `layout` are rows of one image, each cut into
// pieces as long as the layout's rows: the slices outnumber their own rows
// many times over (a volume's slices are rarely so many and so low; a page
// of monospace text read at its characters' width is), and each of a
// slice's rows ends where the next begins as smoothly as samples beside
// each other within a row, where rows of a slice would seam.
bool slices_are_rows(const ProbeInput& input, const Layout& layout) {
  constexpr std::uint32_t kRowsPerSlice = 16;
  constexpr std::uint64_t kSlicesJoined = 256;
  constexpr double kSmoothJoin = 1.25;
  if (layout.slices < kManySlices || layout.rowskip != 0 || layout.mosaic || layout.width < 2)
    return false;
  const std::uint32_t height = layout.height / layout.slices;
  if (height < 2 || layout.slices < kRowsPerSlice * height) return false;
  const std::uint64_t rows = held_rows(input, layout);
  const std::uint64_t slices = std::min<std::uint64_t>(rows / height, kSlicesJoined);
  if (slices == 0) return false;
  const std::uint64_t step = rows / height / slices;
  const std::uint64_t last = layout.width - 1;
  std::uint64_t joins = 0;
  std::uint64_t beside = 0;
  std::uint64_t joined = 0;
  for (std::uint64_t i = 0; i < slices; ++i) {
    const std::uint64_t top = i * step * height;
    for (std::uint64_t r = top; r + 1 < top + height; ++r) {
      joins += sample_differences(input, layout, r, last, r + 1, 0, 1, 1);
      beside += sample_differences(input, layout, r, 0, r, 1, last, 1);
      ++joined;
    }
  }
  const double join = static_cast<double>(joins) / static_cast<double>(joined);
  const double near = static_cast<double>(beside) / static_cast<double>(joined * last);
  return join <= kSmoothJoin * near;
}

}  // namespace

void find_slices(const ProbeInput& input, Layout& layout) {
  if (layout.slices != 1 || layout.width == 0 || layout.height == 0) return;
  Layout found = layout;
  slices_of(input, found);
  // The black top rows of a volume's first slice, as every slice's, look
  // like the padding that ends a header: the rows of zeros that end it are
  // the image's where with them the rows make many slices, and lower ones
  // than without them (the least height that shows is the slice's, but
  // for a near one that the rows dip less at, as lower_slices says).
  if (const std::uint64_t rows = header_zero_rows(input, layout)) {
    Layout longer = layout;
    longer.headerskip -= rows * layout.stride();
    longer.height += static_cast<std::uint32_t>(rows);
    slices_of(input, longer);
    if (longer.slices >= kManySlices && (found.slices == 1 || lower_slices(input, longer, found)))
      found = longer;
  }
  // Slices that are the rows of one image: its rows, whole.
  if (slices_are_rows(input, found)) {
    found.width *= found.height / found.slices;
    found.height = found.slices;
    found.slices = 1;
  }
  layout = found;
}

void slices_before_a_slant(std::vector<Layout>& layouts) {
  // The first and the two after it.
  constexpr std::size_t kRivals = 3;
  // A first layout this sure is left first.
  constexpr double kSure = 0.5;
  if (layouts.size() < 2 || layouts.front().slices > 1 || layouts.front().confidence >= kSure)
    return;
  const Layout& first = layouts.front();
  for (std::size_t i = 1; i < std::min(layouts.size(), kRivals); ++i) {
    const Layout& rival = layouts[i];
    const std::uint64_t a = first.stride();
    const std::uint64_t b = rival.stride();
    // Or the rival's rows a whole number of times shorter than the first's:
    // the first reads many of them at a time. Not where each of its slices
    // is one of the first's rows, the same bytes: a few long rows of one
    // picture, each cut short, pass as such slices as well.
    const bool slant = a_sample_apart(a, b, rival.bpp);
    const bool rows_as_slices =
        rival.slices == first.height && std::uint64_t{rival.height / rival.slices} * b == a;
    const bool parts = b != 0 && a > b && a % b == 0 && !rows_as_slices;
    if (rival.slices < kManySlices || rival.bpp != first.bpp || rival.mosaic || !(slant || parts))
      continue;
    rival_first(layouts, i);
    return;
  }
}

void rows_before_a_slices_wrap(std::vector<Layout>& layouts) {
  constexpr std::size_t kRivals = 3;
  if (layouts.size() < 2) return;
  const Layout& first = layouts.front();
  if (first.slices < kLeastSlices || first.slices >= kManySlices || first.mosaic) return;
  const std::uint64_t a = first.stride();
  const std::uint64_t slice = std::uint64_t{first.height / first.slices} * a;
  for (std::size_t i = 1; i < std::min(layouts.size(), kRivals); ++i) {
    const Layout& rival = layouts[i];
    const std::uint64_t b = rival.stride();
    if (rival.slices != 1 || rival.mosaic || rival.bpp != first.bpp ||
        !a_sample_apart(a, b, rival.bpp) || slice % b != 0)
      continue;
    rival_first(layouts, i);
    return;
  }
}

}  // namespace layout_search
