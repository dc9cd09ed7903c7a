// Whether two-byte samples carry from their low byte into their high byte,
// as samples of more than 8 bits do and pairs of one-byte samples do not:
// where a smooth image's high byte steps by one between neighbours, its low
// byte wraps round, while the second of two one-byte samples (the green of
// a colour mosaic beside its red) steps little.
#pragma once

#include <cstddef>
#include <cstdint>

namespace layout_search {

// Of the neighbours `apart` samples apart in `rows` rows of `width` two-byte
// samples from `first_row` on, `stride` bytes apart, whose high bytes
// differ by one: the share whose low bytes differ by more than half their
// range. A negative value when too few neighbours differ so to tell.
double carry_share(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                   std::size_t rows, std::uint32_t width, bool littleendian, std::size_t apart = 1);

}  // namespace layout_search
