#include "varnik/stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "varnik/message.h"
#include "varnik/saturating.h"
#include "varnik/stream_state.h"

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

InStream::InStream() : state_(std::make_unique<InState>()) {}
InStream::InStream(std::unique_ptr<InState> state) : state_(std::move(state)) {}
InStream::InStream(InStream&&) noexcept = default;
InStream& InStream::operator=(InStream&&) noexcept = default;
InStream::~InStream() = default;

OutStream::OutStream() : state_(std::make_unique<OutState>()) {}
OutStream::OutStream(std::unique_ptr<OutState> state) : state_(std::move(state)) {}
OutStream::OutStream(OutStream&&) noexcept = default;
OutStream& OutStream::operator=(OutStream&&) noexcept = default;
OutStream::~OutStream() = default;

namespace {

// Whether a failed call only has to be made again: a signal interrupted it,
// or the descriptor is non-blocking (as a parent process or a terminal
// multiplexer may leave a shared one) and not ready, in which case this
// waits until it is.
bool retry_after(int error, int fd, short ready) {
  if (error == EINTR) return true;
  if (error != EAGAIN && error != EWOULDBLOCK) return false;
  pollfd wanted{fd, ready, 0};
  while (::poll(&wanted, 1, -1) < 0 && errno == EINTR) {
  }
  return true;
}

// One read(2), retried when it only has to be made again; records an error.
std::size_t read_some(InState& in, std::uint8_t* dst, std::size_t n) {
  if (in.at_end || n == 0) return 0;
  for (;;) {
    const ssize_t got = ::read(in.fd, dst, n);
    if (got > 0) {
      in.fetched += static_cast<std::uint64_t>(got);
      return static_cast<std::size_t>(got);
    }
    if (got < 0 && retry_after(errno, in.fd, POLLIN)) continue;
    if (got < 0) in.error = errno;
    in.at_end = true;
    return 0;
  }
}

// How much one read may ask for, with `room` bytes free in the buffer:
// `needed`, which the caller will certainly consume, whatever the fetch
// limit says, and beyond it as far as the limit allows.
std::size_t read_size(const InState& in, std::size_t needed, std::size_t room) {
  const std::uint64_t spare = in.fetch_limit > in.fetched ? in.fetch_limit - in.fetched : 0;
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(room, std::max<std::uint64_t>(needed, spare)));
}

// Refills the empty buffer with at least one byte when the input has one.
bool refill(InState& in, std::size_t needed) {
  in.pos = 0;
  in.end = read_some(in, in.buffer.get(), read_size(in, needed, kInputBlock));
  return in.end > 0;
}

// The input as messages name it.
std::string described(const InState& in) { return in.is_stdin ? in.name : "'" + in.name + "'"; }

// Bytes consumed by the stream's reader so far.
std::uint64_t consumed(const InState& in) { return in.fetched - (in.end - in.pos); }

// Writes all n bytes or reports why not; never ends the run.
bool write_all(int fd, const std::uint8_t* data, std::size_t n, int& error) {
  while (n > 0) {
    const ssize_t written = ::write(fd, data, n);
    if (written < 0 && retry_after(errno, fd, POLLOUT)) continue;
    if (written <= 0) {
      error = written < 0 ? errno : EIO;
      return false;
    }
    data += written;
    n -= static_cast<std::size_t>(written);
  }
  return true;
}

[[noreturn]] void write_failed(OutState& out, int error) {
  // Marked first: the way out of the run flushes again and must not retry.
  out.failed = true;
  out.used = 0;
  pm_error("error writing %s: %s", out.name.c_str(), std::strerror(error));
}

}  // namespace

InStream pm_openr_fd(int fd, const char* name, bool take_ownership) {
  auto state = std::make_unique<InState>();
  InState& in = *state;
  if (take_ownership) in.owned = OwnedFd(fd);
  in.fd = fd;
  in.name = name;
  in.is_stdin = fd == STDIN_FILENO && !take_ownership;
  // Refused now rather than at the first read, so nothing is written yet.
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    pm_error("cannot read %s: %s", described(in).c_str(), std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) {
    pm_error("cannot read %s: %s", described(in).c_str(), std::strerror(EISDIR));
  }
  if (S_ISREG(info.st_mode)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  in.buffer = pm_alloc_buffer<std::uint8_t>(kInputBlock);
  if (!in.buffer) pm_error("out of memory for an input buffer of %zu bytes", kInputBlock);
  return InStream(std::move(state));
}

InStream pm_openr(const char* name) {
  if (std::strcmp(name, "-") == 0) return pm_openr_fd(STDIN_FILENO, "standard input", false);
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) pm_error("cannot open '%s': %s", name, std::strerror(errno));
  return pm_openr_fd(fd, name, true);
}

