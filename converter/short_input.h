// The messages for an input that ends too soon, whichever mode meets its end:
// the first missing byte of the header, the first missing sample, or the row
// whose padding is cut short. When a read failed rather than met the end,
// the system's reason follows.
#pragma once

#include <cstdint>
#include <string>

// Byte `byte` of the header, counted from 0, is missing; `error` is the
// errno of the failed read, or 0 at the end of the input.
std::string header_cut_short(std::uint64_t byte, int error);

// The sample at `row` and `column`, counted from 0, is missing.
std::string sample_missing(std::uint64_t row, std::uint64_t column, int error);

// The padding after `row` is cut short.
std::string padding_cut_short(std::int32_t row, int error);
