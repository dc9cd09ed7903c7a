#include "varnik/message.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

#include "tests/varnik/exit_called.h"
#include "varnik/stream.h"

namespace {

char* volatile kept = nullptr;

// A failed allocation that nobody checks ends the run like any failure: the
// registered output handed on, one line, status 1; never an abort.
TEST(OutOfMemory, EndsTheRunWithAMessage) {
  if (std::getenv("GRAVLIN_SANITIZED") != nullptr) {
    GTEST_SKIP() << "the sanitizers' allocator reports the failure itself";
  }
  throw_on_exit();
  const int fd = ::memfd_create("oom", 0);
  varnik::OutStream out = varnik::pm_openw_fd(fd, "out");
  const varnik::FlushOnFailure flush(out);
  varnik::pm_write(out, "rows", 4);
  std::set_new_handler(varnik::pm_out_of_memory);
  volatile std::size_t huge = SIZE_MAX / 4;
  testing::internal::CaptureStderr();
  try {
    kept = new char[huge];
    ADD_FAILURE() << "the allocation succeeded";
  } catch (const ExitCalled& ended) {
    EXPECT_EQ(ended.status, 1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "gravlin: out of memory\n");
  EXPECT_EQ(::lseek(fd, 0, SEEK_END), 4);
  std::set_new_handler(nullptr);
  varnik::pm_set_exit_hook(nullptr);
  ::close(fd);
}

}  // namespace
