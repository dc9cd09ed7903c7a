#include "probe/header_ends.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace layout_search {
namespace {

// Noise is judged on this many bytes at a time; random bytes differ from
// the next but one by 85 on average, and no image's bytes of one parity (a
// two-byte sample's high bytes) do by more than this.
constexpr std::size_t kNoiseSpan = 32;
constexpr double kNoiseStep = 50.0;
// Bytes whose smoother parity steps no more than this many times as far
// as the image's just after are the image's too.
constexpr double kReachesBack = 1.5;

bool is_filler(std::uint8_t b) { return b == 0 || b == ' ' || b == '\n' || b == '\r' || b == '\t'; }

// Noise that opens a header is looked for this far, at most.
constexpr std::size_t kLongestNoise = 65536;

// How far byte `i` steps to the next but one.
std::uint64_t step_at(const ProbeInput& input, std::size_t i) {
  return static_cast<std::uint64_t>(std::abs(input.data[i] - input.data[i + 2]));
}

// How far the smoother parity of the kNoiseSpan / 2 bytes from `e` steps
// to the next but one, on average.
double smoother_step(const ProbeInput& input, std::size_t e) {
  constexpr std::size_t kSide = kNoiseSpan / 2;
  double after[2] = {0.0, 0.0};
  for (std::size_t i = e; i < e + kSide; ++i)
    after[i % 2] += static_cast<double>(step_at(input, i));
  return std::min(after[0], after[1]) / (kSide / 2);
}

// Where noise that opens the input first gives way, over kNoiseSpan bytes,
// to bytes that step to the next but one less than noise does in one
// parity; 0 when the input does not open with noise.
std::size_t noise_gives_way(const ProbeInput& input) {
  const std::size_t last = std::min(input.kept, kLongestNoise);
  if (last < kNoiseSpan + 2) return 0;
  auto step = [&input](std::size_t i) {
    return static_cast<std::uint64_t>(std::abs(input.data[i] - input.data[i + 2]));
  };
  // The steps from the kNoiseSpan bytes at `at`, by the parity of the byte.
  std::uint64_t steps[2] = {0, 0};
  for (std::size_t i = 0; i < kNoiseSpan; ++i) steps[i % 2] += step(i);
  const double least = kNoiseStep * static_cast<double>(kNoiseSpan / 2);
  auto noisy = [&] { return static_cast<double>(std::min(steps[0], steps[1])) > least; };
  if (!noisy()) return 0;
  std::size_t at = 0;
  while (at + kNoiseSpan + 2 < last && noisy()) {
    steps[at % 2] -= step(at);
    steps[(at + kNoiseSpan) % 2] += step(at + kNoiseSpan);
    ++at;
  }
  return at;
}

// Where the last span of the noise that opens the input starts: the last
// span of noise that follows others with no long stretch of smoother bytes
// between them (a span of random bytes is now and then as smooth as a
// picture's); none when the input does not open with noise.
std::optional<std::size_t> last_noise_span(const ProbeInput& input) {
  constexpr std::size_t kGap = 2 * kNoiseSpan;
  const std::size_t last = std::min(input.kept, kLongestNoise);
  if (last < kNoiseSpan + 2) return std::nullopt;
  std::uint64_t steps[2] = {0, 0};
  for (std::size_t i = 0; i < kNoiseSpan; ++i) steps[i % 2] += step_at(input, i);
  const double least = kNoiseStep * static_cast<double>(kNoiseSpan / 2);
  auto noisy = [&] { return static_cast<double>(std::min(steps[0], steps[1])) > least; };
  if (!noisy()) {
    // A header shorter than the span: its first half is noise still.
    std::uint64_t half[2] = {0, 0};
    for (std::size_t i = 0; i < kNoiseSpan / 2; ++i) half[i % 2] += step_at(input, i);
    if (static_cast<double>(std::min(half[0], half[1])) > least / 2) return 0;
    return std::nullopt;
  }
  std::size_t noisy_at = 0;
  for (std::size_t at = 0; at + kNoiseSpan + 2 < last && at <= noisy_at + kGap; ++at) {
    if (noisy()) noisy_at = at;
    steps[at % 2] -= step_at(input, at);
    steps[(at + kNoiseSpan) % 2] += step_at(input, at + kNoiseSpan);
  }
  return noisy_at;
}

// Where the noise whose last span starts at `noisy_at` ends: within that
// span or just past it, at the byte where the steps to the next but one
// fall the most.
std::size_t noise_end(const ProbeInput& input, std::size_t noisy_at) {
  constexpr std::size_t kSide = kNoiseSpan / 2;
  std::size_t end = 0;
  double fall = -1.0;
  for (std::size_t e = std::max(noisy_at, kSide); e <= noisy_at + kNoiseSpan + kSide; ++e) {
    if (e + kSide + 2 > input.kept) break;
    // Steps wholly within the noise before, and after it in the smoother
    // parity (a two-byte sample's low bytes may be as rough as noise).
    double before = 0.0;
    for (std::size_t i = e - kSide; i + 2 < e; ++i)
      before += static_cast<double>(step_at(input, i));
    const double f = before / (kSide - 2) - smoother_step(input, e);
    if (f > fall) {
      fall = f;
      end = e;
    }
  }
  return end;
}

// Where the smoother parity of the bytes from `end` on reaches back to:
// the step from a byte of noise to the image's in that parity is as rough
// as noise, those within the image are not.
std::size_t smooth_reaches_back(const ProbeInput& input, std::size_t end) {
  if (end + kNoiseSpan / 2 + 2 > input.kept) return end;
  const double own = smoother_step(input, end);
  while (end > 0 && smoother_step(input, end - 1) <= kReachesBack * own + 1.0) --end;
  return end;
}

// Where the noise whose last span starts at `noisy_at` ends, by the bytes
// after it: the first offset from that span whose next bytes of one parity
// (the high bytes of two-byte samples) all step to the next but one as
// little as a smooth picture's do, which a few bytes of noise seldom do
// all; 0 when none such follows.
std::size_t smooth_after_noise(const ProbeInput& input, std::size_t noisy_at) {
  constexpr std::size_t kSmoothStep = 16;
  constexpr std::size_t kSide = kNoiseSpan / 2;
  for (std::size_t e = noisy_at; e <= noisy_at + kNoiseSpan + kSide && e + kSide + 2 <= input.kept;
       ++e) {
    bool smooth[2] = {true, true};
    for (std::size_t i = e; i < e + kSide; ++i)
      smooth[i % 2] = smooth[i % 2] && step_at(input, i) <= kSmoothStep;
    if (smooth[0] || smooth[1]) return e;
  }
  return 0;
}

std::size_t filler_end(const ProbeInput& input, std::size_t from) {
  while (from < input.kept && is_filler(input.data[from])) ++from;
  return from;
}

}  // namespace

