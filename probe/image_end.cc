#include "probe/image_end.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "probe/column_stats.h"
#include "probe/image_score.h"

namespace layout_search {
namespace {

// Rows whose seams are looked at, at most, and the samples read to scan
// every offset of a stride, at most.
constexpr std::size_t kSeamRows = 64;
constexpr std::size_t kScanBytes = std::size_t{1} << 16;
// A seam this much sharper than the samples beside it marks where rows
// start, and it must be this much sharper than the one where the reading
// puts them to move them.
constexpr double kClearSeam = 3.0;
constexpr double kSeamLead = 2.0;
// Rows moved to where the image starts keep at least this share of the seam.
constexpr double kSeamKept = 0.9;
// A first or last sample whose high byte differs from the one below by this
// much on average is noise (random bytes differ by 85).
constexpr double kNoisyEdge = 60.0;
// The other byte order must read the rows this much more smoothly.
constexpr double kOrderLead = 0.8;
// Bytes after the rows that differ from the row above this much more than
// the rows above differ from each other are no more rows.
constexpr double kTrailerBreak = 2.0;
constexpr std::size_t kLeastTrailer = 8;
constexpr std::size_t kLeastParityTrailer = 32;
// Letters of text differ from the next by more than this on average.
constexpr std::uint64_t kTextStep = 10;
// The numbers of an index differ from the next byte by more than this.
constexpr std::uint64_t kFieldStep = 24;

// The smallest block that zeros pad a file to, and the fewest zeros that
// tell a trailer by themselves.
constexpr std::size_t kBlock = 512;
constexpr std::size_t kTrailerZeros = 64;

// Whether the rows of `stride` bytes from `row_start` end inside the zeros
// that end the input at a block's end, too few for a row of black (or for a
// trailer told by them alone): they pad the image's last row to the block.
bool ends_in_zeros_to_a_block_end(const ProbeInput& input, std::size_t row_start,
                                  std::size_t stride) {
  if (input.size != input.kept || input.size % kBlock != 0 || row_start >= input.kept ||
      stride < kTrailerZeros)
    return false;
  std::size_t zeros = 0;
  while (zeros < kTrailerZeros && zeros < input.kept && input.data[input.kept - 1 - zeros] == 0)
    ++zeros;
  if (zeros == 0 || zeros >= kTrailerZeros) return false;
  const std::size_t left = (input.kept - row_start) % stride;
  return left > 0 && left <= zeros;
}

// The seam at rows starting `phase` bytes after `begin`: how much a row's
// last sample differs from the next row's first, against how much each
// differs from the sample beside it in its own row.
double seam_at(const std::uint8_t* data, std::size_t begin, std::size_t end, std::size_t stride,
               std::size_t image_bytes, std::uint32_t bpp, bool littleendian, std::size_t phase,
               std::size_t used) {
  const std::size_t first = begin + phase;
  if (image_bytes < 2 * bpp || end < first + 2 * stride + bpp) return 1.0;
  const std::size_t rows = (end - first - stride - bpp) / stride;
  if (rows == 0) return 1.0;
  used = std::min(used, rows);
  const std::size_t step = rows / used;
  std::uint64_t seam = 0;
  std::uint64_t beside = 0;
  for (std::size_t i = 0; i < used; ++i) {
    const std::uint8_t* row = data + first + i * step * stride;
    const auto last = static_cast<int>(sample_at(row + image_bytes - bpp, bpp, littleendian));
    const auto last_in =
        static_cast<int>(sample_at(row + image_bytes - 2 * bpp, bpp, littleendian));
    const auto next = static_cast<int>(sample_at(row + stride, bpp, littleendian));
    const auto next_in = static_cast<int>(sample_at(row + stride + bpp, bpp, littleendian));
    seam += static_cast<std::uint64_t>(2 * std::abs(last - next));
    beside += static_cast<std::uint64_t>(std::abs(last - last_in) + std::abs(next - next_in));
  }
  const auto n = static_cast<double>(used);
  return (static_cast<double>(seam) / n + 2.0) / (static_cast<double>(beside) / n + 2.0);
}

// Whether the `n` bytes at `row` are the numbers of an index: a quarter
// zeros, some in each byte parity (the dark rows of two-byte samples have
// theirs in one, the high bytes), amid bytes that jump about.
bool fields_row(const std::uint8_t* row, std::size_t n) {
  // A piece at a time in 32-bit sums, each loop without a branch a byte, so
  // that the compiler takes many bytes a step.
  constexpr std::size_t kPiece = 4096;
  std::size_t zeros[2] = {0, 0};
  std::uint64_t steps = 0;
  for (std::size_t from = 0; from < n; from += kPiece) {
    const std::size_t to = std::min(n, from + kPiece);
    std::uint32_t even = 0;
    std::uint32_t odd = 0;
    std::size_t i = from;
    for (; i + 1 < to; i += 2) {
      even += row[i] == 0;
      odd += row[i + 1] == 0;
    }
    if (i < to) even += row[i] == 0;
    zeros[0] += even;
    zeros[1] += odd;
    std::uint32_t piece_steps = 0;
    for (std::size_t j = std::max<std::size_t>(from, 1); j < to; ++j)
      piece_steps += static_cast<std::uint32_t>(std::abs(row[j] - row[j - 1]));
    steps += piece_steps;
  }
  return (zeros[0] + zeros[1]) * 4 >= n && zeros[0] * 16 >= n && zeros[1] * 16 >= n &&
         steps > kFieldStep * n;
}

// How much each of the n bytes at `at` differs from the byte a row above
// (`up` bytes before it), and that one from the byte a row above it: all
// the bytes' sums and the odd bytes' (the even ones' are the rest), in one
// loop, also built for AVX2 and AVX-512 (x86-64-v4) and picked when the
// processor has it, so that many bytes are taken a step.
struct TailSteps {
  std::uint64_t after = 0;
  std::uint64_t after_odd = 0;
  std::uint64_t above = 0;
  std::uint64_t above_odd = 0;
};

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) TailSteps tail_steps(
    const std::uint8_t* __restrict at, std::size_t up, std::size_t n) {
  const std::uint8_t* const one_up = at - up;
  const std::uint8_t* const two_up = one_up - up;
  TailSteps steps;
  for (std::size_t j = 0; j < n; ++j) {
    const auto odd = static_cast<std::uint64_t>(0) - (j & 1);
    const auto after = static_cast<std::uint64_t>(std::abs(at[j] - one_up[j]));
    const auto above = static_cast<std::uint64_t>(std::abs(one_up[j] - two_up[j]));
    steps.after += after;
    steps.after_odd += after & odd;
    steps.above += above;
    steps.above_odd += above & odd;
  }
  return steps;
}

// Whether the `n` bytes at `row` are a trailer's rather than an image row:
// one byte all along, or text: with a line break in it, or a quarter
// letters that jump about as no smooth row of mid grays does.
bool trailer_row(const std::uint8_t* row, std::size_t n) {
  if (std::all_of(row, row + n, [row](std::uint8_t b) { return b == row[0]; })) return true;
  if (fields_row(row, n)) return true;
  bool line_break = false;
  std::size_t letters = 0;
  std::uint64_t steps = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = row[i];
    const bool text = (b >= 0x20 && b <= 0x7e) || b == '\n' || b == '\r' || b == '\t' || b == 0;
    if (!text) return false;
    line_break |= b == '\n';
    letters += (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
    if (i > 0) steps += static_cast<std::uint64_t>(std::abs(b - row[i - 1]));
  }
  return line_break || (letters * 4 >= n && steps > kTextStep * n);
}

// For each of `count` phases p from the row at `row` on, what seam_at adds
// up for that row read from p: how much its last sample differs from the
// next row's first, and each from the sample beside it. A loop over the
// phases, whose samples lie side by side, for each way of reading a sample,
// also built for AVX2 and AVX-512 (x86-64-v4) and picked when the processor
// has it. The sums stay below 2^32: at most kSeamRows rows of 2 * 65535.
template <std::uint32_t kBpp, bool kLittle>
[[gnu::always_inline]] inline void add_seam_rows(const std::uint8_t* __restrict row,
                                                 std::size_t count, std::size_t stride,
                                                 std::size_t image_bytes,
                                                 std::uint32_t* __restrict seam,
                                                 std::uint32_t* __restrict beside) {
  for (std::size_t p = 0; p < count; ++p) {
    const std::uint8_t* at = row + p;
    const auto last = static_cast<int>(sample_at(at + image_bytes - kBpp, kBpp, kLittle));
    const auto last_in = static_cast<int>(sample_at(at + image_bytes - 2 * kBpp, kBpp, kLittle));
    const auto next = static_cast<int>(sample_at(at + stride, kBpp, kLittle));
    const auto next_in = static_cast<int>(sample_at(at + stride + kBpp, kBpp, kLittle));
    seam[p] += static_cast<std::uint32_t>(2 * std::abs(last - next));
    beside[p] += static_cast<std::uint32_t>(std::abs(last - last_in) + std::abs(next - next_in));
  }
}

using SeamRowsFunction = void (*)(const std::uint8_t*, std::size_t, std::size_t, std::size_t,
                                  std::uint32_t*, std::uint32_t*);

#define GRAVLIN_SEAM_ROWS(name, bpp, little)                                                       \
  __attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void name(                   \
      const std::uint8_t* __restrict row, std::size_t count, std::size_t stride,                   \
      std::size_t image_bytes, std::uint32_t* __restrict seam, std::uint32_t* __restrict beside) { \
    add_seam_rows<bpp, little>(row, count, stride, image_bytes, seam, beside);                     \
  }
GRAVLIN_SEAM_ROWS(seam_rows_8, 1, false)
GRAVLIN_SEAM_ROWS(seam_rows_16_big, 2, false)
GRAVLIN_SEAM_ROWS(seam_rows_16_little, 2, true)
#undef GRAVLIN_SEAM_ROWS

// seam_at for every phase below `stride`, `used` rows at most: the phases
// in runs that read the same count of rows the same step apart (at most
// two runs, as the phases span less than a row), each run's rows read once
// for all its phases. 1 for a phase seam_at gives 1 without a look.
std::vector<double> seams_at_every_phase(const std::uint8_t* data, std::size_t begin,
                                         std::size_t end, std::size_t stride,
                                         std::size_t image_bytes, std::uint32_t bpp,
                                         bool littleendian, std::size_t used) {
  std::vector<double> seams(stride, 1.0);
  if (image_bytes < 2 * bpp) return seams;
  const SeamRowsFunction add = bpp == 1       ? seam_rows_8
                               : littleendian ? seam_rows_16_little
                                              : seam_rows_16_big;
  std::vector<std::uint32_t> seam(stride);
  std::vector<std::uint32_t> beside(stride);
  std::size_t p = 0;
  while (p < stride) {
    // seam_at's test of the phase, and its count of rows.
    if (end < begin + p + 2 * stride + bpp) break;
    const std::size_t rows = (end - begin - p - stride - bpp) / stride;
    if (rows == 0) break;
    // The last phase with as many rows: the count drops past it.
    const std::size_t to = std::min(stride, end - begin - stride - bpp - rows * stride + 1);
    const std::size_t use = std::min(used, rows);
    const std::size_t step = rows / use;
    const std::size_t count = to - p;
    std::fill(seam.begin(), seam.begin() + static_cast<std::ptrdiff_t>(count), 0);
    std::fill(beside.begin(), beside.begin() + static_cast<std::ptrdiff_t>(count), 0);
    for (std::size_t i = 0; i < use; ++i)
      add(data + begin + p + i * step * stride, count, stride, image_bytes, seam.data(),
          beside.data());
    const auto n = static_cast<double>(use);
    for (std::size_t k = 0; k < count; ++k)
      seams[p + k] =
          (static_cast<double>(seam[k]) / n + 2.0) / (static_cast<double>(beside[k]) / n + 2.0);
    p = to;
  }
  return seams;
}

}  // namespace

