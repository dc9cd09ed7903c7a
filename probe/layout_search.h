// The search for a raw file's raster layout in its first bytes: the stride
// from the lags at which bytes repeat, then for each stride the bytes per
// sample and their order, the padding, the header and the height, each
// candidate scored by how smooth the image it decodes is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "probe/layout.h"
#include "probe/probe_input.h"

// The candidates, best first, or why there are none.
struct SearchResult {
  std::vector<Layout> candidates;
  std::string problem;  // set when there are no candidates
};

// Finds up to `top` layouts of `input` that agree with `known`.
SearchResult find_layouts(const ProbeInput& input, const KnownFacts& known, std::size_t top);

// A sample of a layout: row `row` (counted from the first row), column `column`.
std::uint32_t layout_sample(const ProbeInput& input, const Layout& layout, std::uint64_t row,
                            std::uint64_t column);
