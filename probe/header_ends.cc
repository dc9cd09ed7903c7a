#include "probe/header_ends.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace layout_search {
namespace {

// Noise is judged on this many bytes at a time; random bytes differ from
// the next but one by 85 on average, and no image's bytes of one parity (a
// two-byte sample's high bytes) do by more than this.
constexpr std::size_t kNoiseSpan = 32;
constexpr double kNoiseStep = 50.0;

bool is_filler(std::uint8_t b) { return b == 0 || b == ' ' || b == '\n' || b == '\r' || b == '\t'; }

// Noise that opens a header is looked for this far, at most.
constexpr std::size_t kLongestNoise = 65536;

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

}  // namespace layout_search
