#include "probe/layout_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "probe/header_search.h"
#include "tests/probe/probe_search.h"
#include "tests/probe/synthetic_raw.h"

namespace {

using namespace std::string_literals;

std::string noise(std::size_t n) { return seeded_noise(n, 99U); }

struct Expected {
  const char* name;
  RawSpec spec;
};

// Layouts the first candidate must describe exactly.
TEST(FindLayouts, FirstCandidateIsTheLayout) {
  RawSpec header_and_padding;
  header_and_padding.width = 200;
  header_and_padding.height = 120;
  header_and_padding.header = noise(512);
  header_and_padding.padding = 3;
  header_and_padding.noisy_padding = true;
  RawSpec little_twelve;
  little_twelve.width = 160;
  little_twelve.height = 90;
  little_twelve.bpp = 2;
  little_twelve.littleendian = true;
  little_twelve.bits = 12;
  little_twelve.padding = 5;
  RawSpec smallest;
  smallest.width = 32;
  smallest.height = 32;
  RawSpec big_fourteen;
  big_fourteen.width = 120;
  big_fourteen.height = 80;
  big_fourteen.bpp = 2;
  big_fourteen.bits = 14;
  big_fourteen.header = std::string(300, '\0');
  RawSpec white_border;
  white_border.width = 180;
  white_border.height = 100;
  white_border.border = 6;
  white_border.border_value = 255;
  white_border.padding = 4;
  RawSpec noisy_low_bytes;
  noisy_low_bytes.width = 140;
  noisy_low_bytes.height = 90;
  noisy_low_bytes.bpp = 2;
  noisy_low_bytes.bits = 16;
  noisy_low_bytes.littleendian = true;
  noisy_low_bytes.noisy_low_byte = true;
  noisy_low_bytes.padding = 2;
  RawSpec narrow;
  narrow.width = 32;
  narrow.height = 400;
  narrow.padding = 1;
  RawSpec short_rows;
  short_rows.width = 900;
  short_rows.height = 32;
  short_rows.bpp = 2;
  short_rows.bits = 10;
  short_rows.header = std::string(2048, '\0');
  // Lags a few samples short of the stride image as smoothly; only where
  // the zeros end, at no round size, tells the stride.
  RawSpec short_rows_after_zeros = short_rows;
  short_rows_after_zeros.header = std::string(2047, '\0');
  // A small file whose picture is in its last rows alone, after rows of
  // one value: the lags of the usual window reach past those rows.
  RawSpec picture_at_end;
  picture_at_end.width = 68;
  picture_at_end.height = 154;
  picture_at_end.black_rows = 137;
  // A picture black in its first rows, far past the middle of the input,
  // where the statistics of its columns are taken: they show black rows,
  // not columns of zeros to leave out.
  RawSpec dark_top;
  dark_top.width = 2000;
  dark_top.height = 1200;
  dark_top.bpp = 2;
  dark_top.bits = 12;
  dark_top.padding = 9;
  dark_top.noisy_padding = true;
  dark_top.black_rows = 880;
  const Expected cases[] = {
      {"noise header, noise padding", header_and_padding},
      {"12-bit, black in its first rows, odd noise padding", dark_top},
      {"12-bit little-endian, odd padding", little_twelve},
      {"32 x 32", smallest},
      {"14-bit big-endian, zero header", big_fourteen},
      {"white border beside zero padding", white_border},
      {"16-bit, low bytes of noise", noisy_low_bytes},
      {"32 samples wide", narrow},
      {"32 rows of 10-bit samples", short_rows},
      {"32 rows of 10-bit samples after 2047 zeros", short_rows_after_zeros},
      {"picture in the last rows alone", picture_at_end},
  };
  for (const Expected& c : cases) {
    const SearchResult found = search(make_raw(c.spec));
    ASSERT_FALSE(found.candidates.empty()) << c.name << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, static_cast<std::uint32_t>(c.spec.width)) << c.name;
    EXPECT_EQ(best.height, static_cast<std::uint32_t>(c.spec.height)) << c.name;
    EXPECT_EQ(best.bpp, static_cast<std::uint32_t>(c.spec.bpp)) << c.name;
    EXPECT_EQ(best.littleendian, c.spec.littleendian) << c.name;
    EXPECT_EQ(best.headerskip, c.spec.header.size()) << c.name;
    EXPECT_EQ(best.rowskip, static_cast<std::uint32_t>(c.spec.padding)) << c.name;
    EXPECT_EQ(best.trailing, 0) << c.name;
    EXPECT_GE(best.confidence, 0.5) << c.name;
    EXPECT_LE(best.confidence, 1.0) << c.name;
    if (c.spec.bpp == 2) {
      EXPECT_EQ(best.bits, static_cast<std::uint32_t>(c.spec.bits)) << c.name;
    }
  }
}

std::string text_header(std::size_t length, char padding) {
  std::string text = "width=77\nheight=60\nbits=8\n";
  text.resize(length, padding);
  return text;
}

// A text header that states its own length, padded with NULs.
std::string header_stating_length(std::size_t length) {
  std::string text = "width=77\nheight=60\nheader_bytes=" + std::to_string(length) + "\n";
  text.resize(length, '\0');
  return text;
}

// A binary header: a tag, a few numbers, a name, then zeros.
std::string binary_header(std::size_t length) {
  std::string header = "RAWIMG\0\1"s;
  header += "\xc8\0\0\0x\0\0\0\x08\0\0\0"s;  // 200, 120, 8
  header += "\0\0\0\0\0\0\xf8?"s;            // 1.5
  header += "camera model X100"s;
  header.resize(length, '\0');
  header.replace(length / 2, 8, "\x14\xe0\x1a\xbe\x1c\0\0\0"s);  // a serial number
  return header;
}

