// The other ends of a header of zeros that runs on into whole rows of
// zeros: the image's black top rows and a header's zeros are the same
// bytes, so the header may end at any row start in the run. Which ends are
// likeliest, and the candidates that read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "probe/candidate.h"
#include "probe/probe_input.h"

namespace layout_search {

// The ends of a header of zeros `header` bytes long, for rows of `stride`
// bytes that hold `image_bytes` of samples, likeliest first: no header at
// all (unless that leaves more black rows than a round header may; first
// of all where the input ends in black rows too, however round a size the
// zeros stop at), the rounder of where the zeros stop and a power of two up
// to a few rows before (as headers are given), the other of the two, the
// earliest row start (an image whose black rows are all the rows of zeros),
// the one after it. None when the header is not zeros from the input's
// start, when the zeros hold no whole row, when they stop at a round size
// with no power of two before it (and the input ends in no black rows),
// when the image's padding holds other bytes (then its rows of zeros are
// header), or when `header` is none of these ends.
std::vector<std::uint64_t> zero_run_ends(const ProbeInput& input, std::uint64_t header,
                                         std::size_t stride, std::size_t image_bytes);

// Makes each of the candidates (best first) read the likeliest end of its
// header of zeros, and adds the first one's other ends, each scored a little
// worse than the one before, so that they share its confidence and follow
// it after any nearer rival. Mosaics are left alone: their rows come in
// pairs.
void read_zero_run_ends(const ProbeInput& input, std::vector<Candidate>& finished);

}  // namespace layout_search
