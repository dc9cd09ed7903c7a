#include "probe/whole_rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "probe/layout_limits.h"
#include "varnik/message.h"

namespace layout_search {
namespace {

// Rows, and samples a row, that the evidence for rows looks at, at most.
constexpr std::uint64_t kEvidenceRows = 64;
constexpr std::uint64_t kEvidenceColumns = 4096;
// Rows speak for themselves when they differ from the next row this much
// less than from it shifted by a sample or two, and this much less than
// samples far apart do. A row of a picture cut at a wrong width differs
// from the next as much shifted as not (0.96 and more, where true rows,
// even of a few rows, come to 0.8 or less).
constexpr double kRowDip = 0.9;
constexpr double kRowsApart = 0.6;
// Rows that fill the input and differ from the next row this much less than
// from it shifted show themselves however rough the picture: a rough row cut
// at a wrong width dips nowhere near so deep.
constexpr double kDeepRowDip = 0.6;
// A row of a picture cut at some width dips no lower than this.
constexpr double kCutRowDip = 0.95;
// Rows whose pattern, their mean difference taken out, differs less than
// this share from the next row's as from it shifted; and the least such
// pattern, against the spread, that speaks at all.
constexpr double kLevelDip = 0.5;
constexpr double kLevelPattern = 0.02;
// Rows that differ less than this many times what neighbours in a row do.
constexpr double kAsAlikeAsNeighbours = 3.0;
// Narrower rows of a smooth row cut short are that alike too, but not as
// alike as neighbours in a row.
constexpr std::uint32_t kNeighboursWidth = 32;
// Headers of this many bytes or more, and random bytes, which step from
// one to the next by 85 on average, by more than this.
constexpr std::size_t kFewestHeaderBytes = 8;
constexpr double kNoiseStep = 50.0;
// Padding of noise steps from row to row this many times what the image does.
constexpr double kRougherPadding = 2.0;
// Noise takes at least this share of the values random bytes as many take.
constexpr double kNoiseValues = 0.7;
// Text steps from one byte to the next by more than this on average.
constexpr double kTextStep = 8.0;
// The most rows, and the fewest samples a row, of rows that fill the input.
constexpr std::uint64_t kMostWholeRows = 32;
constexpr std::uint64_t kFewestWholeSamples = 16;
// A reading whose neighbours differ more than this against samples far
// apart is too rough to be a row of a picture, but for a coarse texture's
// (bricks, gravel) where no stride is sure; one this rough is noise's. A
// row between the two is trusted this much at most.
constexpr double kRoughestRow = 0.7;
constexpr double kNoisyRow = 0.95;
constexpr double kRoughRowConfidence = 0.05;
// A picture's row whose neighbours differ by less than this part of the
// spread of its samples is smooth.
constexpr double kSmoothRow = 0.35;
// The confidence of one row, which no lag can show; of a ramp; and how much
// less the candidates are trusted whose rows do not show themselves beside
// rows or a row that do.
constexpr double kOneRowConfidence = 0.45;
constexpr double kRampConfidence = 0.4;
constexpr double kUnshownTrust = 0.5;
// A reading this much of one value is a blank page's, with a little ink:
// its neighbours are alike at any width it is cut at, so that its
// smoothness speaks for one row no more than for the rows found.
constexpr double kBlankShare = 0.8;
// Rows found with less confidence than this are doubted.
constexpr double kUnsureRows = 0.1;
// Rows the same to the byte could as well be one row of a pattern.
constexpr double kIdenticalRowsConfidence = 0.5;
// The highest confidence of rows that fill the input, which are few.
constexpr double kWholeRowsConfidence = 0.85;
constexpr double kTrustedSamples = 1600.0;
constexpr double kTrustedRows = 8.0;

struct WholeReading {
  std::uint32_t bpp = 1;
  bool littleendian = false;
  std::vector<std::uint32_t> samples;
  double spread = 0.0;     // the mean difference of two samples anywhere
  double roughness = 1.0;  // neighbours' mean difference against the spread
};

// Sorts `values` from the least. Samples of one or two bytes, as a whole
// input's are, in two passes of a radix sort of 8 bits each, as they are
// many (every sample of the input) and a sort by comparisons of them took
// longer than the search of a short input's rows.
void sort_samples(std::vector<std::uint32_t>& values) {
  constexpr std::size_t kFewest = 256;  // fewer sort faster by comparisons
  const std::uint32_t largest = *std::max_element(values.begin(), values.end());
  if (values.size() < kFewest || largest > 0xffff) {
    std::sort(values.begin(), values.end());
    return;
  }
  std::vector<std::uint32_t> sorted(values.size());
  for (const unsigned shift : {0u, 8u}) {
    if (shift == 8 && largest <= 0xff) break;
    std::array<std::size_t, 256> at{};
    for (const std::uint32_t v : values) ++at[(v >> shift) & 0xff];
    std::size_t total = 0;
    for (std::size_t& start : at) total += std::exchange(start, total);
    for (const std::uint32_t v : values) sorted[at[(v >> shift) & 0xff]++] = v;
    values.swap(sorted);
  }
}

// The mean difference of two samples drawn anywhere (the Gini mean
// difference), from the samples sorted: what unrelated samples differ by.
double mean_spread(std::vector<std::uint32_t> values) {
  const std::size_t n = values.size();
  if (n < 2) return 0.0;
  sort_samples(values);
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    sum += (2.0 * static_cast<double>(i) - static_cast<double>(n) + 1.0) * values[i];
  return 2.0 * sum / (static_cast<double>(n) * static_cast<double>(n - 1));
}

WholeReading read_whole(const ProbeInput& input, std::uint32_t bpp, bool littleendian) {
  WholeReading r;
  r.bpp = bpp;
  r.littleendian = littleendian;
  const std::size_t n = input.kept / bpp;
  r.samples.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* at = input.data + i * bpp;
    if (bpp == 1) {
      r.samples[i] = at[0];
    } else {
      const unsigned high = littleendian ? at[1] : at[0];
      const unsigned low = littleendian ? at[0] : at[1];
      r.samples[i] = high << 8 | low;
    }
  }
  r.spread = mean_spread(r.samples);
  if (n < 2 || r.spread <= 0.0) return r;
  double steps = 0.0;
  for (std::size_t i = 0; i + 1 < n; ++i)
    steps += std::abs(static_cast<double>(r.samples[i + 1]) - r.samples[i]);
  r.roughness = steps / static_cast<double>(n - 1) / r.spread;
  return r;
}

// The readings of the whole input that what is known allows.
std::vector<WholeReading> whole_readings(const ProbeInput& input, const KnownFacts& known) {
  std::vector<WholeReading> readings;
  if (known.bpp != 2) readings.push_back(read_whole(input, 1, false));
  if (known.bpp != 1 && input.kept % 2 == 0) {
    if (known.byte_order != 1) readings.push_back(read_whole(input, 2, false));
    if (known.byte_order != 2) readings.push_back(read_whole(input, 2, true));
  }
  return readings;
}

// Whether the high byte of two-byte samples comes first: the byte that
// steps less from sample to sample, a carry at most, where the low byte
// takes the picture's grain. A byte that never changes is the high one (a
// narrow range) unless it is zero, which is the low one (samples scaled to
// all 16 bits, as a ramp over the whole range is), however smooth.
bool high_byte_first(const ProbeInput& input) {
  double steps[2] = {0.0, 0.0};
  for (std::size_t i = 0; i + 3 < input.kept; i += 2) {
    steps[0] += std::abs(input.data[i + 2] - input.data[i]);
    steps[1] += std::abs(input.data[i + 3] - input.data[i + 1]);
  }
  if (steps[0] == 0.0 && steps[1] != 0.0) return input.data[0] != 0;
  if (steps[1] == 0.0 && steps[0] != 0.0) return input.data[1] == 0;
  return steps[0] <= steps[1];
}

// The smoothest reading, two-byte samples in the order their bytes tell.
const WholeReading* smoothest(const ProbeInput& input, const std::vector<WholeReading>& readings) {
  const bool big_endian = high_byte_first(input);
  const WholeReading* best = nullptr;
  const WholeReading* other_order = nullptr;
  for (const WholeReading& r : readings) {
    if (r.bpp == 2 && r.littleendian == big_endian) {
      other_order = &r;
      continue;
    }
    if (r.spread <= 0.0) continue;
    if (best == nullptr || r.roughness < best->roughness) best = &r;
  }
  // The order that the bytes tell may be ruled out by what is known.
  if (best == nullptr && other_order != nullptr && other_order->spread > 0.0) best = other_order;
  return best;
}

// Whether the samples climb by one step throughout, wrapping at the top of
// a range of a power of two: a ramp, whose rows no stride can show, since
// it repeats at every wrap.
bool wrapping_ramp(const WholeReading& r) {
  const std::vector<std::uint32_t>& s = r.samples;
  if (s.size() < kFewestWholeSamples) return false;
  const std::int64_t step = static_cast<std::int64_t>(s[1]) - s[0];
  std::optional<std::int64_t> wrap;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    const std::int64_t d = static_cast<std::int64_t>(s[i + 1]) - s[i];
    if (d == step) continue;
    if (wrap && d != *wrap) return false;
    wrap = d;
  }
  if (step <= 0) return false;
  if (!wrap) return true;
  const auto range = static_cast<std::uint64_t>(step - *wrap);
  const std::uint32_t largest = *std::max_element(s.begin(), s.end());
  return std::has_single_bit(range) && range >= 256 && largest < range;
}

