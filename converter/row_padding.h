// The row-padding schedule: how many whole bytes to discard after each row
// when the padding per row may be fractional. The owed amount is kept in
// single precision, starting a hair above zero, so fractions add up the same
// way on every run and every host.
#pragma once

#include <cstdint>

// What is owed before the first row.
inline constexpr float kPaddingStart = 0.00001F;

struct PaddingSchedule {
  float pending = kPaddingStart;  // bytes owed but not yet discarded
};

// Adds one row's padding and returns the whole bytes now due, keeping the
// fraction. Beyond 2^64 bytes the count saturates: no input is that long.
std::uint64_t padding_after_row(PaddingSchedule& schedule, float rowskip);
