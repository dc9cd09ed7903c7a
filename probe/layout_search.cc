#include "probe/layout_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <utility>

#include "probe/candidate.h"
#include "probe/carries.h"
#include "probe/column_stats.h"
#include "probe/confidence.h"
#include "probe/doubled_bytes.h"
#include "probe/header_ends.h"
#include "probe/header_search.h"
#include "probe/header_text.h"
#include "probe/image_end.h"
#include "probe/image_score.h"
#include "probe/lag_profile.h"
#include "probe/layout_limits.h"
#include "probe/mosaic.h"
#include "probe/readings.h"
#include "probe/stride_candidates.h"
#include "probe/trailer_start.h"
#include "probe/volume.h"
#include "probe/whole_rows.h"
#include "probe/zero_rows.h"
#include "varnik/message.h"

namespace layout_search {
namespace {

// Whether the `count` bytes from `from` on are all zero.
bool all_zero(const std::uint8_t* from, std::uint64_t count) {
  return std::all_of(from, from + count, [](std::uint8_t b) { return b == 0; });
}

// Whether two layouts read the same samples from the same bytes.
bool same_rows(const Layout& a, const Layout& b) {
  return std::tie(a.width, a.height, a.bpp, a.littleendian, a.headerskip, a.rowskip) ==
         std::tie(b.width, b.height, b.bpp, b.littleendian, b.headerskip, b.rowskip);
}

constexpr std::size_t kMaxLag = 32768;
// Instruments' frames are of round widths, powers of two of at least this.
constexpr std::uint32_t kLeastRoundWidth = 32;
constexpr std::size_t kLagPositions = 16384;
constexpr std::size_t k16BitPositions = 4096;
constexpr std::size_t kInkPositions = 2048;
// The bytes at the start that may be header, which the stretch where the
// picture is leaves out.
constexpr std::size_t kHeaderRoom = 8192;
// Bytes of rows that the column statistics look at, at most.
constexpr std::size_t kStatisticBytes = 1 << 20;
constexpr std::size_t kStatisticRows = 512;
// Above this, what a reading of two-byte samples takes for the high bytes
// is as rough as the low bytes: true high bytes are far smoother.
constexpr double kEvenBytes = 0.75;
// How much less likely a reading of two-byte samples is whose bytes are a
// mask's, 0 and 255 only: enough that it never passes the one-byte reading.
constexpr double kTwoLevelPairs = 1.0;
// Below this share of carries where the high byte steps by one, the low
// byte is a sample of its own: true samples of 10 bits or more carry in a
// tenth of such steps or more, one-byte pairs in a fortieth or fewer.
constexpr double kFewCarries = 0.04;
// How much less likely a mosaic is whose rows end inside a cell.
constexpr double kOddMosaic = 0.02;
// How much likelier a layout is whose rows fill the input exactly.
constexpr double kWholeFileBonus = 0.03;
// How much less likely a layout is whose header does not end where a
// header would.
constexpr double kHeaderEndPenalty = 0.03;
// How much likelier a stride is whose rows start where the header's
// padding ends.
constexpr double kPaddingEndBonus = 0.06;
// How much likelier a stride is whose rows show a seam, at most, and the
// contrast of a seam that counts in full.
constexpr double kSeamWeight = 0.1;
constexpr double kFullSeam = 8.0;
// How much likelier rows that start where their padding says are when bytes
// unlike them follow them: the input's end does not tell where they start.
constexpr double kStructureTrailer = 0.03;
// A seam at least this share of the sharpest is about as sharp.
constexpr double kAsSharp = 0.9;
// The best strides whose neighbours are scored too, and how far they reach.
constexpr std::size_t kStridesBeside = 2;
constexpr std::size_t kBeside = 4;
// The best strides among which those whose rows end across byte pairs have
// the strides beside them scored too.
constexpr std::size_t kSplitJudged = 12;
// How much less likely are rows whose padding comes again inside them.
constexpr double kPaddingRepeated = 0.05;
// How much less likely one-byte samples are that come in equal pairs: two-
// byte samples that hold one byte twice (v x 257), read a byte at a time.
constexpr double kDoubledOneByte = 0.2;
// How far from the best strides a lag is looked at for its seam alone, and
// how strong, and how much stronger than the best stride's, its seam must be
// to be scored.
constexpr std::size_t kSeamReach = 24;
constexpr double kStrongSeam = 4.0;
constexpr double kSeamGain = 2.0;
// A best score above this is no image; for a stride that dips alone, above
// the second.
constexpr double kLargestScore = 0.9;
constexpr double kLoneLargestScore = 0.75;
// A first candidate below this leaves room for rows that the runs of zeros
// padding them show.
constexpr double kPaddedSureEnough = 0.5;
// Rows whose padding a run of columns zero in every row shows are this
// likely at least, however rough their picture: the stride is all but
// sure, the rest of the layout a guess.
constexpr double kZeroColumnsSure = 0.25;
// The best candidates whose sites' medians are looked at for a mosaic's cell.
constexpr std::size_t kCellJudged = 16;

// How much likelier a stride is whose rows show a seam of `contrast`.
double seam_bonus(double contrast) {
  return kSeamWeight * std::clamp(std::log2(contrast) / std::log2(kFullSeam), 0.0, 1.0);
}

struct Window {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Lines of a text header, and the run of one byte that pads them, or zeros
// from the input's start, are no rows: in a short input (64 KiB at most)
// they may reach past `begin`, where a window would then hold them in the
// columns where the padding lies. Where they end, when they leave enough of
// the input after them; else `begin`.
std::size_t past_text_or_zeros(const ProbeInput& input, std::size_t begin) {
  constexpr std::size_t kLeastWindow = 1024;
  constexpr std::size_t kShort = 1 << 16;
  if (input.kept > kShort) return begin;
  std::size_t text = text_lines_end(input);
  if (text >= input.kept) return begin;
  const std::uint8_t filler = input.data[text];
  if (filler == 0 || (text > 0 && (filler == ' ' || filler == '\n')))
    while (text < input.kept && input.data[text] == filler) ++text;
  return text > begin && text + kLeastWindow <= input.kept ? text : begin;
}

// Where the analysis looks: far enough in to be past any header, and at the
// end of what there is, where the image of a small file lies.
Window analysis_window(const ProbeInput& input, const KnownFacts& known) {
  const std::size_t kept = input.kept;
  // At least 4 KiB where the input has it: a smaller window shows too few
  // rows to judge a layout by.
  std::size_t begin =
      std::max(kept / 4, std::min(kept / 2, kept - std::min<std::size_t>(kept, 4096)));
  if (known.headerskip_known) {
    begin = std::max<std::size_t>(begin, std::min<std::uint64_t>(known.headerskip, kept));
  } else {
    begin = past_text_or_zeros(input, begin);
  }
  return {begin, kept};
}

std::string describe(const Layout& layout) {
  std::string reason = varnik::strprintf("rows repeat every %llu bytes; ",
                                         static_cast<unsigned long long>(layout.stride()));
  if (layout.bpp == 1) {
    reason += "8-bit samples";
  } else {
    reason += varnik::strprintf("%u-bit %ssamples, %s byte first", layout.bits,
                                layout.signed_samples ? "signed " : "",
                                layout.littleendian ? "low" : "high");
  }
  reason += mosaic_reason(layout);
  if (layout.headerskip > 0) {
    reason +=
        varnik::strprintf("; %llu-byte header", static_cast<unsigned long long>(layout.headerskip));
  }
  if (layout.rowskip > 0) {
    reason += varnik::strprintf("; %u byte%s of padding a row", layout.rowskip,
                                layout.rowskip == 1 ? "" : "s");
  }
  if (layout.slices > 1) {
    reason += varnik::strprintf("; %u slices of %u x %u", layout.slices, layout.width,
                                layout.height / layout.slices);
  }
  if (layout.trailing < 0) {
    reason += "; the last row's padding is missing";
  } else if (layout.trailing > 0) {
    reason += varnik::strprintf("; %lld bytes after the last row",
                                static_cast<long long>(layout.trailing));
  }
  return reason;
}

// How much less likely a reading of two-byte samples is for each bit its
// largest sample uses past the other byte order's reading of the same rows.
constexpr double kBitUsed = 0.0002;

// The significant bits that two-byte samples show by their largest: 10 to
// 15, else all 16 (fewer than 10 are a dark picture, not a narrow sensor).
std::uint32_t bits_of_largest(std::uint32_t largest) {
  const auto bits = static_cast<std::uint32_t>(std::bit_width(largest));
  return bits >= 10 && bits <= 15 ? bits : 16;
}

// Ors into `highs` and `lows` the high and low bytes of the `pairs` two-byte
// samples at `at`: a loop for each byte order, also built for AVX2 and
// AVX-512 (x86-64-v4) and picked when the processor has it, so that many
// samples are taken a step.
template <bool kLittle>
[[gnu::always_inline]] inline void add_bits_of_pairs(const std::uint8_t* __restrict at,
                                                     std::uint64_t pairs, std::uint32_t& highs,
                                                     std::uint32_t& lows) {
  constexpr std::size_t kHigh = kLittle ? 1 : 0;
  std::uint32_t high = 0;
  std::uint32_t low = 0;
  for (std::uint64_t i = 0; i < pairs; ++i) {
    high |= at[2 * i + kHigh];
    low |= at[2 * i + 1 - kHigh];
  }
  highs |= high;
  lows |= low;
}

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void bits_of_pairs_big(
    const std::uint8_t* __restrict at, std::uint64_t pairs, std::uint32_t& highs,
    std::uint32_t& lows) {
  add_bits_of_pairs<false>(at, pairs, highs, lows);
}

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void bits_of_pairs_little(
    const std::uint8_t* __restrict at, std::uint64_t pairs, std::uint32_t& highs,
    std::uint32_t& lows) {
  add_bits_of_pairs<true>(at, pairs, highs, lows);
}

// The bits of a layout's two-byte samples, checked against every sample of
// its rows that the input holds, past the scored ones: a maxval below a
// sample would make a wrong image.
std::uint32_t bits_seen(const ProbeInput& input, const Layout& layout) {
  if (layout.bpp != 2 || layout.bits >= 16) return layout.bits;
  const auto add = layout.littleendian ? bits_of_pairs_little : bits_of_pairs_big;
  std::uint32_t highs = 0;
  std::uint32_t lows = 0;
  for (std::uint64_t row = 0; row < layout.height; ++row) {
    const std::uint64_t start = layout.headerskip + row * layout.stride();
    if (start >= input.kept) break;
    const std::uint64_t pairs = std::min<std::uint64_t>(layout.width, (input.kept - start) / 2);
    add(input.data + start, pairs, highs, lows);
    // A high byte's top bit makes all 16 bits seen, whatever the rest hold.
    if ((highs & 0x80) != 0) break;
  }
  return std::max(layout.bits, bits_of_largest((highs << 8) | lows));
}

// The best-scored candidates of `count` different strides.
std::vector<Candidate> best_candidates(std::vector<Candidate> candidates, std::size_t count) {
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
  std::vector<Candidate> best;
  for (const Candidate& c : candidates) {
    if (best.size() >= count) break;
    if (std::none_of(best.begin(), best.end(),
                     [&c](const Candidate& b) { return b.stride == c.stride; })) {
      best.push_back(c);
    }
  }
  return best;
}

// The strides of the `count` best-scored candidates.
std::vector<StrideCandidate> best_strides(std::vector<Candidate> candidates, std::size_t count) {
  std::vector<StrideCandidate> strides;
  for (const Candidate& c : best_candidates(std::move(candidates), count))
    strides.push_back({c.stride, c.lone});
  return strides;
}

// Whether the rows of `stride` bytes from `row_start` on are followed by
// zeros that pad the input to its block's end, and end, before their
// `padding`, in a byte that is not zero: the zeros begin where the rows end,
// and explain, as a trailer would, why they do not end with the input.
bool zeros_pad_block(const ProbeInput& input, std::size_t row_start, std::size_t stride,
                     std::uint32_t padding) {
  constexpr std::size_t kBlock = 512;
  if (input.size != input.kept || input.size % kBlock != 0 || row_start >= input.kept) return false;
  const std::size_t end = row_start + (input.kept - row_start) / stride * stride;
  if (end == input.kept || input.kept - end >= kBlock || end <= padding + row_start) return false;
  return input.data[end - padding - 1] != 0 && all_zero(input.data + end, input.kept - end);
}

// Moves the rows of a candidate whose start only the input's end gave to
// where a far sharper seam shows them to start; whether it did.
bool move_to_seam(const ProbeInput& input, const Window& window,
                  const std::vector<std::size_t>& header_ends, bool padded, bool order_known,
                  Candidate& c) {
  const Reading& reading = c.reading;
  // Rows whose padding shows where they start need no seam, only the
  // trailer that explains why they do not end with the input.
  if (reading.by_structure) {
    if (!trailer_follows(input, window.begin + reading.phase, c.stride) &&
        !zeros_pad_block(input, window.begin + reading.phase, c.stride, reading.padding))
      return false;
    c.score -= kStructureTrailer;
    return true;
  }
  if (reading.padding != 0 || reading.scored_padding != 0 || reading.border_instead) return false;
  const std::size_t image_bytes = std::size_t{c.layout.width} * reading.bpp;
  // The seam where the rows now start speaks for their stride, as the one
  // where the input's end put them did not.
  // Not where the stride's padding shows: the padding's own edge is a seam.
  auto move = [&](const RowStart& start) {
    c.reading.phase = start.phase;
    // Nor where an edge of noise makes the seam.
    if (!padded && !edge_is_noise(input.data, window.begin, window.end, c.stride, image_bytes,
                                  reading.bpp, reading.littleendian, start.phase))
      c.score -= seam_bonus(start.seam) - seam_bonus(start.own);
    // Bytes after the image of an odd length shift two-byte samples by a
    // byte as well, which the other byte order may have read.
    // A byte order given stays.
    if (order_known) return;
    if (c.reading.bpp == 2 &&
        other_order_smoother(input.data, window.begin, window.end, c.stride, image_bytes,
                             c.reading.littleendian, c.reading.phase)) {
      c.reading.phase = c.reading.littleendian ? (c.reading.phase + 1) % c.stride
                                               : (c.reading.phase + c.stride - 1) % c.stride;
      c.reading.littleendian = !c.reading.littleendian;
      c.layout.littleendian = c.reading.littleendian;
    } else if (c.reading.bpp == 2) {
      // The order was read on the bytes paired from the old start, which a
      // byte off reads either way smoothly where their high bytes are
      // another sample's: the new start's pairs tell it again.
      if (other_order_here_smoother(input.data, window.begin, window.end, c.stride, image_bytes,
                                    c.reading.littleendian, c.reading.phase)) {
        c.reading.littleendian = !c.reading.littleendian;
        c.layout.littleendian = c.reading.littleendian;
      }
    }
  };
  const std::optional<RowStart> start =
      seam_row_start(input.data, window.begin, window.end, c.stride, image_bytes, reading.bpp,
                     reading.littleendian, reading.phase);
  if (start && trailer_follows(input, window.begin + start->phase, c.stride)) {
    move(*start);
    return true;
  }
  // Else the image starts where the header ends: at the input's start,
  // where its text or the padding after it ends, or where the noise that
  // opens it ends. Of those ends that bytes unlike the rows follow, the one
  // with the sharpest seam.
  std::vector<RowStart> starts;
  for (const std::size_t from : header_ends) {
    const std::optional<RowStart> at =
        start_row_start(input, window.begin, window.end, c.stride, image_bytes, reading.bpp,
                        reading.littleendian, reading.phase, from);
    if (at) starts.push_back(*at);
  }
  if (starts.empty()) return false;
  const RowStart* best =
      &*std::max_element(starts.begin(), starts.end(),
                         [](const RowStart& a, const RowStart& b) { return a.seam < b.seam; });
  // Two-byte samples a byte off show about as sharp a seam: of the ends
  // whose seams are about as sharp, the one that pairs the bytes of each
  // sample, whose samples differ the least.
  if (reading.bpp == 2) {
    double smoothest = -1.0;
    const RowStart* sharpest = best;
    for (const RowStart& at : starts) {
      if (at.seam < kAsSharp * sharpest->seam) continue;
      const double rough = pair_roughness(input.data, window.begin, window.end, c.stride,
                                          image_bytes, reading.littleendian, at.phase);
      if (rough >= 0.0 && (smoothest < 0.0 || rough < smoothest)) {
        smoothest = rough;
        best = &at;
      }
    }
  }
  move(*best);
  return true;
}

// Where the header found for a candidate ends inside the window its rows
// were read on, the header's rows hid their padding in the columns (noise
// above zeros makes the zeros' columns change): the padding is looked for
// again on the rows past the header alone, and taken where the reading of
// those rows in the candidate's samples finds it, of one constant.
void padding_past_header(const ProbeInput& input, const KnownFacts& known, const Window& window,
                         std::uint64_t header, Candidate& c) {
  constexpr std::size_t kFewestRows = 4;
  const Reading& reading = c.reading;
  if (header <= window.begin || header >= window.end || reading.padding != 0 ||
      reading.scored_padding != 0 || reading.border_instead || reading.by_structure || c.mosaic)
    return;
  const std::size_t stride = c.stride;
  const std::size_t rows = std::min<std::size_t>((window.end - header) / stride, kStatisticRows);
  if (rows < kFewestRows) return;
  const ColumnStats stats =
      column_stats(input.data, static_cast<std::size_t>(header), stride, rows);
  for (const Reading& r : readings_of(stats, stride, known, input.size, header)) {
    // Rows that start where the header ends.
    if (r.bpp != reading.bpp || r.littleendian != reading.littleendian || r.by_structure ||
        r.phase != 0)
      continue;
    // The first such reading is the likeliest: padding or border. Padding
    // of noise is found on a few rows by its own rule, which looks at the
    // bytes beside it too.
    if (r.padding == 0 || r.border_instead || stats.constant[stride - 1] == 0) return;
    c.reading.padding = r.padding;
    c.reading.scored_padding = r.scored_padding;
    c.layout.rowskip = r.padding;
    c.layout.width = static_cast<std::uint32_t>((stride - r.padding) / r.bpp);
    return;
  }
}

// The rest of the best few candidates' layouts (the header, the height and
// what follows the rows) with the priors that these bring, best first;
// `inked` for rows of sparse ink, whose bytes jump as far anywhere as at a
// row's end, so that no seam tells where they start.
std::vector<Candidate> finished_layouts(const ProbeInput& input, const KnownFacts& known,
                                        const StatedLayout& stated, const Window& window,
                                        const std::vector<Candidate>& candidates, std::size_t top,
                                        bool inked) {
  const std::size_t text_end = text_lines_end(input);
  const std::vector<std::size_t> ends = header_ends(input, text_end);
  // The strides whose padding shows where their rows start.
  std::vector<std::size_t> padded;
  for (const Candidate& c : candidates) {
    if (c.reading.by_structure) padded.push_back(c.stride);
  }
  // Rows moved to where a reading of the padding's columns starts them end
  // with that padding, which the reading they were moved from, cut
  // elsewhere, did not see.
  auto take_padding = [&candidates](Candidate& c) {
    for (const Candidate& s : candidates) {
      const Reading& r = s.reading;
      if (!r.by_structure || r.border_instead || s.stride != c.stride || r.bpp != c.reading.bpp ||
          r.littleendian != c.reading.littleendian || r.phase != c.reading.phase)
        continue;
      c.reading.padding = r.padding;
      c.reading.scored_padding = r.scored_padding;
      c.reading.border_instead = false;
      c.layout.rowskip = r.padding;
      c.layout.width = static_cast<std::uint32_t>((c.stride - r.padding) / r.bpp);
      return;
    }
  };
  std::vector<Candidate> finished;
  for (Candidate c : candidates) {
    if (finished.size() >= std::max<std::size_t>(top, 3) + 9) break;
    const std::size_t stride = c.stride;
    // Rows whose start the input's end gave may be followed by other bytes:
    // a far sharper seam elsewhere says where they start.
    const bool moved =
        !inked && move_to_seam(input, window, ends,
                               std::find(padded.begin(), padded.end(), stride) != padded.end(),
                               known.byte_order != 0, c);
    if (moved && !c.reading.by_structure) take_padding(c);
    const std::size_t first =
        circular(static_cast<std::ptrdiff_t>(window.begin + c.reading.phase), stride);
    std::uint64_t header = known.headerskip_known ? known.headerskip
                           : c.mosaic             ? mosaic_header_length(input, c, first, text_end)
                                                  : header_length(input, c, first, text_end);
    // A text header that states its own length, at a row start of this
    // stride, is taken at its word: its padding and the image's black top
    // rows are the same zeros.
    if (!known.headerskip_known && stated.header > 0 && stated.header >= text_end &&
        stated.header < input.size && stated.header % stride == first)
      header = stated.header;
    Layout& layout = c.layout;
    layout.headerskip = header;
    if (input.size <= header) continue;
    if (!known.rowskip_known) padding_past_header(input, known, window, header, c);
    const std::uint64_t body = input.size - header;
    std::uint64_t rows = body / stride;
    // The last row's padding may be missing.
    if (layout.rowskip > 0 && body % stride == stride - layout.rowskip) ++rows;
    if (known.height != 0) rows = known.height;
    if (rows == 0 || rows > 2147483647ULL) continue;
    layout.height = static_cast<std::uint32_t>(rows);
    layout.trailing = static_cast<std::int64_t>(body) - static_cast<std::int64_t>(rows * stride);
    // Rows that do not end with the input are followed by a trailer, which
    // may be rows long.
    if (known.height == 0 && layout.trailing > 0) {
      rows = rows_before_trailer(input, header, stride, rows);
      layout.height = static_cast<std::uint32_t>(rows);
      layout.trailing = static_cast<std::int64_t>(body) - static_cast<std::int64_t>(rows * stride);
    }
    // A known height needs its rows' samples in the input: of the last row,
    // only padding may be missing.
    if (layout.trailing < -static_cast<std::int64_t>(layout.rowskip)) continue;
    // Rows that do not end with the input are less likely; rows that fill
    // it exactly, with no header, are a coincidence for a wrong stride.
    if (!moved && layout.trailing != 0 &&
        layout.trailing != -static_cast<std::int64_t>(layout.rowskip))
      c.score += 0.03;
    if (header == 0 && layout.trailing == 0) c.score -= kWholeFileBonus;
    if (!known.headerskip_known &&
        !header_end_fits(input, header, stride, std::size_t{layout.width} * layout.bpp))
      c.score += kHeaderEndPenalty;
    if (!known.headerskip_known) c.score -= round_header_bonus(header);
    layout.bits = layout.bpp == 1 ? 8 : layout.signed_samples ? 16 : bits_of_largest(c.largest);
    finished.push_back(c);
  }
  // Rows that start where the header's padding ends speak for their stride,
  // the same for all its readings (which cut the rows at other places, and
  // so find other ends of the header), leaving their choice to the score.
  if (!known.headerskip_known) {
    std::vector<std::size_t> fitting;
    for (const Candidate& c : finished) {
      if (padding_ends_at(input, c.layout.headerskip, c.reading.unscored(), c.layout.bpp))
        fitting.push_back(c.stride);
    }
    for (Candidate& c : finished) {
      if (std::find(fitting.begin(), fitting.end(), c.stride) != fitting.end())
        c.score -= kPaddingEndBonus;
    }
  }
  std::sort(finished.begin(), finished.end(),
            [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
  // The rows' scores cannot tell where in a run of zeros the header ends.
  if (!known.headerskip_known && known.height == 0) read_zero_run_ends(input, finished);
  return finished;
}

// Where a candidate's rows were read a whole slice at a time and are now
// split into the slice's rows, the header found for the long rows ends at
// one of their starts, and may hold rows of the slice's width before it:
// the header is looked for again on the slice's rows (unless it is known),
// and the rows before its old end join the image. Whether they did.
bool header_of_split_rows(const ProbeInput& input, const KnownFacts& known, Candidate& c) {
  Layout& layout = c.layout;
  const std::size_t stride = static_cast<std::size_t>(layout.stride());
  if (known.headerskip_known || c.mosaic || stride == 0 || stride >= c.stride) return false;
  Candidate rows = c;
  rows.stride = stride;
  rows.reading.bpp = layout.bpp;
  const std::uint64_t header = header_length(
      input, rows, static_cast<std::size_t>(layout.headerskip % stride), text_lines_end(input));
  if (header >= layout.headerskip || (layout.headerskip - header) % stride != 0) return false;
  layout.height += static_cast<std::uint32_t>((layout.headerskip - header) / stride);
  layout.headerskip = header;
  // The slices are found again among all the rows.
  layout.slices = 1;
  find_slices(input, layout);
  return true;
}

// Mean |s(i) - s(i + lag)| over the samples of `layout`'s reading (its
// sample size and byte order) from its header on, `lag` in samples; a
// negative value where the input holds too few.
double sample_lag_difference(const ProbeInput& input, const Layout& layout, std::uint64_t lag) {
  constexpr std::uint64_t kSamplesCompared = 32768;
  const std::uint64_t bpp = layout.bpp;
  const std::uint64_t from = std::min<std::uint64_t>(layout.headerskip, input.kept);
  const std::uint64_t samples = (input.kept - from) / bpp;
  if (lag == 0 || samples <= 2 * lag) return -1.0;
  const std::uint64_t pairs = std::min(samples - lag, kSamplesCompared);
  const std::uint8_t* const at = input.data + from;
  std::uint64_t sum = 0;
  for (std::uint64_t i = 0; i < pairs; ++i) {
    const auto a =
        static_cast<std::int64_t>(sample_at(at + i * bpp, layout.bpp, layout.littleendian));
    const auto b =
        static_cast<std::int64_t>(sample_at(at + (i + lag) * bpp, layout.bpp, layout.littleendian));
    sum += static_cast<std::uint64_t>(std::abs(a - b));
  }
  return static_cast<double>(sum) / static_cast<double>(pairs);
}

// How much less alike samples a sample nearer or further than `stride`
// bytes apart are than those the stride apart: about 1 where the stride
// lies in a broad trough of likeness, clearly above where rows end there.
double dip_sharpness(const ProbeInput& input, const Layout& layout, std::uint64_t stride) {
  const std::uint64_t lag = stride / layout.bpp;
  if (lag < 2) return 0.0;
  const double at = sample_lag_difference(input, layout, lag);
  const double before = sample_lag_difference(input, layout, lag - 1);
  const double after = sample_lag_difference(input, layout, lag + 1);
  if (at <= 0.0 || before < 0.0 || after < 0.0) return 0.0;
  return std::min(before, after) / at;
}

// A line of text is alike the next however its rows are cut: the lags
// about a stride of several rows, whose lines of text fall one below the
// other, are all nearly as alike, where the rows' own stride dips sharply
// against the lags a sample either side. Where the first of `unique` (best
// first) is unsure and its stride so broad, and a stride a whole number of
// times shorter (within a few samples, as the long rows may slant) dips
// sharply, the best candidate of that stride comes first, at the first's
// score; not where the first's rows hold rows of their own, each padded,
// or slices.
void rows_before_lines_of_text(const ProbeInput& input, std::vector<Candidate>& unique,
                               double first_confidence) {
  constexpr double kUnsure = 0.5;
  constexpr double kBroad = 1.02;
  constexpr double kSharp = 1.03;
  // A stride of two rows and a sample or two more is rather a row of two
  // halves and their padding, which the later steps judge: two rows are
  // taken only exactly, more within the slant.
  constexpr std::uint64_t kLeastRowsInLine = 3;
  constexpr std::uint64_t kMostRowsInLine = 16;
  constexpr std::uint64_t kSlant = 2;  // samples
  if (unique.size() < 2 || first_confidence >= kUnsure) return;
  const Candidate& first = unique.front();
  if (first.mosaic || first.layout.slices != 1) return;
  const std::uint64_t stride = first.stride;
  const std::uint64_t bpp = first.layout.bpp;
  if (dip_sharpness(input, first.layout, stride) >= kBroad) return;
  for (std::size_t i = 1; i < unique.size(); ++i) {
    const Candidate& part = unique[i];
    const std::uint64_t s = part.stride;
    if (part.mosaic || part.layout.bpp != bpp || s == 0 || s >= stride || s % bpp != 0) continue;
    const std::uint64_t rows = (stride + s / 2) / s;
    const std::uint64_t apart = rows * s > stride ? rows * s - stride : stride - rows * s;
    if (rows < 2 || (rows < kLeastRowsInLine && apart != 0) || rows > kMostRowsInLine ||
        apart > kSlant * bpp)
      continue;
    if (dip_sharpness(input, part.layout, s) < kSharp) continue;
    // Nor where the first's rows are rows of their own, split, or slices:
    // its stride is then no line of text.
    Layout split = first.layout;
    find_slices(input, split);
    if (split.stride() != stride || split.slices != 1) return;
    Candidate moved = part;
    moved.score = first.score;
    unique.erase(unique.begin() + static_cast<std::ptrdiff_t>(i));
    unique.insert(unique.begin(), moved);
    return;
  }
}

// The layouts of the finished candidates, best first and each once, at most
// `top` of them, with their confidence, their bits checked against all the
// input holds, and their reason.
std::vector<Layout> confident_layouts(const ProbeInput& input, const KnownFacts& known,
                                      const std::vector<Candidate>& finished, std::size_t top) {
  std::vector<Layout> layouts;
  // Each layout once: the same layout from another reading is no rival.
  std::vector<Candidate> unique;
  for (const Candidate& c : finished) {
    const auto same = [&c](const Candidate& u) { return same_rows(u.layout, c.layout); };
    if (std::none_of(unique.begin(), unique.end(), same)) unique.push_back(c);
  }
  // Confidence: how image-like the best is, shared among near rivals. The
  // readings of one stride are scored on the same rows, so that a small
  // lead among them tells more than the same lead over another stride.
  constexpr double kReadingRivalry = 0.007;
  constexpr double kStrideRivalry = 0.02;
  auto weight = [&unique](const Candidate& c) {
    const Candidate& best = unique.front();
    const double rivalry = c.stride == best.stride ? kReadingRivalry : kStrideRivalry;
    return std::exp(-(c.score - best.score) / rivalry);
  };
  double shares = 0.0;
  for (const Candidate& c : unique) shares += weight(c);
  if (!unique.empty()) {
    const Candidate& c = unique.front();
    const double structure = std::clamp((0.85 - c.image) / 0.55, 0.0, 1.0);
    const std::size_t stride = c.stride;
    rows_before_lines_of_text(input, unique, structure / shares * layout_trust(input, c.layout));
    if (unique.front().stride != stride) {
      shares = 0.0;
      for (const Candidate& u : unique) shares += weight(u);
    }
  }
  // The rivals that may take the first place are looked at however few
  // layouts are asked for, so that the first is the same.
  constexpr std::size_t kLayoutsJudged = 3;
  for (Candidate& c : unique) {
    if (layouts.size() >= std::max(top, kLayoutsJudged)) break;
    const double structure = std::clamp((0.85 - c.image) / 0.55, 0.0, 1.0);
    c.layout.confidence = structure * weight(c) / shares * layout_trust(input, c.layout);
    c.layout.bits = bits_seen(input, c.layout);
    if (c.layout.mosaic) c.layout.green = green_diagonal(input, c.layout);
    // Rows split into slices' rows must keep what the caller gave: a row of
    // several rows is no split where the width, padding or height is known,
    // nor rows taken back from a header whose length is.
    const Layout whole = c.layout;
    find_slices(input, c.layout);
    c.layout.confidence *= slices_trust(input, c.layout);
    if (header_of_split_rows(input, known, c)) c.layout.bits = bits_seen(input, c.layout);
    if ((known.width != 0 && c.layout.width != known.width) ||
        (known.height != 0 && c.layout.height != known.height) ||
        (known.rowskip_known && c.layout.rowskip != known.rowskip) ||
        (known.headerskip_known && c.layout.headerskip != known.headerskip))
      c.layout = whole;
    // A row that is a whole slice, split, reads its rows with the slice's
    // padding, and the best reading of rows of that stride (whose starts
    // agree) may read zeros at their end otherwise: a black border that
    // runs on into the padding, or padding beside a black border. Where
    // that reading's width is a power of two and the split's is not, it is
    // the likelier (as instruments' frames are of round widths).
    if (!known.rowskip_known && known.width == 0 && c.layout.stride() < c.stride &&
        !std::has_single_bit(c.layout.width)) {
      const std::uint64_t stride = c.layout.stride();
      const auto rows = std::find_if(unique.begin(), unique.end(), [&](const Candidate& u) {
        const Layout& l = u.layout;
        return u.stride == stride && !u.mosaic && l.bpp == c.layout.bpp &&
               l.littleendian == c.layout.littleendian &&
               (l.headerskip > c.layout.headerskip ? l.headerskip - c.layout.headerskip
                                                   : c.layout.headerskip - l.headerskip) %
                       stride ==
                   0;
      });
      if (rows != unique.end() && rows->layout.rowskip != c.layout.rowskip &&
          rows->layout.width >= kLeastRoundWidth && std::has_single_bit(rows->layout.width)) {
        c.layout.rowskip = rows->layout.rowskip;
        c.layout.width = rows->layout.width;
        c.layout.bits = bits_seen(input, c.layout);
      }
    }
    // A row of several rows, split, may be a layout already given.
    const auto given = [&c](const Layout& l) { return same_rows(l, c.layout); };
    if (std::any_of(layouts.begin(), layouts.end(), given)) continue;
    c.layout.reason = describe(c.layout);
    layouts.push_back(c.layout);
  }
  slices_before_a_slant(layouts);
  rows_before_a_slices_wrap(layouts);
  if (layouts.size() > top) layouts.resize(top);
  return layouts;
}

// Where the picture is: a stretch as long as the analysis window, past the
// first bytes (which may be header), where the bytes change most short of
// noise, as the picture may lie in one part of a blank page or the end of
// the input be a clear sky. None when no part of the input changes as a
// picture does.
std::optional<Window> busy_window(const ProbeInput& input, const KnownFacts& known) {
  const Window usual = analysis_window(input, known);
  std::size_t from = std::min(input.kept / 4, kHeaderRoom);
  if (known.headerskip_known)
    from = std::max<std::size_t>(from, std::min<std::uint64_t>(known.headerskip, input.kept));
  else
    from = past_text_or_zeros(input, from);
  const std::size_t length = usual.end - usual.begin;
  // Only where runs of the profile can start: a largest lag before the end.
  const std::size_t judged = length - std::min(kMaxLag, length / 3);
  const std::optional<std::size_t> begin =
      busiest_stretch(input.data, from, input.kept, length, judged);
  if (!begin) return std::nullopt;
  return Window{*begin, *begin + length};
}

// A part of a stride whose rows are less alike than its own by more than
// this is no row of the image.
constexpr double kPartAsAlike = 0.2;
// A sensor's mosaic has at least this many rows.
constexpr std::uint64_t kFewestPartRows = 32;

// Ink whose rows are read several at a time meets ink below it about as
// often as in its own rows, where strokes run on through a stack of
// slices: a reading whose stride is a whole number of another's, whose ink
// meets ink about as often, ranks after that one. Not after a part whose
// rows are far less alike than its own, beside its image score (half a
// row of a picture is no row, and is scored so): such a part's ink says
// nothing of the rows.
void prefer_parts_of_ink(std::vector<Candidate>& candidates) {
  constexpr double kAsInked = 0.02;
  constexpr double kAfter = 0.001;
  for (Candidate& c : candidates) {
    if (c.reading.bpp != 1) continue;
    for (const Candidate& part : candidates) {
      if (part.reading.bpp != 1 || part.stride >= c.stride || c.stride % part.stride != 0 ||
          part.image > c.image + kAsInked ||
          part.score - part.image > c.score - c.image + kPartAsAlike)
        continue;
      c.score = std::max(c.score, part.score + kAfter);
    }
  }
}

// What an image score depends on, beside the stride and its statistics:
// the first row scored and how its samples are read.
struct ScoredRows {
  std::size_t first_row;
  std::size_t phase;
  std::uint32_t width;
  std::uint32_t bpp;
  bool littleendian;

  bool operator==(const ScoredRows&) const = default;
};

// The profiles one search has made, by the stretch they measure, so that a
// stretch looked at again is not measured again: the plain profile, and
// the same with the 16-bit likeness (sharp or not) where it was added.
struct ProfileMemo {
  struct Entry {
    Window window;
    int kind;  // 0 plain, 1 with the 16-bit likeness, 2 with the sharp one
    LagProfile profile;
  };
  std::vector<Entry> entries;
  // The strides the profile of a stretch gives, sharp or not (with no ink
  // likeness added), found from its dips once: a stretch searched again
  // with other limits on its rows gives the same.
  struct Strides {
    Window window;
    bool sharp;
    std::vector<StrideCandidate> strides;
  };
  std::vector<Strides> strides;
  // The readings of a stride in a stretch, as its column statistics give
  // them before they are scored, and how its bytes pair: a stretch searched
  // again with another yardstick for its image scores reads its strides
  // the same.
  struct StrideReadings {
    Window window;
    std::size_t stride;
    double asymmetry;
    std::vector<Reading> readings;
    std::size_t found_readings;  // the first of them, before those for mosaics
  };
  std::vector<StrideReadings> readings;

  const LagProfile* find(const Window& window, int kind) const {
    for (const Entry& e : entries) {
      if (e.window.begin == window.begin && e.window.end == window.end && e.kind == kind)
        return &e.profile;
    }
    return nullptr;
  }

  const StrideReadings* find_readings(const Window& window, std::size_t stride) const {
    for (const StrideReadings& r : readings) {
      if (r.window.begin == window.begin && r.window.end == window.end && r.stride == stride)
        return &r;
    }
    return nullptr;
  }

  const std::vector<StrideCandidate>* find_strides(const Window& window, bool sharp) const {
    for (const Strides& s : strides) {
      if (s.window.begin == window.begin && s.window.end == window.end && s.sharp == sharp)
        return &s.strides;
    }
    return nullptr;
  }
};

// The profile of the stretch `window` for lags up to `max_lag`: bytes unlike
// their neighbour and like the one after it come in pairs, two-byte samples
// whose rows may show only in their 16-bit values, which are then added.
// The plain profile of the stretch `window`, with no 16-bit likeness.
LagProfile plain_profile(const ProbeInput& input, const Window& window, std::size_t max_lag,
                         ProfileMemo& profiles) {
  if (const LagProfile* plain = profiles.find(window, 0)) return *plain;
  LagProfile profile = lag_profile(input.data, window.begin, window.end, max_lag, kLagPositions);
  profiles.entries.push_back({window, 0, profile});
  return profile;
}

LagProfile window_profile(const ProbeInput& input, const KnownFacts& known, const Window& window,
                          bool sharp, std::size_t max_lag, ProfileMemo& profiles) {
  const int kind = sharp ? 2 : 1;
  if (const LagProfile* made = profiles.find(window, kind)) return *made;
  LagProfile profile = plain_profile(input, window, max_lag, profiles);
  if (known.bpp != 1 && profile.difference.size() > 2 &&
      profile.difference[2] < 0.8 * profile.difference[1]) {
    if (sharp) {
      add_sharp_16_bit_likeness(profile, input.data, window.begin, window.end, k16BitPositions);
    } else {
      add_16_bit_likeness(profile, input.data, window.begin, window.end, k16BitPositions);
    }
    profiles.entries.push_back({window, kind, profile});
  }
  return profile;
}

// What the input's text says of its layout: a text header, and for what it
// leaves unsaid, lines of text that end the input. Nothing from a header
// known to be none.
StatedLayout layout_stated(const ProbeInput& input, const KnownFacts& known) {
  if (known.headerskip_known && known.headerskip == 0) return {};
  StatedLayout stated = stated_layout(input.data, input.kept);
  const StatedLayout after = trailer_stated_layout(input);
  if (stated.width == 0) stated.width = after.width;
  if (stated.bpp == 0) stated.bpp = after.bpp;
  if (stated.byte_order == 0) stated.byte_order = after.byte_order;
  if (stated.header == 0) stated.header = after.header;
  return stated;
}

// Two-byte samples that hold one byte twice show each sample's copy a
// byte on: read a byte at a time at a stride a byte or few off theirs, or
// off a few rows of theirs, many a sample meets its own copy below it,
// smoother than a picture's rows, though the pairs that make it so do not
// line up with those rows. Such readings are as unlikely as the one-byte
// readings whose pairs do.
void demote_bytes_beside_doubled(std::vector<Candidate>& candidates) {
  std::vector<std::size_t> strides;
  for (const Candidate& c : candidates) {
    if (c.doubled && c.reading.bpp == 2) strides.push_back(c.stride);
  }
  for (Candidate& c : candidates) {
    if (c.reading.bpp != 1 || c.doubled) continue;
    const bool beside = std::any_of(strides.begin(), strides.end(), [&](std::size_t s) {
      const std::size_t rows = std::max<std::size_t>(1, (c.stride + s / 2) / s);
      const std::size_t near = rows * s;
      return c.stride + kBeside >= near && c.stride <= near + kBeside;
    });
    if (beside) c.score += kDoubledOneByte;
  }
}

// Samples of 10 to 14 bits read in the other byte order take their low byte
// for the high one, and use all 16 bits: of the two orders' readings of the
// same rows, the one that leaves high bits unused is a little likelier,
// which tells them apart where they score the same, as on a page almost
// blank.
void prefer_unused_bits(std::vector<Candidate>& candidates) {
  std::vector<std::uint32_t> bits(candidates.size(), 0);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    if (c.reading.bpp == 2 && !c.mosaic && !c.layout.signed_samples && c.largest != 0xffff)
      bits[i] = bits_of_largest(c.largest);
  }
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (bits[i] == 0) continue;
    const Candidate& c = candidates[i];
    for (std::size_t j = 0; j < candidates.size(); ++j) {
      const Candidate& o = candidates[j];
      if (bits[j] == 0 || o.stride != c.stride ||
          o.reading.littleendian == c.reading.littleendian ||
          o.reading.padding != c.reading.padding || bits[j] >= bits[i])
        continue;
      candidates[i].score += kBitUsed * (bits[i] - bits[j]);
      break;
    }
  }
}

// The layouts that the stretch `window` shows; `sharp` for the stretch where
// the picture is, whose 16-bit values count as alike within what its own
// neighbours differ, and whose strides must dip; `ink` for a page of sparse
// text, whose rows show in the bytes of ink alone; `padded_stride` the one
// stride scored where the padding shows it, and `rough` where its readings
// are kept however rough (sparse dots, whose padding alone shows rows).
SearchResult search_window(const ProbeInput& input, const KnownFacts& known, std::size_t top,
                           const Window& window, bool sharp, ProfileMemo& profiles,
                           bool ink = false, std::size_t least_rows = 3, std::size_t far_share = 2,
                           std::size_t padded_stride = 0, bool rough = false) {
  SearchResult result;
  const std::size_t span = window.end - window.begin;
  if (span < 4 * kMinStride) {
    result.problem = "too short to show rows";
    return result;
  }
  const std::size_t max_lag = std::min(kMaxLag, span / least_rows);
  // A stride given is the one scored: its rows are judged on the plain
  // profile, and no dips are looked for.
  LagProfile profile = padded_stride != 0
                           ? plain_profile(input, window, max_lag, profiles)
                           : window_profile(input, known, window, sharp, max_lag, profiles);
  std::vector<StrideCandidate> strides;
  if (padded_stride != 0) {
    strides = {{padded_stride, false}};
  } else if (const std::vector<StrideCandidate>* found =
                 ink ? nullptr : profiles.find_strides(window, sharp)) {
    strides = *found;
  } else {
    if (ink) add_ink_likeness(profile, input.data, window.begin, window.end, kInkPositions);
    const std::vector<double> dips = lag_dips(profile);
    strides = stride_candidates(profile, dips, known, input.size);
    if (sharp) strides = sharp_strides(profile, dips, known, std::move(strides));
    if (ink) strides = ink_strides(profile, known, input.size, std::move(strides));
    if (!ink) profiles.strides.push_back({window, sharp, strides});
  }
  // Strokes on paper meet ink in the rows beside them, however rough the
  // page is from byte to byte.
  const std::optional<int> paper =
      ink ? paper_value(input.data, window.begin, window.end) : std::nullopt;
  if (strides.empty()) {
    result.problem = "no lag shows row structure";
    return result;
  }
  // Bytes alike at lag 2 and unlike at lag 1 are pairs: two-byte samples.
  const std::vector<double>& d = profile.difference;
  const double pairs = d.size() > 2 && d[1] > 0.0 ? d[2] / d[1] : 1.0;
  // How alike rows a stride apart are, against lags in general: the same
  // yardstick for every stride, where the image score's own yardstick moves
  // with the reading (rows read two at a time look as smooth as rows).
  std::vector<double> all_differences(d.begin() + kMinStride, d.end());
  std::vector<double> all_likeness(profile.likeness.begin() + kMinStride, profile.likeness.end());
  const double usual_difference = median_of(std::move(all_differences));
  const double usual_likeness = median_of(std::move(all_likeness));
  auto row_likeness = [&](std::size_t stride) {
    double ratio = 1.0;
    if (usual_difference > 0.0) ratio = std::min(ratio, d[stride] / usual_difference);
    ratio = std::min(ratio, (usual_likeness + 0.01) / (profile.likeness[stride] + 0.01));
    return ratio;
  };

  const StatedLayout stated = layout_stated(input, known);
  // Half the window, in whole pairs of bytes, or the share asked for.
  const std::size_t far = (span / far_share) & ~std::size_t{1};
  std::vector<Candidate> candidates;
  std::vector<StrideCandidate> parts;  // strides that scored ones repeat
  std::vector<std::size_t> split;      // strides whose rows end across byte pairs
  auto score_stride = [&](std::size_t stride, bool lone) {
    const std::size_t available = span / stride;
    if (available < least_rows) return;
    const std::size_t first_reading = candidates.size();
    const std::size_t rows =
        std::min({available, kStatisticRows, std::max<std::size_t>(16, kStatisticBytes / stride)});
    const ColumnStats stats =
        column_stats(input.data, window.begin, stride, std::min(rows, available));
    // Rows no more alike than any nearer bytes show nothing of rows: on a
    // page of text, bytes grow unlike along a row, and the least stride
    // looked at is the most alike of all for that alone.
    const double rows_apart =
        alike_only_as_near_bytes(profile, stride) ? 1.0 : row_likeness(stride);
    const ProfileMemo::StrideReadings* read = profiles.find_readings(window, stride);
    if (read == nullptr) {
      std::vector<Reading> found = readings_of(stats, stride, known, input.size, window.begin);
      follow_stated(found, stats, stride, stated, known);
      // A mosaic's rows differ from the next by their colours, so that its
      // last columns may look like padding: the same rows with none are
      // read too, and kept as a mosaic only.
      const std::size_t count = found.size();
      if (!known.rowskip_known) {
        add_unpadded(found, count);
        add_mosaic_padding(found, count, input.data, window.begin, stride,
                           std::min(rows, available), stats);
      }
      profiles.readings.push_back({window, stride, pair_asymmetry(stats), std::move(found), count});
      read = &profiles.readings.back();
    }
    const double asymmetry = read->asymmetry;
    const std::vector<Reading> readings = read->readings;
    const std::size_t found_readings = read->found_readings;
    // The image and mosaic scores of the rows scored so far.
    struct Scored {
      ScoredRows rows;
      ImageScore image;
      double mosaic;
      bool imaged;  // whether `image` is scored yet
    };
    std::vector<Scored> scores;
    ScoreColumns score_columns;
    for (std::size_t index = 0; index < readings.size(); ++index) {
      Reading reading = readings[index];
      if (known.headerskip_known)
        reading.phase = circular(static_cast<std::ptrdiff_t>(known.headerskip) -
                                     static_cast<std::ptrdiff_t>(window.begin),
                                 stride);
      Candidate c;
      c.stride = stride;
      c.reading = reading;
      const auto width = static_cast<std::uint32_t>((stride - reading.padding) / reading.bpp);
      const auto scored_width =
          static_cast<std::uint32_t>((stride - reading.unscored()) / reading.bpp);
      // The row start nearest the window's start, so that readings that
      // differ only in where a run of padding is cut score the same rows.
      const std::size_t first_row =
          reading.phase > stride / 2 && window.begin + reading.phase >= stride
              ? window.begin + reading.phase - stride
              : window.begin + reading.phase;
      const std::size_t score_rows = (window.end - first_row) / stride;
      // A border and the padding it could be leave out the same bytes, and
      // score the same.
      const ScoredRows rows_scored{first_row, reading.phase % stride, scored_width, reading.bpp,
                                   reading.littleendian};
      auto earlier = std::find_if(scores.begin(), scores.end(),
                                  [&](const Scored& s) { return s.rows == rows_scored; });
      if (earlier == scores.end()) {
        // A colour mosaic is judged on its like neighbours, and its rows on
        // those of their own colours, two rows apart.
        const double mosaic =
            input.size / stride < kFewestMosaicRows
                ? -1.0
                : reading_mosaic_score(input.data, first_row, stride, score_rows, scored_width,
                                       reading.bpp, reading.littleendian, far, stats,
                                       reading.phase % stride);
        earlier = scores.insert(scores.end(), {rows_scored, ImageScore{}, mosaic, false});
      }
      // The readings added for mosaics are kept as mosaics only: where
      // their rows show none, their image score is not needed.
      if (index >= found_readings && earlier->mosaic < 0.0) continue;
      if (!earlier->imaged) {
        earlier->image =
            signed_or_not(input.data, first_row, stride, score_rows, scored_width, reading.bpp,
                          reading.littleendian, far, stats, reading.phase % stride, &score_columns);
        earlier->imaged = true;
      }
      const ImageScore score = earlier->image;
      c.image = score.score;
      if (paper && reading.bpp == 1)
        c.image = std::min(c.image, ink_score(input.data, first_row, stride, score_rows,
                                              scored_width, far, *paper));
      c.layout.signed_samples = score.signed_samples;
      c.largest = score.largest;
      double apart = rows_apart;
      const double like = earlier->mosaic;
      if (like >= 0.0 && like < c.image) {
        c.mosaic = true;
        c.image = like;
        if (2 * stride < d.size()) apart = std::min(apart, row_likeness(2 * stride));
      }
      // The readings added for mosaics are kept as mosaics only: the rest
      // of their score is not needed otherwise.
      if (index >= found_readings && !c.mosaic) continue;
      // A sensor's rows hold whole cells of its filter.
      if (c.mosaic && width % 2 != 0) apart += kOddMosaic;
      c.score = c.image + apart + reading.prior +
                (starts_like_padding(stats, stride, reading) ? 0.008 : 0.0);
      if (zeros_end_in_low_byte(stats, stride, reading)) c.score += 0.02;
      if (zero_margin_as_padding(stats, stride, reading)) c.score += 0.006;
      // Two-byte samples that hold one byte twice (v x 257) are one image,
      // whichever byte is first; read a byte at a time, every sample twice.
      const bool doubled = reading.bpp == 2 && equal_byte_pairs(input.data, first_row, stride,
                                                                score_rows, scored_width);
      c.doubled = doubled;
      if (doubled) {
        c.largest = 0xffff;  // all 16 bits, however dark the picture
        if (reading.littleendian) c.score += 0.001;
      }
      if (reading.bpp == 1 &&
          (equal_byte_pairs(input.data, first_row, stride, score_rows, scored_width / 2) ||
           equal_byte_pairs(input.data, first_row + 1, stride, score_rows,
                            (scored_width - 1) / 2))) {
        c.doubled = true;
        c.score += kDoubledOneByte;
      }
      // Bytes of 0 and 255 only are a mask's one-byte samples, however
      // smooth their pairs look where the far samples that judge them fall
      // on the noise of the rows' padding.
      if (reading.bpp == 2 && !doubled &&
          two_level_bytes(input.data, first_row, stride, score_rows, scored_width))
        c.score += kTwoLevelPairs;
      // High bytes as rough as the low bytes against the row below: one-
      // byte samples, or the wrong byte order. Not a mosaic's, whose row
      // below is of other colours, its high bytes too, where its like
      // neighbours carry as samples of 10 bits or more do (one-byte pairs
      // do not).
      if (reading.bpp == 2 && !doubled && high_over_low(stats, stride, reading) > kEvenBytes &&
          !(c.mosaic && carry_share(input.data, first_row, stride, score_rows, scored_width,
                                    reading.littleendian, 2) >= kFewCarries))
        c.score += 0.1;
      // High bytes that step by one with no carry from the low byte: pairs
      // of one-byte samples (an 8-bit mosaic's red and green beside each
      // other), however smooth their 16-bit values.
      if (reading.bpp == 2 && !doubled) {
        const double carries = carry_share(input.data, first_row, stride, score_rows, scored_width,
                                           reading.littleendian);
        c.uncarried = carries >= 0.0 && carries < kFewCarries;
        // A 16-bit mosaic's neighbours beside each other are of other
        // colours, far enough apart that a step of the high byte need not
        // wrap the low one; its like neighbours, two samples apart, carry.
        // One-byte pairs two samples apart are pairs still, and do not.
        // Only a reading scored as a mosaic has such neighbours.
        if (c.uncarried && c.mosaic) {
          const double like_carries = carry_share(input.data, first_row, stride, score_rows,
                                                  scored_width, reading.littleendian, 2);
          c.uncarried = !(like_carries >= kFewCarries);
        }
        if (c.uncarried) c.score += 0.1;
      }
      // The byte-pair evidence, as a small prior either way.
      if (reading.bpp == 2 && pairs > 1.0) c.score += 0.02;
      if (reading.bpp == 1 && pairs < 0.8) c.score += 0.02;
      // Bytes in close pairs are two-byte samples, even where reading them
      // one at a time makes a plausible image twice as wide.
      if (reading.bpp == 1 && asymmetry < 0.6) c.score += 0.1;
      if (reading.bpp == 2 && asymmetry < 0.6) c.score -= 0.02;
      c.layout.width = width;
      c.layout.bpp = reading.bpp;
      c.layout.littleendian = reading.littleendian;
      c.layout.rowskip = reading.padding;
      c.layout.mosaic = c.mosaic;
      c.lone = lone;
      candidates.push_back(c);
    }
    if (candidates.size() == first_reading) return;
    // A seam where the stride's best reading says rows start is evidence
    // for the stride, the same for all its readings so that it leaves
    // their choice to the image score.
    const auto best = std::min_element(
        candidates.begin() + static_cast<std::ptrdiff_t>(first_reading), candidates.end(),
        [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
    const Reading& reading = best->reading;
    const auto seam_width = static_cast<std::uint32_t>((stride - reading.unscored()) / reading.bpp);
    const double seam = seam_contrast(input.data, window.begin + reading.phase, window.end, stride,
                                      seam_width, reading.bpp, reading.littleendian);
    double bonus = seam_bonus(seam);
    // A seam beside a sample of noise is padding read as image, which
    // jumps against any row's first sample.
    if (edge_is_noise(stats, stride, reading, seam_width)) bonus = 0.0;
    // A seam where byte pairs split is no row's end.
    if (reading.bpp == 2 && seam_splits_pairs(input.data, window.begin + reading.phase, window.end,
                                              stride, seam_width, reading.littleendian)) {
      bonus = 0.0;
      split.push_back(stride);
    }
    // Rows read several at a time have the seams of the part they repeat,
    // which speak for that part, not for them: the part is scored in turn.
    // A part whose rows are far less alike than these is no row (an edge
    // that runs down the picture seams every row at its column too): the
    // seam is these rows' own. Not where the input holds many of the
    // part's rows, which may be a sensor's, each a row unlike the next
    // for their colours.
    const std::size_t part = repeated_part(input.data, window.begin + reading.phase, window.end,
                                           stride, seam_width, reading.bpp, reading.littleendian);
    if (part != 0) {
      if (input.size / part >= kFewestPartRows || row_likeness(part) <= rows_apart + kPartAsAlike)
        bonus = 0.0;
      parts.push_back({part, lone});
    }
    // Padding that comes again inside the rows at a whole part of the
    // stride, a part whose lag dips too, ends rows read several at a time:
    // the long rows, alike each other as the rows they hold are, are less
    // likely.
    double repeated = 0.0;
    if (const std::size_t inside = padding_repeats_inside(stats, stride, reading);
        inside != 0 &&
        std::any_of(strides.begin(), strides.end(),
                    [inside](const StrideCandidate& s) { return s.stride == inside; }))
      repeated = kPaddingRepeated;
    for (std::size_t i = first_reading; i < candidates.size(); ++i)
      candidates[i].score += repeated - bonus;
  };
  std::vector<std::size_t> scored;
  auto score_once = [&](const StrideCandidate& s) {
    if (std::find(scored.begin(), scored.end(), s.stride) != scored.end()) return;
    scored.push_back(s.stride);
    score_stride(s.stride, s.lone);
  };
  // The strides that scoring adds: within the lags looked at and what is known.
  auto score_new = [&](const StrideCandidate& s) {
    if (s.stride >= kMinStride && s.stride + 2 <= max_lag &&
        stride_allowed(s.stride, known, input.size)) {
      score_once(s);
    }
  };
  // Whether a candidate's sites' medians show a colour filter's cell, on
  // the rows its score was made on. Readings that differ in their padding
  // alone look at the same samples, bar a few at the rows' ends: each
  // stride, sample layout and phase is looked at once.
  std::vector<std::pair<std::tuple<std::size_t, std::uint32_t, bool, std::size_t>, bool>> cells;
  auto cell_of = [&](const Candidate& c) {
    const Reading& r = c.reading;
    const auto key = std::make_tuple(c.stride, r.bpp, r.littleendian, r.phase);
    for (const auto& [k, shows] : cells) {
      if (k == key) return shows;
    }
    const std::size_t first_row = r.phase > c.stride / 2 && window.begin + r.phase >= c.stride
                                      ? window.begin + r.phase - c.stride
                                      : window.begin + r.phase;
    const auto scored_width = static_cast<std::uint32_t>((c.stride - r.unscored()) / r.bpp);
    const bool shows =
        median_cell(input.data, first_row, c.stride, (window.end - first_row) / c.stride,
                    scored_width, r.bpp, r.littleendian);
    cells.push_back({key, shows});
    return shows;
  };
  // A colour mosaic repeats every two sensor rows, which its lags show
  // best: half the best strides is scored too, on its like neighbours,
  // before and after the strides beside them. Only its mosaic readings are
  // kept: others read half a row at a time.
  auto score_halves = [&] {
    std::vector<std::size_t> halves;
    for (const StrideCandidate& s : best_strides(candidates, kStridesBeside)) {
      const std::size_t half = s.stride / 2;
      if (s.stride % 2 != 0 || std::find(scored.begin(), scored.end(), half) != scored.end())
        continue;
      halves.push_back(half);
      score_new({half, s.lone});
    }
    // Nor where the sites' medians show the cell that the neighbours hide,
    // in the best of the stride's readings.
    std::vector<std::size_t> celled;
    for (const std::size_t half : halves) {
      const Candidate* best = nullptr;
      for (const Candidate& c : candidates) {
        if (c.stride == half && !c.mosaic && (best == nullptr || c.score < best->score)) best = &c;
      }
      if (best != nullptr && cell_of(*best)) celled.push_back(half);
    }
    std::erase_if(candidates, [&](const Candidate& c) {
      return !c.mosaic && std::find(halves.begin(), halves.end(), c.stride) != halves.end() &&
             std::find(celled.begin(), celled.end(), c.stride) == celled.end();
    });
  };
  for (const StrideCandidate& s : strides) score_once(s);
  // Scoring a part may find a smaller one that it repeats in turn.
  for (std::size_t i = 0; i < parts.size(); ++i) score_new(parts[i]);
  score_halves();
  // Lags a sample or two off the stride dip almost as deep on a smooth image,
  // sometimes deeper, and may be all that the dips gave: the strides beside
  // the best few are scored too, for their seams to tell.
  for (const StrideCandidate& s : best_strides(candidates, kStridesBeside)) {
    for (std::size_t near = s.stride - std::min(s.stride, kBeside); near <= s.stride + kBeside;
         ++near) {
      score_new({near, s.lone});
    }
  }
  // Rows that end across byte pairs are a few bytes off an odd stride: the
  // strides beside the best few of them are scored too.
  for (const Candidate& c : best_candidates(candidates, kSplitJudged)) {
    if (std::find(split.begin(), split.end(), c.stride) == split.end()) continue;
    for (std::size_t near = c.stride - std::min(c.stride, kBeside); near <= c.stride + kBeside;
         ++near) {
      score_new({near, c.lone});
    }
  }
  // Further off, a lag whose rows, ending with the input, show a far
  // stronger seam than the best does: the picture slants, and lags some
  // samples short of the stride look smoother than the stride itself.
  for (const Candidate& c : best_candidates(candidates, kStridesBeside)) {
    const Reading& reading = c.reading;
    const std::uint32_t padding = reading.unscored();
    auto seam_of = [&](std::size_t stride, std::size_t phase) {
      if (stride <= padding + 2 * reading.bpp) return 1.0;
      const auto width = static_cast<std::uint32_t>((stride - padding) / reading.bpp);
      return seam_contrast(input.data, window.begin + phase, window.end, stride, width, reading.bpp,
                           reading.littleendian);
    };
    const double own = seam_of(c.stride, reading.phase);
    const std::size_t from = c.stride - std::min(c.stride, kSeamReach);
    for (std::size_t near = from; near <= c.stride + kSeamReach; ++near) {
      if (near < kMinStride) continue;
      const double seam =
          seam_of(near, static_cast<std::size_t>((input.size - window.begin) % near));
      if (seam >= kStrongSeam && seam > kSeamGain * std::max(own, 1.0)) score_new({near, c.lone});
    }
  }
  score_halves();
  prefer_unused_bits(candidates);
  demote_bytes_beside_doubled(candidates);
  demote_row_pairs(candidates);
  // The best few, by their sites' medians.
  {
    std::vector<std::size_t> order(candidates.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return candidates[a].score < candidates[b].score;
    });
    order.resize(std::min(order.size(), kCellJudged));
    std::vector<int> cell(candidates.size(), -1);
    for (const std::size_t i : order) {
      Candidate& c = candidates[i];
      cell[i] = cell_of(c) ? 1 : 0;
      // Rows whose sites' medians show a cell are a sensor's, alike those
      // of their own colours two rows on, as a mosaic's are.
      if (cell[i] == 1 && !c.mosaic && !c.uncarried && 2 * c.stride < d.size()) {
        c.score -= std::max(0.0, row_likeness(c.stride) - row_likeness(2 * c.stride));
        c.mosaic = true;
        c.layout.mosaic = true;
        if (c.layout.width % 2 != 0) c.score += kOddMosaic;
      }
    }
    demote_cell_less(candidates, cell);
  }
  if (paper) prefer_parts_of_ink(candidates);
  // Compressed data has lags that dip too, alone: rows only where the image
  // shows them clearly.
  std::erase_if(candidates,
                [](const Candidate& c) { return c.lone && c.image > kLoneLargestScore; });
  // Rows read however rough are those of the stride given alone: strides
  // beside it read as rough, and would crowd it out.
  if (rough)
    std::erase_if(candidates, [&](const Candidate& c) { return c.stride != padded_stride; });
  if (candidates.empty()) {
    result.problem = "no lag shows row structure";
    return result;
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
  if (candidates.front().image > kLargestScore && !rough) {
    result.problem = "no lag shows row structure";
    return result;
  }

  // The rest of each layout, for the best few.
  result.candidates = confident_layouts(
      input, known, finished_layouts(input, known, stated, window, candidates, top, ink), top);
  if (result.candidates.empty()) {
    result.problem =
        known.height == 0
            ? "no lag shows row structure"
            : varnik::strprintf("no stride found leaves room for %u rows (-height)", known.height);
  }
  return result;
}

}  // namespace
}  // namespace layout_search

std::uint32_t layout_sample(const ProbeInput& input, const Layout& layout, std::uint64_t row,
                            std::uint64_t column) {
  const std::uint64_t at = layout.headerskip + row * layout.stride() + column * layout.bpp;
  if (at + layout.bpp > input.kept) return 0;
  return layout_search::sample_at(input.data + at, layout.bpp, layout.littleendian);
}

namespace layout_search {
namespace {

// Inputs up to this long may be images of a few rows, which the usual
// windows, a quarter of the input in and three rows long at least, miss.
constexpr std::uint64_t kShortInput = 1 << 16;
constexpr std::size_t kFewestRows = 2;
constexpr std::uint32_t kFewRows = 32;
constexpr double kSureEnough = 0.8;
constexpr std::size_t kFewRowsFar = 8;
constexpr std::uint64_t kFewestHeaderCut = 8;
// How far short of where a header is cut the rows found may start, as the
// end of noise is placed only to a few bytes.
constexpr std::uint64_t kHeaderCutSlack = 32;
// Rows found past a header less surely than this are looked for again past
// where it is cut, however they show themselves: rows a byte or two off
// the stride show themselves too.
constexpr double kSeenPastSure = 0.2;
// Rows found less surely than this on a page are looked for in its ink too.
constexpr double kInkUnsure = 0.2;
constexpr int kLightPaper = 128;

// Whether the bytes of the input differ from the next but one as random
// bytes do, in both parities: no image, not even the high bytes of two-byte
// samples, is that rough throughout. Random bytes step by 85 on average, and
// by more than 64 over the 150 pairs of a parity of 300 of them, four of
// their deviations below; a rough picture of a few rows may step by 50 or 60.
constexpr std::uint64_t kRandomByteStep = 64;
// Bytes that step this far, short of noise, are a rough picture's.
constexpr std::uint64_t kRoughStep = 50;
bool noise_throughout(const ProbeInput& input, std::uint64_t step = kRandomByteStep) {
  std::uint64_t steps[2] = {0, 0};
  for (std::size_t i = 0; i + 2 < input.kept; ++i)
    steps[i % 2] += static_cast<std::uint64_t>(std::abs(input.data[i] - input.data[i + 2]));
  const std::uint64_t pairs = input.kept / 2;
  return pairs > 0 && std::min(steps[0], steps[1]) > step * pairs;
}

SearchResult layouts_in_windows(const ProbeInput& input, const KnownFacts& known, std::size_t top) {
  ProfileMemo profiles;
  const layout_search::Window usual = layout_search::analysis_window(input, known);
  // Sparse text on a page: its rows show in the ink alone, where the lags
  // show none; or on light paper, where they show none surely (a scanner's
  // grain on blank paper hides the rows of its text; a dark sky's stars,
  // far apart, are ink that meets ink as well a byte off).
  auto or_inked = [&](SearchResult found) {
    const bool unsure =
        !found.candidates.empty() && found.candidates.front().confidence < kInkUnsure;
    if (!found.candidates.empty() && !unsure) return found;
    const std::optional<int> paper = paper_value(input.data, usual.begin, usual.end);
    if (!paper || (unsure && *paper < kLightPaper)) return found;
    SearchResult inked =
        layout_search::search_window(input, known, top, usual, false, profiles, true);
    if (inked.candidates.empty()) return found;
    if (!found.candidates.empty() &&
        inked.candidates.front().confidence <= found.candidates.front().confidence)
      return found;
    return inked;
  };
  // First where the picture is; then, if that shows no layout or no part
  // of the input changes as a picture does, the end of the input.
  if (const std::optional<layout_search::Window> busy = layout_search::busy_window(input, known)) {
    SearchResult found = layout_search::search_window(input, known, top, *busy, true, profiles);
    if (!found.candidates.empty()) return or_inked(std::move(found));
  }
  SearchResult found = layout_search::search_window(input, known, top, usual, false, profiles);
  if (!found.candidates.empty()) return or_inked(std::move(found));
  // The window's lags reach past the picture when it lies in the last
  // rows alone: a window short enough that the rows it compares are there.
  // Only where those rows change as a picture does, not as noise.
  const std::size_t tail = (usual.end - usual.begin) / 4;
  if (tail >= 64 * layout_search::kMinStride &&
      busiest_stretch(input.data, usual.end - tail, usual.end, tail, tail)) {
    SearchResult last = layout_search::search_window(
        input, known, top, {usual.end - tail, usual.end}, false, profiles);
    if (!last.candidates.empty()) return or_inked(std::move(last));
  }
  return or_inked(std::move(found));
}

// The layouts of the stretches looked at, or where they show none or none
// surely, those of rows padded with zeros that end a row apart: a page too
// rough for its lags to show its rows may still show the zeros that pad
// them.
SearchResult padded_or_windows(const ProbeInput& input, const KnownFacts& known, std::size_t top) {
  SearchResult found = layouts_in_windows(input, known, top);
  if (!found.candidates.empty() && found.candidates.front().confidence >= kPaddedSureEnough)
    return found;
  const layout_search::Window usual = layout_search::analysis_window(input, known);
  std::optional<std::size_t> stride =
      zero_run_stride(input.data, usual.begin, usual.end, known, input.size);
  // Or, on a picture of sparse dots whose zeros run on into the padding,
  // the columns that are zero in every row.
  const bool columns = !stride;
  if (columns) stride = zero_column_stride(input.data, usual.begin, usual.end, known, input.size);
  // Or, on a mask padded with noise, the columns of its two values alone.
  if (columns && !stride)
    stride = noise_column_stride(input.data, usual.begin, usual.end, known, input.size);
  // Rows the lags showed already are better read by the search that found
  // them, which looked at more stretches.
  // Not so the rows of columns (the lags may show them, read however
  // smooth, where their pairs of bytes look smooth to the far samples that
  // fall on noise padding): their search reads them however rough.
  if (!stride ||
      (!columns && !found.candidates.empty() && found.candidates.front().stride() == *stride))
    return found;
  ProfileMemo profiles;
  // Sparse dots are as rough as noise from sample to sample: their rows
  // are read however rough, the columns of zeros speaking for them.
  SearchResult padded = layout_search::search_window(input, known, top, usual, false, profiles,
                                                     false, 3, 2, *stride, columns);
  // Strides beside it that the search scored too are the lags' to show.
  std::erase_if(padded.candidates, [&](const Layout& l) { return l.stride() != *stride; });
  if (padded.candidates.empty()) return found;
  if (!columns && !found.candidates.empty() &&
      found.candidates.front().confidence >= padded.candidates.front().confidence)
    return found;
  // Strides the lags guessed at, unsure, are no surer than the rows the
  // columns of zeros show, however rough those look: these take the
  // first's confidence.
  if (columns) {
    double& first = padded.candidates.front().confidence;
    first = std::max(first, kZeroColumnsSure);
    if (!found.candidates.empty()) first = std::max(first, found.candidates.front().confidence);
  }
  const double most = padded.candidates.front().confidence;
  for (Layout& l : found.candidates) {
    if (padded.candidates.size() >= top) break;
    if (l.stride() == *stride) continue;
    if (columns) l.confidence = std::min(l.confidence, most);
    padded.candidates.push_back(std::move(l));
  }
  return padded;
}

}  // namespace
}  // namespace layout_search

namespace layout_search {
namespace {

// The layouts of `tail`, the input past a header `cut` bytes long, as
// layouts of the whole input: the cut is header.
std::vector<Layout> after_header(const ProbeInput& input, const ProbeInput& tail, std::size_t cut,
                                 std::vector<Layout> layouts) {
  for (Layout& l : layouts) {
    const double trust = layout_trust(tail, l);
    l.headerskip += cut;
    if (trust > 0.0) l.confidence *= layout_trust(input, l) / trust;
    l.reason = describe(l);
  }
  return layouts;
}

SearchResult layouts_of(const ProbeInput& input, const KnownFacts& known, std::size_t top,
                        bool cut_headers = true) {
  const bool short_input = input.size <= layout_search::kShortInput && input.kept == input.size;
  // The searches past cuts a byte apart profile nearly the same runs, and
  // those past a short header nearly the runs of the whole input.
  std::optional<LagSumsKept> kept;
  if (short_input && cut_headers) kept.emplace();
  SearchResult found = layout_search::padded_or_windows(input, known, top);
  if (!short_input) return found;
  // A layout found with confidence needs no second look, nor does noise,
  // but for rows the same to the byte, which a ramp's wrap comes near.
  if (!found.candidates.empty() &&
      found.candidates.front().confidence >= layout_search::kSureEnough)
    return layout_search::with_whole_rows(input, known, std::move(found), top, true, cut_headers);
  // Noise throughout may yet be a header of noise that a few rows follow,
  // too few to outweigh it: only the input past such a header is looked at.
  const bool noise = layout_search::noise_throughout(input);
  if (noise && (!cut_headers || known.headerskip_known)) return found;
  // A short input may be an image of a few rows: all of it, with lags up
  // to half its length, measured on its own (its lags reach further).
  layout_search::ProfileMemo profiles;
  // A rough picture's lags pass for a few rows, or for rows behind a
  // header, at widths its texture makes up: only its rows that fill the
  // input, which must show themselves, are looked for.
  const bool rough = noise || layout_search::noise_throughout(input, kRoughStep);
  SearchResult few;
  if (!rough)
    few = layout_search::search_window(input, known, top, {0, input.kept}, false, profiles, false,
                                       layout_search::kFewestRows);
  // Rows of samples half the input apart are too few to score an image of
  // a handful of rows by: where none scored, samples an eighth apart, which
  // a row of a picture cut at a wrong width passes too; only rows that
  // show themselves against the next row shifted are taken so, behind no
  // header or one that stands apart from them (else the header may be
  // rows of the image).
  if (few.candidates.empty() && !rough) {
    few = layout_search::search_window(input, known, top, {0, input.kept}, false, profiles, false,
                                       layout_search::kFewestRows, kFewRowsFar);
    if (!few.candidates.empty()) {
      const Layout& rows = few.candidates.front();
      if (!row_evidence(input, rows).shown ||
          (rows.headerskip != 0 && !header_stands_apart(input, rows)))
        few.candidates.clear();
    }
  }
  // Only a few rows: the header, which this window holds too, can make a
  // taller image's padding look like image. Unless the stretches looked at
  // showed rows only unsurely, and at another stride, on light paper: a
  // page of small text whose lines come again every few rows shows them
  // better over all of it. More rows too where nothing else was found and
  // their stride is the distance at which runs of zeros end, as a
  // picture's padding does: no header made that.
  const auto unsure_elsewhere = [&] {
    if (found.candidates.empty()) return false;
    const Layout& rows = few.candidates.front();
    const Layout& first = found.candidates.front();
    if (first.confidence >= kInkUnsure || rows.stride() == first.stride()) return false;
    const std::optional<int> paper = paper_value(input.data, 0, input.kept);
    return paper && *paper >= kLightPaper;
  };
  const auto padded_rows = [&](const Layout& l) {
    if (!found.candidates.empty()) return false;
    const std::optional<std::size_t> zeros_apart =
        zero_run_stride(input.data, 0, input.kept, known, input.size);
    return zeros_apart && *zeros_apart == l.stride();
  };
  if (!few.candidates.empty() &&
      (found.candidates.empty() ||
       few.candidates.front().confidence > found.candidates.front().confidence) &&
      (few.candidates.front().height < layout_search::kFewRows || unsure_elsewhere() ||
       padded_rows(few.candidates.front())))
    found = std::move(few);
  // Rows as long as the input, or half of it, show at no lag at all.
  if (!noise)
    found = layout_search::with_whole_rows(input, known, std::move(found), top, false, cut_headers);
  if (!cut_headers || known.headerskip_known) return found;
  // The header of a few rows is as long as they are, or longer, and its
  // bytes at every lag hide theirs: the input is looked at again past
  // where a header of text, zeros or noise ends, as an input of its own.
  // Rows that show themselves behind a header that ends about where it is
  // cut are no header's doing: the first search has looked past it.
  const std::vector<std::size_t> cuts = header_cuts(input, text_lines_end(input));
  const bool seen_past = !cuts.empty() && !found.candidates.empty() &&
                         found.candidates.front().height > 1 &&
                         found.candidates.front().headerskip + kHeaderCutSlack >= cuts.front() &&
                         found.candidates.front().confidence >= kSeenPastSure &&
                         row_evidence(input, found.candidates.front()).shown;
  for (const std::size_t cut : seen_past ? std::vector<std::size_t>{} : cuts) {
    const ProbeInput tail{input.data + cut, input.kept - cut, input.size - cut};
    // Of a rough input only a header of noise, past which the bytes are
    // smoother, is cut: a rough picture's own rows are no header.
    if (rough && layout_search::noise_throughout(tail, kRoughStep)) continue;
    SearchResult rest = layouts_of(tail, known, top, false);
    // One row past a header shows no more than the input read whole.
    if (rest.candidates.empty() || rest.candidates.front().height < 2 ||
        rest.candidates.front().height >= layout_search::kFewRows)
      continue;
    // Rows of a stride the whole input shows too are found already, with
    // the ends of the header that the whole input allows (zeros that run
    // on into black rows end the header anywhere in them).
    const std::uint64_t stride = rest.candidates.front().stride();
    const std::uint32_t bpp = rest.candidates.front().bpp;
    if (std::any_of(found.candidates.begin(), found.candidates.end(),
                    [&](const Layout& l) { return l.stride() == stride && l.bpp == bpp; }))
      continue;
    rest = with_noise_padding(tail, known, std::move(rest), top);
    rest.candidates = after_header(input, tail, cut, std::move(rest.candidates));
    const Layout& rows = rest.candidates.front();
    // One row read whole, header and all, is what is left where no stride
    // shows rows: rows past the header show where it ends.
    const bool one_row = !found.candidates.empty() && found.candidates.front().height == 1 &&
                         found.candidates.front().headerskip == 0 && rows.confidence > 0.0;
    // Rows past the header that show themselves go before rows of the whole
    // input that do not (a row cut at a wrong width), however surer those
    // are for being more.
    const bool shown =
        !found.candidates.empty() && rows_show_over(input, rows, found.candidates.front());
    if (found.candidates.empty() || one_row || shown ||
        rows.confidence > found.candidates.front().confidence)
      found = std::move(rest);
  }
  // Rows behind a header of their own, or from the input's start, padded
  // with noise their search did not tell apart from the picture: few rows
  // give few bytes below it.
  const auto own_start = [&](const Layout& l) {
    return l.headerskip == 0 || (l.headerskip >= kFewestHeaderCut && header_stands_apart(input, l));
  };
  if (!found.candidates.empty() && own_start(found.candidates.front())) {
    found = with_noise_padding(input, known, std::move(found), top);
    Layout& first = found.candidates.front();
    if (first.rowskip != 0) first.reason = describe(first);
  }
  // A few rows from the input's start that do not show themselves give way
  // to a few rows behind a header of zeros that do: the zeros are the first
  // rows' start read at a stride that slants (a long row, a few bytes off
  // the stride, shifts the next rows by more than a sample or two).
  if (found.candidates.size() > 1) {
    const Layout& first = found.candidates.front();
    const auto zero_header = [&](const Layout& l) {
      return l.headerskip >= kFewestHeaderCut && all_zero(input.data, l.headerskip);
    };
    const auto a_few = [](const Layout& l) {
      return l.height >= 2 && l.height < kFewRows && l.slices == 1 && !l.mosaic;
    };
    if (first.headerskip == 0 && a_few(first)) {
      const auto behind =
          std::find_if(found.candidates.begin() + 1, found.candidates.end(), [&](const Layout& l) {
            return a_few(l) && zero_header(l) && l.headerskip <= input.kept &&
                   rows_show_over(input, l, first);
          });
      if (behind != found.candidates.end()) {
        std::vector<double> confidences;
        for (const Layout& l : found.candidates) confidences.push_back(l.confidence);
        Layout rows = *behind;
        found.candidates.erase(behind);
        found.candidates.insert(found.candidates.begin(), rows);
        for (std::size_t i = 0; i < found.candidates.size(); ++i)
          found.candidates[i].confidence = confidences[i];
      }
    }
  }
  return found;
}

// Fewer bytes before a trailer than this are no image worth a second look.
constexpr std::size_t kLeastImage = 256;

// The layouts of the image that a trailer follows, found in the input up to
// `end`, where the trailer starts, as layouts of the whole input: the
// trailer is bytes after the last row.
std::vector<Layout> followed_by_trailer(const ProbeInput& input, std::size_t end,
                                        std::vector<Layout> layouts) {
  const ProbeInput image{input.data, end, end};
  for (Layout& l : layouts) {
    // The trailer's first letters may be the last row's padding, which
    // then was short of that row alone.
    const std::uint64_t rows_end = l.headerskip + std::uint64_t{l.height} * l.stride();
    if (l.rowskip > 0 && rows_end < end && end - rows_end >= l.stride() - l.rowskip &&
        end - rows_end < l.stride() && rows_end + l.stride() <= input.size)
      ++l.height;
    const double trust = layout_trust(image, l);
    l.trailing = static_cast<std::int64_t>(input.size) - static_cast<std::int64_t>(l.headerskip) -
                 static_cast<std::int64_t>(std::uint64_t{l.height} * l.stride());
    if (trust > 0.0) l.confidence *= layout_trust(input, l) / trust;
    l.reason = describe(l);
  }
  return layouts;
}

}  // namespace
}  // namespace layout_search

namespace layout_search {
namespace {

// Whether the rows of `whole`, read to the input's end, are likelier than
// the same rows cut short before zeros at the end (`before`): where
// `before` starts them past a header that ends amid the image's bytes, or
// amid zeros less than a row before the image's bytes (not where a
// header's text, zeros or noise give way), that header is the image's first
// samples and the zeros at the end its black last rows.
bool black_last_rows_rather(const ProbeInput& input, const Layout& whole, const Layout& before) {
  const std::uint64_t stride = before.stride();
  if (whole.stride() != stride || whole.bpp != before.bpp ||
      whole.littleendian != before.littleendian || whole.trailing > 0 ||
      whole.headerskip == before.headerskip || before.headerskip + stride > input.kept)
    return false;
  const std::vector<std::size_t> ends = header_ends(input, text_lines_end(input));
  auto a_header_end = [&ends](std::uint64_t at) {
    return std::find(ends.begin(), ends.end(), at) != ends.end();
  };
  if (a_header_end(before.headerskip) || !a_header_end(whole.headerskip)) return false;
  // Zeros that run a whole row past the header may be black top rows.
  return !all_zero(input.data, before.headerskip + stride);
}

SearchResult layouts_before_trailer(const ProbeInput& input, const KnownFacts& known,
                                    std::size_t top) {
  SearchResult found = layouts_of(input, known, top);
  if (known.height != 0) return found;
  // Zeros, text or an index at the end may be a trailer's: the image is
  // looked for again in the bytes before them, and taken when it is surer,
  // or, since text or an index is no image's, whatever its confidence when
  // the rows found first do not end where they start.
  const std::optional<Trailer> trailer = trailer_start(input);
  if (!trailer || trailer->start < kLeastImage) return found;
  std::size_t end = trailer->start;
  SearchResult before = layouts_of({input.data, end, end}, known, top);
  // Zeros that start at an odd byte may start with the last two-byte
  // sample's high byte: the image may end a byte into them. Only a little-
  // endian sample ends with its high byte, zero where it is dark; a big-
  // endian reading that ends there takes a low byte of zero, no likelier
  // than any other, and may read the samples a byte off, which look as
  // smooth. So may rows padded with noise, whose last byte may be zero:
  // padding whose first byte is zero in every row is zeros, which would
  // end the last row before the zeros.
  auto ends_in_zeros = [&](const Layout& l) {
    constexpr std::uint32_t kPaddedRowsLooked = 16;
    if (l.bpp != 2) return false;
    if (l.littleendian) return true;
    if (l.rowskip == 0) return false;
    for (std::uint32_t row = 0; row < std::min(l.height, kPaddedRowsLooked); ++row) {
      const std::uint64_t padding = l.headerskip + (row + 1) * l.stride() - l.rowskip;
      if (padding < input.size && input.data[padding] != 0) return true;
    }
    return false;
  };
  if (!trailer->sure && end % 2 == 1 && end + 1 < input.size) {
    SearchResult longer = layouts_of({input.data, end + 1, end + 1}, known, top);
    if (!longer.candidates.empty() && ends_in_zeros(longer.candidates.front()) &&
        (before.candidates.empty() ||
         longer.candidates.front().confidence > before.candidates.front().confidence)) {
      before = std::move(longer);
      ++end;
    }
  }
  if (before.candidates.empty()) return found;
  before.candidates = followed_by_trailer(input, end, std::move(before.candidates));
  // Rows before zeros are not taken where the whole input's rows read the
  // zeros as black last rows, nor where they are one row read whole, which
  // shows no row's end.
  if (!trailer->sure && !found.candidates.empty() &&
      (black_last_rows_rather(input, found.candidates.front(), before.candidates.front()) ||
       (before.candidates.front().height == 1 && found.candidates.front().height > 1)))
    return found;
  // The whole input read as one row, for want of a stride, explains less
  // than rows found before the trailer, however sure each is.
  if (found.candidates.empty() ||
      before.candidates.front().confidence > found.candidates.front().confidence ||
      (found.candidates.front().height == 1 && before.candidates.front().height > 1))
    return before;
  // Text or an index starts where the image ends: rows that end elsewhere,
  // before it or in it, are no image's.
  const Layout& first = found.candidates.front();
  const std::uint64_t rows_end = first.headerskip + std::uint64_t{first.height} * first.stride();
  if (trailer->sure && rows_end != end && rows_end - first.rowskip != end) return before;
  return found;
}

// The most a black column's samples rise above zero, and the most bytes of
// such columns that may be padding of a few samples.
constexpr std::uint32_t kNearBlack = 2;
constexpr std::uint32_t kLongestZeroPadding = 16;

// Whether the `columns` samples of `layout` from byte `at` on are black but
// for a level or two; `rises` set where one is above zero.
bool near_black_samples(const ProbeInput& input, const Layout& layout, std::uint64_t at,
                        std::uint32_t columns, bool& rises) {
  for (std::uint32_t k = 0; k < columns; ++k) {
    const std::uint32_t value =
        sample_at(input.data + at + k * layout.bpp, layout.bpp, layout.littleendian);
    if (value > kNearBlack) return false;
    rises = rises || value != 0;
  }
  return true;
}

// Where the first layout reads one sample of zeros at the end of every row
// as padding and the second reads the same rows with that sample as image,
// at a width that is a power of two, the image's black last column is the
// likelier (as instruments' frames are of round widths): the two trade
// places and confidences. So too where the sample is a level or two above
// zero in some rows, a dark background's, as padding (constant or noise)
// is not; and where such samples are a few (of at most 16 bytes), which as
// zeros throughout may as well be padding.
void round_width_over_a_sample_of_zeros(const ProbeInput& input, std::vector<Layout>& layouts) {
  if (layouts.size() < 2) return;
  const Layout& padded = layouts[0];
  const Layout& round = layouts[1];
  const std::uint32_t columns = padded.bpp == 0 ? 0 : padded.rowskip / padded.bpp;
  if (padded.mosaic || round.mosaic || columns == 0 || padded.rowskip % padded.bpp != 0 ||
      padded.rowskip > kLongestZeroPadding || round.rowskip != 0 ||
      round.stride() != padded.stride() || round.bpp != padded.bpp ||
      round.littleendian != padded.littleendian || round.headerskip != padded.headerskip ||
      round.height != padded.height || round.width != padded.width + columns ||
      round.width < kLeastRoundWidth || !std::has_single_bit(round.width))
    return;
  const std::uint64_t samples = std::uint64_t{padded.width} * padded.bpp;
  bool rises = false;
  for (std::uint64_t row = 0; row < padded.height; ++row) {
    const std::uint64_t at = padded.headerskip + row * padded.stride() + samples;
    if (at + padded.rowskip > input.kept) break;
    if (!near_black_samples(input, padded, at, columns, rises)) return;
  }
  // Zeros of more than one sample may as well be padding.
  if (columns > 1 && !rises) return;
  std::swap(layouts[0].confidence, layouts[1].confidence);
  std::swap(layouts[0], layouts[1]);
}

// Where the first layout's padding starts with a few samples (of at most
// 16 bytes) that are black but for a level or two in some rows, and zeros
// follow them in every row, those samples are the image's dark background,
// as padding (constant or noise) is not: where with them the width is a
// power of two, that reading goes first with the first's confidence, and
// the first follows it with the second's. Not where the width or padding
// is known.
void round_width_before_zero_padding(const ProbeInput& input, const KnownFacts& known,
                                     std::vector<Layout>& layouts) {
  constexpr std::uint64_t kRowsLooked = 256;
  if (layouts.empty() || known.width != 0 || known.rowskip_known) return;
  const Layout& padded = layouts[0];
  if (padded.mosaic || padded.bpp == 0 || padded.width == 0) return;
  const std::uint32_t width = std::bit_ceil(padded.width + 1);
  const std::uint32_t columns = width - padded.width;
  if (width < kLeastRoundWidth || columns * padded.bpp >= padded.rowskip ||
      columns * padded.bpp > kLongestZeroPadding)
    return;
  const std::uint64_t stride = padded.stride();
  const std::uint64_t samples = std::uint64_t{padded.width} * padded.bpp;
  const std::uint64_t dark = std::uint64_t{columns} * padded.bpp;
  const std::uint64_t rows = std::min<std::uint64_t>(padded.height, kRowsLooked);
  bool rises = false;
  for (std::uint64_t i = 0; i < rows; ++i) {
    const std::uint64_t row = padded.headerskip + i * (padded.height / rows) * stride;
    if (row + stride > input.kept) break;
    if (!near_black_samples(input, padded, row + samples, columns, rises)) return;
    if (!all_zero(input.data + row + samples + dark, stride - samples - dark)) return;
  }
  if (!rises) return;
  Layout round = padded;
  round.width = width;
  round.rowskip -= static_cast<std::uint32_t>(dark);
  round.reason = describe(round);
  std::erase_if(layouts, [&round](const Layout& l) { return same_rows(l, round); });
  if (layouts.size() > 1) layouts[0].confidence = layouts[1].confidence;
  layouts.insert(layouts.begin(), round);
}

// Where the first two layouts read the same zeros at the end of every row
// all as padding and all as image (a black border), the border may end
// anywhere between: the split at the roundest width between them (as
// instruments' frames are), its padding the rest, comes third, sharing the
// lesser confidence. So too where the first reads zeros of an odd stride of
// two-byte samples as padding, which no reading takes all as a border (a
// byte of padding is left over): the split is then at the roundest width
// between the zeros all as padding and all but that byte as image.
void split_in_border(const ProbeInput& input, std::vector<Layout>& layouts, std::size_t top) {
  constexpr std::uint64_t kRowsLooked = 64;
  if (top < 3 || layouts.size() < 2) return;
  const bool first_padded = layouts[0].rowskip > layouts[1].rowskip;
  const Layout& padded = first_padded ? layouts[0] : layouts[1];
  const Layout& border = first_padded ? layouts[1] : layouts[0];
  const bool pair = padded.stride() == border.stride() && padded.bpp == border.bpp &&
                    padded.littleendian == border.littleendian &&
                    padded.headerskip == border.headerskip && padded.height == border.height &&
                    !border.mosaic && border.slices == 1 && border.rowskip < padded.bpp &&
                    border.width >= padded.width + 2;
  const Layout& first = layouts[0];
  const bool odd = first.bpp == 2 && first.stride() % 2 != 0 && first.rowskip >= 3;
  const Layout& zeros = pair ? padded : first;
  if ((!pair && !odd) || zeros.slices != 1 || zeros.mosaic) return;
  // The widths between, the widest reading all the zeros but the byte left
  // over as image.
  const std::uint64_t stride = zeros.stride();
  const auto widest = static_cast<std::uint32_t>(pair ? border.width - 1 : (stride - 1) / 2);
  if (widest <= zeros.width) return;
  const std::uint64_t samples = std::uint64_t{zeros.width} * zeros.bpp;
  const std::uint64_t rows = std::min<std::uint64_t>(zeros.height, kRowsLooked);
  for (std::uint64_t i = 0; i < rows; ++i) {
    const std::uint64_t row = zeros.headerskip + i * (zeros.height / rows) * stride;
    if (row + stride > input.kept) break;
    if (!all_zero(input.data + row + samples, stride - samples)) return;
  }
  // The third may be one of them with the header ending elsewhere, as
  // where black top rows follow a header of zeros: it keeps its place.
  if (layouts.size() > 2) {
    const Layout& third = layouts[2];
    for (const Layout* l : {&layouts[0], &layouts[1]}) {
      if (third.stride() == l->stride() && third.bpp == l->bpp &&
          third.littleendian == l->littleendian && third.width == l->width &&
          third.headerskip != l->headerskip)
        return;
    }
  }
  std::uint32_t width = 0;
  for (std::uint32_t w = zeros.width + 1; w <= widest; ++w) {
    if (width == 0 || std::countr_zero(w) > std::countr_zero(width)) width = w;
  }
  Layout split = zeros;
  split.confidence = std::min(layouts[0].confidence, layouts[1].confidence);
  split.width = width;
  split.rowskip = static_cast<std::uint32_t>(stride - std::uint64_t{width} * zeros.bpp);
  split.reason = describe(split);
  layouts.insert(layouts.begin() + 2, split);
  if (layouts.size() > top) layouts.resize(top);
}

}  // namespace

bool offer_row_between(const ProbeInput& input, const KnownFacts& known,
                       std::vector<Layout>& layouts) {
  constexpr std::size_t kPair = 2;      // the first two, a sample either side
  constexpr std::size_t kSearched = 8;  // readings kept, of all the strides scored beside
  if (layouts.size() < kPair) return false;
  const Layout& a = layouts[0];
  const Layout& b = layouts[1];
  const std::uint64_t low = std::min(a.stride(), b.stride());
  const std::uint64_t high = std::max(a.stride(), b.stride());
  if (a.mosaic || b.mosaic || a.bpp != b.bpp || high - low != 2 * a.bpp || a.slices != 1 ||
      b.slices != 1 || !a.format.empty() || !b.format.empty())
    return false;
  const std::size_t between = static_cast<std::size_t>(low) + a.bpp;
  ProfileMemo profiles;
  SearchResult found = search_window(input, known, kSearched, analysis_window(input, known), false,
                                     profiles, false, 3, 2, between);
  const auto first = std::find_if(found.candidates.begin(), found.candidates.end(),
                                  [&](const Layout& l) { return l.stride() == between; });
  if (first == found.candidates.end() || !first->mosaic) return false;
  auto same = [&](const Layout& l) { return same_rows(l, *first); };
  // The mosaic goes first and the pair after it; the confidences stay in
  // their places.
  std::vector<double> confidences;
  for (const Layout& l : layouts) confidences.push_back(l.confidence);
  Layout offer = *first;
  const auto at = std::find_if(layouts.begin(), layouts.end(), same);
  if (at != layouts.end()) {
    offer = *at;
    layouts.erase(at);
  } else {
    confidences.push_back(std::min(confidences.back(), offer.confidence));
  }
  layouts.insert(layouts.begin(), offer);
  for (std::size_t i = 0; i < layouts.size(); ++i) layouts[i].confidence = confidences[i];
  return true;
}

void offer_cell_reading(const ProbeInput& input, const KnownFacts& known,
                        std::vector<Layout>& layouts) {
  constexpr double kWeakMosaic = 0.5;
  constexpr std::size_t kOffered = 2;  // the place it is offered at
  constexpr std::size_t kLooked = 3;   // the candidates whose rows are looked at
  if (layouts.size() < kOffered || (layouts[0].mosaic && layouts[0].confidence >= kWeakMosaic))
    return;
  // The statistics of the rows last looked at: readings of one stride
  // behind one header, which differ in their samples alone, share them.
  struct SeenRows {
    std::uint64_t headerskip;
    std::uint64_t stride;
    std::uint64_t rows;
    ColumnStats stats;
  };
  std::optional<SeenRows> seen;
  auto shows_cell = [&](const Layout& l) {
    if (l.width < 4 || l.height < kFewestMosaicRows || l.headerskip + l.stride() > input.kept)
      return false;
    const std::uint64_t rows =
        std::min<std::uint64_t>(l.height, (input.kept - l.headerskip) / l.stride());
    if (median_cell(input.data, l.headerskip, l.stride(), rows, l.width, l.bpp, l.littleendian))
      return true;
    // Or its like neighbours, as the search judges a mosaic's.
    const std::size_t span = rows * l.stride();
    constexpr std::uint64_t kStatsRows = 256;  // enough to show the columns of zeros
    const std::uint64_t stats_rows = std::min(rows, kStatsRows);
    if (!seen || seen->headerskip != l.headerskip || seen->stride != l.stride() ||
        seen->rows != stats_rows)
      seen = SeenRows{l.headerskip, l.stride(), stats_rows,
                      column_stats(input.data, l.headerskip, l.stride(), stats_rows)};
    const ColumnStats& stats = seen->stats;
    return reading_mosaic_score(input.data, l.headerskip, l.stride(), rows, l.width, l.bpp,
                                l.littleendian, (span / 2) & ~std::size_t{1}, stats, 0) >= 0.0;
  };
  std::optional<Layout> offer;
  for (std::size_t i = 0; i < std::min(layouts.size(), kLooked) && !offer; ++i) {
    const Layout& l = layouts[i];
    if (l.mosaic || l.slices != 1 || !l.format.empty()) continue;
    std::vector<Layout> readings;
    // Neither reading may go against a given width, height or sample size.
    if (l.rowskip == 0 && l.width % 2 == 0 && known.width == 0 && known.height == 0) {
      Layout half = l;
      half.width = l.width / 2;
      const std::uint64_t body = input.size - std::min(input.size, l.headerskip);
      half.height = static_cast<std::uint32_t>(body / half.stride());
      half.trailing = static_cast<std::int64_t>(body - std::uint64_t{half.height} * half.stride());
      readings.push_back(half);
    }
    if (l.bpp == 2 && known.bpp == 0 && known.width == 0) {
      Layout bytes = l;
      bytes.bpp = 1;
      bytes.width = 2 * l.width;
      bytes.littleendian = false;
      bytes.bits = 8;
      bytes.maxval = 0;
      bytes.signed_samples = false;
      readings.push_back(bytes);
    }
    for (const Layout& r : readings) {
      if (shows_cell(r)) {
        offer = r;
        break;
      }
    }
  }
  if (!offer) return;
  const auto found = std::find_if(layouts.begin(), layouts.end(),
                                  [&](const Layout& l) { return same_rows(l, *offer); });
  if (found != layouts.end()) {
    if (found - layouts.begin() <= static_cast<std::ptrdiff_t>(kOffered)) return;
    layouts.erase(found);
  }
  offer->mosaic = true;
  offer->green = green_diagonal(input, *offer);
  offer->confidence = std::min(layouts[kOffered - 1].confidence, offer->confidence);
  offer->reason = describe(*offer);
  layouts.insert(layouts.begin() + kOffered, *offer);
}

namespace {

// The confidence of a guess that no stride bears out.
constexpr double kGuess = 0.02;
// The confidence of rows a text header states, where the statistics find
// none.
constexpr double kStatedRowsConfidence = 0.3;

// Where no stride shows rows, or only as a guess would, an input of exactly
// a square of samples, one byte or two a sample, each row maybe padded by
// up to half its samples' bytes, is likelier that square than anything else
// (a frame of 32 x 32 sparse dots, a chessboard whose rows repeat at every
// square): it is offered as a guess, at a confidence that says it is one.
// Not for noise: samples that jump as random bytes do and take many values
// are no picture (a few values jumping so are dots on a blank page), nor
// are samples all of one value.
// Padding must stand apart from the picture: one value throughout, or,
// beside a picture of a few values, mostly values the picture never takes,
// or noise beside a picture far smoother (a counter's ramp of test
// samples, which every lag shows alike, padded so).
std::optional<Layout> square_for_want_of_rows(const ProbeInput& input, const KnownFacts& known) {
  constexpr std::uint64_t kLeastSide = 8;
  constexpr std::size_t kFewValues = 32;
  constexpr std::uint64_t kNoiseStep = 50;
  if (input.kept != input.size || known.height != 0 || known.width != 0 ||
      (known.headerskip_known && known.headerskip != 0))
    return std::nullopt;
  const std::uint64_t size = input.size;
  // Whether the padding of rows of `stride` bytes, `samples` of them the
  // picture's, is noise beside a picture far smoother than noise (whose
  // steps to the next byte but one are `steps`, over `pairs` pairs): each
  // of its bytes takes many values and differs from the one a row below
  // and the one two rows below as random bytes do (a column of a picture
  // read at a wrong odd stride takes high and low bytes by turns, of a few
  // values, alike two rows apart), and they from the next but one (a
  // picture's rough low bytes do so too, but not its high bytes beside
  // them).
  auto noise_beside_smooth = [&](std::uint64_t side, std::uint64_t stride, std::uint64_t samples,
                                 const std::uint64_t(&steps)[2], std::uint64_t pairs) {
    if (side < 3 || pairs == 0 || std::min(steps[0], steps[1]) * 2 > kNoiseStep * pairs)
      return false;
    const std::uint64_t length = stride - samples;
    // Random bytes take many values: n of them about 256 (1 - (255/256)^n).
    const double expected = 256.0 * (1.0 - std::pow(255.0 / 256.0, static_cast<double>(side)));
    std::uint64_t across = 0;
    for (std::uint64_t i = 0; i < length; ++i) {
      std::array<bool, 256> taken{};
      std::size_t values = 0;
      for (std::uint64_t row = 0; row < side; ++row) {
        const std::uint8_t b = input.data[row * stride + samples + i];
        values += !taken[b];
        taken[b] = true;
      }
      if (2.0 * static_cast<double>(values) < expected) return false;
      std::uint64_t down[2] = {0, 0};
      for (std::uint64_t row = 0; row + 2 < side; ++row) {
        const std::uint8_t* at = input.data + row * stride + samples + i;
        down[0] += static_cast<std::uint64_t>(std::abs(at[0] - at[stride]));
        down[1] += static_cast<std::uint64_t>(std::abs(at[0] - at[2 * stride]));
        if (i + 2 < length) across += static_cast<std::uint64_t>(std::abs(at[0] - at[2]));
      }
      if (std::min(down[0], down[1]) <= kNoiseStep * (side - 2)) return false;
    }
    return length < 3 || across > kNoiseStep * (side - 2) * (length - 2);
  };
  // The picture's bytes of a layout of `side` rows, and the padding's, as
  // told apart above; the layout when they are.
  auto square = [&](std::uint32_t bpp, std::uint64_t side) -> std::optional<Layout> {
    const std::uint64_t stride = size / side;
    const std::uint64_t samples = side * bpp;
    std::array<bool, 256> seen{};
    std::size_t values = 0;
    std::uint64_t steps[2] = {0, 0};
    for (std::uint64_t row = 0; row < side; ++row) {
      const std::uint8_t* at = input.data + row * stride;
      for (std::uint64_t i = 0; i < samples; ++i) {
        values += !seen[at[i]];
        seen[at[i]] = true;
        if (i + 2 < samples)
          steps[i % 2] += static_cast<std::uint64_t>(std::abs(at[i] - at[i + 2]));
      }
    }
    const std::uint64_t pairs = side * (samples - std::min<std::uint64_t>(samples, 2)) / 2;
    // One value is no picture either.
    if (values < 2 || (values > kFewValues && std::min(steps[0], steps[1]) > kNoiseStep * pairs))
      return std::nullopt;
    if (stride > samples) {
      const std::uint8_t first = input.data[samples];
      bool one_value = true;
      std::uint64_t unseen = 0;
      for (std::uint64_t row = 0; row < side; ++row) {
        const std::uint8_t* at = input.data + row * stride;
        for (std::uint64_t i = samples; i < stride; ++i) {
          one_value = one_value && at[i] == first;
          unseen += !seen[at[i]];
        }
      }
      const bool apart = values <= kFewValues && 2 * unseen > side * (stride - samples);
      if (!one_value && !apart && !noise_beside_smooth(side, stride, samples, steps, pairs))
        return std::nullopt;
    }
    Layout l;
    l.width = static_cast<std::uint32_t>(side);
    l.height = static_cast<std::uint32_t>(side);
    l.bpp = bpp;
    l.rowskip = static_cast<std::uint32_t>(stride - samples);
    if (bpp == 2) {
      // The high byte is the smoother of the two.
      l.littleendian = known.byte_order != 0 ? known.byte_order == 1 : steps[1] < steps[0];
      l.bits = 10;
      l.bits = bits_seen(input, l);
    }
    return l;
  };
  std::optional<Layout> best;
  for (const std::uint32_t bpp : {1U, 2U}) {
    if (known.bpp != 0 && known.bpp != bpp) continue;
    // The widest side first: the least padding.
    for (auto side = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(size / bpp))) + 1;
         side >= kLeastSide && 2 * size <= 3 * side * side * bpp; --side) {
      if (size % side != 0 || size / side < side * bpp) continue;
      if (known.rowskip_known && size / side - side * bpp != known.rowskip) continue;
      std::optional<Layout> l = square(bpp, side);
      if (!l) continue;
      if (!best || l->rowskip * best->bpp < best->rowskip * l->bpp) best = l;
      break;
    }
  }
  if (!best) return std::nullopt;
  best->confidence = kGuess;
  best->reason = describe(*best) + "; no stride shows rows clearly: a square, for want of better";
  return best;
}

// The layout a text header states whole: the width and height, the bytes
// a sample (and their order, for two), and its own length, whose rows fill
// the rest of the input exactly with padding of up to kLongestPadding
// bytes a row, or but for the last row's. A header cut short before it
// states its length ends where its text and the bytes that pad it end, or
// a sample before (a dark first sample pads it too), where the rows fill
// the rest exactly from there. Nothing where it states less, where the
// rows do not fit, or where a known fact says otherwise.
std::optional<Layout> layout_text_states(const ProbeInput& input, const KnownFacts& known) {
  if (input.kept == 0) return std::nullopt;
  const StatedLayout stated = stated_layout(input.data, input.kept);
  if (stated.width == 0 || stated.height == 0 || stated.bpp == 0 ||
      (stated.bpp == 2 && stated.byte_order == 0))
    return std::nullopt;
  const std::uint64_t row = std::uint64_t{stated.width} * stated.bpp;
  const std::uint64_t height = stated.height;
  // The rows behind a header `header` bytes long: rows that fill the rest,
  // and rows whose last lacks its padding; where both fit, the rows that
  // show themselves more.
  auto rows_behind = [&](std::uint64_t header, bool whole_only) -> std::optional<Layout> {
    if (header == 0 || header >= input.size) return std::nullopt;
    const std::uint64_t rest = input.size - header;
    if (row > rest / height) return std::nullopt;
    Layout layout;
    layout.width = stated.width;
    layout.height = stated.height;
    layout.bpp = stated.bpp;
    layout.littleendian = stated.byte_order == 1;
    layout.headerskip = header;
    std::optional<Layout> whole;
    std::optional<Layout> cut;
    if (rest % height == 0 && rest / height - row <= kLongestPadding) {
      whole = layout;
      whole->rowskip = static_cast<std::uint32_t>(rest / height - row);
    }
    if (!whole_only && height > 1 && (rest - row) % (height - 1) == 0 &&
        (rest - row) / (height - 1) > row && (rest - row) / (height - 1) - row <= kLongestPadding) {
      cut = layout;
      cut->rowskip = static_cast<std::uint32_t>((rest - row) / (height - 1) - row);
      cut->trailing = -static_cast<std::int64_t>(cut->rowskip);
    }
    if (whole && cut)
      return row_evidence(input, *cut).dip < row_evidence(input, *whole).dip ? cut : whole;
    return whole ? whole : cut;
  };
  std::optional<Layout> found = rows_behind(stated.header, false);
  if (stated.header == 0) {
    const std::size_t text_end = text_lines_end(input);
    std::size_t end = text_end;
    auto filler = [](std::uint8_t b) { return b == 0 || b == ' ' || b == '\n' || b == '\r'; };
    while (end < input.kept && filler(input.data[end])) ++end;
    // Behind the last end, or a sample before it, rows that fill the rest
    // exactly; the rows whose last lacks its padding fit behind too many
    // ends to tell one (two rows behind any), but behind that end they are
    // weighed against them.
    for (std::size_t at = end; text_end > 0 && at >= text_end && at + stated.bpp >= end && !found;
         --at) {
      if (rows_behind(at, true)) found = rows_behind(at, false);
    }
  }
  if (!found) return std::nullopt;
  Layout layout = *found;
  if (known.bpp != 0 && known.bpp != layout.bpp) return std::nullopt;
  if (known.byte_order != 0 && layout.bpp == 2 && known.byte_order != stated.byte_order)
    return std::nullopt;
  if ((known.width != 0 && known.width != layout.width) ||
      (known.height != 0 && known.height != layout.height) ||
      (known.headerskip_known && known.headerskip != layout.headerskip) ||
      (known.rowskip_known && known.rowskip != layout.rowskip))
    return std::nullopt;
  layout.bits = layout.bpp == 1 ? 8 : stated.bits > 8 ? stated.bits : 16;
  return layout;
}

// Whether the picture of `square`'s rows (padding left out) takes two
// values at most: dots or strokes of ink on a blank page, whose rows no
// stride shows surely however it is cut.
bool ink_square(const ProbeInput& input, const Layout& square) {
  std::array<bool, 256> seen{};
  std::size_t values = 0;
  const std::uint64_t samples = std::uint64_t{square.width} * square.bpp;
  for (std::uint64_t row = 0; row < square.height; ++row) {
    const std::uint8_t* at = input.data + square.headerskip + row * square.stride();
    for (std::uint64_t i = 0; i < samples; ++i) {
      values += !seen[at[i]];
      seen[at[i]] = true;
    }
  }
  return values <= 2;
}

// Where no stride shows rows, an input that ends in two or more blocks of
// one size, each a square of samples, whose samples step from a block's
// last row to the next block's first row (the median step of a row's
// samples) far more than from a row to the next within a block, twice the
// most and four times the mean, is those blocks as slices, for want of
// better: a stack of dark frames, flat noise about a level of each frame's
// own, hardly farther from the row below than from the sample beside but
// one (a ramp or a picture's row cut into blocks is far nearer it; a
// sensor's rows may each sit a little off the frame's level). Of such
// readings, the one of the shortest header: a header that held one more
// block would step at its end as well. Noise steps alike everywhere, a
// picture's rows show themselves, and a block of one value (a header's
// zeros) is no frame.
std::optional<Layout> flat_slices_for_want_of_rows(const ProbeInput& input,
                                                   const KnownFacts& known) {
  constexpr std::uint64_t kLeastSide = 8;
  constexpr std::uint32_t kStepOverMostRows = 2;
  constexpr std::uint32_t kStepOverRows = 4;
  constexpr std::uint32_t kLeastStep = 3;
  // Bounds the search's work on inputs of many small blocks.
  constexpr std::uint64_t kMostSlices = 64;
  constexpr std::uint64_t kFlatStep = 8;
  if (input.kept != input.size || input.size < 4 * kLeastSide * kLeastSide || known.width != 0 ||
      known.height != 0 || (known.rowskip_known && known.rowskip != 0))
    return std::nullopt;
  const std::uint64_t size = input.size;
  const std::uint8_t* data = input.data;
  // The smoother of the two byte positions over the input's second half:
  // the high bytes of two-byte samples.
  std::uint64_t parity_steps[2] = {0, 0};
  for (std::uint64_t i = size / 2; i + 2 < size; ++i)
    parity_steps[i % 2] += static_cast<std::uint64_t>(std::abs(data[i] - data[i + 2]));
  const std::uint64_t high_parity = parity_steps[1] < parity_steps[0] ? 1 : 0;
  // Flat frames step little from a byte to the next but one, their high
  // bytes at least; noise and rough pictures are left at once.
  if (parity_steps[high_parity] * 4 > kFlatStep * size) return std::nullopt;
  std::vector<std::uint32_t> steps;
  std::optional<Layout> best;
  for (const std::uint32_t bpp : {1U, 2U}) {
    if (known.bpp != 0 && known.bpp != bpp) continue;
    for (std::uint64_t side = kLeastSide; 2 * side * side * bpp <= size; ++side) {
      const std::uint64_t block = side * side * bpp;
      for (std::uint64_t count = std::min(size / block, kMostSlices); count >= 2; --count) {
        const std::uint64_t header = size - count * block;
        // The blocks fill at least half the input.
        if (header > count * block) break;
        if (known.headerskip_known && known.headerskip != header) continue;
        if (best && header >= best->headerskip) break;
        const bool little = bpp == 2 && (header % 2 != high_parity);
        if (bpp == 2 && known.byte_order != 0 && little != (known.byte_order == 1)) continue;
        auto sample = [&](std::uint64_t row, std::uint64_t i) -> int {
          return static_cast<int>(sample_at(data + header + (row * side + i) * bpp, bpp, little));
        };
        auto median = [&]() {
          std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(side / 2),
                           steps.end());
          return steps[side / 2];
        };
        // The median step of the samples from `row` to the next.
        auto step = [&](std::uint64_t row) {
          steps.clear();
          for (std::uint64_t i = 0; i < side; ++i)
            steps.push_back(
                static_cast<std::uint32_t>(std::abs(sample(row + 1, i) - sample(row, i))));
          return median();
        };
        // The median step of the samples of `row` to the next but one (two
        // bytes a sample read one at a time step far to the next).
        auto step_beside = [&](std::uint64_t row) {
          steps.clear();
          for (std::uint64_t i = 0; i + 2 < side; ++i)
            steps.push_back(
                static_cast<std::uint32_t>(std::abs(sample(row, i + 2) - sample(row, i))));
          steps.push_back(steps.back());
          steps.push_back(steps.back());
          return median();
        };
        // The first edge, then the rows within, then the other edges, each
        // stopping at the first that fails: noise fails at its first row.
        std::uint32_t least_edge = step(side - 1);
        if (least_edge < kLeastStep) continue;
        std::uint32_t most_within = 0;
        std::uint64_t within = 0;
        std::uint64_t beside = 0;
        for (std::uint64_t row = 0; row + 1 < count * side; ++row) {
          if ((row + 1) % side == 0) {
            least_edge = std::min(least_edge, step(row));
            if (least_edge < kLeastStep) break;
            continue;
          }
          const std::uint32_t s = step(row);
          most_within = std::max(most_within, s);
          within += s;
          beside += step_beside(row);
          if (most_within * kStepOverMostRows >= least_edge) break;
        }
        const std::uint64_t rows_within = count * (side - 1);
        if (least_edge < kLeastStep || most_within * kStepOverMostRows >= least_edge ||
            within * kStepOverRows >= least_edge * rows_within || 5 * within > 8 * beside)
          continue;
        bool flat_block = false;
        for (std::uint64_t b = 0; b < count && !flat_block; ++b) {
          const std::uint8_t* from = data + header + b * block;
          flat_block =
              std::all_of(from, from + block, [&](std::uint8_t v) { return v == from[0]; });
        }
        if (flat_block) continue;
        Layout l;
        l.width = static_cast<std::uint32_t>(side);
        l.height = static_cast<std::uint32_t>(side * count);
        l.slices = static_cast<std::uint32_t>(count);
        l.bpp = bpp;
        l.littleendian = little;
        l.headerskip = header;
        if (bpp == 2) {
          l.bits = 10;
          l.bits = bits_seen(input, l);
        }
        best = l;
        break;
      }
    }
  }
  if (!best) return std::nullopt;
  best->reason =
      describe(*best) +
      "; no stride shows rows: square slices whose level steps at each, for want of better";
  return best;
}

}  // namespace
}  // namespace layout_search

