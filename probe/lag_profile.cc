#include "probe/lag_profile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "probe/lag_sums.h"

namespace {

// Bytes of noise differ from the byte after the next by 85.3 on average,
// and hardly ever by less than 40 over a stretch of 1 KiB; pictures hardly
// ever by more, even in one parity of two-byte samples.
constexpr double kNoiseChange = 40.0;

// Mean |x[i] - x[i + 2]| over n bytes, in whichever parity of positions
// changes less (the high bytes of two-byte samples), judged a piece at a
// time, as an odd stride puts the samples of every other row at the other
// parity.
double neighbour_change(const std::uint8_t* data, std::size_t n) {
  constexpr std::size_t kPiece = 64;
  std::uint64_t sum = 0;
  std::size_t count = 0;
  for (std::size_t from = 0; from + kPiece + 2 <= n; from += kPiece) {
    // A piece starts at an even byte: its even and odd offsets are the two
    // parities, summed side by side so that the compiler takes many a step.
    std::uint32_t even = 0;
    std::uint32_t odd = 0;
    for (std::size_t k = from; k < from + kPiece; k += 2) {
      even += static_cast<std::uint32_t>(
          std::abs(static_cast<int>(data[k]) - static_cast<int>(data[k + 2])));
      odd += static_cast<std::uint32_t>(
          std::abs(static_cast<int>(data[k + 1]) - static_cast<int>(data[k + 3])));
    }
    sum += std::min(even, odd);
    count += kPiece / 2;
  }
  return count == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(count);
}

// The same for the 16-bit values of bytes i and i + 1 in the given order,
// against those of bytes i + 2 and i + 3.
double value_change(const std::uint8_t* data, std::size_t n, bool little) {
  constexpr std::size_t kPiece = 64;
  std::uint64_t sum = 0;
  std::size_t count = 0;
  const std::size_t high = little ? 1 : 0;
  const std::size_t low = 1 - high;
  for (std::size_t from = 0; from + kPiece + 4 <= n; from += kPiece) {
    std::uint64_t by_parity[2] = {0, 0};
    for (std::size_t i = from; i < from + kPiece; ++i) {
      const int a = data[i + high] << 8 | data[i + low];
      const int b = data[i + 2 + high] << 8 | data[i + 2 + low];
      by_parity[i % 2] += static_cast<std::uint64_t>(std::abs(a - b));
    }
    sum += std::min(by_parity[0], by_parity[1]);
    count += kPiece / 2;
  }
  return count == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(count);
}

// The lags whose values make the median around `lag`: of the same parity
// (with two-byte samples every even lag pairs high bytes with high bytes and
// dips against the odd ones beside it), a third of the lag either side, but
// at least 8 and at most 128 (far enough to leave the diagonal neighbours of
// a row, but not so far that lags far beyond the stride's always win), and
// not the nearest ones.
constexpr std::size_t kFarthest = 128;

struct LagsAround {
  std::size_t lag;
  std::size_t from;  // the first of them, of the lag's parity
  std::size_t to;    // the last lag that may be one

