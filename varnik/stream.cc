#include "varnik/stream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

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

// How much one read may ask for, with `room` bytes free in the buffer:
// `needed`, which the caller will certainly consume, whatever the fetch
// limit says, and beyond it as far as the limit allows.
std::size_t read_size(const InStream& in, std::size_t needed, std::size_t room) {
  const std::uint64_t spare = in.fetch_limit > in.fetched ? in.fetch_limit - in.fetched : 0;
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(room, std::max<std::uint64_t>(needed, spare)));
}

// Refills the empty buffer with at least one byte when the input has one.
bool refill(InStream& in, std::size_t needed) {
  in.pos = 0;
  in.end = read_some(in, in.buffer.get(), read_size(in, needed, kInputBlock));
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
  if (S_ISREG(info.st_mode)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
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

std::size_t pm_read_view(InStream& in, std::size_t n, std::uint8_t* scratch,
                         const std::uint8_t** view) {
  if (n > kViewLimit) {
    *view = scratch;
    return pm_read(in, scratch, n);
  }
  if (in.end - in.pos < n) {
    // Moves the few bytes left to the front, so the view is contiguous.
    const std::size_t left = in.end - in.pos;
    std::memmove(in.buffer.get(), in.buffer.get() + in.pos, left);
    in.pos = 0;
    in.end = left;
    while (in.end < n) {
      const std::size_t got =
          read_some(in, in.buffer.get() + in.end, read_size(in, n - in.end, kInputBlock - in.end));
      if (got == 0) break;
      in.end += got;
    }
  }
  const std::size_t got = std::min(n, in.end - in.pos);
  *view = in.buffer.get() + in.pos;
  in.pos += got;
  return got;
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

WholeInput::WholeInput(WholeInput&& other) noexcept { *this = std::move(other); }

WholeInput& WholeInput::operator=(WholeInput&& other) noexcept {
  if (this != &other) {
    release();
    base_ = std::exchange(other.base_, nullptr);
    length_ = other.length_;
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

WholeInput::~WholeInput() { release(); }

void WholeInput::release() {
  if (base_ == nullptr) return;
  if (length_ > 0) {
    ::munmap(base_, length_);
  } else {
    std::free(base_);
  }
  base_ = nullptr;
}

WholeInput WholeInput::from_heap(std::uint8_t* heap, std::uint64_t size) {
  WholeInput whole;
  whole.base_ = heap;
  whole.data_ = heap;
  whole.size_ = size;
  return whole;
}

WholeInput WholeInput::from_mapping(void* base, std::size_t length, std::size_t skip,
                                    std::uint64_t size) {
  WholeInput whole;
  whole.base_ = base;
  whole.length_ = length;
  whole.data_ = static_cast<const std::uint8_t*>(base) + skip;
  whole.size_ = size;
  return whole;
}

namespace {

// A mapped file that shrinks under the run turns the next access into SIGBUS;
// that ends the run like any other failure instead of as a crash. Only
// async-signal-safe calls here: the message is made when the file is mapped.
std::string shrink_message;

void on_bus_error(int /*signal*/) {
  pm_flush_quietly(pm_stdout());
  [[maybe_unused]] const ssize_t ignored =
      ::write(STDERR_FILENO, shrink_message.data(), shrink_message.size());
  ::_exit(1);
}

// Maps the rest of a regular file read-only; an empty result when mapping is
// not possible, so the caller reads it instead.
WholeInput map_rest(InStream& in, const struct stat& info) {
  const off_t at = ::lseek(in.fd, 0, SEEK_CUR);
  if (at < 0 || at >= info.st_size) return {};
  const auto page = static_cast<off_t>(::sysconf(_SC_PAGESIZE));
  const off_t start = at - at % page;
  const auto length = static_cast<std::size_t>(info.st_size - start);
  void* base = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, in.fd, start);
  if (base == MAP_FAILED) return {};
  shrink_message = std::string(pm_progname()) + ": '" + pm_one_line(in.name) +
                   "' became shorter while it was being read\n";
  struct sigaction action {};
  action.sa_handler = on_bus_error;
  ::sigaction(SIGBUS, &action, nullptr);
  // The bytes count as read, as they would after reading them: a process
  // sharing the descriptor carries on after them.
  ::lseek(in.fd, info.st_size, SEEK_SET);
  in.fetched += static_cast<std::uint64_t>(info.st_size - at);
  return WholeInput::from_mapping(base, length, static_cast<std::size_t>(at - start),
                                  static_cast<std::uint64_t>(info.st_size - at));
}

// Reads to the end into one heap buffer that grows geometrically; large
// blocks grow in place (the allocator remaps them), so there is no copy.
WholeInput read_rest(InStream& in, std::size_t capacity) {
  capacity = std::max<std::size_t>(capacity, 1 << 20);
  auto* heap = static_cast<std::uint8_t*>(std::malloc(capacity));
  std::size_t size = 0;
  for (;;) {
    if (heap == nullptr) {
      pm_error("out of memory reading '%s' (%zu bytes so far)", in.name.c_str(), size);
    }
    if (size == capacity) {
      capacity = capacity > SIZE_MAX / 2 ? SIZE_MAX : capacity * 2;
      auto* grown = static_cast<std::uint8_t*>(std::realloc(heap, capacity));
      if (grown == nullptr) std::free(heap);
      heap = grown;
      continue;
    }
    const std::size_t got = pm_read(in, heap + size, capacity - size);
    size += got;
    if (got == 0) break;
  }
  if (in.error != 0) {
    std::free(heap);
    pm_error("error reading '%s': %s", in.name.c_str(), std::strerror(in.error));
  }
  return WholeInput::from_heap(heap, size);
}

}  // namespace

WholeInput pm_read_unknown_size(InStream& in) {
  struct stat info {};
  const bool regular = in.pos == in.end && ::fstat(in.fd, &info) == 0 && S_ISREG(info.st_mode);
  if (regular) {
    WholeInput mapped = map_rest(in, info);
    if (mapped.data() != nullptr) return mapped;
  }
  // A regular file's size is the first guess; some (as under /proc) say 0.
  const std::size_t guess = regular ? static_cast<std::size_t>(info.st_size) + 1 : 0;
  return read_rest(in, guess);
}

void pm_close(InStream& in) {
  const int fd = in.owned.release();
  if (fd >= 0 && ::close(fd) != 0) {
    pm_error("error closing '%s': %s", in.name.c_str(), std::strerror(errno));
  }
  in.fd = -1;
}

namespace {

// The largest pipe an unprivileged process may ask for.
std::size_t pipe_max_size() {
  const OwnedFd fd(::open("/proc/sys/fs/pipe-max-size", O_RDONLY | O_CLOEXEC));
  char text[32] = {};
  if (fd.get() < 0 || ::read(fd.get(), text, sizeof text - 1) <= 0) return 1024 * 1024;
  return static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
}

// Fewer, larger writes into a larger pipe let writer and reader each run
// longer between switches. A refusal keeps the pipe as it is.
std::size_t output_capacity(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return kOutputBlock;
  const std::size_t wanted = std::min(pipe_max_size(), kLargestOutputBlock);
  int size = ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(wanted));
  if (size < 0) size = ::fcntl(fd, F_GETPIPE_SZ);
  return std::clamp(size > 0 ? static_cast<std::size_t>(size) : 0, kOutputBlock,
                    kLargestOutputBlock);
}

}  // namespace

OutStream pm_openw_fd(int fd, const char* name) {
  OutStream out;
  out.fd = fd;
  out.name = name;
  out.capacity = output_capacity(fd);
  out.buffer = std::make_unique<std::uint8_t[]>(out.capacity);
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
