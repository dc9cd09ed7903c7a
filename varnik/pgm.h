// The graymap side of the library: start-up with the library's own options,
// row storage, and the writer of raw PGM (P5) images. The writer never
// truncates a sample: one that does not fit the output ends the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "varnik/memory.h"
#include "varnik/sample.h"
#include "varnik/stream.h"

namespace varnik {

// What the library's own options print.
struct ProgramInfo {
  const char* usage;    // the text for -help
  const char* version;  // the text for -version, e.g. "gravlin 1.0"
};

// Starts the library: records the program's name for messages and handles
// the library's own options before "--", removing them from argv: -help and
// -version print to standard output and end the run with status 0; -quiet
// silences informational messages. Everything else stays in order.
void pgm_init(int& argc, char** argv, const ProgramInfo& program);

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

// pgm_writepgmrow for a row of samples as stored in `layout`, `offset` added
// to each in its stored width (see SampleCoding), turned into the output's
// bytes directly.
void pgm_writestoredrow(OutStream& out, const std::uint8_t* stored, std::int32_t cols,
                        SampleLayout layout, std::uint32_t offset, std::uint32_t maxval);

}  // namespace varnik
