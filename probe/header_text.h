// What a text header at the start of a raw file says of the layout, in lines
// of `key=value` or `key: value`: the width and height, the bytes a sample,
// their bits and order, and the header's own length. Whatever is not said stays 0.
#pragma once

#include <cstddef>
#include <cstdint>

struct StatedLayout {
  std::uint32_t width = 0;   // samples a row
  std::uint32_t bpp = 0;     // 1 or 2
  int byte_order = 0;        // 1 little-endian, 2 big-endian
  std::uint64_t header = 0;  // bytes before the first row
  std::uint32_t height = 0;  // rows
  std::uint32_t bits = 0;    // significant bits of the samples
};

// The layout stated in the text at `data` (up to `n` bytes, of which the
// first 8 KiB are read); nothing when the input does not start with text.
StatedLayout stated_layout(const std::uint8_t* data, std::size_t n);