std::string pm_input_name(const InStream& stream) { return described(stream.state()); }

std::size_t pm_read(InStream& stream, void* dst, std::size_t n) {
  InState& in = stream.state();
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

std::size_t pm_read_view(InStream& stream, std::size_t n, std::uint8_t* scratch,
                         const std::uint8_t** view) {
  if (n > kViewLimit) {
    *view = scratch;
    return pm_read(stream, scratch, n);
  }
  InState& in = stream.state();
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

std::uint64_t pm_skip(InStream& stream, std::uint64_t n) {
  InState& in = stream.state();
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

int pm_read_error(const InStream& stream) { return stream.state().error; }

void pm_bound_read_ahead(InStream& stream, std::uint64_t bytes) {
  InState& in = stream.state();
  in.fetch_limit = saturating_add(consumed(in), bytes);
}

void pm_extend_read_ahead(InStream& stream, std::uint64_t bytes) {
  InState& in = stream.state();
  in.fetch_limit = saturating_add(in.fetch_limit, bytes);
}

std::uint64_t pm_read_ahead_room(const InStream& stream) {
  const InState& in = stream.state();
  if (in.fetch_limit == UINT64_MAX) return UINT64_MAX;
  return in.fetch_limit > in.fetched ? in.fetch_limit - in.fetched : 0;
}

void pm_close(InStream& stream) {
  InState& in = stream.state();
  const int fd = in.owned.release();
  if (fd >= 0 && ::close(fd) != 0) {
    pm_error("error closing '%s': %s", in.name.c_str(), std::strerror(errno));
  }
  in.fd = -1;
}

// A whole input is either a file read where asked, through `block`, or the
// bytes themselves in `heap`.
struct WholeState {
  const InState* in = nullptr;  // for messages, and the descriptor of a file
  std::uint64_t size = 0;
  // A file: where the taken bytes begin, and the block last read.
  bool positional = false;
  std::uint64_t start = 0;
  Buffer<std::uint8_t> block;
  std::size_t block_capacity = 0;
  std::uint64_t block_offset = 0;
  std::size_t block_size = 0;
  // Anything else: every byte, from malloc.
  std::uint8_t* heap = nullptr;

  ~WholeState() { std::free(heap); }
};

WholeInput::WholeInput() : state_(std::make_unique<WholeState>()) {}
WholeInput::WholeInput(std::unique_ptr<WholeState> state) : state_(std::move(state)) {}
WholeInput::WholeInput(WholeInput&&) noexcept = default;
WholeInput& WholeInput::operator=(WholeInput&&) noexcept = default;
WholeInput::~WholeInput() = default;
std::uint64_t WholeInput::size() const { return state_->size; }

namespace {

// The smallest block read from a file held whole: large enough that a disk
// sees long reads whichever way the rows are visited.
constexpr std::size_t kWholeBlock = 1024 * 1024;

// One pread(2) of up to n bytes, retried when a signal interrupts it;
// -1 with errno on an error.
ssize_t read_at(int fd, std::uint8_t* dst, std::size_t n, std::uint64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, dst, n, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Whether a regular file really ends where its size says: its last byte is
// there and nothing follows it. Files under /proc and /sys report sizes (0,
// 4096) that have nothing to do with what they hold.
bool size_is_true(int fd, std::uint64_t at, std::uint64_t size) {
  std::uint8_t byte = 0;
  if (size > at && read_at(fd, &byte, 1, size - 1) != 1) return false;
  return read_at(fd, &byte, 1, std::max(size, at)) == 0;
}

// Reads into one heap buffer that grows geometrically, up to `limit` bytes
// or the end of the input; large blocks grow in place (the allocator remaps
// them), so there is no copy.
WholeInput read_into_memory(InStream& stream, std::uint64_t limit, std::size_t guess) {
  InState& in = stream.state();
  auto state = std::make_unique<WholeState>();
  state->in = &in;
  // Nothing past the limit is taken from the descriptor, so an endless input
  // ends and a shared one is left right after the bytes taken.
  if (limit != kToTheEnd) pm_bound_read_ahead(stream, limit);
  std::size_t capacity = static_cast<std::size_t>(
      std::min<std::uint64_t>(limit, std::max<std::size_t>(guess, 1 << 20)));
  std::size_t size = 0;
  state->heap = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(capacity, 1)));
  for (;;) {
    if (state->heap == nullptr) {
      pm_error("out of memory reading %s (%zu bytes so far)", pm_input_name(stream).c_str(), size);
    }
    if (size == limit) break;
    if (size == capacity) {
      capacity = static_cast<std::size_t>(
          std::min<std::uint64_t>(limit, capacity > SIZE_MAX / 2 ? SIZE_MAX : capacity * 2));
      auto* grown = static_cast<std::uint8_t*>(std::realloc(state->heap, capacity));
      if (grown == nullptr) std::free(state->heap);
      state->heap = grown;
      continue;
    }
    const std::size_t got = pm_read(stream, state->heap + size, capacity - size);
    size += got;
    if (got == 0) break;
  }
  if (in.error != 0) {
    pm_error("error reading %s: %s", pm_input_name(stream).c_str(), std::strerror(in.error));
  }
  state->size = size;
  return WholeInput(std::move(state));
}

[[noreturn]] void whole_read_failed(const WholeState& whole, int error) {
  const std::string name = described(*whole.in);
  if (error == 0) pm_error("%s became shorter while it was being read", name.c_str());
  pm_error("error reading %s: %s", name.c_str(), std::strerror(error));
}

// Reads the block of the file that holds [offset, offset + n), placed for
// visits in the direction given.
void read_block(WholeState& whole, std::uint64_t offset, std::size_t n, Visit visit) {
  if (whole.block_capacity < n || !whole.block) {
    whole.block_capacity = std::max(n, kWholeBlock);
    whole.block = pm_alloc_buffer<std::uint8_t>(whole.block_capacity);
    if (!whole.block) {
      pm_error("out of memory allocating a block of %zu bytes", whole.block_capacity);
    }
  }
  const std::uint64_t span = std::min<std::uint64_t>(whole.block_capacity, whole.size);
  std::uint64_t first = offset;
  if (visit == Visit::Backward) first = offset + n > span ? offset + n - span : 0;
  if (first + span > whole.size) first = whole.size - span;
  const auto length = static_cast<std::size_t>(span);
  std::size_t got = 0;
  while (got < length) {
    const ssize_t more =
        read_at(whole.in->fd, whole.block.get() + got, length - got, whole.start + first + got);
    if (more < 0) whole_read_failed(whole, errno);
    if (more == 0) whole_read_failed(whole, 0);
    got += static_cast<std::size_t>(more);
  }
  whole.block_offset = first;
  whole.block_size = length;
}

// What a regular file holds from the stream's position on: `in_place` when
// its size can be trusted, so that it can be read where asked; else only a
// first guess at its length for reading it into memory.
struct FileExtent {
  bool in_place = false;
  std::uint64_t start = 0;
  std::uint64_t size = 0;
  std::size_t guess = 0;
};

FileExtent file_extent(const InState& in) {
  FileExtent extent;
  struct stat info {};
  const bool regular = in.pos == in.end && ::fstat(in.fd, &info) == 0 && S_ISREG(info.st_mode);
  const off_t at = regular ? ::lseek(in.fd, 0, SEEK_CUR) : -1;
  if (at < 0) return extent;
  extent.start = static_cast<std::uint64_t>(at);
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size_is_true(in.fd, extent.start, size)) {
    extent.in_place = true;
    extent.size = size > extent.start ? size - extent.start : 0;
  } else if (size > extent.start) {
    // However untrue, the size is the first guess, but never a large one: a
    // sparse file's size may be far beyond what memory holds.
    extent.guess = static_cast<std::size_t>(std::min<std::uint64_t>(size - extent.start, 64 << 20));
  }
  return extent;
}

// Takes up to `limit` bytes of a file whose size holds, read where asked.
// They count as read, as they would after reading them: a process sharing
// the descriptor carries on after them.
WholeInput take_in_place(InStream& stream, const FileExtent& extent, std::uint64_t limit) {
  InState& in = stream.state();
  auto state = std::make_unique<WholeState>();
  state->in = &in;
  state->positional = true;
  state->start = extent.start;
  state->size = std::min(extent.size, limit);
  if (::lseek(in.fd, static_cast<off_t>(extent.start + state->size), SEEK_SET) < 0) {
    pm_error("cannot read %s: %s", pm_input_name(stream).c_str(), std::strerror(errno));
  }
  in.fetched += state->size;
  return WholeInput(std::move(state));
}

}  // namespace

WholeInput pm_read_unknown_size(InStream& stream, std::uint64_t limit) {
  const FileExtent extent = file_extent(stream.state());
  if (extent.in_place) return take_in_place(stream, extent, limit);
  return read_into_memory(stream, limit, extent.guess + 1);
}

const std::uint8_t* pm_whole_view(WholeInput& input, std::uint64_t offset, std::size_t n,
                                  Visit visit) {
  WholeState& whole = input.state();
  if (!whole.positional) return whole.heap + offset;
  if (offset < whole.block_offset || offset + n > whole.block_offset + whole.block_size ||
      !whole.block) {
    read_block(whole, offset, n, visit);
  }
  return whole.block.get() + (offset - whole.block_offset);
}

namespace {

// Reads up to `limit` bytes more of the input, keeping the last `keep` of them
// in head.tail, and returns how many there were.
std::uint64_t read_keeping_tail(InStream& stream, InputHead& head, std::uint64_t limit,
                                std::size_t keep) {
  if (keep == 0) return pm_skip(stream, limit);
  // Twice the tail, so that the last `keep` bytes move to the front once a
  // tail's worth has been read, not once a read.
  if (keep > SIZE_MAX / 2) pm_error("out of memory for %zu bytes of input", keep);
  Buffer<std::uint8_t> ring = pm_alloc_buffer<std::uint8_t>(2 * keep);
  if (!ring) pm_error("out of memory for %zu bytes of input", 2 * keep);
  std::uint64_t total = 0;
  std::size_t used = 0;
  for (;;) {
    if (used == 2 * keep) {
      std::memmove(ring.get(), ring.get() + keep, keep);
      used = keep;
    }
    const auto asked =
        static_cast<std::size_t>(std::min<std::uint64_t>(2 * keep - used, limit - total));
    const std::size_t got = pm_read(stream, ring.get() + used, asked);
    used += got;
    total += got;
    if (got < asked || total == limit) break;
  }
  head.tail_kept = std::min(used, keep);
  if (head.tail_kept < used) std::memmove(ring.get(), ring.get() + used - keep, keep);
  head.tail = std::move(ring);
  return total;
}

}  // namespace

InputHead pm_read_head(InStream& stream, std::size_t keep, std::uint64_t bound,
                       std::size_t tail_keep) {
  InputHead head;
  head.bytes = pm_alloc_buffer<std::uint8_t>(keep);
  if (!head.bytes) pm_error("out of memory for %zu bytes of input", keep);
  InState& in = stream.state();
  const FileExtent extent = file_extent(in);
  if (extent.in_place) {
    // Only the head and the tail are read; the rest counts as read, as the
    // whole would.
    WholeInput whole = take_in_place(stream, extent, kToTheEnd);
    head.size = whole.size();
    // n bytes of the file from `from` on, a block at a time.
    auto copy = [&whole](std::uint8_t* dst, std::uint64_t from, std::size_t n) {
      for (std::size_t done = 0; done < n;) {
        const std::size_t part = std::min(n - done, kWholeBlock);
        std::memcpy(dst + done, pm_whole_view(whole, from + done, part, Visit::Forward), part);
        done += part;
      }
    };
    head.kept = static_cast<std::size_t>(std::min<std::uint64_t>(keep, head.size));
    copy(head.bytes.get(), 0, head.kept);
    head.tail_kept =
        static_cast<std::size_t>(std::min<std::uint64_t>(tail_keep, head.size - head.kept));
    head.tail = pm_alloc_buffer<std::uint8_t>(head.tail_kept);
    if (!head.tail) pm_error("out of memory for %zu bytes of input", head.tail_kept);
    copy(head.tail.get(), head.size - head.tail_kept, head.tail_kept);
    return head;
  }
  head.kept = pm_read(stream, head.bytes.get(), keep);
  // One byte past the bound tells an input that ends at the bound from one
  // that goes on.
  const std::uint64_t rest = bound > head.kept ? bound - head.kept : 0;
  head.size = head.kept + read_keeping_tail(stream, head, saturating_add(rest, 1), tail_keep);
  if (in.error != 0) {
    pm_error("error reading %s: %s", described(in).c_str(), std::strerror(in.error));
  }
  head.ended = head.size <= bound;
  return head;
}

bool pm_input_in_place(const InStream& stream) { return file_extent(stream.state()).in_place; }

void pm_reread_head(InStream& stream, InputHead& head, std::size_t keep) {
  InState& in = stream.state();
  // pm_read_head left the descriptor after the input's last byte.
  const off_t end = ::lseek(in.fd, 0, SEEK_CUR);
  if (end < 0 || static_cast<std::uint64_t>(end) < head.size) {
    pm_error("cannot read %s: %s", described(in).c_str(), std::strerror(end < 0 ? errno : ESPIPE));
  }
  const std::uint64_t start = static_cast<std::uint64_t>(end) - head.size;
  const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(keep, head.size));
  Buffer<std::uint8_t> bytes = pm_alloc_buffer<std::uint8_t>(keep);
  if (!bytes) pm_error("out of memory for %zu bytes of input", keep);
  for (std::size_t done = 0; done < kept;) {
    const ssize_t got = read_at(in.fd, bytes.get() + done, kept - done, start + done);
    if (got < 0) pm_error("error reading %s: %s", described(in).c_str(), std::strerror(errno));
    if (got == 0) pm_error("%s became shorter while it was being read", described(in).c_str());
    done += static_cast<std::size_t>(got);
  }
  head.bytes = std::move(bytes);
  head.kept = kept;
}

