#include "probe/image_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "probe/column_stats.h"
#include "probe/header_ends.h"
#include "probe/header_search.h"
#include "probe/layout_search.h"
#include "probe/readings.h"
#include "probe/trailer_start.h"
#include "tests/probe/probe_search.h"
#include "tests/probe/synthetic_raw.h"

namespace {

using namespace std::string_literals;

std::string noise(std::size_t n) { return seeded_noise(n, 7U); }

// The index a format writes after its data: a count, then 12-byte entries
// of a tag, a type, a count and an offset.
std::string directory(int entries) {
  std::string bytes = std::string{static_cast<char>(entries), '\0'};
  for (int i = 0; i < entries; ++i) {
    const int tag = 256 + 7 * i;
    bytes += std::string{static_cast<char>(tag & 255), static_cast<char>(tag >> 8)};
    bytes += "\x04\0\x01\0\0\0"s;
    bytes += std::string{static_cast<char>(37 * i + 11), static_cast<char>(91 * i + 3),
                         static_cast<char>(13 * i + 200), '\0'};
  }
  return bytes + std::string(4, '\0');
}

struct TrailerCase {
  const char* name;
  RawSpec spec;
  std::string trailer;
};

// Bytes after the image: the rows start where the image does, found from
// the input's start, and the bytes after them are reported as such.
TEST(ImageEnd, BytesAfterTheImageAreNotItsRows) {
  RawSpec plain;
  plain.width = 150;
  plain.height = 100;
  RawSpec wide_after_noise = plain;
  wide_after_noise.width = 301;
  wide_after_noise.header = noise(200);
  RawSpec twelve_bits;
  twelve_bits.width = 120;
  twelve_bits.height = 90;
  twelve_bits.bpp = 2;
  twelve_bits.littleendian = true;
  twelve_bits.bits = 12;
  RawSpec padded = plain;
  padded.padding = 3;
  padded.noisy_padding = true;
  RawSpec padded_twelve_bits = twelve_bits;
  padded_twelve_bits.padding = 5;
  RawSpec big_endian_after_noise = twelve_bits;
  big_endian_after_noise.width = 200;
  big_endian_after_noise.height = 80;
  big_endian_after_noise.littleendian = false;
  big_endian_after_noise.header = noise(35);
  RawSpec ten_bits_noisy_padding = twelve_bits;
  ten_bits_noisy_padding.width = 97;
  ten_bits_noisy_padding.height = 130;
  ten_bits_noisy_padding.bits = 10;
  ten_bits_noisy_padding.padding = 2;
  ten_bits_noisy_padding.noisy_padding = true;
  const std::string lines = "# written by the scanner\ndate=2026-12-18\nexposure=0.25\ngain=2\n";
  RawSpec zero_padded = twelve_bits;
  zero_padded.width = 276;
  zero_padded.height = 150;
  zero_padded.littleendian = false;
  zero_padded.bits = 14;
  zero_padded.padding = 14;
  const std::string text = "# written by the scanner\ndate=2026-12-18\nexposure=0.25\n";
  RawSpec small_padded;
  small_padded.width = 49;
  small_padded.height = 103;
  small_padded.header = std::string(120, '\0');
  small_padded.padding = 5;
  RawSpec bytes_zero_padded = plain;
  bytes_zero_padded.width = 300;
  bytes_zero_padded.height = 114;
  bytes_zero_padded.header = noise(716);
  bytes_zero_padded.padding = 4;
  RawSpec little_after_odd_header = twelve_bits;
  little_after_odd_header.width = 150;
  little_after_odd_header.height = 100;
  little_after_odd_header.noisy_low_byte = true;
  little_after_odd_header.header = noise(49);
  const TrailerCase cases[] = {
      // 15000 bytes padded to 16384 with zeros, more than nine rows of them.
      {"zeros to a block's end", plain, std::string(16384 - 15000, '\0')},
      {"a text trailer after a noise header", wide_after_noise, text},
      {"an index after 12-bit rows", twelve_bits, directory(12)},
      {"zeros after rows padded with noise", padded, std::string(700, '\0')},
      // Where the trailer starts, the bytes tell without a stride: the
      // image is looked for in the bytes before it.
      {"text after padded two-byte rows", padded_twelve_bits, lines},
      {"zeros to a block's end after padded two-byte rows", padded_twelve_bits,
       std::string(4096 - (22050 % 4096), '\0')},
      {"text after a noise header and big-endian rows", big_endian_after_noise, lines},
      {"text after rows padded with noise", ten_bits_noisy_padding, lines},
      {"an index after padded two-byte rows", padded_twelve_bits, directory(13)},
      {"an index after a noise header and big-endian rows", big_endian_after_noise, directory(10)},
      // Rows moved from where the input's end cut them end with padding.
      {"zeros after rows padded with zeros", zero_padded, std::string(4000, '\0')},
      // Zeros from an odd byte on, after a little-endian sample whose high
      // byte is not zero: no big-endian reading a byte on ends in them,
      // though its samples, of noisy low bytes, look as smooth.
      {"zeros to a block's end from an odd byte", little_after_odd_header,
       std::string(32768 - 30049, '\0')},
      // The last row's padding runs on into zeros to a block's end: 35372
      // bytes padded to 36864.
      {"zeros to a block's end after rows padded with zeros", bytes_zero_padded,
       std::string(36864 - 35372, '\0')},
      // The whole input shows no stride: ten times the image's bytes of
      // zeros, to 64 KiB.
      {"an image a tenth of the zeros to a block's end after it", small_padded,
       std::string(65536 - 120 - 103 * 54, '\0')},
  };
  for (const TrailerCase& c : cases) {
    const SearchResult found = search(make_raw(c.spec) + c.trailer);
    ASSERT_FALSE(found.candidates.empty()) << c.name << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, static_cast<std::uint32_t>(c.spec.width)) << c.name;
    EXPECT_EQ(best.height, static_cast<std::uint32_t>(c.spec.height)) << c.name;
    EXPECT_EQ(best.bpp, static_cast<std::uint32_t>(c.spec.bpp)) << c.name;
    EXPECT_EQ(best.headerskip, c.spec.header.size()) << c.name;
    EXPECT_EQ(best.rowskip, static_cast<std::uint32_t>(c.spec.padding)) << c.name;
    EXPECT_EQ(best.trailing, static_cast<std::int64_t>(c.trailer.size())) << c.name;
    EXPECT_NE(best.reason.find(std::to_string(c.trailer.size()) + " bytes after the last row"),
              std::string::npos)
        << c.name << ": " << best.reason;
  }
}