  LagsAround(std::size_t around, std::size_t max_lag) : lag(around) {
    const std::size_t reach = std::clamp<std::size_t>(lag / 3, 8, kFarthest);
    const std::size_t first = lag > reach ? lag - reach : 1;
    from = first + ((first + lag) % 2);
    to = std::min(max_lag, lag + reach);
  }
  bool holds(std::size_t other) const {
    return ((other ^ lag) & 1) == 0 && other >= from && other <= to &&
           !(other + 4 >= lag && other <= lag + 4);
  }
};

// The values of a sorted window laid out in whole blocks of this many, so
// that every place takes the same steps.
constexpr std::size_t kBlock = 16;

// Takes `out` from the sorted values at `from`, `blocks` whole blocks of
// kBlock, and puts `in` in its place, writing the sorted result to `to`:
// in one branchless pass over them, each value staying or taking its
// neighbour's place by how it compares with the two, as the window is
// small and a search's every step, or a move of the values between the two
// places, turns on noise. Equal values are alike wherever they land. The
// sorted values are followed by ones above all (as many as fill the last
// block, and one more) and preceded by one below all: the first and the
// last take the same steps as the others, with no remainder to go through
// a value at a time. The values past the sorted ones stay above all.
template <typename T>
[[gnu::always_inline]] inline void replace_in_blocks(const T* __restrict from, T* __restrict to,
                                                     std::size_t blocks, T out, T in) {
  if (in > out) {
    // The values from `out` up to `in` move down a place, `in` after them.
    for (std::size_t b = 0; b < blocks; ++b) {
      for (std::size_t k = 0; k < kBlock; ++k) {
        const std::size_t i = b * kBlock + k;
        const T v = from[i];
        to[i] = v < out || v > in ? v : std::min(from[i + 1], in);
      }
    }
  } else {
    // The values above `in` up to `out` move up a place, `in` before them.
    // The value before each, the first's the one below all, read through
    // a pointer of its own: from[i - 1] at i = 0 would wrap the index.
    const T* before = from - 1;
    for (std::size_t b = 0; b < blocks; ++b) {
      for (std::size_t k = 0; k < kBlock; ++k) {
        const std::size_t i = b * kBlock + k;
        const T v = from[i];
        to[i] = v <= in || v > out ? v : std::max(before[i], in);
      }
    }
  }
}

// The medians of the lags `first`, `first` + 2, ... up to `last`, each
// far enough from both ends of the profile that the sorted window of n
// values around it slides by two to the next: one value leaves at its
// start and one comes back from the gap around the lag, one goes into that
// gap and one comes in at its end. The window, laid out as
// replace_in_blocks takes it, ends in `window`, `spare` laid out the same
// while it slides; the median of each lag is taken before the slide past
// it. One call for the whole stretch, so that each step costs its two
// passes alone.
template <typename T>
[[gnu::always_inline]] inline void slide_medians(T* __restrict window, T* __restrict spare,
                                                 std::size_t n, const T* values, T* medians,
                                                 std::size_t first, std::size_t last) {
  const std::size_t blocks = (n + kBlock - 1) / kBlock;
  for (std::size_t lag = first; lag <= last; lag += 2) {
    medians[lag] = window[n / 2];
    replace_in_blocks(window, spare, blocks, values[lag - kFarthest], values[lag - 4]);
    replace_in_blocks(spare, window, blocks, values[lag + 6], values[lag + 2 + kFarthest]);
  }
}

// For doubles and for the 32-bit sums the means are made of, each also
// built for AVX2 and AVX-512 and picked at run time.
__attribute__((target_clones("avx512f", "avx2", "default"))) void slide_sorted(
    double* __restrict window, double* __restrict spare, std::size_t n, const double* values,
    double* medians, std::size_t first, std::size_t last) {
  slide_medians(window, spare, n, values, medians, first, last);
}

__attribute__((target_clones("avx512f", "avx2", "default"))) void slide_sorted(
    std::uint32_t* __restrict window, std::uint32_t* __restrict spare, std::size_t n,
    const std::uint32_t* values, std::uint32_t* medians, std::size_t first, std::size_t last) {
  slide_medians(window, spare, n, values, medians, first, last);
}

// The median of the values at the lags around each lag (the upper one of an
// even count; 0 where there are none). The lags around a lag are nearly
// those around the lag two before, so a sorted window of their values
// slides along each parity, a few values in and out at each step.
template <typename T>
std::vector<T> medians_around(const std::vector<T>& values) {
  const std::size_t max_lag = values.size() - 1;
  std::vector<T> medians(values.size(), T{0});
  std::vector<T> window;
  std::vector<T> laid;
  std::vector<T> spare;
  for (std::size_t first = 1; first <= std::min<std::size_t>(2, max_lag); ++first) {
    window.clear();
    const LagsAround start(first, max_lag);
    for (std::size_t other = start.from; other <= start.to; other += 2) {
      if (start.holds(other)) window.push_back(values[other]);
    }
    std::sort(window.begin(), window.end());
    for (std::size_t lag = first;; lag += 2) {
      // Far enough from both ends, the window slides by two, lag after lag
      // up to the last such.
      if (lag >= 3 * kFarthest && lag + 2 + kFarthest <= max_lag && !window.empty()) {
        const std::size_t last = lag + (max_lag - 2 - kFarthest - lag) / 2 * 2;
        const std::size_t n = window.size();
        const std::size_t blocks = (n + kBlock - 1) / kBlock;
        // One place below all before the values, and places above all
        // after them to the end of the last block and one more.
        laid.assign(blocks * kBlock + 2, std::numeric_limits<T>::max());
        laid[0] = std::numeric_limits<T>::lowest();
        std::copy(window.begin(), window.end(), laid.begin() + 1);
        spare = laid;
        slide_sorted(laid.data() + 1, spare.data() + 1, n, values.data(), medians.data(), lag,
                     last);
        std::copy(laid.begin() + 1, laid.begin() + 1 + static_cast<std::ptrdiff_t>(n),
                  window.begin());
        lag = last + 2;
      }
      medians[lag] = window.empty() ? T{0} : window[window.size() / 2];
      if (lag + 2 > max_lag) break;
      const LagsAround now(lag, max_lag);
      const LagsAround next(lag + 2, max_lag);
      // The lags that may change sides: at the window's two ends, which
      // only move up, and around the lag itself; in order and each once, as
      // the ranges overlap for the first lags.
      std::array<std::size_t, 32> changing;
      std::size_t count = 0;
      auto add = [&](std::size_t other) {
        if (count == 0 || changing[count - 1] < other) changing[count++] = other;
      };
      for (std::size_t other = now.from; other < next.from; other += 2) add(other);
      for (std::size_t other = lag > 4 ? lag - 4 : 2 - lag % 2; other <= lag + 6; other += 2)
        add(other);
      for (std::size_t other = now.to + 1; other <= next.to; ++other) add(other);
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t other = changing[i];
        const bool was = now.holds(other);
        const bool is = next.holds(other);
        if (was && !is) {
          window.erase(std::lower_bound(window.begin(), window.end(), values[other]));
        } else if (is && !was) {
          window.insert(std::upper_bound(window.begin(), window.end(), values[other]),
                        values[other]);
        }
      }
    }
  }
  return medians;
}

