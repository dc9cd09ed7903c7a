#include "probe/format_candidate.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "probe/column_stats.h"
#include "probe/image_score.h"
#include "varnik/message.h"

namespace {

// The most bytes of rows the image score looks at, and the fewest rows it
// judges by.
constexpr std::size_t kScoredBytes = 256 << 10;
constexpr std::size_t kStatisticRows = 512;
constexpr std::size_t kFewestRows = 16;
constexpr std::uint32_t kFewestColumns = 8;
// Above this, a stated image looks more like noise than like an image; and
// the statistics' best, scored alike, must score below it and at most this
// part of the stated image's score to overrule the header.
constexpr double kNoiseScore = 0.6;
constexpr double kClearlyBetter = 0.5;
// What is left of the statistics' confidence after a stated layout that
// checks out.
constexpr double kAfterStated = 0.1;

std::string samples_text(const Layout& layout) {
  std::string text =
      varnik::strprintf("%u-bit %ssamples", layout.bits, layout.signed_samples ? "signed " : "");
  if (layout.bpp == 2) text += layout.littleendian ? ", little-endian" : ", big-endian";
  return text;
}

// Where the stated layout contradicts a fact given on the command line, the
// fact in the command line's words; empty when none does.
std::string contradicted_fact(const FormatReading& r, const KnownFacts& known) {
  if (known.bpp != 0 && known.bpp != r.bpp) return varnik::strprintf("-bpp %u", known.bpp);
  if (known.byte_order != 0 && r.bpp == 2 && (known.byte_order == 1) != r.littleendian)
    return known.byte_order == 1 ? "-littleendian" : "-bigendian";
  if (known.width != 0 && known.width != r.width)
    return varnik::strprintf("-width %u", known.width);
  if (known.height != 0 && known.height != r.height &&
      std::uint64_t{known.height} != std::uint64_t{r.height} * r.slices)
    return varnik::strprintf("-height %u", known.height);
  if (known.headerskip_known && known.headerskip != r.headerskip)
    return varnik::strprintf("-headerskip %llu", static_cast<unsigned long long>(known.headerskip));
  if (known.rowskip_known && known.rowskip != r.rowskip)
    return varnik::strprintf("-rowskip %u", known.rowskip);
  return "";
}

// How little the rows of `layout` in the input's first bytes look like an
// image: differences between neighbours over those between samples far
// apart, far below 1 for an image, about 1 for noise. Two's complement
// samples are scored with their sign flipped, as gravlin -signed writes
// them, so that values about zero do not jump. Only rows that start at
// `from` or later are scored, so that two layouts are judged on the same
// bytes, not on a header that one takes for rows. None where there are too
// few rows or columns to judge by: in a narrow image, sensor noise outweighs
// what samples far apart differ.
std::optional<double> image_score_of(const ProbeInput& input, const Layout& layout,
                                     std::uint64_t from) {
  const std::uint64_t stride = layout.stride();
  if (stride == 0 || layout.width < kFewestColumns) return std::nullopt;
  std::uint64_t first = layout.headerskip;
  std::uint64_t rows_before = 0;
  if (from > first) {
    rows_before = (from - first + stride - 1) / stride;
    first += rows_before * stride;
  }
  // Within the first slice: slices alike would make samples a slice apart
  // look the same, as far apart as they are.
  const std::uint64_t slice_rows = layout.height / std::max<std::uint32_t>(layout.slices, 1);
  if (first >= input.kept || rows_before >= slice_rows) return std::nullopt;
  const std::uint64_t there = std::min<std::uint64_t>(input.kept - first, kScoredBytes);
  const std::size_t rows =
      static_cast<std::size_t>(std::min<std::uint64_t>(there / stride, slice_rows - rows_before));
  if (rows < kFewestRows) return std::nullopt;
  const std::uint8_t* rows_at = input.data + first;
  std::vector<std::uint8_t> flipped;
  if (layout.signed_samples) {
    flipped.assign(rows_at, rows_at + rows * stride);
    const std::size_t high = layout.bpp == 2 && layout.littleendian ? 1 : 0;
    for (std::size_t row = 0; row < rows; ++row) {
      for (std::size_t c = 0; c < layout.width; ++c)
        flipped[row * stride + c * layout.bpp + high] ^= 0x80;
    }
    rows_at = flipped.data();
  }
  const layout_search::ColumnStats stats =
      layout_search::column_stats(rows_at, 0, stride, std::min(rows, kStatisticRows));
  // Samples half the rows apart, and a third: a pattern that repeats (a
  // chessboard) may make one of these distances look like none.
  double best = 1.0;
  for (const std::size_t part : {std::size_t{2}, std::size_t{3}}) {
    const std::size_t far = (rows * stride / part) & ~std::size_t{1};
    best = std::min(best, layout_search::image_score(rows_at, 0, stride, rows, layout.width,
                                                     layout.bpp, layout.littleendian, far, stats, 0)
                              .score);
  }
  return best;
}

bool same_layout(const Layout& a, const Layout& b) {
  return std::tie(a.width, a.height, a.bpp, a.headerskip, a.rowskip) ==
             std::tie(b.width, b.height, b.bpp, b.headerskip, b.rowskip) &&
         (a.bpp == 1 || a.littleendian == b.littleendian);
}

}  // namespace