bool pm_input_is_terminal(const InStream& stream) { return ::isatty(stream.state().fd) == 1; }

bool pm_is_input_file(const InStream& stream, int fd) {
  struct stat input {};
  struct stat other {};
  return ::fstat(stream.state().fd, &input) == 0 && ::fstat(fd, &other) == 0 &&
         input.st_dev == other.st_dev && input.st_ino == other.st_ino;
}

namespace {

void flush_quietly(void* context) {
  OutState& out = *static_cast<OutState*>(context);
  if (out.failed || out.used == 0) return;
  int error = 0;
  if (!write_all(out.fd, out.buffer.get(), out.used, error)) out.failed = true;
  out.used = 0;
}

}  // namespace

OutStream pm_openw_fd(int fd, const char* name) {
  auto state = std::make_unique<OutState>();
  state->fd = fd;
  state->name = name;
  state->buffer = pm_alloc_buffer<std::uint8_t>(kOutputBlock);
  if (!state->buffer) pm_error("out of memory for an output buffer of %zu bytes", kOutputBlock);
  return OutStream(std::move(state));
}

OutStream pm_openw_stdout() { return pm_openw_fd(STDOUT_FILENO, "standard output"); }

void pm_write(OutStream& stream, const void* data, std::size_t n) {
  OutState& out = stream.state();
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    if (out.used == kOutputBlock) pm_flush(stream);
    const std::size_t take = std::min(n, kOutputBlock - out.used);
    std::memcpy(out.buffer.get() + out.used, bytes, take);
    out.used += take;
    bytes += take;
    n -= take;
  }
}

