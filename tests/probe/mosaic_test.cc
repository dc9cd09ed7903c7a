// Colour sensors' dumps and samples of one byte twice: what the probe finds
// of them, first candidate first.
#include "probe/mosaic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "probe/carries.h"
#include "probe/column_stats.h"
#include "probe/doubled_bytes.h"
#include "probe/layout_search.h"
#include "probe/report.h"
#include "probe/stride_candidates.h"
#include "tests/probe/probe_search.h"
#include "tests/probe/synthetic_mosaic.h"

namespace {

std::string noise(std::size_t n) { return seeded_noise(n, 4321U); }

// The first candidate is the sensor's layout, one row of the sensor a row,
// and names the mosaic and its green diagonal.
TEST(Mosaic, SensorRowsAreFoundWithTheirGreenDiagonal) {
  RawSpec eight;
  eight.width = 200;
  eight.height = 120;
  RawSpec twelve_little;
  twelve_little.width = 160;
  twelve_little.height = 90;
  twelve_little.bpp = 2;
  twelve_little.bits = 12;
  twelve_little.littleendian = true;
  twelve_little.header = noise(512);
  twelve_little.padding = 3;
  twelve_little.noisy_padding = true;
  RawSpec eight_padded;
  eight_padded.width = 240;
  eight_padded.height = 100;
  eight_padded.header = std::string(256, '\0');
  eight_padded.padding = 4;
  RawSpec sixteen;
  sixteen.width = 128;
  sixteen.height = 96;
  sixteen.bpp = 2;
  sixteen.bits = 16;
  // An odd padding: two sensor rows of one-byte samples read as pairs of
  // bytes are as smooth as one site of the cell.
  RawSpec eight_odd_padding;
  eight_odd_padding.width = 76;
  eight_odd_padding.height = 40;
  eight_odd_padding.padding = 7;
  // So few bytes that two sensor rows read as one row of byte pairs show
  // only a few dozen steps of the high byte, none of them carried.
  RawSpec eight_tiny;
  eight_tiny.width = 36;
  eight_tiny.height = 58;
  RawSpec eight_tiny_header = eight_tiny;
  eight_tiny_header.width = 44;
  eight_tiny_header.height = 42;
  eight_tiny_header.header = std::string(16, '\0');
  const struct {
    const char* name;
    RawSpec spec;
    ColourFilter filter;
    const char* green;
  } cases[] = {
      {"8-bit RGGB", eight, kRggb, "RGGB or BGGR"},
      {"12-bit little-endian GRBG, noise header, odd padding", twelve_little, kGrbg,
       "GRBG or GBRG"},
      {"8-bit BGGR, zero header, padding of zeros", eight_padded, kBggr, "RGGB or BGGR"},
      {"16-bit big-endian GRBG", sixteen, kGrbg, "GRBG or GBRG"},
      {"8-bit GRBG, odd padding of zeros", eight_odd_padding, kGrbg, "GRBG or GBRG"},
      {"8-bit RGGB, tiny", eight_tiny, kRggb, "RGGB or BGGR"},
      {"8-bit GRBG, tiny, zero header", eight_tiny_header, kGrbg, "GRBG or GBRG"},
  };
  for (const auto& c : cases) {
    const SearchResult found = search(make_mosaic(c.spec, c.filter));
    ASSERT_FALSE(found.candidates.empty()) << c.name << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, static_cast<std::uint32_t>(c.spec.width)) << c.name;
    EXPECT_EQ(best.height, static_cast<std::uint32_t>(c.spec.height)) << c.name;
    EXPECT_EQ(best.bpp, static_cast<std::uint32_t>(c.spec.bpp)) << c.name;
    EXPECT_EQ(best.littleendian, c.spec.littleendian) << c.name;
    EXPECT_EQ(best.headerskip, c.spec.header.size()) << c.name;
    EXPECT_EQ(best.rowskip, static_cast<std::uint32_t>(c.spec.padding)) << c.name;
    EXPECT_TRUE(best.mosaic) << c.name;
    EXPECT_EQ(best.green, c.green) << c.name;
    EXPECT_NE(best.reason.find(std::string("2x2 colour mosaic (") + c.green + ")"),
              std::string::npos)
        << c.name << ": " << best.reason;
  }
}

// Padding of noise after a mosaic of strong colours: its last columns, of
// green and blue by turns and of red and green, differ from the row below
// as much as noise does, and from the row two on as little as image does.
TEST(Mosaic, PaddingOfNoiseLeavesTheLastColumnsToTheMosaic) {
  const int width = 54;
  const int height = 186;
  const int padding = 9;
  const std::string padding_noise = noise(static_cast<std::size_t>(height * padding));
  std::string raw;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const char colour = kRggb.sites[y % 2][x % 2];
      const double v = colour == 'G' ? 0.3 + 0.7 * picture(x, y) : 0.1 * picture(x + 9, y);
      raw += static_cast<char>(std::lround(v * 255.0));
    }
    raw += padding_noise.substr(static_cast<std::size_t>(y * padding), padding);
  }
  const SearchResult found = search(raw);
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  const Layout& best = found.candidates.front();
  EXPECT_EQ(best.width, static_cast<std::uint32_t>(width)) << best.reason;
  EXPECT_EQ(best.rowskip, static_cast<std::uint32_t>(padding)) << best.reason;
  EXPECT_TRUE(best.mosaic) << best.reason;
}