// The medians around each lag of a profile's means: found on their sums
// where these fit in 32 bits (twice as many a step), each then divided as
// the mean is, which gives the same double as the median of the means.
std::vector<double> medians_of(const std::vector<double>& means, const LagProfile::Sums& sums) {
  if (sums.sums.size() != means.size()) return medians_around(means);
  const std::vector<std::uint32_t> of_sums = medians_around(sums.sums);
  std::vector<double> medians(of_sums.size());
  for (std::size_t lag = 0; lag < of_sums.size(); ++lag)
    medians[lag] = static_cast<double>(of_sums[lag]) / sums.divisor;
  return medians;
}

// The sums of a profile's means and their divisor; none where a sum does
// not fit in 32 bits.
LagProfile::Sums sums_of(const std::vector<std::uint64_t>& sums, double divisor) {
  LagProfile::Sums kept;
  if (!sums.empty() && *std::max_element(sums.begin(), sums.end()) > UINT32_MAX) return kept;
  kept.sums.assign(sums.begin(), sums.end());
  kept.divisor = divisor;
  return kept;
}

}  // namespace

ProfileRuns even_runs(std::size_t begin, std::size_t end, std::size_t max_lag,
                      std::size_t positions, std::size_t longest) {
  ProfileRuns runs;
  if (end <= begin + max_lag) return runs;
  const std::size_t span = end - max_lag - begin;
  const std::size_t wanted = std::min(positions, span);
  const std::size_t count = std::max<std::size_t>(1, (wanted + longest - 1) / longest);
  runs.length = std::min(longest, span / count);
  const std::size_t gap = count > 1 ? (span - runs.length) / (count - 1) : 0;
  for (std::size_t r = 0; r < count; ++r) runs.starts.push_back(begin + r * gap);
  return runs;
}

ProfileRuns busy_runs(const std::uint8_t* data, std::size_t begin, std::size_t end,
                      std::size_t max_lag, std::size_t positions, std::size_t length) {
  ProfileRuns even = even_runs(begin, end, max_lag, positions, length);
  if (even.starts.empty() || even.length < length) return even;
  const std::size_t span = end - max_lag - begin;
  // Stretches of the input to choose from, evenly spread, each judged by
  // how much its bytes change: at most a few thousand, so that the choice
  // costs little beside the profile.
  constexpr std::size_t kStretches = 2048;
  const std::size_t count = std::min(kStretches, span / length);
  const std::size_t wanted = even.starts.size();
  if (count <= wanted) return even;
  const std::size_t gap = (span - length) / (count - 1);
  // The stretches that change most short of noise first; bytes that change
  // like noise show no rows, however much they change, and neither do bytes
  // that never change.
  std::vector<std::pair<double, std::size_t>> busy;
  std::size_t picture_like = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t start = begin + k * gap;
    const double change = neighbour_change(data + start, length);
    const bool picture = change > 0.0 && change < kNoiseChange;
    picture_like += picture;
    busy.emplace_back(picture ? -change : 0.0, start);
  }
  if (picture_like == 0) return even;
  std::stable_sort(busy.begin(), busy.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  ProfileRuns runs;
  runs.length = length;
  for (std::size_t i = 0; i < wanted; ++i) runs.starts.push_back(busy[i].second);
  std::sort(runs.starts.begin(), runs.starts.end());
  return runs;
}