// Where the header ends, whatever the image's first rows are like: the
// first candidate's header and height.
TEST(FindLayouts, HeaderEndsWhereTheImageStarts) {
  struct Case {
    const char* name;
    RawSpec spec;
    std::size_t header;  // expected
  };
  // The picture's first rows: black or striped (`top` of them), then as
  // usual.
  enum Top { kPlain, kBlack, kStriped };
  auto spec = [](int width, int height, std::string header, Top top = kPlain, int top_rows = 0,
                 int noisy_padding = 0) {
    RawSpec s;
    s.width = width;
    s.height = height;
    s.header = std::move(header);
    s.black_rows = top == kBlack ? top_rows : 0;
    s.striped_rows = top == kStriped ? top_rows : 0;
    s.padding = noisy_padding;
    s.noisy_padding = noisy_padding > 0;
    return s;
  };
  const Case cases[] = {
      // Rows unlike the rows further down are still the image's.
      {"striped top rows, no header", spec(200, 120, "", kStriped, 12), 0},
      {"striped top rows after a noise header", spec(200, 120, noise(700), kStriped, 12), 700},
      // Black rows after noise are the image's: noise is never padded.
      {"black top rows after a noise header", spec(150, 100, noise(333), kBlack, 10), 333},
      // With no header, the image keeps its black rows.
      {"black top rows, no header", spec(150, 100, "", kBlack, 10), 0},
      // The header reaches past where the analysis looks.
      {"small image behind a long zero header", spec(40, 40, std::string(2990, '\0')), 2990},
      {"text padded with NULs", spec(77, 60, text_header(700, '\0')), 700},
      {"text padded with newlines", spec(77, 60, text_header(700, '\n')), 700},
      {"a long line of text",
       [&] {
         std::string text = "description=slow pan across the harbour at dawn, lens 35mm\n";
         text.resize(700, '\n');
         return spec(77, 60, text);
       }(),
       700},
      // Its NULs and the black top rows are the same zeros: what the header
      // says of its length tells where they part.
      {"text stating its length before black top rows",
       spec(77, 60, header_stating_length(700), kBlack, 10), 700},
      // Rows of a few numbers amid zeros are header, not dark image rows.
      {"binary header", spec(200, 120, binary_header(512)), 512},
      // Text and its padding fill most of a short input, and reach into
      // where the analysis looks: only the rows after them show the rows'
      // padding, the last row's cut off.
      {"short image behind a long text header",
       [&] {
         RawSpec s = spec(46, 32, text_header(1609, '\n'));
         s.bpp = 2;
         s.bits = 12;
         s.padding = 10;
         s.last_padding_omitted = true;
         return s;
       }(),
       1609},
      // So do zeros, before rows whose padding is noise.
      {"short image behind a long zero header, padding of noise",
       spec(106, 50, std::string(7810, '\0'), kPlain, 0, 13), 7810},
      // Noise before a short image reaches into where the analysis looks,
      // and in the columns of the rows' padding of zeros hides it: it shows
      // in the rows after the noise.
      {"short image behind a long noise header, padding of zeros",
       [&] {
         RawSpec s = spec(120, 30, noise(4000));
         s.bpp = 2;
         s.bits = 12;
         s.padding = 12;
         return s;
       }(),
       4000},
      // Noise that fills most of a short input makes the whole of it step
      // as noise does, or nearly: the few rows past it are found there.
      {"a few rows behind a noise header that outweighs them",
       [&] {
         RawSpec s = spec(130, 6, noise(4096));
         s.bpp = 2;
         s.bits = 16;
         s.littleendian = true;
         return s;
       }(),
       4096},
      {"a few rows behind a noise header that makes the input rough",
       spec(100, 5, noise(1500), kPlain, 0, 4), 1500},
      // A row of zeros where every image row has noisy padding is header.
      {"one row of zeros before noisy padding", spec(62, 100, std::string(64, '\0'), kPlain, 0, 2),
       64},
  };
  for (const Case& c : cases) {
    const SearchResult found = search(make_raw(c.spec));
    ASSERT_FALSE(found.candidates.empty()) << c.name << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, static_cast<std::uint32_t>(c.spec.width)) << c.name;
    EXPECT_EQ(best.headerskip, c.header) << c.name;
    EXPECT_EQ(best.height, static_cast<std::uint32_t>(c.spec.height)) << c.name;
  }
}

// A picture whose rows turn to grain two at a time, now and then: grain in
// its first rows is the picture's, as it is further down, and noise before
// it longer than any stretch of grain is still header.
TEST(FindLayouts, GrainyFirstRowsAreThePictures) {
  constexpr std::size_t kWidth = 150;
  constexpr std::size_t kHeight = 120;
  auto grainy = [](std::size_t first_grain) {
    RawSpec plain;
    plain.width = static_cast<int>(kWidth);
    plain.height = static_cast<int>(kHeight);
    std::string image = make_raw(plain);
    for (std::size_t y = 0; y < kHeight; ++y) {
      if ((y + 20 - first_grain) % 20 < 2) {
        image.replace(y * kWidth, kWidth, seeded_noise(kWidth, 7U + static_cast<unsigned>(y)));
      }
    }
    return image;
  };
  const struct {
    const char* name;
    std::string raw;
    std::size_t header;  // expected
  } cases[] = {
      {"grain from the first row, no header", grainy(0), 0},
      {"a noise header longer than the grain", noise(3 * kWidth + 20) + grainy(10),
       3 * kWidth + 20},
  };
  for (const auto& c : cases) {
    const SearchResult found = search(c.raw);
    ASSERT_FALSE(found.candidates.empty()) << c.name << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, static_cast<std::uint32_t>(kWidth)) << c.name;
    EXPECT_EQ(best.headerskip, c.header) << c.name;
    EXPECT_EQ(best.height, static_cast<std::uint32_t>(kHeight)) << c.name;
  }
}

// A page of small print, `width` bytes wide: light paper with a scanner's
// grain, lines of dark glyphs `pitch` rows apart, each glyph a stem or two
// `glyph_rows` rows tall and a bar across, a few columns apart as
// proportional type sets them.
std::string small_print(int width, int height, int pitch, int glyph_rows) {
  std::string page(static_cast<std::size_t>(width * height), '\0');
  unsigned state = 5U;
  auto next = [&state](unsigned n) {
    state = state * 1664525U + 1013904223U;
    return static_cast<int>((state >> 8) % n);
  };
  for (char& b : page) b = static_cast<char>(232 + next(7));
  auto ink = [&](int x, int y) {
    page[static_cast<std::size_t>(y * width + x)] = static_cast<char>(30 + next(20));
  };
  for (int line = 0; line + pitch <= height; line += pitch) {
    for (int x = 1 + next(3); x + 3 < width; x += 3 + next(3)) {
      if (next(7) == 0) continue;  // a space
      const int top = line + 1 + next(2);
      const int stems = 1 + next(2);
      for (int y = 0; y < glyph_rows - 1; ++y) {
        ink(x, top + y);
        if (stems == 2) ink(x + 2, top + y);
      }
      const int bar = top + next(static_cast<unsigned>(glyph_rows - 1));
      ink(x + 1, bar);
    }
  }
  return page;
}

