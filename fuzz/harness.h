// What the fuzz targets share: runs that end through the library's exit
// point as an exception instead of ending the process, and a check that
// stops the fuzzer on a broken invariant.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Thrown where the process would have ended.
struct Ended {
  int status;
};

// Installs the exit hook that throws Ended.
void end_runs_by_throwing();

}  // namespace fuzz

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)