// The significant bits of two-byte samples by their largest: 10 to 15,
// else all 16, as the usual search counts them.
std::uint32_t bits_of(const WholeReading& r) {
  if (r.bpp == 1) return 8;
  const std::uint32_t largest = *std::max_element(r.samples.begin(), r.samples.end());
  const auto bits = static_cast<std::uint32_t>(std::bit_width(largest));
  return bits >= 10 && bits <= 15 ? bits : 16;
}

std::string samples_reason(const Layout& layout) {
  if (layout.bpp == 1) return "8-bit samples";
  return varnik::strprintf("%u-bit samples, %s byte first", layout.bits,
                           layout.littleendian ? "low" : "high");
}

Layout whole_layout(const WholeReading& r, std::uint64_t rows) {
  Layout layout;
  layout.bpp = r.bpp;
  layout.littleendian = r.littleendian;
  layout.width = static_cast<std::uint32_t>(r.samples.size() / rows);
  layout.height = static_cast<std::uint32_t>(rows);
  layout.bits = bits_of(r);
  return layout;
}

// The significant bits of the two-byte samples of `layout`, as `bits_of`
// counts them, its padding left out.
std::uint32_t bits_of_rows(const ProbeInput& input, const Layout& layout) {
  std::uint32_t largest = 0;
  for (std::uint64_t row = 0; row < layout.height; ++row) {
    for (std::uint64_t x = 0; x < layout.width; ++x)
      largest = std::max(largest, layout_sample(input, layout, row, x));
  }
  const auto bits = static_cast<std::uint32_t>(std::bit_width(largest));
  return bits >= 10 && bits <= 15 ? bits : 16;
}

// Rows of `stride` bytes, an odd number, of two-byte samples and a byte of
// padding, `rows` of them from the input's start: the high byte first that
// steps less from sample to sample within the rows (read whole, every
// other row pairs its bytes the other way round), its bits as the largest
// sample says.
Layout odd_rows_layout(const ProbeInput& input, std::uint64_t stride, std::uint64_t rows) {
  Layout layout;
  layout.bpp = 2;
  layout.width = static_cast<std::uint32_t>(stride / 2);
  layout.height = static_cast<std::uint32_t>(rows);
  layout.rowskip = 1;
  double steps[2] = {0.0, 0.0};
  for (std::uint64_t row = 0; row < rows; ++row) {
    const std::uint8_t* at = input.data + row * stride;
    for (std::uint64_t i = 0; i + 3 < 2 * layout.width; i += 2) {
      steps[0] += std::abs(at[i + 2] - at[i]);
      steps[1] += std::abs(at[i + 3] - at[i + 1]);
    }
  }
  layout.littleendian = steps[1] < steps[0];
  layout.bits = bits_of_rows(input, layout);
  return layout;
}