// Small print whose lines come again every few rows, in an input short
// enough to be looked at whole: its rows show better over all of it than
// in the stretch looked at first, which takes a line of text for a row.
TEST(FindLayouts, SmallPrintShowsItsRowsOverTheWholePage) {
  const struct {
    int width;
    int height;
    int pitch;
    int glyph_rows;
  } cases[] = {{50, 480, 11, 4}, {109, 480, 11, 4}, {130, 200, 7, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", lines " << c.pitch);
    const SearchResult found = search(small_print(c.width, c.height, c.pitch, c.glyph_rows));
    ASSERT_FALSE(found.candidates.empty()) << found.problem;
    const Layout& first = found.candidates.front();
    EXPECT_EQ(first.width, static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(first.height, static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(first.headerskip, 0U);
  }
}

// Mid grays are printable bytes, letters from 65 on, and a dark sample may
// be a line break's: the first row's bytes up to it, stepping by a level or
// two, are no line of a text header. A line of a number, digits and dots
// stepping as little, still is.
TEST(FindLayouts, MidGraysBeforeALineBreakAreNoText) {
  RawSpec spec;
  spec.width = 200;
  spec.height = 120;
  std::string raw = make_raw(spec);
  raw.replace(0, 41, "lkjkljklkhfhlmkkjghhhjiijkkjkkkiiiijjkmn\r");
  const SearchResult found = search(raw);
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  EXPECT_EQ(found.candidates.front().width, 200U);
  EXPECT_EQ(found.candidates.front().headerskip, 0U);
  EXPECT_EQ(found.candidates.front().height, 120U);
  const std::string number = "1.2.840.113619.2.55.3.604688119.971.1234567890\n";
  EXPECT_EQ(layout_search::text_lines_end(input_of(number + raw)), number.size());
}

// Zeros at the end of every row are padding or a black border, and nothing
// in the bytes tells which: both readings are offered, and third the split
// at the roundest width between them, as a frame's width is likeliest. An
// odd stride of two-byte samples leaves a byte of padding to any border:
// the split is then between the padding and that byte.
TEST(FindLayouts, BlackBorderBesideZeroPaddingOffersBoth) {
  const struct {
    const char* name;
    int width, bpp, border, padding;
    std::uint32_t round_width, round_padding;
  } cases[] = {
      {"one-byte samples", 150, 1, 5, 3, 152, 1},
      {"a round width within the zeros", 128, 1, 6, 5, 128, 5},
      {"two-byte samples", 64, 2, 3, 4, 64, 4},
      {"two-byte samples, an odd stride", 32, 2, 3, 3, 32, 3},
  };
  for (const auto& c : cases) {
    RawSpec spec;
    spec.width = c.width;
    spec.height = 120;
    spec.bpp = c.bpp;
    spec.bits = 12;
    spec.border = c.border;
    spec.padding = c.padding;
    const SearchResult found = search(make_raw(spec));
    const auto zeros = static_cast<std::uint32_t>(c.border * c.bpp + c.padding);
    const auto samples = static_cast<std::uint32_t>(c.width - c.border);
    const auto bpp = static_cast<std::uint32_t>(c.bpp);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> shapes = {
        {samples, zeros}, {c.round_width, c.round_padding}};
    // All the zeros as image, where no byte of them is left over.
    if (zeros % bpp == 0) shapes.emplace_back(samples + zeros / bpp, 0);
    ASSERT_EQ(found.candidates.size(), 3U) << c.name;
    for (const auto& [width, rowskip] : shapes) {
      EXPECT_TRUE(std::any_of(found.candidates.begin(), found.candidates.end(),
                              [&](const Layout& l) {
                                return l.width == width && l.rowskip == rowskip &&
                                       l.height == 120 && l.headerskip == 0;
                              }))
          << c.name << ": " << width << " samples, " << rowskip << " bytes of padding";
    }
    EXPECT_EQ(found.candidates[2].width, c.round_width) << c.name;
  }
}

// Where a stride splits into samples and padding, in the files that once
// split it wrong.
TEST(FindLayouts, PaddingIsSplitOffRight) {
  // Over few rows a byte of random padding can look smooth.
  RawSpec few_rows_noise;
  few_rows_noise.width = 150;
  few_rows_noise.height = 40;
  few_rows_noise.padding = 13;
  few_rows_noise.noisy_padding = true;
  RawSpec few_rows_noise_twelve = few_rows_noise;
  few_rows_noise_twelve.bpp = 2;
  few_rows_noise_twelve.bits = 12;
  // Over a handful of rows the search reads the first bytes of such
  // padding as image: the noise that ends every row is padding all the same.
  RawSpec handful_noise = few_rows_noise;
  handful_noise.height = 5;
  handful_noise.padding = 9;
  RawSpec handful_noise_twelve = handful_noise;
  handful_noise_twelve.bpp = 2;
  handful_noise_twelve.bits = 12;
  RawSpec three_rows_noise = handful_noise;
  three_rows_noise.height = 3;
  three_rows_noise.header = std::string(256, '\0');
  // The size says how much of the zeros at the right is padding.
  RawSpec border_padding_cut;
  border_padding_cut.width = 120;
  border_padding_cut.height = 60;
  border_padding_cut.padding = 6;
  border_padding_cut.border = 5;
  border_padding_cut.last_padding_omitted = true;
  // Only a text header can tell how much of the zeros at the right is
  // padding.
  RawSpec border_padding_stated = border_padding_cut;
  border_padding_stated.last_padding_omitted = false;
  border_padding_stated.header = "width=120\nheight=60\nbytes_per_sample=1\n";
  border_padding_stated.header.resize(256, '\0');
  // Odd padding beside two-byte samples whose low byte is noise: read one
  // byte off, low byte first, the samples look as good.
  RawSpec odd_padding_cut;
  odd_padding_cut.width = 58;
  odd_padding_cut.height = 300;
  odd_padding_cut.bpp = 2;
  odd_padding_cut.bits = 16;
  odd_padding_cut.noisy_low_byte = true;
  odd_padding_cut.padding = 11;
  odd_padding_cut.last_padding_omitted = true;
  const Expected cases[] = {
      {"random padding over few rows", few_rows_noise},
      {"random padding over few rows, 12-bit", few_rows_noise_twelve},
      {"random padding over five rows", handful_noise},
      {"random padding over five rows, 12-bit", handful_noise_twelve},
      {"random padding over three rows behind zeros", three_rows_noise},
      {"zero border, zero padding, the last row's padding missing", border_padding_cut},
      {"odd padding cut from the last row, high byte first", odd_padding_cut},
      {"zero border, zero padding, the width in a text header", border_padding_stated},
  };
  for (const Expected& c : cases) {
    const SearchResult found = search(make_raw(c.spec));
    ASSERT_FALSE(found.candidates.empty()) << c.name << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, static_cast<std::uint32_t>(c.spec.width)) << c.name;
    EXPECT_EQ(best.bpp, static_cast<std::uint32_t>(c.spec.bpp)) << c.name;
    EXPECT_EQ(best.littleendian, c.spec.littleendian) << c.name;
    EXPECT_EQ(best.rowskip, static_cast<std::uint32_t>(c.spec.padding)) << c.name;
  }
}

// Zero padding cut from the last row, before 10-bit samples high byte first
// whose first column is dark: that column's high byte is zero in every row,
// as the padding is, and the padding still ends where the row starts.
TEST(FindLayouts, ZeroPaddingEndsBeforeADarkHighByte) {
  const int width = 200;
  const int height = 80;
  const int padding = 8;
  std::string raw = "\x5a";  // a byte of header
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto hash =
          (static_cast<unsigned>(x) * 7919U + static_cast<unsigned>(y) * 104729U) * 2654435761U;
      const int v = 100 + 3 * x + y + static_cast<int>(hash >> 29);
      raw += static_cast<char>(v >> 8);
      raw += static_cast<char>(v & 255);
    }
    raw.append(padding, '\0');
  }
  raw.resize(raw.size() - padding);
  const SearchResult found = search(raw);
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  const Layout& best = found.candidates.front();
  EXPECT_EQ(best.width, static_cast<std::uint32_t>(width)) << best.reason;
  EXPECT_EQ(best.bpp, 2U) << best.reason;
  EXPECT_FALSE(best.littleendian) << best.reason;
  EXPECT_EQ(best.rowskip, static_cast<std::uint32_t>(padding)) << best.reason;
  EXPECT_EQ(best.headerskip, 1U) << best.reason;
}

