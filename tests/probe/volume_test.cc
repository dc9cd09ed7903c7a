#include "probe/volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "probe/layout_search.h"
#include "tests/probe/probe_search.h"
#include "tests/probe/synthetic_raw.h"

namespace {

// Slices of `width` x `height` one after the other, each the picture a
// little further on, as a scanner's sections are; a zero margin around
// each, as around a body in a scan (`side` columns wide at the sides, when
// given).
std::string volume(int width, int height, int slices, int bpp, int margin, int side = -1) {
  if (side < 0) side = margin;
  std::string raw;
  for (int k = 0; k < slices; ++k) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool inside = x >= side && x < width - side && y >= margin && y < height - margin;
        const double v = inside ? picture(3 * x + k, 3 * y + 2 * k) : 0.0;
        if (bpp == 1) {
          raw += static_cast<char>(std::lround(v * 255.0));
          continue;
        }
        const auto sample = static_cast<unsigned>(std::lround(v * 4095.0));
        raw += static_cast<char>(sample >> 8);
        raw += static_cast<char>(sample & 255);
      }
    }
  }
  return raw;
}

// Slices of 16-bit samples, high byte first, one slice at each of `levels`
// with grain of `grain` levels: unlike each other, so that rows a slice
// apart are no more alike than rows beside them, and only the step at each
// slice's edge shows them.
std::string levels(int width, int height, const std::vector<unsigned>& levels, unsigned grain) {
  std::string raw;
  for (std::size_t k = 0; k < levels.size(); ++k) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const auto hash = (static_cast<unsigned>(x) * 7919U + static_cast<unsigned>(y) * 104729U +
                           static_cast<unsigned>(k) * 31U) *
                          2654435761U;
        const unsigned sample = levels[k] + (hash >> 16) % grain;
        raw += static_cast<char>(sample >> 8);
        raw += static_cast<char>(sample & 255);
      }
    }
  }
  return raw;
}

struct VolumeCase {
  const char* name;
  int width, height, slices, bpp, margin, side;
  const char* reason;
};

// A volume is one slice's width, all its rows one below the other, and its
// slices, named in the reason.
TEST(Volume, SlicesAreFound) {
  const VolumeCase cases[] = {
      {"8-bit slices with zero margins", 64, 48, 12, 1, 4, 4, "12 slices of 64 x 48"},
      {"12-bit slices", 60, 40, 10, 2, 0, 0, "10 slices of 60 x 40"},
      // Margins of 30 zero samples on either side are no padding of 60 bytes.
      {"12-bit slices with wide zero margins", 128, 96, 6, 2, 0, 30, "6 slices of 128 x 96"},
  };
  for (const VolumeCase& c : cases) {
    const SearchResult found = search(volume(c.width, c.height, c.slices, c.bpp, c.margin, c.side));
    ASSERT_FALSE(found.candidates.empty()) << c.name << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, static_cast<std::uint32_t>(c.width)) << c.name;
    EXPECT_EQ(best.height, static_cast<std::uint32_t>(c.height * c.slices)) << c.name;
    EXPECT_EQ(best.slices, static_cast<std::uint32_t>(c.slices)) << c.name;
    EXPECT_NE(best.reason.find(c.reason), std::string::npos) << c.name << ": " << best.reason;
  }
}

// `raw` with `padding` zero bytes after every `row` bytes.
std::string padded(const std::string& raw, std::size_t row, int padding) {
  std::string out;
  for (std::size_t at = 0; at < raw.size(); at += row)
    out += raw.substr(at, row) + std::string(static_cast<std::size_t>(padding), '\0');
  return out;
}

