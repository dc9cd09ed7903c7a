#include "varnik/pgm.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "varnik/message.h"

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

// Only one-byte output has samples that do not fit: two bytes hold any.
[[noreturn]] void sample_does_not_fit(const PgmWriter& writer, std::size_t column,
                                      std::uint32_t value) {
  pm_error(
      "Sample value %u at Row %lld Column %zu does not fit in the output's one-byte samples "
      "(maxval %u)",
      value, static_cast<long long>(writer.rows_written), column, writer.maxval);
}

// Puts the row's samples, `width` output bytes each, into the output
// buffer, turned into bytes by encode(first, count, destination) a run at a
// time as the buffer has room, and counts the row.
template <typename Encode>
void put_row(PgmWriter& writer, std::size_t width, Encode encode) {
  for (std::size_t done = 0; done < writer.cols;) {
    std::size_t room = 0;
    std::uint8_t* bytes = pm_reserve(*writer.out, width, &room);
    const std::size_t take = std::min(writer.cols - done, room / width);
    encode(done, take, bytes);
    pm_commit(*writer.out, take * width);
    done += take;
  }
  ++writer.rows_written;
}

void narrow_slots(const std::uint32_t* __restrict row, std::uint8_t* __restrict bytes,
                  std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(row[i]);
}

}  // namespace

void pgm_init(int& argc, char** argv) {
  // Allocations with a size of their own report it; any other that fails
  // ends the run with a message too, instead of an abort.
  std::set_new_handler(pm_out_of_memory);
  pm_set_progname(argc > 0 ? argv[0] : nullptr);
  hold_standard_descriptor(STDOUT_FILENO);
  hold_standard_descriptor(STDERR_FILENO);
}

Buffer<std::uint32_t> pm_allocrow(std::size_t count) {
  // Left uninitialised: every slot is filled before it is read.
  Buffer<std::uint32_t> row = pm_alloc_buffer<std::uint32_t>(count);
  if (!row) pm_error("out of memory allocating a row of %zu samples", count);
  return row;
}

PgmWriter pgm_writepgminit(OutStream& out, std::int32_t cols, std::int32_t rows,
                           std::uint32_t maxval, SampleLayout layout, std::uint32_t offset) {
  if (maxval == 0 || maxval > 65535) pm_error("invalid maxval %u for a PGM image", maxval);
  const bool two_byte_output = pgm_sample_bytes(maxval) == 2;
  if (layout == SampleLayout::OneByte && two_byte_output) {
    pm_error("one-byte samples cannot make a PGM image of maxval %u", maxval);
  }
  const std::string header = strprintf("P5\n%d %d\n%u\n", cols, rows, maxval);
  pm_prepare_pipe(out);
  pm_write(out, header.data(), header.size());
  PgmWriter writer;
  writer.out = &out;
  writer.cols = static_cast<std::size_t>(cols);
  writer.maxval = maxval;
  writer.coding = {layout, offset, two_byte_output};
  return writer;
}

void pgm_writestoredrow(PgmWriter& writer, const std::uint8_t* stored) {
  const Misfit misfit = first_misfit(writer.coding, stored, writer.cols);
  if (misfit.index < writer.cols) sample_does_not_fit(writer, misfit.index, misfit.value);
  const std::size_t in_width = sample_bytes(writer.coding.layout);
  put_row(writer, pgm_sample_bytes(writer.maxval),
          [&](std::size_t first, std::size_t count, std::uint8_t* bytes) {
            transcode_samples(writer.coding, stored + first * in_width, bytes, count);
          });
}

void pgm_writepgmrow(PgmWriter& writer, const std::uint32_t* row) {
  if (writer.coding.two_byte_output) {
    pm_error("pgm_writepgmrow writes one-byte samples only, not those of maxval %u", writer.maxval);
  }
  const std::uint32_t* end = row + writer.cols;
  const std::uint32_t* above = std::find_if(row, end, [](std::uint32_t s) { return s > 0xFF; });
  if (above != end) sample_does_not_fit(writer, static_cast<std::size_t>(above - row), *above);
  put_row(writer, 1, [&](std::size_t first, std::size_t count, std::uint8_t* bytes) {
    narrow_slots(row + first, bytes, count);
  });
}

}  // namespace varnik