// A mosaic of green far brighter than red and blue: every column differs
// from the row below, of the other colours, as much as noise does, and the
// padding of noise is told from them by the row two on, of their own
// colours, which they are like and noise is not.
TEST(Mosaic, NoisePaddingAfterColumnsAllRoughAgainstTheRowBelow) {
  const int height = 200;
  for (const int width : {180, 300}) {
    for (const int padding : {2, 4}) {
      const std::string padding_noise = noise(static_cast<std::size_t>(height * padding));
      std::string raw;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const char colour = kRggb.sites[y % 2][x % 2];
          const double v = colour == 'G' ? 0.45 + 0.55 * picture(x, y) : 0.08 * picture(x + 9, y);
          raw += static_cast<char>(std::lround(v * 255.0));
        }
        raw += padding_noise.substr(static_cast<std::size_t>(y * padding),
                                    static_cast<std::size_t>(padding));
      }
      const std::string name = std::to_string(width) + " + " + std::to_string(padding);
      const layout_search::ColumnStats stats =
          layout_search::column_stats(reinterpret_cast<const std::uint8_t*>(raw.data()), 0,
                                      static_cast<std::size_t>(width + padding), height);
      EXPECT_GT(stats.below[0], 60.0) << name;
      EXPECT_GT(stats.below[1], 60.0) << name;
      EXPECT_LT(layout_search::roughness(stats, 0), 25.0) << name;
      EXPECT_LT(layout_search::roughness(stats, 1), 25.0) << name;
      for (int k = 0; k < padding; ++k)
        EXPECT_GT(layout_search::roughness(stats, static_cast<std::size_t>(width + k)), 70.0)
            << name;
      const SearchResult found = search(raw);
      ASSERT_FALSE(found.candidates.empty()) << name << ": " << found.problem;
      const Layout& best = found.candidates.front();
      EXPECT_EQ(best.width, static_cast<std::uint32_t>(width)) << name << ": " << best.reason;
      EXPECT_EQ(best.rowskip, static_cast<std::uint32_t>(padding)) << name << ": " << best.reason;
      EXPECT_TRUE(best.mosaic) << name << ": " << best.reason;
    }
  }
}

// Carries from the low byte into the high byte, between neighbours beside
// each other and two apart: a smooth 16-bit mosaic's neighbours beside each
// other are colours hundreds of levels apart, whose high bytes step with
// no wrap of the low byte, while its like neighbours carry as a gray
// picture's do; one-byte pairs (an 8-bit mosaic's red and green read as one
// sample) carry neither way.
TEST(Mosaic, LikeNeighboursOfSixteenBitMosaicsCarry) {
  const int width = 256;
  const int rows = 16;
  const auto sixteen = [&](auto sample) {
    std::string raw;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < width; ++x) {
        const int v = sample(x, y);
        raw += static_cast<char>(v >> 8);
        raw += static_cast<char>(v & 255);
      }
    }
    return raw;
  };
  const std::string mosaic =
      sixteen([](int x, int y) { return (x + y) % 2 == 0 ? 1000 + 5 * x : 700 + 5 * x; });
  const std::string pairs =
      sixteen([](int x, int y) { return ((40 + x / 2 + y) << 8) | (90 + x / 2 + y); });
  const std::string gray = sixteen([](int x, int y) { return 300 + 7 * x + y; });
  const struct {
    const char* name;
    std::string raw;
    bool beside;  // carries between neighbours beside each other
    bool apart;   // and two apart
  } cases[] = {
      {"16-bit mosaic", mosaic, false, true},
      {"one-byte pairs", pairs, false, false},
      {"gray", gray, true, true},
  };
  for (const auto& c : cases) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.raw.data());
    for (const std::size_t apart : {std::size_t{1}, std::size_t{2}}) {
      const double share =
          layout_search::carry_share(data, 0, 2 * width, rows, width, false, apart);
      ASSERT_GE(share, 0.0) << c.name << " " << apart;
      EXPECT_EQ(share > 0.1, apart == 1 ? c.beside : c.apart) << c.name << " " << apart;
    }
  }
}

// A tiny file's few dozen steps of the high byte tell whether the low byte
// carries: none of 40 do in one-byte pairs, all do in smooth 16-bit
// samples; ten steps tell nothing.
TEST(Mosaic, AFewDozenStepsOfTheHighByteTell) {
  const auto row = [](int samples, int low_even, int low_odd) {
    std::string raw;
    for (int x = 0; x < samples; ++x) {
      raw += static_cast<char>(100 + x % 2);
      raw += static_cast<char>(x % 2 == 0 ? low_even : low_odd);
    }
    return raw;
  };
  const struct {
    const char* name;
    std::string raw;
    double share;
  } cases[] = {
      {"one-byte pairs, 40 steps", row(41, 50, 50), 0.0},
      {"16-bit samples, 40 steps", row(41, 250, 5), 1.0},
      {"one-byte pairs, 10 steps", row(11, 50, 50), -1.0},
  };
  for (const auto& c : cases) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.raw.data());
    const auto width = static_cast<std::uint32_t>(c.raw.size() / 2);
    EXPECT_EQ(layout_search::carry_share(data, 0, c.raw.size(), 1, width, false), c.share)
        << c.name;
  }
}