// Zeros to a block's end that start with the high byte of a dark last
// sample, low byte first: the image ends a byte into them.
TEST(ImageEnd, ZerosToABlocksEndFromADarkSamplesHighByte) {
  RawSpec spec;
  spec.width = 283;
  spec.height = 34;
  spec.bpp = 2;
  spec.littleendian = true;
  spec.bits = 10;
  spec.padding = 2;
  std::string raw = make_raw(spec);
  const std::size_t last = raw.size() - 2 - 2;
  raw[last] = '\x35';
  raw[last + 1] = '\0';
  const std::size_t zeros = 512 - raw.size() % 512;
  raw += std::string(zeros, '\0');
  const SearchResult found = search(raw);
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  const Layout& best = found.candidates.front();
  EXPECT_EQ(best.width, 283U);
  EXPECT_EQ(best.height, 34U);
  EXPECT_EQ(best.headerskip, 0U);
  EXPECT_EQ(best.rowskip, 2U);
  EXPECT_EQ(best.trailing, static_cast<std::int64_t>(zeros));
}

// Zeros to a block's end too few to tell a trailer by, where the rows from
// the end of the opening zeros end: the rows start there, an odd number of
// bytes from where the input's end put them, and their byte order is read
// again on the bytes they now pair.
TEST(ImageEnd, FewZerosToABlocksEndAfterRowsFromTheHeadersEnd) {
  RawSpec spec;
  spec.width = 200;
  spec.height = 133;
  spec.bpp = 2;
  spec.littleendian = true;
  spec.bits = 14;
  spec.header = std::string(41, '\0');
  const std::string raw = make_raw(spec) + std::string(7, '\0');  // to 53248 bytes
  const SearchResult found = search(raw);
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  const Layout& best = found.candidates.front();
  EXPECT_EQ(best.width, 200U);
  EXPECT_EQ(best.height, 133U);
  EXPECT_TRUE(best.littleendian);
  EXPECT_EQ(best.headerskip, 41U);
  EXPECT_EQ(best.trailing, 7);
}

