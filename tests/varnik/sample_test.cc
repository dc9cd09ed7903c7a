/*
 * Checks how stored samples of one or two bytes, in either byte order, are turned into output
 * samples of one or two bytes, with an optional offset added on the way. Two-byte output is
 * expected high byte first whatever the stored order. The transcode tests compare whole byte
 * vectors, while the misfit tests cover the companion check that finds the first sample too large
 * for one-byte output. Small hand-worked rows pin the arithmetic, and longer ones compare against
 * a plain recomputation.
 */
#include "varnik/sample.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using varnik::SampleLayout;

// Sizes the output from the sample count, so `stored` must hold whole samples: six bytes in a
// two-byte layout are 3 samples, giving 3 or 6 bytes out.
Bytes transcode(SampleLayout layout, bool two_byte_output, const Bytes& stored,
                std::uint32_t offset = 0) {
  const std::size_t n = stored.size() / varnik::sample_bytes(layout);
  Bytes out(n * (two_byte_output ? 2 : 1));
  varnik::transcode_samples({layout, offset, two_byte_output}, stored.data(), out.data(), n);
  return out;
}

TEST(TranscodeSamples, EveryLayoutToEitherOutput) {
  // 01 80 and 80 01 catch a swapped byte order and a sign extension alike.
  const Bytes stored = {0x01, 0x80, 0x80, 0x01, 0xff, 0x00};
  EXPECT_EQ(transcode(SampleLayout::OneByte, false, stored), stored);
  EXPECT_EQ(transcode(SampleLayout::BigEndian16, true, stored), stored);
  EXPECT_EQ(transcode(SampleLayout::LittleEndian16, true, stored),
            (Bytes{0x80, 0x01, 0x01, 0x80, 0x00, 0xff}));
  EXPECT_EQ(transcode(SampleLayout::BigEndian16, false, {0x00, 0x7f, 0x00, 0xff}),
            (Bytes{0x7f, 0xff}));
  EXPECT_EQ(transcode(SampleLayout::LittleEndian16, false, {0x7f, 0x00, 0xff, 0x00}),
            (Bytes{0x7f, 0xff}));
}

// Signed samples: the offset is added in the stored width, carrying from the
// low byte into the high one and wrapping at the top.
TEST(TranscodeSamples, OffsetAddedInTheStoredWidth) {
  // Adding 128 modulo 256 flips the top bit, which maps signed -128..127 onto 0..255 in order.
  EXPECT_EQ(transcode(SampleLayout::OneByte, false, {0x00, 0x7f, 0x80, 0xff}, 128),
            (Bytes{0x80, 0xff, 0x00, 0x7f}));
  // An offset other than half the range: 0xce is 206, and 206 + 50 = 256 wraps to 0.
  EXPECT_EQ(transcode(SampleLayout::OneByte, false, {0x00, 0xce, 0xcf}, 50),
            (Bytes{0x32, 0x00, 0x01}));
  const Bytes big = {0x00, 0x00, 0x7f, 0xff, 0x80, 0x00, 0xff, 0xff};
  const Bytes flipped = {0x80, 0x00, 0xff, 0xff, 0x00, 0x00, 0x7f, 0xff};
  EXPECT_EQ(transcode(SampleLayout::BigEndian16, true, big, 32768), flipped);
  // The same four samples as `big`, stored low byte first, so the result must be the same.
  EXPECT_EQ(transcode(SampleLayout::LittleEndian16, true,
                      {0x00, 0x00, 0xff, 0x7f, 0x00, 0x80, 0xff, 0xff}, 32768),
            flipped);
  // -2048, -1, 0, 2047, -2049 and 0x0080 (a carry) plus 2048.
  EXPECT_EQ(
      transcode(SampleLayout::BigEndian16, true,
                {0xf8, 0x00, 0xff, 0xff, 0x00, 0x00, 0x07, 0xff, 0xf7, 0xff, 0x00, 0x80}, 2048),
      (Bytes{0x00, 0x00, 0x07, 0xff, 0x08, 0x00, 0x0f, 0xff, 0xff, 0xff, 0x08, 0x80}));
  // 0x0080 + 128 = 0x0100 carries into the high byte; 0xffff + 128 wraps to 0x007f.
  EXPECT_EQ(transcode(SampleLayout::LittleEndian16, true, {0x80, 0x00, 0xff, 0xff}, 128),
            (Bytes{0x01, 0x00, 0x00, 0x7f}));
  // -128 and 127 into one byte each.
  EXPECT_EQ(transcode(SampleLayout::BigEndian16, false, {0xff, 0x80, 0x00, 0x7f}, 128),
            (Bytes{0x00, 0xff}));
  // The sum is taken in 16 bits before narrowing: 0xff80 + 128 wraps to 0, and 0x007f + 128 is
  // 255.
  EXPECT_EQ(transcode(SampleLayout::LittleEndian16, false, {0x80, 0xff, 0x7f, 0x00}, 128),
            (Bytes{0x00, 0xff}));
}