// Readings of a mosaic's noise padding that cut it in the wrong place. One
// that takes the last columns for padding (they differ from the row below
// as much as noise does, by their colours, but from the row two on as
// little as image does) is read again without them, and is less likely;
// one that stops short of noise that differs from the row two on as much
// as from the row below is read again with it too, and rows that start
// with such noise are read again from where it ends. Padding all noise is
// left alone.
TEST(Mosaic, NoisePaddingIsReadAgainWhereItEnds) {
  const int width = 60;
  const int height = 80;
  const int padding = 5;
  const int stride = width + padding;
  const std::string padding_noise = noise(static_cast<std::size_t>(height * padding));
  std::string raw;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool green = kRggb.sites[y % 2][x % 2] == 'G';
      raw += static_cast<char>(green ? 180 + x / 4 + y / 8 : 20 + x / 4 + y / 8);
    }
    raw += padding_noise.substr(static_cast<std::size_t>(y * padding), padding);
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(raw.data());
  const layout_search::ColumnStats stats = layout_search::column_stats(data, 0, stride, height);
  const struct {
    const char* name;
    std::size_t phase;      // where the reading starts its rows
    std::uint32_t padding;  // as read
    bool less_likely;
    std::size_t readings;  // it and those read again
  } cases[] = {
      {"four image columns and the padding", 0, padding + 4, true, 2},
      {"the padding's last two bytes", 0, 2, false, 2},
      {"the padding alone", 0, padding, false, 1},
      // Rows that start with the padding, the last row's cut off: read
      // again where the padding ends.
      {"no padding, rows from the padding on", width, 0, false, 2},
      {"four image columns, rows from the padding on", width, 4, true, 3},
  };
  for (const auto& c : cases) {
    layout_search::Reading reading;
    reading.phase = c.phase;
    reading.padding = c.padding;
    std::vector<layout_search::Reading> readings = {reading};
    layout_search::add_mosaic_padding(readings, 1, data, 0, stride, height, stats);
    ASSERT_EQ(readings.size(), c.readings) << c.name;
    EXPECT_EQ(readings[0].prior > 0.0, c.less_likely) << c.name;
    EXPECT_EQ(readings.back().padding, std::uint32_t{padding}) << c.name;
    EXPECT_EQ(readings.back().phase, 0U) << c.name;
  }
}

// A mosaic whose rows differ much from the row two on (a scene seen by
// few rows) under a header of zeros or noise: the pair of rows that holds
// the header's last row and the image's first looks like image, and the
// header's last row is as unlike the image's rows as they are alike.
TEST(Mosaic, RoughRowsUnderAHeaderStartWhereTheHeaderEnds) {
  const int width = 50;
  const int height = 400;
  const std::string row_noise = noise(height);
  const struct {
    const char* name;
    std::string header;
  } cases[] = {
      {"zeros", std::string(4096, '\0')},
      {"noise", seeded_noise(1024, 99U)},
  };
  for (const auto& c : cases) {
    std::string raw = c.header;
    for (int y = 0; y < height; ++y) {
      const double row =
          static_cast<std::uint8_t>(row_noise[static_cast<std::size_t>(y)]) / 255.0 * 0.3;
      for (int x = 0; x < width; ++x) {
        const char colour = kRggb.sites[y % 2][x % 2];
        const double gain = colour == 'G' ? 1.0 : 0.5;
        raw += static_cast<char>(std::lround(gain * (0.7 * picture(3 * x, 5 * y) + row) * 255.0));
      }
    }
    const SearchResult found = search(raw);
    ASSERT_FALSE(found.candidates.empty()) << c.name << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, static_cast<std::uint32_t>(width)) << c.name << ": " << best.reason;
    EXPECT_EQ(best.headerskip, c.header.size()) << c.name << ": " << best.reason;
    EXPECT_TRUE(best.mosaic) << c.name << ": " << best.reason;
  }
}

// A 16-bit mosaic whose red and blue are far dimmer than its green: its
// high bytes jump against the row below as far as its low bytes do, as
// one-byte samples' or the wrong byte order's would, but its like
// neighbours carry as true samples do. Its rows, padded with zeros, are
// found, not several of them at a time.
TEST(Mosaic, SixteenBitRowsWhoseHighBytesJumpByColour) {
  const int width = 38;
  const int height = 600;
  const int padding = 8;
  for (const bool little : {false, true}) {
    std::string raw(512, '\0');
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const double gain = kRggb.sites[y % 2][x % 2] == 'G' ? 1.0 : 0.15;
        const auto v = static_cast<unsigned>(std::lround(gain * picture(x, y) * 65535.0));
        const char high = static_cast<char>(v >> 8);
        const char low = static_cast<char>(v & 255);
        raw += little ? std::string{low, high} : std::string{high, low};
      }
      raw.append(padding, '\0');
    }
    const SearchResult found = search(raw);
    ASSERT_FALSE(found.candidates.empty()) << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, static_cast<std::uint32_t>(width)) << best.reason;
    EXPECT_EQ(best.height, static_cast<std::uint32_t>(height)) << best.reason;
    EXPECT_EQ(best.rowskip, static_cast<std::uint32_t>(padding)) << best.reason;
    EXPECT_EQ(best.littleendian, little) << best.reason;
    EXPECT_TRUE(best.mosaic) << best.reason;
  }
}

// Pairs of one-byte samples (two-byte readings that never carry) in rows
// of two or four sensor rows lose to the one-byte mosaic a sensor row
// long, however much better they score; other readings there only where
// the mosaic scores better.
TEST(Mosaic, SensorRowsReadSeveralAtATimeAsBytePairsAreDemoted) {
  const auto candidate = [](std::size_t stride, std::uint32_t bpp, bool uncarried, double score) {
    layout_search::Candidate c;
    c.stride = stride;
    c.reading.bpp = bpp;
    c.uncarried = uncarried;
    c.score = score;
    return c;
  };
  layout_search::Candidate mosaic = candidate(83, 1, false, 0.5);
  mosaic.mosaic = true;
  const struct {
    const char* name;
    layout_search::Candidate c;
    bool demoted;
  } cases[] = {
      {"byte pairs, two rows", candidate(166, 2, true, 0.3), true},
      {"byte pairs, four rows", candidate(332, 2, true, 0.3), true},
      {"byte pairs, three rows", candidate(249, 2, true, 0.3), false},
      {"two-byte samples that carry", candidate(166, 2, false, 0.3), false},
      {"one-byte samples, better", candidate(166, 1, false, 0.3), false},
      {"one-byte samples, worse", candidate(166, 1, false, 0.6), true},
  };
  for (const auto& c : cases) {
    std::vector<layout_search::Candidate> candidates = {mosaic, c.c};
    layout_search::demote_row_pairs(candidates);
    EXPECT_EQ(candidates[1].score > c.c.score, c.demoted) << c.name;
    EXPECT_EQ(candidates[0].score, mosaic.score) << c.name;
  }
}