// Rows of 10-bit samples, low byte first, with zero padding, whose middle
// is a bright stretch that keeps its high byte down the rows while the
// low byte changes: a gap between changing high bytes longer than any
// padding. Where bytes after the rows hide the row start from the input's
// end, the padding's columns still show it: the gap that zeros fill.
TEST(ImageEnd, PaddingBesideAStretchOfOneHighByte) {
  constexpr std::size_t kWidth = 230;
  constexpr std::size_t kHeight = 40;
  constexpr std::size_t kStretchFrom = 80;
  constexpr std::size_t kStretch = 60;
  constexpr std::uint32_t kPadding = 10;
  constexpr std::size_t kStride = 2 * kWidth + kPadding;
  // A texture's low bytes are rough; its high bytes step by one, in bands
  // across the rows.
  const std::string grain = noise(kWidth * kHeight);
  std::string raw;
  for (std::size_t y = 0; y < kHeight; ++y) {
    for (std::size_t x = 0; x < kWidth; ++x) {
      raw += grain[y * kWidth + x];
      const bool bright = x >= kStretchFrom && x < kStretchFrom + kStretch;
      raw += static_cast<char>(bright ? 2 : (x + y) / 5 % 2);
    }
    raw += std::string(kPadding, '\0');
  }
  raw += directory(11);
  const layout_search::ColumnStats stats = layout_search::column_stats(
      reinterpret_cast<const std::uint8_t*>(raw.data()), 0, kStride, kHeight);
  const std::vector<layout_search::Reading> readings =
      layout_search::readings_of(stats, kStride, KnownFacts{}, raw.size(), 0);
  const bool padding_shown =
      std::any_of(readings.begin(), readings.end(), [](const layout_search::Reading& r) {
        return r.by_structure && r.bpp == 2 && r.littleendian && r.phase == 0 &&
               r.padding == kPadding;
      });
  EXPECT_TRUE(padding_shown);
}

// A stated width that leaves more padding than a reading found, where the
// reading took the padding's last bytes for its first sample: the rows
// start after them.
TEST(ImageEnd, StatedWidthMovesTheRowsPastThePadding) {
  RawSpec spec;
  spec.width = 100;
  spec.height = 40;
  spec.padding = 15;
  spec.noisy_padding = true;
  const std::string raw = make_raw(spec);
  constexpr std::size_t kStride = 115;
  const layout_search::ColumnStats stats = layout_search::column_stats(
      reinterpret_cast<const std::uint8_t*>(raw.data()), 0, kStride, 40);
  layout_search::Reading early;
  early.phase = kStride - 2;
  early.padding = 13;
  std::vector<layout_search::Reading> readings{early};
  StatedLayout stated;
  stated.width = 100;
  layout_search::follow_stated(readings, stats, kStride, stated, KnownFacts{});
  const bool moved =
      std::any_of(readings.begin(), readings.end(), [](const layout_search::Reading& r) {
        return r.phase == 0 && r.padding == 15 && r.prior < 0.0;
      });
  EXPECT_TRUE(moved);
}

// Rows padded with noise whose last padding bytes are letters run on into
// a text trailer's first key: the trailer's text seems to start that early,
// and the last row, short of those bytes, is the image's all the same.
TEST(ImageEnd, LastRowWhosePaddingRunsIntoTheTrailer) {
  RawSpec spec;
  spec.width = 150;
  spec.height = 100;
  spec.padding = 9;
  spec.noisy_padding = true;
  std::string raw = make_raw(spec);
  raw.replace(raw.size() - 2, 2, "uR");
  const std::string trailer = "width=150\nheight=100\nexposure=0.25\ngain=2\n";
  raw += trailer;
  const SearchResult found = search(raw);
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  const Layout& best = found.candidates.front();
  EXPECT_EQ(best.width, 150U) << best.reason;
  EXPECT_EQ(best.rowskip, 9U) << best.reason;
  EXPECT_EQ(best.height, 100U) << best.reason;
  EXPECT_EQ(best.trailing, static_cast<std::int64_t>(trailer.size())) << best.reason;
}

