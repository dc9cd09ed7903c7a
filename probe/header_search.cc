#include "probe/header_search.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace layout_search {
namespace {

bool row_is_constant(const std::uint8_t* row, std::size_t n) {
  return std::all_of(row, row + n, [row](std::uint8_t b) { return b == row[0]; });
}

// What a row of a stride is, as far as finding the header's end goes.
enum class RowKind : std::uint8_t {
  kImage,
  kFiller,  // one byte all along, of a kind headers are padded with
  kNoise,   // random bytes, which no image row is
  kText,    // printable lines
  kFields,  // a few numbers amid zeros, as a binary header holds
};

// Mean |x[i] - x[i + lag]| over the bytes i of one parity (0 or 1) among the
// first n, or over all of them (parity 2).
double mean_step(const std::uint8_t* row, std::size_t n, std::size_t lag, int parity) {
  std::uint64_t sum = 0;
  std::size_t count = 0;
  const std::size_t step = parity == 2 ? 1 : 2;
  for (std::size_t i = parity == 1 ? 1 : 0; i + lag < n; i += step) {
    sum += static_cast<std::uint64_t>(
        std::abs(static_cast<int>(row[i]) - static_cast<int>(row[i + lag])));
    ++count;
  }
  return count == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(count);
}

bool is_text_byte(std::uint8_t b) {
  return (b >= 0x20 && b <= 0x7e) || b == '\n' || b == '\r' || b == '\t' || b == 0;
}

// Text lines, ended by line breaks (the last line may be a number alone);
// or, in a row shorter than a line, a quarter letters that jump about as no
// smooth image row of mid grays does, from each byte to the next and to
// the second on in both parities: dark two-byte samples, a zero high byte
// beside a low byte that may be a letter, jump only to the next byte.
bool row_is_text(const std::uint8_t* row, std::size_t n) {
  std::size_t letters = 0;
  std::size_t printable = 0;
  bool line_break = false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = row[i];
    if (!is_text_byte(b)) return false;
    letters += (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
    printable += b > 0x20 && b <= 0x7e;
    line_break |= b == '\n' || b == '\r';
  }
  if (line_break) return printable > 0;
  return letters * 4 >= n && mean_step(row, n, 1, 2) > 10.0 &&
         std::min(mean_step(row, n, 2, 0), mean_step(row, n, 2, 1)) > 10.0;
}

// Random bytes differ from their neighbours by 85.3 on average, a sample on
// and a row down alike; an image row is smooth at least one way, in the
// bytes of one parity (the high bytes of two-byte samples).
constexpr double kNoiseStep = 50.0;

// Whether the n bytes at p step as noise from one sample to the next, in
// both parities, and to the second sample on: a colour mosaic's two-byte
// samples jump to the next, of another colour, but not to the second.
bool noisy_across(const std::uint8_t* p, std::size_t n) {
  return std::min({mean_step(p, n, 2, 0), mean_step(p, n, 2, 1), mean_step(p, n, 4, 0),
                   mean_step(p, n, 4, 1)}) > kNoiseStep;
}

// Whether the n bytes at p step as noise to the bytes a stride on.
bool noisy_down(const std::uint8_t* p, std::size_t n, std::size_t stride) {
  return mean_step(p, n + stride, stride, 2) > kNoiseStep;
}

// Whether the n bytes at p take as many values as random bytes do, at
// least a quarter of the values they could: a row of ink on paper, of two
// values, steps as far as noise does.
bool many_values(const std::uint8_t* p, std::size_t n) {
  std::bitset<256> seen;
  for (std::size_t i = 0; i < n; ++i) seen.set(p[i]);
  return 4 * seen.count() >= std::min<std::size_t>(n, 256);
}

// Whether the n bytes at p are noise: stepping as random bytes do both
// across and down, and of as many values.
bool noisy_row(const std::uint8_t* p, std::size_t n, std::size_t stride) {
  return noisy_across(p, n) && noisy_down(p, n, stride) && many_values(p, n);
}

// Whether the n bytes at `row` are mostly zeros with bytes among them that
// jump about, as the numbers and names of a binary header do, and that the
// row a stride on does not continue: the dark rows of an image hold runs
// that go on down (the low bytes of dark two-byte samples jump about too).
bool row_is_fields(const std::uint8_t* row, std::size_t n, std::size_t stride) {
  const auto zeros = static_cast<std::size_t>(std::count(row, row + n, 0));
  if (zeros * 4 < n * 3 || zeros == n) return false;
  std::uint64_t sum = 0;
  std::size_t count = 0;
  std::size_t continued = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (row[i] != 0) continued += row[i + stride] != 0;
    if (i + 2 >= n || (row[i] == 0 && row[i + 2] == 0)) continue;
    sum += static_cast<std::uint64_t>(
        std::abs(static_cast<int>(row[i]) - static_cast<int>(row[i + 2])));
    ++count;
  }
  // Numbers and names are of many values; ink on paper of one.
  const std::uint8_t* other = std::find_if(row, row + n, [](std::uint8_t b) { return b != 0; });
  const bool one_value =
      std::all_of(row, row + n, [other](std::uint8_t b) { return b == 0 || b == *other; });
  return count > 0 && static_cast<double>(sum) > 32.0 * static_cast<double>(count) &&
         continued * 2 < n - zeros && !one_value;
}