SearchResult find_layouts(const ProbeInput& input, const KnownFacts& known, std::size_t top) {
  // The search weighs the candidates it keeps against each other, so that
  // how many are asked for could change which comes first: it keeps as
  // many as `-top 8` asks for whatever fewer are asked for, and `-top 1`
  // gives the first of the default three.
  constexpr std::size_t kFewestSearched = 8;
  const std::size_t searched = std::max(top, kFewestSearched);
  SearchResult found = layout_search::layouts_before_trailer(input, known, searched);
  // Where no stride shows rows, a width that a text header states is
  // searched for: rows of it go first, the one row after them, and the
  // confidences stay in their places, the first's no greater than the
  // rows' own.
  if (known.width == 0 && input.kept == input.size &&
      (found.candidates.empty() || found.candidates.front().height == 1)) {
    const StatedLayout stated = stated_layout(input.data, input.kept);
    if (stated.width != 0 && stated.width < input.size) {
      KnownFacts with_width = known;
      with_width.width = stated.width;
      SearchResult rows = layout_search::layouts_before_trailer(input, with_width, searched);
      if (!rows.candidates.empty() && rows.candidates.front().height > 1) {
        const Layout& r = rows.candidates.front();
        std::erase_if(found.candidates,
                      [&](const Layout& l) { return layout_search::same_rows(l, r); });
        std::vector<double> confidences;
        for (const Layout& l : found.candidates) confidences.push_back(l.confidence);
        confidences.push_back(confidences.empty() ? rows.candidates.front().confidence
                                                  : confidences.back() / 2);
        // No surer than the rows' own search found them.
        confidences.front() = std::min(confidences.front(), rows.candidates.front().confidence);
        Layout first = rows.candidates.front();
        first.reason += "; of the width the text header states";
        found.candidates.insert(found.candidates.begin(), first);
        for (std::size_t i = 0; i < found.candidates.size(); ++i)
          found.candidates[i].confidence = confidences[i];
        found.problem.clear();
      }
    }
  }
  // The square goes before candidates that are no surer guesses than it,
  // and, where it is ink on a blank page, before unsure ones.
  constexpr double kUnsureOfInk = 0.1;
  const bool unsure =
      found.candidates.empty() || found.candidates.front().confidence < layout_search::kGuess;
  if (unsure || (found.candidates.front().confidence < kUnsureOfInk &&
                 found.candidates.front().format.empty())) {
    std::optional<Layout> square = layout_search::square_for_want_of_rows(input, known);
    if (square && !unsure && !layout_search::ink_square(input, *square)) square.reset();
    if (square) {
      std::erase_if(found.candidates,
                    [&](const Layout& l) { return layout_search::same_rows(l, *square); });
      found.candidates.insert(found.candidates.begin(), *square);
      found.problem.clear();
    }
  }
  // Flat slices go first where the input is read as one row or not at all,
  // at the one row's confidence or a guess's: each confidence stays in its
  // place, the last halved.
  if (found.candidates.empty() ||
      (found.candidates.front().height == 1 && found.candidates.front().format.empty())) {
    if (std::optional<Layout> slices = layout_search::flat_slices_for_want_of_rows(input, known)) {
      slices->confidence =
          found.candidates.empty() ? layout_search::kGuess : found.candidates.front().confidence;
      for (std::size_t i = 0; i + 1 < found.candidates.size(); ++i)
        found.candidates[i].confidence = found.candidates[i + 1].confidence;
      if (!found.candidates.empty()) found.candidates.back().confidence /= 2;
      found.candidates.insert(found.candidates.begin(), *slices);
      found.problem.clear();
    }
  }
  // A text header that states the whole layout, whose rows fit the input,
  // is believed before rows the statistics find otherwise, where it
  // states what they do not: the candidate that it states goes first,
  // and the confidences stay in their places.
  if (const std::optional<Layout> stated = layout_search::layout_text_states(input, known)) {
    auto same = [&](const Layout& l) {
      return std::tie(l.width, l.height, l.bpp, l.headerskip, l.rowskip) ==
                 std::tie(stated->width, stated->height, stated->bpp, stated->headerskip,
                          stated->rowskip) &&
             (l.bpp == 1 || l.littleendian == stated->littleendian);
    };
    std::vector<double> confidences;
    for (const Layout& l : found.candidates) confidences.push_back(l.confidence);
    const auto at = std::find_if(found.candidates.begin(), found.candidates.end(), same);
    Layout first = at != found.candidates.end() ? *at : *stated;
    if (at != found.candidates.end()) {
      found.candidates.erase(at);
    } else {
      first.reason = layout_search::describe(first) + "; as the text header states";
      confidences.push_back(confidences.empty() ? layout_search::kStatedRowsConfidence
                                                : confidences.back() / 2);
    }
    found.candidates.insert(found.candidates.begin(), first);
    for (std::size_t i = 0; i < found.candidates.size(); ++i)
      found.candidates[i].confidence = confidences[i];
    found.problem.clear();
  }
  layout_search::round_width_over_a_sample_of_zeros(input, found.candidates);
  layout_search::round_width_before_zero_padding(input, known, found.candidates);
  layout_search::rows_lacking_the_last_padding(input, known, found.candidates);
  layout_search::rows_before_bytes_of_their_padding(input, known, found.candidates);
  layout_search::rows_of_two_halves(input, known, found.candidates);
  layout_search::rows_at_a_stride_their_zeros_end(input, known, found.candidates);
  layout_search::split_in_border(input, found.candidates, searched);
  if (!layout_search::offer_row_between(input, known, found.candidates))
    layout_search::offer_cell_reading(input, known, found.candidates);
  // Rows that do not show themselves were chosen by the bytes around them,
  // and black last rows at a block's end may be its padding: their place
  // stands, their confidence falls, and none after them is surer.
  for (std::size_t i = 0; i < found.candidates.size(); ++i) {
    Layout& l = found.candidates[i];
    l.confidence *= layout_search::placed_trust(input, l);
    if (i > 0) l.confidence = std::min(l.confidence, found.candidates[i - 1].confidence);
  }
  if (found.candidates.size() > top) found.candidates.resize(top);
  return found;
}