std::optional<RowStart> seam_row_start(const std::uint8_t* data, std::size_t begin, std::size_t end,
                                       std::size_t stride, std::size_t image_bytes,
                                       std::uint32_t bpp, bool littleendian, std::size_t phase) {
  const std::size_t used = std::clamp<std::size_t>(kScanBytes / stride, 8, kSeamRows);
  const double own =
      seam_at(data, begin, end, stride, image_bytes, bpp, littleendian, phase, kSeamRows);
  if (own >= kClearSeam) return std::nullopt;
  double best = 0.0;
  std::size_t best_phase = phase;
  const std::vector<double> seams =
      seams_at_every_phase(data, begin, end, stride, image_bytes, bpp, littleendian, used);
  for (std::size_t p = 0; p < stride; ++p) {
    const double seam = seams[p];
    if (seam > best) {
      best = seam;
      best_phase = p;
    }
  }
  if (best_phase == phase) return std::nullopt;
  // Judged again on as many rows as the reading's own.
  best = seam_at(data, begin, end, stride, image_bytes, bpp, littleendian, best_phase, kSeamRows);
  if (best < kClearSeam || best < kSeamLead * own) return std::nullopt;
  return RowStart{best_phase, best, own};
}

std::optional<RowStart> start_row_start(const ProbeInput& input, std::size_t begin, std::size_t end,
                                        std::size_t stride, std::size_t image_bytes,
                                        std::uint32_t bpp, bool littleendian, std::size_t phase,
                                        std::size_t start) {
  const std::size_t at =
      circular(static_cast<std::ptrdiff_t>(start) - static_cast<std::ptrdiff_t>(begin), stride);
  if (at == phase || !(trailer_follows(input, start, stride) ||
                       ends_in_zeros_to_a_block_end(input, start, stride)))
    return std::nullopt;
  const double own =
      seam_at(input.data, begin, end, stride, image_bytes, bpp, littleendian, phase, kSeamRows);
  const double there =
      seam_at(input.data, begin, end, stride, image_bytes, bpp, littleendian, at, kSeamRows);
  if (there < kSeamKept * own) return std::nullopt;
  return RowStart{at, there, own};
}

