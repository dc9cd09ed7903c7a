#include "converter/streamed.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "varnik/message.h"

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Lets read-ahead cover at least a block beyond what has been fetched, by
// planning further rows, each of which a successful run certainly consumes.
void extend_plan(StreamedInput& input) {
  varnik::InStream& in = *input.in;
  while (input.rows_planned < input.rows &&
         in.fetch_limit < saturating_add(in.fetched, varnik::kInputBlock)) {
    const std::uint64_t owed =
        saturating_add(input.row_bytes, padding_after_row(input.plan, input.rowskip));
    in.fetch_limit = saturating_add(in.fetch_limit, owed);
    ++input.rows_planned;
  }
}

[[noreturn]] void row_cut_short(const StreamedInput& input, std::int32_t row, std::size_t got) {
  varnik::pm_error("EOF / read error at Row %d Column %zu", row,
                   got / varnik::sample_bytes(input.layout));
}

[[noreturn]] void padding_cut_short(std::int32_t row) {
  varnik::pm_error("EOF / read error skipping bytes at the end of Row %d.", row);
}

bool passes_through(varnik::SampleLayout layout, std::uint32_t maxval) {
  return layout ==
         (maxval < 256 ? varnik::SampleLayout::OneByte : varnik::SampleLayout::BigEndian16);
}

// The bytes the input file holds from its current position on.
std::uint64_t bytes_left_in_file(int fd) {
  struct stat info {};
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0 || ::fstat(fd, &info) != 0 || info.st_size < at) return 0;
  return static_cast<std::uint64_t>(info.st_size - at);
}

bool is_refusal(int error) {
  return error == EINVAL || error == ENOSYS || error == EXDEV || error == EBADF ||
         error == EOPNOTSUPP;
}

}  // namespace

StreamedInput start_streamed(varnik::InStream& in, const Settings& settings) {
  StreamedInput input;
  input.in = &in;
  input.layout = varnik::sample_layout(settings.bpp, settings.littleendian != 0);
  input.rows = settings.height;
  input.row_bytes = static_cast<std::uint64_t>(settings.width) * varnik::sample_bytes(input.layout);
  input.rowskip = settings.rowskip;
  if (input.row_bytes > varnik::kViewLimit || input.rowskip > 0.0F) {
    input.scratch.reset(new (std::nothrow) std::uint8_t[input.row_bytes]);
    if (!input.scratch) {
      varnik::pm_error("out of memory allocating a row of %llu bytes",
                       static_cast<unsigned long long>(input.row_bytes));
    }
  }
  // Nothing is read ahead of the header, so it is left exactly consumed.
  in.fetch_limit = settings.headerskip;
  return input;
}

void skip_header(StreamedInput& input, std::uint32_t headerskip) {
  const std::uint64_t skipped = varnik::pm_skip(*input.in, headerskip);
  if (skipped < headerskip) {
    varnik::pm_error("EOF / read error reading Byte %llu in the header",
                     static_cast<unsigned long long>(skipped));
  }
}

std::int32_t copy_rows_in_kernel(StreamedInput& input, varnik::OutStream& out,
                                 std::uint32_t maxval) {
  varnik::InStream& in = *input.in;
  const varnik::KernelCopy how = varnik::kernel_copy_between(in, out);
  if (how == varnik::KernelCopy::None || !passes_through(input.layout, maxval)) return 0;
  std::uint64_t left = bytes_left_in_file(in.fd);
  std::int32_t copied = 0;
  while (copied < input.rows) {
    // A run of rows with no padding between them, and the padding after it.
    PaddingSchedule after = input.padding;
    std::uint64_t run_bytes = 0;
    std::uint64_t padding = 0;
    std::int32_t run_rows = 0;
    while (copied + run_rows < input.rows && padding == 0) {
      PaddingSchedule next = after;
      const std::uint64_t row_padding = padding_after_row(next, input.rowskip);
      const std::uint64_t needed =
          saturating_add(saturating_add(run_bytes, input.row_bytes), row_padding);
      if (needed > left) break;
      after = next;
      run_bytes += input.row_bytes;
      padding = row_padding;
      ++run_rows;
    }
    if (run_rows == 0) break;

    int error = 0;
    const std::uint64_t moved = varnik::pm_copy_in_kernel(in, out, how, run_bytes, error);
    if (moved == 0 && (error == 0 || is_refusal(error))) break;
    if (moved < run_bytes) {
      // Part of a run went and the input or the output failed under it.
      if (error != 0) {
        varnik::pm_error("error copying '%s' to %s: %s", in.name.c_str(), out.name.c_str(),
                         std::strerror(error));
      }
      const auto row =
          static_cast<std::int32_t>(static_cast<std::uint64_t>(copied) + moved / input.row_bytes);
      row_cut_short(input, row, static_cast<std::size_t>(moved % input.row_bytes));
    }
    if (padding > 0 && ::lseek(in.fd, static_cast<off_t>(padding), SEEK_CUR) < 0) {
      varnik::pm_error("error skipping padding in '%s': %s", in.name.c_str(), std::strerror(errno));
    }
    in.fetched += padding;
    left -= run_bytes + padding;
    copied += run_rows;
    out.rows_written += run_rows;
    input.padding = after;
  }
  // Reading carries on from here; read-ahead is planned afresh from this row.
  input.plan = input.padding;
  input.rows_planned = copied;
  in.fetch_limit = in.fetched;
  return copied;
}

const std::uint8_t* read_streamed_row(StreamedInput& input, std::int32_t row) {
  extend_plan(input);
  varnik::InStream& in = *input.in;
  const std::uint64_t padding = padding_after_row(input.padding, input.rowskip);
  const std::uint8_t* view = nullptr;
  // Row and padding viewed together: the padding is known to be there before
  // the row is handed on, and the view stays valid.
  const std::uint64_t together = saturating_add(input.row_bytes, padding);
  if (together <= varnik::kViewLimit) {
    const std::size_t got = varnik::pm_read_view(in, together, nullptr, &view);
    if (got < input.row_bytes) row_cut_short(input, row, got);
    if (got < together) padding_cut_short(row);
    return view;
  }
  const std::size_t got = varnik::pm_read_view(in, input.row_bytes, input.scratch.get(), &view);
  if (got < input.row_bytes) row_cut_short(input, row, got);
  if (padding > 0) {
    // Skipping refills the stream's buffer, so a view into it is saved first.
    if (view != input.scratch.get()) {
      std::memcpy(input.scratch.get(), view, input.row_bytes);
      view = input.scratch.get();
    }
    if (varnik::pm_skip(in, padding) < padding) padding_cut_short(row);
  }
  return view;
}
