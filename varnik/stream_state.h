// The bookkeeping behind the library's streams, for the library's own code;
// programs use the operations of varnik/stream.h instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "varnik/memory.h"
#include "varnik/stream.h"

namespace varnik {

struct InState {
  OwnedFd owned;  // empty for standard input, which is not ours to close
  int fd = -1;
  std::string name;  // the file's name, or "standard input"
  bool is_stdin = false;
  Buffer<std::uint8_t> buffer;
  std::size_t pos = 0;        // next unread byte in buffer
  std::size_t end = 0;        // end of the buffered bytes
  std::uint64_t fetched = 0;  // bytes taken from the descriptor so far
  // Read-ahead never takes the descriptor past this many bytes (counted as
  // `fetched` is); a read still takes what it is asked for.
  std::uint64_t fetch_limit = std::numeric_limits<std::uint64_t>::max();
  int error = 0;  // errno of the read that failed, or 0
  bool at_end = false;
};

struct OutState {
  int fd = -1;
  std::string name;
  Buffer<std::uint8_t> buffer;  // kOutputBlock bytes
  std::size_t used = 0;
  bool failed = false;            // a write failed; nothing more is written
  std::uint64_t flushed = 0;      // bytes written out so far
  bool image = false;             // pm_prepare_pipe: an image is being written
  bool pipe_looked_at = false;    // whether to enlarge the pipe has been decided
};

}  // namespace varnik