double pair_roughness(const std::uint8_t* data, std::size_t begin, std::size_t end,
                      std::size_t stride, std::size_t image_bytes, bool littleendian,
                      std::size_t phase) {
  const std::size_t first = begin + phase;
  if (end < first + stride + image_bytes || image_bytes < 4) return -1.0;
  const std::size_t rows = std::min<std::size_t>((end - first - image_bytes) / stride, kSeamRows);
  std::uint64_t sum = 0;
  std::size_t count = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::uint8_t* row = data + first + r * stride;
    for (std::size_t i = 0; i + 4 <= image_bytes; i += 2) {
      const auto a = static_cast<int>(sample_at(row + i, 2, littleendian));
      const auto b = static_cast<int>(sample_at(row + i + 2, 2, littleendian));
      sum += static_cast<std::uint64_t>(std::abs(a - b));
      ++count;
    }
  }
  return count == 0 ? -1.0 : static_cast<double>(sum) / static_cast<double>(count);
}

bool edge_is_noise(const std::uint8_t* data, std::size_t begin, std::size_t end, std::size_t stride,
                   std::size_t image_bytes, std::uint32_t bpp, bool littleendian,
                   std::size_t phase) {
  const std::size_t first = begin + phase;
  if (image_bytes < 2 * bpp || end < first + 2 * stride) return false;
  const std::size_t rows = std::min<std::size_t>((end - first) / stride - 1, kSeamRows);
  // The high byte of a two-byte sample, in which an image is smooth.
  const std::size_t high = bpp == 2 && littleendian ? 1 : 0;
  for (const std::size_t at : {high, image_bytes - bpp + high}) {
    std::uint64_t steps = 0;
    for (std::size_t r = 0; r < rows; ++r) {
      const std::uint8_t* p = data + first + r * stride + at;
      steps += static_cast<std::uint64_t>(std::abs(p[0] - p[stride]));
    }
    if (static_cast<double>(steps) > kNoisyEdge * static_cast<double>(rows)) return true;
  }
  return false;
}

