// The search's candidates: a stride, a reading of it, their score and the
// layout they make.
#pragma once

#include <cstddef>
#include <cstdint>

#include "probe/layout.h"
#include "probe/readings.h"

namespace layout_search {

// A candidate in the making: the stride, the reading, and its score.
struct Candidate {
  std::size_t stride = 0;
  Reading reading;
  double score = 1.0;  // image score plus priors; lower is better
  double image = 1.0;  // image score alone
  bool lone = false;   // its stride has only its own dip for it
  std::uint32_t largest = 0;
  bool mosaic = false;     // scored on a 2 x 2 colour filter's like neighbours
  bool uncarried = false;  // two-byte samples whose low byte never carries
  bool doubled = false;    // samples that hold one byte twice (v x 257), or their bytes
  Layout layout;
};

}  // namespace layout_search
