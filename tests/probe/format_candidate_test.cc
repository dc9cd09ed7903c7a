// The stated layout as the first candidate: its reason, and when the header
// is believed, doubted for a damaged header or a contradicted fact, or
// overruled by bytes that show another layout.
#include "probe/format_candidate.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/probe/synthetic_raw.h"

namespace {

Layout layout_of(const char* format, std::uint32_t width, std::uint32_t height, std::uint32_t bpp) {
  Layout l;
  l.format = format;
  l.width = width;
  l.height = height;
  l.bpp = bpp;
  l.bits = 8 * bpp;
  return l;
}

TEST(FormatCandidate, ReasonSaysWhatTheHeaderStates) {
  Layout cube = layout_of("FITS", 512, 1536, 2);
  cube.slices = 3;
  cube.signed_samples = true;
  cube.headerskip = 2880;
  Layout bmp = layout_of("BMP", 5, 2, 1);
  bmp.headerskip = 1078;
  bmp.rowskip = 3;
  bmp.bottomfirst = true;
  bmp.trailing = 1;
  Layout tiff = layout_of("TIFF", 3, 2, 2);
  tiff.bits = 12;
  tiff.littleendian = true;
  tiff.trailing = 200;
  Layout cut = layout_of("BMP", 5, 2, 1);
  cut.rowskip = 1;
  cut.trailing = -1;
  Layout signed8 = layout_of("FITS", 5, 2, 1);
  signed8.signed_samples = true;
  const struct {
    Layout layout;
    std::string note;
    std::string reason;
  } cases[] = {
      {cube, "",
       "FITS: 16-bit signed samples, big-endian; 2880-byte header; 3 slices of 512 x 512"},
      {bmp, "",
       "BMP: 8-bit samples; 1078-byte header; rows bottom first; 3 bytes of padding a row; "
       "1 byte after the image"},
      {tiff, "white is zero",
       "TIFF: 12-bit samples, little-endian; 200 bytes after the image; "
       "white is zero"},
      {cut, "", "BMP: 8-bit samples; 1 byte of padding a row; the last row's padding is missing"},
      {signed8, "", "FITS: 8-bit signed samples"},
  };
  for (const auto& c : cases) EXPECT_EQ(stated_reason(c.layout, c.note), c.reason);
  // The format's own padding after the samples is no news; more is.
  cube.trailing = 2496;
  EXPECT_EQ(stated_reason(cube, "", 2496),
            "FITS: 16-bit signed samples, big-endian; 2880-byte header; 3 slices of 512 x 512");
  cube.trailing = 2496 + 5760;
  EXPECT_EQ(stated_reason(cube, "", 2496),
            "FITS: 16-bit signed samples, big-endian; 2880-byte header; 3 slices of 512 x 512; "
            "5760 bytes after the image");
}

struct Probed {
  std::string bytes;
  SearchResult result;
};

// The candidates for `file` whose format reads as `reading` says.
SearchResult probe(const std::string& file, const FormatReading& reading, const KnownFacts& known,
                   std::size_t top) {
  static const FileFormat kFormat{"PGM", nullptr, nullptr};
  const ProbeInput input{reinterpret_cast<const std::uint8_t*>(file.data()), file.size(),
                         file.size()};
  const FormatFound found{&kFormat, reading};
  const StatedCheck check = check_stated(input, found, known);
  // The statistics always, for what follows a stated layout where they run.
  SearchResult statistics = find_layouts(input, known, top);
  return with_stated(input, check, statistics, top);
}

FormatReading pgm_reading(std::uint32_t width, std::uint32_t height, std::uint32_t bpp) {
  FormatReading r;
  r.verdict = FormatVerdict::Stated;
  r.width = width;
  r.height = height;
  r.bpp = bpp;
  r.bits = 8 * bpp;
  r.headerskip = 15;
  return r;
}

// 200 x 120 samples (two-byte ones with a noisy low byte) behind 15 bytes of
// header, and 40 bytes after.
std::string picture_file(int bpp = 1) {
  RawSpec spec;
  spec.width = 200;
  spec.height = 120;
  spec.bpp = bpp;
  spec.bits = 8 * bpp;
  spec.noisy_low_byte = bpp == 2;
  spec.header = std::string(15, 'h');
  return make_raw(spec) + std::string(40, '\0');
}

TEST(FormatCandidate, BelievedLayoutComesFirstThenTheStatistics) {
  const SearchResult found = probe(picture_file(), pgm_reading(200, 120, 1), {}, 3);
  ASSERT_FALSE(found.candidates.empty());
  const Layout& first = found.candidates.front();
  EXPECT_EQ(first.width, 200U);
  EXPECT_EQ(first.height, 120U);
  EXPECT_EQ(first.headerskip, 15U);
  EXPECT_EQ(first.trailing, 40);
  EXPECT_EQ(first.format, "PGM");
  EXPECT_EQ(first.confidence, 1.0);
  EXPECT_EQ(first.reason, "PGM: 8-bit samples; 15-byte header; 40 bytes after the image");
  EXPECT_LE(found.candidates.size(), 3U);
  for (std::size_t i = 1; i < found.candidates.size(); ++i) {
    const Layout& l = found.candidates[i];
    EXPECT_FALSE(l.width == 200 && l.height == 120 && l.headerskip == 15 && l.rowskip == 0 &&
                 l.bpp == 1)
        << "the stated layout twice";
    EXPECT_LT(l.confidence, 0.2);
    EXPECT_EQ(l.format, "");
  }
  // One candidate asked for: the stated one alone.
  EXPECT_EQ(probe(picture_file(), pgm_reading(200, 120, 1), {}, 1).candidates.size(), 1U);
}

// A stated image that looks like one needs no statistics; noise, a flat
// image or nothing stated does.
TEST(FormatCandidate, StatisticsOnlyWhereTheStatedImageIsInDoubt) {
  static const FileFormat kFormat{"PGM", nullptr, nullptr};
  std::string noise(15 + 200 * 120, '\0');
  unsigned state = 5;
  for (char& b : noise) b = static_cast<char>((state = state * 1664525U + 1013904223U) >> 24);
  const struct {
    std::string file;
    bool stated;
    bool needed;
  } cases[] = {
      {picture_file(), true, false},
      {noise, true, true},
      {std::string(15 + 200 * 120, '\0'), true, true},
      {picture_file(), false, true},
  };
  for (const auto& c : cases) {
    const ProbeInput input{reinterpret_cast<const std::uint8_t*>(c.file.data()), c.file.size(),
                           c.file.size()};
    const FormatFound found =
        c.stated ? FormatFound{&kFormat, pgm_reading(200, 120, 1)} : FormatFound{};
    EXPECT_EQ(statistics_needed(check_stated(input, found, {})), c.needed);
  }
}

// Noise or a flat image that a header states is still that image, where
// the bytes show nothing else.
TEST(FormatCandidate, StatedNoiseAndFlatImagesAreBelieved) {
  std::string noise(15 + 200 * 120, '\0');
  unsigned state = 3;
  for (char& b : noise) b = static_cast<char>((state = state * 1664525U + 1013904223U) >> 24);
  const std::string flat(15 + 200 * 120, '\0');
  for (const std::string& file : {noise, flat}) {
    const SearchResult found = probe(file, pgm_reading(200, 120, 1), {}, 3);
    ASSERT_FALSE(found.candidates.empty());
    EXPECT_EQ(found.candidates.front().format, "PGM");
    EXPECT_EQ(found.candidates.front().confidence, 1.0);
  }
}

TEST(FormatCandidate, DoubtedHeadersLeaveItToTheStatistics) {
  FormatReading damaged;
  damaged.verdict = FormatVerdict::Damaged;
  damaged.why = "a header that states 200 x 500 8-bit samples, more than the file holds";
  KnownFacts width;
  width.width = 200;
  const struct {
    const char* name;
    std::string file;
    FormatReading reading;
    KnownFacts known;
    std::string words;
  } cases[] = {
      {"damaged", picture_file(), damaged, {}, "PGM header not believed: " + damaged.why},
      {"contradicted", picture_file(), pgm_reading(100, 240, 1), width,
       "PGM header not believed: it contradicts -width 200"},
      // 16-bit samples that a header calls bytes of a row twice as wide:
      // high and low bytes by turns, which look like no image.
      {"overruled by the bytes",
       picture_file(2),
       pgm_reading(400, 120, 1),
       {},
       "PGM header not believed: its samples do not look like an image, and the bytes show "
       "another layout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SearchResult found = probe(c.file, c.reading, c.known, 3);
    ASSERT_FALSE(found.candidates.empty());
    EXPECT_EQ(found.candidates.front().width, 200U);
    EXPECT_EQ(found.candidates.front().bpp, c.file.size() > 30000 ? 2U : 1U);
    for (const Layout& l : found.candidates) {
      EXPECT_EQ(l.format, "");
      ASSERT_GT(l.reason.size(), c.words.size());
      EXPECT_EQ(l.reason.substr(l.reason.size() - c.words.size()), c.words);
    }
  }
}

}  // namespace
