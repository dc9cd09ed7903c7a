/*
 * Checks the exact bytes that the PGM header and row functions send out, and the messages with
 * which they refuse input. The output goes to an in-memory file, which written() flushes and reads
 * back whole, so one expectation can cover several images in a row. Exits are turned into
 * ExitCalled exceptions, which lets a test catch a refusal through error_of and then look at what
 * had been written before it.
 */
#include "varnik/pgm.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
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
    // The exit hook is global to the process, so it must not outlast the test.
    varnik::pm_set_exit_hook(nullptr);
    ::close(fd_);
  }
  std::string written() {
    varnik::pm_flush(out_);
    // The offset is left at the end of the file, so output written after this call is appended;
    // pread then reads from 0 without moving it.
    std::string bytes(static_cast<std::size_t>(::lseek(fd_, 0, SEEK_END)), '\0');
    EXPECT_EQ(::pread(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    return bytes;
  }
  // Runs something that must end the run, and returns what it printed on standard error.
  std::string error_of(const std::function<void()>& run) {
    testing::internal::CaptureStderr();
    EXPECT_THROW(run(), ExitCalled);
    return testing::internal::GetCapturedStderr();
  }
  // The prefix is the default program name, since these tests never set another.
  std::string message(const std::string& text) {
    return "gravlin: " + text + "\n";
  }

  int fd_ = -1;
  varnik::OutStream out_;
};

using varnik::SampleLayout;

TEST_F(PgmWriter, SlotsAsOneByteSamplesAboveMaxvalUnchanged) {
  const std::uint32_t row[] = {0, 13, 10, 200};
  varnik::PgmWriter writer = varnik::pgm_writepgminit(out_, 4, 1, 100);
  varnik::pgm_writepgmrow(writer, row);
  // 200 (0xc8) passes although maxval is 100: only the width of a byte limits a sample here. The s
  // suffix keeps the zero byte, at which a plain C string would end.
  EXPECT_EQ(written(), "P5\n4 1\n100\n\x00\x0d\x0a\xc8"s);
}

// 256 is the lowest maxval that needs two bytes, and PGM puts the high byte first. The
// little-endian row 80 01 must therefore come out as 01 80, just like the big-endian one.
TEST_F(PgmWriter, StoredTwoByteSamplesFromMaxval256) {
  const std::uint8_t big[] = {0x01, 0x80, 0x80, 0x01, 0xff, 0xff};
  const std::uint8_t little[] = {0x80, 0x01, 0x01, 0x80, 0xff, 0xff};
  varnik::PgmWriter writer = varnik::pgm_writepgminit(out_, 3, 1, 256, SampleLayout::BigEndian16);
  varnik::pgm_writestoredrow(writer, big);
  varnik::PgmWriter second =
      varnik::pgm_writepgminit(out_, 3, 1, 256, SampleLayout::LittleEndian16);
  varnik::pgm_writestoredrow(second, little);
  EXPECT_EQ(written(),
            "P5\n3 1\n256\n\x01\x80\x80\x01\xff\xff"
            "P5\n3 1\n256\n\x01\x80\x80\x01\xff\xff"s);
}

TEST_F(PgmWriter, StoredRowsLargerThanTheBufferArriveWhole) {
  std::vector<std::uint8_t> row(2 * 300001);
  // The pattern repeats every 251 bytes, out of step with power-of-two block sizes, so a lost or
  // repeated block shows.
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i % 251);
  varnik::PgmWriter writer =
      varnik::pgm_writepgminit(out_, 300001, 2, 65535, SampleLayout::LittleEndian16);
  varnik::pgm_writestoredrow(writer, row.data());
  varnik::pgm_writestoredrow(writer, row.data());
  const std::string bytes = written();
  const std::string header = "P5\n300001 2\n65535\n";
  ASSERT_EQ(bytes.size(), header.size() + 2 * row.size());
  for (std::size_t i = 0; i < 2 * row.size(); i += 2) {
    // Each pair comes out swapped: output byte 0 is row byte 1 and output byte 1 is row byte 0.
    // The remainder maps the second image row back onto the same source row.
    ASSERT_EQ(static_cast<unsigned char>(bytes[header.size() + i]), row[(i + 1) % row.size()]);
    ASSERT_EQ(static_cast<unsigned char>(bytes[header.size() + i + 1]), row[i % row.size()]);
  }
}