// The row of `stride` bytes at `row`, whose first `image_bytes` hold samples,
// with the row after it in view for the step down.
RowKind row_kind(const std::uint8_t* row, std::size_t stride, std::size_t image_bytes) {
  if (row_is_constant(row, stride)) {
    const std::uint8_t b = row[0];
    return b == 0 || b == ' ' || b == '\n' || b == '\r' || b == '\t' ? RowKind::kFiller
                                                                     : RowKind::kImage;
  }
  if (row_is_text(row, stride)) return RowKind::kText;
  if (row_is_fields(row, image_bytes, stride)) return RowKind::kFields;
  if (noisy_row(row, image_bytes, stride)) return RowKind::kNoise;
  return RowKind::kImage;
}

// Whether rows of the image, from `at` on, hold in their padding bytes other
// than `value`: then no row all of `value` is a row of the image.
bool image_padding_differs(const ProbeInput& input, std::size_t at, std::size_t stride,
                           std::size_t image_bytes, std::uint8_t value) {
  constexpr std::size_t kRowsLookedAt = 8;
  for (std::size_t r = 0; r < kRowsLookedAt && at + (r + 1) * stride <= input.kept; ++r) {
    const std::uint8_t* row = input.data + at + r * stride;
    if (std::any_of(row + image_bytes, row + stride,
                    [value](std::uint8_t b) { return b != value; }))
      return true;
  }
  return false;
}

// Zeros or white space that pad a header longer than this are more likely
// black rows of the image.
constexpr std::size_t kLongestHeaderPadding = 65536;

// Whether a header of `length` bytes is a round size, as headers often are,
// and rounder than any whole number of rows of `stride` bytes must be.
bool round_size(std::size_t length, std::size_t stride) {
  return length > 0 && std::countr_zero(length) >= 8 &&
         std::countr_zero(length) > std::countr_zero(stride);
}

// Whether the n bytes of a line are mostly letters that step from each to
// the next as a row of an image's mid grays does, by a few levels, taking
// several values: words jump between letters, spaces and marks, and a ruled
// line holds one mark (numbers, of digits and dots, may step as little).
bool smooth_line(const std::uint8_t* line, std::size_t n) {
  constexpr std::size_t kLeastJudged = 32;
  constexpr double kMostStep = 4.0;
  constexpr std::size_t kLeastValues = 4;
  if (n < kLeastJudged) return false;
  std::bitset<256> seen;
  std::size_t letters = 0;
  for (std::size_t i = 0; i < n; ++i) {
    seen.set(line[i]);
    letters += std::isalpha(line[i]) != 0;
  }
  return 2 * letters >= n && seen.count() >= kLeastValues && mean_step(line, n, 1, 2) < kMostStep;
}

}  // namespace