namespace {

// Whether the n bytes at `data` take more than a few values: blank paper
// beside zero padding changes as much as a picture at every row's end, but
// holds two values alone.
bool has_grays(const std::uint8_t* data, std::size_t n) {
  constexpr std::size_t kFewValues = 4;
  std::array<bool, 256> seen{};
  std::size_t values = 0;
  for (std::size_t i = 0; i < n && values <= kFewValues; ++i) {
    values += !seen[data[i]];
    seen[data[i]] = true;
  }
  return values > kFewValues;
}

}  // namespace

std::optional<std::size_t> busiest_stretch(const std::uint8_t* data, std::size_t begin,
                                           std::size_t end, std::size_t length,
                                           std::size_t judged) {
  if (end < begin + length) return std::nullopt;
  // Blocks of the input, each judged by a piece at its start.
  constexpr std::size_t kBlocks = 1024;
  constexpr std::size_t kPiece = 1024;
  const std::size_t block = std::max(kPiece, (end - begin) / kBlocks);
  const std::size_t count = (end - begin) / block;
  std::vector<double> sums(count + 1, 0.0);  // of the blocks before each
  bool picture = false;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint8_t* piece = data + begin + k * block;
    const double c = neighbour_change(piece, kPiece);
    const bool picture_like = c > 0.0 && c < kNoiseChange && has_grays(piece, kPiece);
    picture |= picture_like;
    sums[k + 1] = sums[k] + (picture_like ? c : 0.0);
  }
  if (!picture) return std::nullopt;
  // The start, in whole blocks, whose first `judged` bytes change most.
  const std::size_t last = std::min(count, (end - length - begin) / block);
  const std::size_t blocks = std::max<std::size_t>(1, judged / block);
  std::size_t best = 0;
  for (std::size_t k = 1; k <= last; ++k) {
    const auto gain = [&](std::size_t at) { return sums[std::min(count, at + blocks)] - sums[at]; };
    if (gain(k) > gain(best)) best = k;
  }
  return begin + best * block;
}

