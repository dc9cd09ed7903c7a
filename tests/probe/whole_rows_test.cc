#include "probe/whole_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "tests/probe/probe_search.h"
#include "tests/probe/synthetic_raw.h"

namespace {

using namespace std::string_literals;

// A sawtooth of `count` samples that climbs by `step` and wraps at `range`,
// as test patterns are; two-byte samples high byte first.
std::string ramp(int count, unsigned step, unsigned range, int bpp) {
  std::string raw;
  for (int i = 0; i < count; ++i) {
    const unsigned v = static_cast<unsigned>(i) * step % range;
    if (bpp == 2) raw += static_cast<char>(v >> 8);
    raw += static_cast<char>(v & 255);
  }
  return raw;
}

std::string repeated(const std::string& row, int rows) {
  std::string raw;
  for (int i = 0; i < rows; ++i) raw += row;
  return raw;
}

std::string picture_rows(int width, int height, int bpp, bool littleendian, int bits) {
  RawSpec spec;
  spec.width = width;
  spec.height = height;
  spec.bpp = bpp;
  spec.littleendian = littleendian;
  spec.bits = bits;
  return make_raw(spec);
}

// A smooth row of 10-bit samples from 512 to 767, high byte first.
std::string narrow_row(int count) {
  std::string raw;
  for (int i = 0; i < count; ++i) {
    raw += '\x02';
    raw +=
        static_cast<char>(128 + std::lround(100.0 * std::sin(i / 37.0) + 20.0 * std::sin(i / 5.0)));
  }
  return raw;
}

// A row of a pattern that repeats every `period` samples (bricks, a weave),
// brightening along the row, with a little grain.
std::string pattern_row(int count, int period) {
  std::string raw;
  unsigned grain = 7;
  for (int i = 0; i < count; ++i) {
    grain = grain * 1103515245U + 12345U;
    const double v =
        90.0 + 50.0 * std::sin(6.2831853 * i / period) + 0.2 * i + static_cast<double>(grain >> 28);
    raw += static_cast<char>(std::lround(v));
  }
  return raw;
}

// A row of a coarse texture whose pattern of `amplitude` repeats every
// `period` samples under grain of up to 63: rougher than a picture's row,
// smoother than noise.
std::string rough_pattern_row(int count, int period, double amplitude) {
  std::string raw;
  unsigned grain = 7;
  for (int i = 0; i < count; ++i) {
    grain = grain * 1103515245U + 12345U;
    const double v =
        100.0 + amplitude * std::sin(6.2831853 * i / period) + static_cast<double>(grain >> 26);
    raw += static_cast<char>(std::lround(v));
  }
  return raw;
}

// An input that is one row, or a few rows that fill it, has rows longer
// than any lag that shows them: it is read whole, and a row of a picture
// cut at some width no longer comes first.
// A narrow page of a few lines of text, each a few rows of ink that stop
// at the right margin, on paper of one value: its row is smooth because it
// is mostly blank, which speaks no more for one row than for the rows the
// search finds.
TEST(WholeRows, ANarrowPageOfTextIsNoOneRow) {
  constexpr std::size_t kWidth = 32;
  constexpr std::size_t kHeight = 104;
  std::string page(kWidth * kHeight, static_cast<char>(255));
  const std::size_t lines[] = {14, 38, 52, 90};
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    // A line's top row of ink is short, its middle rows reach the margin.
    const std::size_t ends[] = {10, 12 + i % 5, 26, 26};
    const int inks[] = {240, 195, 183, 218};
    for (std::size_t r = 0; r < 4; ++r) {
      for (std::size_t x = r == 0 ? 4 : 0; x < ends[r]; ++x)
        page[(lines[i] + r) * kWidth + x] =
            static_cast<char>(inks[r] + static_cast<int>((x * 7 + i * 3 + r * 5) % 7));
    }
  }
  const SearchResult found = search(page);
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  const Layout& best = found.candidates.front();
  EXPECT_EQ(best.stride(), kWidth) << best.reason;
  EXPECT_EQ(best.height, kHeight) << best.reason;
}