// A picture of stripes that run down and to the right, with a little grain,
// as 8-bit rows with no header: read with a lag one more than the stride, it
// is smoother than read with the stride itself.
std::string slanted_raw(int width, int height) {
  std::string raw;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto hash =
          (static_cast<unsigned>(x) * 7919U + static_cast<unsigned>(y) * 104729U) * 2654435761U;
      const double grain = static_cast<double>(hash >> 24) / 255.0 * 0.03;
      const double v =
          0.5 + 0.3 * std::sin((x - y) / 7.0) + 0.1 * std::sin(y / 50.0) + 0.05 * x / width + grain;
      raw += static_cast<char>(std::lround(v * 255.0));
    }
  }
  return raw;
}

// The stride, not the diagonal neighbour of a row nor a multiple of the
// stride, where the picture runs along that diagonal.
TEST(FindLayouts, SlantedPictureKeepsItsStride) {
  const struct {
    int width;
    int height;
  } cases[] = {{64, 64}, {100, 80}, {150, 120}, {200, 100}};
  for (const auto& c : cases) {
    const SearchResult found = search(slanted_raw(c.width, c.height));
    ASSERT_FALSE(found.candidates.empty()) << c.width << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, static_cast<std::uint32_t>(c.width)) << c.width;
    EXPECT_EQ(best.height, static_cast<std::uint32_t>(c.height)) << c.width;
    EXPECT_EQ(best.bpp, 1U) << c.width;
    EXPECT_EQ(best.headerskip, 0U) << c.width;
  }
}

// A file so short that the stretch looked at holds too few multiples of
// its 66-byte rows for them to pass as regular: the deepest dip, the
// stride, is scored all the same, not nine times it.
TEST(FindLayouts, ShortFileKeepsItsDeepestDip) {
  RawSpec spec;
  spec.width = 33;
  spec.height = 156;
  spec.bpp = 2;
  spec.bits = 12;
  const SearchResult found = search(make_raw(spec));
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  const Layout& best = found.candidates.front();
  EXPECT_EQ(best.width, 33U);
  EXPECT_EQ(best.height, 156U);
  EXPECT_EQ(best.bpp, 2U);
  EXPECT_FALSE(best.littleendian);
  EXPECT_EQ(best.headerskip, 0U);
  EXPECT_EQ(best.rowskip, 0U);
}

TEST(FindLayouts, NoiseAndTinyInputsHaveNoLayout) {
  for (const std::size_t n : {0UL, 10UL, 63UL, 5000UL, 200000UL}) {
    const SearchResult found = search(noise(n));
    EXPECT_TRUE(found.candidates.empty()) << n;
    EXPECT_FALSE(found.problem.empty()) << n;
  }
  EXPECT_EQ(search(noise(10)).problem, "too short to show rows");
  EXPECT_EQ(search(noise(200000)).problem, "no lag shows row structure");
  EXPECT_FALSE(search(std::string(100000, '\0')).problem.empty());
}

// A page whose picture takes up only its first rows, below them blank paper
// of one value: the rows show only where the picture is. Paper of white
// 10-bit samples scores alike in either byte order; the order that leaves
// high bits unused is taken.
TEST(FindLayouts, PictureOnPartOfAPage) {
  struct Page {
    const char* name;
    RawSpec spec;
    int picture_rows;
    int picture_from = 0;        // the first row of the picture
    std::string paper = "\xe8";  // the bytes of the paper, repeated
  };
  RawSpec eight;
  eight.width = 400;
  eight.height = 300;
  RawSpec twelve;
  twelve.width = 160;
  twelve.height = 400;
  twelve.bpp = 2;
  twelve.bits = 12;
  twelve.header = std::string(100, '\0');
  RawSpec ten = twelve;
  ten.height = 300;
  ten.bits = 10;
  ten.littleendian = true;
  // Blank paper beside zero padding changes at every row's end as much as
  // the picture does.
  RawSpec padded;
  padded.width = 67;
  padded.height = 128;
  padded.padding = 16;
  RawSpec white = ten;
  white.header.clear();
  white.width = 94;
  white.height = 310;
  white.padding = 6;
  white.noisy_padding = true;
  const Page pages[] = {
      {"8-bit, picture in the top third", eight, 100},
      {"10-bit little-endian, blank white paper, noise padding", white, 0, 0,
       std::string("\xff\x03")},
      {"12-bit, picture in the top fifth", twelve, 80},
      {"10-bit little-endian, picture in the top fifth", ten, 60},
      {"8-bit, zero padding, picture in a few rows a third down", padded, 11, 41},
  };
  for (const Page& page : pages) {
    std::string raw = make_raw(page.spec);
    // The paper is blank outside the picture's rows; the padding stays.
    const auto row = static_cast<long>(page.spec.width * page.spec.bpp);
    const long stride = row + page.spec.padding;
    for (int y = 0; y < page.spec.height; ++y) {
      if (y >= page.picture_from && y < page.picture_from + page.picture_rows) continue;
      const auto at = raw.begin() + static_cast<long>(page.spec.header.size()) + y * stride;
      for (long i = 0; i < row; ++i)
        at[i] = page.paper[static_cast<std::size_t>(i) % page.paper.size()];
    }
    const SearchResult found = search(raw);
    ASSERT_FALSE(found.candidates.empty()) << page.name << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, static_cast<std::uint32_t>(page.spec.width)) << page.name;
    EXPECT_EQ(best.height, static_cast<std::uint32_t>(page.spec.height)) << page.name;
    EXPECT_EQ(best.bpp, static_cast<std::uint32_t>(page.spec.bpp)) << page.name;
    EXPECT_EQ(best.littleendian, page.spec.littleendian) << page.name;
    EXPECT_EQ(best.headerskip, page.spec.header.size()) << page.name;
  }
}

