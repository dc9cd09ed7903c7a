// What the probe's unit tests share: bytes held whole as the probe's input,
// the search on them, and noise from a seeded generator, so that each test's
// fixtures are the same bytes on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "probe/layout_search.h"

// `raw` as the probe sees an input read whole.
inline ProbeInput input_of(const std::string& raw) {
  return {reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size(), raw.size()};
}

// The search's candidates for `raw`.
inline SearchResult search(const std::string& raw, const KnownFacts& known = {},
                           std::size_t top = 3) {
  return find_layouts(input_of(raw), known, top);
}

// n bytes of noise from a linear congruential generator started at `seed`.
inline std::string seeded_noise(std::size_t n, unsigned seed) {
  std::string bytes(n, '\0');
  unsigned state = seed;
  for (char& b : bytes) {
    state = state * 1664525U + 1013904223U;
    b = static_cast<char>(state >> 24);
  }
  return bytes;
}