// The lengths run from a single sample to rows with an odd count, which leave a remainder after
// any even-sized block.
TEST(TranscodeSamples, LongRowsThroughTheVectorLoopsAndTheirTails) {
  for (const std::size_t n :
       {std::size_t{1}, std::size_t{31}, std::size_t{1000}, std::size_t{1003}}) {
    Bytes stored(2 * n);
    // Since 37 is odd, the bytes run through all 256 values before repeating, so carries and wraps
    // both occur.
    for (std::size_t i = 0; i < stored.size(); ++i)
      stored[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const Bytes swapped = transcode(SampleLayout::LittleEndian16, true, stored);
    const Bytes shifted = transcode(SampleLayout::BigEndian16, true, stored, 2048);
    const Bytes shifted_little = transcode(SampleLayout::LittleEndian16, true, stored, 2048);
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(swapped[2 * i], stored[2 * i + 1]) << n << " " << i;
      ASSERT_EQ(swapped[2 * i + 1], stored[2 * i]) << n << " " << i;
      // For sample 0 the bytes are 11 and 48: 11 * 256 + 48 + 2048 = 4912. Read low byte first,
      // the same pair gives 48 * 256 + 11 + 2048 = 14347.
      const unsigned big = (stored[2 * i] * 256U + stored[2 * i + 1] + 2048U) % 65536U;
      ASSERT_EQ(shifted[2 * i] * 256U + shifted[2 * i + 1], big) << n << " " << i;
      const unsigned little = (stored[2 * i + 1] * 256U + stored[2 * i] + 2048U) % 65536U;
      ASSERT_EQ(shifted_little[2 * i] * 256U + shifted_little[2 * i + 1], little) << n << " " << i;
    }
  }
}

// An index equal to the number of samples means that all of them fit.
std::size_t misfit_index(SampleLayout layout, const Bytes& stored, std::uint32_t offset = 0,
                         bool two_byte_output = false) {
  return varnik::first_misfit({layout, offset, two_byte_output}, stored.data(),
                              stored.size() / varnik::sample_bytes(layout))
      .index;
}

TEST(FirstMisfit, FindsTheFirstThatDoesNotFitWithItsValue) {
  const Bytes fits = {0x00, 0xff, 0x00, 0x01};
  EXPECT_EQ(misfit_index(SampleLayout::BigEndian16, fits), 2U);
  // Read low byte first, 00 ff is 65280, so the very first sample fails.
  EXPECT_EQ(misfit_index(SampleLayout::LittleEndian16, fits), 0U);
  // One-byte samples wrap within their byte, so no offset can make them too large: 0xff + 128
  // becomes 127.
  EXPECT_EQ(misfit_index(SampleLayout::OneByte, fits, 128), 4U);
  EXPECT_EQ(misfit_index(SampleLayout::LittleEndian16, fits, 0, true), 2U);
  Bytes late(2 * 500, 0);
  // Far into the row, so the index must stay right after many samples that fit.
  late[2 * 457] = 0x01;  // sample 457 is 256
  const varnik::Misfit big =
      varnik::first_misfit({SampleLayout::BigEndian16, 0, false}, late.data(), 500);
  EXPECT_EQ(big.index, 457U);
  EXPECT_EQ(big.value, 256U);
  // Signed, plus 128: -128 becomes 0, 127 becomes 255, 128 becomes 256 and
  // -129 wraps to 65535.
  const Bytes signed_big = {0xff, 0x80, 0x00, 0x7f, 0x00, 0x80, 0xff, 0x7f};
  const varnik::Misfit above =
      varnik::first_misfit({SampleLayout::BigEndian16, 128, false}, signed_big.data(), 4);
  // Sample 3 does not fit either, but the earlier one is reported.
  EXPECT_EQ(above.index, 2U);
  EXPECT_EQ(above.value, 256U);
  const Bytes signed_little = {0x80, 0xff, 0x7f, 0xff};
  const varnik::Misfit wrapped =
      varnik::first_misfit({SampleLayout::LittleEndian16, 128, false}, signed_little.data(), 2);
  EXPECT_EQ(wrapped.index, 1U);
  // The value reported is the one after the offset and the wrap, not the stored 0xff7f.
  EXPECT_EQ(wrapped.value, 65535U);
}

TEST(SampleLayout, FromSettings) {
  // A single byte has no order, so the second argument makes no difference here.
  EXPECT_EQ(varnik::sample_layout(1, true), varnik::SampleLayout::OneByte);
  EXPECT_EQ(varnik::sample_layout(2, false), varnik::SampleLayout::BigEndian16);
  EXPECT_EQ(varnik::sample_layout(2, true), varnik::SampleLayout::LittleEndian16);
}

}  // namespace
