// 16-bit samples made from 8-bit ones by v x 257, whose high and low bytes
// are the same: read a byte at a time they make an image of twice the
// width with every sample twice, which is as smooth as the true one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace layout_search {

// Whether the `pairs` byte pairs from `first_row` on, in `rows` rows of
// `stride` bytes, hold the same byte twice, every one of them, with enough
// pairs and values among them to show it (a flat run shows nothing).
bool equal_byte_pairs(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                      std::size_t rows, std::size_t pairs);

}  // namespace layout_search