std::uint8_t* pm_reserve(OutStream& stream, std::size_t at_least, std::size_t* room) {
  OutState& out = stream.state();
  if (kOutputBlock - out.used < at_least) pm_flush(stream);
  *room = kOutputBlock - out.used;
  return out.buffer.get() + out.used;
}

void pm_commit(OutStream& stream, std::size_t n) { stream.state().used += n; }

void pm_prepare_pipe(OutStream& stream) { stream.state().image = true; }

namespace {

// A larger pipe lets writer and reader each run longer between switches,
// but every enlarged pipe counts against its user's allowance of pipe
// memory (64 MiB by default), and once that is spent every new pipe of the
// user, in any program, is left small: only for an image large enough to
// gain, and never smaller.
void enlarge_pipe(OutState& out) {
  out.pipe_looked_at = true;
  struct stat info {};
  if (::fstat(out.fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
  const int size = ::fcntl(out.fd, F_GETPIPE_SZ);
  if (size < 0 || static_cast<std::size_t>(size) >= kOutputPipe) return;
  ::fcntl(out.fd, F_SETPIPE_SZ, static_cast<int>(kOutputPipe));
}

// Writes out the buffered bytes; `more_follow` unless the stream is closing.
void flush_buffer(OutState& out, bool more_follow) {
  if (out.failed) return;
  if (out.image && more_follow && !out.pipe_looked_at &&
      out.flushed + out.used > kPipeWorthEnlarging) {
    enlarge_pipe(out);
  }
  int error = 0;
  if (!write_all(out.fd, out.buffer.get(), out.used, error)) write_failed(out, error);
  out.flushed += out.used;
  out.used = 0;
}

}  // namespace

void pm_flush(OutStream& stream) { flush_buffer(stream.state(), true); }

void pm_close(OutStream& stream) {
  OutState& out = stream.state();
  flush_buffer(out, false);
  if (out.fd >= 0 && ::close(out.fd) != 0 && errno != EINTR) write_failed(out, errno);
  out.fd = -1;
}

FlushOnFailure::FlushOnFailure(OutStream& out)
    : previous_(pm_set_failure_hook({flush_quietly, &out.state()})) {}

FlushOnFailure::~FlushOnFailure() { pm_set_failure_hook(previous_); }

}  // namespace varnik
