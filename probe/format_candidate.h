// The layout a file format states, as the probe's first candidate: checked
// against the input's size, the known facts and the statistics' view of the
// bytes, then put before the statistics' candidates, or, where it is not
// believed, left out with the reason why in theirs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "probe/formats/formats.h"
#include "probe/layout.h"
#include "probe/layout_search.h"

// A stated layout, checked as far as it can be before the statistics run.
struct StatedCheck {
  std::string format;            // the format's name, or empty when none knows the input
  std::optional<Layout> layout;  // the stated layout, when nothing so far speaks against it
  double image_score = 0.0;      // how little its rows look like an image: about 1 for noise
  std::string doubt;             // why the header is not believed, when it is not
};

// What `found` states, checked against the input's size and `known`. A
// reading that is not Stated (no format, or a damaged header) gives no
// layout; a damaged one, or one that contradicts `known`, gives the doubt.
StatedCheck check_stated(const ProbeInput& input, const FormatFound& found,
                         const KnownFacts& known);

// Whether the statistics are needed: where nothing is stated, or to judge a
// stated image that does not look like one. A stated layout that checks out
// stands alone, so that such a file is probed about as fast as it is read.
bool statistics_needed(const StatedCheck& check);

// The candidates to print: the stated layout first (confidence 1), then the
// statistics' others, where they ran, up to `top`; or, when the stated layout is not
// believed, the statistics' alone, each reason saying so. A stated image
// that looks like noise is still believed unless the statistics' best looks
// clearly more like an image.
SearchResult with_stated(const ProbeInput& input, const StatedCheck& check, SearchResult statistics,
                         std::size_t top);

// The reason of a stated layout: "FITS: 16-bit signed samples, big-endian;
// 2880-byte header; 3 slices of 512 x 512", with `note` at its end; of the
// bytes after the image, the format's own `end_padding` goes unsaid.
std::string stated_reason(const Layout& layout, const std::string& note,
                          std::uint64_t end_padding = 0);