std::string stated_reason(const Layout& layout, const std::string& note,
                          std::uint64_t end_padding) {
  std::string reason = layout.format + ": " + samples_text(layout);
  if (layout.headerskip > 0)
    reason +=
        varnik::strprintf("; %llu-byte header", static_cast<unsigned long long>(layout.headerskip));
  if (layout.slices > 1)
    reason += varnik::strprintf("; %u slices of %u x %u", layout.slices, layout.width,
                                layout.height / layout.slices);
  if (layout.bottomfirst) reason += "; rows bottom first";
  if (layout.rowskip > 0)
    reason += varnik::strprintf("; %u byte%s of padding a row", layout.rowskip,
                                layout.rowskip == 1 ? "" : "s");
  if (layout.trailing < 0) {
    reason += "; the last row's padding is missing";
  } else if (static_cast<std::uint64_t>(layout.trailing) > end_padding) {
    const std::uint64_t after = static_cast<std::uint64_t>(layout.trailing) - end_padding;
    reason += varnik::strprintf("; %llu byte%s after the image",
                                static_cast<unsigned long long>(after), after == 1 ? "" : "s");
  }
  if (!note.empty()) reason += "; " + note;
  return reason;
}

StatedCheck check_stated(const ProbeInput& input, const FormatFound& found,
                         const KnownFacts& known) {
  StatedCheck check;
  if (found.format == nullptr) return check;
  check.format = found.format->name;
  const FormatReading& r = found.reading;
  if (r.verdict == FormatVerdict::Damaged) {
    check.doubt = r.why;
    return check;
  }
  if (r.verdict != FormatVerdict::Stated) return check;
  if (const std::string fact = contradicted_fact(r, known); !fact.empty()) {
    check.doubt = "it contradicts " + fact;
    return check;
  }
  // gravlin counts columns and rows in signed 32 bits.
  constexpr std::uint64_t kMostRows = 2147483647;
  if (r.width > kMostRows || std::uint64_t{r.height} * r.slices > kMostRows) {
    check.doubt = "it states more rows or columns than gravlin writes";
    return check;
  }
  Layout layout;
  layout.width = r.width;
  layout.height = r.height * r.slices;
  layout.slices = r.slices;
  layout.bpp = r.bpp;
  layout.littleendian = r.bpp == 2 && r.littleendian;
  layout.signed_samples = r.signed_samples;
  layout.bits = r.bits;
  layout.maxval = r.maxval;
  layout.headerskip = r.headerskip;
  layout.rowskip = r.rowskip;
  layout.bottomfirst = r.bottomfirst;
  layout.format = check.format;
  // The rows must lie in the input; only the last row's padding may be missing.
  const std::uint64_t rows_bytes = std::uint64_t{layout.height} * layout.stride();
  if (layout.headerskip > input.size ||
      rows_bytes - layout.rowskip > input.size - layout.headerskip) {
    check.doubt = "it states more rows than the file holds";
    return check;
  }
  layout.trailing = static_cast<std::int64_t>(input.size - layout.headerskip) -
                    static_cast<std::int64_t>(rows_bytes);
  layout.confidence = 1.0;
  layout.reason = stated_reason(layout, r.why, r.end_padding);
  // What cannot be judged is believed.
  check.image_score = image_score_of(input, layout, layout.headerskip).value_or(0.0);
  check.layout = layout;
  return check;
}

bool statistics_needed(const StatedCheck& check) {
  return !check.layout || check.image_score > kNoiseScore;
}

SearchResult with_stated(const ProbeInput& input, const StatedCheck& check, SearchResult statistics,
                         std::size_t top) {
  std::string doubt = check.doubt;
  // A stated image that looks like noise stands unless the statistics
  // find another layout that looks clearly more like an image.
  // Rows of a whole multiple of the stated stride, whatever their sample
  // size, read several stated rows at a time, which bears the stated layout
  // out rather than speaking against it.
  if (check.layout && check.image_score > kNoiseScore && !statistics.candidates.empty()) {
    const Layout& best = statistics.candidates.front();
    const std::uint64_t stated_stride = check.layout->stride();
    const bool several_rows = best.stride() > stated_stride && best.stride() % stated_stride == 0;
    const std::optional<double> other = image_score_of(input, best, check.layout->headerskip);
    if (!same_layout(best, *check.layout) && !several_rows && other && *other <= kNoiseScore &&
        *other <= kClearlyBetter * check.image_score)
      doubt = "its samples do not look like an image, and the bytes show another layout";
  }
  SearchResult result;
  if (check.layout && doubt.empty()) {
    result.candidates.push_back(*check.layout);
    for (Layout& l : statistics.candidates) {
      if (result.candidates.size() >= top) break;
      if (same_layout(l, *check.layout)) continue;
      l.confidence *= kAfterStated;
      result.candidates.push_back(std::move(l));
    }
    return result;
  }
  if (doubt.empty()) return statistics;
  const std::string words = check.format + " header not believed: " + doubt;
  for (Layout& l : statistics.candidates) l.reason += "; " + words;
  if (statistics.candidates.empty()) statistics.problem += "; " + words;
  return statistics;
}