std::uint32_t noise_row_ends(const ProbeInput& input, const Layout& layout);

// The evidence for the rows of `layout`, their padding of noise left out:
// noise at the ends of a few rows, as far from the row below as from a
// sample beside it, would outweigh how alike the picture's rows are.
// (Zeros that pad every row are alike from row to row, as rows are.)
RowEvidence unpadded_evidence(const ProbeInput& input, Layout layout) {
  const std::uint32_t padding = noise_row_ends(input, layout);
  if (padding > layout.rowskip) {
    layout.width = static_cast<std::uint32_t>((layout.stride() - padding) / layout.bpp);
    layout.rowskip = padding;
  }
  return row_evidence(input, layout);
}

// The rows that fill the input exactly and show themselves best, with the
// evidence for them, in the reading that the input read as one row takes;
// the evidence with the rows' padding of noise left out, if
// `noise_left_out`.
std::optional<std::pair<Layout, RowEvidence>> best_whole_rows(const ProbeInput& input,
                                                              const KnownFacts& known,
                                                              const WholeReading& r,
                                                              bool noise_left_out = true) {
  auto evidence = [&](const Layout& layout) {
    return noise_left_out ? unpadded_evidence(input, layout) : row_evidence(input, layout);
  };
  std::optional<std::pair<Layout, RowEvidence>> best;
  {
    const std::uint64_t n = r.samples.size();
    // The most rows first: identical rows dip as deep at twice their stride.
    for (std::uint64_t rows = kMostWholeRows; rows >= 2; --rows) {
      if (n % rows != 0 || n / rows < kFewestWholeSamples) continue;
      if (known.height != 0 && rows != known.height) continue;
      if (known.width != 0 && n / rows != known.width) continue;
      const Layout layout = whole_layout(r, rows);
      const RowEvidence e = evidence(layout);
      if (!e.shown && e.dip >= kDeepRowDip) continue;
      if (!best || e.dip < best->second.dip) best = {{layout, e}};
    }
  }
  // Rows of an odd number of bytes hold two-byte samples and a byte of
  // padding at least: read whole, every other row's bytes pair wrongly.
  if (r.bpp == 2) {
    for (std::uint64_t rows = kMostWholeRows; rows >= 2; --rows) {
      const std::uint64_t stride = input.kept / rows;
      if (input.kept % rows != 0 || stride % 2 == 0 || stride / 2 < kFewestWholeSamples) continue;
      if (known.height != 0 && rows != known.height) continue;
      if (known.width != 0 && stride / 2 != known.width) continue;
      if (known.rowskip_known && known.rowskip % 2 == 0) continue;
      Layout layout = odd_rows_layout(input, stride, rows);
      if (known.byte_order != 0) layout.littleendian = known.byte_order == 1;
      const RowEvidence e = evidence(layout);
      if (!e.shown && e.dip >= kDeepRowDip) continue;
      if (!best || e.dip < best->second.dip) best = {{layout, e}};
    }
  }
  return best;
}

// Headers shorter than this are not looked past by the search for rows
// behind a header, which needs a header that stands apart from the rows.
constexpr std::uint64_t kShortHeader = 8;

// Where no rows fill the input: rows that fill it past a header of a few
// bytes (a length, a mark, a line's end), which puts every row a few bytes
// off any reading of the whole input. Of the cuts whose rows show
// themselves and are not narrow, the one whose rows dip deepest, with its
// header; none where no cut's rows show.
std::optional<std::pair<Layout, RowEvidence>> rows_past_short_header(const ProbeInput& input,
                                                                     const KnownFacts& known) {
  std::optional<std::pair<Layout, RowEvidence>> best;
  for (std::uint64_t header = 1; header < kShortHeader && header + 64 < input.kept; ++header) {
    const ProbeInput rest{input.data + header, input.kept - header, input.size - header};
    const std::vector<WholeReading> readings = whole_readings(rest, known);
    const WholeReading* one = smoothest(rest, readings);
    if (one == nullptr || one->roughness > kRoughestRow) continue;
    // Noise read a byte or more off, where a header's end is guessed, ends
    // most of the rows still: left out, it would leave them as alike as the
    // rows read at the right cut.
    auto rows = best_whole_rows(rest, known, *one, false);
    // Narrow rows of a pattern along one row show themselves past any cut.
    if (!rows || rows->first.width < kNeighboursWidth ||
        (best && rows->second.dip >= best->second.dip))
      continue;
    rows->first.headerskip = header;
    best = rows;
  }
  return best;
}

// The smallest number of bytes that the input repeats exactly, from the
// longest border of its bytes (the prefix function); 0 when it repeats
// nothing whole, or the whole input only.
std::size_t exact_period(const ProbeInput& input) {
  const std::size_t n = input.kept;
  if (n < 2) return 0;
  std::vector<std::size_t> border(n, 0);
  for (std::size_t i = 1; i < n; ++i) {
    std::size_t k = border[i - 1];
    while (k > 0 && input.data[i] != input.data[k]) k = border[k - 1];
    if (input.data[i] == input.data[k]) ++k;
    border[i] = k;
  }
  const std::size_t period = n - border[n - 1];
  return period < n && n % period == 0 ? period : 0;
}