namespace layout_search {

namespace {

// The zero bytes, at most `most`, that end every one of `count` runs of
// `period` bytes from `from`, less those that would leave the rest of a run
// short of whole samples of `bpp` bytes.
std::uint64_t zeros_ending_every(const std::uint8_t* from, std::uint64_t period,
                                 std::uint64_t count, std::uint64_t most, std::uint32_t bpp) {
  std::uint64_t zeros = most;
  for (std::uint64_t i = 0; i < count && zeros > 0; ++i) {
    const std::uint8_t* end = from + (i + 1) * period;
    std::uint64_t run = 0;
    while (run < zeros && end[-1 - static_cast<std::ptrdiff_t>(run)] == 0) ++run;
    zeros = run;
  }
  const std::uint64_t short_of_samples = (period - zeros) % bpp;
  return zeros < short_of_samples ? 0 : zeros - short_of_samples;
}

// `layout`, of rows that end the input and begin, all but the first, with
// zeros, read from after the zeros: padded with them but the last row,
// behind a header shorter by them, or none where the header is a row of
// the picture with them. Nothing where the zeros may be a black left edge.
// The zeros may be up to half the stride: a narrow frame's padding may be
// a third of it.
std::optional<Layout> rows_after_their_padding(const ProbeInput& input, const Layout& l) {
  // Rows that begin with the zeros, at least, besides the first.
  constexpr std::uint64_t kFewestZeroLedRows = 2;
  // A header taken for the first row differs from the next row at most
  // this many times as much as rows do from the next, on average.
  constexpr double kRowAsAlike = 2.0;
  const std::uint64_t stride = l.stride();
  if (l.height < kFewestZeroLedRows + 1 || l.headerskip == 0) return std::nullopt;
  const std::uint8_t* data = input.data;
  const std::uint64_t most = std::min<std::uint64_t>(kLongestPadding, stride / 2);
  std::uint64_t zeros = 0;
  while (zeros < most) {
    bool all = true;
    for (std::uint64_t row = 1; row < l.height && all; ++row)
      all = data[l.headerskip + row * stride + zeros] == 0;
    if (!all) break;
    ++zeros;
  }
  // What is left of the stride is whole samples: of an odd stride of
  // two-byte samples, the byte over is the zeros' too.
  const std::uint64_t over = (stride - zeros) % l.bpp;
  if (zeros <= over) return std::nullopt;
  zeros -= over;
  const std::uint64_t row_bytes = stride - zeros;
  const bool first_led = all_zero(data + l.headerskip, zeros);
  Layout moved = l;
  moved.rowskip = static_cast<std::uint32_t>(zeros);
  moved.width = static_cast<std::uint32_t>(row_bytes / l.bpp);
  moved.trailing = -static_cast<std::int64_t>(zeros);
  // Each row's samples start an odd number of bytes on: the bytes that
  // were read as high bytes, the smooth ones, are now each sample's first.
  if (zeros % 2 != 0 && l.bpp == 2) moved.littleendian = !l.littleendian;
  if (!first_led) {
    moved.headerskip = l.headerskip + zeros;
    return moved;
  }
  if (l.headerskip != row_bytes || all_zero(data, row_bytes)) return std::nullopt;
  // The header against the next row, as the rows after it are.
  auto apart = [&](std::uint64_t from) {
    double sum = 0.0;
    for (std::uint64_t i = 0; i < row_bytes; ++i)
      sum += std::abs(static_cast<double>(data[from + i]) - data[from + stride + i]);
    return sum / static_cast<double>(row_bytes);
  };
  double rows_apart = 0.0;
  const std::uint64_t compared = std::min<std::uint64_t>(l.height - 1, 8);
  for (std::uint64_t row = 1; row <= compared; ++row) rows_apart += apart(row * stride);
  rows_apart /= static_cast<double>(compared);
  if (apart(0) > kRowAsAlike * rows_apart) return std::nullopt;
  moved.headerskip = 0;
  moved.height = l.height + 1;
  return moved;
}

// `layout`, of rows that fill the input exactly, as rows a few bytes
// longer each, padded with zeros but the last: the rows' height times
// those bytes, zeros that end every row but the last at the longer
// stride, which rows the input's length cut at the shorter one slant
// across. Nothing where no longer stride's rows so end, in at least two
// rows, or where their zeros run on before the padding in most rows, as a
// black edge's would.
std::optional<Layout> rows_longer_by_their_padding(const ProbeInput& input, const Layout& l) {
  constexpr std::uint64_t kFewestPaddedRows = 2;
  const std::uint64_t stride = l.stride();
  if (l.height < kFewestPaddedRows + 1) return std::nullopt;
  for (std::uint64_t more = 1; more * l.height <= kLongestPadding; ++more) {
    const std::uint64_t longer = stride + more;
    const std::uint64_t padding = more * l.height;
    if (padding > longer / 4 || (longer - padding) % l.bpp != 0) continue;
    // The zeros start there in half the rows at least: a black edge's run
    // on before them in most rows, further in some than in others.
    bool padded = true;
    std::uint64_t starting = 0;
    for (std::uint64_t row = 0; row + 1 < l.height && padded; ++row) {
      const std::uint8_t* end = input.data + l.headerskip + (row + 1) * longer;
      padded = all_zero(end - padding, padding);
      starting += end[-static_cast<std::ptrdiff_t>(padding) - 1] != 0;
    }
    if (!padded || 2 * starting < l.height - 1) continue;
    Layout moved = l;
    moved.rowskip = static_cast<std::uint32_t>(padding);
    moved.width = static_cast<std::uint32_t>((longer - padding) / l.bpp);
    moved.trailing = -static_cast<std::int64_t>(padding);
    return moved;
  }
  return std::nullopt;
}

}  // namespace

void rows_before_bytes_of_their_padding(const ProbeInput& input, const KnownFacts& known,
                                        std::vector<Layout>& layouts) {
  if (known.headerskip_known || known.rowskip_known || known.width != 0 || layouts.empty() ||
      input.kept != input.size)
    return;
  Layout& l = layouts.front();
  const std::uint64_t stride = l.stride();
  if (l.trailing <= 0 || l.slices != 1 || l.mosaic || !l.format.empty() || l.height < 2 ||
      static_cast<std::uint64_t>(l.trailing) % l.bpp != 0 ||
      l.rowskip + static_cast<std::uint64_t>(l.trailing) >
          std::min<std::uint64_t>(kLongestPadding, stride / 4))
    return;
  const auto bytes = static_cast<std::uint32_t>(l.trailing);
  Layout moved = l;
  moved.headerskip = l.headerskip + bytes;
  moved.rowskip = l.rowskip + bytes;
  moved.width = static_cast<std::uint32_t>((stride - moved.rowskip) / l.bpp);
  moved.trailing = 0;
  // Read as found, the rows end with their padding and no more of it.
  if (padding_ending_rows(input, moved) < moved.rowskip ||
      padding_ending_rows(input, l) > l.rowskip)
    return;
  moved.reason = describe(moved);
  l = moved;
}

void rows_at_a_stride_their_zeros_end(const ProbeInput& input, const KnownFacts& known,
                                      std::vector<Layout>& layouts) {
  // Bytes of zeros, at least, that end every row at the other stride; and
  // how far from the first's stride it is, in samples, at most.
  constexpr std::uint64_t kFewestZeros = 4;
  constexpr std::uint64_t kMostSamplesOff = 2;
  if (known.headerskip_known || known.rowskip_known || known.width != 0 || layouts.empty()) return;
  Layout& l = layouts.front();
  const std::uint64_t stride = l.stride();
  const std::uint64_t rows = l.height;
  if (l.rowskip != stride % l.bpp || l.trailing != 0 || l.slices != 1 || l.mosaic ||
      !l.format.empty() || rows < 3 || l.headerskip + rows * stride != input.size ||
      input.kept != input.size)
    return;
  // The zeros that end every one of `count` rows of `other` bytes from
  // `header` on, where they start there in half the rows at least (a
  // black edge's run on before them in most rows, further in some than in
  // others); 0 where there are fewer than kFewestZeros.
  auto zeros_ending = [&](std::uint64_t header, std::uint64_t other,
                          std::uint64_t count) -> std::uint64_t {
    const std::uint64_t most = std::min<std::uint64_t>(kLongestPadding, other / 2);
    const std::uint64_t zeros = zeros_ending_every(input.data + header, other, count, most, l.bpp);
    if (zeros < kFewestZeros || zeros >= most) return 0;
    std::uint64_t starting = 0;
    for (std::uint64_t row = 0; row < count; ++row)
      starting += input.data[header + (row + 1) * other - zeros - 1] != 0;
    return 2 * starting >= count ? zeros : 0;
  };
  if (zeros_ending(l.headerskip, stride, rows) != 0) return;
  // The stride whose zeros are the most; of as many, the one behind the
  // shortest header, whose rows hold the bytes that the others' header
  // takes (each reading's rows fill the input).
  std::optional<Layout> best;
  auto try_other = [&](std::uint64_t header, std::uint64_t other, std::uint64_t other_rows) {
    if (other_rows < 3 || (other_rows != rows && known.height != 0)) return;
    const std::uint64_t zeros = zeros_ending(header, other, other_rows);
    if (zeros == 0 ||
        (best && (zeros < best->rowskip || (zeros == best->rowskip && header >= best->headerskip))))
      return;
    best = l;
    best->headerskip = header;
    best->height = static_cast<std::uint32_t>(other_rows);
    best->rowskip = static_cast<std::uint32_t>(zeros);
    best->width = static_cast<std::uint32_t>((other - zeros) / l.bpp);
  };
  for (std::uint64_t off = 1; off <= kMostSamplesOff * l.bpp; ++off) {
    for (const bool shorter : {true, false}) {
      const std::uint64_t other = shorter ? stride - off : stride + off;
      // As many rows, or a row fewer or more, behind the header that leaves
      // them; and rows behind the same header, where they fill the input
      // too.
      for (const std::uint64_t n : {rows - 1, rows, rows + 1}) {
        if (n * other <= input.size) try_other(input.size - n * other, other, n);
      }
      const std::uint64_t body = input.size - l.headerskip;
      if (body % other == 0) try_other(l.headerskip, other, body / other);
      // And rows from the input's start whose last row lacks its padding,
      // which is all that the input's length leaves out.
      const std::uint64_t full = input.size / other;
      const std::uint64_t missing = (full + 1) * other - input.size;
      if (input.size % other != 0 && full >= 3 && (known.height == 0 || full + 1 == rows) &&
          zeros_ending(0, other, full) == missing &&
          (!best || missing > best->rowskip ||
           (missing == best->rowskip && best->headerskip > 0))) {
        best = l;
        best->headerskip = 0;
        best->height = static_cast<std::uint32_t>(full + 1);
        best->rowskip = static_cast<std::uint32_t>(missing);
        best->width = static_cast<std::uint32_t>((other - missing) / l.bpp);
        best->trailing = -static_cast<std::int64_t>(missing);
      }
    }
  }
  if (!best) return;
  best->reason = describe(*best);
  l = *best;
}

void rows_of_two_halves(const ProbeInput& input, const KnownFacts& known,
                        std::vector<Layout>& layouts) {
  // Pairs of rows that show the padding, at least.
  constexpr std::uint64_t kFewestPairs = 3;
  if (known.rowskip_known || known.width != 0 || known.height != 0 || layouts.empty()) return;
  Layout& l = layouts.front();
  const std::uint64_t stride = l.stride();
  if (l.rowskip != stride % l.bpp || l.slices != 1 || l.mosaic || !l.format.empty() ||
      l.height % 2 != 0 || l.height / 2 < kFewestPairs ||
      l.headerskip + std::uint64_t{l.height} * stride > input.kept)
    return;
  const std::uint8_t* data = input.data + l.headerskip;
  // The zeros that end every second row, and the first rows that end in a
  // zero byte.
  const std::uint64_t most = std::min<std::uint64_t>(kLongestPadding, stride / 4);
  const std::uint64_t zeros = zeros_ending_every(data, 2 * stride, l.height / 2, most, l.bpp);
  std::uint64_t zero_ended = 0;
  for (std::uint64_t pair = 0; pair < l.height / 2; ++pair)
    zero_ended += data[(2 * pair + 1) * stride - 1] == 0;
  if (zeros == 0 || 2 * zero_ended >= l.height / 2) return;
  Layout pairs = l;
  pairs.rowskip = static_cast<std::uint32_t>(zeros);
  pairs.width = static_cast<std::uint32_t>((2 * stride - zeros) / l.bpp);
  pairs.height = l.height / 2;
  pairs.reason = describe(pairs);
  l = pairs;
}

void rows_lacking_the_last_padding(const ProbeInput& input, const KnownFacts& known,
                                   std::vector<Layout>& layouts) {
  if (known.headerskip_known || known.rowskip_known || known.width != 0 || input.kept != input.size)
    return;
  bool changed = false;
  for (Layout& l : layouts) {
    // No padding but the byte an odd stride of two-byte samples leaves over.
    if (l.rowskip != l.stride() % l.bpp || l.slices != 1 || l.mosaic || !l.format.empty()) continue;
    // Zeros to the input's end may be the last row's padding run on into
    // a trailer's zeros, where the rows found end before both.
    const std::uint64_t rows_end = l.headerskip + l.stride() * l.height;
    const bool zeros_after = l.trailing > 0 && rows_end < input.size &&
                             all_zero(input.data + rows_end, input.size - rows_end);
    if (rows_end != input.size && !zeros_after) continue;
    std::optional<Layout> moved = rows_after_their_padding(input, l);
    if (!moved && !zeros_after) moved = rows_longer_by_their_padding(input, l);
    // Nor where the move by an odd number of bytes would turn a byte
    // order given round.
    if (!moved || (known.byte_order != 0 && moved->littleendian != l.littleendian)) continue;
    if (zeros_after)
      moved->trailing =
          static_cast<std::int64_t>(input.size) -
          static_cast<std::int64_t>(moved->headerskip + moved->stride() * moved->height);
    moved->reason = describe(*moved);
    l = *moved;
    changed = true;
  }
  if (!changed) return;
  // A layout now the same as one before it goes.
  for (std::size_t i = 1; i < layouts.size();) {
    const Layout& l = layouts[i];
    const bool seen = std::any_of(layouts.begin(), layouts.begin() + static_cast<std::ptrdiff_t>(i),
                                  [&](const Layout& e) { return same_rows(e, l); });
    if (seen) {
      layouts.erase(layouts.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

}  // namespace layout_search