namespace {

thread_local LagSumsKept* kept_sums = nullptr;

// Adds to the sums of every lag what the position `at` gives: for `kind` 0
// the bytes' difference and likeness, for 1 and 2 the 16-bit likeness
// (high byte first or low byte first) within `tolerance`.
void add_position(const std::uint8_t* at, std::size_t max_lag, int kind, std::int32_t tolerance,
                  std::uint64_t* difference, std::uint64_t* likeness) {
  if (kind == 0) {
    const int first = at[0];
    for (std::size_t lag = 1; lag <= max_lag; ++lag) {
      const int d = std::abs(first - at[lag]);
      difference[lag] += static_cast<std::uint64_t>(d);
      likeness[lag] += static_cast<std::uint64_t>(std::max(0, 8 - d));
    }
    return;
  }
  const std::size_t high = kind == 2 ? 1 : 0;
  const auto value = [&](const std::uint8_t* p) {
    return static_cast<std::int32_t>(p[high] << 8 | p[1 - high]);
  };
  const std::int32_t first = value(at);
  for (std::size_t lag = 1; lag <= max_lag; ++lag) {
    const std::int32_t d = std::abs(first - value(at + lag));
    likeness[lag] += static_cast<std::uint64_t>(std::max(0, tolerance - d));
  }
}

// Fewer positions than this are moved one at a time.
constexpr std::size_t kFewPositions = 8;

// Adds to the sums of every lag what the n positions from `at` give, as
// add_position does a position at a time: in the lag sums' own loops, many
// positions a step, for a stretch of more than a few.
void add_stretch(const std::uint8_t* at, std::size_t n, std::size_t max_lag, int kind,
                 std::int32_t tolerance, std::uint64_t* difference, std::uint64_t* likeness) {
  if (n <= kFewPositions) {
    for (std::size_t i = 0; i < n; ++i)
      add_position(at + i, max_lag, kind, tolerance, difference, likeness);
  } else if (kind == 0) {
    layout_search::add_lag_byte_sums(at, n, max_lag, difference, likeness);
  } else {
    const std::size_t high = kind == 2 ? 1 : 0;
    std::vector<std::uint16_t> values(n + max_lag);
    for (std::size_t i = 0; i < values.size(); ++i)
      values[i] = static_cast<std::uint16_t>(at[i + high] << 8 | at[i + 1 - high]);
    layout_search::add_lag_value_likeness(values.data(), n, max_lag, tolerance, likeness);
  }
}

// What moving a kept run of `kept_length` at `from` to one of `length` at
// `to` costs, as so many positions measured afresh: the positions of one
// run and not the other, at either end, taken a few at a time or in the
// lag sums' loops. Runs that do not overlap cost more than measuring.
std::size_t move_cost(const std::uint8_t* from, std::size_t kept_length, const std::uint8_t* to,
                      std::size_t length) {
  if (to >= from + kept_length || from >= to + length) return SIZE_MAX / 4;
  const auto cost = [](std::size_t n) {
    // A position moved alone costs about as much as two dozen measured
    // many at a time; a stretch in the lag sums' loops, its positions and
    // the totals of its lanes for every lag, which cost about as much as
    // a few hundred positions.
    return n <= kFewPositions ? 24 * n : n + 224;
  };
  const auto apart = [](const std::uint8_t* a, const std::uint8_t* b) {
    return static_cast<std::size_t>(a > b ? a - b : b - a);
  };
  return cost(apart(from, to)) + cost(apart(from + kept_length, to + length));
}

// The sums of the kind and tolerance given over runs of `length` at
// `starts`, for lags up to `max_lag`, from kept ones of as many lags or
// more whose runs overlap them, where moving their ends costs well below
// measuring them afresh; false where none are kept.
bool sums_from_kept(int kind, std::int32_t tolerance,
                    const std::vector<const std::uint8_t*>& starts, std::size_t length,
                    std::size_t max_lag, std::vector<std::uint64_t>& difference,
                    std::vector<std::uint64_t>& likeness) {
  if (kept_sums == nullptr) return false;
  const LagSumsKept::Entry* nearest = nullptr;
  // Moved further, the runs cost more to move than to measure.
  std::size_t least = starts.size() * length / 2;
  for (const LagSumsKept::Entry& e : kept_sums->entries) {
    if (e.kind != kind || e.tolerance != tolerance || e.starts.size() != starts.size() ||
        e.likeness.size() < max_lag + 1)
      continue;
    std::size_t cost = 0;
    for (std::size_t r = 0; r < starts.size() && cost < least; ++r)
      cost += move_cost(e.starts[r], e.length, starts[r], length);
    if (cost < least) least = cost, nearest = &e;
  }
  if (nearest == nullptr) return false;
  const LagSumsKept::Entry& e = *nearest;
  // The sums of a lag do not depend on how far the others reach.
  difference.assign(e.difference.data(),
                    e.difference.data() + std::min(e.difference.size(), max_lag + 1));
  likeness.assign(e.likeness.data(), e.likeness.data() + max_lag + 1);
  // The sums of the positions that leave, taken from the kept ones at the
  // end.
  std::vector<std::uint64_t> left_difference;
  std::vector<std::uint64_t> left_likeness;
  for (std::size_t r = 0; r < starts.size(); ++r) {
    // The positions of one run and not the other leave or enter, at its
    // start and at its end.
    const std::uint8_t* ends[2][2] = {{e.starts[r], starts[r]},
                                      {e.starts[r] + e.length, starts[r] + length}};
    for (int side = 0; side < 2; ++side) {
      const std::uint8_t* from = ends[side][0];
      const std::uint8_t* to = ends[side][1];
      if (from == to) continue;
      const bool enter = side == 0 ? to < from : to > from;
      if (!enter && left_likeness.empty()) {
        left_difference.assign(difference.size(), 0);
        left_likeness.assign(max_lag + 1, 0);
      }
      const std::uint8_t* first = std::min(from, to);
      add_stretch(first, static_cast<std::size_t>(std::max(from, to) - first), max_lag, kind,
                  tolerance, enter ? difference.data() : left_difference.data(),
                  enter ? likeness.data() : left_likeness.data());
    }
  }
  for (std::size_t lag = 0; lag < left_difference.size(); ++lag)
    difference[lag] -= left_difference[lag];
  for (std::size_t lag = 0; lag < left_likeness.size(); ++lag) likeness[lag] -= left_likeness[lag];
  return true;
}

void keep_sums(int kind, std::int32_t tolerance, std::vector<const std::uint8_t*> starts,
               std::size_t length, std::vector<std::uint64_t> difference,
               std::vector<std::uint64_t> likeness) {
  if (kept_sums == nullptr) return;
  // The searches that share runs come one after another: the bytes' sums
  // and both orders' 16-bit likeness of the last two profiles.
  constexpr std::size_t kKept = 6;
  std::vector<LagSumsKept::Entry>& entries = kept_sums->entries;
  if (entries.size() >= kKept) entries.erase(entries.begin());
  entries.push_back(
      {kind, tolerance, std::move(starts), length, std::move(difference), std::move(likeness)});
}

}  // namespace

