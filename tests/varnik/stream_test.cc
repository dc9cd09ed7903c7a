#include "varnik/stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/varnik/exit_called.h"
#include "varnik/message.h"

namespace {

class Streams : public testing::Test {
 protected:
  void SetUp() override { throw_on_exit(); }
  void TearDown() override { varnik::pm_set_exit_hook(nullptr); }
};

// Bytes that differ from their neighbours, so a misplaced block shows.
std::string pattern(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 131 + i / 251);
  return bytes;
}

int memory_file(const std::string& bytes) {
  const int fd = ::memfd_create("stream-test", 0);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return fd;
}

// A pipe holding `bytes` (which must fit in it), its write end closed.
int pipe_holding(const std::string& bytes) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fds[1]);
  return fds[0];
}

std::string rest_of(int fd) {
  std::string rest;
  char block[4096];
  for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) {
    rest.append(block, static_cast<std::size_t>(got));
  }
  return rest;
}

std::string view(varnik::WholeInput& whole, std::uint64_t offset, std::size_t n,
                 varnik::Visit visit) {
  return std::string(reinterpret_cast<const char*>(varnik::pm_whole_view(whole, offset, n, visit)),
                     n);
}

// Rows of an odd size over a file of several blocks, visited both ways, so
// that rows straddle the blocks read; the shared offset ends after the taken
// bytes, and the limit is kept.
TEST_F(Streams, FileHeldWholeIsReadWhereAskedEitherWay) {
  const std::string bytes = pattern(3 * 1024 * 1024 + 77);
  const std::size_t row = 300007;
  const int fd = memory_file(bytes);
  ASSERT_EQ(::lseek(fd, 5, SEEK_SET), 5);
  varnik::InStream in = varnik::pm_openr_fd(fd, "file", true);
  const std::uint64_t limit = 10 * row;
  varnik::WholeInput whole = varnik::pm_read_unknown_size(in, limit);
  EXPECT_EQ(whole.size(), limit);
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(5 + limit));
  for (std::size_t r = 10; r-- > 0;) {
    ASSERT_EQ(view(whole, r * row, row, varnik::Visit::Backward), bytes.substr(5 + r * row, row))
        << r;
  }
  for (std::size_t r = 0; r < 10; ++r) {
    ASSERT_EQ(view(whole, r * row, row, varnik::Visit::Forward), bytes.substr(5 + r * row, row))
        << r;
  }
}

TEST_F(Streams, PipeHeldWholeTakesNoMoreThanTheLimit) {
  const int fd = pipe_holding("0123456789");
  varnik::InStream in = varnik::pm_openr_fd(fd, "pipe", true);
  varnik::WholeInput whole = varnik::pm_read_unknown_size(in, 4);
  EXPECT_EQ(whole.size(), 4U);
  EXPECT_EQ(view(whole, 1, 3, varnik::Visit::Backward), "123");
  EXPECT_EQ(rest_of(fd), "456789");
}

TEST_F(Streams, PipeHeldWholeToItsEnd) {
  const int fd = pipe_holding("0123456789");
  varnik::InStream in = varnik::pm_openr_fd(fd, "pipe", true);
  varnik::WholeInput whole = varnik::pm_read_unknown_size(in);
  EXPECT_EQ(whole.size(), 10U);
  EXPECT_EQ(view(whole, 0, 10, varnik::Visit::Forward), "0123456789");
}

TEST_F(Streams, FileThatShrinksUnderAWholeInputEndsTheRun) {
  const std::string bytes = pattern(4 * 1024 * 1024);
  const int fd = memory_file(bytes);
  ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  varnik::InStream in = varnik::pm_openr_fd(fd, "frames.raw", true);
  varnik::WholeInput whole = varnik::pm_read_unknown_size(in);
  ASSERT_EQ(whole.size(), bytes.size());
  ASSERT_EQ(::ftruncate(fd, 1024 * 1024), 0);
  testing::internal::CaptureStderr();
  EXPECT_THROW(view(whole, bytes.size() - 10, 10, varnik::Visit::Backward), ExitCalled);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "gravlin: 'frames.raw' became shorter while it was being read\n");
}

// Read-ahead stops at the bound and its extensions, so a shared pipe keeps
// the rest for the next reader; a read still gets what it asks for.
TEST_F(Streams, ReadAheadStaysWithinItsBound) {
  const int fd = pipe_holding("abcdefghij");
  varnik::InStream in = varnik::pm_openr_fd(fd, "pipe", true);
  EXPECT_EQ(varnik::pm_read_ahead_room(in), UINT64_MAX);
  varnik::pm_bound_read_ahead(in, 2);
  char two[2];
  ASSERT_EQ(varnik::pm_read(in, two, 1), 1U);
  EXPECT_EQ(varnik::pm_read_ahead_room(in), 0U);
  varnik::pm_extend_read_ahead(in, 3);
  EXPECT_EQ(varnik::pm_read_ahead_room(in), 3U);
  ASSERT_EQ(varnik::pm_read(in, two, 2), 2U);
  EXPECT_EQ(std::string(two, 2), "bc");
  EXPECT_EQ(rest_of(fd), "fghij");
  EXPECT_EQ(varnik::pm_read_error(in), 0);
}