std::size_t text_lines_end(const ProbeInput& input) {
  std::size_t end = 0;
  std::size_t marks = 0;
  bool alphanumeric = false;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < input.kept; ++i) {
    const std::uint8_t b = input.data[i];
    if (b == '\n' || b == '\r') {
      if (marks >= 2 && alphanumeric && !smooth_line(input.data + line_start, i - line_start)) {
        end = i + 1;
      } else if (marks > 0) {
        break;
      }
      marks = 0;
      alphanumeric = false;
      line_start = i + 1;
      continue;
    }
    if (b == 0 || !is_text_byte(b)) break;
    marks += b > 0x20;
    alphanumeric |= std::isalnum(b) != 0;
  }
  return end;
}

bool header_end_fits(const ProbeInput& input, std::uint64_t length, std::size_t stride,
                     std::size_t image_bytes) {
  if (length == 0 || length + 2 * stride > input.kept) return true;
  const auto end = static_cast<std::size_t>(length);
  const std::uint8_t* first_row = input.data + end;
  const std::uint8_t last = first_row[-1];
  if (last == ' ' || last == '\n' || last == '\r' || last == '\t') {
    if (std::all_of(first_row, first_row + 4, [last](std::uint8_t b) { return b == last; })) {
      return false;
    }
  }
  // A header of zeros from the input's start whose zeros go on into part of
  // the first row, and not into the row below, ends there: black samples at
  // the image's corner would go on down.
  constexpr std::size_t kLeastRun = 8;
  if (end >= kLeastRun && last == 0 &&
      std::all_of(input.data, first_row, [](std::uint8_t b) { return b == 0; })) {
    const std::size_t run = static_cast<std::size_t>(
        std::find_if(first_row, first_row + image_bytes, [](std::uint8_t b) { return b != 0; }) -
        first_row);
    if (run >= kLeastRun && run < image_bytes &&
        2 * static_cast<std::size_t>(std::count(first_row + stride, first_row + stride + run, 0)) <
            run)
      return false;
  }
  // Fewer bytes than this step too unevenly to tell noise from an image.
  constexpr std::size_t kJudged = 32;
  const std::size_t head = std::min<std::size_t>(2 * kJudged, image_bytes);
  if (head >= kJudged && noisy_row(first_row, head, stride)) {
    return false;
  }
  const std::size_t n = std::min(end, stride);
  const std::uint8_t* tail = first_row - n;
  if (std::all_of(tail, tail + n, is_text_byte)) return true;
  return n < kJudged ? noisy_down(tail, n, stride) : noisy_across(tail, n);
}

double round_header_bonus(std::uint64_t length) {
  if (length == 0) return 0.0;
  const int zeros = std::countr_zero(length);
  return zeros < 7 ? 0.0 : std::min(0.03, 0.005 * (zeros - 6));
}

bool padding_ends_at(const ProbeInput& input, std::uint64_t length, std::uint32_t rowskip,
                     std::uint32_t bpp) {
  constexpr std::size_t kLeastRun = 8;
  const std::size_t least = std::size_t{rowskip} + kLeastRun;
  if (length < least || length + bpp > input.kept) return false;
  const auto end = static_cast<std::size_t>(length);
  const std::uint8_t b = input.data[end - 1];
  if (b != 0 && b != ' ' && b != '\n' && b != '\r' && b != '\t') return false;
  const std::uint8_t* first = input.data + end;
  if (std::all_of(first, first + bpp, [b](std::uint8_t x) { return x == b; })) return false;
  return std::all_of(input.data + end - least, input.data + end,
                     [b](std::uint8_t x) { return x == b; });
}

