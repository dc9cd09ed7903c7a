#include "probe/stride_candidates.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "probe/column_stats.h"
#include "probe/layout_limits.h"

namespace layout_search {
namespace {

constexpr std::size_t kStrideCandidates = 6;
// Parts of a deep dip that are looked at as strides: up to this many rows a
// dip; the multiples of a part that judge it; and how many of the best
// parts are scored as layouts.
constexpr std::size_t kLargestPart = 64;
constexpr std::size_t kCombTeeth = 24;
constexpr std::size_t kStridesScored = 10;
// A multiple dips when it is this far below its neighbours; a part whose
// multiples dip this often is regular.
constexpr double kToothDip = 0.85;
constexpr double kRegular = 0.85;
// A lag whose dip is above this shows no row structure.
constexpr double kLargestDip = 0.9;
// A lag whose dip is above this shows none, even beside a lag shallower.
constexpr double kShallowDip = 0.95;
// How many of the deepest dips of the profile of the stretch where the
// picture is are scored as strides.
constexpr std::size_t kSharpDips = 3;
// A whole part of an ink stride whose ink meets ink this often against
// the stride's, and more often than this many bytes either side, is
// scored too.
constexpr double kInkPartShare = 0.5;
constexpr std::size_t kInkRidge = 4;
// A dark mosaic's rows looked for on four of them at least, in an input of
// this many, and of this many bytes at least: shorter lags show such a
// pattern by chance.
constexpr std::size_t kFewestTeeth = 4;
constexpr std::size_t kDarkRows = 64;
constexpr std::size_t kShortestDarkRow = 4 * kMinStride;
// Runs of zeros at least this long count as padding; at least this many
// must end the same distance after the last, and most of all runs must.
constexpr std::size_t kShortestZeroRun = 4;
constexpr std::size_t kFewestZeroRuns = 8;
constexpr double kZeroRunShare = 0.75;
// Columns of zeros are looked for in this many rows at least (by chance a
// byte that a tenth of a sparse picture's bytes is not zero in is zero in
// all of them once in a thousand strides), at strides up to this long.
constexpr std::size_t kZeroColumnRows = 64;
constexpr std::size_t kLongestZeroColumnStride = 4096;

}  // namespace

bool stride_allowed(std::size_t stride, const KnownFacts& known, std::uint64_t size) {
  if (known.width != 0) {
    const std::uint64_t least = std::uint64_t{known.width} * (known.bpp != 0 ? known.bpp : 1);
    const std::uint64_t most = std::uint64_t{known.width} * (known.bpp != 0 ? known.bpp : 2) +
                               (known.rowskip_known ? known.rowskip : kLongestPadding);
    if (stride < least || stride > most) return false;
    if (known.rowskip_known) {
      const std::uint64_t image = stride - known.rowskip;
      if (image != known.width && image != 2ULL * known.width) return false;
      if (known.bpp != 0 && image != std::uint64_t{known.width} * known.bpp) return false;
    }
  }
  if (known.height != 0) {
    const std::uint64_t header = known.headerskip_known ? known.headerskip : 0;
    const std::uint64_t rows_bytes = size > header ? size - header : 0;
    const std::uint64_t rows = rows_bytes / stride;
    if (rows + 1 < known.height ||
        rows > known.height + (known.headerskip_known ? 0 : 8192 / stride + 1)) {
      return false;
    }
  }
  return true;
}

std::vector<StrideCandidate> stride_candidates(const LagProfile& profile,
                                               const std::vector<double>& dips,
                                               const KnownFacts& known, std::uint64_t size) {
  std::vector<std::pair<double, std::size_t>> deepest_dips;
  const std::size_t max_lag = profile.difference.size() - 1;
  for (std::size_t lag = kMinStride; lag + 2 <= max_lag; ++lag) {
    const double here = profile.difference[lag];
    const double alike = profile.likeness[lag];
    const bool least_different =
        here <= profile.difference[lag - 2] && here <= profile.difference[lag + 2];
    const bool most_alike =
        alike >= profile.likeness[lag - 2] && alike >= profile.likeness[lag + 2];
    if (!least_different && !most_alike) continue;
    if (dips[lag] < kLargestDip) deepest_dips.emplace_back(dips[lag], lag);
  }
  auto allowed = [&](std::size_t stride) { return stride_allowed(stride, known, size); };
  std::sort(deepest_dips.begin(), deepest_dips.end());
  // Every whole part of the deepest dips could be the stride: rows repeat at
  // every multiple of it, often more clearly at some multiple than at the
  // stride itself. Each part is judged by how well its multiples dip, all of
  // them and exactly there: a lag one off the stride drifts off its
  // multiples, and half the stride misses every other one.
  auto dip_of = [&dips](std::size_t lag) { return dips[lag]; };
  // The share of a part's multiples that dip: all of them for the stride
  // and for its multiples, about half for half the stride, few for a lag
  // one off.
  auto comb = [&](std::size_t stride) {
    std::size_t hits = 0;
    std::size_t count = 0;
    for (std::size_t lag = stride; lag + 2 <= max_lag && count < kCombTeeth; lag += stride) {
      hits += dip_of(lag) < kToothDip;
      ++count;
    }
    return count == 0 ? 0.0 : static_cast<double>(hits) / static_cast<double>(count);
  };
  struct Part {
    bool regular;  // (nearly) every multiple dips
    double hits;
    std::size_t stride;
  };
  std::vector<Part> parts;
  std::vector<std::uint8_t> seen(max_lag + 1, 0);
  // The deepest dips overall, and the deepest of each octave of lags, so
  // that a small stride whose multiples dip deeper is still looked at.
  std::vector<std::size_t> chosen;
  std::size_t per_octave[64] = {};
  for (const auto& [dip, lag] : deepest_dips) {
    if (!allowed(lag)) continue;
    const auto octave = static_cast<std::size_t>(std::bit_width(lag));
    if (chosen.size() < kStrideCandidates || per_octave[octave] < 2) {
      chosen.push_back(lag);
      ++per_octave[octave];
    }
  }
  for (const std::size_t lag : chosen) {
    for (std::size_t part = 1; lag / part >= kMinStride && part <= kLargestPart; ++part) {
      // A part within one of the whole's parts, as rounding leaves it.
      for (std::size_t near = lag / part; near <= (lag + part - 1) / part; ++near) {
        if (seen[near] || !allowed(near)) continue;
        seen[near] = 1;
        const double hits = comb(near);
        parts.push_back({hits >= kRegular, hits, near});
      }
    }
  }
  // The smallest regular part is the likeliest stride; its multiples come
  // next, for the image score to judge.
  std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
    if (a.regular != b.regular) return a.regular;
    if (a.regular) return a.stride < b.stride;
    return a.hits > b.hits;
  });
  std::vector<StrideCandidate> strides;
  auto add = [&](std::size_t stride, bool lone = false) {
    if (stride >= kMinStride && stride + 2 <= max_lag && allowed(stride) &&
        std::none_of(strides.begin(), strides.end(),
                     [stride](const StrideCandidate& s) { return s.stride == stride; })) {
      strides.push_back({stride, lone});
    }
  };
  // Near a candidate, the stride is where rows are most alike: on a smooth
  // image lags a few samples off dip almost as deep.
  // So is a nearby lag whose rows fill the input exactly, as rows with no
  // header do: a coincidence for any other lag.
  auto add_refined = [&](std::size_t stride) {
    add(stride);
    std::size_t best = stride;
    const std::size_t from = stride > kMinStride + 16 ? stride - 16 : kMinStride;
    for (std::size_t near = from; near <= stride + 16 && near + 2 <= max_lag; ++near) {
      if (profile.difference[near] < profile.difference[best]) best = near;
      if (size % near == 0 && dips[near] < kLargestDip) add(near);
    }
    add(best);
  };
  std::size_t regular_taken = 0;
  for (const Part& part : parts) {
    if (!part.regular || regular_taken >= kStridesScored / 2) break;
    add_refined(part.stride);
    ++regular_taken;
  }
  // And the parts whose multiples dip deepest.
  std::vector<std::pair<double, std::size_t>> deepest;
  for (const Part& part : parts) {
    if (part.hits == 0.0) continue;
    double sum = 0.0;
    std::size_t teeth = 0;
    for (std::size_t lag = part.stride; lag + 2 <= max_lag && teeth < kCombTeeth;
         lag += part.stride) {
      sum += std::min(dip_of(lag), 1.0);
      ++teeth;
    }
    deepest.emplace_back(sum / static_cast<double>(teeth), part.stride);
  }
  std::sort(deepest.begin(), deepest.end());
  for (std::size_t i = 0; i < deepest.size() && i < kStridesScored / 2; ++i)
    add_refined(deepest[i].second);
  // A colour mosaic's sample below is of another colour, and the samples
  // beside that one are of its own (the greens of the cell's diagonal):
  // where the picture is dark noise about each colour's level, two sensor
  // rows dip deeper than one, which need not dip at all, but the lags a
  // sample either side of one row do, if only a little, deeper than it.
  // Rows too long for four of them to lie within the lags looked at are
  // too few to tell a mosaic's cell from chance.
  const std::size_t found = strides.size();
  for (std::size_t i = 0; i < found; ++i) {
    const std::size_t half = strides[i].stride / 2;
    if (strides[i].stride % 2 != 0 || half < kMinStride + 2 || 4 * half > max_lag ||
        dips[strides[i].stride] >= dips[half])
      continue;
    for (const std::size_t sample : {std::size_t{1}, std::size_t{2}}) {
      const double beside = std::max(dips[half - sample], dips[half + sample]);
      if (beside < kLargestDip || (beside < kShallowDip && beside < dips[half])) add(half);
    }
  }
  // A picture so dark that its two rows hardly dip either may show its
  // rows in nothing else: the lag whose sides dip so, and whose double
  // dips more than it, best judged on its multiples (beside them an odd
  // number of rows down, the diagonal's colours; at them an even number,
  // its own), is scored too. Only in an input of many such rows.
  std::vector<std::pair<double, std::size_t>> diagonals;
  for (const std::size_t sample : {std::size_t{1}, std::size_t{2}}) {
    auto beside = [&](std::size_t lag) { return std::max(dips[lag - sample], dips[lag + sample]); };
    auto below = [&](std::size_t lag) {
      const double here = dips[lag];
      return here < std::min(dips[lag - sample], dips[lag + sample]) ? here : 1.0;
    };
    for (std::size_t lag = kShortestDarkRow; kFewestTeeth * lag + sample + 2 <= max_lag; ++lag) {
      if (lag * kDarkRows > size || beside(lag) >= kLargestDip || below(2 * lag) >= 1.0 ||
          dips[2 * lag] >= dips[lag] || !allowed(lag))
        continue;
      double sum = 0.0;
      std::size_t teeth = 0;
      for (std::size_t rows = 1; rows * lag + sample + 2 <= max_lag && teeth < kCombTeeth;
           ++rows, ++teeth)
        sum += std::min(rows % 2 != 0 ? beside(rows * lag) : below(rows * lag), 1.0);
      diagonals.emplace_back(sum / static_cast<double>(teeth), lag);
    }
  }
  if (!diagonals.empty()) add(std::min_element(diagonals.begin(), diagonals.end())->second);
  // And the deepest dip itself, which in a short stretch may have too few
  // multiples, or too shallow ones, to pass.
  if (!chosen.empty()) add(chosen.front(), true);
  // With the width, bytes per sample and padding all known, the stride is too.
  if (known.width != 0 && known.bpp != 0 && known.rowskip_known) {
    strides.assign(1, {std::size_t{known.width} * known.bpp + known.rowskip, false});
  }
  return strides;
}