// Rows the same to the byte that fill the input, at its smallest period, in
// the reading `r`: the bytes tell no more of them than that they repeat.
std::optional<Layout> identical_rows(const ProbeInput& input, const KnownFacts& known,
                                     const WholeReading& r) {
  const std::size_t period = exact_period(input);
  if (period == 0 || period % r.bpp != 0 || period / r.bpp < kFewestWholeSamples)
    return std::nullopt;
  const std::uint64_t rows = input.kept / period;
  if (known.height != 0 && rows != known.height) return std::nullopt;
  if (known.width != 0 && period / r.bpp != known.width) return std::nullopt;
  Layout layout = whole_layout(r, rows);
  layout.confidence = kIdenticalRowsConfidence;
  layout.reason = varnik::strprintf("rows repeat every %llu bytes, each the same to the byte; ",
                                    static_cast<unsigned long long>(period)) +
                  samples_reason(layout);
  return layout;
}

// The share of the samples of `r` that hold its commonest value.
double commonest_share(const WholeReading& r) {
  if (r.samples.empty()) return 0.0;
  std::vector<std::uint32_t> values = r.samples;
  sort_samples(values);
  std::size_t most = 0;
  for (std::size_t i = 0, j = 0; i < values.size(); i = j) {
    while (j < values.size() && values[j] == values[i]) ++j;
    most = std::max(most, j - i);
  }
  return static_cast<double>(most) / static_cast<double>(values.size());
}

// Whether `b` is of a text header: printable or white space.
bool text_byte(std::uint8_t b) {
  return b == '\t' || b == '\n' || b == '\r' || (b >= 32 && b < 127);
}

// Whether the `n` bytes at `h` are text: of text bytes, and stepping from
// one to the next far more than a smooth picture does.
bool text_bytes(const std::uint8_t* h, std::size_t n) {
  if (n < 2 || !std::all_of(h, h + n, text_byte)) return false;
  double steps = 0.0;
  for (std::size_t i = 0; i + 1 < n; ++i) steps += std::abs(h[i + 1] - h[i]);
  return steps > kTextStep * static_cast<double>(n - 1);
}

// Whether the padding of `layout` is what padding is and image bytes are
// not: the same bytes in every row, or noise from row to row in both
// parities of its bytes (a picture's low bytes alone may be that rough),
// and far rougher than the image's bytes are from row to row.
bool padding_stands_apart(const ProbeInput& input, const Layout& layout) {
  if (layout.rowskip == 0) return false;
  const std::uint64_t stride = layout.stride();
  const std::uint64_t image = stride - layout.rowskip;
  double steps[2] = {0.0, 0.0};
  std::uint64_t counts[2] = {0, 0};
  double image_steps = 0.0;
  std::uint64_t image_count = 0;
  for (std::uint64_t row = 0; row + 1 < layout.height; ++row) {
    const std::uint64_t start = layout.headerskip + row * stride;
    if (start + 2 * stride > input.kept) break;
    for (std::uint64_t j = 0; j < stride; ++j) {
      const int step = std::abs(input.data[start + j] - input.data[start + stride + j]);
      if (j < image) {
        image_steps += step;
        ++image_count;
      } else {
        steps[(start + j) % 2] += step;
        ++counts[(start + j) % 2];
      }
    }
  }
  if (counts[0] + counts[1] == 0) return false;
  if (steps[0] + steps[1] == 0.0) return true;
  const double image_step = image_count > 0 ? image_steps / static_cast<double>(image_count) : 0.0;
  for (int parity = 0; parity < 2; ++parity) {
    if (counts[parity] == 0) continue;
    const double step = steps[parity] / static_cast<double>(counts[parity]);
    if (step <= kNoiseStep || step <= kRougherPadding * image_step) return false;
  }
  return true;
}

// The first of the kEvidenceRows rows of `layout` whose samples step
// most from one to the next along the rows: where a page's ink is, which
// its blank top does not show.
std::uint64_t busiest_rows(const ProbeInput& input, const Layout& layout) {
  const std::uint64_t stride = layout.stride();
  if (stride == 0 || layout.headerskip >= input.kept) return 0;
  const std::uint64_t held =
      std::min<std::uint64_t>(layout.height, (input.kept - layout.headerskip) / stride);
  if (held <= kEvidenceRows) return 0;
  const std::uint64_t width = std::min<std::uint64_t>(layout.width, kEvidenceColumns);
  std::vector<double> steps(held, 0.0);
  for (std::uint64_t y = 0; y < held; ++y) {
    std::uint32_t last = layout_sample(input, layout, y, 0);
    for (std::uint64_t x = 1; x < width; ++x) {
      const std::uint32_t v = layout_sample(input, layout, y, x);
      steps[y] += std::abs(static_cast<double>(v) - last);
      last = v;
    }
  }
  double sum = std::accumulate(steps.begin(), steps.begin() + kEvidenceRows, 0.0);
  double most = sum;
  std::uint64_t busiest = 0;
  for (std::uint64_t y = kEvidenceRows; y < held; ++y) {
    sum += steps[y] - steps[y - kEvidenceRows];
    if (sum > most) {
      most = sum;
      busiest = y + 1 - kEvidenceRows;
    }
  }
  return busiest;
}

// Rows as alike as neighbours within the input read as one row (of
// `roughness`) are so too: a row cut at a wrong width makes rows far less
// alike than neighbours are, where the rows are not a few samples long.
bool shows_itself(const ProbeInput& input, const Layout& layout, double roughness) {
  if (layout.mosaic || header_stands_apart(input, layout) || padding_stands_apart(input, layout))
    return true;
  auto shown = [&](const RowEvidence& e) {
    return e.dip < kCutRowDip || e.level_dip < kLevelDip ||
           e.apart < (layout.width >= kNeighboursWidth ? kAsAlikeAsNeighbours : 1.0) * roughness;
  };
  if (shown(row_evidence(input, layout))) return true;
  // A page blank at the top shows its rows where its ink is.
  const std::uint64_t busiest = busiest_rows(input, layout);
  return busiest > 0 && shown(row_evidence_from(input, layout, busiest));
}

