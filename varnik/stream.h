// Byte streams over file descriptors: input with a read-ahead that a caller
// can cap, so that nothing past the data it owes is consumed, and a buffered
// standard output whose every write failure ends the run with a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace varnik {

// Size of an input stream's block buffer, and the largest read-ahead.
inline constexpr std::size_t kInputBlock = 128 * 1024;
// Size of an output stream's buffer; on a pipe it is the pipe's size, which is
// enlarged as far as the system allows, up to kLargestOutputBlock.
inline constexpr std::size_t kOutputBlock = 256 * 1024;
inline constexpr std::size_t kLargestOutputBlock = 4 * 1024 * 1024;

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

// An input stream. Reads deliver bytes in order; a read that comes back short
// has met the end of the input or a read error (then `error` is set).
struct InStream {
  OwnedFd owned;  // empty for standard input, which is not ours to close
  int fd = -1;
  std::string name;  // for messages: the file's name, or "standard input"
  std::unique_ptr<std::uint8_t[]> buffer;
  std::size_t pos = 0;        // next unread byte in buffer
  std::size_t end = 0;        // end of the buffered bytes
  std::uint64_t fetched = 0;  // bytes taken from the descriptor so far
  // Read-ahead never takes the descriptor past this many bytes; a read still
  // takes what it is asked for. Callers that know how much they will consume
  // set it so that a shared descriptor is left exactly after their data.
  std::uint64_t fetch_limit = std::numeric_limits<std::uint64_t>::max();
  int error = 0;  // errno of the read that failed, or 0
  bool at_end = false;
};

// A buffered output stream.
struct OutStream {
  int fd = -1;
  std::string name;
  std::unique_ptr<std::uint8_t[]> buffer;
  std::size_t used = 0;
  std::size_t capacity = 0;
  bool failed = false;            // a write failed; nothing more is written
  std::int64_t rows_written = 0;  // rows since the last image header, for messages
};

// Opens a file for reading, or standard input for "-"; a file that cannot be
// opened, or is a directory, ends the run with its name and the reason.
InStream pm_openr(const char* name);

// Makes an input stream of an open descriptor, closed with the stream when
// `take_ownership` is set; one that is closed or a directory ends the run.
InStream pm_openr_fd(int fd, const char* name, bool take_ownership);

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

// Closes an input stream.
void pm_close(InStream& in);

// All of an input's bytes, in a read-only mapping of the file or on the heap;
// released with the object.
class WholeInput {
 public:
  WholeInput() = default;
  WholeInput(WholeInput&& other) noexcept;
  WholeInput& operator=(WholeInput&& other) noexcept;
  WholeInput(const WholeInput&) = delete;
  WholeInput& operator=(const WholeInput&) = delete;
  ~WholeInput();

  const std::uint8_t* data() const { return data_; }
  std::uint64_t size() const { return size_; }

  // Takes a buffer from malloc holding `size` bytes.
  static WholeInput from_heap(std::uint8_t* heap, std::uint64_t size);
  // Takes a mapping of `length` bytes whose data start `skip` bytes in.
  static WholeInput from_mapping(void* base, std::size_t length, std::size_t skip,
                                 std::uint64_t size);

 private:
  void release();
  void* base_ = nullptr;    // what to free or unmap
  std::size_t length_ = 0;  // the mapping's length; 0 for the heap
  const std::uint8_t* data_ = nullptr;
  std::uint64_t size_ = 0;
};

// Reads the rest of the input into memory: a regular file is mapped, anything
// else is read to its end. A read error, or memory that cannot be had, ends
// the run with a message.
WholeInput pm_read_unknown_size(InStream& in);

// Makes an output stream on an open descriptor, which pm_close closes.
OutStream pm_openw_fd(int fd, const char* name);

// The process's standard output.
OutStream& pm_stdout();

// Appends n bytes; a write failure ends the run with a message.
void pm_write(OutStream& out, const void* data, std::size_t n);

// Writes out the buffered bytes; a failure ends the run with a message.
void pm_flush(OutStream& out);

// Writes out the buffered bytes as far as possible, never ending the run; for
// the way out of a failed run.
void pm_flush_quietly(OutStream& out);

// Flushes and closes an output stream; any failure, including a late one that
// only close reports, ends the run with a message.
void pm_close(OutStream& out);

}  // namespace varnik