// A row that holds a whole slice is the slice's rows side by side, each
// with its padding, the row's own padding being the last one's. Of inner
// strides a little apart that both dip (a smooth slice's samples a few
// apart are alike too), the deeper is the slice's row.
TEST(Volume, RowOfAWholeSliceIsSplit) {
  const struct {
    int width, height, padding;
  } cases[] = {
      {33, 41, 0},
      {33, 41, 4},
      // 21 rows of 44 bytes are 22 of 42 as well.
      {17, 21, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.padding);
    const std::string raw = padded(volume(c.width, c.height, 25, 2, 0),
                                   static_cast<std::size_t>(c.width * 2), c.padding);
    const ProbeInput input{reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size(),
                           raw.size()};
    Layout layout;
    layout.width =
        static_cast<std::uint32_t>((c.height * (c.width * 2 + c.padding) - c.padding) / 2);
    layout.rowskip = static_cast<std::uint32_t>(c.padding);
    layout.height = 25;
    layout.bpp = 2;
    layout_search::find_slices(input, layout);
    EXPECT_EQ(layout.width, static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(layout.height, static_cast<std::uint32_t>(c.height * 25));
    EXPECT_EQ(layout.rowskip, static_cast<std::uint32_t>(c.padding));
    EXPECT_EQ(layout.slices, 25U);
  }
}

// A colour mosaic's row is a sensor's row, however alike its samples a
// slice's row apart would be: it is not split.
TEST(Volume, MosaicRowIsNoWholeSlice) {
  const std::string raw = volume(33, 41, 25, 2, 0);
  const ProbeInput input = input_of(raw);
  Layout layout;
  layout.width = 33 * 41;
  layout.height = 25;
  layout.bpp = 2;
  layout.mosaic = true;
  layout_search::find_slices(input, layout);
  EXPECT_EQ(layout.width, 33U * 41U);
  EXPECT_EQ(layout.height, 25U);
  EXPECT_EQ(layout.slices, 1U);
}

// Slices all but the same (frames of a series), read a whole slice at a
// time and split into their rows: the black border about the picture runs
// on into the zeros that pad each row, which the split alone would read as
// image; the rows' padding is the one the search found for rows of that
// stride.
TEST(Volume, RowOfAWholeSliceSplitKeepsItsRowsPadding) {
  constexpr int kWidth = 128;
  constexpr int kHeight = 96;
  constexpr int kSlices = 30;
  constexpr int kSide = 30;
  constexpr int kPadding = 8;
  std::string raw;
  for (int k = 0; k < kSlices; ++k) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const bool inside = x >= kSide && x < kWidth - kSide;
        const auto sample = inside ? static_cast<unsigned>(std::lround(picture(x, y) * 4095.0)) +
                                         static_cast<unsigned>((x * 31 + y * 17 + k * 7) % 3)
                                   : 0U;
        raw += static_cast<char>(sample & 255);
        raw += static_cast<char>(sample >> 8);
      }
      raw.append(kPadding, '\0');
    }
  }
  const SearchResult found = search(raw);
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  const Layout& best = found.candidates.front();
  EXPECT_EQ(best.width, static_cast<std::uint32_t>(kWidth));
  EXPECT_EQ(best.rowskip, static_cast<std::uint32_t>(kPadding));
  EXPECT_EQ(best.height, static_cast<std::uint32_t>(kHeight * kSlices));
  EXPECT_EQ(best.slices, static_cast<std::uint32_t>(kSlices));
  EXPECT_TRUE(best.littleendian);
}

// Read a whole slice at a time, rows start only at a slice's start, and
// the header runs on to the first one after the noise: split, the slice's
// rows before that start are the image's, and the header ends where the
// noise does.
TEST(Volume, HeaderOfARowOfAWholeSliceEndsAtTheSlicesRows) {
  for (const std::size_t header : {std::size_t{100}, std::size_t{777}}) {
    SCOPED_TRACE(header);
    const std::string raw = seeded_noise(header, 3U) + padded(volume(33, 41, 25, 2, 0), 33 * 2, 4);
    const SearchResult found = search(raw);
    ASSERT_FALSE(found.candidates.empty()) << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.headerskip, header);
    EXPECT_EQ(best.width, 33U);
    EXPECT_EQ(best.rowskip, 4U);
    EXPECT_EQ(best.height, 41U * 25U);
    EXPECT_EQ(best.slices, 25U);
  }
}

