#include "converter/streamed.h"

#include <algorithm>
#include <cstring>

#include "converter/short_input.h"
#include "varnik/message.h"
#include "varnik/saturating.h"

namespace {

// Lets read-ahead cover at least a block beyond what has been fetched, by
// planning further rows, each of which a successful run certainly consumes.
void extend_plan(StreamedInput& input) {
  while (input.rows_planned < input.rows &&
         varnik::pm_read_ahead_room(*input.in) < varnik::kInputBlock) {
    varnik::pm_extend_read_ahead(
        *input.in, varnik::saturating_add(input.row_bytes, padding_after_row(input.plan, input.rowskip)));
    ++input.rows_planned;
  }
}

[[noreturn]] void row_cut_short(const StreamedInput& input, std::int32_t row, std::size_t got) {
  const std::string message = sample_missing(
      static_cast<std::uint64_t>(row), got / input.sample_bytes, varnik::pm_read_error(*input.in));
  varnik::pm_error("%s", message.c_str());
}

[[noreturn]] void padding_short(const StreamedInput& input, std::int32_t row) {
  const std::string message = padding_cut_short(row, varnik::pm_read_error(*input.in));
  varnik::pm_error("%s", message.c_str());
}

}  // namespace

StreamedInput start_streamed(varnik::InStream& in, const Settings& settings) {
  StreamedInput input;
  input.in = &in;
  input.sample_bytes = static_cast<std::size_t>(settings.bpp);
  input.rows = settings.height;
  input.row_bytes = static_cast<std::uint64_t>(settings.width) * input.sample_bytes;
  input.rowskip = settings.rowskip;
  if (input.row_bytes > varnik::kViewLimit || input.rowskip > 0.0F) {
    input.scratch = varnik::pm_alloc_buffer<std::uint8_t>(input.row_bytes);
    if (!input.scratch) {
      varnik::pm_error("out of memory allocating a row of %llu bytes",
                       static_cast<unsigned long long>(input.row_bytes));
    }
  }
  // Nothing is read ahead of the header, so it is left exactly consumed.
  varnik::pm_bound_read_ahead(in, settings.headerskip);
  return input;
}

void skip_header(StreamedInput& input, std::uint32_t headerskip) {
  const std::uint64_t skipped = varnik::pm_skip(*input.in, headerskip);
  if (skipped < headerskip) {
    const std::string message = header_cut_short(skipped, varnik::pm_read_error(*input.in));
    varnik::pm_error("%s", message.c_str());
  }
}

const std::uint8_t* read_streamed_row(StreamedInput& input, std::int32_t row) {
  extend_plan(input);
  varnik::InStream& in = *input.in;
  const std::uint64_t padding = padding_after_row(input.padding, input.rowskip);
  const std::uint8_t* view = nullptr;
  // Row and padding viewed together: the padding is known to be there before
  // the row is handed on, and the view stays valid.
  const std::uint64_t together = varnik::saturating_add(input.row_bytes, padding);
  if (together <= varnik::kViewLimit) {
    const std::size_t got = varnik::pm_read_view(in, together, nullptr, &view);
    if (got < input.row_bytes) row_cut_short(input, row, got);
    if (got < together) padding_short(input, row);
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
    if (varnik::pm_skip(in, padding) < padding) padding_short(input, row);
  }
  return view;
}