TEST(WholeRows, OneRowOrAFewRowsComeFirst) {
  const struct {
    const char* what;
    std::string raw;
    std::uint32_t width, height, bpp;
    bool littleendian;
  } cases[] = {
      {"one row, 8-bit", picture_rows(900, 1, 1, false, 8), 900, 1, 1, false},
      {"one row, 12-bit low byte first", picture_rows(500, 1, 2, true, 12), 500, 1, 2, true},
      {"one row, 10-bit high byte first", picture_rows(700, 1, 2, false, 10), 700, 1, 2, false},
      // Repeats every 128 samples, but its length is no multiple of that.
      {"one row, a ramp that wraps", ramp(1000, 2, 256, 1), 1000, 1, 1, false},
      // Its low byte is always zero: that byte is the low one.
      {"one row, a 16-bit ramp of zero low bytes", ramp(600, 256, 65536, 2), 600, 1, 2, false},
      // Its high byte is 2 throughout: a narrow range, not unused low bits.
      {"one row, 10-bit in one high byte", narrow_row(500), 500, 1, 2, false},
      // Rows found behind its first bytes as a header: those bytes are the
      // row's own, stepping as the rest do, and no header.
      {"one row, 8-bit, that rows behind its start would cut",
       picture_rows(700, 101, 1, false, 8).substr(700 * 100), 700, 1, 1, false},
      {"three rows, 8-bit", picture_rows(600, 3, 1, false, 8), 600, 3, 1, false},
      {"four rows, 14-bit low byte first", picture_rows(300, 4, 2, true, 14), 300, 4, 2, true},
      // Rows of its period show themselves, wherever they start, but they
      // need bytes before or after them that are no header's nor trailer's.
      {"one row of a pattern", pattern_row(230, 17), 230, 1, 1, false},
      {"one row of a pattern, shorter", pattern_row(97, 19), 97, 1, 1, false},
      // A coarse texture too, a few hundred bytes of it, where no stride
      // is sure: not rows of its period, nor a square, nor nothing.
      {"one row of a rough pattern", rough_pattern_row(231, 9, 20.0), 231, 1, 1, false},
      {"one row of a rough pattern, shorter", rough_pattern_row(150, 7, 40.0), 150, 1, 1, false},
      {"one row of a rough pattern, a square's", rough_pattern_row(100, 7, 20.0), 100, 1, 1, false},
      {"one row of a rough pattern, shortest", rough_pattern_row(88, 9, 20.0), 88, 1, 1, false},
      // Rows all alike, each wrapping inside: their own length, not the wrap.
      {"five rows of a ramp", repeated(ramp(300, 1, 256, 1), 5), 300, 5, 1, false},
      // The usual search is sure of rows of the wrap, behind a header.
      {"five rows of a 12-bit ramp", repeated(ramp(365, 16, 4096, 2), 5), 365, 5, 2, false},
  };
  for (const auto& c : cases) {
    const SearchResult found = search(c.raw);
    ASSERT_FALSE(found.candidates.empty()) << c.what << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, c.width) << c.what;
    EXPECT_EQ(best.height, c.height) << c.what;
    EXPECT_EQ(best.bpp, c.bpp) << c.what;
    if (c.bpp == 2) {
      EXPECT_EQ(best.littleendian, c.littleendian) << c.what;
    }
    EXPECT_EQ(best.headerskip, 0U) << c.what;
    // The bytes cannot prove one row, nor a few: never confident.
    EXPECT_LT(best.confidence, 0.9) << c.what;
  }
}

// `height` rows of one coarse texture (a ripple of `amplitude` under grain
// of up to 255 >> `shift`), each under grain of its own of up to 7: rows far
// more alike than the next row shifted, though rough as a texture's one row.
std::string rough_texture_rows(int width, int height, double amplitude, int shift) {
  std::string raw;
  unsigned grain = 7;
  std::vector<int> texture(static_cast<std::size_t>(width));
  for (std::size_t x = 0; x < texture.size(); ++x) {
    grain = grain * 1103515245U + 12345U;
    texture[x] = static_cast<int>(100.0 + amplitude * std::sin(static_cast<double>(x) / 5.3)) +
                 static_cast<int>(grain >> shift);
  }
  for (int y = 0; y < height; ++y) {
    for (const int v : texture) {
      grain = grain * 1103515245U + 12345U;
      raw += static_cast<char>(v + static_cast<int>(grain >> 29));
    }
  }
  return raw;
}

// A few rows of a coarse texture that fill the input, far more alike than
// a row cut at a wrong width is to the next, are those rows, not one row.
TEST(WholeRows, AFewRowsOfARoughTextureAreRows) {
  const struct {
    const char* what;
    std::string raw;
  } cases[] = {
      {"grain only", rough_texture_rows(88, 3, 0.0, 28)},
      {"grain over a ripple", rough_texture_rows(88, 3, 20.0, 26)},
  };
  for (const auto& c : cases) {
    const SearchResult found = search(c.raw);
    ASSERT_FALSE(found.candidates.empty()) << c.what << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.stride(), 88U) << c.what << ": " << best.reason;
    EXPECT_EQ(best.height, 3U) << c.what;
    EXPECT_EQ(best.headerskip, 0U) << c.what;
    EXPECT_LT(best.confidence, 0.9) << c.what;
  }
}

// `height` rows of one wavering ripple of `amplitude` about 128, each under
// grain of its own of up to 4: bytes that step about as far as 50 to 60 from
// the next but one, rougher than most pictures, smoother than noise.
std::string wavering_rows(int width, int height, double amplitude) {
  std::vector<int> ripple(static_cast<std::size_t>(width));
  for (std::size_t x = 0; x < ripple.size(); ++x) {
    const double at = static_cast<double>(x);
    ripple[x] =
        static_cast<int>(128.0 + amplitude * std::sin(at * 0.9 + 2.0 * std::sin(at * 0.37)));
  }
  std::string raw;
  unsigned grain = 7;
  for (int y = 0; y < height; ++y) {
    for (const int v : ripple) {
      grain = grain * 1103515245U + 12345U;
      raw += static_cast<char>(std::clamp(v + static_cast<int>(grain >> 29) - 3, 0, 255));
    }
  }
  return raw;
}