// A dark sensor's rows: one sensor row down meets other colours and need
// not dip, the lags a sample either side of it (the greens' diagonal) and
// two rows down do; a little, where the sides dip deeper than the row. A small stride of a
// repeating pattern dips more evenly than any, and would crowd one row out of the strides scored.
// Where two rows dip less than one, one row is not looked at for being a mosaic's.
TEST(Mosaic, DiagonalNeighboursOfADarkSensorPointToItsRow) {
  constexpr std::size_t kRow = 664;
  constexpr std::size_t kLags = 4000;
  LagProfile profile;
  profile.difference.assign(kLags + 1, 1.0);
  profile.likeness.assign(kLags + 1, 0.0);
  const auto dips_of = [&](double beside, double one_row, double two_rows) {
    std::vector<double> dips(kLags + 1, 1.0);
    for (std::size_t lag = 22; lag <= kLags; lag += 22) dips[lag] = 0.8;
    for (std::size_t rows = 1; rows * kRow + 2 <= kLags; rows += 2) {
      dips[rows * kRow - 2] = beside;
      dips[rows * kRow + 2] = beside;
      dips[rows * kRow] = one_row;
    }
    for (std::size_t rows = 2; rows * kRow <= kLags; rows += 2) dips[rows * kRow] = two_rows;
    return dips;
  };
  const struct {
    const char* name;
    double beside;
    double one_row;
    double two_rows;
    bool scored;
  } cases[] = {
      {"one row dips not at all", 0.84, 1.0, 0.7, true},
      {"one row dips a little", 0.84, 0.88, 0.7, true},
      {"its sides dip a little, one row not at all", 0.93, 1.0, 0.7, true},
      {"its sides dip as little as one row", 0.93, 0.93, 0.7, false},
      {"its sides hardly dip", 0.98, 1.0, 0.7, false},
      {"two rows dip less than one", 0.84, 0.84, 0.88, false},
  };
  for (const auto& c : cases) {
    const std::vector<layout_search::StrideCandidate> strides = layout_search::stride_candidates(
        profile, dips_of(c.beside, c.one_row, c.two_rows), {}, 1000003);
    const bool scored =
        std::any_of(strides.begin(), strides.end(), [](const auto& s) { return s.stride == kRow; });
    EXPECT_EQ(scored, c.scored) << c.name;
  }
}

// Where a sensor's picture is so dark that no lag dips clearly, its rows
// still show a little beside them, one row down, and two rows down: the
// row is scored, and kept among the strides of the stretch where the
// picture is. Not in an input of few such rows, nor at lags so short that
// the pattern comes by chance.
TEST(Mosaic, RowsOfADarkSensorShowBesideThemselves) {
  constexpr std::size_t kLags = 12000;
  LagProfile profile;
  profile.difference.assign(kLags + 1, 1.0);
  profile.likeness.assign(kLags + 1, 0.0);
  const auto dips_of = [&](std::size_t row) {
    std::vector<double> dips(kLags + 1, 1.0);
    for (std::size_t rows = 1; rows * row + 2 <= kLags; rows += 2) {
      dips[rows * row - 2] = 0.88;
      dips[rows * row + 2] = 0.88;
      dips[rows * row] = 0.98;
    }
    for (std::size_t rows = 2; rows * row <= kLags; rows += 2) dips[rows * row] = 0.92;
    return dips;
  };
  const struct {
    const char* name;
    std::size_t row;
    std::uint64_t size;
    bool scored;
  } cases[] = {
      {"many rows", 2668, 2668 * 74 + 128, true},
      {"few rows", 2668, 2668 * 20, false},
      {"short rows", 40, 40 * 1000, false},
  };
  for (const auto& c : cases) {
    const std::vector<double> dips = dips_of(c.row);
    const std::vector<layout_search::StrideCandidate> strides = layout_search::sharp_strides(
        profile, dips, {}, layout_search::stride_candidates(profile, dips, {}, c.size));
    const bool scored = std::any_of(strides.begin(), strides.end(),
                                    [&](const auto& s) { return s.stride == c.row; });
    EXPECT_EQ(scored, c.scored) << c.name;
  }
}

// A sensor's dark background is noise about each colour's own level: the
// sites' medians show the cell, green alike on a diagonal, where their
// neighbours do not. Read two rows at a time or by halves, the rows show no
// steps; a gray picture and noise about one level show none at all.
TEST(Mosaic, SitesMediansShowTheCellOfADarkBackground) {
  const int width = 120;
  const int height = 128;
  const std::string grain = noise(static_cast<std::size_t>(width * height));
  const auto background = [&](const ColourFilter& filter, int red, int green, int blue) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const char colour = filter.sites[y % 2][x % 2];
        const int level = colour == 'G' ? green : colour == 'R' ? red : blue;
        raw += static_cast<char>(
            level + static_cast<std::uint8_t>(grain[static_cast<std::size_t>(y * width + x)]) % 40);
      }
    }
    return raw;
  };
  RawSpec gray;
  gray.width = width;
  gray.height = height;
  const std::string sensor = background(kGrbg, 52, 60, 47);
  const struct {
    const char* name;
    std::string raw;
    std::size_t stride;
    bool cell;
  } cases[] = {
      {"sensor rows", sensor, width, true},
      {"RGGB sensor rows", background(kRggb, 47, 61, 54), width, true},
      {"two sensor rows at a time", sensor, 2 * width, false},
      {"half a sensor row at a time", sensor, width / 2, false},
      {"noise about one level", background(kRggb, 55, 55, 55), width, false},
      {"a gray picture", make_raw(gray), width, false},
  };
  for (const auto& c : cases) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.raw.data());
    const std::size_t rows = c.raw.size() / c.stride;
    EXPECT_EQ(layout_search::median_cell(data, 0, c.stride, rows,
                                         static_cast<std::uint32_t>(c.stride), 1, false),
              c.cell)
        << c.name;
  }
}