LagSumsKept::LagSumsKept() : outer_(kept_sums) { kept_sums = this; }

LagSumsKept::~LagSumsKept() { kept_sums = outer_; }

LagProfile lag_profile(const std::uint8_t* data, std::size_t begin, std::size_t end,
                       std::size_t max_lag, std::size_t positions) {
  LagProfile profile;
  profile.difference.assign(max_lag + 1, 0.0);
  profile.likeness.assign(max_lag + 1, 0.0);
  if (end <= begin + max_lag) return profile;
  const std::size_t span = end - max_lag - begin;
  // Runs of contiguous positions, spread evenly; each run short enough that
  // its sums cannot overflow 32 bits (255 * 4096 a lag).
  constexpr std::size_t kRun = 4096;
  const std::size_t wanted = std::min(positions, span);
  const std::size_t runs = std::max<std::size_t>(1, (wanted + kRun - 1) / kRun);
  const std::size_t run = std::min(kRun, span / runs);
  const std::size_t gap = runs > 1 ? (span - run) / (runs - 1) : 0;
  std::vector<const std::uint8_t*> starts(runs);
  for (std::size_t r = 0; r < runs; ++r) starts[r] = data + begin + r * gap;
  std::vector<std::uint64_t> differences;
  std::vector<std::uint64_t> likeness;
  if (!sums_from_kept(0, 0, starts, run, max_lag, differences, likeness)) {
    differences.assign(max_lag + 1, 0);
    likeness.assign(max_lag + 1, 0);
    for (const std::uint8_t* a : starts)
      layout_search::add_lag_byte_sums(a, run, max_lag, differences.data(), likeness.data());
  }
  const double count = static_cast<double>(runs * run);
  for (std::size_t lag = 1; lag <= max_lag; ++lag) {
    profile.difference[lag] = static_cast<double>(differences[lag]) / count;
    profile.likeness[lag] = static_cast<double>(likeness[lag]) / (8.0 * count);
  }
  profile.difference_sums = sums_of(differences, count);
  profile.likeness_sums = sums_of(likeness, 8.0 * count);
  keep_sums(0, 0, std::move(starts), run, std::move(differences), std::move(likeness));
  return profile;
}

namespace {

// The 16-bit likeness over the positions of `runs`, with values alike
// within the tolerance of each byte order.
void add_likeness16(LagProfile& profile, const std::uint8_t* data, const ProfileRuns& runs,
                    const std::int32_t (&tolerances)[2]) {
  const std::size_t max_lag = profile.difference.size() - 1;
  for (int order = 0; order < 2; ++order) {
    const bool little = order == 1;
    const std::int32_t tolerance = tolerances[order];
    std::vector<double>& likeness = profile.likeness16[order];
    likeness.assign(max_lag + 1, 0.0);
    // The values of each run and the largest lag beyond, paired once for
    // all the lags.
    std::vector<const std::uint8_t*> starts;
    for (const std::size_t start : runs.starts) starts.push_back(data + start);
    std::vector<std::uint64_t> sums;
    std::vector<std::uint64_t> unused;
    if (!sums_from_kept(1 + order, tolerance, starts, runs.length, max_lag, unused, sums)) {
      sums.assign(max_lag + 1, 0);
      std::vector<std::uint16_t> values(runs.length + max_lag);
      const std::size_t high = little ? 1 : 0;
      for (const std::uint8_t* a : starts) {
        for (std::size_t i = 0; i < values.size(); ++i)
          values[i] = static_cast<std::uint16_t>(a[i + high] << 8 | a[i + 1 - high]);
        layout_search::add_lag_value_likeness(values.data(), runs.length, max_lag, tolerance,
                                              sums.data());
      }
    }
    const double divisor =
        static_cast<double>(tolerance) * static_cast<double>(runs.starts.size() * runs.length);
    for (std::size_t lag = 1; lag <= max_lag; ++lag)
      likeness[lag] = static_cast<double>(sums[lag]) / divisor;
    profile.likeness16_sums[order] = sums_of(sums, divisor);
    keep_sums(1 + order, tolerance, std::move(starts), runs.length, {}, std::move(sums));
  }
}

// Runs spread evenly over [begin, end), leaving after each position the
// largest lag and one byte more for the 16-bit values.
ProfileRuns runs16(const LagProfile& profile, std::size_t begin, std::size_t end,
                   std::size_t positions) {
  const std::size_t max_lag = profile.difference.size() - 1;
  if (end <= begin + max_lag + 1) return {};
  return even_runs(begin, end - 1, max_lag, positions, 2048);
}

}  // namespace

