// A raster layout of a raw file, as gravlin's options describe it, with how
// sure the probe is of it and why.
#pragma once

#include <cstdint>
#include <string>

struct Layout {
  std::uint32_t width = 0;   // samples a row
  std::uint32_t height = 0;  // rows
  std::uint32_t bpp = 1;     // bytes a sample
  bool littleendian = false;
  std::uint64_t headerskip = 0;  // bytes before the first row
  std::uint32_t rowskip = 0;     // bytes of padding after every row
  // Bytes after the last row and its padding; negative when the last row's
  // padding is cut short (by that many bytes).
  std::int64_t trailing = 0;
  std::uint32_t bits = 8;       // significant bits of the samples, as found
  bool signed_samples = false;  // two's complement samples (gravlin -signed)
  // The largest sample, where a file's header states one other than
  // 2^bits - 1 (a PGM's maxval 1000); 0 when `bits` says it.
  std::uint32_t maxval = 0;
  std::uint32_t slices = 1;     // slices of height / slices rows, one below the other
  bool bottomfirst = false;     // rows stored bottom row first
  std::string format;           // the file format that stated the layout, or empty
  bool mosaic = false;          // one sample a site of a 2 x 2 colour filter
  std::string green;            // the diagonal of its green sites, or empty when not told
  double confidence = 0.0;      // 0 to 1
  std::string reason;           // why, in a few words

  std::uint64_t stride() const { return std::uint64_t{width} * bpp + rowskip; }
};

// What the user already knows of the layout; a field at its default is to
// be found.
struct KnownFacts {
  std::uint32_t bpp = 0;     // 0, 1 or 2
  int byte_order = 0;        // 0 unknown, 1 little-endian, 2 big-endian
  std::uint32_t width = 0;   // 0 unknown
  std::uint32_t height = 0;  // 0 unknown
  bool headerskip_known = false;
  std::uint64_t headerskip = 0;
  bool rowskip_known = false;
  std::uint32_t rowskip = 0;
};