// A few rows of a picture whose bytes step far, though not as far as random
// bytes do, are searched for as a few rows, not refused as noise.
TEST(WholeRows, AFewRoughRowsAreNoNoise) {
  for (const double amplitude : {60.0, 70.0}) {
    const SearchResult found = search(wavering_rows(150, 5, amplitude));
    ASSERT_FALSE(found.candidates.empty()) << amplitude << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, 150U) << amplitude << ": " << best.reason;
    EXPECT_EQ(best.height, 5U) << amplitude;
    EXPECT_EQ(best.headerskip, 0U) << amplitude;
    EXPECT_LT(best.confidence, 0.9) << amplitude;
  }
}

// The few rows of `width` x `height` samples of `bpp` bytes (12 bits where
// two), each padded with `padding` bytes of noise, or of zeros where
// `noisy_padding` is false.
RawSpec padded_rows(int width, int height, int bpp, int padding, bool noisy_padding = true) {
  RawSpec spec;
  spec.width = width;
  spec.height = height;
  spec.bpp = bpp;
  spec.bits = 12;
  spec.padding = padding;
  spec.noisy_padding = noisy_padding;
  return spec;
}

// The first candidate for `spec`'s bytes, checked to read its width, height
// and padding.
Layout first_reads_rows_of(const RawSpec& spec) {
  const SearchResult found = search(make_raw(spec));
  if (found.candidates.empty()) {
    ADD_FAILURE() << found.problem;
    return {};
  }
  const Layout& first = found.candidates.front();
  EXPECT_EQ(first.width, std::uint32_t(spec.width)) << first.reason;
  EXPECT_EQ(first.height, std::uint32_t(spec.height)) << first.reason;
  EXPECT_EQ(first.rowskip, std::uint32_t(spec.padding)) << first.reason;
  return first;
}

// A header of a few bytes puts every row a few bytes off any reading of the
// whole input, and is too short to be looked past as a header: the rows
// that fill the input past it come first, with it.
TEST(WholeRows, AFewRowsPastAHeaderOfAFewBytes) {
  const struct {
    std::string header;
    int width, height, bpp, padding;
  } cases[] = {
      {"\n", 600, 3, 1, 0},
      {"P", 500, 3, 1, 8},
      {std::string(2, '\0'), 400, 2, 2, 0},
      {"\x07\x00\x00\x00\x03\x00\x00"s, 450, 3, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.header.size() << "-byte header, " << c.width << " x "
                                    << c.height << ", " << c.bpp);
    RawSpec spec = padded_rows(c.width, c.height, c.bpp, c.padding);
    spec.header = c.header;
    const Layout first = first_reads_rows_of(spec);
    EXPECT_EQ(first.headerskip, c.header.size()) << first.reason;
    EXPECT_EQ(first.bpp, std::uint32_t(c.bpp));
    EXPECT_LT(first.confidence, 0.9);
  }
}

// Zeros that end every one of a few rows are padding, offered first.
TEST(WholeRows, ZerosEndingEveryRowArePadding) {
  first_reads_rows_of(padded_rows(400, 3, 1, 7, false));
}

// The zeros that end every row are its padding, all of them even where
// they take up more than a quarter of a narrow frame's rows; a black right
// edge that runs on into them counts with them.
TEST(WholeRows, PaddingEndingRowsIsEveryZeroThatEndsThem) {
  const struct {
    int width, height, bpp, padding, border;
    std::uint32_t found;
  } cases[] = {{400, 3, 1, 7, 0, 7}, {17, 21, 2, 14, 0, 14}, {12, 16, 2, 10, 0, 10},
               {17, 21, 2, 3, 0, 3}, {30, 20, 2, 4, 2, 8},   {40, 10, 1, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.bpp << ", "
                                    << c.padding << " bytes of zeros");
    RawSpec spec = padded_rows(c.width, c.height, c.bpp, c.padding, false);
    spec.border = c.border;
    const std::string raw = make_raw(spec);
    Layout l;
    l.width = std::uint32_t(c.width);
    l.height = std::uint32_t(c.height);
    l.bpp = std::uint32_t(c.bpp);
    l.rowskip = std::uint32_t(c.padding);
    EXPECT_EQ(layout_search::padding_ending_rows(input_of(raw), l), c.found);
  }
}