// The zero bytes that end every row of `layout`, in whole samples, up to
// half the row; 0 where there are none. A frame a few dozen samples wide
// may be padded by a third of its row or more, as the readings allow.
std::uint32_t zero_row_ends(const ProbeInput& input, const Layout& layout) {
  const std::uint64_t stride = layout.stride();
  const std::uint64_t most = std::min<std::uint64_t>(kLongestPadding, stride / 2);
  std::uint64_t zeros = 0;
  while (zeros < most) {
    bool all = true;
    for (std::uint64_t row = 0; row < layout.height && all; ++row)
      all = input.data[(row + 1) * stride - 1 - zeros] == 0;
    if (!all) break;
    ++zeros;
  }
  // The byte an odd stride of two-byte samples leaves over ends the
  // padding; the rest is whole samples.
  const std::uint64_t odd = stride % layout.bpp;
  if (zeros < odd) return 0;
  return static_cast<std::uint32_t>(zeros - (zeros - odd) % layout.bpp);
}

// The bytes of noise that end every row of `layout`, in whole samples
// (and the byte an odd stride leaves over), where they are few beside the
// row; 0 where there are none. A byte of
// padding of noise differs from the byte below it and from the same byte
// of the sample before it as random bytes do, and the image's last sample
// is smooth in its high byte (its low byte may be as rough as noise). A few
// rows give only a few such differences a byte, some of which come out
// small by chance: the padding is judged on its bytes together, each of
// them only far from smooth.
std::uint32_t noise_row_ends(const ProbeInput& input, const Layout& layout) {
  // A byte of noise whose differences come out this small on average is
  // rare, even over two rows.
  constexpr double kFarFromSmooth = 12.0;
  const std::uint64_t stride = layout.stride();
  const std::uint64_t rows = layout.height;
  const std::uint64_t bpp = layout.bpp;
  if (rows < 2 || layout.headerskip + rows * stride > input.kept || stride < 2 * bpp) return 0;
  const std::uint8_t* data = input.data + layout.headerskip;
  // Read as signed bytes where they are far smoother so: signed samples
  // about zero flip between high bytes near 0 and near 255, which read
  // as signed are smooth, as noise is neither way.
  constexpr double kSignedSmoother = 0.5;
  auto step = [&](std::uint64_t j) {
    double sums[2] = {0.0, 0.0};
    for (std::uint64_t row = 0; row < rows; ++row) {
      const std::uint8_t* at = data + row * stride + j;
      const std::uint8_t before = at[-static_cast<std::ptrdiff_t>(bpp)];
      sums[0] += std::abs(at[0] - before);
      sums[1] += std::abs((at[0] ^ 0x80) - (before ^ 0x80));
      if (row + 1 < rows) {
        sums[0] += std::abs(at[0] - at[stride]);
        sums[1] += std::abs((at[0] ^ 0x80) - (at[stride] ^ 0x80));
      }
    }
    return (sums[1] < kSignedSmoother * sums[0] ? sums[1] : sums[0]) /
           static_cast<double>(2 * rows - 1);
  };
  const std::uint64_t high = bpp == 2 && layout.littleendian ? 1 : 0;
  const std::uint64_t most = std::min<std::uint64_t>(kLongestPadding, stride / 4);
  // The byte that an odd stride of two-byte samples leaves over is the
  // padding's last, whatever the rest.
  const std::uint64_t odd = stride % bpp;
  double sum = odd != 0 ? step(stride - 1) : 0.0;
  if (odd != 0 && sum <= kFarFromSmooth) return 0;
  std::uint64_t noise = odd;
  // The smoothest byte of each sample of the run, nearest the image last.
  std::vector<double> smoothest;
  while (noise + bpp <= most) {
    const std::uint64_t first = stride - noise - bpp;
    double sample = 0.0;
    double least = 0.0;
    bool rough = true;
    for (std::uint64_t k = 0; k < bpp; ++k) {
      const double s = step(first + k);
      sample += s;
      least = k == 0 ? s : std::min(least, s);
      rough = rough && s > kFarFromSmooth;
    }
    if (!rough) break;
    sum += sample;
    noise += bpp;
    smoothest.push_back(least);
  }
  // A rough picture's last columns pass for noise too, though far smoother
  // than noise: the run gives them back to the image, where a sample far
  // smoother than noise shows where it ends.
  const bool ended = noise + bpp <= most;
  bool trimmed = false;
  while (noise > odd && smoothest.back() < kNoiseStep / kRougherPadding) {
    for (std::uint64_t k = 0; k < bpp; ++k) sum -= step(stride - noise + k);
    noise -= bpp;
    smoothest.pop_back();
    trimmed = true;
  }
  if (noise == 0 || (!ended && !trimmed)) return 0;
  // The run ends at the image's last sample, smooth in its high byte.
  if (step(stride - noise - bpp + high) > kNoiseStep / kRougherPadding) return 0;
  // Random bytes step by 85 on average, give or take 60: over many rows
  // the mean of noise comes near that, where a rough picture's stays short.
  constexpr double kRandomStep = 85.3;
  constexpr double kRandomStepSpread = 60.3;
  const double differences = static_cast<double>(noise * (2 * rows - 1));
  if (sum / static_cast<double>(noise) <=
      std::max(kNoiseStep, kRandomStep - 3.0 * kRandomStepSpread / std::sqrt(differences)))
    return 0;
  // Noise takes about as many values as random bytes do; samples about
  // zero in a picture's rough background, signed, flip between a few high
  // bytes, however far they step.
  std::array<bool, 256> seen{};
  for (std::uint64_t row = 0; row < rows; ++row) {
    for (std::uint64_t j = stride - noise; j < stride; ++j) seen[data[row * stride + j]] = true;
  }
  const auto bytes = static_cast<double>(rows * noise);
  const double random_values = 256.0 * (1.0 - std::pow(1.0 - 1.0 / 256.0, bytes));
  if (static_cast<double>(std::count(seen.begin(), seen.end(), true)) <
      kNoiseValues * random_values)
    return 0;
  return static_cast<std::uint32_t>(noise);
}

}  // namespace