TEST_F(PgmWriter, SampleThatDoesNotFitEndsTheRunBeforeItsRow) {
  const std::uint8_t good[] = {0x00, 0x01, 0x00, 0x02};
  // 0x012c is 300. The 3 before it would fit, yet it must not be written either, as a row is
  // checked whole before any of it goes out.
  const std::uint8_t bad[] = {0x00, 0x03, 0x01, 0x2c};
  varnik::PgmWriter writer = varnik::pgm_writepgminit(out_, 2, 2, 255, SampleLayout::BigEndian16);
  varnik::pgm_writestoredrow(writer, good);
  EXPECT_EQ(error_of([&] { varnik::pgm_writestoredrow(writer, bad); }),
            message("Sample value 300 at Row 1 Column 1 does not fit in the output's one-byte "
                    "samples (maxval 255)"));
  EXPECT_EQ(written(), "P5\n2 2\n255\n\x01\x02"s);
}

// Each image counts its own rows, and slots are checked as stored samples are.
TEST_F(PgmWriter, RowsAreCountedFromEachHeader) {
  const std::uint32_t good[] = {1};
  const std::uint32_t bad[] = {256};
  varnik::PgmWriter first = varnik::pgm_writepgminit(out_, 1, 2, 255);
  varnik::pgm_writepgmrow(first, good);
  varnik::pgm_writepgmrow(first, good);
  varnik::PgmWriter second = varnik::pgm_writepgminit(out_, 1, 1, 7);
  // Row 0 is expected although the first image had two rows. 256 is refused for exceeding a byte,
  // not for exceeding maxval 7.
  EXPECT_EQ(error_of([&] { varnik::pgm_writepgmrow(second, bad); }),
            message("Sample value 256 at Row 0 Column 0 does not fit in the output's one-byte "
                    "samples (maxval 7)"));
  EXPECT_EQ(written(), "P5\n1 2\n255\n\x01\x01P5\n1 1\n7\n"s);
}

TEST_F(PgmWriter, ImpossibleImagesAreRefusedBeforeTheirHeader) {
  EXPECT_EQ(error_of([&] { varnik::pgm_writepgminit(out_, 1, 1, 0); }),
            message("invalid maxval 0 for a PGM image"));
  EXPECT_EQ(error_of([&] { varnik::pgm_writepgminit(out_, 1, 1, 65536); }),
            message("invalid maxval 65536 for a PGM image"));
  EXPECT_EQ(error_of([&] { varnik::pgm_writepgminit(out_, 1, 1, 256); }),
            message("one-byte samples cannot make a PGM image of maxval 256"));
  // Still empty after three refusals, so no partial header was left behind.
  EXPECT_EQ(written(), "");
  const std::uint32_t row[] = {1};
  varnik::PgmWriter writer = varnik::pgm_writepgminit(out_, 1, 1, 256, SampleLayout::BigEndian16);
  // The value 1 would fit in a byte; the call is refused for the image's two-byte layout alone.
  EXPECT_EQ(error_of([&] { varnik::pgm_writepgmrow(writer, row); }),
            message("pgm_writepgmrow writes one-byte samples only, not those of maxval 256"));
}

TEST_F(PgmWriter, RowThatCannotBeAllocatedIsReported) {
  testing::internal::CaptureStderr();
  // A count that no allocation can meet, so the failure path runs without using up memory.
  EXPECT_THROW(varnik::pm_allocrow(SIZE_MAX / 2), ExitCalled);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("out of memory allocating a row"),
            std::string::npos);
}

}  // namespace