// Zeros at one place in every stride are padding's, wherever the rows
// start and whether or not the last row's padding is there; a zero byte
// a row, a few strides, or strides black but for a few bytes are not.
TEST(WholeRows, ZerosAtOnePlaceAStride) {
  auto grainy = [](int rows, int row_bytes, int zeros, int lit) {
    const std::string grain = seeded_noise(std::size_t(rows * row_bytes), 3);
    std::string raw;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < row_bytes; ++x)
        raw += x < lit ? static_cast<char>(grain[std::size_t(y * row_bytes + x)] | 1) : '\0';
      raw += std::string(std::size_t(zeros), '\0');
    }
    return raw;
  };
  const struct {
    const char* what;
    std::string raw;
    std::uint64_t stride;
    bool zeros;
  } cases[] = {
      {"two zeros ending every row", grainy(21, 34, 2, 34), 36, true},
      {"behind a header of a row less its padding", grainy(21, 34, 2, 34).substr(34), 36, true},
      {"the last row's padding missing", grainy(21, 34, 8, 34).substr(0, 21 * 42 - 8), 42, true},
      {"one zero byte a row", grainy(21, 35, 1, 35), 36, false},
      {"too few rows", grainy(5, 34, 2, 34), 36, false},
      {"rows black but for a few bytes", grainy(21, 34, 2, 6), 36, false},
      {"no zeros", grainy(21, 36, 0, 36), 36, false},
      {"at a stride the zeros do not keep", grainy(21, 34, 2, 34), 37, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(layout_search::zeros_at_one_place_a_stride(input_of(c.raw), c.stride), c.zeros);
  }
}

// Noise that ends every one of a few rows that fill the input is padding
// too, however few the rows below it to tell noise by.
TEST(WholeRows, NoiseEndingEveryRowIsPadding) {
  const struct {
    int width, height, bpp, padding;
  } cases[] = {{363, 5, 1, 2}, {450, 3, 1, 2}, {380, 6, 1, 3}, {240, 5, 1, 4}, {250, 6, 2, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.bpp);
    first_reads_rows_of(padded_rows(c.width, c.height, c.bpp, c.padding));
  }
}

// Four or five rows have too few samples half the input apart to be scored
// on them: they are scored on samples closer, where their rows show
// themselves, and their padding is found as in any other image.
TEST(WholeRows, AHandfulOfPaddedRows) {
  const struct {
    int width, height, bpp, padding;
    bool noisy_padding;
  } cases[] = {{203, 4, 2, 6, true}, {149, 5, 2, 4, false}, {250, 5, 1, 3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.bpp);
    const Layout best =
        first_reads_rows_of(padded_rows(c.width, c.height, c.bpp, c.padding, c.noisy_padding));
    EXPECT_LT(best.confidence, 0.9);
  }
}

// The search's own answer stands where its rows show themselves: a short
// image behind a text header, and rows with noise for padding.
TEST(WholeRows, RowsThatShowThemselvesStand) {
  RawSpec text;
  text.width = 120;
  text.height = 20;
  text.header = "width=120\nheight=20\nbytes_per_sample=1\n";
  RawSpec padded;
  padded.width = 90;
  padded.height = 24;
  padded.bpp = 2;
  padded.bits = 12;
  padded.padding = 6;
  padded.noisy_padding = true;
  for (const RawSpec& spec : {text, padded}) {
    const SearchResult found = search(make_raw(spec));
    ASSERT_FALSE(found.candidates.empty()) << spec.width << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, static_cast<std::uint32_t>(spec.width));
    EXPECT_EQ(best.height, static_cast<std::uint32_t>(spec.height));
    EXPECT_EQ(best.headerskip, spec.header.size());
  }
}

// Rows of a picture cut at a wrong width differ from the next row as much
// shifted a sample as not; true rows much less.
TEST(WholeRows, EvidenceTellsTrueRowsFromACutRow) {
  const std::string rows = picture_rows(300, 6, 1, false, 8);
  const ProbeInput input = input_of(rows);
  Layout right;
  right.width = 300;
  right.height = 6;
  EXPECT_TRUE(layout_search::row_evidence(input, right).shown);
  const std::string row = picture_rows(1800, 1, 1, false, 8);
  const ProbeInput one = input_of(row);
  Layout cut;
  cut.width = 300;
  cut.height = 6;
  EXPECT_FALSE(layout_search::row_evidence(one, cut).shown);
}

// True rows show over a row cut at a wrong width, not the other way round,
// and never over a mosaic, whose rows differ by their colours.
TEST(WholeRows, TrueRowsShowOverACutRow) {
  const std::string rows = picture_rows(300, 6, 1, false, 8);
  const ProbeInput input = input_of(rows);
  Layout right;
  right.width = 300;
  right.height = 6;
  Layout cut;
  cut.width = 257;
  cut.height = 7;
  Layout mosaic = cut;
  mosaic.mosaic = true;
  EXPECT_TRUE(layout_search::rows_show_over(input, right, cut));
  EXPECT_FALSE(layout_search::rows_show_over(input, cut, right));
  EXPECT_FALSE(layout_search::rows_show_over(input, right, mosaic));
}

}  // namespace

