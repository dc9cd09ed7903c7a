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
  // Of the bytes far from the usual one (the ink of a page), the share that
  // meet bytes alike at the lag; empty unless asked for. Sparse text shows
  // its rows only here, the paper around it being alike at every lag.
  std::vector<double> ink;
  // The integer sums that each of the above is the mean of, over one
  // divisor a kind: their medians are the means' medians, found in 32-bit
  // lanes. Empty where a sum would not fit.
  struct Sums {
    std::vector<std::uint32_t> sums;
    double divisor = 1.0;
  };
  Sums difference_sums;
  Sums likeness_sums;
  Sums likeness16_sums[2];
  Sums ink_sums;
};

// While one lives (one at a time on a thread, the last made in use), the
// profiles made keep their sums, and a profile whose runs are those of one
// kept, each a few bytes on or back (as past a header cut one byte
// further), is found from those sums and the few bytes that leave and
// enter its runs, not measured afresh: the same sums either way. The bytes
// profiled while it lives must outlive it, at the same place.
class LagSumsKept {
 public:
  LagSumsKept();
  ~LagSumsKept();
  LagSumsKept(const LagSumsKept&) = delete;
  LagSumsKept& operator=(const LagSumsKept&) = delete;

  struct Entry {
    // 0 for the bytes' sums (difference and likeness), 1 and 2 for the
    // 16-bit likeness high byte first and low byte first (in `likeness`).
    int kind = 0;
    std::int32_t tolerance = 0;               // of the 16-bit likeness
    std::vector<const std::uint8_t*> starts;  // of its runs
    std::size_t length = 0;                   // of each run
    std::vector<std::uint64_t> difference;    // by lag, up to its largest
    std::vector<std::uint64_t> likeness;
  };
  std::vector<Entry> entries;  // the latest last

 private:
  LagSumsKept* outer_;
};

// Where a profile looks: runs of `length` contiguous positions p, each
// compared with the bytes up to the largest lag after it.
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

// The profile for lags 1..max_lag over up to `positions` positions p spread
// over [begin, end - max_lag).
LagProfile lag_profile(const std::uint8_t* data, std::size_t begin, std::size_t end,
                       std::size_t max_lag, std::size_t positions);

// Adds the 16-bit likeness to `profile`, over the same stretch, with values
// alike within a sixteenth of how much values far apart differ.
void add_16_bit_likeness(LagProfile& profile, const std::uint8_t* data, std::size_t begin,
                         std::size_t end, std::size_t positions);

// The same with values alike within twice what neighbouring samples
// differ, over the stretches that change most: tight enough that smooth
// rows, and 12-bit samples whose high byte hardly changes, show against
// lags a few samples off.
void add_sharp_16_bit_likeness(LagProfile& profile, const std::uint8_t* data, std::size_t begin,
                               std::size_t end, std::size_t positions);

// The byte of the paper in [begin, end), the median, when the bytes far
// from it (ink) are few but not too few, as on a page of sparse text; none
// otherwise.
std::optional<int> paper_value(const std::uint8_t* data, std::size_t begin, std::size_t end);

// Adds the likeness of the ink to `profile`, over up to `positions` bytes
// of ink in the same stretch; nothing when there is too little ink.
void add_ink_likeness(LagProfile& profile, const std::uint8_t* data, std::size_t begin,
                      std::size_t end, std::size_t positions);

// How unlike rows of ink a reading of one-byte samples is: of the ink in
// `rows` rows of `width` bytes from `first_row` on, `stride` bytes apart,
// the ink beside it and in the three bytes below it, against the ink as
// placed `far_bytes` on. Strokes and thin lines meet ink there, scattered
// dots no more than anywhere: about 1 for those, lower for strokes; 1 when
// there is too little ink to tell.
double ink_score(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                 std::size_t rows, std::uint32_t width, std::size_t far_bytes, int paper);

// How much more alike bytes are at `lag` than at lags of the same parity
// around it (a third of the lag either side, at most 128, leaving out the
// nearest): below 1 is
// a dip, and rows make it far below. The lowest of what the differences and
// each likeness say. For every lag of the profile at once (1 at lag 0).
std::vector<double> lag_dips(const LagProfile& profile);

// Whether bytes `lag` apart differ at least as much as at every shorter lag:
// their likeness is then only that of near bytes along one row (a page
// whose bytes grow unlike with distance), not of rows. False for lags the
// profile does not reach.
bool alike_only_as_near_bytes(const LagProfile& profile, std::size_t lag);