// The mosaic score of a reading is that of its whole look at up to 96 rows:
// a quick look at a few rows only turns down readings that are no mosaic,
// and only where those rows hold enough samples to tell (8 rows, half of
// them far partners of the others, and some 350 samples a row). A mosaic
// of all but the fewest samples shows; a gray picture never does.
TEST(Mosaic, QuickLooksKeepTheWholeLooksScore) {
  const struct {
    int width;
    int height;
    int bpp;
    bool quick_may_tell;
    bool shows;
  } shapes[] = {{20, 30, 1, false, false}, {40, 24, 1, false, true},  {40, 40, 2, false, true},
                {300, 60, 1, false, true}, {400, 14, 2, false, true}, {600, 16, 1, false, true},
                {90, 600, 1, false, true}, {400, 64, 2, true, true},  {600, 300, 1, true, true}};
  for (const auto& shape : shapes) {
    RawSpec spec;
    spec.width = shape.width;
    spec.height = shape.height;
    spec.bpp = shape.bpp;
    spec.bits = 12;
    for (const bool mosaic : {true, false}) {
      const std::string raw = mosaic ? make_mosaic(spec, kRggb) : make_raw(spec);
      const auto* data = reinterpret_cast<const std::uint8_t*>(raw.data());
      const std::size_t stride = static_cast<std::size_t>(shape.width * shape.bpp);
      const std::size_t rows = raw.size() / stride;
      const std::size_t far = (raw.size() / 2) & ~std::size_t{1};
      const layout_search::ColumnStats stats = layout_search::column_stats(data, 0, stride, rows);
      const auto width = static_cast<std::uint32_t>(shape.width);
      const auto bpp = static_cast<std::uint32_t>(shape.bpp);
      const double whole = layout_search::mosaic_score(
          layout_search::neighbour_sums(data, 0, stride, rows, width, bpp, false, far, stats, 0));
      const double score = layout_search::reading_mosaic_score(data, 0, stride, rows, width, bpp,
                                                               false, far, stats, 0);
      const std::string name = std::to_string(shape.width) + " x " + std::to_string(shape.height) +
                               " x " + std::to_string(shape.bpp) + (mosaic ? " mosaic" : " gray");
      if (score >= 0.0 || !shape.quick_may_tell) {
        EXPECT_EQ(score, whole) << name;
      }
      EXPECT_EQ(score >= 0.0, mosaic && shape.shows) << name;
    }
  }
}

// A dark sensor read two rows at a time, or its bytes two at a time, may
// come first with no mosaic: the reading its sites' medians point at is
// offered third, the first two kept, where the first is no sure mosaic and
// the reading is not among the first three already; a gray picture offers
// none.
TEST(Mosaic, TheReadingACellPointsAtIsOfferedThird) {
  const int width = 120;
  const int height = 128;
  const std::string grain = noise(static_cast<std::size_t>(width * height));
  std::string sensor;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const char colour = kGrbg.sites[y % 2][x % 2];
      const int level = colour == 'G' ? 60 : colour == 'R' ? 52 : 47;
      sensor += static_cast<char>(
          level + static_cast<std::uint8_t>(grain[static_cast<std::size_t>(y * width + x)]) % 40);
    }
  }
  RawSpec gray_spec;
  gray_spec.width = width;
  gray_spec.height = height;
  const std::string gray = make_raw(gray_spec);
  const auto layout = [](std::uint32_t w, std::uint32_t h, std::uint32_t bpp, bool mosaic,
                         double confidence) {
    Layout l;
    l.width = w;
    l.height = h;
    l.bpp = bpp;
    l.bits = 8 * bpp;
    l.mosaic = mosaic;
    l.confidence = confidence;
    return l;
  };
  const Layout rows = layout(width, height, 1, false, 0.02);
  const Layout pairs = layout(2 * width, height / 2, 1, false, 0.04);
  const Layout bytes = layout(width / 2, height, 2, false, 0.04);
  const Layout other = layout(width - 2, height + 1, 1, false, 0.03);
  const struct {
    const char* name;
    const std::string& raw;
    std::vector<Layout> layouts;
    bool offered;  // the sensor's rows, a mosaic, third
  } cases[] = {
      {"two rows at a time first", sensor, {pairs, other, other}, true},
      {"bytes two at a time first", sensor, {bytes, other}, true},
      {"two rows at a time third", sensor, {other, other, pairs}, true},
      {"two rows at a time under a weak mosaic",
       sensor,
       {layout(width - 4, height, 1, true, 0.3), pairs, other},
       true},
      {"two rows at a time under a sure mosaic",
       sensor,
       {layout(width - 4, height, 1, true, 0.8), pairs, other},
       false},
      {"the sensor's rows second already", sensor, {pairs, rows, other}, false},
      {"the sensor's rows further down", sensor, {pairs, other, other, other, rows}, true},
      {"a gray picture", gray, {pairs, other, other}, false},
  };
  for (const auto& c : cases) {
    std::vector<Layout> layouts = c.layouts;
    layout_search::offer_cell_reading(input_of(c.raw), KnownFacts{}, layouts);
    // The first two keep their places.
    ASSERT_GE(layouts.size(), 2U) << c.name;
    EXPECT_EQ(layouts[0].width, c.layouts[0].width) << c.name;
    EXPECT_EQ(layouts[1].width, c.layouts[1].width) << c.name;
    const bool offered = layouts.size() > 2 && layouts[2].mosaic && layouts[2].bpp == 1 &&
                         layouts[2].width == width && layouts[2].height == height;
    EXPECT_EQ(offered, c.offered) << c.name;
    if (offered) {
      EXPECT_LE(layouts[2].confidence, layouts[1].confidence) << c.name;
      EXPECT_EQ(std::count_if(layouts.begin(), layouts.end(),
                              [&](const Layout& l) { return l.width == width && l.bpp == 1; }),
                1)
          << c.name;
    }
  }
  // A width or a sample size given rules both readings out: the candidates
  // stay as they are.
  KnownFacts width_given;
  width_given.width = 1000;
  KnownFacts bpp_given;
  bpp_given.bpp = 2;
  for (const KnownFacts& known : {width_given, bpp_given}) {
    for (const auto& c : cases) {
      if (!c.offered) continue;
      std::vector<Layout> layouts = c.layouts;
      // Two-byte readings alone, where only the sample size is given.
      if (known.bpp == 2 && c.layouts[0].bpp != 2) continue;
      layout_search::offer_cell_reading(input_of(c.raw), known, layouts);
      ASSERT_EQ(layouts.size(), c.layouts.size()) << c.name;
      for (std::size_t i = 0; i < layouts.size(); ++i) {
        EXPECT_EQ(std::tie(layouts[i].width, layouts[i].bpp),
                  std::tie(c.layouts[i].width, c.layouts[i].bpp))
            << c.name << ", candidate " << i;
      }
    }
  }
}