namespace {

// A few rows behind a header as long as they are or longer: the header's
// bytes at every lag hide the rows' own, and the whole input read as one
// row, or at another stride, came first. Past where the header ends, the
// rows show themselves.
TEST(WholeRows, AFewRowsPastALongHeader) {
  const struct {
    const char* what;
    std::string header;
    int width, height, bpp, padding;
    bool noisy_padding;
  } cases[] = {
      {"zeros", std::string(3302, '\0'), 43, 6, 2, 5, false},
      {"zeros, padding of noise", std::string(1024, '\0'), 56, 9, 1, 16, true},
      {"zeros, padding of noise at a stride the lags show", std::string(700, '\0'), 80, 6, 1, 10,
       true},
      // The whole input's surest rows are of a row cut at a wrong width,
      // which the rows past the header, fewer, are not.
      {"zeros, two rows", std::string(64, '\0'), 300, 2, 1, 0, false},
      {"zeros, three padded rows", std::string(100, '\0'), 250, 3, 2, 4, false},
      {"noise of no round size", seeded_noise(917, 3), 120, 6, 1, 0, false},
      // Its last bytes step to the next but one about as much as the
      // picture's first do, where they are far rougher than the picture's.
      {"noise that ends in smoother bytes", seeded_noise(700, 4), 300, 6, 1, 0, false},
      // Its last byte steps little to the picture's second byte.
      {"noise whose last byte looks smooth", seeded_noise(500, 9), 200, 3, 1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.bpp = c.bpp;
    spec.bits = c.bpp == 2 ? 12 : 8;
    spec.header = c.header;
    spec.padding = c.padding;
    spec.noisy_padding = c.noisy_padding;
    const SearchResult found = search(make_raw(spec));
    ASSERT_FALSE(found.candidates.empty());
    const Layout& first = found.candidates.front();
    EXPECT_EQ(first.stride(), std::uint64_t(c.width * c.bpp + c.padding));
    EXPECT_EQ(first.headerskip, c.header.size());
    EXPECT_EQ(first.height, std::uint32_t(c.height));
    EXPECT_EQ(first.bpp, std::uint32_t(c.bpp));
    EXPECT_EQ(first.rowskip, std::uint32_t(c.padding));
    // Few rows tell little: the confidence stays low.
    EXPECT_LT(first.confidence, 0.9);
  }
}

// The noise that ends every one of a few rows, read first as image: as
// padding it comes first. Two-byte samples whose low bytes change as much
// as noise does show the noise in their high bytes, smooth in the picture,
// and in each byte against the same byte of the sample before (a low byte
// always differs much from the high byte beside it); a low byte of noise
// under smooth high bytes is image.
TEST(WholeRows, NoiseAtTheEndOfAFewRowsIsPadding) {
  const struct {
    const char* what;
    std::string header;
    int width, height, bpp;
    bool littleendian;
    int padding;
    bool noisy_low_byte;
    std::uint32_t found;  // the padding found
  } cases[] = {
      {"16-bit, high byte first", std::string(128, '\0'), 400, 3, 2, false, 12, false, 12},
      {"16-bit, low byte first", "bits=16\n" + std::string(248, ' '), 700, 4, 2, true, 8, false, 8},
      {"16-bit, two rows", seeded_noise(600, 5), 900, 2, 2, false, 16, false, 16},
      {"8-bit, two rows", std::string(256, '\0'), 2000, 2, 1, false, 6, false, 6},
      {"16-bit, no padding", std::string(128, '\0'), 400, 3, 2, false, 0, false, 0},
      {"low bytes of noise, no padding", std::string(64, '\0'), 500, 3, 2, true, 0, true, 0},
      {"low bytes of noise, padded", std::string(64, '\0'), 500, 3, 2, false, 10, true, 10},
      // The byte an odd stride leaves over ends the padding.
      {"16-bit, odd padding", std::string(128, '\0'), 300, 4, 2, true, 13, false, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.bpp = c.bpp;
    spec.littleendian = c.littleendian;
    spec.bits = 16;
    spec.header = c.header;
    spec.padding = c.padding;
    spec.noisy_padding = true;
    spec.noisy_low_byte = c.noisy_low_byte;
    const std::string raw = make_raw(spec);
    const ProbeInput input{reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size(),
                           raw.size()};
    // The rows as the search read them: the padding as samples.
    Layout unpadded;
    unpadded.width = std::uint32_t(c.width + c.padding / c.bpp);
    unpadded.rowskip = std::uint32_t(c.padding % c.bpp);
    unpadded.height = std::uint32_t(c.height);
    unpadded.bpp = std::uint32_t(c.bpp);
    unpadded.littleendian = c.littleendian;
    unpadded.headerskip = c.header.size();
    SearchResult found;
    found.candidates.push_back(unpadded);
    found = layout_search::with_noise_padding(input, KnownFacts{}, std::move(found), 3);
    ASSERT_FALSE(found.candidates.empty());
    const Layout& first = found.candidates.front();
    EXPECT_EQ(first.rowskip, c.found);
    EXPECT_EQ(first.stride(), unpadded.stride());
    EXPECT_EQ(first.headerskip, unpadded.headerskip);
  }
}

// Two-byte samples of `height` rows, each one walk that steps a little
// from sample to sample, with no period of its own for a lag to show, the
// rows below it a little brighter; each row ended by `padding` bytes of
// noise.
std::string walk_rows(int width, int height, int padding, bool littleendian) {
  const std::string random = seeded_noise(std::size_t((width + 1) * height * 2 + padding), 7);
  std::size_t next = 0;
  auto byte = [&] { return static_cast<unsigned char>(random[next++]); };
  std::vector<int> walk;
  for (int v = 2000, x = 0; x < width; ++x)
    walk.push_back(v = std::clamp(v + byte() % 41 - 20, 100, 4000));
  std::string raw;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int v = walk[std::size_t(x)] + 7 * y + byte() % 9 - 4;
      const char high = static_cast<char>(v >> 8);
      const char low = static_cast<char>(v & 255);
      raw += littleendian ? std::string{low, high} : std::string{high, low};
    }
    for (int i = 0; i < padding; ++i) raw += static_cast<char>(byte());
  }
  return raw;
}

// Rows padded with noise fill the input, behind a header or none. Rows of
// an odd number of bytes hold two-byte samples: read whole, every other
// row pairs its bytes the other way round, and the rows' own bytes tell
// which is high. The noise at the ends of two or three rows, as far from
// the row below as from a sample beside it, would outweigh how alike the
// rows are: it is left out of the evidence for them.
TEST(WholeRows, RowsPaddedWithNoiseFillTheInput) {
  const struct {
    int width, height, padding;
    bool littleendian;
    std::size_t header;
  } cases[] = {
      {900, 2, 3, true, 0},     {1200, 2, 7, true, 0},  {800, 4, 9, false, 0},
      {900, 2, 3, false, 1024}, {400, 2, 6, false, 64}, {300, 3, 8, true, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", padding " << c.padding
                                    << ", header " << c.header);
    const SearchResult found = search(std::string(c.header, '\0') +
                                      walk_rows(c.width, c.height, c.padding, c.littleendian));
    ASSERT_FALSE(found.candidates.empty()) << found.problem;
    const Layout& first = found.candidates.front();
    EXPECT_EQ(first.width, std::uint32_t(c.width)) << first.reason;
    EXPECT_EQ(first.height, std::uint32_t(c.height));
    EXPECT_EQ(first.rowskip, std::uint32_t(c.padding));
    EXPECT_EQ(first.headerskip, c.header);
    EXPECT_EQ(first.bpp, 2U);
    EXPECT_EQ(first.littleendian, c.littleendian);
    EXPECT_EQ(first.bits, 12U);
    EXPECT_LT(first.confidence, 0.9);
  }
}

// A text header that states the whole layout is believed where the rows
// it states fill the input, padded, or but for the last row's padding:
// two rows give the statistics too little to find them by. Where they do
// not fit, it says nothing. Its confidence is the statistics', no more.
TEST(WholeRows, RowsATextHeaderStates) {
  const struct {
    const char* what;
    int stated_height, height, padding;
    bool last_padding_omitted;
    bool believed;
    // A header cut short before its length ends where its spaces do.
    bool length_said = true;
  } cases[] = {
      {"padded rows", 2, 2, 10, false, true},
      {"the last row's padding missing", 2, 2, 10, true, true},
      {"three rows", 3, 3, 6, false, true},
      {"rows that do not fit", 3, 2, 10, false, false},
      {"padded rows, the length unsaid", 2, 2, 10, false, true, false},
      {"the last row's padding missing, the length unsaid", 2, 2, 10, true, true, false},
      {"rows that do not fit, the length unsaid", 3, 2, 10, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string header = "# raw frame export\nwidth=76\nheight=" + std::to_string(c.stated_height) +
                         "\nbits=12\nbytes_per_sample=2\nbyte_order=big\n" +
                         (c.length_said ? "header_bytes=200\n" : "");
    header.resize(200, ' ');
    std::string rows = walk_rows(76, c.height, c.padding, false);
    if (c.last_padding_omitted) rows.resize(rows.size() - std::size_t(c.padding));
    const SearchResult found = search(header + rows);
    ASSERT_FALSE(found.candidates.empty()) << found.problem;
    const Layout& first = found.candidates.front();
    const bool stated = first.width == 76 && first.height == std::uint32_t(c.stated_height) &&
                        first.headerskip == 200 && first.rowskip == std::uint32_t(c.padding) &&
                        first.bpp == 2 && !first.littleendian;
    EXPECT_EQ(stated, c.believed) << first.reason;
    if (stated) {
      EXPECT_EQ(first.trailing < 0, c.last_padding_omitted);
    }
    EXPECT_LT(first.confidence, 0.9);
  }
}

// Seven long rows of a smooth picture show at no stride, and read whole
// they are one row; the width that a text header states, searched for,
// finds them, first, no surer than their own search.
TEST(WholeRows, AWidthATextHeaderStatesFindsRowsNoStrideShows) {
  for (const int bpp : {1, 2}) {
    SCOPED_TRACE(bpp);
    RawSpec spec;
    spec.width = 2000;
    spec.height = 7;
    spec.bpp = bpp;
    spec.bits = 12;
    spec.padding = 4;
    spec.header = "# raw frame export\nwidth=2000\n"s + std::string(2, '\0');
    const SearchResult found = search(make_raw(spec));
    ASSERT_GE(found.candidates.size(), 2U) << found.problem;
    const Layout& first = found.candidates.front();
    EXPECT_EQ(first.width, 2000U) << first.reason;
    EXPECT_EQ(first.height, 7U);
    EXPECT_EQ(first.bpp, std::uint32_t(bpp));
    EXPECT_EQ(first.headerskip, 32U);
    EXPECT_EQ(first.rowskip, 4U);
    EXPECT_EQ(found.candidates[1].height, 1U);
    EXPECT_LT(first.confidence, 0.5);
  }
}

// A few rows of a coarse texture that fill the input, alike from row to
// row but rough along each: the lags show narrower rows of its grain, behind
// bytes of the picture that are no header's. The rows that fill the input
// show themselves, those do not.
TEST(WholeRows, RowsThatFillTheInputGoBeforeRowsBehindPictureBytes) {
  // `height` rows of a random walk of steps up to `step` along the row,
  // each row a few levels off the one before, then `padding` zeros.
  auto coarse = [](int width, int height, int padding, int step, unsigned seed) {
    const std::string walk = seeded_noise(std::size_t(width), seed);
    const std::string jitter = seeded_noise(std::size_t(width * height), seed + 1);
    std::vector<int> base;
    int v = 128;
    for (int x = 0; x < width; ++x) {
      v = std::clamp(v + static_cast<unsigned char>(walk[std::size_t(x)]) % (2 * step + 1) - step,
                     0, 255);
      base.push_back(v);
    }
    std::string raw;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int j = static_cast<unsigned char>(jitter[std::size_t(y * width + x)]) % 13 - 6;
        raw += static_cast<char>(std::clamp(base[std::size_t(x)] + j + 3 * y, 0, 255));
      }
      raw += std::string(std::size_t(padding), '\0');
    }
    return raw;
  };
  const struct {
    int width, height, padding, step;
    unsigned seed;
  } cases[] = {{87, 3, 0, 40, 1}, {231, 3, 3, 40, 1}, {150, 3, 0, 20, 2}, {87, 5, 0, 20, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", seed " << c.seed);
    const SearchResult found = search(coarse(c.width, c.height, c.padding, c.step, c.seed));
    ASSERT_FALSE(found.candidates.empty()) << found.problem;
    const Layout& first = found.candidates.front();
    EXPECT_EQ(first.width, std::uint32_t(c.width)) << first.reason;
    EXPECT_EQ(first.height, std::uint32_t(c.height));
    EXPECT_EQ(first.headerskip, 0U);
    EXPECT_EQ(first.rowskip, std::uint32_t(c.padding));
    EXPECT_LT(first.confidence, 0.5);
  }
}