// Rows that end with the input stay where the input's end puts them: no
// seam or trailer moves them, whatever their content.
TEST(ImageEnd, RowsThatEndWithTheInputStay) {
  RawSpec spec;
  spec.width = 150;
  spec.height = 100;
  spec.header = noise(77);
  const std::string raw = make_raw(spec);
  EXPECT_FALSE(layout_search::trailer_follows(input_of(raw), 77, 150));
  const SearchResult found = search(raw);
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  EXPECT_EQ(found.candidates.front().headerskip, 77U);
  EXPECT_EQ(found.candidates.front().trailing, 0);
}

// A picture black at its top and its foot, its last rows zeros to a
// block's end: the rows read to the input's end stay, as the rows before
// the zeros would start past a header that ends amid the picture's bytes
// (or amid its black top, less than a row before them).
TEST(ImageEnd, BlackLastRowsToABlocksEndStayTheImages) {
  for (const std::size_t black_top : {std::size_t{107}, std::size_t{381}}) {
    for (const bool littleendian : {false, true}) {
      RawSpec spec;
      spec.width = 128;
      spec.height = 96;
      spec.bpp = 2;
      spec.bits = 11;
      spec.littleendian = littleendian;
      std::string raw = make_raw(spec);  // 24576 bytes, 48 blocks of 512
      // Black at either side too, as a scan's field of view is, so that no
      // seam places the rows.
      for (std::size_t row = 0; row < 96; ++row) {
        std::fill_n(raw.begin() + static_cast<std::ptrdiff_t>(row * 256), 40, '\0');
        std::fill_n(raw.begin() + static_cast<std::ptrdiff_t>(row * 256 + 216), 40, '\0');
      }
      std::fill_n(raw.begin(), black_top, '\0');
      std::fill(raw.end() - 1646, raw.end(), '\0');
      const SearchResult found = search(raw);
      ASSERT_FALSE(found.candidates.empty()) << black_top << ": " << found.problem;
      const Layout& best = found.candidates.front();
      EXPECT_EQ(best.width, 128U) << black_top << " " << littleendian;
      EXPECT_EQ(best.headerskip, 0U) << black_top << " " << littleendian;
      EXPECT_EQ(best.height, 96U) << black_top << " " << littleendian;
      EXPECT_EQ(best.trailing, 0) << black_top << " " << littleendian;
    }
  }
}

// A small grainy frame, 16 x 16 two-byte samples, black from the middle of
// its sixth row on but for a dark left edge, to a block's end of 512 bytes:
// the bytes before the zeros read whole as one row, which shows no row's
// end, and the frame's rows stay.
TEST(ImageEnd, OneRowBeforeZerosToABlocksEndIsNoLikelierThanRows) {
  const std::string grain = seeded_noise(256, 5U);
  std::string raw;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool lit = y < 5 || (y < 9 && x < 9) || (y < 12 && x < 2);
      const int v =
          lit ? 50 + static_cast<unsigned char>(grain[static_cast<std::size_t>(16 * y + x)]) % 23
              : 0;
      raw += std::string{'\0', static_cast<char>(v)};
    }
  }
  const SearchResult found = search(raw);
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  const Layout& best = found.candidates.front();
  EXPECT_EQ(std::tie(best.width, best.height, best.headerskip, best.trailing),
            std::make_tuple(16U, 16U, std::uint64_t{0}, std::int64_t{0}))
      << best.reason;
}