std::vector<StrideCandidate> sharp_strides(const LagProfile& profile,
                                           const std::vector<double>& dips, const KnownFacts& known,
                                           std::vector<StrideCandidate> strides) {
  const std::size_t max_lag = profile.difference.size() - 1;
  auto shows_rows = [&](std::size_t lag) {
    // A known stride may lie beyond the lags looked at, and shows nothing.
    if ((lag < dips.size() && dips[lag] < kLargestDip) ||
        (2 * lag + 2 <= max_lag && dips[2 * lag] < kLargestDip))
      return true;
    // A dark mosaic's rows show beside them, and two rows down.
    if (2 * lag + 2 > max_lag || dips[2 * lag] >= dips[lag]) return false;
    return std::max(dips[lag - 1], dips[lag + 1]) < kLargestDip ||
           std::max(dips[lag - 2], dips[lag + 2]) < kLargestDip;
  };
  std::erase_if(strides, [&](const StrideCandidate& s) { return !shows_rows(s.stride); });
  if (known.width != 0 || known.height != 0) return strides;
  std::vector<std::pair<double, std::size_t>> deepest_dips;
  for (std::size_t lag = kMinStride; lag + 2 <= max_lag; ++lag) {
    const double here = profile.difference[lag];
    if (here > profile.difference[lag - 2] || here > profile.difference[lag + 2]) continue;
    if (dips[lag] < kLargestDip) deepest_dips.emplace_back(dips[lag], lag);
  }
  std::sort(deepest_dips.begin(), deepest_dips.end());
  for (std::size_t i = 0; i < deepest_dips.size() && i < kSharpDips; ++i) {
    const std::size_t lag = deepest_dips[i].second;
    if (std::none_of(strides.begin(), strides.end(),
                     [lag](const StrideCandidate& s) { return s.stride == lag; })) {
      strides.push_back({lag, true});  // a dip with nothing but itself for it
    }
  }
  return strides;
}

