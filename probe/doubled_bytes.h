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

// Whether the `pairs` byte pairs from `first_row` on, in `rows` rows of
// `stride` bytes, are bytes of 0 and 255, both values in the first bytes
// and in the second ones, with enough pairs to show it, and few others (a
// reading a byte off takes a byte of the rows' padding): one-byte samples
// of a two-level picture (a mask), which read two at a time make 0x0000,
// 0x00ff, 0xff00 and 0xffff, values no 16-bit picture is made of.
bool two_level_bytes(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                     std::size_t rows, std::size_t pairs);

}  // namespace layout_search