// Where the first two layouts are a sample either side of a stride, as the
// greens' diagonal shows a sensor's rows, a mosaic at the stride between
// them comes first, the pair after it, the confidences in their places; not
// where they are further apart, where the first is a mosaic already, nor
// where the rows between are a gray picture's.
TEST(Mosaic, TheRowBetweenTheGreensDiagonalsComesFirst) {
  RawSpec spec;
  spec.width = 200;
  spec.height = 120;
  spec.header = noise(64);
  const std::string sensor = make_mosaic(spec, kRggb);
  const std::string gray = make_raw(spec);
  const auto layout = [&](std::uint32_t width, bool mosaic, double confidence) {
    Layout l;
    l.width = width;
    l.height = static_cast<std::uint32_t>(spec.height);
    l.headerskip = 64;
    l.mosaic = mosaic;
    l.confidence = confidence;
    return l;
  };
  const struct {
    const char* name;
    const std::string& raw;
    std::vector<Layout> layouts;
    bool offered;
  } cases[] = {
      {"a sample either side", sensor, {layout(199, false, 0.3), layout(201, false, 0.2)}, true},
      {"either side, the other way",
       sensor,
       {layout(201, false, 0.3), layout(199, false, 0.2)},
       true},
      {"two samples either side",
       sensor,
       {layout(198, false, 0.3), layout(202, false, 0.2)},
       false},
      {"a mosaic first", sensor, {layout(199, true, 0.3), layout(201, false, 0.2)}, false},
      {"a gray picture", gray, {layout(199, false, 0.3), layout(201, false, 0.2)}, false},
  };
  for (const auto& c : cases) {
    std::vector<Layout> layouts = c.layouts;
    layouts.push_back(layout(150, false, 0.1));
    const bool offered = layout_search::offer_row_between(input_of(c.raw), {}, layouts);
    EXPECT_EQ(offered, c.offered) << c.name;
    ASSERT_GE(layouts.size(), 3U) << c.name;
    const std::size_t pair = c.offered ? 1 : 0;
    const bool first = layouts[0].mosaic && layouts[0].stride() == 200 &&
                       layouts[0].headerskip == 64 && layouts[0].height == 120;
    EXPECT_EQ(first, c.offered) << c.name;
    EXPECT_EQ(layouts[pair].width, c.layouts[0].width) << c.name;
    EXPECT_EQ(layouts[pair + 1].width, c.layouts[1].width) << c.name;
    EXPECT_EQ(layouts[0].confidence, 0.3) << c.name;
    EXPECT_EQ(layouts[1].confidence, 0.2) << c.name;
    EXPECT_EQ(layouts[2].confidence, 0.1) << c.name;
    EXPECT_EQ(layouts.size(), c.offered ? 4U : 3U) << c.name;
  }
}

// Readings of twice the stride of one whose sites' medians show a cell are
// less likely where their own show none (a cell at twice the stride may be
// chance in a picture of few levels, and says nothing of its half); two-byte
// readings that never carry speak for no cell.
TEST(Mosaic, ReadingsBesideACellAreDemoted) {
  const auto candidate = [](std::size_t stride, std::uint32_t bpp, bool uncarried) {
    layout_search::Candidate c;
    c.stride = stride;
    c.reading.bpp = bpp;
    c.uncarried = uncarried;
    c.score = 0.5;
    return c;
  };
  const struct {
    const char* name;
    layout_search::Candidate cell;  // shows a cell
    layout_search::Candidate other;
    int other_cell;
    bool demoted;
  } cases[] = {
      {"two rows at a time", candidate(100, 1, false), candidate(200, 1, false), 0, true},
      {"half a row at a time", candidate(100, 1, false), candidate(50, 1, false), 0, false},
      {"three rows at a time", candidate(100, 1, false), candidate(300, 1, false), 0, false},
      {"another sample size", candidate(100, 2, false), candidate(200, 1, false), 0, false},
      {"a cell of its own", candidate(100, 1, false), candidate(200, 1, false), 1, false},
      {"not looked at", candidate(100, 1, false), candidate(200, 1, false), -1, false},
      {"beside samples that never carry", candidate(100, 2, true), candidate(200, 2, false), 0,
       false},
  };
  for (const auto& c : cases) {
    std::vector<layout_search::Candidate> candidates = {c.cell, c.other};
    layout_search::demote_cell_less(candidates, {1, c.other_cell});
    EXPECT_EQ(candidates[1].score > 0.5, c.demoted) << c.name;
    EXPECT_EQ(candidates[0].score, 0.5) << c.name;
  }
}