bool other_order_smoother(const std::uint8_t* data, std::size_t begin, std::size_t end,
                          std::size_t stride, std::size_t image_bytes, bool littleendian,
                          std::size_t phase) {
  // Little-endian at p pairs the bytes that big-endian at p + 1 pairs; big
  // at p, those of little at p - 1.
  const std::size_t other = littleendian ? (phase + 1) % stride : (phase + stride - 1) % stride;
  auto roughness = [&](std::size_t at, bool little) {
    return pair_roughness(data, begin, end, stride, image_bytes, little, at);
  };
  const double own = roughness(phase, littleendian);
  const double alternative = roughness(other, !littleendian);
  return own > 0.0 && alternative >= 0.0 && alternative < kOrderLead * own;
}

bool other_order_here_smoother(const std::uint8_t* data, std::size_t begin, std::size_t end,
                               std::size_t stride, std::size_t image_bytes, bool littleendian,
                               std::size_t phase) {
  const double own = pair_roughness(data, begin, end, stride, image_bytes, littleendian, phase);
  const double other = pair_roughness(data, begin, end, stride, image_bytes, !littleendian, phase);
  return own > 0.0 && other >= 0.0 && other < kOrderLead * own;
}

bool trailer_follows(const ProbeInput& input, std::size_t row_start, std::size_t stride) {
  if (input.size != input.kept || row_start >= input.kept) return false;
  const std::size_t rows = (input.kept - row_start) / stride;
  const std::size_t image_rows = rows_before_trailer(input, row_start, stride, rows);
  if (image_rows < 3) return false;
  const std::size_t end = row_start + image_rows * stride;
  const std::size_t tail = std::min(stride, input.kept - end);
  // A few bytes are too few to tell a trailer by.
  if (tail < kLeastTrailer) return false;
  // Each parity of bytes on its own: the low bytes of two-byte samples
  // differ from the row above about as much as a trailer does, the high
  // bytes far less.
  const TailSteps steps = tail_steps(input.data + end, stride, tail);
  const std::uint64_t after[2] = {steps.after - steps.after_odd, steps.after_odd};
  const std::uint64_t above[2] = {steps.above - steps.above_odd, steps.above_odd};
  auto breaks = [&](std::uint64_t bytes_after, std::uint64_t bytes_above, std::size_t n) {
    return static_cast<double>(bytes_after) / static_cast<double>(n) >
           kTrailerBreak * (static_cast<double>(bytes_above) / static_cast<double>(n)) + 4.0;
  };
  if (breaks(after[0] + after[1], above[0] + above[1], tail)) return true;
  // Each parity alone only on enough bytes to tell.
  return tail >= 2 * kLeastParityTrailer &&
         (breaks(after[0], above[0], (tail + 1) / 2) || breaks(after[1], above[1], tail / 2));
}

std::uint64_t rows_before_trailer(const ProbeInput& input, std::uint64_t header, std::size_t stride,
                                  std::uint64_t rows) {
  while (rows > 1) {
    const std::uint64_t at = header + (rows - 1) * stride;
    if (at + stride > input.kept) break;
    if (!trailer_row(input.data + at, stride)) break;
    --rows;
  }
  return rows;
}

}  // namespace layout_search
