#include "probe/zero_rows.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace layout_search {
namespace {

// Zeros longer than this are the image's black rows, as the header search
// takes them.
constexpr std::size_t kLongestZeroHeader = 65536;
// A header that is a power of two this long or longer is of a round size,
// as one of any other length is from this many trailing zero bits on.
constexpr std::size_t kLeastRoundPower = 32;
constexpr int kRoundBits = 8;
// The most rows of zeros a round size may leave to be black rows above the
// image: in a longer run of rows some row start is round by chance.
constexpr std::size_t kMostBlackRows = 32;
// How much less likely each end of the zeros is than the one before it:
// their rows score the same, and only the order of their likelihood tells
// them apart.
constexpr double kNextEnd = 0.01;
// The rows whose padding shows whether the image's padding is zeros.
constexpr std::size_t kRowsLookedAt = 8;

bool is_zero(std::uint8_t b) { return b == 0; }

// How round a header of `length` bytes is for rows of `stride` bytes, where
// it is a round size and rounder than whole rows are anyway: a power of two
// more than any other length, else by its trailing zero bits; -1 where it
// is no round size.
int roundness(std::size_t length, std::size_t stride) {
  if (length == 0) return -1;
  const int bits = std::countr_zero(length);
  const bool power = std::has_single_bit(length) && length >= kLeastRoundPower;
  if ((!power && bits < kRoundBits) || bits <= std::countr_zero(stride)) return -1;
  constexpr int kPowerOfTwo = 64;
  return power ? bits + kPowerOfTwo : bits;
}

// Whether the rows from `at` on hold bytes other than zero in their padding.
bool padding_not_zeros(const ProbeInput& input, std::size_t at, std::size_t stride,
                       std::size_t image_bytes) {
  for (std::size_t r = 0; r < kRowsLookedAt && at + (r + 1) * stride <= input.kept; ++r) {
    const std::uint8_t* row = input.data + at + r * stride;
    if (!std::all_of(row + image_bytes, row + stride, is_zero)) return true;
  }
  return false;
}

// Whether the input ends in a whole row of zeros, its rows from the start
// filling it: an image whose last rows are black.
bool ends_in_black_rows(const ProbeInput& input, std::size_t stride) {
  if (input.kept != input.size || input.size < stride || input.size % stride != 0) return false;
  return std::all_of(input.data + input.kept - stride, input.data + input.kept, is_zero);
}

}  // namespace

std::vector<std::uint64_t> zero_run_ends(const ProbeInput& input, std::uint64_t header,
                                         std::size_t stride, std::size_t image_bytes) {
  if (stride == 0 || image_bytes > stride || header > input.kept) return {};
  // Zeros longer than any header are not looked through.
  if (header > kLongestZeroHeader + stride) return {};
  const auto end = static_cast<std::size_t>(header);
  if (!std::all_of(input.data, input.data + end, is_zero)) return {};
  const std::uint8_t* looked_to =
      input.data + std::min(input.kept, end + kLongestZeroHeader + stride);
  const std::uint8_t* other = std::find_if_not(input.data + end, looked_to, is_zero);
  if (other == looked_to) return {};
  const auto first_other = static_cast<std::size_t>(other - input.data);
  // Where the zeros stop, at a row start.
  const std::size_t stop = end + (first_other - end) / stride * stride;
  const std::size_t earliest = stop % stride;
  if (stop < stride || stop - earliest > kLongestZeroHeader) return {};
  if (padding_not_zeros(input, stop, stride, image_bytes)) return {};
  // The roundest power of two a few rows before the zeros stop.
  std::optional<std::size_t> rival;
  for (std::size_t rows = 1; rows <= kMostBlackRows && rows * stride <= stop; ++rows) {
    const std::size_t at = stop - rows * stride;
    if (std::has_single_bit(at) && roundness(at, stride) >= 0 &&
        (!rival || roundness(at, stride) > roundness(*rival, stride)))
      rival = at;
  }
  const int stop_roundness = roundness(stop, stride);
  // An image black at its foot is bordered so at its top too: zeros from
  // the input's start, a few rows of them, are its own black rows there,
  // however round a size they stop at.
  const bool bordered =
      earliest == 0 && stop / stride <= kMostBlackRows && ends_in_black_rows(input, stride);
  // Zeros that stop at a round size, with no other round size among them,
  // end the header there.
  if (!rival && stop_roundness >= 0 && !bordered) return {};
  std::vector<std::uint64_t> ends;
  auto add = [&ends](std::size_t at) {
    if (std::find(ends.begin(), ends.end(), at) == ends.end()) ends.push_back(at);
  };
  if (bordered) add(0);
  // No header at all is likelier than any length but a round one, unless
  // it leaves more rows of zeros to be the image's black rows than a round
  // header may leave.
  if (earliest == 0 && stop_roundness < 0 && (!rival || stop / stride <= kMostBlackRows)) add(0);
  if (rival && roundness(*rival, stride) > stop_roundness) add(*rival);
  add(stop);
  if (rival) add(*rival);
  // Of the other ends, the shorter headers are the likelier.
  add(earliest);
  if (earliest + stride < stop) add(earliest + stride);
  if (std::find(ends.begin(), ends.end(), header) == ends.end()) return {};
  return ends;
}

namespace {

// Makes `c` read a header of `end` bytes of its zeros: the same rows, less
// or more of them header. False, and `c` as it was, where no row would be
// left.
bool end_header_at(Candidate& c, std::uint64_t end) {
  const auto rows_more =
      (static_cast<std::int64_t>(c.layout.headerskip) - static_cast<std::int64_t>(end)) /
      static_cast<std::int64_t>(c.stride);
  if (static_cast<std::int64_t>(c.layout.height) + rows_more < 1) return false;
  c.layout.headerskip = end;
  c.layout.height = static_cast<std::uint32_t>(c.layout.height + rows_more);
  return true;
}

}  // namespace

void read_zero_run_ends(const ProbeInput& input, std::vector<Candidate>& finished) {
  std::vector<Candidate> others;
  for (std::size_t k = 0; k < finished.size(); ++k) {
    Candidate& c = finished[k];
    if (c.mosaic) continue;
    const std::vector<std::uint64_t> ends = zero_run_ends(
        input, c.layout.headerskip, c.stride, std::size_t{c.layout.width} * c.layout.bpp);
    if (ends.size() < 2) continue;
    const Candidate found = c;
    if (!end_header_at(c, ends.front()) || k > 0) continue;
    for (std::size_t i = 1; i < ends.size(); ++i) {
      Candidate other = found;
      if (!end_header_at(other, ends[i])) continue;
      other.score += kNextEnd * static_cast<double>(i);
      others.push_back(other);
    }
  }
  finished.insert(finished.begin() + (finished.empty() ? 0 : 1), others.begin(), others.end());
  // Near rivals of the first keep their place before its other ends.
  std::stable_sort(finished.begin(), finished.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
}

}  // namespace layout_search