std::uint64_t header_length(const ProbeInput& input, const Candidate& c, std::size_t first,
                            std::size_t text_end) {
  const std::size_t stride = c.stride;
  const std::size_t image_bytes = std::size_t{c.layout.width} * c.reading.bpp;
  // Each row kind needs the row after it too.
  const std::size_t rows = input.kept > first ? (input.kept - first) / stride : 0;
  if (rows < 2) return first;
  const std::size_t usable = rows - 1;
  std::vector<RowKind> kinds;
  auto kind = [&](std::size_t k) {
    while (kinds.size() <= k) {
      kinds.push_back(row_kind(input.data + first + kinds.size() * stride, stride, image_bytes));
    }
    return kinds[k];
  };
  auto header = [&](std::size_t k) {
    return k < usable &&
           (kind(k) == RowKind::kNoise || kind(k) == RowKind::kText || kind(k) == RowKind::kFields);
  };
  auto filler = [&](std::size_t k) { return k < usable && kind(k) == RowKind::kFiller; };
  constexpr std::size_t kRowsInARow = 3;
  // Rows of noise (with rows of the image among them, no more than two in a
  // row) just before the image are the image's own where its rows hold as
  // long a stretch of noise rows soon after (as many bytes): a grainy
  // texture, or ink whose bytes jump about, is noise now and then, a header
  // only once. The row start where the image then starts.
  constexpr std::size_t kNoiseRowsJudged = 64;
  // A single row of noise is kept: it may be all a short header is.
  auto noise_before_image = [&](std::size_t start, std::size_t k) {
    if (k - start < 2) return k;
    for (std::size_t j = start; j < k; ++j) {
      if (kind(j) == RowKind::kText || kind(j) == RowKind::kFields) return k;
    }
    // At the input's start, the bytes before the first row start are of
    // the header's noise too.
    const std::size_t length = (k - start) * stride + (start == 0 ? first : 0);
    std::size_t from = 0;
    std::size_t last = 0;
    bool any = false;
    for (std::size_t j = k; j < std::min(usable, k + kNoiseRowsJudged); ++j) {
      if (kind(j) != RowKind::kNoise) continue;
      if (!any || j - last > kRowsInARow) from = j;
      any = true;
      last = j;
      if ((last + 1 - from) * stride >= length) return start;
    }
    return k;
  };
  // Rows with text in them are header.
  std::size_t k = text_end > first ? (text_end - first + stride - 1) / stride : 0;
  std::size_t stretch = k;  // where the rows of header that end at k start
  while (k < usable) {
    std::size_t sure = kRowsInARow;  // the last row of header among the next three
    for (std::size_t i = 0; i < kRowsInARow; ++i) {
      if (header(k + i)) sure = i;
    }
    if (sure != kRowsInARow) {
      k += sure + 1;
      continue;
    }
    const bool after_noise = k > 0 && kind(k - 1) == RowKind::kNoise;
    if (after_noise) return first + noise_before_image(stretch, k) * stride;
    if (!filler(k)) return first + k * stride;
    std::size_t end = k;
    while (filler(end)) ++end;
    // Padding all the way: rather an image whose first rows are black than
    // all header.
    if (end >= usable) return first + k * stride;
    if (image_padding_differs(input, first + end * stride, stride, image_bytes,
                              input.data[first + k * stride])) {
      k = end;
      stretch = k;
      continue;
    }
    // Padding far longer than headers are is black rows too.
    if ((end - k) * stride > kLongestHeaderPadding) return first + k * stride;
    // Zeros from the start before rows that fill the input exactly: black
    // rows, with no header at all, unless the zeros end at a round size.
    if (k == 0 && first == 0 && !round_size(end * stride, stride)) return 0;
    k = end;
    stretch = k;
  }
  return first;
}

}  // namespace layout_search