bool header_stands_apart(const ProbeInput& input, const Layout& layout) {
  if (layout.headerskip < kFewestHeaderBytes || layout.headerskip > input.kept) return false;
  const std::uint8_t* h = input.data;
  const auto n = static_cast<std::size_t>(layout.headerskip);
  if (std::all_of(h, h + n, [](std::uint8_t b) { return b == 0; })) return true;
  if (text_bytes(h, n)) return true;
  double steps[2] = {0.0, 0.0};  // to the next byte but one, in each parity
  for (std::size_t i = 0; i + 2 < n; ++i) steps[i % 2] += std::abs(h[i + 2] - h[i]);
  return std::min(steps[0], steps[1]) > kNoiseStep * static_cast<double>((n - 2) / 2);
}

RowEvidence row_evidence(const ProbeInput& input, const Layout& layout) {
  return row_evidence_from(input, layout, 0);
}

RowEvidence row_evidence_from(const ProbeInput& input, const Layout& layout, std::uint64_t first) {
  RowEvidence e;
  const std::uint64_t stride = layout.stride();
  if (layout.height < 2 || layout.width < 5 || stride == 0 || layout.headerskip >= input.kept)
    return e;
  // A last row short of its padding holds its samples still.
  const std::uint64_t short_of =
      layout.trailing < 0 ? static_cast<std::uint64_t>(-layout.trailing) : 0;
  const std::uint64_t held =
      std::min<std::uint64_t>(layout.height, (input.kept - layout.headerskip + short_of) / stride);
  const std::uint64_t width = std::min<std::uint64_t>(layout.width, kEvidenceColumns);
  // Rows of one value (a black top) tell nothing: the evidence starts at
  // the first row that varies or differs from them.
  const std::uint32_t flat = layout_sample(input, layout, 0, 0);
  std::uint64_t top = std::min(first, held);
  for (bool same = true; same && top + 2 < held; top += same) {
    for (std::uint64_t x = 0; x < width && same; ++x)
      same = layout_sample(input, layout, top, x) == flat;
  }
  if (top + 2 > held) return e;
  const std::uint64_t rows = std::min(held - top, kEvidenceRows);
  std::vector<std::uint32_t> grid(rows * width);
  for (std::uint64_t y = 0; y < rows; ++y) {
    for (std::uint64_t x = 0; x < width; ++x)
      grid[y * width + x] = layout_sample(input, layout, top + y, x);
  }
  // Rows against the next row shifted by `shift` samples.
  auto apart_by = [&](std::int64_t shift) {
    double sum = 0.0;
    std::uint64_t count = 0;
    const auto w = static_cast<std::int64_t>(width);
    for (std::uint64_t y = 0; y + 1 < rows; ++y) {
      for (std::int64_t x = std::max<std::int64_t>(0, -shift); x < std::min(w, w - shift); ++x) {
        sum += std::abs(static_cast<double>(grid[y * width + static_cast<std::uint64_t>(x)]) -
                        grid[(y + 1) * width + static_cast<std::uint64_t>(x + shift)]);
        ++count;
      }
    }
    return count == 0 ? 0.0 : sum / static_cast<double>(count);
  };
  const double next = apart_by(0);
  const double shifted = (apart_by(-2) + apart_by(-1) + apart_by(1) + apart_by(2)) / 4.0;
  // Each pair of rows' mean difference, taken out for the level dip.
  std::vector<double> level(rows - 1, 0.0);
  for (std::uint64_t y = 0; y + 1 < rows; ++y) {
    double sum = 0.0;
    for (std::uint64_t x = 0; x < width; ++x)
      sum += static_cast<double>(grid[(y + 1) * width + x]) - grid[y * width + x];
    level[y] = sum / static_cast<double>(width);
  }
  auto level_apart_by = [&](std::int64_t shift) {
    double sum = 0.0;
    std::uint64_t count = 0;
    const auto w = static_cast<std::int64_t>(width);
    for (std::uint64_t y = 0; y + 1 < rows; ++y) {
      for (std::int64_t x = std::max<std::int64_t>(0, -shift); x < std::min(w, w - shift); ++x) {
        sum += std::abs(
            static_cast<double>(grid[(y + 1) * width + static_cast<std::uint64_t>(x + shift)]) -
            grid[y * width + static_cast<std::uint64_t>(x)] - level[y]);
        ++count;
      }
    }
    return count == 0 ? 0.0 : sum / static_cast<double>(count);
  };
  const double level_shifted =
      (level_apart_by(-2) + level_apart_by(-1) + level_apart_by(1) + level_apart_by(2)) / 4.0;
  const double spread = mean_spread(grid);
  if (spread <= 0.0) return e;  // flat: no rows to tell
  e.dip = shifted > 0.0 ? next / shifted : 1.0;
  e.apart = next / spread;
  // A level shift alone (a ramp cut at any width) leaves nothing to dip.
  if (level_shifted > kLevelPattern * spread) e.level_dip = level_apart_by(0) / level_shifted;
  e.shown = e.dip < kRowDip && e.apart < kRowsApart;
  return e;
}

SearchResult with_noise_padding(const ProbeInput& input, const KnownFacts& known,
                                SearchResult found, std::size_t top) {
  // A width or padding given stays as it is.
  if (found.candidates.empty() || known.width != 0 || known.rowskip_known) return found;
  const Layout& best = found.candidates.front();
  // Padding that the search found is its first bytes of noise at most: a
  // byte of noise may now and then pass for a picture's.
  if (best.trailing != 0 || best.slices > 1 || best.mosaic || best.height < 2 ||
      best.height >= kMostWholeRows)
    return found;
  const std::uint32_t padding = noise_row_ends(input, best);
  if (padding <= best.rowskip) return found;
  Layout padded = best;
  padded.rowskip = padding;
  padded.width = static_cast<std::uint32_t>((best.stride() - padding) / best.bpp);
  found.candidates.insert(found.candidates.begin(), padded);
  if (found.candidates.size() > top) found.candidates.resize(top);
  return found;
}

