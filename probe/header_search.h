// Where the header ends for rows of a stride: the rows a header is made of
// (text, padding, noise, the fields of a binary header), the lines of text
// that open the input, and the sizes headers are given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "probe/candidate.h"
#include "probe/probe_input.h"

namespace layout_search {

// Where the lines of text that open the input end, or 0 when it opens with
// no line of text. A line of text holds at least two marks, one a letter or
// digit; blank lines and a NUL after them pad it. The bytes of an image may
// run on as text bytes (the high bytes of two-byte samples may be line
// breaks, a dark sample's byte one), but not as such lines, nor as a long
// line of letters that steps by a few levels from byte to byte as mid grays
// do. A header that holds text holds all of it.
std::size_t text_lines_end(const ProbeInput& input);

// Whether a header `length` bytes long ends where it should, for rows of
// `stride` bytes that hold `image_bytes` of samples. Its last bytes (its
// last row, or all of it) are of a header's kind, padding, text or noise,
// else the image starts before it; a header too short to judge so is at
// least unlike the row below it, as image bytes there would not be. The
// first row starts with no noise, else the image starts after it, nor with
// more of the white space that pads the header (zeros may as well be black
// samples, but white space is rarely an image's), nor with the zeros of a
// header of zeros going on for part of it where the row below holds none.
bool header_end_fits(const ProbeInput& input, std::uint64_t length, std::size_t stride,
                     std::size_t image_bytes);

// How much likelier a header of `length` bytes is for being a round size,
// as headers often are: the rounder, the likelier.
double round_header_bonus(std::uint64_t length);

// Whether a header of `length` bytes ends with a run of the zeros or white
// space that pad a header, a few bytes longer than the rows' own padding of
// `rowskip` bytes (which ends every row the same way), and the first sample
// of `bpp` bytes is not all of that byte. Rows of a stride that fill the
// rest of the input exactly start right where the padding ends; for a
// wrong stride that is a coincidence.
bool padding_ends_at(const ProbeInput& input, std::uint64_t length, std::uint32_t rowskip,
                     std::uint32_t bpp);

// The header's length: the first row start (at `first` plus whole strides)
// where rows stop being header. A header is zeros, noise or text padded
// with zeros or white space, and since the rows end with the input, a row
// start is either all header or all image. The image starts where three
// rows in a row are neither noise nor text; rows of padding there are still
// header after text or zeros (an image rarely starts with a row all black),
// but image after noise, which is never padded, and header for sure where
// the image's rows have other bytes in their padding. Noise two rows long or
// more that the image's rows soon match with as long a stretch of noise rows
// is the image's own grain. Zeros from the very
// start before rows that fill the input exactly are the image's own black
// rows, unless they end at a round size: that reading loses none of the
// image.
std::uint64_t header_length(const ProbeInput& input, const Candidate& c, std::size_t first,
                            std::size_t text_end);

}  // namespace layout_search