void add_16_bit_likeness(LagProfile& profile, const std::uint8_t* data, std::size_t begin,
                         std::size_t end, std::size_t positions) {
  const ProfileRuns runs = runs16(profile, begin, end, positions);
  if (runs.starts.empty() || runs.length == 0) return;
  const std::size_t span = end - (profile.difference.size() - 1) - 1 - begin;
  std::int32_t tolerances[2];
  for (int order = 0; order < 2; ++order) {
    const bool little = order == 1;
    // How much values far apart differ: the tolerance is a sixteenth of it.
    std::uint64_t far = 0;
    const std::size_t away = span / 2;
    for (std::size_t i = 0; i < runs.length; ++i) {
      const std::uint8_t* a = data + begin + i;
      const std::uint8_t* b = a + away;
      const int va = little ? (a[1] << 8 | a[0]) : (a[0] << 8 | a[1]);
      const int vb = little ? (b[1] << 8 | b[0]) : (b[0] << 8 | b[1]);
      far += static_cast<std::uint64_t>(std::abs(va - vb));
    }
    tolerances[order] =
        static_cast<std::int32_t>(std::max<std::uint64_t>(16, far / runs.length / 16));
  }
  add_likeness16(profile, data, runs, tolerances);
}

void add_sharp_16_bit_likeness(LagProfile& profile, const std::uint8_t* data, std::size_t begin,
                               std::size_t end, std::size_t positions) {
  const std::size_t max_lag = profile.difference.size() - 1;
  if (end <= begin + max_lag + 1) return;
  // Where the picture changes most: few positions on blank paper show
  // nothing.
  const ProfileRuns runs = busy_runs(data, begin, end - 1, max_lag, positions, 1024);
  if (runs.starts.empty() || runs.length == 0) return;
  std::int32_t tolerances[2];
  for (int order = 0; order < 2; ++order) {
    double change = 0.0;
    for (const std::size_t start : runs.starts)
      change += value_change(data + start, runs.length, order == 1);
    // Rows a stride apart differ about as much as neighbouring samples do,
    // and samples a few columns off far more: twice the neighbours'
    // difference counts the first as alike and few of the others.
    const double mean = change / static_cast<double>(runs.starts.size());
    tolerances[order] = static_cast<std::int32_t>(std::max(8L, std::lround(2.0 * mean)));
  }
  add_likeness16(profile, data, runs, tolerances);
}

namespace {

// Over lags 1..counts.size() - 1: adds 1 to counts[lag] where the byte at
// `at` + lag is within `tolerance` of the one at `at`.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void count_alike(
    const std::uint8_t* __restrict at, std::uint32_t* __restrict counts, std::size_t lags,
    int tolerance) {
  const int value = at[0];
  for (std::size_t lag = 1; lag < lags; ++lag)
    counts[lag] += static_cast<std::uint32_t>(std::abs(at[lag] - value) < tolerance);
}

// Bytes this far from the paper are ink; ink this close to ink alike.
constexpr int kInk = 40;
constexpr int kAlike = 24;

bool is_ink(std::uint8_t b, int paper) { return std::abs(b - paper) > kInk; }

}  // namespace

std::optional<int> paper_value(const std::uint8_t* data, std::size_t begin, std::size_t end) {
  if (end <= begin) return std::nullopt;
  std::array<std::size_t, 256> histogram{};
  for (std::size_t i = begin; i < end; ++i) ++histogram[data[i]];
  int paper = 0;
  std::size_t below = 0;
  while (2 * (below + histogram[static_cast<std::size_t>(paper)]) < end - begin)
    below += histogram[static_cast<std::size_t>(paper++)];
  std::size_t ink = 0;
  for (int v = 0; v < 256; ++v)
    if (is_ink(static_cast<std::uint8_t>(v), paper)) ink += histogram[static_cast<std::size_t>(v)];
  // Too little ink for its lags to say anything; or so much that it is no
  // ink on paper (noise is mostly far from its median).
  constexpr std::size_t kLeastInk = 256;
  if (ink < kLeastInk || 4 * ink > end - begin) return std::nullopt;
  return paper;
}