std::vector<std::size_t> header_ends(const ProbeInput& input, std::size_t text_end) {
  std::vector<std::size_t> ends{0};
  auto add = [&ends](std::size_t at) {
    if (std::find(ends.begin(), ends.end(), at) == ends.end()) ends.push_back(at);
  };
  add(text_end);
  for (const std::size_t from : {std::size_t{0}, text_end}) {
    const std::size_t end = filler_end(input, from);
    add(end);
    if (end > from) add(end - 1);
  }
  // Noise from the start: its end lies among the kNoiseSpan bytes from the
  // first span that is no longer noise.
  if (const std::size_t at = noise_gives_way(input); at > 0) {
    for (std::size_t k = 0; k <= kNoiseSpan && at + k < input.kept; ++k) add(at + k);
  }
  return ends;
}

// Fewer bytes than this that open the input are as likely the image's own
// (a dark first sample, a bright one that reads as text).
constexpr std::size_t kFewestCut = 8;

std::vector<std::size_t> header_cuts(const ProbeInput& input, std::size_t text_end) {
  std::vector<std::size_t> cuts;
  auto add = [&cuts, &input](std::size_t at) {
    if (at >= kFewestCut && at < input.kept &&
        std::find(cuts.begin(), cuts.end(), at) == cuts.end())
      cuts.push_back(at);
  };
  add(text_end);
  for (const std::size_t from : {std::size_t{0}, text_end}) {
    const std::size_t end = filler_end(input, from);
    if (end > from) {
      add(end);
      add(end - 1);
    }
  }
  // Headers of noise are often of a round size, which the steps place
  // only to a few bytes: the roundest offset near where they fall too.
  if (const std::optional<std::size_t> noisy_at = last_noise_span(input)) {
    const std::size_t end = noise_end(input, *noisy_at);
    add(end);
    // The image's rough bytes (the low bytes of two-byte samples) pass for
    // noise a few bytes on; its smooth ones do not.
    if (const std::size_t back = smooth_reaches_back(input, end); back < end) {
      add(back);
      add(back + 1);
    }
    // A byte of noise before the smooth bytes is not seen in their parity.
    if (const std::size_t smooth = smooth_after_noise(input, *noisy_at); smooth > 0) {
      add(smooth);
      add(smooth + 1);
    }
    std::size_t roundest = 0;
    for (std::size_t at = end - std::min(end, kNoiseSpan / 2); at <= end + kNoiseSpan / 2; ++at) {
      if (at > 0 && std::countr_zero(at) >= 4 &&
          (roundest == 0 || std::countr_zero(at) > std::countr_zero(roundest)))
        roundest = at;
    }
    add(roundest);
  }
  std::sort(cuts.begin(), cuts.end());
  return cuts;
}

}  // namespace layout_search
