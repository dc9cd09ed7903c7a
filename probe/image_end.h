// Where the image ends when bytes follow it: the rows start where the seam
// between rows is, not where the input's end would put them, and rows at the
// end that are a trailer's (zeros to a block's end, lines of text) are not
// the image's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "probe/probe_input.h"

namespace layout_search {

// Where rows start instead, with the seam there and at the reading's start.
struct RowStart {
  std::size_t phase = 0;  // below the stride, from the stretch's start
  double seam = 1.0;
  double own = 1.0;
};

// The offset below `stride`, from `begin`, at which rows of `image_bytes` of
// samples (then padding) show a far sharper seam between a row's last sample
// and the next row's first than at `phase`, where the reading puts them;
// none when no offset does, as in a smooth image whose seam is faint.
std::optional<RowStart> seam_row_start(const std::uint8_t* data, std::size_t begin, std::size_t end,
                                       std::size_t stride, std::size_t image_bytes,
                                       std::uint32_t bpp, bool littleendian, std::size_t phase);

// The offset below `stride`, from `begin`, at which rows start when the
// image starts at byte `start` of the input (its very start, or where a
// text header ends) rather than where the input's end puts them (at
// `phase`): when bytes unlike the rows follow them on that grid, and its
// seam is about as sharp as the reading's own. None otherwise.
std::optional<RowStart> start_row_start(const ProbeInput& input, std::size_t begin, std::size_t end,
                                        std::size_t stride, std::size_t image_bytes,
                                        std::uint32_t bpp, bool littleendian, std::size_t phase,
                                        std::size_t start);

// How much two-byte samples in rows from `phase` (from `begin`) differ
// from the next, on average; -1 when no row is in view. Bytes paired a byte
// off, a sample's high byte with the next one's low byte, differ far more.
double pair_roughness(const std::uint8_t* data, std::size_t begin, std::size_t end,
                      std::size_t stride, std::size_t image_bytes, bool littleendian,
                      std::size_t phase);

// Whether the first or the last sample of the rows from `phase` (from
// `begin`), `image_bytes` of samples a row, differs from the one below as
// noise does, in its high byte: padding of noise read as image, whose edge
// makes a seam for any stride.
bool edge_is_noise(const std::uint8_t* data, std::size_t begin, std::size_t end, std::size_t stride,
                   std::size_t image_bytes, std::uint32_t bpp, bool littleendian,
                   std::size_t phase);

// For two-byte samples whose rows were moved to `phase` (from `begin`):
// whether the other byte order a byte off reads them more smoothly. Rows
// moved by an odd number of bytes pair each high byte with the next
// sample's low byte, which reads almost as smoothly in the other order,
// except where a sample's high byte carries: there the true pairs change
// by one and the false ones by about 256.
bool other_order_smoother(const std::uint8_t* data, std::size_t begin, std::size_t end,
                          std::size_t stride, std::size_t image_bytes, bool littleendian,
                          std::size_t phase);

// For two-byte samples whose rows were moved to `phase` (from `begin`) from
// a start that paired other bytes: whether the other byte order, the same
// bytes paired, reads them more smoothly (the order read on the old pairs,
// a sample's high byte with the next one's low byte, tells nothing of it).
bool other_order_here_smoother(const std::uint8_t* data, std::size_t begin, std::size_t end,
                               std::size_t stride, std::size_t image_bytes, bool littleendian,
                               std::size_t phase);

// Whether the rows of `stride` bytes that start at `row_start` (and every
// stride from it) are followed, where the input ends, by bytes unlike them:
// past the rows that are a trailer's, the bytes after the last row differ
// from those a stride before them far more than the rows above differ from
// each other. False when the rows end with the input, or the end is not in
// view.
bool trailer_follows(const ProbeInput& input, std::size_t row_start, std::size_t stride);

// How many of the `rows` rows of `stride` bytes after a header of `header`
// bytes are the image's: the rows at the end that hold one byte all along
// or lines of text are a trailer's. Only rows that the input holds in full
// are looked at.
std::uint64_t rows_before_trailer(const ProbeInput& input, std::uint64_t header, std::size_t stride,
                                  std::uint64_t rows);

}  // namespace layout_search
