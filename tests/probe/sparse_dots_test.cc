// Pictures of sparse dots of one value on black (masks, skeletons): as
// rough as noise from sample to sample, so that only the padding of their
// rows tells their layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "probe/stride_candidates.h"
#include "tests/probe/probe_search.h"

namespace {

// `rows` rows of `width` bytes, each 255 where the seeded noise falls below
// `share` of its range and 0 elsewhere, each row followed by `padding`
// bytes of `pad`.
std::string dots(std::size_t width, std::size_t rows, std::size_t padding, double share,
                 unsigned seed, char pad = '\0') {
  const std::string noise = seeded_noise(width * rows, seed);
  std::string raw;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < width; ++c) {
      const auto b = static_cast<std::uint8_t>(noise[r * width + c]);
      raw += b < share * 256.0 ? '\xff' : '\0';
    }
    raw += std::string(padding, pad);
  }
  return raw;
}

std::optional<std::size_t> stride_of(const std::string& raw) {
  return layout_search::zero_column_stride(reinterpret_cast<const unsigned char*>(raw.data()), 0,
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

}  // namespace
