#include "converter/whole_input.h"

#include <cmath>
#include <limits>

#include "converter/short_input.h"
#include "varnik/message.h"

std::uint64_t integer_square_root(std::uint64_t n) {
  // The double estimate is never below the root: rounding n to a double
  // moves it by less than half a unit of n, which moves its square root by
  // less than half a unit of the root, so a perfect square keeps its root
  // and anything larger rounds no lower. It can be above, for n just below a
  // square, so it is corrected downwards, with products that cannot overflow
  // (root <= 2^32 - 1).
  std::uint64_t root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
  root = std::min<std::uint64_t>(root, 0xFFFFFFFFU);
  while (root * root > n) --root;
  return root;
}

SquareSize square_size(std::uint64_t nread, const Settings& settings) {
  SquareSize result;
  // Whole samples after the header; negative when the header is the longer.
  // Inputs are far below 2^63 bytes, so the difference fits.
  const std::int64_t samples =
      (static_cast<std::int64_t>(nread) - static_cast<std::int64_t>(settings.headerskip)) /
      settings.bpp;
  const std::uint64_t side =
      samples < 0 ? 0 : integer_square_root(static_cast<std::uint64_t>(samples));
  if (samples < 0 || side * side != static_cast<std::uint64_t>(samples)) {
    result.problem = varnik::strprintf(
        "You must specify the dimensions of the image unless it is a quadratic image.  This one "
        "is not quadratic: The number of pixels in the input is %lld, which is not a perfect "
        "square.",
        static_cast<long long>(samples));
  } else if (side > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    result.problem = varnik::strprintf(
        "The input is a square image of side %llu, larger than the largest side 2147483647.",
        static_cast<unsigned long long>(side));
  } else {
    result.side = static_cast<std::int32_t>(side);
  }
  return result;
}

std::uint64_t whole_input_limit(const Settings& settings) {
  if (settings.deducesize) return varnik::kToTheEnd;
  // Each factor is below 2^32, and the sum of the header and a product below
  // 2^63 cannot overflow.
  return settings.headerskip + static_cast<std::uint64_t>(settings.width) *
                                   static_cast<std::uint64_t>(settings.height) *
                                   static_cast<std::uint64_t>(settings.bpp);
}

std::string whole_input_shortfall(std::uint64_t nread, const Settings& settings, std::int32_t cols,
                                  std::int32_t rows) {
  // Nothing was read past the image, so a shortfall is the input's end.
  if (nread < settings.headerskip) return header_cut_short(nread, 0);
  const auto bpp = static_cast<std::uint64_t>(settings.bpp);
  const std::uint64_t present = (nread - settings.headerskip) / bpp;
  const std::uint64_t needed = static_cast<std::uint64_t>(cols) * static_cast<std::uint64_t>(rows);
  if (present >= needed) return {};
  const auto width = static_cast<std::uint64_t>(cols);
  return sample_missing(present / width, present % width, 0);
}

WholeRows start_whole(varnik::InStream& in, const Settings& settings) {
  WholeRows input;
  input.held = varnik::pm_read_unknown_size(in, whole_input_limit(settings));
  input.cols = settings.width;
  input.rows = settings.height;
  if (settings.deducesize) {
    const SquareSize square = square_size(input.held.size(), settings);
    if (!square.problem.empty()) varnik::pm_error("%s", square.problem.c_str());
    input.cols = input.rows = square.side;
    varnik::pm_message("Image size: %d cols, %d rows", input.cols, input.rows);
  }
  const std::string shortfall =
      whole_input_shortfall(input.held.size(), settings, input.cols, input.rows);
  if (!shortfall.empty()) varnik::pm_error("%s", shortfall.c_str());
  input.first_row = settings.headerskip;
  input.row_bytes =
      static_cast<std::uint64_t>(input.cols) * static_cast<std::uint64_t>(settings.bpp);
  input.bottomfirst = settings.bottomfirst != 0;
  return input;
}

const std::uint8_t* whole_input_row(WholeRows& input, std::int32_t row) {
  const std::int32_t stored = input.bottomfirst ? input.rows - 1 - row : row;
  return varnik::pm_whole_view(
      input.held, input.first_row + static_cast<std::uint64_t>(stored) * input.row_bytes,
      static_cast<std::size_t>(input.row_bytes),
      input.bottomfirst ? varnik::Visit::Backward : varnik::Visit::Forward);
}