// A padded row that holds a few rows, each with padding of the row's own
// length and kind where the padding would lie, is those rows one below the
// other, all of them where a row holds four (which pairs of rows fit too);
// a padded row of one image is left whole. The header found for the long
// rows, which the size puts a few rows in when their count does not divide
// the image's rows, loses the image's rows, but keeps a header of zeros or
// of text.
TEST(Volume, RowOfAFewPaddedRowsIsSplit) {
  // A row long, its last bytes zeros as the padding is.
  std::string text = "# raw frame\nwidth=60 height=45\n";
  text.resize(120, ' ');
  text.resize(126, '\0');
  const struct {
    const char* name;
    bool noisy_padding;
    int rows;        // rows of the image that the layout looked at takes for one
    int image_rows;  // rows of the image, at most 48
    std::string header;
    int header_rows;  // the image's rows that the layout takes for header too
    std::uint32_t width, height;
    std::uint64_t headerskip;
  } cases[] = {
      {"two rows, zero padding", false, 2, 48, "", 0, 60, 48, 0},
      {"three rows, padding of noise", true, 3, 48, "", 0, 60, 48, 0},
      {"four rows, zero padding", false, 4, 48, "", 0, 60, 48, 0},
      {"one row, zero padding", false, 1, 48, "", 0, 60, 48, 0},
      {"one row, padding of noise", true, 1, 48, "", 0, 60, 48, 0},
      {"four rows, two in the header", false, 4, 46, "", 2, 60, 46, 0},
      {"four rows, one after a header of zeros", false, 4, 45, std::string(126, '\0'), 1, 60, 45,
       126},
      {"four rows, one after a header of text", false, 4, 45, text, 1, 60, 45, 126},
  };
  for (const auto& c : cases) {
    RawSpec spec;
    spec.width = 60;
    spec.height = c.image_rows;
    spec.bpp = 2;
    spec.bits = 12;
    spec.padding = 6;
    spec.noisy_padding = c.noisy_padding;
    spec.header = c.header;
    const std::string raw = make_raw(spec);
    const ProbeInput input{reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size(),
                           raw.size()};
    Layout layout;
    layout.width = static_cast<std::uint32_t>((c.rows * (60 * 2 + 6) - 6) / 2);
    layout.height = static_cast<std::uint32_t>((c.image_rows - c.header_rows) / c.rows);
    layout.bpp = 2;
    layout.rowskip = 6;
    layout.headerskip =
        c.header.size() + std::uint64_t{126} * static_cast<std::uint64_t>(c.header_rows);
    layout_search::find_slices(input, layout);
    EXPECT_EQ(layout.width, c.width) << c.name;
    EXPECT_EQ(layout.height, c.height) << c.name;
    EXPECT_EQ(layout.headerskip, c.headerskip) << c.name;
    EXPECT_EQ(layout.slices, 1U) << c.name;
  }
}

// Rows of `width` 12-bit samples, high byte first, each followed by
// `padding` zeros, black from column `band_from` to `band_to`.
std::string banded_rows(int width, int height, int padding, int band_from, int band_to) {
  std::string raw;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool black = x >= band_from && x < band_to;
      const auto sample = black ? 0U : static_cast<unsigned>(std::lround(picture(x, y) * 4095.0));
      raw += static_cast<char>(sample >> 8);
      raw += static_cast<char>(sample & 255);
    }
    raw.append(static_cast<std::size_t>(padding), '\0');
  }
  return raw;
}

// The same for rows the layout looked at reads `rows` at a time: the rows of
// an odd stride, whose padding the long row's reading leaves a byte short
// (its samples must fill an even length), and more than eight of them, are
// split; so are the rows that the long rows leave after the last of them.
// Zeros that run on past where each row's padding would end are a black
// band of the picture, and the row stays whole.
TEST(Volume, RowOfPaddedRowsSplitWhole) {
  const struct {
    const char* name;
    int width, height, padding, band_from, band_to;
    int rows;  // rows of the image that the layout looked at takes for one
    std::uint32_t long_padding;
    std::uint32_t width_found, height_found, padding_found;
  } cases[] = {
      {"two rows of an odd stride", 60, 48, 7, 0, 0, 2, 6, 60, 48, 7},
      {"thirteen rows", 20, 130, 4, 0, 0, 13, 4, 20, 130, 4},
      {"two rows and one after them", 60, 47, 6, 0, 0, 2, 6, 60, 47, 6},
      {"a black band where padding would end a row", 121, 48, 6, 40, 80, 1, 6, 121, 48, 6},
  };
  for (const auto& c : cases) {
    const std::string raw = banded_rows(c.width, c.height, c.padding, c.band_from, c.band_to);
    const ProbeInput input{reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size(),
                           raw.size()};
    const auto stride = static_cast<std::uint32_t>(c.rows * (2 * c.width + c.padding));
    Layout layout;
    layout.width = (stride - c.long_padding) / 2;
    layout.height = static_cast<std::uint32_t>(c.height / c.rows);
    layout.bpp = 2;
    layout.rowskip = c.long_padding;
    layout.trailing = static_cast<std::int64_t>(raw.size()) -
                      static_cast<std::int64_t>(std::uint64_t{layout.height} * stride);
    layout_search::find_slices(input, layout);
    EXPECT_EQ(layout.width, c.width_found) << c.name;
    EXPECT_EQ(layout.height, c.height_found) << c.name;
    EXPECT_EQ(layout.rowskip, c.padding_found) << c.name;
    EXPECT_EQ(layout.trailing, 0) << c.name;
  }
}

