// Whole-input mode: the input is held for access in any order (a regular
// file read where asked, anything else in memory), so that a square image's
// side can come from its length and rows can be served bottom row first.
// Rows are decoded with the same code as streamed mode, so an input converts
// to the same image whichever mode reads it.
#pragma once

#include <cstdint>
#include <string>

#include "converter/settings.h"
#include "varnik/stream.h"

// The largest s with s * s <= n, exactly, for every 64-bit n.
std::uint64_t integer_square_root(std::uint64_t n);

// The side of a square image, or the message that refuses the input.
struct SquareSize {
  std::int32_t side = 0;
  std::string problem;  // empty when the input is square
};

// The side of the square image in `nread` bytes, after the header.
SquareSize square_size(std::uint64_t nread, const Settings& settings);

// How much of the input the image may take: with dimensions given, the header
// and the rows and not a byte more; with the size deduced, all of it.
std::uint64_t whole_input_limit(const Settings& settings);

// The message for an input too short for cols x rows samples after the
// header, naming the first missing header byte or the first missing sample
// in stored order; "" when the input is long enough.
std::string whole_input_shortfall(std::uint64_t nread, const Settings& settings, std::int32_t cols,
                                  std::int32_t rows);

// The rows of an input held whole, with the image's size fixed.
struct WholeRows {
  varnik::WholeInput held;
  std::int32_t cols = 0;
  std::int32_t rows = 0;
  std::uint64_t first_row = 0;  // where stored row 0 begins: after the header
  std::uint64_t row_bytes = 0;
  bool bottomfirst = false;
};

// Takes the input whole and fixes the image's size: the given one, or with
// the size deduced the square side that the input's length gives, which is
// announced. An input that is not square, or too short for the rows, ends
// the run before anything is written: no byte past the input is asked for.
WholeRows start_whole(varnik::InStream& in, const Settings& settings);

// The stored bytes of output row `row`, taking the stored rows bottom first
// when the settings said so, valid until the next row. A file that has
// become shorter since start_whole ends the run.
const std::uint8_t* whole_input_row(WholeRows& input, std::int32_t row);
