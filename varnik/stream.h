// Byte streams over file descriptors: input read in blocks, with read-ahead
// that a caller can bound so that nothing past the data it owes is consumed;
// an input held for access in any order; and a buffered output whose every
// write failure ends the run with a message. Each stream keeps its own
// counts and positions; callers see only the operations below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "varnik/memory.h"
#include "varnik/message.h"

namespace varnik {

// Size of an input stream's block buffer, and the largest read-ahead.
inline constexpr std::size_t kInputBlock = 128 * 1024;
// Size of an output stream's buffer: the size of each write.
inline constexpr std::size_t kOutputBlock = 128 * 1024;
// What an output pipe is enlarged to for a large image: four times the
// default, beyond which the benchmark shows no gain.
inline constexpr std::size_t kOutputPipe = 256 * 1024;
// How much of an image goes out before its pipe is enlarged: below this the
// benchmark shows no gain, and a batch of small images leaves its user's
// allowance of pipe memory alone.
inline constexpr std::uint64_t kPipeWorthEnlarging = 1024 * 1024;

// Owns a file descriptor and closes it when destroyed.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd();
  int get() const { return fd_; }
  int release();

 private:
  int fd_ = -1;
};

struct InState;
struct OutState;
struct WholeState;

// An input stream. Reads deliver bytes in order; a read that comes back short
// has met the end of the input or a read error (pm_read_error tells which).
class InStream {
 public:
  InStream();
  explicit InStream(std::unique_ptr<InState> state);
  InStream(InStream&&) noexcept;
  InStream& operator=(InStream&&) noexcept;
  ~InStream();
  // For the library's own code, which keeps the stream's bookkeeping.
  InState& state() const { return *state_; }

 private:
  std::unique_ptr<InState> state_;
};

// A buffered output stream.
class OutStream {
 public:
  OutStream();
  explicit OutStream(std::unique_ptr<OutState> state);
  OutStream(OutStream&&) noexcept;
  OutStream& operator=(OutStream&&) noexcept;
  ~OutStream();
  // For the library's own code, which keeps the stream's bookkeeping.
  OutState& state() const { return *state_; }

 private:
  std::unique_ptr<OutState> state_;
};

// Opens a file for reading, or standard input for "-"; a file that cannot be
// opened, or is a directory, ends the run with its name and the reason.
InStream pm_openr(const char* name);

// Makes an input stream of an open descriptor, closed with the stream when
// `take_ownership` is set; one that is closed or a directory ends the run.
InStream pm_openr_fd(int fd, const char* name, bool take_ownership);

// The input as messages name it: 'file', or standard input.
std::string pm_input_name(const InStream& in);

// Reads up to n bytes into dst and returns how many arrived: n, or fewer at
// the end of the input or on a read error.
std::size_t pm_read(InStream& in, void* dst, std::size_t n);

// Reads up to n bytes and returns how many arrived, as pm_read, pointing
// *view at them: inside the stream's buffer when n is at most kViewLimit,
// else in `scratch`, which must then hold n bytes. The view lasts until the
// next read.
inline constexpr std::size_t kViewLimit = kInputBlock / 2;
std::size_t pm_read_view(InStream& in, std::size_t n, std::uint8_t* scratch,
                         const std::uint8_t** view);

// Reads and discards up to n bytes and returns how many were discarded.
std::uint64_t pm_skip(InStream& in, std::uint64_t n);

// The errno of the read that ended the input early, or 0 at a true end.
int pm_read_error(const InStream& in);

// Bounds read-ahead: from now on the descriptor is read no further than
// `bytes` past what has been consumed, except to give a read what it asks
// for, so that a descriptor shared with a later command is left exactly
// after the data the caller owes. Unbounded until this is called.
void pm_bound_read_ahead(InStream& in, std::uint64_t bytes);

// Moves the read-ahead bound `bytes` further on.
void pm_extend_read_ahead(InStream& in, std::uint64_t bytes);

// How far past the bytes already taken from the descriptor the bound still
// lets read-ahead go (the largest value when it is unbounded).
std::uint64_t pm_read_ahead_room(const InStream& in);

// Closes an input stream.
void pm_close(InStream& in);

// Which way an input held whole is mostly visited, so that its blocks are
// read in that order.
enum class Visit { Forward, Backward };

// An input held for access in any order: a regular file is read where it is
// asked for, a block at a time, and anything else is held in memory.
class WholeInput {
 public:
  WholeInput();
  WholeInput(WholeInput&&) noexcept;
  WholeInput& operator=(WholeInput&&) noexcept;
  ~WholeInput();
  // The bytes there are.
  std::uint64_t size() const;