// Of two mosaic readings, one of half the other's stride and the same
// sample size, the half rows are demoted, however well they score: a
// mosaic's rows read two at a time show no colours from row to row.
TEST(Mosaic, MosaicsReadHalfARowAtATimeAreDemoted) {
  const auto mosaic = [](std::size_t stride, std::uint32_t bpp) {
    layout_search::Candidate c;
    c.stride = stride;
    c.reading.bpp = bpp;
    c.mosaic = true;
    c.score = 0.5;
    return c;
  };
  layout_search::Candidate gray = mosaic(200, 1);
  gray.mosaic = false;
  const struct {
    const char* name;
    layout_search::Candidate longer;
    bool demoted;
  } cases[] = {
      {"a mosaic of twice the stride", mosaic(200, 1), true},
      {"a mosaic of twice the stride, two-byte samples", mosaic(200, 2), false},
      {"a mosaic of three times the stride", mosaic(300, 1), false},
      {"a gray reading of twice the stride", gray, false},
  };
  for (const auto& c : cases) {
    std::vector<layout_search::Candidate> candidates = {mosaic(100, 1), c.longer};
    candidates[0].score = 0.3;
    layout_search::demote_row_pairs(candidates);
    EXPECT_EQ(candidates[0].score > 0.3, c.demoted) << c.name;
  }
}

// Two-byte samples in rows of an odd stride, with no header: a pair of rows
// holds the second row's high bytes where the first row's low bytes are,
// which must not make the first rows of an image, rough under a low byte of
// noise, look like a header of noise.
TEST(Mosaic, RoughFirstRowsOfAnOddStrideAreNoHeader) {
  const int width = 46;
  const int height = 300;
  const int padding = 3;
  const std::string grain = seeded_noise(static_cast<std::size_t>(2 * width * height), 5U);
  std::string raw;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto at = static_cast<std::size_t>(2 * (y * width + x));
      const int base = kRggb.sites[y % 2][x % 2] == 'G' ? 110 : 20;
      raw += grain[at];  // the low byte, noise
      // The first rows rough, as a bright and busy edge of the scene.
      const int high =
          y < 8 ? base + static_cast<std::uint8_t>(grain[at + 1]) % 140 : base + x / 2 + y / 8;
      raw += static_cast<char>(high);
    }
    raw.append(padding, '\0');
  }
  layout_search::Candidate c;
  c.stride = 2 * width + padding;
  c.reading.bpp = 2;
  c.reading.littleendian = true;
  c.reading.padding = padding;
  c.mosaic = true;
  c.layout.width = width;
  c.layout.bpp = 2;
  c.layout.littleendian = true;
  c.layout.rowskip = padding;
  c.layout.mosaic = true;
  EXPECT_EQ(layout_search::mosaic_header_length(input_of(raw), c, 0, 0), 0U);
}

// A text header over a mosaic of mid grays, every byte of its first rows
// printable and jumping from colour to colour: those rows are image.
TEST(Mosaic, PrintableRowsUnderATextHeaderAreImage) {
  const int width = 112;
  const int height = 400;
  std::string raw = "instrument=CAM-139\ndate=2024-10-14T05:43:32\nexposure_ms=572.167\n";
  raw.resize(128, '\0');
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool green = kGrbg.sites[y % 2][x % 2] == 'G';
      const double v = green ? 75.0 + 50.0 * picture(x, y) : 35.0 + 30.0 * picture(x + 7, y);
      raw += static_cast<char>(std::lround(v));
    }
  }
  const SearchResult found = search(raw);
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  const Layout& best = found.candidates.front();
  EXPECT_EQ(best.width, static_cast<std::uint32_t>(width)) << best.reason;
  EXPECT_EQ(best.headerskip, 128U) << best.reason;
  EXPECT_TRUE(best.mosaic) << best.reason;
}