struct RowsCase {
  const char* name;
  std::string raw;
  std::uint32_t width, height, bpp, slices;
};

// The slices among a layout's rows: as few as two, slices that only step at
// their edges, and the slice's own height rather than one a few rows less
// at which rows of smooth slices are alike too.
TEST(Volume, SlicesAmongRows) {
  const RowsCase cases[] = {
      {"two slices alike", volume(60, 40, 2, 2, 0), 60, 80, 2, 2},
      {"three slices alike", volume(60, 40, 3, 2, 0), 60, 120, 2, 3},
      {"slices of other levels", levels(40, 40, {1000, 3100, 1700, 3800}, 32), 40, 160, 2, 4},
      {"two slices of other levels", levels(40, 40, {1000, 3100}, 32), 40, 80, 2, 2},
      // A step of a few levels, yet far above the grain.
      {"two slices a little apart", levels(40, 40, {1000, 1018}, 8), 40, 80, 2, 2},
      // Nine in ten edges step: two slices of one level between them.
      {"many slices, two of one level",
       levels(20, 24, {1000, 3100, 1700, 3800, 2400, 2400, 1000, 3100, 1700, 3800, 2400, 1000}, 32),
       20, 24 * 12, 2, 12},
      {"slices of 54 rows, not 51", volume(47, 54, 34, 2, 3), 47, 54 * 34, 2, 34},
  };
  for (const RowsCase& c : cases) {
    const ProbeInput input{reinterpret_cast<const std::uint8_t*>(c.raw.data()), c.raw.size(),
                           c.raw.size()};
    Layout layout;
    layout.width = c.width;
    layout.height = c.height;
    layout.bpp = c.bpp;
    layout_search::find_slices(input, layout);
    EXPECT_EQ(layout.slices, c.slices) << c.name;
    EXPECT_EQ(layout.width, c.width) << c.name;
    EXPECT_EQ(layout.height, c.height) << c.name;
  }
}

// One image, however its height divides, is one slice.
TEST(Volume, OneImageIsOneSlice) {
  RawSpec spec;
  spec.width = 120;
  spec.height = 240;
  const std::string raw = make_raw(spec);
  const ProbeInput input{reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size(), raw.size()};
  Layout layout;
  layout.width = 120;
  layout.height = 240;
  layout_search::find_slices(input, layout);
  EXPECT_EQ(layout.slices, 1U);
  EXPECT_EQ(layout.width, 120U);
  EXPECT_EQ(layout.height, 240U);
}

// A page of monospace text, `columns` characters of `cell` bytes a row of
// ink and `lines` lines of them: each glyph a few upright stems on paper,
// 12 rows high, and 4 rows of paper between lines.
std::string text_page(int cell, int columns, int lines) {
  std::string raw;
  for (int line = 0; line < lines; ++line) {
    for (int y = 0; y < 16; ++y) {
      for (int c = 0; c < columns; ++c) {
        const auto glyph = (static_cast<unsigned>(line * columns + c) * 2654435761U) >> 20;
        for (int x = 0; x < cell; ++x) {
          const bool stem = x >= 3 && x < cell - 3 && (glyph >> ((x - 3) % 10) & 1U) != 0 &&
                            (glyph >> (x % 3 + 10) & 1U) != 0;
          raw += static_cast<char>(y < 12 && stem ? 30 : 230);
        }
      }
    }
  }
  return raw;
}

