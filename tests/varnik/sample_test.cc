#include "varnik/sample.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using varnik::SampleLayout;

Bytes transcode(SampleLayout layout, bool two_byte_output, const Bytes& stored) {
  const std::size_t n = stored.size() / varnik::sample_bytes(layout);
  Bytes out(n * (two_byte_output ? 2 : 1));
  varnik::transcode_samples(layout, two_byte_output, stored.data(), out.data(), n);
  return out;
}

TEST(TranscodeSamples, EveryLayoutToEitherOutput) {
  // 01 80 and 80 01 catch a swapped byte order and a sign extension alike.
  const Bytes stored = {0x01, 0x80, 0x80, 0x01, 0xff, 0x00};
  EXPECT_EQ(transcode(SampleLayout::OneByte, false, stored), stored);
  EXPECT_EQ(transcode(SampleLayout::OneByte, true, stored),
            (Bytes{0, 0x01, 0, 0x80, 0, 0x80, 0, 0x01, 0, 0xff, 0, 0x00}));
  EXPECT_EQ(transcode(SampleLayout::BigEndian16, true, stored), stored);
  EXPECT_EQ(transcode(SampleLayout::LittleEndian16, true, stored),
            (Bytes{0x80, 0x01, 0x01, 0x80, 0x00, 0xff}));
  EXPECT_EQ(transcode(SampleLayout::BigEndian16, false, {0x00, 0x7f, 0x00, 0xff}),
            (Bytes{0x7f, 0xff}));
  EXPECT_EQ(transcode(SampleLayout::LittleEndian16, false, {0x7f, 0x00, 0xff, 0x00}),
            (Bytes{0x7f, 0xff}));
}

TEST(TranscodeSamples, LongRowsThroughTheVectorLoopsAndTheirTails) {
  for (const std::size_t n : {std::size_t{1}, std::size_t{31}, std::size_t{1000}, std::size_t{1003}}) {
    Bytes stored(2 * n);
    for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const Bytes swapped = transcode(SampleLayout::LittleEndian16, true, stored);
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(swapped[2 * i], stored[2 * i + 1]) << n << " " << i;
      ASSERT_EQ(swapped[2 * i + 1], stored[2 * i]) << n << " " << i;
    }
  }
}

TEST(FirstSampleAboveByte, FindsTheFirstThatDoesNotFit) {
  const Bytes fits = {0x00, 0xff, 0x00, 0x01};
  EXPECT_EQ(varnik::first_sample_above_byte(SampleLayout::BigEndian16, fits.data(), 2), 2U);
  EXPECT_EQ(varnik::first_sample_above_byte(SampleLayout::LittleEndian16, fits.data(), 2), 0U);
  EXPECT_EQ(varnik::first_sample_above_byte(SampleLayout::OneByte, fits.data(), 4), 4U);
  Bytes late(2 * 500, 0);
  late[2 * 457] = 0x01;  // sample 457 is 256
  EXPECT_EQ(varnik::first_sample_above_byte(SampleLayout::BigEndian16, late.data(), 500), 457U);
  EXPECT_EQ(varnik::sample_value(SampleLayout::BigEndian16, late.data(), 457), 256U);
  EXPECT_EQ(varnik::sample_value(SampleLayout::LittleEndian16, late.data(), 457), 1U);
}

TEST(SampleLayout, FromSettings) {
  EXPECT_EQ(varnik::sample_layout(1, true), varnik::SampleLayout::OneByte);
  EXPECT_EQ(varnik::sample_layout(2, false), varnik::SampleLayout::BigEndian16);
  EXPECT_EQ(varnik::sample_layout(2, true), varnik::SampleLayout::LittleEndian16);
}

varnik::InStream stream_of(const std::string& bytes) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fds[1]);
  varnik::InStream in = varnik::pm_openr_fd(fds[0], "pipe", true);
  return in;
}

TEST(ReadShort, BothOrdersAndAnOddByteAtTheEnd) {
  varnik::InStream in = stream_of("\x12\x80\x80\x12\x7f");
  std::uint16_t value = 0;
  EXPECT_EQ(varnik::pm_readbigshort(in, &value), 0);
  EXPECT_EQ(value, 0x1280);
  EXPECT_EQ(varnik::pm_readlittleshort(in, &value), 0);
  EXPECT_EQ(value, 0x1280);
  EXPECT_NE(varnik::pm_readbigshort(in, &value), 0);
  EXPECT_NE(varnik::pm_readlittleshort(in, &value), 0);
}

}  // namespace
