#include "varnik/sample.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

TEST(DecodeSamples, EveryLayout) {
  // 01 80 and 80 01 catch a swapped byte order and a sign extension alike.
  const std::uint8_t bytes[] = {0x01, 0x80, 0x80, 0x01, 0xff, 0xff};
  std::uint32_t samples[6] = {};
  varnik::decode_samples(varnik::SampleLayout::OneByte, bytes, samples, 6);
  EXPECT_EQ(std::vector<std::uint32_t>(samples, samples + 6),
            (std::vector<std::uint32_t>{0x01, 0x80, 0x80, 0x01, 0xff, 0xff}));
  varnik::decode_samples(varnik::SampleLayout::BigEndian16, bytes, samples, 3);
  EXPECT_EQ(std::vector<std::uint32_t>(samples, samples + 3),
            (std::vector<std::uint32_t>{0x0180, 0x8001, 0xffff}));
  varnik::decode_samples(varnik::SampleLayout::LittleEndian16, bytes, samples, 3);
  EXPECT_EQ(std::vector<std::uint32_t>(samples, samples + 3),
            (std::vector<std::uint32_t>{0x8001, 0x0180, 0xffff}));
}

TEST(DecodeSamples, LongRowsMatchTheShortForm) {
  // Long enough for the vector loops and their tails.
  std::vector<std::uint8_t> bytes(2 * 1000 + 6);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  std::vector<std::uint32_t> samples(1003);
  varnik::decode_samples(varnik::SampleLayout::BigEndian16, bytes.data(), samples.data(), 1003);
  for (std::size_t i = 0; i < 1003; ++i) {
    ASSERT_EQ(samples[i], bytes[2 * i] * 256U + bytes[2 * i + 1]) << i;
  }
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
