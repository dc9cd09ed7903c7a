// Streamed mode: the header is read and discarded, then each row is read as
// it is converted, with its padding after it. Reads come in blocks, but never
// reach past the bytes that the rows still owe, so the input is left exactly
// after the last row's padding.
#pragma once

#include <cstdint>
#include <memory>

#include "converter/row_padding.h"
#include "converter/settings.h"
#include "varnik/sample.h"
#include "varnik/stream.h"

struct StreamedInput {
  varnik::InStream* in = nullptr;
  varnik::SampleLayout layout = varnik::SampleLayout::OneByte;
  std::int32_t cols = 0;
  std::int32_t rows = 0;
  std::uint64_t row_bytes = 0;
  float rowskip = 0.0F;
  PaddingSchedule padding;  // the padding due after each row as it is read
  // The same schedule run ahead of the reading, to know how far read-ahead may go.
  PaddingSchedule plan;
  std::int32_t rows_planned = 0;
  std::unique_ptr<std::uint8_t[]> bytes;  // one row as stored
};

// Sets up streamed reading of the image that `settings` describe from `in`;
// ends the run when a row's storage cannot be had.
StreamedInput start_streamed(varnik::InStream& in, const Settings& settings);

// Reads and discards the header; a short input ends the run naming the first
// missing byte.
void skip_header(StreamedInput& input, std::uint32_t headerskip);

// Reads row `row` into `samples` and discards its padding; a short input ends
// the run naming the row and column of the first missing sample, or the row
// whose padding is cut short.
void read_streamed_row(StreamedInput& input, std::int32_t row, std::uint32_t* samples);
