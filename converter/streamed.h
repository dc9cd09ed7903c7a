// Streamed mode: the header is read and discarded, then each row is read as
// it is converted, with its padding after it. Reads come in blocks, but never
// reach past the bytes that the rows still owe, so the input is left exactly
// after the last row's padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "converter/row_padding.h"
#include "converter/settings.h"
#include "varnik/memory.h"
#include "varnik/stream.h"

struct StreamedInput {
  varnik::InStream* in = nullptr;
  std::size_t sample_bytes = 1;
  std::int32_t rows = 0;
  std::uint64_t row_bytes = 0;
  float rowskip = 0.0F;
  PaddingSchedule padding;  // the padding due after each row as it is read
  // The same schedule run ahead of the reading, to know how far read-ahead may go.
  PaddingSchedule plan;
  std::int32_t rows_planned = 0;
  // One row as stored, for rows too long to view in the stream's buffer and
  // for rows whose padding cannot be viewed with them.
  varnik::Buffer<std::uint8_t> scratch;
};

// Sets up streamed reading of the image that `settings` describe from `in`;
// ends the run when a row's storage cannot be had.
StreamedInput start_streamed(varnik::InStream& in, const Settings& settings);

// Reads and discards the header; a short input ends the run naming the first
// missing byte.
void skip_header(StreamedInput& input, std::uint32_t headerskip);

// Reads row `row` and discards its padding, returning the row's stored bytes,
// valid until the next read. A short input ends the run naming the row and
// column of the first missing sample, or the row whose padding is cut short.
const std::uint8_t* read_streamed_row(StreamedInput& input, std::int32_t row);