// A few rows from the input's start, each ended by noise that the search
// reads as samples: the noise is padding, as behind a header.
TEST(WholeRows, AFewRowsFromTheStartPaddedWithNoise) {
  RawSpec spec;
  spec.width = 250;
  spec.height = 4;
  spec.bpp = 2;
  spec.bits = 12;
  spec.padding = 8;
  spec.noisy_padding = true;
  const SearchResult found = search(make_raw(spec));
  ASSERT_FALSE(found.candidates.empty());
  const Layout& first = found.candidates.front();
  EXPECT_EQ(first.width, 250U);
  EXPECT_EQ(first.rowskip, 8U);
  EXPECT_EQ(first.headerskip, 0U);
  EXPECT_LT(first.confidence, 0.9);
}

// The ends of rows that are rough as a picture can be, or that flip about
// zero as signed samples do, are no padding; noise past them is. Rows of
// `width` one-byte samples whose last `rough` samples step by about 18
// from their neighbours, and then `noise` bytes of noise; or rows of 17
// two-byte samples, high byte first, whose last two are signed about zero.
TEST(WholeRows, RoughOrSignedRowEndsAreNoPadding) {
  auto rough_rows = [](int width, int height, int rough, int noise) {
    const std::string random = seeded_noise(std::size_t(height * (width + noise)), 3);
    std::string raw;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const double v = 100.0 + 30.0 * std::sin(x / 9.0 + y / 7.0);
        const int grain = x >= width - rough ? ((x * 7 + y * 13) % 4 < 2 ? -18 : 18) : 0;
        raw += static_cast<char>(std::lround(v) + (x + y) % 2 * grain);
      }
      for (int i = 0; i < noise; ++i) raw += random[std::size_t(y * noise + i)];
    }
    return raw;
  };
  auto signed_rows = [] {
    const std::string random = seeded_noise(21 * 2, 8);
    std::string raw;
    for (int y = 0; y < 21; ++y) {
      for (int x = 0; x < 15; ++x) {
        const int v = 3000 + 200 * x - 50 * y;
        raw += {static_cast<char>(v >> 8), static_cast<char>(v & 255)};
      }
      for (int i = 0; i < 2; ++i) {
        const int v = static_cast<signed char>(random[std::size_t(y * 2 + i)]) / 3;
        raw += {static_cast<char>(v >> 8), static_cast<char>(v & 255)};
      }
    }
    return raw;
  };
  const struct {
    const char* what;
    std::string raw;
    std::uint32_t width, height, bpp, found;
  } cases[] = {
      {"rough picture, noise past it", rough_rows(56, 9, 6, 16), 72, 9, 1, 16},
      {"rough picture, no padding", rough_rows(72, 9, 6, 0), 72, 9, 1, 0},
      {"signed about zero", signed_rows(), 17, 21, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string header(1024, '\0');
    const std::string raw = header + c.raw;
    const ProbeInput input = input_of(raw);
    Layout unpadded;
    unpadded.width = c.width;
    unpadded.height = c.height;
    unpadded.bpp = c.bpp;
    unpadded.headerskip = header.size();
    SearchResult found;
    found.candidates.push_back(unpadded);
    found = layout_search::with_noise_padding(input, KnownFacts{}, std::move(found), 3);
    ASSERT_FALSE(found.candidates.empty());
    EXPECT_EQ(found.candidates.front().rowskip, c.found);
  }
}

}  // namespace

