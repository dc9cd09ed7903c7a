// The graymap side of the library: start-up, row storage, and the writer of
// raw PGM (P5) images. The writer never truncates a sample: one that does
// not fit the output ends the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "varnik/memory.h"
#include "varnik/sample.h"
#include "varnik/stream.h"

namespace varnik {

// Starts the library: records the program's name for messages, keeps a
// closed standard output or error from being taken for a file, and makes
// any allocation that fails end the run with a message. The arguments stay
// as they are: the library's own options are parsed with the program's
// (optParseOptions2).
void pgm_init(int& argc, char** argv);

// Storage for one row of `count` samples; ends the run when it cannot be had.
Buffer<std::uint32_t> pm_allocrow(std::size_t count);

// Bytes a sample takes in a raw PGM image of this maxval: 1 below 256, else 2.
inline std::size_t pgm_sample_bytes(std::uint32_t maxval) { return maxval < 256 ? 1 : 2; }

// Writes the header of a raw PGM image, enlarging an output pipe first (see
// pm_prepare_pipe). A maxval outside 1..65535 ends the run.
void pgm_writepgminit(OutStream& out, std::int32_t cols, std::int32_t rows, std::uint32_t maxval);

// Writes one row: a byte a sample when maxval is below 256, else two, most
// significant first. Samples above maxval are written unchanged when they fit;
// a sample that does not fit ends the run, naming its row and column, before
// any of its row is written.
void pgm_writepgmrow(OutStream& out, const std::uint32_t* row, std::int32_t cols,
                     std::uint32_t maxval);

// pgm_writepgmrow for a row of samples as stored in `layout`, turned into the
// output's bytes directly.
void pgm_writestoredrow(OutStream& out, const std::uint8_t* stored, std::int32_t cols,
                        SampleLayout layout, std::uint32_t maxval);

}  // namespace varnik
