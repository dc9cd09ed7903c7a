// The file formats' sniffers and readers, and the check of what they state,
// in-process. The first bytes choose how much of the input the readers see
// at its start and its end, and how much of it is the header file beside
// it; the rest is the input. Checked: a stated layout has a width, height
// and slices of at least 1, one or two bytes a sample, 1 to 8 x bpp
// significant bits, and fits the input (but for the last row's padding);
// every refusal says why; the stated candidate adds up to the input's size.
#include <cstdint>
#include <cstring>

#include "fuzz/harness.h"
#include "probe/format_candidate.h"
#include "probe/formats/formats.h"

namespace {

constexpr std::size_t kSetupBytes = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kSetupBytes) return 0;
  const std::uint8_t flags = data[0];
  std::size_t rest = size - kSetupBytes;
  const std::uint8_t* file = data + kSetupBytes;
  // The header file beside the input: the last bytes, when asked for.
  const std::size_t beside = (flags & 1) != 0 ? std::min<std::size_t>(data[3], rest) : 0;
  rest -= beside;
  FormatInput input;
  input.data = file;
  input.size = rest;
  // Where asked, the readers see only part of the start, and the end apart.
  input.kept = (flags & 2) != 0 ? std::min<std::size_t>(rest, std::size_t{data[1]} * 16) : rest;
  const std::size_t tail = std::min<std::size_t>(rest - input.kept, std::size_t{data[2]} * 16);
  if (tail > 0) {
    input.tail = file + rest - tail;
    input.tail_size = tail;
  }
  if (beside > 0) {
    input.beside = file + rest;
    input.beside_size = beside;
  }
  const FormatFound found = find_format(input);
  if (found.format == nullptr) return 0;
  FUZZ_CHECK(found.format->name != nullptr && found.format->name[0] != '\0');
  const FormatReading& r = found.reading;
  if (r.verdict == FormatVerdict::Unconvertible || r.verdict == FormatVerdict::Damaged) {
    FUZZ_CHECK(!r.why.empty());
    return 0;
  }
  FUZZ_CHECK(r.verdict == FormatVerdict::Stated);
  FUZZ_CHECK(r.width >= 1 && r.height >= 1 && r.slices >= 1);
  FUZZ_CHECK(r.bpp == 1 || r.bpp == 2);
  FUZZ_CHECK(r.bits >= 1 && r.bits <= 8 * r.bpp);
  const std::uint64_t stride = std::uint64_t{r.width} * r.bpp + r.rowskip;
  const std::uint64_t rows = std::uint64_t{r.height} * r.slices;
  FUZZ_CHECK(r.headerskip <= input.size);
  const std::uint64_t room = input.size - r.headerskip;
  const std::uint64_t last_row = std::uint64_t{r.width} * r.bpp;
  FUZZ_CHECK(last_row <= room && rows - 1 <= (room - last_row) / stride);

  const ProbeInput probe_input{input.data, input.kept, input.size};
  const StatedCheck check = check_stated(probe_input, found, KnownFacts{});
  FUZZ_CHECK(check.format == found.format->name);
  if (!check.layout) return 0;
  const Layout& l = *check.layout;
  FUZZ_CHECK(l.confidence == 1.0 && !l.reason.empty() && l.slices == r.slices);
  FUZZ_CHECK(static_cast<std::int64_t>(l.headerskip) +
                 static_cast<std::int64_t>(std::uint64_t{l.height} * l.stride()) + l.trailing ==
             static_cast<std::int64_t>(input.size));
  return 0;
}
