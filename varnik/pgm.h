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

// The writer of one raw PGM image, fixed when its header is written: where
// it goes, its width, how its rows' samples become the output's bytes, and
// the rows it has written, which its messages name.
struct PgmWriter {
  OutStream* out = nullptr;
  std::size_t cols = 0;
  std::uint32_t maxval = 0;
  SampleCoding coding;
  std::int64_t rows_written = 0;
};

// Writes the header of a raw PGM image to `out`, enlarging an output pipe
// first (see pm_prepare_pipe), and returns the writer of its rows, whose
// samples come stored in `layout` with `offset` added to each (see
// SampleCoding). A maxval outside 1..65535, or one-byte samples for a maxval
// above 255, ends the run.
PgmWriter pgm_writepgminit(OutStream& out, std::int32_t cols, std::int32_t rows,
                           std::uint32_t maxval, SampleLayout layout = SampleLayout::OneByte,
                           std::uint32_t offset = 0);

// Writes one row of the writer's samples as stored, turned into the output's
// bytes: one a sample when maxval is below 256, else two, most significant
// first. Samples above maxval are written unchanged when they fit; a sample
// that does not fit ends the run, naming its row and column, before any of
// its row is written.
void pgm_writestoredrow(PgmWriter& writer, const std::uint8_t* stored);

// Writes one row of samples held one to a slot, for an image of maxval below
// 256 (any other ends the run), a byte each; a sample above 255 ends the run
// as in pgm_writestoredrow.
void pgm_writepgmrow(PgmWriter& writer, const std::uint32_t* row);

}  // namespace varnik