// What the user knows is kept in every candidate.
TEST(FindLayouts, KnownFactsAreKept) {
  RawSpec spec;
  spec.width = 150;
  spec.height = 100;
  spec.bpp = 2;
  spec.bits = 10;
  const std::string raw = make_raw(spec);
  KnownFacts known;
  known.bpp = 2;
  known.byte_order = 2;
  known.width = 150;
  const SearchResult found = search(raw, known, 5);
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  for (const Layout& l : found.candidates) {
    EXPECT_EQ(l.width, 150U);
    EXPECT_EQ(l.bpp, 2U);
    EXPECT_FALSE(l.littleendian);
  }
  EXPECT_EQ(found.candidates.front().height, 100U);
  const KnownFacts nothing;
  EXPECT_EQ(search(raw, nothing, 1).candidates.size(), 1U);
}

// A stride given in full by the user is scored even where the search
// would not look for one: here narrower than any stride it finds.
TEST(FindLayouts, GivenStrideIsScoredAsItIs) {
  RawSpec spec;
  spec.width = 8;
  spec.height = 3000;
  KnownFacts known;
  known.bpp = 1;
  known.width = 8;
  known.rowskip_known = true;
  known.rowskip = 0;
  const SearchResult found = search(make_raw(spec), known, 1);
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  EXPECT_EQ(found.candidates.front().width, 8U);
  EXPECT_EQ(found.candidates.front().height, 3000U);
}

// How many candidates are asked for does not change which comes first, as
// `eval "$(gravlin-probe -top 1 f)"` relies on: here thin lines of ink on a
// small black frame, where the search weighs what it keeps against each
// other (its first came out one way at -top 1, another at -top 3).
TEST(FindLayouts, FirstCandidateWhateverTheTop) {
  std::string ink(384, '\0');
  for (const int at : {59,  82,  83,  84,  106, 107, 108, 109, 110, 126, 129, 130, 131,
                       134, 148, 149, 153, 155, 157, 159, 172, 173, 180, 182, 187, 188,
                       189, 190, 210, 211, 213, 214, 215, 216, 238, 239, 261, 262})
    ink[static_cast<std::size_t>(at)] = '\xff';
  const KnownFacts nothing;
  const SearchResult one = search(ink, nothing, 1);
  ASSERT_FALSE(one.candidates.empty()) << one.problem;
  const Layout& a = one.candidates.front();
  for (const std::size_t top : {std::size_t{3}, std::size_t{8}}) {
    const SearchResult more = search(ink, nothing, top);
    ASSERT_FALSE(more.candidates.empty()) << more.problem;
    const Layout& b = more.candidates.front();
    EXPECT_EQ(std::tie(a.width, a.height, a.bpp, a.headerskip, a.rowskip),
              std::tie(b.width, b.height, b.bpp, b.headerskip, b.rowskip))
        << "-top " << top;
  }
}

// Sparse dots of one value on black, `in_256` of every 256 bytes: no lag
// shows them.
std::string scattered_dots(std::size_t n, unsigned seed = 7U, int in_256 = 36) {
  const std::string dice = seeded_noise(n, seed);
  std::string dots(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(dice[i]) < in_256) dots[i] = '\xff';
  return dots;
}

// `rows` rows of `row` bytes each, each followed by `padding` bytes of zeros
// or of noise.
std::string padded(const std::string& rows, std::size_t row, std::size_t padding, bool noisy) {
  const std::string dice = seeded_noise(rows.size(), 3U);
  std::string raw;
  for (std::size_t at = 0; at < rows.size(); at += row) {
    raw += rows.substr(at, row);
    raw += noisy ? dice.substr(at, padding) : std::string(padding, '\0');
  }
  return raw;
}

// A ramp of 12-bit samples, high byte first, that runs on from each row into
// the next: it steps alike at every lag.
std::string ramp(int side) {
  std::string raw;
  for (int i = 0; i < side * side; ++i) {
    raw += static_cast<char>((i >> 8) & 0x0f);
    raw += static_cast<char>(i & 0xff);
  }
  return raw;
}

// A chessboard of two-byte samples 0 and 255, its squares `square` wide:
// each row repeats the one above it, each square the one beside it.
std::string chessboard(int side, int square, bool littleendian) {
  std::string raw;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const char v = (x / square + y / square) % 2 != 0 ? '\xff' : '\0';
      raw += littleendian ? std::string{v, '\0'} : std::string{'\0', v};
    }
  }
  return raw;
}