// Where a trailer starts, from the input's end alone: zeros count only
// where they end at a block's end (elsewhere they are the image's black),
// text from its first line, not from the image's last bytes that happen to
// be text bytes too.
TEST(ImageEnd, TrailerStartFromTheEndAlone) {
  const std::string image = noise(1000) + "5}";  // its last bytes printable
  const std::string lines = "width=20\nheight=50\nexposure=0.25\n";
  const std::string record = "instrument=CAM-7\ndate=2021-01-04\ngain=11\n";
  const std::string capitalised = "Instrument=CAM-7\nDate=2021-01-04\nGain=11\n";
  const struct {
    const char* name;
    std::string image_end;  // the image's last bytes, before the trailer
    std::string trailer;
    bool found;
  } cases[] = {
      {"zeros to a block's end", "", std::string(2048 - image.size(), '\0'), true},
      {"zeros elsewhere", "", std::string(100, '\0'), false},
      {"lines of text", "", lines, true},
      {"lines of text after line breaks and marks", "\r8\r?", "# raw frame\n" + lines, true},
      {"lines of text after a line of the image's", "\nab=c\x01", lines, true},
      // The image's last bytes, letters, seem the start of the first key,
      // which the layout the lines state places.
      {"lines stating the layout after letters of the image's", "dYfe", lines, true},
      // Lines that state no layout: the other keys tell how the first
      // starts, not the image's last bytes that run on into it.
      {"keys after a capital of the image's", "N", record, true},
      {"keys after digits of the image's", "32", record, true},
      {"keys after an underscore of the image's", "_", record, true},
      {"capitalised keys after letters of the image's", "xy", capitalised, true},
      {"keys after bytes of the image's that end with an '='", "4h=", lines, true},
      {"a line of text", "", "exposure=0.25 gain=2 lens=35mm\n", false},
      {"an index", "", directory(9), true},
      {"an index cut short", "", directory(9).substr(1), false},
      {"none", "", "", false},
  };
  for (const auto& c : cases) {
    const std::string raw = image + c.image_end + c.trailer;
    const std::optional<layout_search::Trailer> found = layout_search::trailer_start(input_of(raw));
    ASSERT_EQ(found.has_value(), c.found) << c.name;
    if (found) {
      EXPECT_EQ(found->start, raw.size() - c.trailer.size()) << c.name;
    }
  }
}

// What lines of text that end the input say of the layout, as a header's
// would: from their first key, though the image's last bytes before it may
// be letters that run on into it.
TEST(ImageEnd, TrailerStatesTheLayout) {
  const std::string image = noise(1000) + "\xf7";
  const std::string said = "width=217\nheight=304\nbits=16\nbyte_order=little\nheader_bytes=255\n";
  const struct {
    const char* name;
    std::string image_end;
    std::string trailer;
    StatedLayout stated;
  } cases[] = {
      {"after a title", "", "# raw frame export\n" + said, {217, 2, 1, 255}},
      {"after the image's last bytes, letters", "dYfe", said, {217, 2, 1, 255}},
      {"saying nothing of the layout", "", "# raw frame export\ngain=6\noperator=user3\n", {}},
      {"none", "", "", {}},
  };
  for (const auto& c : cases) {
    const std::string raw = image + c.image_end + c.trailer;
    const StatedLayout stated = layout_search::trailer_stated_layout(input_of(raw));
    EXPECT_EQ(stated.width, c.stated.width) << c.name;
    EXPECT_EQ(stated.bpp, c.stated.bpp) << c.name;
    EXPECT_EQ(stated.byte_order, c.stated.byte_order) << c.name;
    EXPECT_EQ(stated.header, c.stated.header) << c.name;
  }
}

// The ends of a header that rows followed by other bytes may start at
// include where the image starts: after text and the zeros that pad it,
// after zeros, and after noise, whose end a few bytes cannot place exactly.
TEST(ImageEnd, HeaderEndsIncludeWhereTheImageStarts) {
  RawSpec spec;
  spec.width = 120;
  spec.height = 40;
  spec.bpp = 2;
  spec.bits = 16;
  spec.littleendian = true;
  const std::string text = "width=120\nheight=40\n";
  const struct {
    const char* name;
    std::string header;
  } cases[] = {
      {"none", ""},
      {"noise", noise(35)},
      {"text padded with zeros", text + std::string(64 - text.size(), '\0')},
      {"text padded with spaces", text + std::string(50 - text.size(), ' ')},
      {"zeros", std::string(100, '\0')},
  };
  for (const auto& c : cases) {
    spec.header = c.header;
    const std::string raw = make_raw(spec);
    const ProbeInput input = input_of(raw);
    const std::vector<std::size_t> ends =
        layout_search::header_ends(input, layout_search::text_lines_end(input));
    EXPECT_NE(std::find(ends.begin(), ends.end(), c.header.size()), ends.end()) << c.name;
  }
}

