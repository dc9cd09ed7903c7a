/*
 * Builds refusals that carry only a verdict and a reason, and turns a stated layout into a damaged
 * one when its rows and slices overrun the bytes after the header.
 */
#include "probe/formats/stated_reading.h"

#include <cstdint>
#include <string>
#include <utility>

FormatReading unconvertible(std::string why) {
  FormatReading reading;
  reading.verdict = FormatVerdict::Unconvertible;
  reading.why = std::move(why);
  return reading;
}

FormatReading damaged(std::string why) {
  FormatReading reading;
  reading.verdict = FormatVerdict::Damaged;
  reading.why = std::move(why);
  return reading;
}

FormatReading checked_against_size(FormatReading reading, std::uint64_t size) {
  // Each factor is at most 2^32, so every step is checked before it
  // multiplies: a header may state any sizes at all.
  const std::uint64_t row = std::uint64_t{reading.width} * reading.bpp + reading.rowskip;
  // A header longer than the input leaves 0 here, not a wrapped difference; an image of no rows
  // would still fit in that, hence the second headerskip test below.
  const std::uint64_t limit = size < reading.headerskip ? 0 : size - reading.headerskip;
  // Dividing avoids a product that could wrap: with limit 100 and height 3, a row of 33 bytes fits
  // and one of 34 does not.
  bool fits = reading.height == 0 || row <= limit / reading.height;
  const std::uint64_t slice = fits ? row * reading.height : 0;
  fits = fits && (reading.slices == 0 || slice <= limit / reading.slices);
  if (fits && reading.headerskip <= size) return reading;
  std::string stated = std::to_string(reading.width) + " x " + std::to_string(reading.height);
  if (reading.slices != 1) stated += " x " + std::to_string(reading.slices);
  return damaged("a header that states " + stated + " " + std::to_string(reading.bpp * 8) +
                 "-bit samples from byte " + std::to_string(reading.headerskip) +
                 ", more than the file holds");
}