// The mosaic score's rule on sums of known neighbours: the colours jump to
// the next column and the next row; they may jump little, as in a picture
// rough one way (a narrow sensor's rows far apart in the scene) or both,
// where the sites' means step by the colours.
TEST(Mosaic, ColoursMayJumpLittleWhereTheSitesStep) {
  // Per sample: differences from the next and the second column and row;
  // and the sites' means, by (row % 2) * 2 + column % 2.
  const auto sums_of = [](double right1, double right2, double down1, double down2,
                          const double(&means)[4]) {
    layout_search::NeighbourSums sums;
    const double n = 1000.0;
    sums.samples = 1000;
    sums.right1 = right1 * n;
    sums.right2 = right2 * n;
    sums.down1 = down1 * n;
    sums.down2 = down2 * n;
    sums.far = 80.0 * n;
    sums.sites_far = true;
    for (int site = 0; site < 4; ++site) {
      sums.like[site] = 10.0 * n;
      sums.like_far[site] = 40.0 * n;
      sums.least[site] = 0;
      sums.largest[site] = 200;
      sums.total[site] = means[site] * n / 4.0;
      sums.count[site] = 250;
    }
    return sums;
  };
  const double rggb[4] = {60.0, 100.0, 100.0, 50.0};
  const double gray[4] = {80.0, 80.0, 81.0, 81.0};
  const struct {
    const char* name;
    layout_search::NeighbourSums sums;
    bool mosaic;
  } cases[] = {
      {"jumps both ways", sums_of(20.0, 16.0, 20.0, 16.0, gray), true},
      {"little down, sites that step", sums_of(20.0, 16.0, 20.0, 19.4, rggb), true},
      {"little down, sites alike", sums_of(20.0, 16.0, 20.0, 19.4, gray), false},
      {"none down, sites that step", sums_of(20.0, 16.0, 20.0, 20.4, rggb), false},
      {"little either way, sites that step", sums_of(20.0, 19.4, 20.0, 19.4, rggb), true},
      {"little either way, sites alike", sums_of(20.0, 19.4, 20.0, 19.4, gray), false},
      {"smooth both ways", sums_of(20.0, 30.0, 20.0, 30.0, rggb), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(layout_search::mosaic_score(c.sums) >= 0.0, c.mosaic) << c.name;
  }
}

// Gray pictures are no mosaic, whatever their samples: two-byte samples
// read a byte at a time in rows of an odd stride make a 2 x 2 cell too.
TEST(Mosaic, GrayPicturesAreNone) {
  RawSpec eight;
  eight.width = 200;
  eight.height = 120;
  RawSpec ten_little;
  ten_little.width = 235;
  ten_little.height = 160;
  ten_little.bpp = 2;
  ten_little.bits = 10;
  ten_little.littleendian = true;
  ten_little.header = std::string(32, '\0');
  RawSpec noisy_low;
  noisy_low.width = 141;
  noisy_low.height = 90;
  noisy_low.bpp = 2;
  noisy_low.bits = 16;
  noisy_low.noisy_low_byte = true;
  for (const RawSpec& spec : {eight, ten_little, noisy_low}) {
    const SearchResult found = search(make_raw(spec));
    ASSERT_FALSE(found.candidates.empty()) << spec.width << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, static_cast<std::uint32_t>(spec.width));
    EXPECT_FALSE(best.mosaic) << spec.width << ": " << best.reason;
    EXPECT_EQ(best.green, "") << spec.width;
    EXPECT_EQ(best.reason.find("mosaic"), std::string::npos) << best.reason;
  }
}

// Two-byte samples that hold one byte twice (v x 257) are read as 16-bit
// samples of all 16 bits, not as one-byte samples of twice the width, nor
// as one-byte samples of two rows at a time, whose second row starts a byte
// into a pair at an odd stride and meets each sample's copy below it.
TEST(DoubledBytes, AreSixteenBitSamples) {
  RawSpec plain;
  plain.width = 150;
  plain.height = 100;
  RawSpec padded;
  padded.width = 90;
  padded.height = 120;
  padded.header = std::string(64, '\0');
  padded.padding = 4;
  RawSpec odd;
  odd.width = 46;
  odd.height = 60;
  odd.header = noise(129);
  odd.padding = 7;
  const struct {
    RawSpec spec;
    const char* command;
  } cases[] = {
      {plain, "gravlin -bpp 2 150 100 f.raw"},
      {padded, "gravlin -bpp 2 -headerskip 64 -rowskip 4 90 120 f.raw"},
      {odd, "gravlin -bpp 2 -headerskip 129 -rowskip 7 46 60 f.raw"},
  };
  for (const auto& c : cases) {
    const RawSpec& spec = c.spec;
    const SearchResult found = search(make_doubled(spec));
    ASSERT_FALSE(found.candidates.empty()) << spec.width << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, static_cast<std::uint32_t>(spec.width)) << best.reason;
    EXPECT_EQ(best.height, static_cast<std::uint32_t>(spec.height));
    EXPECT_EQ(best.bpp, 2U) << best.reason;
    EXPECT_EQ(best.bits, 16U);
    EXPECT_EQ(best.headerskip, spec.header.size());
    EXPECT_EQ(best.rowskip, static_cast<std::uint32_t>(spec.padding));
    EXPECT_EQ(gravlin_command(best, "f.raw"), c.command);
  }
}

TEST(DoubledBytes, EveryPairMustHoldOneByteTwice) {
  const auto bytes = [](const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
  };
  // Eight rows of 8 pairs and 2 bytes of padding each: 64 pairs, the
  // fewest that tell.
  std::string doubled;
  for (int r = 0; r < 8; ++r) {
    for (int p = 0; p < 8; ++p) doubled += std::string(2, static_cast<char>(10 * p + r));
    doubled += "\x01\x02";
  }
  std::string one_differs = doubled;
  one_differs[21] = 'x';  // the low byte of row 1's second pair
  const std::string flat(8 * 18, '\x07');
  const struct {
    const char* name;
    std::string data;
    bool equal;
  } cases[] = {
      {"each byte twice, padding apart", doubled, true},
      {"one pair of two bytes", one_differs, false},
      {"one value all along", flat, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(layout_search::equal_byte_pairs(bytes(c.data), 0, 18, 8, 8), c.equal) << c.name;
  }
  // Rows of 200 pairs, many more than are compared a step: a pair that
  // differs far into a row, past the values counted, is found too.
  std::string long_rows;
  for (int r = 0; r < 2; ++r) {
    for (int p = 0; p < 200; ++p) long_rows += std::string(2, static_cast<char>(p % 7));
  }
  EXPECT_TRUE(layout_search::equal_byte_pairs(bytes(long_rows), 0, 400, 2, 200));
  long_rows[400 + 2 * 150 + 1] = 'x';  // the low byte of row 1's pair 150
  EXPECT_FALSE(layout_search::equal_byte_pairs(bytes(long_rows), 0, 400, 2, 200));
}

}  // namespace
