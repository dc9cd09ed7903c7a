#include "probe/confidence.h"

#include <gtest/gtest.h>

#include <string>

#include "probe/layout_search.h"
#include "tests/probe/probe_search.h"
#include "tests/probe/synthetic_raw.h"

using namespace std::string_literals;

namespace {

double best_confidence(const std::string& raw) {
  const SearchResult found = search(raw);
  return found.candidates.empty() ? 0.0 : found.candidates.front().confidence;
}

// Small random files and a row or a few look like images of some width by
// chance: refused, or below one half.
TEST(Confidence, FewBytesAreNoImage) {
  for (const std::size_t size : {std::size_t{300}, std::size_t{500}, std::size_t{1000}}) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
      EXPECT_LT(best_confidence(seeded_noise(size, seed)), 0.5) << size << " bytes, seed " << seed;
    }
  }
  std::string ramp;
  for (int i = 0; i < 640; ++i) ramp += static_cast<char>(i * 256 / 640);
  EXPECT_LT(best_confidence(ramp), 0.5) << "a 640-byte ramp";
  RawSpec two_rows;
  two_rows.width = 700;
  two_rows.height = 2;
  EXPECT_LT(best_confidence(make_raw(two_rows)), 0.5) << "two rows";
}

// An image of a few rows is found whole, its rows too long for the lags
// that a usual window reaches, and at a confidence that says how little
// a few rows show.
TEST(Confidence, FewRowsAreFoundAtLowConfidence) {
  const struct {
    int width, height, bpp;
  } cases[] = {{700, 8, 1}, {400, 8, 1}, {700, 8, 2}, {400, 12, 1}, {700, 12, 1}, {200, 6, 1}};
  for (const auto& c : cases) {
    RawSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.bpp = c.bpp;
    spec.bits = c.bpp == 2 ? 12 : 8;
    const SearchResult found = search(make_raw(spec));
    ASSERT_FALSE(found.candidates.empty()) << c.width << " x " << c.height << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, static_cast<std::uint32_t>(c.width)) << c.width << " x " << c.height;
    EXPECT_EQ(best.height, static_cast<std::uint32_t>(c.height)) << c.width << " x " << c.height;
    EXPECT_EQ(best.bpp, static_cast<std::uint32_t>(c.bpp)) << c.width << " x " << c.height;
    EXPECT_LT(best.confidence, 0.9) << c.width << " x " << c.height;
  }
}