// An index after two-byte samples whose low bytes are noise: the low bytes
// differ from the row above as much as the index's bytes do, the high bytes
// far less, and so the index shows in them.
TEST(ImageEnd, TrailerShowsInTheHighBytes) {
  // 14-bit samples, low byte first, 12 bytes of zeros after each row of 80.
  const std::string low_bytes = noise(80 * 300);
  std::string image;
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 80; ++x) {
      image += low_bytes[static_cast<std::size_t>(y * 80 + x)];
      image += static_cast<char>(std::lround(picture(x, y) * 63.0));
    }
    image += std::string(12, '\0');
  }
  EXPECT_TRUE(layout_search::trailer_follows(input_of(image + directory(20)), 0, 172));
  EXPECT_FALSE(layout_search::trailer_follows(input_of(image), 0, 172));
}

// Rows moved by an odd number of bytes read two-byte samples in pairs of
// one sample's high byte and the next one's low byte, which the other byte
// order a byte off reads as they are.
TEST(ImageEnd, OtherByteOrderAByteOffReadsTheSamples) {
  RawSpec spec;
  spec.width = 200;
  spec.height = 60;
  spec.bpp = 2;
  spec.bits = 12;
  spec.littleendian = true;
  const std::string raw = make_raw(spec);
  const auto* data = reinterpret_cast<const std::uint8_t*>(raw.data());
  // Little-endian samples read big-endian from their second byte on.
  EXPECT_TRUE(layout_search::other_order_smoother(data, 0, raw.size(), 400, 400, false, 1));
  EXPECT_FALSE(layout_search::other_order_smoother(data, 0, raw.size(), 400, 400, true, 0));
}

// Rows at the end that are one byte all along, text or an index are a
// trailer's; image rows before them are not.
TEST(ImageEnd, TrailerRowsAreCountedOff) {
  RawSpec spec;
  spec.width = 40;
  spec.height = 10;
  const std::string image = make_raw(spec);
  const std::string text = "exposure=0.25 gain=2 lens=35mm mode=manual iso=400 date=2026-12-18 ";
  const struct {
    const char* name;
    std::string trailer;
    std::uint64_t rows;
  } cases[] = {
      {"zeros", std::string(120, '\0'), 10},
      {"text without a line break", text.substr(0, 80), 10},
      {"an index", directory(8).substr(0, 80), 10},
      {"none", "", 10},
  };
  for (const auto& c : cases) {
    const std::string raw = image + c.trailer;
    const std::uint64_t rows = raw.size() / 40;
    EXPECT_EQ(layout_search::rows_before_trailer(input_of(raw), 0, 40, rows), c.rows) << c.name;
  }
}

}  // namespace

namespace {

TEST(ImageEnd, SeamFoundAtEveryPhase) {
  // Rows of 100 one-byte ramps (dark to light, a jump at each row's end)
  // from byte 70 on, read as if from byte 0: the seam is at phase 70, where
  // one row fewer fits before the input's end than at phase 0. Two-byte
  // ramps, high byte first and last, a seam at phase 70 too.
  constexpr std::size_t kStride = 100;
  constexpr std::size_t kStart = 70;
  constexpr std::size_t kRows = 20;
  for (const std::uint32_t bpp : {1U, 2U}) {
    for (const bool little : {false, true}) {
      if (bpp == 1 && little) continue;
      std::vector<std::uint8_t> data(kStart, 40);
      for (std::size_t r = 0; r < kRows; ++r) {
        for (std::size_t c = 0; c < kStride / bpp; ++c) {
          const auto v = static_cast<std::uint32_t>(bpp == 1 ? 2 * c + r % 3 : 1200 * c + r);
          if (bpp == 1) {
            data.push_back(static_cast<std::uint8_t>(v));
          } else {
            data.push_back(static_cast<std::uint8_t>(little ? v & 0xff : v >> 8));
            data.push_back(static_cast<std::uint8_t>(little ? v >> 8 : v & 0xff));
          }
        }
      }
      const std::optional<layout_search::RowStart> start = layout_search::seam_row_start(
          data.data(), 0, data.size(), kStride, kStride, bpp, little, 0);
      ASSERT_TRUE(start.has_value()) << bpp << " bytes, little " << little;
      EXPECT_EQ(start->phase, kStart) << bpp << " bytes, little " << little;
    }
  }
}

}  // namespace
