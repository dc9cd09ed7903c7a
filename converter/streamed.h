// Streamed mode: the header is read and discarded, then each row is read as
// it is converted, with its padding after it. Reads come in blocks, but never
// reach past the bytes that the rows still owe, so the input is left exactly
// after the last row's padding.
#pragma once

#include <cstdint>
#include <memory>

#include "converter/row_padding.h"
#include "converter/settings.h"
#include "varnik/kernel_copy.h"
#include "varnik/sample.h"
#include "varnik/stream.h"

struct StreamedInput {
  varnik::InStream* in = nullptr;
  varnik::SampleLayout layout = varnik::SampleLayout::OneByte;
  std::int32_t rows = 0;
  std::uint64_t row_bytes = 0;
  float rowskip = 0.0F;
  PaddingSchedule padding;  // the padding due after each row as it is read
  // The same schedule run ahead of the reading, to know how far read-ahead may go.
  PaddingSchedule plan;
  std::int32_t rows_planned = 0;
  // One row as stored, for rows too long to view in the stream's buffer and
  // for rows whose padding cannot be viewed with them.
  std::unique_ptr<std::uint8_t[]> scratch;
};

// Sets up streamed reading of the image that `settings` describe from `in`;
// ends the run when a row's storage cannot be had.
StreamedInput start_streamed(varnik::InStream& in, const Settings& settings);

// Reads and discards the header; a short input ends the run naming the first
// missing byte.
void skip_header(StreamedInput& input, std::uint32_t headerskip);

// Moves the first rows to `out` inside the kernel where they pass through
// unchanged (one-byte samples and an output maxval below 256, or big-endian
// two-byte samples and a maxval of 256 or more) and the input is a regular
// file: as many rows as the file's size shows to be complete, padding
// included. Returns how many rows went; the rest take the ordinary path,
// which also reports a short input at its exact place.
std::int32_t copy_rows_in_kernel(StreamedInput& input, varnik::OutStream& out,
                                 std::uint32_t maxval);

// Reads row `row` and discards its padding, returning the row's stored bytes,
// valid until the next read. A short input ends the run naming the row and
// column of the first missing sample, or the row whose padding is cut short.
const std::uint8_t* read_streamed_row(StreamedInput& input, std::int32_t row);
