// Moving bytes from a regular input file to the output inside the kernel:
// splice(2) into a pipe, copy_file_range(2) into a regular file. Rows that
// pass through unchanged then never enter user space.
#pragma once

#include <cstdint>

#include "varnik/stream.h"

namespace varnik {

enum class KernelCopy { None, Splice, CopyRange };

// How bytes could go from `in` to `out` inside the kernel: only from a
// regular file whose stream holds no buffered bytes.
KernelCopy kernel_copy_between(const InStream& in, const OutStream& out);

// Flushes `out`, then moves up to n bytes from in's file position to out's.
// Returns how many moved: n, or fewer when the input ended (error 0) or a
// call failed (error holds errno; a refusal of the call itself shows as
// EINVAL, ENOSYS, EXDEV, EBADF or EOPNOTSUPP with nothing moved).
std::uint64_t pm_copy_in_kernel(InStream& in, OutStream& out, KernelCopy how, std::uint64_t n,
                                int& error);

}  // namespace varnik
