// Pictures of sparse dots of one value on black (masks, skeletons): as
// rough as noise from sample to sample, so that only the padding of their
// rows, and the two values of their bytes, tell their layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "probe/doubled_bytes.h"
#include "probe/stride_candidates.h"
#include "tests/probe/probe_search.h"

namespace {

// `rows` rows of `width` bytes, each 255 where the seeded noise falls below
// `share` of its range and 0 elsewhere, each row followed by `padding`
// bytes of zeros, or of noise.
std::string dots(std::size_t width, std::size_t rows, std::size_t padding, double share,
                 unsigned seed, bool noise_padding = false) {
  const std::string noise = seeded_noise(width * rows, seed);
  const std::string pad = seeded_noise(padding * rows, seed + 1);
  std::string raw;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < width; ++c) {
      const auto b = static_cast<std::uint8_t>(noise[r * width + c]);
      raw += b < share * 256.0 ? '\xff' : '\0';
    }
    raw += noise_padding ? pad.substr(r * padding, padding) : std::string(padding, '\0');
  }
  return raw;
}

std::optional<std::size_t> stride_of(const std::string& raw) {
  return layout_search::zero_column_stride(reinterpret_cast<const unsigned char*>(raw.data()), 0,
                                           raw.size(), {}, raw.size());
}

std::optional<std::size_t> noise_stride_of(const std::string& raw) {
  return layout_search::noise_column_stride(reinterpret_cast<const unsigned char*>(raw.data()), 0,
                                            raw.size(), {}, raw.size());
}

// The one run of columns that is zero in every row is the padding, and its
// stride the rows'; columns of zeros by chance, in too few rows, or the
// high bytes of dark two-byte samples (zeros in many runs) are not.
TEST(SparseDots, ColumnsZeroInEveryRowAreThePadding) {
  // Dark two-byte samples, high byte first: a zero every other byte.
  std::string dark;
  const std::string low = seeded_noise(40 * 160, 7);
  for (std::size_t r = 0; r < 160; ++r) {
    for (std::size_t c = 0; c < 40; ++c) dark += std::string(1, '\0') + low[r * 40 + c];
    dark += std::string(8, '\0');
  }
  const struct {
    const char* name;
    std::string raw;
    std::optional<std::size_t> stride;
  } cases[] = {
      {"a tenth lit, 12 bytes of zeros a row", dots(32, 160, 12, 0.1, 1), 44},
      {"a seventh lit, 3 bytes of zeros a row", dots(32, 320, 3, 0.14, 2), 35},
      {"no padding", dots(32, 160, 0, 0.1, 3), std::nullopt},
      {"too few rows", dots(32, 40, 12, 0.1, 4), std::nullopt},
      {"dots too many for sparse", dots(32, 160, 12, 0.5, 5), std::nullopt},
      {"dark two-byte samples, padded", dark, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(stride_of(c.raw), c.stride) << c.name;
}

// A volume of sparse dots, rows padded with zeros, whose lags show no rows:
// its rows are read at the padding's stride, a byte a sample, short or
// long, before the rows that other strides guess at; its picture unseen,
// it is a guess, if a better one than theirs.
TEST(SparseDots, AVolumeOfDotsIsReadAtItsPaddingsStride) {
  const struct {
    std::size_t slices;
    std::size_t padding;
    std::size_t header;  // of zeros
  } cases[] = {{10, 12, 0}, {50, 12, 0}, {19, 16, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.slices << " slices, " << c.padding << " bytes padding, "
                                    << c.header << " bytes header");
    const std::string raw =
        std::string(c.header, '\0') + dots(32, c.slices * 32, c.padding, 0.12, 11);
    const SearchResult found = search(raw);
    ASSERT_FALSE(found.candidates.empty()) << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.stride(), 32 + c.padding);
    EXPECT_EQ(best.width, 32U);
    EXPECT_EQ(best.bpp, 1U);
    EXPECT_EQ(best.headerskip, c.header);
    EXPECT_GE(best.confidence, 0.25);
    EXPECT_LT(best.confidence, 0.5);
  }
}

// A mask's rows padded with noise: the one run of columns that holds other
// values than its two is the padding, at the longest stride of those that
// show one run (half the rows shows one too, the noise of either padding);
// a mask with no padding, or padded with zeros, or bytes of many values,
// show none.
TEST(SparseDots, ColumnsOfOtherValuesThanAMasksAreItsPadding) {
  const std::string photo = seeded_noise(38 * 160, 31);
  const struct {
    const char* name;
    std::string raw;
    std::optional<std::size_t> stride;
  } cases[] = {
      {"6 bytes of noise a row", dots(32, 160, 6, 0.3, 32, true), 38},
      {"9 bytes of noise a row", dots(32, 160, 9, 0.1, 33, true), 41},
      {"no padding", dots(32, 160, 0, 0.3, 34, true), std::nullopt},
      {"padded with zeros", dots(32, 160, 6, 0.3, 35), std::nullopt},
      {"bytes of every value", photo, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(noise_stride_of(c.raw), c.stride) << c.name;
}

// A mask padded with noise is read a byte a sample at that stride, however
// smooth its bytes' pairs look where the samples far apart that judge them
// fall on the noise.
TEST(SparseDots, AMaskPaddedWithNoiseIsReadAByteASample) {
  const std::string raw = dots(32, 5 * 32, 9, 0.14, 41, true);
  const SearchResult found = search(raw);
  ASSERT_FALSE(found.candidates.empty()) << found.problem;
  const Layout& best = found.candidates.front();
  EXPECT_EQ(best.stride(), 41U);
  EXPECT_EQ(best.width, 32U);
  EXPECT_EQ(best.bpp, 1U);
  EXPECT_LT(best.confidence, 0.5);
}

// Bytes of 0 and 255, both in either byte of the pairs, are a mask's, even
// where a reading a byte off takes a byte of noise padding into each row.
TEST(SparseDots, PairsOfMaskBytesAreNoTwoByteSamples) {
  const auto bytes = [](const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
  };
  // 16 rows of 8 pairs and 2 bytes of noise padding each.
  const std::string mask = dots(16, 16, 2, 0.3, 21, true);
  std::string a_byte_off = mask;  // each row's first byte noise
  for (std::size_t r = 0; r < 16; ++r) a_byte_off[18 * r] = '\x5a';
  std::string many_others = mask;  // a quarter of the bytes
  for (std::size_t r = 0; r < 16; ++r)
    for (std::size_t p = 0; p < 4; ++p) many_others[18 * r + 4 * p] = '\x33';
  std::string low_only = mask;  // zero high bytes: dark two-byte samples
  for (std::size_t r = 0; r < 16; ++r)
    for (std::size_t p = 0; p < 8; ++p) low_only[18 * r + 2 * p] = '\0';
  const struct {
    const char* name;
    std::string data;
    bool mask;
  } cases[] = {
      {"0 and 255 in either byte, noise padding apart", mask, true},
      {"a byte of noise a row", a_byte_off, true},
      {"a quarter of other values", many_others, false},
      {"0 and 255 in the second bytes alone", low_only, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(layout_search::two_level_bytes(bytes(c.data), 0, 18, 16, 8), c.mask) << c.name;
}

}  // namespace