// A few slices of narrow rows that do not show themselves, each slice a
// whole number of rows that fill the input and do, give way to those rows;
// the narrow rows stay first without slices, or with slices of no whole
// number of those rows.
TEST(WholeRows, RowsThatShowThemselvesGoBeforeAFewSlicesOfThem) {
  auto sliced = [](std::uint32_t width, std::uint32_t height, std::uint32_t slices) {
    Layout l;
    l.width = width;
    l.height = height;
    l.slices = slices;
    l.confidence = 0.3;
    return l;
  };
  // Rows of 187 bytes alike but for a little grain and a drift, rows
  // three apart less so, each a wave under coarse grain, which no
  // narrower rows show.
  std::string raw;
  unsigned grain = 5;
  std::vector<double> columns;
  for (int x = 0; x < 187; ++x) {
    grain = grain * 1103515245U + 12345U;
    columns.push_back(100.0 + 40.0 * std::sin(x / 5.0) + static_cast<double>(grain >> 27));
  }
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 187; ++x) {
      grain = grain * 1103515245U + 12345U;
      raw += static_cast<char>(
          std::lround(columns[std::size_t(x)] + 6.0 * y * std::sin(x / 3.0) + (grain >> 30)));
    }
  }
  const struct {
    const char* what;
    Layout found;
    std::uint32_t width;  // of the first candidate
  } cases[] = {
      // Slices of 374 bytes, two rows.
      {"slices of two rows", sliced(34, 33, 3), 187},
      {"no slices", sliced(34, 33, 1), 34},
      // Slices of 544 bytes.
      {"slices of no whole rows", sliced(34, 32, 2), 34},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SearchResult found;
    found.candidates = {c.found};
    const SearchResult result =
        layout_search::with_whole_rows(input_of(raw), {}, found, 3, false, false);
    ASSERT_FALSE(result.candidates.empty());
    EXPECT_EQ(result.candidates.front().width, c.width);
  }
}

