// Test builds of the programs link this in place of a few system calls
// (with -Wl,--wrap) to make failures that the kernel gives no test a way to
// cause, as GRAVLIN_SHIM asks (words separated by commas):
//   signals      a timer interrupts the program every millisecond, through a
//                handler installed without SA_RESTART, so that any read or
//                write that blocks fails with EINTR now and then;
//   pread-eintr  every other pread of more than one byte fails with EINTR
//                before doing anything;
//   pread-eio    every pread of more than one byte fails with EIO;
//   close-eio    closing a descriptor open for writing closes it, then
//                reports EIO, as file systems that write back late do;
//   close1-eio   the same for descriptor 1 alone, whatever it holds.
// Without GRAVLIN_SHIM every call is passed on unchanged.
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" {
ssize_t __real_pread(int fd, void* buffer, size_t n, off_t offset);
int __real_close(int fd);
ssize_t __wrap_pread(int fd, void* buffer, size_t n, off_t offset);
int __wrap_close(int fd);
}

namespace {

bool asked(const char* word) {
  const char* shim = std::getenv("GRAVLIN_SHIM");
  if (shim == nullptr) return false;
  const std::size_t length = std::strlen(word);
  for (const char* at = shim; (at = std::strstr(at, word)) != nullptr; at += length) {
    const bool starts = at == shim || at[-1] == ',';
    const bool ends = at[length] == '\0' || at[length] == ',';
    if (starts && ends) return true;
  }
  return false;
}

void interrupted(int) {}

__attribute__((constructor)) void start_interrupting() {
  if (!asked("signals")) return;
  struct sigaction action {};
  action.sa_handler = interrupted;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: blocked calls fail with EINTR
  ::sigaction(SIGALRM, &action, nullptr);
  const itimerval every_millisecond{{0, 1000}, {0, 1000}};
  ::setitimer(ITIMER_REAL, &every_millisecond, nullptr);
}

}  // namespace

ssize_t __wrap_pread(int fd, void* buffer, size_t n, off_t offset) {
  static unsigned calls = 0;
  if (asked("pread-eintr") && n > 1 && calls++ % 2 == 0) {
    errno = EINTR;
    return -1;
  }
  if (asked("pread-eio") && n > 1) {
    errno = EIO;
    return -1;
  }
  return __real_pread(fd, buffer, n, offset);
}

int __wrap_close(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  const bool writable = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
  const int result = __real_close(fd);
  if (result == 0 && ((writable && asked("close-eio")) || (fd == 1 && asked("close1-eio")))) {
    errno = EIO;
    return -1;
  }
  return result;
}
