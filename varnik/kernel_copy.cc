/*
 * Picks a way to copy from the file types of the two descriptors, then repeats that system call
 * until n bytes have moved, the input ends or a call fails. Ask kernel_copy_between first:
 * pm_copy_in_kernel treats anything but Splice as CopyRange.
 */
#include "varnik/kernel_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace varnik {

KernelCopy kernel_copy_between(const InStream& in, const OutStream& out) {
  struct stat from {};
  struct stat to {};
  if (in.pos != in.end || out.failed || ::fstat(in.fd, &from) != 0 || ::fstat(out.fd, &to) != 0 ||
      !S_ISREG(from.st_mode)) {
    return KernelCopy::None;
  }
  if (S_ISFIFO(to.st_mode)) return KernelCopy::Splice;
  if (S_ISREG(to.st_mode)) return KernelCopy::CopyRange;
  return KernelCopy::None;
}

std::uint64_t pm_copy_in_kernel(InStream& in, OutStream& out, KernelCopy how, std::uint64_t n,
                                int& error) {
  // Buffered output must reach the descriptor first, or the copied bytes would land ahead of it.
  pm_flush(out);
  error = 0;
  std::uint64_t moved = 0;
  // One call moves at most what fits its count; big runs take several.
  constexpr std::uint64_t kLargestCall = std::uint64_t{1} << 30;
  while (moved < n) {
    const auto want = static_cast<std::size_t>(std::min(n - moved, kLargestCall));
    const ssize_t got =
        how == KernelCopy::Splice
            ? ::splice(in.fd, nullptr, out.fd, nullptr, want, SPLICE_F_MOVE | SPLICE_F_MORE)
            : ::copy_file_range(in.fd, nullptr, out.fd, nullptr, want, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    moved += static_cast<std::uint64_t>(got);
  }
  // These bytes bypassed the stream's buffer, so its count is updated here, even after a partial
  // copy.
  in.fetched += moved;
  return moved;
}

}  // namespace varnik