// Where no stride shows rows, or only at a confidence below a guess's, an
// input of a square of samples is offered as that square, first, at a
// confidence that says it is a guess; noise is not.
TEST(FindLayouts, SquareForWantOfRows) {
  const struct {
    const char* what;
    std::string raw;
    std::uint32_t side, bpp;
    bool littleendian;
    std::uint32_t padding = 0;
  } squares[] = {
      {"dots, 32 x 32", scattered_dots(32 * 32), 32, 1, false},
      // Rows of another stride behind a header, read into them at a
      // confidence of nothing: the square goes before them.
      {"dots a stride reads at no confidence", scattered_dots(32 * 32, 12U, 20), 32, 1, false},
      // Ink on a blank page that a stride reads, unsurely: the square
      // goes before it too.
      {"dots a stride reads unsurely", scattered_dots(32 * 32, 1U, 20), 32, 1, false},
      {"dots a stride reads unsurely, padded with zeros",
       padded(scattered_dots(32 * 32, 2U, 20), 32, 9, false), 32, 1, false, 9},
      {"dots a stride reads unsurely, padded with noise",
       padded(scattered_dots(32 * 32, 11U, 20), 32, 14, true), 32, 1, false, 14},
      {"chessboard, high byte first", chessboard(200, 25, false), 200, 2, false},
      {"chessboard, low byte first", chessboard(200, 25, true), 200, 2, true},
      {"dots, rows padded with zeros", padded(scattered_dots(32 * 32), 32, 6, false), 32, 1, false,
       6},
      // Noise of values the dots never take.
      {"dots, rows padded with noise", padded(scattered_dots(32 * 32), 32, 2, true), 32, 1, false,
       2},
      {"ramp, rows padded with zeros", padded(ramp(256), 512, 12, false), 256, 2, false, 12},
      // Noise beside a picture far smoother: a byte of it, or several.
      {"ramp, rows padded with a byte of noise", padded(ramp(256), 512, 1, true), 256, 2, false, 1},
      {"ramp, rows padded with noise", padded(ramp(256), 512, 11, true), 256, 2, false, 11},
  };
  for (const auto& c : squares) {
    SCOPED_TRACE(c.what);
    const SearchResult found = search(c.raw);
    if (found.candidates.empty()) {
      ADD_FAILURE() << found.problem;
      continue;
    }
    const Layout& first = found.candidates.front();
    EXPECT_EQ(first.width, c.side);
    EXPECT_EQ(first.height, c.side);
    EXPECT_EQ(first.bpp, c.bpp);
    if (c.bpp == 2) {
      EXPECT_EQ(first.littleendian, c.littleendian);
    }
    EXPECT_EQ(first.headerskip, 0U);
    EXPECT_EQ(first.rowskip, c.padding);
    EXPECT_LT(first.confidence, 0.1);
  }
  // A width given that the square does not have leaves no layout.
  KnownFacts known;
  known.width = 40;
  EXPECT_TRUE(search(scattered_dots(32 * 32), known).candidates.empty());
  // Noise of a square's length, of one byte or two a sample, stays noise.
  for (const std::size_t n : {1024UL, 4096UL, 2UL * 64 * 64, 65536UL}) {
    const SearchResult found = search(noise(n));
    EXPECT_TRUE(found.candidates.empty()) << n;
    EXPECT_FALSE(found.problem.empty()) << n;
  }
}

// A flat field of grain, 40 x 40 two-byte samples a few levels about 313
// on a faint slope, each row padded with 16 zeros: rows of it are hardly
// more alike than samples far apart, and the zeros, ending every row,
// show the stride. Those rows, more than a few, are taken, not rows of
// several of them (which came first at 0.85), and at no sure confidence.
TEST(FindLayouts, FlatGrainShowsItsZeroPadding) {
  const std::string grain = seeded_noise(40 * 40, 11U);
  std::string raw;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      const int v = 310 +
                    static_cast<unsigned char>(grain[static_cast<std::size_t>(40 * y + x)]) % 5 +
                    (x + y) / 20;
      raw += std::string{static_cast<char>(v >> 8), static_cast<char>(v & 255)};
    }
    raw += std::string(16, '\0');
  }
  const SearchResult found = search(raw);
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  const Layout& first = found.candidates.front();
  EXPECT_EQ(std::tie(first.width, first.height, first.bpp, first.littleendian, first.headerskip,
                     first.rowskip),
            std::make_tuple(40U, 40U, 2U, false, std::uint64_t{0}, 16U));
  EXPECT_LT(first.confidence, 0.9);
}

// A page of scanner grain, 16-bit little-endian samples whose low byte is
// noise and whose high byte wavers by a step or two, blank but for three
// ruled lines: no lag shows its rows, but the zeros that pad them end a row
// apart. Runs of zeros as long, at no one distance apart, are no rows.
TEST(FindLayouts, RoughPageShowsItsZeroPadding) {
  constexpr int kWidth = 700;
  constexpr int kHeight = 160;
  constexpr int kPadding = 9;
  unsigned state = 7U;
  auto next = [&state](unsigned n) {
    state = state * 1664525U + 1013904223U;
    return (state >> 8) % n;
  };
  std::string page;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      page += static_cast<char>(next(256));
      unsigned high = 0xe3 + next(3);
      const bool ruled = x >= 100 && x < 600;
      if (ruled && (y == 30 || y == 31 || y == 97)) high = next(3);
      if (ruled && (y == 29 || y == 32 || y == 96 || y == 98)) high = 0x70 + next(3);
      page += static_cast<char>(high);
    }
    page += std::string(kPadding, '\0');
  }
  const std::string header = noise(1164);
  const SearchResult found = search(header + page);
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  const Layout& first = found.candidates.front();
  EXPECT_EQ(std::tie(first.width, first.height, first.bpp, first.littleendian, first.headerskip,
                     first.rowskip),
            std::make_tuple(700U, 160U, 2U, true, std::uint64_t{1164}, 9U));

  // The same runs of zeros, each placed at random within its row.
  std::string scattered = page;
  const std::size_t stride = 2 * kWidth + kPadding;
  for (int y = 0; y < kHeight; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * stride;
    std::string padding = scattered.substr(row + 2 * kWidth, kPadding);
    scattered.erase(row + 2 * kWidth, kPadding);
    scattered.insert(row + 2 * next(kWidth), padding);
  }
  const SearchResult none = search(header + scattered);
  if (!none.candidates.empty()) {
    EXPECT_LT(none.candidates.front().confidence, 0.5);
  }
}

// Blank paper of 12-bit samples with a little grain, each row ended by an
// odd run of noise. Rows an even number of bytes off that odd stride pass
// the noise inside each row and read every sample after it across two
// samples, so that their ends jump: that is no seam of rows, and the
// stride, whose rows end on none, is kept.
TEST(FindLayouts, BlankPaperKeepsItsOddStride) {
  const struct {
    int width;
    int padding;
    bool littleendian;
  } cases[] = {{501, 5, false}, {501, 5, true}, {701, 5, true}, {501, 7, true}};
  constexpr int kHeight = 200;
  for (const auto& c : cases) {
    unsigned state = 11U;
    std::string page;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const unsigned hash =
            (static_cast<unsigned>(x) * 7919U + static_cast<unsigned>(y) * 104729U) * 2654435761U;
        const unsigned sample = 4000 + (hash >> 28);
        const auto high = static_cast<char>(sample >> 8);
        const auto low = static_cast<char>(sample & 0xff);
        page += c.littleendian ? low : high;
        page += c.littleendian ? high : low;
      }
      for (int i = 0; i < c.padding; ++i) {
        state = state * 1664525U + 1013904223U;
        page += static_cast<char>(state >> 24);
      }
    }
    const SearchResult found = search(page);
    ASSERT_FALSE(found.candidates.empty()) << c.width << ": " << found.problem;
    const Layout& first = found.candidates.front();
    EXPECT_EQ(std::tie(first.width, first.height, first.bpp, first.littleendian, first.headerskip,
                       first.rowskip),
              std::make_tuple(static_cast<std::uint32_t>(c.width),
                              static_cast<std::uint32_t>(kHeight), 2U, c.littleendian,
                              std::uint64_t{0}, static_cast<std::uint32_t>(c.padding)))
        << c.width << " + " << c.padding << (c.littleendian ? " little-endian" : " big-endian");
  }
}