std::vector<StrideCandidate> ink_strides(const LagProfile& profile, const KnownFacts& known,
                                         std::uint64_t size, std::vector<StrideCandidate> strides) {
  const std::vector<double>& ink = profile.ink;
  if (ink.size() < kMinStride + 3) return strides;
  const std::size_t max_lag = ink.size() - 1;
  // A stroke meets ink in any of the three bytes below it: the likeness
  // of those three lags together, against the usual such sum.
  std::vector<double> below(ink.size(), 0.0);
  for (std::size_t lag = 2; lag < max_lag; ++lag)
    below[lag] = ink[lag - 1] + ink[lag] + ink[lag + 1];
  std::vector<double> all(below.begin() + kMinStride, below.end() - 1);
  const double usual = median_of(all);
  if (usual <= 0.0) return strides;
  std::vector<std::pair<double, std::size_t>> deepest_dips;
  for (std::size_t lag = kMinStride; lag + 2 <= max_lag; ++lag) {
    if (below[lag] < below[lag - 1] || below[lag] < below[lag + 1]) continue;
    const double dip = usual / below[lag];
    if (dip < kLargestDip && stride_allowed(lag, known, size)) deepest_dips.emplace_back(dip, lag);
  }
  std::sort(deepest_dips.begin(), deepest_dips.end());
  auto add = [&strides](std::size_t lag) {
    if (std::none_of(strides.begin(), strides.end(),
                     [lag](const StrideCandidate& s) { return s.stride == lag; }))
      strides.push_back({lag, false});
  };
  // Lines of a page that come again far down it meet ink there more often
  // than a row down: the rows are a whole part of that lag, where ink meets
  // ink half as often at least, and more often than a few bytes either side.
  std::vector<std::pair<double, std::size_t>> parts;
  for (std::size_t i = 0; i < deepest_dips.size() && i < kSharpDips; ++i) {
    const std::size_t lag = deepest_dips[i].second;
    add(lag);
    for (std::size_t k = 2; lag / k >= kMinStride; ++k) {
      if (lag % k != 0) continue;
      const std::size_t part = lag / k;
      // A ridge, not the slope of ink meeting ink along its strokes; the
      // three bytes below are one lag's evidence, so the part itself need
      // not stand above the lags just beside it.
      if (below[part] <= below[part - kInkRidge] || below[part] <= below[part + kInkRidge])
        continue;
      if (below[part] >= kInkPartShare * below[lag] && usual / below[part] < kLargestDip &&
          stride_allowed(part, known, size))
        parts.emplace_back(usual / below[part], part);
    }
  }
  std::sort(parts.begin(), parts.end());
  for (std::size_t i = 0; i < parts.size() && i < kSharpDips; ++i) add(parts[i].second);
  return strides;
}

}  // namespace layout_search