// What the trust in a layout takes off: few rows or samples, bytes after
// the rows, a header of zeros that black rows may share (a round one too, where a row of zeros
// follows it), zero margins on both sides of the rows, padding smooth in
// some rows and rough in others, one-byte samples in equal pairs, narrow
// rows much less alike than their samples; a large image after a round
// header of zeros keeps all of it.
TEST(Confidence, TrustFollowsWhatTheBytesCannotTell) {
  const std::string zeros_then_image = std::string(1000, '\0') + std::string(200 * 100, '\x80');
  const std::string round_zeros = std::string(4096, '\0') + std::string(200 * 100, '\x80');
  // The same after a black first row: the header may as well end a row on.
  const std::string round_zeros_black_row =
      std::string(4096 + 200, '\0') + std::string(200 * 99, '\x80');
  std::string margins;
  std::string margin_left;
  for (int row = 0; row < 100; ++row) {
    margins += std::string(10, '\0') + std::string(180, '\x80') + std::string(10, '\0');
    margin_left += std::string(10, '\0') + std::string(190, '\x80');
  }
  // Padding of 8 bytes after 100 samples: noise in every row, or in every
  // other row only, the rest as smooth as the image.
  std::string rough_padding;
  std::string mixed_padding;
  const std::string noise = "\x00\xff\x10\xe0\x05\xf0\x30\xc0"s;
  for (int row = 0; row < 100; ++row) {
    rough_padding += std::string(100, '\x80') + noise;
    mixed_padding += std::string(100, '\x80') + (row % 2 == 0 ? noise : std::string(8, '\x81'));
  }
  // One long row rising by a level every four samples, cut every 16; and
  // rows of 16 samples rising by 8 along the row and by 1 from row to row.
  std::string ramp;
  std::string narrow_image;
  for (int i = 0; i < 16 * 200; ++i) {
    ramp += static_cast<char>(i / 4 % 256);
    narrow_image += static_cast<char>(i % 16 * 8 + i / 16 % 64);
  }
  // Two-byte samples that hold one byte twice, 100 a row: 200 bytes a row.
  std::string doubled;
  for (int row = 0; row < 100; ++row) {
    for (int x = 0; x < 100; ++x) doubled += std::string(2, static_cast<char>(x * 2 + row));
  }
  Layout image;
  image.width = 200;
  image.height = 100;
  Layout padded = image;
  padded.width = 100;
  padded.rowskip = 8;
  Layout sixteen = image;
  sixteen.width = 16;
  sixteen.height = 200;
  Layout after_zeros = image;
  after_zeros.headerskip = 1000;
  Layout after_round_zeros = image;
  after_round_zeros.headerskip = 4096;
  Layout trailed = image;
  trailed.trailing = 120;
  Layout few_rows = image;
  few_rows.height = 8;
  Layout narrow = image;
  narrow.width = 4;
  narrow.height = 5000;
  const struct {
    const char* name;
    const std::string& raw;
    Layout layout;
    double least, most;
  } cases[] = {
      {"a large image", zeros_then_image, image, 1.0, 1.0},
      {"after a round header of zeros", round_zeros, after_round_zeros, 1.0, 1.0},
      {"a row of zeros after a round header of zeros", round_zeros_black_row, after_round_zeros,
       0.0, 0.85},
      {"after 1000 zeros", zeros_then_image, after_zeros, 0.0, 0.85},
      {"bytes after the rows", zeros_then_image, trailed, 0.0, 0.89},
      {"padding of noise in every row", rough_padding, padded, 1.0, 1.0},
      {"padding of noise in every other row", mixed_padding, padded, 0.0, 0.8},
      {"one-byte samples in equal pairs", doubled, image, 0.0, 0.5},
      {"a smooth row cut every 16 samples", ramp, sixteen, 0.0, 0.7},
      {"rows of 16 samples as alike as their samples", narrow_image, sixteen, 1.0, 1.0},
      {"8 rows", zeros_then_image, few_rows, 0.0, 0.5},
      {"4 samples wide", zeros_then_image, narrow, 0.0, 0.5},
      // Padding could hide among zeros on both sides, not beside image.
      {"zero margins on both sides", margins, image, 0.0, 0.85},
      {"a zero margin on one side", margin_left, image, 1.0, 1.0},
  };
  for (const auto& c : cases) {
    const double trust = layout_search::layout_trust(input_of(c.raw), c.layout);
    EXPECT_GE(trust, c.least) << c.name;
    EXPECT_LE(trust, c.most) << c.name;
  }
}

// Slices of a few rows each, their rows far less alike than their samples,
// are long rows cut short as well, and trusted less; slices whose rows are
// as alike as their samples, or of many rows, keep all of it.
TEST(Confidence, SlicesOfRowsCutShortAreTrustedLess) {
  // Eight long rows of 880 samples, alike, rising by a level every eight
  // samples: read 80 at a time, eight slices of 11 rows, or of 44 rows in
  // four times the rows.
  std::string long_rows;
  std::string long_rows_many;
  for (int i = 0; i < 880 * 8; ++i) long_rows += static_cast<char>(i % 880 / 8 + 40);
  for (int i = 0; i < 3520 * 8; ++i) long_rows_many += static_cast<char>(i % 3520 / 16);
  // Slices of 11 rows of 80 samples, rising by 4 along a row and by 1 from
  // row to row.
  std::string slices;
  for (int i = 0; i < 880 * 8; ++i) slices += static_cast<char>(i % 80 * 2 + i / 80 % 11);
  Layout few_rows;
  few_rows.width = 80;
  few_rows.height = 88;
  few_rows.slices = 8;
  Layout many_rows = few_rows;
  many_rows.height = 352;
  const struct {
    const char* name;
    const std::string& raw;
    Layout layout;
    double least, most;
  } cases[] = {
      {"slices of 11 rows cut from long rows", long_rows, few_rows, 0.0, 0.7},
      {"slices of 11 rows as alike as their samples", slices, few_rows, 1.0, 1.0},
      {"slices of 44 rows cut from long rows", long_rows_many, many_rows, 1.0, 1.0},
  };
  for (const auto& c : cases) {
    const double trust = layout_search::slices_trust(input_of(c.raw), c.layout);
    EXPECT_GE(trust, c.least) << c.name;
    EXPECT_LE(trust, c.most) << c.name;
  }
}