// Rows of zero padding whose last row lacks it come first, with it.
TEST(FindLayouts, RowsLackingTheLastPaddingKeepIt) {
  RawSpec s;
  s.width = 679;
  s.height = 7;
  s.padding = 7;
  s.last_padding_omitted = true;
  const SearchResult found = search(make_raw(s));
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  const Layout& best = found.candidates.front();
  EXPECT_EQ(best.width, 679U) << best.reason;
  EXPECT_EQ(best.height, 7U);
  EXPECT_EQ(best.rowskip, 7U);
  EXPECT_EQ(best.trailing, -7);
}

// Rows whose last row lacks its padding of zeros, found without it, are
// read with it where the bytes tell the zeros from a black left edge.
TEST(FindLayouts, ZerosBeforeOrAcrossRowsArePaddingTheLastRowLacks) {
  // `height` rows of `width` bytes of a smooth picture, each but the last
  // followed by `padding` zeros, behind `header`; rows beginning with
  // `edge` black bytes and ending with `right_edge`.
  auto rows = [](const std::string& header, std::uint64_t width, std::uint64_t height,
                 std::uint64_t padding, std::uint64_t edge = 0, std::uint64_t right_edge = 0) {
    std::string raw = header;
    for (std::uint64_t y = 0; y < height; ++y) {
      for (std::uint64_t x = 0; x < width; ++x)
        raw += static_cast<char>(x < edge || x + right_edge >= width ? 0 : 90 + x / 2 + 3 * y);
      if (y + 1 < height) raw += std::string(padding, '\0');
    }
    return raw;
  };
  auto layout = [](std::uint32_t width, std::uint32_t height, std::uint64_t header) {
    Layout l;
    l.width = width;
    l.height = height;
    l.headerskip = header;
    return l;
  };
  const std::string noisy = noise(17);
  const struct {
    const char* name;
    std::string raw;
    Layout found;  // as the search found it
    std::uint32_t width, height, padding;
    std::uint64_t header;
  } cases[] = {
      // Read back from the end, the rows start 4 bytes into the header.
      {"behind a header", rows(noisy, 40, 10, 4), layout(44, 10, 13), 40, 10, 4, 17},
      // Read back from the end, the first row is the header.
      {"the first row as header", rows("", 40, 10, 4), layout(44, 9, 40), 40, 10, 4, 0},
      // Narrow rows padded by a third of their stride and more.
      {"behind a header, padding a third of a row", rows(noisy, 24, 10, 12), layout(36, 10, 5), 24,
       10, 12, 17},
      {"the first row as header, padding a third of a row", rows("", 24, 10, 12), layout(36, 9, 24),
       24, 10, 12, 0},
      // The rows slant across the padding, 5 rows a byte short each.
      {"filling the input", rows("", 40, 5, 5), layout(44, 5, 0), 40, 5, 5, 0},
      // A black left edge begins the first row too.
      {"a black edge", noise(13) + rows("", 44, 10, 0, 4), layout(44, 10, 13), 44, 10, 0, 13},
      // The header, before a row of a black edge, is no row of the picture.
      {"a header a row long", noise(40) + rows("", 44, 9, 0, 4), layout(44, 9, 40), 44, 9, 0, 40},
      // Zeros that run on before where the padding would start are as
      // much a black edge's.
      {"filling the input, a black edge", rows("", 40, 5, 5, 0, 3), layout(44, 5, 0), 44, 5, 0, 0},
      // Zeros across rows that fill the input are no padding but in more
      // than one row.
      {"filling the input, two rows", rows("", 40, 2, 2), layout(41, 2, 0), 41, 2, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Layout> layouts = {c.found};
    layout_search::rows_lacking_the_last_padding(input_of(c.raw), {}, layouts);
    ASSERT_EQ(layouts.size(), 1U);
    const Layout& l = layouts.front();
    EXPECT_EQ(l.width, c.width);
    EXPECT_EQ(l.height, c.height);
    EXPECT_EQ(l.rowskip, c.padding);
    EXPECT_EQ(l.headerskip, c.header);
    EXPECT_EQ(l.trailing, -static_cast<std::int64_t>(c.padding));
    // Known facts leave it as found.
    KnownFacts known;
    known.width = c.found.width;
    std::vector<Layout> kept = {c.found};
    layout_search::rows_lacking_the_last_padding(input_of(c.raw), known, kept);
    EXPECT_EQ(kept.front().width, c.found.width);
  }
  // Two-byte samples, high byte first, padded by an odd number of zeros:
  // read back from the end, each row starts 5 bytes early, its samples
  // paired low byte first, and the byte the odd stride leaves over is
  // found as its padding. Read past the zeros, each sample's first byte
  // is again the high one.
  std::string raw = noise(17);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      const int v = 9000 + 37 * x + 101 * y;
      raw += static_cast<char>(v >> 8);
      raw += static_cast<char>(v & 255);
    }
    if (y + 1 < 10) raw += std::string(5, '\0');
  }
  Layout found = layout(22, 10, 12);
  found.bpp = 2;
  found.rowskip = 1;
  found.littleendian = true;
  std::vector<Layout> layouts = {found};
  layout_search::rows_lacking_the_last_padding(input_of(raw), {}, layouts);
  const Layout& l = layouts.front();
  EXPECT_EQ(l.width, 20U);
  EXPECT_EQ(l.rowskip, 5U);
  EXPECT_EQ(l.headerskip, 17U);
  EXPECT_FALSE(l.littleendian);
  EXPECT_EQ(l.trailing, -5);
}

