/*
 * Turns the probe settings into facts for the layout search, then checks candidates found under
 * those facts against a second search run without any. If the free search's first candidate has a
 * confidence of at least 0.5 and differs from a given fact, every candidate has its confidence
 * capped and its reason extended. Otherwise the candidates stay as they were.
 */
#include "probe/known_facts.h"

#include <algorithm>
#include <string>
#include <tuple>

namespace {

// The given facts that `layout` does not share, as they were given. The
// height is left out: fewer rows than the input holds are an image too.
std::string facts_unlike(const KnownFacts& known, const Layout& layout) {
  std::string facts;
  auto add = [&facts](const std::string& fact) { facts += (facts.empty() ? "" : " ") + fact; };
  const bool two_bytes = layout.bpp == 2;
  if (known.width != 0 && known.width != layout.width) add("-width " + std::to_string(known.width));
  // A given byte order already implies two bytes a sample, so a wrong depth is then reported
  // through the byte order alone.
  if (known.byte_order == 0 && known.bpp != 0 && known.bpp != layout.bpp)
    add("-bpp " + std::to_string(known.bpp));
  if (known.byte_order == 1 && !(two_bytes && layout.littleendian)) add("-littleendian");
  if (known.byte_order == 2 && !(two_bytes && !layout.littleendian)) add("-bigendian");
  if (known.headerskip_known && known.headerskip != layout.headerskip)
    add("-headerskip " + std::to_string(known.headerskip));
  if (known.rowskip_known && known.rowskip != layout.rowskip)
    add("-rowskip " + std::to_string(known.rowskip));
  return facts;
}

}  // namespace

KnownFacts known_facts(const ProbeSettings& s) {
  KnownFacts known;
  known.bpp = s.bpp.value_or(0);
  // Little-endian wins if both flags are set.
  known.byte_order = s.littleendian ? 1 : s.bigendian ? 2 : 0;
  if (known.byte_order != 0 && known.bpp == 0) known.bpp = 2;
  known.width = s.width.value_or(0);
  known.height = s.height.value_or(0);
  // Zero is a valid skip, so a flag tells a given 0 from none; for width and bpp, 0 itself means
  // not given.
  known.headerskip_known = s.headerskip.has_value();
  known.headerskip = s.headerskip.value_or(0);
  known.rowskip_known = s.rowskip.has_value();
  known.rowskip = s.rowskip.value_or(0);
  return known;
}

void weigh_facts_against_the_bytes(const ProbeInput& input, const KnownFacts& known,
                                   std::vector<Layout>& candidates) {
  constexpr std::size_t kRivals = 12;
  constexpr double kSure = 0.5;
  const bool any_fact = known.width != 0 || known.bpp != 0 || known.byte_order != 0 ||
                        known.headerskip_known || known.rowskip_known;
  // A height alone does not count, which also spares the second search.
  if (!any_fact) return;
  const SearchResult free_search = find_layouts(input, KnownFacts{}, kRivals);
  if (free_search.candidates.empty() || free_search.candidates.front().confidence < kSure) return;
  const std::string contradicted = facts_unlike(known, free_search.candidates.front());
  if (contradicted.empty()) return;
  // What the rivals leave over caps candidates that match none of them: with rivals at 0.7 and
  // 0.2, a candidate equal to the second gets at most 0.2, an unmatched one at most 0.1.
  double unclaimed = 1.0;
  for (const Layout& rival : free_search.candidates) unclaimed -= rival.confidence;
  for (Layout& layout : candidates) {
    double share = std::max(unclaimed, 0.0);
    for (const Layout& rival : free_search.candidates) {
      if (std::tie(rival.width, rival.bpp, rival.littleendian, rival.headerskip, rival.rowskip) ==
          std::tie(layout.width, layout.bpp, layout.littleendian, layout.headerskip,
                   layout.rowskip))
        share = rival.confidence;
    }
    layout.confidence = std::min(layout.confidence, share);
    layout.reason += "; the bytes do not bear out " + contradicted;
  }
}