// Where a candidate stands, rows clearly less alike than each row and the
// next shifted by two samples are trusted less, and rows whose black last
// row ends the input at a block's end; rows that dip at their stride keep
// all of it, as do a colour mosaic's and padded rows, and black last rows
// at no block's end.
TEST(Confidence, TrustWhereACandidateStands) {
  // Rows whose last four are black, in 8192 bytes (a block's end) or 8000.
  const std::string black_to_block = std::string(128 * 60, '\x80') + std::string(128 * 4, '\0');
  const std::string black_to_end = std::string(125 * 60, '\x80') + std::string(125 * 4, '\0');
  // 41 rows of 192 samples and 8 bytes of padding, the last row's missing,
  // the last row black: 8192 bytes.
  std::string black_unpadded_to_block;
  for (int row = 0; row < 40; ++row)
    black_unpadded_to_block += std::string(192, '\x80') + std::string(8, '\x81');
  black_unpadded_to_block += std::string(192, '\0');
  // A noise row repeated, each copy two samples further on: rows of 100
  // read at 100 are alike only shifted; each copy a level brighter
  // instead, alike at 100.
  const std::string noise = seeded_noise(200, 7);
  std::string sheared;
  std::string brighter;
  for (int row = 0; row < 64; ++row) {
    for (int x = 0; x < 100; ++x) {
      sheared += noise[static_cast<std::size_t>(x + 2 * row) % 200];
      brighter += static_cast<char>(
          static_cast<unsigned char>(noise[static_cast<std::size_t>(x)]) / 2 + row);
    }
  }
  Layout rows;
  rows.width = 100;
  rows.height = 64;
  Layout block_rows = rows;
  block_rows.width = 128;
  block_rows.height = 64;
  Layout end_rows = block_rows;
  end_rows.width = 125;
  Layout unpadded_last = rows;
  unpadded_last.width = 192;
  unpadded_last.height = 41;
  unpadded_last.rowskip = 8;
  unpadded_last.trailing = -8;
  Layout mosaic = rows;
  mosaic.mosaic = true;
  Layout padded = rows;
  padded.width = 96;
  padded.rowskip = 4;
  const struct {
    const char* name;
    const std::string& raw;
    Layout layout;
    double least, most;
  } cases[] = {
      {"rows alike two samples on", sheared, rows, 0.0, 0.7},
      {"rows alike at their stride", brighter, rows, 1.0, 1.0},
      {"a colour mosaic's rows alike two samples on", sheared, mosaic, 1.0, 1.0},
      {"padded rows alike two samples on", sheared, padded, 1.0, 1.0},
      {"black last rows to a block's end", black_to_block, block_rows, 0.0, 0.85},
      {"black last rows at no block's end", black_to_end, end_rows, 1.0, 1.0},
      {"a black last row to a block's end, its padding missing", black_unpadded_to_block,
       unpadded_last, 0.0, 0.85},
  };
  for (const auto& c : cases) {
    const double trust = layout_search::placed_trust(input_of(c.raw), c.layout);
    EXPECT_GE(trust, c.least) << c.name;
    EXPECT_LE(trust, c.most) << c.name;
  }
}

}  // namespace
