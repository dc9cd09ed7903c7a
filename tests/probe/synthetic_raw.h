// Raw files made of a smooth synthetic picture, for the probe's tests: every
// layout of samples, header and padding that the probe is to find.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

struct RawSpec {
  int width = 64;
  int height = 48;
  int bpp = 1;
  bool littleendian = false;
  int bits = 8;                 // significant bits of two-byte samples
  std::string header;           // bytes before the first row
  int padding = 0;              // bytes after every row
  bool noisy_padding = false;   // padding of noise instead of zeros
  bool noisy_low_byte = false;  // two-byte samples whose low byte is noise
  // The picture's first rows: this many black, then this many of stripes,
  // rows black and white by turns, unlike the rest of the picture.
  int black_rows = 0;
  int striped_rows = 0;
  int border = 0;               // columns at the right edge of one value
  unsigned border_value = 0;
  bool last_padding_omitted = false;
};

// A picture with soft gradients, a few blobs and a little grain, and no
// period of its own, so that rows are alike and samples far apart are not.
inline double picture(int x, int y) {
  const double gradient = 0.15 + 0.35 * x / 700.0 + 0.25 * y / 500.0;
  const double ripple = 0.12 * std::sin(x * y / 1500.0 + x / 40.0);
  const double blob = 0.3 * std::exp(-((x - 60.0) * (x - 60.0) + (y - 40.0) * (y - 40.0)) / 900.0);
  const auto hash =
      (static_cast<unsigned>(x) * 7919U + static_cast<unsigned>(y) * 104729U) * 2654435761U;
  const double grain = static_cast<double>(hash >> 24) / 255.0 * 0.03;
  return std::fmin(1.0, std::fmax(0.0, gradient + ripple + blob + grain));
}

inline std::string make_raw(const RawSpec& spec) {
  std::string raw = spec.header;
  unsigned noise = 12345;
  auto next_noise = [&noise] {
    noise = noise * 1103515245U + 12345U;
    return static_cast<char>(noise >> 16);
  };
  for (int y = 0; y < spec.height; ++y) {
    for (int x = 0; x < spec.width; ++x) {
      double v = picture(x, y);
      if (y < spec.black_rows) {
        v = 0.0;
      } else if (y < spec.black_rows + spec.striped_rows) {
        v = y % 2 == 0 ? 0.0 : 1.0;
      }
      const bool border = x >= spec.width - spec.border;
      if (spec.bpp == 1) {
        raw += static_cast<char>(border ? spec.border_value : std::lround(v * 255.0));
        continue;
      }
      unsigned sample = static_cast<unsigned>(std::lround(v * ((1 << spec.bits) - 1)));
      if (spec.noisy_low_byte && x < spec.width - spec.border)
        sample = (static_cast<unsigned>(std::lround(v * 255.0)) << 8) |
                 static_cast<unsigned char>(next_noise());
      if (border) sample = spec.border_value;
      const char high = static_cast<char>(sample >> 8);
      const char low = static_cast<char>(sample & 255);
      raw += spec.littleendian ? std::string{low, high} : std::string{high, low};
    }
    for (int i = 0; i < spec.padding; ++i) raw += spec.noisy_padding ? next_noise() : '\0';
  }
  if (spec.last_padding_omitted) raw.resize(raw.size() - static_cast<std::size_t>(spec.padding));
  return raw;
}
