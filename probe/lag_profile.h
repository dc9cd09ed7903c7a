// How alike the bytes of a stretch of input are to the bytes a given lag
// further on, for every lag at once: the mean absolute difference, and the
// share of bytes (weighted) that are nearly equal, which noisy bytes (such as
// the low bytes of 16-bit samples) cannot drown. Rows show at multiples of
// the stride, samples of two bytes at lag 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// Where a profile looks: runs of `length` contiguous positions p, each
// compared with the bytes up to max_lag after it.
struct ProfileRuns {
  std::vector<std::size_t> starts;
  std::size_t length = 0;
};

// Up to `positions` positions in runs of at most `longest`, spread evenly
// over [begin, end - max_lag); none when there is no room.
ProfileRuns even_runs(std::size_t begin, std::size_t end, std::size_t max_lag,
                      std::size_t positions, std::size_t longest);

// As many positions in runs of `length`, at the stretches of [begin, end -
// max_lag) whose bytes change the most short of noise: rows show where the
// picture has edges, not on blank paper or a clear sky. Evenly spread when
// none does.
ProfileRuns busy_runs(const std::uint8_t* data, std::size_t begin, std::size_t end,
                      std::size_t max_lag, std::size_t positions, std::size_t length);

// Where in [begin, end) a stretch of `length` bytes starts whose first
// `judged` bytes change the most short of noise; none when no part of
// [begin, end) changes as a picture does (all noise, or all one value), or
// there is no room.
std::optional<std::size_t> busiest_stretch(const std::uint8_t* data, std::size_t begin,
                                           std::size_t end, std::size_t length, std::size_t judged);

// How closely bytes, and 16-bit values (high byte first, low byte first),
// must agree to count as alike.
struct Tolerances {
  std::uint8_t bytes = 8;
  std::int32_t values[2] = {16, 16};
};

// Tolerances from how much neighbouring samples in `runs` differ: tight
// enough that a picture with smooth rows (or 12-bit samples, whose high
// byte hardly changes) shows its rows against lags a few samples off.
Tolerances sharp_tolerances(const std::uint8_t* data, const ProfileRuns& runs);

// The profile for lags 1..max_lag over the positions of `runs`, with bytes
// alike within `tolerance` (1 to 8).
LagProfile lag_profile(const std::uint8_t* data, const ProfileRuns& runs, std::size_t max_lag,
                       std::uint8_t tolerance);

// The profile for lags 1..max_lag over up to `positions` positions p spread
// over [begin, end - max_lag).
LagProfile lag_profile(const std::uint8_t* data, std::size_t begin, std::size_t end,
                       std::size_t max_lag, std::size_t positions);

// Adds the 16-bit likeness to `profile`, over the positions of `runs` (which
// must leave one byte more after max_lag), with values alike within the
// tolerance of each byte order.
void add_16_bit_likeness(LagProfile& profile, const std::uint8_t* data, const ProfileRuns& runs,
                         const std::int32_t (&tolerances)[2]);

// Adds the 16-bit likeness to `profile`, over the same stretch, with a
// tolerance of a sixteenth of how much values far apart differ.
void add_16_bit_likeness(LagProfile& profile, const std::uint8_t* data, std::size_t begin,
                         std::size_t end, std::size_t positions);

// How much more alike bytes are at `lag` than at lags of the same parity
// around it (about lag/16 either side, leaving out the nearest): below 1 is
// a dip, and rows make it far below. The lowest of what the differences and
// each likeness say.
double lag_dip(const LagProfile& profile, std::size_t lag);
