// The probe's layout search in-process. The first bytes choose the known
// facts, the rest is the input. Checked: no more candidates than asked for;
// each one's header, rows, padding and trailing bytes add up to the input's
// size; confidences from 0 to 1; what was known is kept.
#include <cstdint>
#include <cstring>

#include "fuzz/harness.h"
#include "probe/layout_search.h"

namespace {

constexpr std::size_t kFactBytes = 4;

KnownFacts facts_from(const std::uint8_t* p, std::size_t data_size) {
  KnownFacts known;
  known.bpp = p[0] % 3;  // 0: to be found
  known.byte_order = known.bpp == 2 ? (p[0] >> 2) % 3 : 0;
  if ((p[0] >> 4) & 1) known.width = 1 + p[1] % 64;
  if ((p[0] >> 5) & 1) known.rowskip_known = true, known.rowskip = p[2] % 8;
  if ((p[0] >> 6) & 1) {
    known.headerskip_known = true;
    known.headerskip = data_size == 0 ? 0 : p[3] % data_size;
  }
  return known;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kFactBytes) return 0;
  const KnownFacts known = facts_from(data, size - kFactBytes);
  const std::size_t top = 1 + data[3] % 4;
  const ProbeInput input{data + kFactBytes, size - kFactBytes, size - kFactBytes};
  const SearchResult found = find_layouts(input, known, top);
  FUZZ_CHECK(found.candidates.size() <= top);
  FUZZ_CHECK(found.candidates.empty() != found.problem.empty());
  for (const Layout& l : found.candidates) {
    FUZZ_CHECK(l.width >= 1 && l.height >= 1 && (l.bpp == 1 || l.bpp == 2));
    FUZZ_CHECK(l.confidence >= 0.0 && l.confidence <= 1.0);
    const auto total = static_cast<std::int64_t>(l.headerskip) +
                       static_cast<std::int64_t>(l.height) * static_cast<std::int64_t>(l.stride()) +
                       l.trailing;
    FUZZ_CHECK(total == static_cast<std::int64_t>(input.size));
    if (known.bpp != 0) FUZZ_CHECK(l.bpp == known.bpp);
    if (known.width != 0) FUZZ_CHECK(l.width == known.width);
    if (known.rowskip_known) FUZZ_CHECK(l.rowskip == known.rowskip);
    if (known.headerskip_known) FUZZ_CHECK(l.headerskip == known.headerskip);
    if (known.byte_order != 0) FUZZ_CHECK(l.littleendian == (known.byte_order == 1));
  }
  return 0;
}
