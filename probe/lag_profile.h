// How alike the bytes of a stretch of input are to the bytes a given lag
// further on, for every lag at once: the mean absolute difference, and the
// share of bytes (weighted) that are nearly equal, which noisy bytes (such as
// the low bytes of 16-bit samples) cannot drown. Rows show at multiples of
// the stride, samples of two bytes at lag 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct LagProfile {
  std::vector<double> difference;  // mean |x[p] - x[p + lag]|, by lag (0 unused)
  std::vector<double> likeness;    // mean max(0, 8 - |x[p] - x[p + lag]|) / 8
  // The same likeness of the 16-bit values at p and p + lag, in either byte
  // order, scaled to how much values far apart differ; empty unless asked
  // for. Samples whose high byte hardly changes (12-bit data) show their
  // rows only here.
  std::vector<double> likeness16[2];  // high byte first, low byte first
};

// The profile for lags 1..max_lag over up to `positions` positions p spread
// over [begin, end - max_lag).
LagProfile lag_profile(const std::uint8_t* data, std::size_t begin, std::size_t end,
                       std::size_t max_lag, std::size_t positions);

// Adds the 16-bit likeness to `profile`, over the same stretch.
void add_16_bit_likeness(LagProfile& profile, const std::uint8_t* data, std::size_t begin,
                         std::size_t end, std::size_t positions);

// How much more alike bytes are at `lag` than at lags of the same parity
// around it (about lag/16 either side, leaving out the nearest): below 1 is
// a dip, and rows make it far below. The lowest of what the differences and
// each likeness say.
double lag_dip(const LagProfile& profile, std::size_t lag);