// Slices far more than their own rows, each row of a slice going on
// smoothly into the next, are one image's rows cut into pieces: a page of
// monospace text read at its characters' width is its page; as many low
// slices of a picture, which seam at every row's end, stay a volume.
TEST(Volume, SlicesThatAreRowsCutIntoPiecesAreRows) {
  const struct {
    const char* name;
    std::string raw;
    std::uint32_t width, height;  // as read
    std::uint32_t found_width, found_height, slices;
  } cases[] = {
      {"text read at a character's width", text_page(19, 15, 40), 19, 15 * 640, 285, 640, 1},
      {"many low slices of a picture", volume(24, 8, 200, 1, 0), 24, 8 * 200, 24, 8 * 200, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Layout layout;
    layout.width = c.width;
    layout.height = c.height;
    layout_search::find_slices(input_of(c.raw), layout);
    EXPECT_EQ(layout.width, c.found_width);
    EXPECT_EQ(layout.height, c.found_height);
    EXPECT_EQ(layout.slices, c.slices);
  }
}

// A header of text padded with zeros, before slices with no black top
// rows: rows of those zeros and the slices together may make slices a row
// lower, 11 of 47 rows for 12 of 48 here, which rows a row short of a
// slice nearly pass for; the zeros stay header, as the slices' own rows
// dip deeper at their height.
TEST(Volume, ZerosOfAHeaderMakeNoSlicesARowLower) {
  std::string header;
  for (int i = 0; header.size() < 100; ++i) header += "key" + std::to_string(i) + "=7\n";
  constexpr int kWidth = 40;
  constexpr int kRowBytes = kWidth * 2;
  // 35 rows of zeros make 35 + 12 x 48 = 13 x 47 rows.
  header.append(35 * kRowBytes + (kRowBytes - header.size() % kRowBytes), '\0');
  const SearchResult found = search(header + volume(kWidth, 48, 12, 2, 0));
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  const Layout& best = found.candidates.front();
  EXPECT_EQ(best.headerskip, header.size());
  EXPECT_EQ(best.width, static_cast<std::uint32_t>(kWidth));
  EXPECT_EQ(best.height, 48U * 12U);
  EXPECT_EQ(best.slices, 12U);
}

// The black top rows of the first slice, after a header of text or noise,
// look like the padding that ends the header; they are the slice's, as the
// other slices' black top rows show.
TEST(Volume, BlackTopRowsAfterAHeaderAreTheFirstSlices) {
  std::string text;
  for (int i = 0; text.size() < 200; ++i) text += "field" + std::to_string(i) + " = 1\n";
  const struct {
    const char* name;
    std::string header;
  } cases[] = {{"text", text}, {"noise", seeded_noise(96, 5U)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SearchResult found = search(c.header + volume(64, 48, 12, 1, 4, 0));
    ASSERT_FALSE(found.candidates.empty()) << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.headerskip, c.header.size());
    EXPECT_EQ(best.width, 64U);
    EXPECT_EQ(best.height, 48U * 12U);
    EXPECT_EQ(best.slices, 12U);
  }
}

// An unsure first layout whose rows show no slices gives way to a rival of
// a stride a sample off, or a whole number of times shorter, whose rows
// show many, among the two after it, and to no other.
TEST(Volume, SlicesComeBeforeASlantedStride) {
  auto layout = [](std::uint32_t width, std::uint32_t bpp, std::uint32_t rowskip,
                   std::uint32_t slices, bool mosaic = false, double confidence = 0.4,
                   std::uint32_t slice_height = 96) {
    Layout l;
    l.width = width;
    l.bpp = bpp;
    l.rowskip = rowskip;
    l.height = slice_height * slices;
    l.slices = slices;
    l.mosaic = mosaic;
    l.confidence = confidence;
    return l;
  };
  // A few long rows and no slices.
  auto rows = [](std::uint32_t width, std::uint32_t bpp, std::uint32_t height) {
    Layout l;
    l.width = width;
    l.bpp = bpp;
    l.height = height;
    l.confidence = 0.4;
    return l;
  };
  struct Case {
    const char* name;
    std::vector<Layout> layouts;
    std::uint32_t first_width;  // the width of the layout that comes first
    std::uint32_t first_slices;
  };
  const Case cases[] = {
      {"a sample longer, second", {layout(127, 2, 0, 1), layout(128, 2, 0, 41)}, 128, 41},
      {"a sample shorter, third",
       {layout(128, 2, 0, 1), layout(40, 2, 0, 1), layout(127, 2, 0, 12)},
       127,
       12},
      {"8-bit, a sample shorter", {layout(129, 1, 0, 1), layout(128, 1, 0, 8)}, 128, 8},
      {"too few slices", {layout(127, 2, 0, 1), layout(128, 2, 0, 7)}, 127, 1},
      {"two samples off", {layout(126, 2, 0, 1), layout(128, 2, 0, 41)}, 126, 1},
      {"8-bit, two samples off", {layout(130, 1, 0, 1), layout(128, 1, 0, 8)}, 130, 1},
      {"a sure first", {layout(127, 2, 0, 1, false, 0.5), layout(128, 2, 0, 41)}, 127, 1},
      {"the same stride", {layout(126, 2, 4, 1), layout(128, 2, 0, 41)}, 126, 1},
      {"another sample size", {layout(254, 1, 0, 1), layout(128, 2, 0, 41)}, 254, 1},
      {"a mosaic", {layout(127, 2, 0, 1), layout(128, 2, 0, 41, true)}, 127, 1},
      {"the first in slices too", {layout(127, 2, 0, 2), layout(128, 2, 0, 41)}, 127, 2},
      {"fourth",
       {layout(127, 2, 0, 1), layout(40, 2, 0, 1), layout(41, 2, 0, 1), layout(128, 2, 0, 41)},
       127,
       1},
      {"rows 62 times shorter", {layout(1046, 2, 16, 1), layout(17, 2, 0, 13)}, 17, 13},
      {"8-bit rows twice as short, third",
       {layout(128, 1, 0, 1), layout(40, 1, 0, 1), layout(64, 1, 0, 9)},
       64,
       9},
      {"rows shorter by no whole part", {layout(1046, 2, 16, 1), layout(18, 2, 0, 13)}, 1046, 1},
      {"rows longer by a whole part", {layout(17, 2, 0, 1), layout(1046, 2, 16, 13)}, 17, 1},
      {"shorter rows, too few slices", {layout(1046, 2, 16, 1), layout(17, 2, 0, 7)}, 1046, 1},
      {"shorter rows, each slice a row of the first",
       {rows(1353, 2, 13), layout(33, 2, 0, 13, false, 0.1, 41)},
       1353,
       1},
      {"shorter rows, slices of other rows",
       {rows(1353, 2, 13), layout(33, 2, 0, 13, false, 0.1, 40)},
       33,
       13},
      {"shorter rows, another sample size", {layout(2108, 1, 0, 1), layout(17, 2, 0, 13)}, 2108, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Layout> layouts = c.layouts;
    layout_search::slices_before_a_slant(layouts);
    ASSERT_EQ(layouts.size(), c.layouts.size());
    EXPECT_EQ(layouts.front().width, c.first_width);
    EXPECT_EQ(layouts.front().slices, c.first_slices);
    // The rest keep their order.
    std::vector<std::uint32_t> before;
    std::vector<std::uint32_t> after;
    for (const Layout& l : c.layouts)
      if (l.width != c.first_width) before.push_back(l.width);
    for (std::size_t i = 1; i < layouts.size(); ++i) after.push_back(layouts[i].width);
    EXPECT_EQ(after, before);
  }
}

// Rows a sample longer or shorter than those read slant back into line
// after the true rows' bytes: a few slices, each a whole number of a
// rival's rows a sample off, give way to that rival; nothing else does.
TEST(Volume, AFewSlicesOfASlantGiveWayToItsRows) {
  auto layout = [](std::uint32_t width, std::uint32_t bpp, std::uint32_t rowskip,
                   std::uint32_t height, std::uint32_t slices = 1, double confidence = 0.2) {
    Layout l;
    l.width = width;
    l.bpp = bpp;
    l.rowskip = rowskip;
    l.height = height;
    l.slices = slices;
    l.confidence = confidence;
    return l;
  };
  struct Case {
    const char* name;
    std::vector<Layout> layouts;
    std::uint32_t first_width;  // the width of the layout that comes first
  };
  const Case cases[] = {
      // Slices of 47 rows of 46 bytes: 46 rows of 47.
      {"a byte longer, padded, second",
       {layout(46, 1, 0, 94, 2, 0.6), layout(36, 1, 11, 92), layout(47, 1, 0, 92)},
       36},
      {"a byte longer, third",
       {layout(46, 1, 0, 94, 2, 0.6), layout(30, 1, 0, 140), layout(47, 1, 0, 92)},
       47},
      // Slices of 45 rows of 46 bytes: 46 rows of 45.
      {"a sample shorter, 16-bit", {layout(23, 2, 0, 135, 3, 0.6), layout(22, 2, 1, 140)}, 22},
      {"slices of no whole rows", {layout(46, 1, 0, 92, 2, 0.6), layout(47, 1, 0, 90)}, 46},
      {"two bytes off", {layout(46, 1, 0, 96, 2, 0.6), layout(48, 1, 0, 92)}, 46},
      {"many slices", {layout(46, 1, 0, 376, 8, 0.6), layout(47, 1, 0, 368)}, 46},
      {"no slices first", {layout(46, 1, 0, 94), layout(47, 1, 0, 92, 2)}, 46},
      {"the rival in slices too", {layout(46, 1, 0, 94, 2, 0.6), layout(47, 1, 0, 92, 2)}, 46},
      {"another sample size", {layout(46, 1, 0, 94, 2, 0.6), layout(47, 2, 0, 46)}, 46},
      {"fourth",
       {layout(46, 1, 0, 94, 2, 0.6), layout(30, 1, 0, 140), layout(31, 1, 0, 140),
        layout(47, 1, 0, 92)},
       46},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Layout> layouts = c.layouts;
    layout_search::rows_before_a_slices_wrap(layouts);
    ASSERT_EQ(layouts.size(), c.layouts.size());
    EXPECT_EQ(layouts.front().width, c.first_width);
    // The confidences stay in their places.
    for (std::size_t i = 0; i < layouts.size(); ++i)
      EXPECT_EQ(layouts[i].confidence, c.layouts[i].confidence);
  }
}

// Flat frames, each grain about a level of its own, show no rows at any
// stride; only the steps at their edges tell where the square slices end,
// and behind what header. Grain of one level, or a ramp, shows no slices.
TEST(Volume, FlatSquareSlicesForWantOfRows) {
  // Dark frames of 40 x 40 16-bit samples, high byte first, each of noise
  // of 5 levels about its own level.
  auto dark = [](const std::vector<unsigned>& levels) {
    const std::string noise = seeded_noise(1600 * levels.size(), 7);
    std::string raw;
    for (std::size_t i = 0; i < noise.size(); ++i) {
      const unsigned sample = levels[i / 1600] + static_cast<unsigned char>(noise[i]) % 5;
      raw += static_cast<char>(sample >> 8);
      raw += static_cast<char>(sample & 255);
    }
    return raw;
  };
  const std::string frames = dark({313, 349, 309, 322});
  const struct {
    const char* name;
    std::string raw;
    std::uint64_t header;
    std::uint32_t slices;
  } cases[] = {
      {"no header", frames, 0, 4},
      {"a header of zeros longer than a slice", std::string(5000, '\0') + frames, 5000, 4},
      {"an odd header of text", std::string(49, 'h') + frames.substr(3200), 49, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SearchResult found = search(c.raw);
    ASSERT_FALSE(found.candidates.empty());
    const Layout& l = found.candidates.front();
    EXPECT_EQ(l.width, 40U);
    EXPECT_EQ(l.height, 40U * c.slices);
    EXPECT_EQ(l.slices, c.slices);
    EXPECT_EQ(l.bpp, 2U);
    EXPECT_FALSE(l.littleendian);
    EXPECT_EQ(l.headerskip, c.header);
    EXPECT_LT(l.confidence, 0.5);
  }
  std::string ramp;
  for (int i = 0; i < 6400; ++i) {
    ramp += static_cast<char>(i >> 8);
    ramp += static_cast<char>(i & 255);
  }
  for (const std::string& raw : {dark({313, 313, 313, 313}), ramp}) {
    const SearchResult found = search(raw);
    EXPECT_TRUE(found.candidates.empty() || found.candidates.front().slices == 1);
  }
}

}  // namespace