// A pipe is read for its length no further than the bound: one that ends
// there has its length, one that goes on says so.
TEST_F(Streams, HeadOfAPipeIsReadUpToTheBound) {
  const struct {
    const char* bytes;
    std::uint64_t bound;
    std::uint64_t size;
    bool ended;
  } cases[] = {
      {"0123456789", 10, 10, true},
      {"0123456789", 11, 10, true},
      {"0123456789", 9, 10, false},
      {"0123456789", 2, 5, false},  // the bound within the bytes kept
  };
  for (const auto& c : cases) {
    const int fd = pipe_holding(c.bytes);
    varnik::InStream in = varnik::pm_openr_fd(fd, "pipe", true);
    const varnik::InputHead head = varnik::pm_read_head(in, 4, c.bound);
    EXPECT_EQ(head.kept, 4U) << c.bound;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(head.bytes.get()), head.kept), "0123");
    EXPECT_EQ(head.size, c.size) << c.bound;
    EXPECT_EQ(head.ended, c.ended) << c.bound;
  }
}

TEST_F(Streams, ReadErrorKeepsItsReason) {
  const int fd = ::memfd_create("write-only", 0);
  ASSERT_GE(fd, 0);
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int write_only = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(write_only, 0);
  varnik::InStream in = varnik::pm_openr_fd(write_only, "w", true);
  char byte;
  EXPECT_EQ(varnik::pm_read(in, &byte, 1), 0U);
  EXPECT_EQ(varnik::pm_read_error(in), EBADF);
  ::close(fd);
}

// A failed run hands on what the registered output was given, and only
// while it is registered; registrations nest.
TEST_F(Streams, FailureFlushesTheRegisteredOutput) {
  const int outer_fd = ::memfd_create("outer", 0);
  const int inner_fd = ::memfd_create("inner", 0);
  varnik::OutStream outer = varnik::pm_openw_fd(outer_fd, "outer");
  varnik::OutStream inner = varnik::pm_openw_fd(inner_fd, "inner");
  const varnik::FlushOnFailure outer_flush(outer);
  varnik::pm_write(outer, "out", 3);
  {
    const varnik::FlushOnFailure inner_flush(inner);
    varnik::pm_write(inner, "in", 2);
    testing::internal::CaptureStderr();
    EXPECT_THROW(varnik::pm_error("stop"), ExitCalled);
    testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(::lseek(inner_fd, 0, SEEK_END), 2);
  EXPECT_EQ(::lseek(outer_fd, 0, SEEK_END), 0);
  testing::internal::CaptureStderr();
  EXPECT_THROW(varnik::pm_error("stop"), ExitCalled);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(::lseek(outer_fd, 0, SEEK_END), 3);
}

}  // namespace

// The head and the last bytes past it, from a file read in place and from a
// pipe read to its end (which passes its tail through the ring several times).
TEST_F(Streams, HeadKeepsTheLastBytesPastIt) {
  const std::string bytes = pattern(1000);
  for (const bool piped : {false, true}) {
    struct Case {
      std::size_t keep, tail_keep;
      std::string head, tail;
    };
    const Case cases[] = {
        {100, 50, bytes.substr(0, 100), bytes.substr(950)},
        {100, 0, bytes.substr(0, 100), ""},
        // A tail longer than what the head leaves is only what it leaves.
        {900, 500, bytes.substr(0, 900), bytes.substr(900)},
        {2000, 500, bytes, ""},
    };
    for (const Case& c : cases) {
      const int fd = piped ? pipe_holding(bytes) : memory_file(bytes);
      if (!piped) {
        ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
      }
      varnik::InStream in = varnik::pm_openr_fd(fd, "input", true);
      const varnik::InputHead head =
          varnik::pm_read_head(in, c.keep, varnik::kToTheEnd, c.tail_keep);
      SCOPED_TRACE(std::to_string(c.keep) + " " + std::to_string(c.tail_keep) +
                   (piped ? " piped" : " in place"));
      EXPECT_EQ(head.size, 1000U);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(head.bytes.get()), head.kept), c.head);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(head.tail.get()), head.tail_kept),
                c.tail);
      varnik::pm_close(in);
    }
  }
}

// A file read in place can have more of its head read later; a pipe is not
// read in place.
TEST_F(Streams, HeadOfAFileInPlaceIsReadAgainLonger) {
  const std::string bytes = pattern(5000);
  const int fd = memory_file(bytes);
  ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  varnik::InStream in = varnik::pm_openr_fd(fd, "input", true);
  EXPECT_TRUE(varnik::pm_input_in_place(in));
  varnik::InputHead head = varnik::pm_read_head(in, 100, varnik::kToTheEnd, 50);
  EXPECT_EQ(head.kept, 100U);
  varnik::pm_reread_head(in, head, 4000);
  EXPECT_EQ(head.size, 5000U);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(head.bytes.get()), head.kept),
            bytes.substr(0, 4000));
  varnik::pm_reread_head(in, head, 9000);  // no more than there is
  EXPECT_EQ(head.kept, 5000U);
  varnik::pm_close(in);

  varnik::InStream piped = varnik::pm_openr_fd(pipe_holding(bytes), "pipe", true);
  EXPECT_FALSE(varnik::pm_input_in_place(piped));
  varnik::pm_close(piped);
}
