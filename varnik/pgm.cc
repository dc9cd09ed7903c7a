#include "varnik/pgm.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "varnik/message.h"
#include "varnik/stream_state.h"

namespace varnik {
namespace {

// A missing standard output or error is held open on /dev/null for reading,
// so that no file the run opens takes its number: writes to it then fail,
// and a run with a closed standard output is never taken for a success.
void hold_standard_descriptor(int fd) {
  if (::fcntl(fd, F_GETFD) != -1) return;
  const int held = ::open("/dev/null", O_RDONLY);
  if (held >= 0 && held != fd) {
    ::dup2(held, fd);
    ::close(held);
  }
}

[[noreturn]] void print_and_exit(const char* text) {
  OutStream out = pm_openw_fd(STDOUT_FILENO, "standard output");
  pm_write(out, text, std::strlen(text));
  pm_flush(out);
  pm_exit(0);
}

bool is_library_option(const char* arg, const char* name) {
  if (arg[0] != '-') return false;
  const char* body = arg[1] == '-' ? arg + 2 : arg + 1;
  return std::strcmp(body, name) == 0;
}

std::uint32_t largest_sample(const std::uint32_t* row, std::size_t n) {
  std::uint32_t largest = 0;
  for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, row[i]);
  return largest;
}

void encode_one_byte(const std::uint32_t* __restrict row, std::uint8_t* __restrict bytes,
                     std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(row[i]);
}

void encode_two_bytes(const std::uint32_t* __restrict row, std::uint8_t* __restrict bytes,
                      std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(row[i] >> 8);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(row[i]);
  }
}

[[noreturn]] void sample_does_not_fit(const OutStream& out, std::uint32_t value, std::size_t column,
                                      std::size_t width, std::uint32_t maxval) {
  pm_error("Sample value %u at Row %lld Column %zu does not fit in the output's %s (maxval %u)",
           value, static_cast<long long>(out.state().rows_written), column,
           width == 1 ? "one-byte samples" : "two-byte samples", maxval);
}

// Fills the output buffer with n samples, `width` bytes each, encoded by
// `encode(first, count, destination)`, flushing as it fills.
template <typename Encode>
void write_samples(OutStream& out, std::size_t n, std::size_t width, Encode encode) {
  std::size_t done = 0;
  while (done < n) {
    std::size_t room = 0;
    std::uint8_t* bytes = pm_reserve(out, width, &room);
    const std::size_t take = std::min(n - done, room / width);
    encode(done, take, bytes);
    pm_commit(out, take * width);
    done += take;
  }
  ++out.state().rows_written;
}

}  // namespace

void pgm_init(int& argc, char** argv, const ProgramInfo& program) {
  pm_set_progname(argc > 0 ? argv[0] : nullptr);
  hold_standard_descriptor(STDOUT_FILENO);
  hold_standard_descriptor(STDERR_FILENO);

  int kept = 1;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (is_library_option(argv[i], "help")) print_and_exit(program.usage);
    if (is_library_option(argv[i], "version")) print_and_exit(program.version);
    if (is_library_option(argv[i], "quiet")) {
      pm_set_quiet(true);
      continue;
    }
    argv[kept++] = argv[i];
  }
  for (; i < argc; ++i) argv[kept++] = argv[i];
  for (int rest = kept; rest < argc; ++rest) argv[rest] = nullptr;
  argc = kept;
}

Buffer<std::uint32_t> pm_allocrow(std::size_t count) {
  // Left uninitialised: every slot is filled before it is read.
  Buffer<std::uint32_t> row = pm_alloc_buffer<std::uint32_t>(count);
  if (!row) pm_error("out of memory allocating a row of %zu samples", count);
  return row;
}

void pgm_writepgminit(OutStream& out, std::int32_t cols, std::int32_t rows, std::uint32_t maxval) {
  if (maxval == 0 || maxval > 65535) pm_error("invalid maxval %u for a PGM image", maxval);
  const std::string header = strprintf("P5\n%d %d\n%u\n", cols, rows, maxval);
  pm_prepare_pipe(out);
  pm_write(out, header.data(), header.size());
  out.state().rows_written = 0;
}

void pgm_writepgmrow(OutStream& out, const std::uint32_t* row, std::int32_t cols,
                     std::uint32_t maxval) {
  const std::size_t n = static_cast<std::size_t>(cols);
  const std::size_t width = pgm_sample_bytes(maxval);
  const std::uint32_t limit = width == 1 ? 0xFF : 0xFFFF;
  if (largest_sample(row, n) > limit) {
    const std::size_t column = static_cast<std::size_t>(
        std::find_if(row, row + n, [limit](std::uint32_t s) { return s > limit; }) - row);
    sample_does_not_fit(out, row[column], column, width, maxval);
  }
  write_samples(out, n, width, [&](std::size_t first, std::size_t count, std::uint8_t* bytes) {
    if (width == 1) {
      encode_one_byte(row + first, bytes, count);
    } else {
      encode_two_bytes(row + first, bytes, count);
    }
  });
}

void pgm_writestoredrow(OutStream& out, const std::uint8_t* stored, std::int32_t cols,
                        SampleLayout layout, std::uint32_t offset, std::uint32_t maxval) {
  const std::size_t n = static_cast<std::size_t>(cols);
  const SampleCoding coding{layout, offset, pgm_sample_bytes(maxval) == 2};
  if (layout == SampleLayout::OneByte && coding.two_byte_output) {
    pm_error("one-byte samples cannot make an image of maxval %u", maxval);
  }
  const Misfit misfit = first_misfit(coding, stored, n);
  if (misfit.index < n) sample_does_not_fit(out, misfit.value, misfit.index, 1, maxval);
  const std::size_t in_width = sample_bytes(layout);
  write_samples(out, n, pgm_sample_bytes(maxval),
                [&](std::size_t first, std::size_t count, std::uint8_t* bytes) {
                  transcode_samples(coding, stored + first * in_width, bytes, count);
                });
}

}  // namespace varnik