// Rows found a few bytes into their padding leave the last row's padding
// after them: read from those bytes on, they end with all their padding.
TEST(FindLayouts, BytesAfterRowsFoundInTheirPaddingAreTheirPadding) {
  // `height` rows of `width` bytes of a smooth picture, each followed by
  // `padding` bytes of noise (or zeros), behind a header of noise, then
  // `trailer` bytes of noise.
  auto rows = [](std::uint64_t width, std::uint64_t height, std::uint64_t padding, bool zeros,
                 std::uint64_t trailer) {
    std::string raw = seeded_noise(300, 5U);
    const std::string noisy = seeded_noise(padding * height, 11U);
    for (std::uint64_t y = 0; y < height; ++y) {
      for (std::uint64_t x = 0; x < width; ++x) raw += static_cast<char>(60 + x / 2 + 3 * y);
      raw += zeros ? std::string(padding, '\0') : noisy.substr(y * padding, padding);
    }
    return raw + seeded_noise(trailer, 3U);
  };
  // Rows of `stride` bytes, `padding` of them padding, from `header` on.
  auto layout = [](std::uint32_t stride, std::uint32_t padding, std::uint64_t header,
                   std::int64_t trailing) {
    Layout l;
    l.width = stride - padding;
    l.height = 8;
    l.rowskip = padding;
    l.headerskip = header;
    l.trailing = trailing;
    return l;
  };
  const struct {
    const char* name;
    std::string raw;
    Layout found;  // as the search found it
    Layout read;   // as it is read
  } cases[] = {
      {"padding of noise", rows(100, 8, 13, false, 0), layout(113, 5, 292, 8),
       layout(113, 13, 300, 0)},
      {"padding of zeros", rows(100, 8, 10, true, 0), layout(110, 6, 296, 4),
       layout(110, 10, 300, 0)},
      // Rows that end with their padding, then a trailer.
      {"a trailer", rows(100, 8, 13, false, 8), layout(113, 13, 300, 8), layout(113, 13, 300, 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Layout> layouts = {c.found};
    layout_search::rows_before_bytes_of_their_padding(input_of(c.raw), {}, layouts);
    const Layout& l = layouts.front();
    EXPECT_EQ(l.width, c.read.width);
    EXPECT_EQ(l.rowskip, c.read.rowskip);
    EXPECT_EQ(l.headerskip, c.read.headerskip);
    EXPECT_EQ(l.trailing, c.read.trailing);
  }
}

// Rows read half a row at a time show the rows' padding of zeros at the
// end of every second row only: they are read whole, with that padding.
TEST(FindLayouts, ZerosEndingEverySecondRowMakeItsRowsHalves) {
  // `height` rows of 100 bytes of a picture (whose middle is black where
  // `dark_middle`), each followed by 4 zeros.
  auto rows = [](std::uint64_t height, bool dark_middle) {
    std::string raw;
    for (std::uint64_t y = 0; y < height; ++y) {
      for (std::uint64_t x = 0; x < 100; ++x) {
        const bool black = dark_middle && (x == 51 || x == 50);
        raw += static_cast<char>(black ? 0 : 60 + x / 2 + 3 * y);
      }
      raw += std::string(4, '\0');
    }
    return raw;
  };
  auto halves = [](std::uint32_t height) {
    Layout l;
    l.width = 52;
    l.height = height;
    return l;
  };
  const struct {
    const char* name;
    std::string raw;
    Layout found;
    std::uint32_t width, height, padding;
  } cases[] = {
      {"halves", rows(6, false), halves(12), 100, 6, 4},
      // Zeros end every row read so: they may be a black column's.
      {"halves that end black", rows(6, true), halves(12), 52, 12, 0},
      {"too few halves", rows(2, false), halves(4), 52, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Layout> layouts = {c.found};
    layout_search::rows_of_two_halves(input_of(c.raw), {}, layouts);
    EXPECT_EQ(layouts.front().width, c.width);
    EXPECT_EQ(layouts.front().height, c.height);
    EXPECT_EQ(layouts.front().rowskip, c.padding);
  }
}

// Rows that fill the input at a stride a sample off their own, behind a
// header as far off, give or take a row, or behind the same header, fewer
// or more of them, or from the input's start but for the last row's
// padding, slant across their padding of zeros: read at the stride at
// which the zeros end every row, they are read with it.
TEST(FindLayouts, RowsAreReadAtTheStrideTheirZerosEnd) {
  // `count` rows of `width` bytes of a picture behind `header` bytes of
  // noise, each followed by `padding` zeros, or, where `black_edge`, ending
  // with 6 to 8 black bytes of its own instead.
  auto rows = [](std::uint64_t padding, bool black_edge, std::uint64_t width = 100,
                 std::uint64_t count = 8, std::size_t header = 200) {
    std::string raw = seeded_noise(header, 7U);
    for (std::uint64_t y = 0; y < count; ++y) {
      for (std::uint64_t x = 0; x < width; ++x) {
        const bool black = black_edge && x + 6 + y % 3 >= width;
        raw += static_cast<char>(black ? 0 : 60 + x / 2 + 3 * y);
      }
      raw += std::string(padding, '\0');
    }
    return raw;
  };
  auto lacking_last = [](std::string raw, std::size_t padding) {
    raw.resize(raw.size() - padding);
    return raw;
  };
  auto layout = [](std::uint32_t width, std::uint64_t header, std::uint32_t height = 8) {
    Layout l;
    l.width = width;
    l.height = height;
    l.headerskip = header;
    return l;
  };
  const struct {
    const char* name;
    std::string raw;
    Layout found;
    std::uint32_t width, height, padding;
    std::uint64_t header;
  } cases[] = {
      {"a byte longer", rows(6, false), layout(107, 192), 100, 8, 6, 200},
      {"a byte shorter", rows(6, false), layout(105, 208), 100, 8, 6, 200},
      {"two bytes longer", rows(6, false), layout(108, 184), 100, 8, 6, 200},
      // The header takes a row more, or a row less.
      {"a row more, a byte shorter", rows(6, false), layout(105, 103, 9), 100, 8, 6, 200},
      {"a row fewer, a byte longer", rows(6, false), layout(107, 299, 7), 100, 8, 6, 200},
      // 21 rows of 44 bytes are 22 of 42 behind no header.
      {"fewer, longer rows", rows(10, false, 34, 21, 0), layout(42, 0, 22), 34, 21, 10, 0},
      {"more, shorter rows", rows(8, false, 34, 22, 0), layout(44, 0, 21), 34, 22, 8, 0},
      // Rows from the input's start, the last lacking its padding: 21
      // rows of 50 bytes but 16 are 21 of 48 behind 26 bytes.
      {"the last row's padding missing", lacking_last(rows(16, false, 34, 21, 0), 16),
       layout(48, 26, 21), 34, 21, 16, 0},
      // A narrow frame's padding may be a third of its row.
      {"padding a third of the row", rows(12, false, 24, 21, 0), layout(37, 16, 20), 24, 21, 12, 0},
      // The zeros already end its rows: it is for others to split them.
      {"at the stride", rows(6, false), layout(106, 200), 106, 8, 0, 200},
      // Black runs that end every row, of other lengths in most rows.
      {"a black edge", rows(0, true), layout(101, 192), 101, 8, 0, 192},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Layout> layouts = {c.found};
    layout_search::rows_at_a_stride_their_zeros_end(input_of(c.raw), {}, layouts);
    EXPECT_EQ(layouts.front().width, c.width);
    EXPECT_EQ(layouts.front().height, c.height);
    EXPECT_EQ(layouts.front().rowskip, c.padding);
    EXPECT_EQ(layouts.front().headerskip, c.header);
  }
}

}  // namespace