void add_ink_likeness(LagProfile& profile, const std::uint8_t* data, std::size_t begin,
                      std::size_t end, std::size_t positions) {
  const std::size_t max_lag = profile.difference.size() - 1;
  if (end <= begin + max_lag + 1 || positions == 0) return;
  const std::size_t last = end - max_lag - 1;
  const std::optional<int> paper = paper_value(data, begin, last);
  if (!paper) return;
  std::size_t total = 0;
  for (std::size_t p = begin; p < last; ++p) total += is_ink(data[p], *paper);
  const std::size_t every = std::max<std::size_t>(1, total / positions);
  std::vector<std::uint32_t> counts(max_lag + 1, 0);
  std::size_t used = 0;
  std::size_t seen = 0;
  for (std::size_t p = begin; p < last && used < positions; ++p) {
    if (!is_ink(data[p], *paper) || seen++ % every != 0) continue;
    count_alike(data + p, counts.data(), max_lag + 1, kAlike);
    ++used;
  }
  profile.ink.assign(max_lag + 1, 0.0);
  for (std::size_t lag = 1; lag <= max_lag; ++lag)
    profile.ink[lag] = static_cast<double>(counts[lag]) / static_cast<double>(used);
  profile.ink_sums.sums = counts;
  profile.ink_sums.divisor = static_cast<double>(used);
}

double ink_score(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                 std::size_t rows, std::uint32_t width, std::size_t far_bytes, int paper) {
  // Fewer meetings than this at the far places say too little.
  constexpr std::size_t kLeastMet = 16;
  if (width < 3 || rows < 2) return 1.0;
  const std::size_t reach = far_bytes + stride + 1;
  std::size_t near = 0;
  std::size_t far = 0;
  auto met = [&](const std::uint8_t* at) {
    return std::size_t{is_ink(at[1], paper)} + is_ink(at[stride - 1], paper) +
           is_ink(at[stride], paper) + is_ink(at[stride + 1], paper);
  };
  for (std::size_t r = 0; r + 1 < rows; ++r) {
    const std::size_t row = first_row + r * stride;
    if (row + width + reach > first_row + rows * stride) break;
    // Leaving out the edges, where the bytes below-left and below-right are
    // another row's.
    for (std::size_t c = 1; c + 1 < width; ++c) {
      const std::uint8_t* at = data + row + c;
      if (!is_ink(at[0], paper)) continue;
      near += met(at);
      far += met(at + far_bytes);
    }
  }
  if (far < kLeastMet) return 1.0;
  return static_cast<double>(far) / static_cast<double>(std::max<std::size_t>(near, 1));
}

std::vector<double> lag_dips(const LagProfile& profile) {
  const std::size_t lags = profile.difference.size();
  std::vector<double> dips(lags, 1.0);
  const std::vector<double> typical = medians_of(profile.difference, profile.difference_sums);
  const std::vector<double> alike = medians_of(profile.likeness, profile.likeness_sums);
  std::vector<double> alike16[2];
  for (int order = 0; order < 2; ++order) {
    if (profile.likeness16[order].size() == lags)
      alike16[order] = medians_of(profile.likeness16[order], profile.likeness16_sums[order]);
  }
  const bool ink = profile.ink.size() == lags;
  const std::vector<double> inked =
      ink ? medians_of(profile.ink, profile.ink_sums) : std::vector<double>{};
  for (std::size_t lag = 1; lag < lags; ++lag) {
    double dip = 1.0;
    if (typical[lag] > 0.0) dip = std::min(dip, profile.difference[lag] / typical[lag]);
    // Likeness is higher where bytes are more alike; the floor keeps a lag
    // from standing out on a handful of equal bytes.
    const double here = profile.likeness[lag];
    if (here > 0.02) dip = std::min(dip, (alike[lag] + 0.01) / (here + 0.01));
    for (int order = 0; order < 2; ++order) {
      if (alike16[order].empty()) continue;
      const double here16 = profile.likeness16[order][lag];
      if (here16 > 0.02) dip = std::min(dip, (alike16[order][lag] + 0.01) / (here16 + 0.01));
    }
    if (ink && profile.ink[lag] > 0.02)
      dip = std::min(dip, (inked[lag] + 0.01) / (profile.ink[lag] + 0.01));
    dips[lag] = dip;
  }
  return dips;
}

bool alike_only_as_near_bytes(const LagProfile& profile, std::size_t lag) {
  const std::vector<double>& d = profile.difference;
  if (lag < 2 || lag >= d.size()) return false;
  return std::all_of(d.begin() + 1, d.begin() + static_cast<std::ptrdiff_t>(lag),
                     [&](double nearer) { return nearer <= d[lag]; });
}
