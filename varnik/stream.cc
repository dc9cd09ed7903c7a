#include "varnik/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "varnik/message.h"

namespace varnik {

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

OwnedFd::~OwnedFd() {
  if (fd_ >= 0) ::close(fd_);
}

int OwnedFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

namespace {

// One read(2), retried when a signal interrupts it; records an error.
std::size_t read_some(InStream& in, std::uint8_t* dst, std::size_t n) {
  if (in.at_end || n == 0) return 0;
  for (;;) {
    const ssize_t got = ::read(in.fd, dst, n);
    if (got > 0) {
      in.fetched += static_cast<std::uint64_t>(got);
      return static_cast<std::size_t>(got);
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) in.error = errno;
    in.at_end = true;
    return 0;
  }
}

// Refills the empty buffer with at least one byte when the input has one,
// reading ahead as far as the fetch limit allows. `needed` is what the caller
// will certainly consume, and may be read whatever the limit says.
bool refill(InStream& in, std::size_t needed) {
  const std::uint64_t spare = in.fetch_limit > in.fetched ? in.fetch_limit - in.fetched : 0;
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(kInputBlock, std::max<std::uint64_t>(needed, spare)));
  in.pos = 0;
  in.end = read_some(in, in.buffer.get(), want);
  return in.end > 0;
}

// Writes all n bytes or reports why not; never ends the run.
bool write_all(int fd, const std::uint8_t* data, std::size_t n, int& error) {
  while (n > 0) {
    const ssize_t written = ::write(fd, data, n);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = written < 0 ? errno : EIO;
      return false;
    }
    data += written;
    n -= static_cast<std::size_t>(written);
  }
  return true;
}

[[noreturn]] void write_failed(OutStream& out, int error) {
  // Marked first: the way out of the run flushes again and must not recurse.
  out.failed = true;
  out.used = 0;
  pm_error("error writing %s: %s", out.name.c_str(), std::strerror(error));
}

}  // namespace

InStream pm_openr_fd(int fd, const char* name, bool take_ownership) {
  InStream in;
  if (take_ownership) in.owned = OwnedFd(fd);
  in.fd = fd;
  in.name = name;
  // Refused now rather than at the first read, so nothing is written yet.
  struct stat info {};
  if (::fstat(fd, &info) != 0) pm_error("cannot read %s: %s", name, std::strerror(errno));
  if (S_ISDIR(info.st_mode)) pm_error("cannot read '%s': %s", name, std::strerror(EISDIR));
  in.buffer = std::make_unique<std::uint8_t[]>(kInputBlock);
  return in;
}

InStream pm_openr(const char* name) {
  if (std::strcmp(name, "-") == 0) return pm_openr_fd(STDIN_FILENO, "standard input", false);
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) pm_error("cannot open '%s': %s", name, std::strerror(errno));
  return pm_openr_fd(fd, name, true);
}

std::size_t pm_read(InStream& in, void* dst, std::size_t n) {
  auto* out = static_cast<std::uint8_t*>(dst);
  std::size_t done = 0;
  while (done < n) {
    if (in.pos < in.end) {
      const std::size_t take = std::min(n - done, in.end - in.pos);
      std::memcpy(out + done, in.buffer.get() + in.pos, take);
      in.pos += take;
      done += take;
    } else if (n - done >= kInputBlock) {
      // Large requests go straight to the caller's memory, skipping a copy.
      const std::size_t got = read_some(in, out + done, n - done);
      if (got == 0) break;
      done += got;
    } else if (!refill(in, n - done)) {
      break;
    }
  }
  return done;
}

std::uint64_t pm_skip(InStream& in, std::uint64_t n) {
  std::uint64_t done = 0;
  while (done < n) {
    if (in.pos == in.end &&
        !refill(in, static_cast<std::size_t>(std::min<std::uint64_t>(n - done, kInputBlock)))) {
      break;
    }
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(n - done, in.end - in.pos));
    in.pos += take;
    done += take;
  }
  return done;
}

void pm_close(InStream& in) {
  const int fd = in.owned.release();
  if (fd >= 0 && ::close(fd) != 0) {
    pm_error("error closing '%s': %s", in.name.c_str(), std::strerror(errno));
  }
  in.fd = -1;
}

OutStream pm_openw_fd(int fd, const char* name) {
  OutStream out;
  out.fd = fd;
  out.name = name;
  out.capacity = kOutputBlock;
  out.buffer = std::make_unique<std::uint8_t[]>(kOutputBlock);
  return out;
}

OutStream& pm_stdout() {
  static OutStream out = pm_openw_fd(STDOUT_FILENO, "standard output");
  return out;
}

void pm_write(OutStream& out, const void* data, std::size_t n) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    if (out.used == out.capacity) pm_flush(out);
    const std::size_t take = std::min(n, out.capacity - out.used);
    std::memcpy(out.buffer.get() + out.used, bytes, take);
    out.used += take;
    bytes += take;
    n -= take;
  }
}

void pm_flush(OutStream& out) {
  if (out.failed) return;
  int error = 0;
  if (!write_all(out.fd, out.buffer.get(), out.used, error)) write_failed(out, error);
  out.used = 0;
}

void pm_flush_quietly(OutStream& out) {
  if (out.failed || out.used == 0) return;
  int error = 0;
  if (!write_all(out.fd, out.buffer.get(), out.used, error)) out.failed = true;
  out.used = 0;
}

void pm_close(OutStream& out) {
  pm_flush(out);
  if (out.fd >= 0 && ::close(out.fd) != 0 && errno != EINTR) write_failed(out, errno);
  out.fd = -1;
}

}  // namespace varnik
