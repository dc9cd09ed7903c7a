#include "converter/streamed.h"

#include <algorithm>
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

}  // namespace

StreamedInput start_streamed(varnik::InStream& in, const Settings& settings) {
  StreamedInput input;
  input.in = &in;
  input.layout = varnik::sample_layout(settings.bpp, settings.littleendian != 0);
  input.cols = settings.width;
  input.rows = settings.height;
  input.row_bytes = static_cast<std::uint64_t>(settings.width) * varnik::sample_bytes(input.layout);
  input.rowskip = settings.rowskip;
  input.bytes.reset(new (std::nothrow) std::uint8_t[input.row_bytes]);
  if (!input.bytes) {
    varnik::pm_error("out of memory allocating a row of %llu bytes",
                     static_cast<unsigned long long>(input.row_bytes));
  }
  in.fetch_limit = settings.headerskip;
  return input;
}

void skip_header(StreamedInput& input, std::uint32_t headerskip) {
  extend_plan(input);
  const std::uint64_t skipped = varnik::pm_skip(*input.in, headerskip);
  if (skipped < headerskip) {
    varnik::pm_error("EOF / read error reading Byte %llu in the header",
                     static_cast<unsigned long long>(skipped));
  }
}

void read_streamed_row(StreamedInput& input, std::int32_t row, std::uint32_t* samples) {
  extend_plan(input);
  const std::size_t got = varnik::pm_read(*input.in, input.bytes.get(), input.row_bytes);
  if (got < input.row_bytes) {
    varnik::pm_error("EOF / read error at Row %d Column %zu", row,
                     got / varnik::sample_bytes(input.layout));
  }
  varnik::decode_samples(input.layout, input.bytes.get(), samples,
                         static_cast<std::size_t>(input.cols));
  const std::uint64_t padding = padding_after_row(input.padding, input.rowskip);
  if (varnik::pm_skip(*input.in, padding) < padding) {
    varnik::pm_error("EOF / read error skipping bytes at the end of Row %d.", row);
  }
}