bool zeros_at_one_place_a_stride(const ProbeInput& input, std::uint64_t stride) {
  constexpr std::uint64_t kFewestStrides = 8;
  constexpr std::uint64_t kFewestZeros = 2;
  if (stride < 2 * kFewestZeros || input.kept < kFewestStrides * stride) return false;
  // Each stride in turn, its bytes against the places they fall at.
  std::vector<std::uint8_t> zero(stride, 1);
  for (std::uint64_t start = 0; start < input.kept; start += stride) {
    const std::uint8_t* at = input.data + start;
    const std::uint64_t n = std::min(stride, input.kept - start);
    for (std::uint64_t k = 0; k < n; ++k) zero[k] &= at[k] == 0 ? 1 : 0;
  }
  const auto zeros = static_cast<std::uint64_t>(std::count(zero.begin(), zero.end(), 1));
  if (zeros < kFewestZeros || 2 * zeros > stride) return false;
  // The longest run of them, round the end of the stride too.
  std::uint64_t run = 0;
  std::uint64_t longest = 0;
  for (std::uint64_t k = 0; k < 2 * stride && longest < kFewestZeros; ++k) {
    run = zero[k % stride] ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest >= kFewestZeros;
}

std::uint32_t padding_ending_rows(const ProbeInput& input, const Layout& layout) {
  const std::uint64_t header = layout.headerskip;
  if (header + layout.height * layout.stride() > input.kept) return 0;
  const ProbeInput rest{input.data + header, input.kept - header, input.size - header};
  Layout rows = layout;
  rows.headerskip = 0;
  const std::uint32_t zeros = zero_row_ends(rest, rows);
  return zeros != 0 ? zeros : noise_row_ends(rest, rows);
}

bool rows_show_over(const ProbeInput& input, const Layout& rows, const Layout& other) {
  if (other.mosaic) return false;
  const RowEvidence ours = row_evidence(input, rows);
  const RowEvidence theirs = row_evidence(input, other);
  return (ours.shown && !theirs.shown) || (ours.dip < kRowDip && theirs.dip >= kCutRowDip);
}

namespace {

// The candidates `first` before those `found`, which are trusted less
// behind them, `top` in all; `found` alone where there are none first.
SearchResult first_then(const SearchResult& found, const std::vector<Layout>& first,
                        std::size_t top) {
  if (first.empty()) return found;
  SearchResult result;
  for (const Layout& layout : first) {
    if (result.candidates.size() < top) result.candidates.push_back(layout);
  }
  for (Layout layout : found.candidates) {
    if (result.candidates.size() >= top) break;
    layout.confidence *= kUnshownTrust;
    result.candidates.push_back(layout);
  }
  return result;
}

// Whether the first `header` bytes of the input, read as the samples of
// `one`, step from sample to sample as the rest do: the picture's own
// bytes, with no change where the header would end, not a header of its
// own kind (text, zeros, noise or fields), which steps unlike the picture.
bool header_continues_row(const ProbeInput& input, const WholeReading& one, std::uint64_t header) {
  // Text, before the zeros, spaces or line ends that may pad it, steps far
  // from byte to byte, as a dark picture of bytes all of text's range does
  // not.
  if (header > input.kept) return false;
  const std::uint8_t* h = input.data;
  const auto filler = [](std::uint8_t b) { return b == 0 || b == ' ' || b == '\n' || b == '\r'; };
  auto text_end = static_cast<std::size_t>(header);
  while (text_end > 0 && filler(h[text_end - 1])) --text_end;
  if (text_bytes(h, text_end)) return false;
  const std::size_t n = static_cast<std::size_t>(header / one.bpp);
  const std::vector<std::uint32_t>& s = one.samples;
  if (header < kFewestHeaderBytes || n + 2 > s.size()) return false;
  // Zeros running on in it are a header's fields or padding, or rows'
  // padding, where a picture's row steps on.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (s[i] == 0 && s[i + 1] == 0) return false;
  }
  const auto steps = [&s](std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i + 1 < to; ++i)
      sum += std::abs(static_cast<double>(s[i + 1]) - s[i]);
    return sum / static_cast<double>(to - from - 1);
  };
  const double own = steps(0, n);
  const double rest = steps(n, s.size());
  constexpr double kStepRatio = 2.0;
  return own > 0.0 && rest > 0.0 && own < kStepRatio * rest && rest < kStepRatio * own;
}

}  // namespace

