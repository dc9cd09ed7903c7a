#include "varnik/pgm.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/varnik/exit_called.h"
#include "varnik/message.h"

using namespace std::string_literals;

namespace {

class PgmWriter : public testing::Test {
 protected:
  void SetUp() override {
    throw_on_exit();
    fd_ = ::memfd_create("pgm-test", 0);
    ASSERT_GE(fd_, 0);
    out_ = varnik::pm_openw_fd(fd_, "test output");
  }
  void TearDown() override {
    varnik::pm_set_exit_hook(nullptr);
    ::close(fd_);
  }
  std::string written() {
    varnik::pm_flush(out_);
    std::string bytes(static_cast<std::size_t>(::lseek(fd_, 0, SEEK_END)), '\0');
    EXPECT_EQ(::pread(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    return bytes;
  }

  int fd_ = -1;
  varnik::OutStream out_;
};

TEST_F(PgmWriter, OneByteSamples) {
  const std::uint32_t row[] = {0, 13, 10, 255};
  varnik::pgm_writepgminit(out_, 4, 1, 255);
  varnik::pgm_writepgmrow(out_, row, 4, 255);
  EXPECT_EQ(written(), "P5\n4 1\n255\n\x00\x0d\x0a\xff"s);
}

TEST_F(PgmWriter, TwoByteSamplesFromMaxval256) {
  const std::uint32_t row[] = {0x0180, 0x8001, 0xffff};
  varnik::pgm_writepgminit(out_, 3, 1, 256);
  varnik::pgm_writepgmrow(out_, row, 3, 256);
  EXPECT_EQ(written(), "P5\n3 1\n256\n\x01\x80\x80\x01\xff\xff"s);
}

TEST_F(PgmWriter, SampleAboveMaxvalThatFitsIsUnchanged) {
  const std::uint32_t row[] = {200, 0x3ff};
  varnik::pgm_writepgminit(out_, 1, 2, 100);
  varnik::pgm_writepgmrow(out_, row, 1, 100);
  varnik::pgm_writepgmrow(out_, row + 1, 1, 1000);
  EXPECT_EQ(written(), "P5\n1 2\n100\n\xc8\x03\xff"s);
}

TEST_F(PgmWriter, RowsLargerThanTheBufferArriveWhole) {
  std::vector<std::uint32_t> row(300001);
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint32_t>(i % 65536);
  varnik::pgm_writepgminit(out_, 300001, 2, 65535);
  varnik::pgm_writepgmrow(out_, row.data(), 300001, 65535);
  varnik::pgm_writepgmrow(out_, row.data(), 300001, 65535);
  const std::string bytes = written();
  const std::string header = "P5\n300001 2\n65535\n";
  ASSERT_EQ(bytes.size(), header.size() + 2 * 2 * row.size());
  for (std::size_t i = 0; i < 2 * row.size(); ++i) {
    const std::uint32_t sample = row[i % row.size()];
    const std::size_t at = header.size() + 2 * i;
    ASSERT_EQ(static_cast<unsigned char>(bytes[at]), sample >> 8) << i;
    ASSERT_EQ(static_cast<unsigned char>(bytes[at + 1]), sample & 0xff) << i;
  }
}

TEST_F(PgmWriter, SampleThatDoesNotFitEndsTheRunBeforeItsRow) {
  const std::uint32_t good[] = {1, 2};
  const std::uint32_t bad[] = {3, 300};
  varnik::pgm_writepgminit(out_, 2, 2, 255);
  varnik::pgm_writepgmrow(out_, good, 2, 255);
  testing::internal::CaptureStderr();
  EXPECT_THROW(varnik::pgm_writepgmrow(out_, bad, 2, 255), ExitCalled);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "gravlin: Sample value 300 at Row 1 Column 1 does not fit in the output's one-byte "
                "samples (maxval 255)\n");
  EXPECT_EQ(written(), "P5\n2 2\n255\n\x01\x02"s);
}

TEST_F(PgmWriter, MaxvalOutsideTheFormatIsRefused) {
  testing::internal::CaptureStderr();
  EXPECT_THROW(varnik::pgm_writepgminit(out_, 1, 1, 0), ExitCalled);
  EXPECT_THROW(varnik::pgm_writepgminit(out_, 1, 1, 65536), ExitCalled);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(written(), "");
}

TEST_F(PgmWriter, RowThatCannotBeAllocatedIsReported) {
  testing::internal::CaptureStderr();
  EXPECT_THROW(varnik::pm_allocrow(SIZE_MAX / 2), ExitCalled);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("out of memory allocating a row"),
            std::string::npos);
}

}  // namespace
