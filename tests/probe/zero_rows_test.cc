#include "probe/zero_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "probe/layout_search.h"
#include "tests/probe/probe_search.h"
#include "tests/probe/synthetic_raw.h"

namespace {

// A picture of `width` one-byte samples a row (150 unless told), 120 rows,
// the first `black` of them black, after `zeros` zeros, with `padding`
// bytes a row (of noise if `noisy`).
std::string black_rows_after_zeros(std::size_t zeros, int black, int padding = 0,
                                   bool noisy = false, int width = 150) {
  RawSpec spec;
  spec.width = width;
  spec.height = 120;
  spec.header = std::string(zeros, '\0');
  spec.black_rows = black;
  spec.padding = padding;
  spec.noisy_padding = noisy;
  return make_raw(spec);
}

// A picture 128 samples wide whose first 8 rows and last 3 are black, with
// no header: zeros from its start to 1024, a round size.
std::string black_at_top_and_foot() {
  return black_rows_after_zeros(0, 8, 0, false, 128) + std::string(3 * 128, '\0');
}

// Zeros and black rows are the same bytes: the header may end at any row
// start among them. The first candidate ends it at a round size where one
// is a few rows before the zeros stop, else where they stop (an image
// without black rows) or at no header at all; the true end is among the
// first three, and no reading is sure.
TEST(ZeroRows, EndsOfAHeaderOfZerosBeforeBlackRows) {
  const struct {
    const char* name;
    std::string raw;
    std::uint64_t first;  // the first candidate's header
    std::uint64_t truth;
    std::uint32_t width = 150;
  } cases[] = {
      {"round header, 3 black rows", black_rows_after_zeros(1024, 3), 1024, 1024},
      {"round header, 3 black rows, padded", black_rows_after_zeros(512, 3, 2), 512, 512},
      // 512 + 8 rows of 160 is 1792, a multiple of 256: a power of two is rounder.
      {"round header, zeros to a multiple of 256", black_rows_after_zeros(512, 8, 0, false, 160),
       512, 512, 160},
      {"37 zeros, 5 black rows", black_rows_after_zeros(37, 5), 787, 37},
      {"187 zeros, 4 black rows", black_rows_after_zeros(187, 4), 787, 187},
      {"two rows of zeros, no black rows", black_rows_after_zeros(300, 0), 0, 300},
      {"a row of zeros, 2 black rows", black_rows_after_zeros(150, 2), 0, 150},
      // No header would leave 33 black rows, more than a round header may.
      {"round header, zeros of 33 whole rows", black_rows_after_zeros(2048, 1, 0, false, 64), 2048,
       2048, 64},
      // Black at its foot too: the zeros from the start are its black top.
      {"black rows at the top and the foot", black_at_top_and_foot(), 0, 0, 128},
  };
  for (const auto& c : cases) {
    const SearchResult found = search(c.raw);
    ASSERT_FALSE(found.candidates.empty()) << c.name << ": " << found.problem;
    const Layout& best = found.candidates.front();
    EXPECT_EQ(best.width, c.width) << c.name;
    EXPECT_EQ(best.headerskip, c.first) << c.name;
    EXPECT_LT(best.confidence, 0.9) << c.name;
    bool truth_seen = false;
    for (const Layout& l : found.candidates) {
      // Every reading keeps the rows to the input's end.
      EXPECT_EQ(l.headerskip + std::uint64_t{l.height} * l.stride(), c.raw.size()) << c.name;
      truth_seen |= l.width == best.width && l.headerskip == c.truth;
    }
    EXPECT_TRUE(truth_seen) << c.name;
  }
}

// Every reading of the rows ends the header at the round size, not the
// first alone: zero padding read as a black border as well.
TEST(ZeroRows, EveryReadingEndsAtTheRoundSize) {
  const SearchResult found = search(black_rows_after_zeros(512, 3, 2));
  bool border_seen = false;
  for (const Layout& l : found.candidates) {
    if (l.width != 152 || l.rowskip != 0) continue;
    border_seen = true;
    EXPECT_EQ(l.headerskip, 512U);
    EXPECT_EQ(l.height, 120U);
  }
  EXPECT_TRUE(border_seen);
}

// The ends in a run of zeros, likeliest first, and none where the bytes do
// tell: rows whose padding is noise, zeros that stop at a round size, or a
// header that is not zeros.
TEST(ZeroRows, EndsOfTheZeros) {
  const std::string plain = black_rows_after_zeros(37, 5);
  const std::string noisy = black_rows_after_zeros(64, 3, 2, true);
  const std::string round_stop = black_rows_after_zeros(3496, 4);  // zeros to 4096
  const std::string multiple = black_rows_after_zeros(512, 8, 0, false, 160);
  const std::string few_whole_rows = black_rows_after_zeros(256, 1, 0, false, 64);
  const std::string many_whole_rows = black_rows_after_zeros(2048, 1, 0, false, 64);
  const std::string bordered = black_at_top_and_foot();
  std::string text = black_rows_after_zeros(700, 3);
  text.replace(0, 9, "width=150");
  const struct {
    const char* name;
    const std::string& raw;
    std::uint64_t header;
    std::size_t stride;
    std::vector<std::uint64_t> ends;
    std::size_t image_bytes = 150;
  } cases[] = {
      {"37 zeros, 5 black rows", plain, 787, 150, {787, 37, 187}},
      {"the header search's other end", plain, 37, 150, {787, 37, 187}},
      {"zeros that stop at a round size", round_stop, 4096, 150, {}},
      {"zeros that stop at a multiple of 256 after a power of two",
       multiple,
       1792,
       160,
       {512, 1792, 32, 192},
       160},
      {"zeros of 5 whole rows", few_whole_rows, 320, 64, {0, 256, 320, 64}, 64},
      {"zeros of 33 whole rows", many_whole_rows, 2112, 64, {2048, 2112, 0, 64}, 64},
      {"zeros to a round size, black rows at the foot",
       bordered,
       1024,
       128,
       {0, 1024, 512, 128},
       128},
      {"noisy padding", noisy, 64, 152, {}},
      {"text", text, 1150, 150, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(layout_search::zero_run_ends(input_of(c.raw), c.header, c.stride, c.image_bytes),
              c.ends)
        << c.name;
  }
}

}  // namespace
