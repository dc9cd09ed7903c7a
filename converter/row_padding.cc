#include "converter/row_padding.h"

#include <cmath>

std::uint64_t padding_after_row(PaddingSchedule& schedule, float rowskip) {
  schedule.pending += rowskip;
  if (!(schedule.pending >= 1.0F)) return 0;
  // Below 2^24 this is exactly what discarding a byte at a time and taking
  // 1.0 off each time gives, since there every such step is exact. Above it
  // that stepwise count goes wrong (from 2^25 it never ends), while whole
  // bytes still come off exactly and the fraction there is zero.
  const float whole = std::floor(schedule.pending);
  schedule.pending -= whole;
  constexpr float kBeyondCount = 18446744073709551616.0F;  // 2^64
  return whole >= kBeyondCount ? UINT64_MAX : static_cast<std::uint64_t>(whole);
}
