#include "probe/lag_profile.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct Sums {
  std::uint32_t difference = 0;
  std::uint32_t likeness = 0;
};

// Over n bytes: the sum of |a[i] - b[i]| and of max(0, 8 - |a[i] - b[i]|),
// in byte arithmetic so that the compiler's vector code takes 32 bytes a
// step; also built for AVX2 and picked when the processor has it.
__attribute__((target_clones("avx2", "default"))) Sums compare(const std::uint8_t* __restrict a,
                                                               const std::uint8_t* __restrict b,
                                                               std::size_t n) {
  std::uint32_t difference = 0;
  std::uint32_t likeness = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t high = a[i] > b[i] ? a[i] : b[i];
    const std::uint8_t low = a[i] > b[i] ? b[i] : a[i];
    const auto d = static_cast<std::uint8_t>(high - low);
    difference += d;
    likeness += static_cast<std::uint8_t>(d < 8 ? 8 - d : 0);
  }
  return {difference, likeness};
}

// Over n positions: the sum of max(0, tolerance - |a16[i] - b16[i]|), where
// x16[i] is the 16-bit value of bytes i and i + 1 in the given order.
__attribute__((target_clones("avx2", "default"))) std::uint64_t compare16(
    const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, std::size_t n,
    std::int32_t tolerance, bool little) {
  std::uint64_t likeness = 0;
  const std::size_t high = little ? 1 : 0;
  const std::size_t low = 1 - high;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t va = a[i + high] << 8 | a[i + low];
    const std::int32_t vb = b[i + high] << 8 | b[i + low];
    const std::int32_t d = va > vb ? va - vb : vb - va;
    likeness += static_cast<std::uint32_t>(d < tolerance ? tolerance - d : 0);
  }
  return likeness;
}

double median_around(const std::vector<double>& values, std::size_t lag) {
  // Far enough to leave the diagonal neighbours of a row, but not so far
  // that lags far beyond the stride's always win.
  const std::size_t reach = std::clamp<std::size_t>(lag / 3, 8, 128);
  std::vector<double> around;
  const std::size_t from = lag > reach ? lag - reach : 1;
  // Only lags of the same parity: with two-byte samples every even lag pairs
  // high bytes with high bytes and dips against the odd ones beside it.
  for (std::size_t other = from + ((from + lag) % 2);
       other <= std::min(values.size() - 1, lag + reach); other += 2) {
    if (other + 4 >= lag && other <= lag + 4) continue;
    around.push_back(values[other]);
  }
  if (around.empty()) return 0.0;
  std::nth_element(around.begin(), around.begin() + static_cast<long>(around.size() / 2),
                   around.end());
  return around[around.size() / 2];
}

}  // namespace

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
  std::vector<std::uint64_t> differences(max_lag + 1, 0);
  std::vector<std::uint64_t> likeness(max_lag + 1, 0);
  for (std::size_t r = 0; r < runs; ++r) {
    const std::uint8_t* a = data + begin + r * gap;
    for (std::size_t lag = 1; lag <= max_lag; ++lag) {
      const Sums sums = compare(a, a + lag, run);
      differences[lag] += sums.difference;
      likeness[lag] += sums.likeness;
    }
  }
  const double count = static_cast<double>(runs * run);
  for (std::size_t lag = 1; lag <= max_lag; ++lag) {
    profile.difference[lag] = static_cast<double>(differences[lag]) / count;
    profile.likeness[lag] = static_cast<double>(likeness[lag]) / (8.0 * count);
  }
  return profile;
}

void add_16_bit_likeness(LagProfile& profile, const std::uint8_t* data, std::size_t begin,
                         std::size_t end, std::size_t positions) {
  const std::size_t max_lag = profile.difference.size() - 1;
  if (end <= begin + max_lag + 1) return;
  const std::size_t span = end - max_lag - 1 - begin;
  constexpr std::size_t kRun = 2048;
  const std::size_t wanted = std::min(positions, span);
  const std::size_t runs = std::max<std::size_t>(1, (wanted + kRun - 1) / kRun);
  const std::size_t run = std::min(kRun, span / runs);
  const std::size_t gap = runs > 1 ? (span - run) / (runs - 1) : 0;
  for (int order = 0; order < 2; ++order) {
    const bool little = order == 1;
    // How much values far apart differ: the tolerance is a sixteenth of it.
    std::uint64_t far = 0;
    const std::size_t away = span / 2;
    for (std::size_t i = 0; i < run; ++i) {
      const std::uint8_t* a = data + begin + i;
      const std::uint8_t* b = a + away;
      const int va = little ? (a[1] << 8 | a[0]) : (a[0] << 8 | a[1]);
      const int vb = little ? (b[1] << 8 | b[0]) : (b[0] << 8 | b[1]);
      far += static_cast<std::uint64_t>(std::abs(va - vb));
    }
    const auto tolerance = static_cast<std::int32_t>(std::max<std::uint64_t>(16, far / run / 16));
    std::vector<double>& likeness = profile.likeness16[order];
    likeness.assign(max_lag + 1, 0.0);
    for (std::size_t lag = 1; lag <= max_lag; ++lag) {
      std::uint64_t sum = 0;
      for (std::size_t r = 0; r < runs; ++r) {
        const std::uint8_t* a = data + begin + r * gap;
        sum += compare16(a, a + lag, run, tolerance, little);
      }
      likeness[lag] = static_cast<double>(sum) /
                      (static_cast<double>(tolerance) * static_cast<double>(runs * run));
    }
  }
}

double lag_dip(const LagProfile& profile, std::size_t lag) {
  if (lag == 0 || lag >= profile.difference.size()) return 1.0;
  double dip = 1.0;
  const double typical = median_around(profile.difference, lag);
  if (typical > 0.0) dip = std::min(dip, profile.difference[lag] / typical);
  // Likeness is higher where bytes are more alike; the floor keeps a lag
  // from standing out on a handful of equal bytes.
  const double alike = median_around(profile.likeness, lag);
  const double here = profile.likeness[lag];
  if (here > 0.02) dip = std::min(dip, (alike + 0.01) / (here + 0.01));
  for (const std::vector<double>& likeness16 : profile.likeness16) {
    if (likeness16.size() != profile.difference.size()) continue;
    const double alike16 = median_around(likeness16, lag);
    const double here16 = likeness16[lag];
    if (here16 > 0.02) dip = std::min(dip, (alike16 + 0.01) / (here16 + 0.01));
  }
  return dip;
}