// A page of a line of text under a rule and a blank stretch taller than
// the rows the evidence is taken on shows its rows where the ink is, not
// as one row. (Ink of one grey on paper of one grey reads as well in
// two-byte samples: only the stride is asked for.)
TEST(WholeRows, APageBlankUnderItsRuleShowsItsRowsAtItsInk) {
  constexpr std::size_t kWidth = 102;
  constexpr std::size_t kHeight = 461;
  std::string page(kWidth * kHeight, static_cast<char>(236));
  auto set = [&](std::size_t x, std::size_t y, int v) {
    page[y * kWidth + x] = static_cast<char>(v);
  };
  for (std::size_t y = 0; y < 3; ++y)
    for (std::size_t x = 0; x < kWidth; ++x) set(x, y, 20);
  // Letters: strokes a few rows tall at columns drawn from noise.
  const std::string draw = seeded_noise(kWidth, 7);
  for (std::size_t x = 4; x + 4 < kWidth; ++x) {
    const auto d = static_cast<unsigned char>(draw[x]);
    if (d % 3 != 0) continue;
    for (std::size_t y = 296 - d % 5; y < 300; ++y) set(x, y, 30 + d % 40);
  }
  const SearchResult found = search(page);
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  const Layout& best = found.candidates.front();
  EXPECT_EQ(best.stride(), kWidth) << best.reason;
  EXPECT_EQ(best.height, kHeight);
  EXPECT_EQ(best.headerskip, 0u);
}
