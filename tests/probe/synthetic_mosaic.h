// Raw files of a colour sensor's dump, for the probe's tests: a synthetic
// colour picture through a 2 x 2 colour filter, one sample a site; and
// 16-bit samples made from 8-bit ones, each byte twice.
#pragma once

#include <cmath>
#include <string>

#include "tests/probe/synthetic_raw.h"

// The filter's colours at (row % 2, column % 2): 'R', 'G' or 'B'.
struct ColourFilter {
  char sites[2][2];
};
inline constexpr ColourFilter kRggb{{{'R', 'G'}, {'G', 'B'}}};
inline constexpr ColourFilter kGrbg{{{'G', 'R'}, {'B', 'G'}}};
inline constexpr ColourFilter kBggr{{{'B', 'G'}, {'G', 'R'}}};

// A colour picture whose channels differ in their own places, with red and
// blue weaker than green, as a sensor sees them before white balance.
inline double colour_picture(char colour, int x, int y) {
  if (colour == 'G') return picture(x, y);
  if (colour == 'R') return 0.6 * picture(x + 40, y / 2 + 10);
  return 0.45 * (1.0 - picture(y + 25, x / 2));
}

// `spec`'s layout (its header, padding and sample size; its picture options
// aside) holding the colour picture through `filter`.
inline std::string make_mosaic(const RawSpec& spec, const ColourFilter& filter) {
  std::string raw = spec.header;
  unsigned noise = 777;
  for (int y = 0; y < spec.height; ++y) {
    for (int x = 0; x < spec.width; ++x) {
      const double v = colour_picture(filter.sites[y % 2][x % 2], x, y);
      const auto top = static_cast<double>(spec.bpp == 1 ? 255 : (1 << spec.bits) - 1);
      const auto sample = static_cast<unsigned>(std::lround(v * top));
      if (spec.bpp == 1) {
        raw += static_cast<char>(sample);
        continue;
      }
      const char high = static_cast<char>(sample >> 8);
      const char low = static_cast<char>(sample & 255);
      raw += spec.littleendian ? std::string{low, high} : std::string{high, low};
    }
    for (int i = 0; i < spec.padding; ++i) {
      noise = noise * 1103515245U + 12345U;
      raw += spec.noisy_padding ? static_cast<char>(noise >> 16) : '\0';
    }
  }
  return raw;
}

// `spec`'s layout of two-byte samples, each the 8-bit sample v as v x 257.
inline std::string make_doubled(const RawSpec& spec) {
  std::string raw = spec.header;
  for (int y = 0; y < spec.height; ++y) {
    for (int x = 0; x < spec.width; ++x) {
      const auto v = static_cast<char>(std::lround(picture(x, y) * 255.0));
      raw += std::string{v, v};
    }
    raw.append(static_cast<std::size_t>(spec.padding), '\0');
  }
  return raw;
}