  // For the library's own code.
  explicit WholeInput(std::unique_ptr<WholeState> state);
  WholeState& state() const { return *state_; }

 private:
  std::unique_ptr<WholeState> state_;
};

// Reads no more than this: the input to its end.
inline constexpr std::uint64_t kToTheEnd = std::numeric_limits<std::uint64_t>::max();

// Takes up to `limit` bytes of the input, from its position on, for access in
// any order. A regular file whose last byte is where its size says is left
// in place and read on demand; anything else (a pipe, a terminal, a file
// whose size cannot be trusted, as under /proc or /sys) is read into memory
// now, no further than `limit`. Either way the taken bytes count as read: a
// descriptor shared with a later command is left after them. A read error,
// or memory that cannot be had, ends the run with a message.
WholeInput pm_read_unknown_size(InStream& in, std::uint64_t limit = kToTheEnd);

// The n bytes at `offset` (offset + n at most size()), valid until the next
// call; the next calls are expected to go the way `visit` says. A file that
// no longer holds them, or a read error, ends the run with a message.
const std::uint8_t* pm_whole_view(WholeInput& whole, std::uint64_t offset, std::size_t n,
                                  Visit visit);

// The first bytes of an input, its last bytes past those, and the length of
// all of it.
struct InputHead {
  Buffer<std::uint8_t> bytes;
  std::size_t kept = 0;    // bytes in `bytes`
  std::uint64_t size = 0;  // the whole input's length, from its position on
  // Whether the input ended within the bound it was read to; when not,
  // `size` is only how far it was read.
  bool ended = true;
  Buffer<std::uint8_t> tail;  // the last tail_kept bytes read, all past the first `kept`
  std::size_t tail_kept = 0;
};

// Reads up to `keep` bytes of the input and learns its whole length: a
// regular file whose last byte is where its size says is read no further;
// anything else (a pipe, a device) is read to its end, but no further than
// `bound` bytes past its position, keeping only the first `keep` bytes and
// the last `tail_keep` of the rest. A read error, or memory that cannot be
// had, ends the run with a message.
InputHead pm_read_head(InStream& in, std::size_t keep, std::uint64_t bound = kToTheEnd,
                       std::size_t tail_keep = 0);

// Whether pm_read_head leaves the input where it lies and reads only what
// it keeps (a regular file whose size holds), so that pm_reread_head can
// take more of it later; anything else is read to its end at once.
bool pm_input_in_place(const InStream& in);

// For a head that pm_read_head took of an input read in place: its first
// `keep` bytes, read again in place of the ones kept. A read error, or
// memory that cannot be had, ends the run with a message.
void pm_reread_head(InStream& in, InputHead& head, std::size_t keep);

// Whether the input is a terminal.
bool pm_input_is_terminal(const InStream& in);

// Whether the open descriptor `fd` is the input's own file (the same device
// and inode), as when an output would overwrite what is being read.
bool pm_is_input_file(const InStream& in, int fd);

// Makes an output stream on an open descriptor, which pm_close closes.
OutStream pm_openw_fd(int fd, const char* name);

// The output stream on standard output, which every program writes its
// result to and names alike in its messages.
OutStream pm_openw_stdout();

// Appends n bytes; a write failure ends the run with a message.
void pm_write(OutStream& out, const void* data, std::size_t n);

// Room for at least `at_least` bytes (at most kOutputBlock) at the end of the
// buffered output, writing out what is buffered when there is less; returns
// where they go and sets *room to how many fit. pm_commit adds what was put.
std::uint8_t* pm_reserve(OutStream& out, std::size_t at_least, std::size_t* room);
void pm_commit(OutStream& out, std::size_t n);

// Marks the output as carrying an image: once more than kPipeWorthEnlarging
// bytes have gone out and more follow, an output pipe is enlarged to
// kOutputPipe, once; never shrunk, and kept as it is when the system refuses.
void pm_prepare_pipe(OutStream& out);

// Writes out the buffered bytes; a failure ends the run with a message.
void pm_flush(OutStream& out);

// Flushes and closes an output stream; any failure, including a late one that
// only close reports, ends the run with a message.
void pm_close(OutStream& out);

// While it lives, a failed run hands on what `out` was given before it ends,
// so that what was written before a failure stays written.
class FlushOnFailure {
 public:
  explicit FlushOnFailure(OutStream& out);
  ~FlushOnFailure();
  FlushOnFailure(const FlushOnFailure&) = delete;
  FlushOnFailure& operator=(const FlushOnFailure&) = delete;

 private:
  FailureHook previous_;
};

}  // namespace varnik