SearchResult with_whole_rows(const ProbeInput& input, const KnownFacts& known, SearchResult found,
                             std::size_t top, bool sure, bool short_headers) {
  if (input.kept != input.size || top == 0) return found;
  if (known.headerskip_known && known.headerskip != 0) return found;
  if (known.rowskip_known && known.rowskip != 0) return found;
  const std::vector<WholeReading> readings = whole_readings(input, known);
  const WholeReading* one = smoothest(input, readings);
  if (one == nullptr) return found;
  const Layout* best = found.candidates.empty() ? nullptr : &found.candidates.front();
  // A rough reading may be one row of a coarse texture only where no
  // stride was found surely: a few hundred bytes of it show no stride
  // that stands, but rows of its pattern at its period.
  const bool rough = one->roughness > kRoughestRow;
  if (rough && (one->roughness > kNoisyRow || (best != nullptr && best->confidence >= kUnsureRows)))
    return found;
  const bool ramp = wrapping_ramp(*one);
  const bool one_allowed = (known.height == 0 || known.height == 1) &&
                           (known.width == 0 || known.width == one->samples.size());
  const std::optional<Layout> identical = identical_rows(input, known, *one);
  // Rows the same to the byte, filling the input, are the input's own
  // period; a stride found with a header or bytes after its rows only
  // comes near it (a ramp's wrap).
  const bool identical_first =
      identical && (best == nullptr || best->stride() != identical->stride() ||
                    best->headerskip != 0 || best->height != identical->height);

  std::vector<Layout> first;  // the candidates that go before the rest
  if (ramp && one_allowed) {
    Layout row = whole_layout(*one, 1);
    row.confidence = kRampConfidence;
    row.reason =
        "one row: a ramp that wraps at the top of its range repeats at every wrap, "
        "which rows cannot be told from; " +
        samples_reason(row);
    first.push_back(row);
    if (identical_first) first.push_back(*identical);
  } else if (identical_first) {
    first.push_back(*identical);
  } else if (sure) {
    return found;
  } else {
    // Rows of a pattern that repeats along one row (bricks, a weave) show
    // themselves at its period, wherever they start: narrow rows the search
    // is unsure of, behind bytes that are no header's or followed by bytes,
    // are no better than one row.
    const bool framed =
        best != nullptr &&
        (best->confidence >= kUnsureRows || best->width >= kNeighboursWidth ||
         ((best->headerskip == 0 || header_stands_apart(input, *best)) && best->trailing <= 0));
    // A coarse texture's row shows rows at its pattern's period as any
    // row does, but nothing else: one row, little trusted, unless framed,
    // or unless rows that fill the input dip far deeper than a row cut at
    // a wrong width does (a rough picture of a few rows).
    std::optional<std::pair<Layout, RowEvidence>> rows = best_whole_rows(input, known, *one);
    if (rough && !(rows && rows->second.dip < kDeepRowDip)) {
      // Nor where the zeros of its padding lie at one place a stride.
      if (!one_allowed || (framed && shows_itself(input, *best, one->roughness)) ||
          (best != nullptr && zeros_at_one_place_a_stride(input, best->stride())))
        return found;
      Layout row = whole_layout(*one, 1);
      row.confidence =
          kRoughRowConfidence * (kNoisyRow - one->roughness) / (kNoisyRow - kRoughestRow);
      row.reason = "one row: no stride shows rows; " + samples_reason(row);
      first.push_back(row);
      return first_then(found, first, top);
    }
    // Unless its rows leave a header and bytes after them, or a header of
    // bytes that are no header's kind (the picture's own), and rows that
    // fill the input show themselves where its rows do not: a picture's
    // black top passes for a header of zeros, a coarse texture's grain for
    // narrow rows anywhere.
    const bool filled_over = rows && best != nullptr && best->headerskip > 0 &&
                             (best->trailing > 0 || !header_stands_apart(input, *best)) &&
                             best->slices == 1 && rows_show_over(input, rows->first, *best);
    // Nor where its rows make a few slices, each a whole number of rows
    // that fill the input, and those rows, not a whole number of its own,
    // show themselves where its own do not: rows some apart are alike at
    // any width they are cut at. (Rows a whole number of its own long are
    // its own read a few at a time, and show themselves as well.)
    const bool sliced_over =
        rows && best != nullptr && best->slices > 1 && !best->mosaic &&
        std::uint64_t{best->height / best->slices} * best->stride() % rows->first.stride() == 0 &&
        rows->first.stride() % best->stride() != 0 && rows_show_over(input, rows->first, *best);
    // Nor where no rows fill the input and its header is of the bytes of a
    // smooth row, stepping as the rest do: one row of a picture, cut into
    // rows behind a part of itself, shows rows wherever the cut falls.
    const bool behind_picture = !rows && one_allowed && one->roughness < kSmoothRow &&
                                best != nullptr && best->headerskip > 0 && best->slices == 1 &&
                                !best->mosaic && !header_stands_apart(input, *best) &&
                                header_continues_row(input, *one, best->headerskip);
    if (framed && shows_itself(input, *best, one->roughness) && !filled_over && !sliced_over &&
        !behind_picture)
      return found;
    if (!rows && short_headers && !known.headerskip_known)
      rows = rows_past_short_header(input, known);
    if (rows) {
      Layout layout = rows->first;
      const std::uint64_t header = layout.headerskip;
      const double samples = static_cast<double>(layout.width) * layout.height;
      layout.confidence = kWholeRowsConfidence *
                          std::clamp((kRowDip - rows->second.dip) / 0.4, 0.0, 1.0) *
                          std::min(1.0, samples / kTrustedSamples) *
                          std::min(1.0, std::sqrt(layout.height / kTrustedRows));
      auto reason_of = [&](const Layout& l) {
        std::string reason =
            varnik::strprintf("rows repeat every %llu bytes and fill the input%s; ",
                              static_cast<unsigned long long>(l.stride()),
                              header > 0 ? " after the header" : "") +
            samples_reason(l);
        if (header > 0)
          reason +=
              varnik::strprintf("; %llu-byte header", static_cast<unsigned long long>(header));
        return reason;
      };
      // Zeros that end every row are padding first, then image (a black
      // border beside them would look the same); so is noise.
      const std::uint32_t padding = padding_ending_rows(input, layout);
      layout.reason = reason_of(layout);
      if (padding > layout.rowskip) {
        Layout padded = layout;
        padded.rowskip = padding;
        padded.width = static_cast<std::uint32_t>((layout.stride() - padding) / layout.bpp);
        // The bits are the image's, the padding left out.
        if (padded.bpp == 2) padded.bits = bits_of_rows(input, padded);
        padded.reason = reason_of(padded) + varnik::strprintf("; %u byte%s of padding a row",
                                                              padding, padding == 1 ? "" : "s");
        first.push_back(padded);
      }
      first.push_back(layout);
    } else if (one_allowed &&
               (best == nullptr || !zeros_at_one_place_a_stride(input, best->stride())) &&
               !(framed && commonest_share(*one) >= kBlankShare)) {
      Layout row = whole_layout(*one, 1);
      row.confidence = kOneRowConfidence * (1.0 - one->roughness / kRoughestRow);
      row.reason = "one row: no stride shows rows; " + samples_reason(row);
      first.push_back(row);
    }
  }
  return first_then(found, first, top);
}

}  // namespace layout_search