namespace layout_search {
namespace {

// The value that `values` holds most often, and how often.
std::pair<std::size_t, std::size_t> most_common(std::vector<std::size_t> values) {
  std::sort(values.begin(), values.end());
  std::pair<std::size_t, std::size_t> best{0, 0};
  for (std::size_t i = 0; i < values.size();) {
    std::size_t j = i;
    while (j < values.size() && values[j] == values[i]) ++j;
    if (j - i > best.second) best = {values[i], j - i};
    i = j;
  }
  return best;
}

// Marks in `kept` the columns below `stride` whose byte is `keep`'s in
// every one of `rows` rows of `stride` bytes at `from`, and gives how many
// are: most strides lose every column in a few rows, where the look stops.
template <typename Keep>
std::size_t columns_kept(const unsigned char* from, std::size_t rows, std::size_t stride, Keep keep,
                         std::vector<std::uint8_t>& kept) {
  kept.assign(stride, 1);
  std::size_t left = stride;
  for (std::size_t r = 0; r < rows && left != 0; ++r) {
    const unsigned char* row = from + r * stride;
    for (std::size_t j = 0; j < stride; ++j) {
      if (kept[j] != 0 && !keep(row[j])) {
        kept[j] = 0;
        --left;
      }
    }
  }
  return left;
}

}  // namespace

std::optional<std::size_t> zero_run_stride(const unsigned char* data, std::size_t begin,
                                           std::size_t end, const KnownFacts& known,
                                           std::uint64_t size) {
  std::vector<std::size_t> gaps;
  std::vector<std::size_t> lengths;
  std::size_t run = 0;
  std::size_t last_end = 0;
  bool seen = false;
  for (std::size_t i = begin; i < end; ++i) {
    if (data[i] == 0) {
      ++run;
      continue;
    }
    if (run >= kShortestZeroRun) {
      lengths.push_back(run);
      if (seen) gaps.push_back(i - last_end);
      last_end = i;
      seen = true;
    }
    run = 0;
  }
  if (gaps.size() < kFewestZeroRuns) return std::nullopt;
  // Padding is as long in every row: runs of zeros of many lengths are a
  // dark picture's, whose ends move with it.
  const auto [length, same_length] = most_common(std::move(lengths));
  const auto [best, best_count] = most_common(std::move(gaps));
  auto most = [](std::size_t count, std::size_t of) {
    return count >= kFewestZeroRuns &&
           static_cast<double>(count) >= kZeroRunShare * static_cast<double>(of);
  };
  if (!most(same_length, gaps.size() + 1) || !most(best_count, gaps.size()) || best < kMinStride ||
      !stride_allowed(best, known, size))
    return std::nullopt;
  return best;
}

std::optional<std::size_t> zero_column_stride(const unsigned char* data, std::size_t begin,
                                              std::size_t end, const KnownFacts& known,
                                              std::uint64_t size) {
  const std::size_t span = end > begin ? end - begin : 0;
  const std::size_t longest = std::min(kLongestZeroColumnStride, span / kZeroColumnRows);
  // Sparse dots and their padding are mostly zeros (as below, three in
  // four bytes at least); other bytes need no stride looked at.
  const auto zeros_in_all =
      static_cast<std::size_t>(std::count(data + begin, data + begin + span, 0));
  if (4 * zeros_in_all < 3 * span) return std::nullopt;
  std::vector<std::uint8_t> zero;
  for (std::size_t stride = kMinStride; stride <= longest; ++stride) {
    if (!stride_allowed(stride, known, size)) continue;
    const std::size_t rows = span / stride;
    const std::size_t zeros = columns_kept(
        data + begin, rows, stride, [](unsigned char b) { return b == 0; }, zero);
    if (zeros == 0) continue;
    // The runs, the way round the row; a lone column of zeros may be
    // chance, two side by side are not: the first stride with such a run
    // is the rows', or there is none (a dark picture's black borders).
    std::size_t runs = 0;
    std::size_t long_runs = 0;
    for (std::size_t j = 0; j < stride; ++j) {
      if (zero[j] == 0 || zero[(j + stride - 1) % stride] != 0) continue;
      ++runs;
      long_runs += zero[(j + 1) % stride] != 0;
    }
    if (long_runs == 0) continue;
    if (runs != 1 || 2 * zeros > stride) return std::nullopt;
    // A picture throughout, not a few bright rows on black, whose other
    // rows leave any column zero at any stride; and sparse dots, mostly
    // zeros beside the padding too (the high bytes of dark two-byte
    // samples, zeros in half the columns, fall into a run by chance).
    std::size_t lit = 0;
    std::size_t dark = 0;
    for (std::size_t r = 0; r < rows; ++r) {
      const unsigned char* row = data + begin + r * stride;
      const auto others = static_cast<std::size_t>(
          std::count_if(row, row + stride, [](unsigned char b) { return b != 0; }));
      lit += others != 0;
      dark += stride - zeros - others;
    }
    const std::size_t picture = rows * (stride - zeros);
    if (4 * lit >= 3 * rows && 4 * dark >= 3 * picture) return stride;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::size_t> noise_column_stride(const unsigned char* data, std::size_t begin,
                                               std::size_t end, const KnownFacts& known,
                                               std::uint64_t size) {
  const std::size_t span = end > begin ? end - begin : 0;
  const std::size_t longest = std::min(kLongestZeroColumnStride, span / kZeroColumnRows);
  const auto two_level = [](unsigned char b) { return b == 0 || b == 0xff; };
  // The picture's two values, half the bytes at least, each of them a
  // sixty-fourth at least.
  const auto zeros = static_cast<std::size_t>(std::count(data + begin, data + begin + span, 0));
  const auto full = static_cast<std::size_t>(std::count(data + begin, data + begin + span, 0xff));
  if (2 * (zeros + full) < span || 64 * zeros < span || 64 * full < span) return std::nullopt;
  // At `stride`: 0 where every column holds other values, 1 where those
  // that do are one run of at most half the row, 2 where they are not.
  std::vector<std::uint8_t> pure;
  const auto columns = [&](std::size_t stride) {
    const std::size_t left = columns_kept(data + begin, span / stride, stride, two_level, pure);
    if (left == 0) return 0;
    std::size_t runs = 0;
    for (std::size_t j = 0; j < stride; ++j)
      runs += pure[j] == 0 && pure[(j + stride - 1) % stride] != 0;
    return runs == 1 && 2 * (stride - left) <= stride ? 1 : 2;
  };
  for (std::size_t stride = kMinStride; stride <= longest; ++stride) {
    if (!stride_allowed(stride, known, size)) continue;
    const int kind = columns(stride);
    if (kind == 0) continue;
    if (kind == 2) return std::nullopt;
    // A whole part of the rows reads the noise of one padding or the
    // next where it lies in either: one run too. Of the multiples that
    // show one run, the longest is the rows' (at twice it, two runs).
    std::size_t rows_stride = stride;
    for (std::size_t longer = 2 * stride; longer <= longest; longer += stride)
      if (stride_allowed(longer, known, size) && columns(longer) == 1) rows_stride = longer;
    return rows_stride;
  }
  return std::nullopt;
}

}  // namespace layout_search
