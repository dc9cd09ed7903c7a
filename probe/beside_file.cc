/*
 * Tries the candidate names in order and judges each by its open descriptor, so the file checked
 * is the file read. One that fails a check or gives no bytes leaves the turn to the next.
 */
#include "probe/beside_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "varnik/stream.h"

std::vector<std::string> beside_names(const std::string& name) {
  std::vector<std::string> names;
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  // A dot that opens the last component after a slash starts no extension: d/.img gives only
  // d/.img.hdr.
  const bool has_extension = dot != std::string::npos && dot + 1 < name.size() &&
                             (slash == std::string::npos || dot > slash + 1);
  if (has_extension) {
    const std::string replaced = name.substr(0, dot) + ".hdr";
    if (replaced != name) names.push_back(replaced);
  }
  names.push_back(name + ".hdr");
  return names;
}

std::vector<std::uint8_t> read_beside_file(const std::string& name, std::size_t limit) {
  struct stat input {};
  if (::stat(name.c_str(), &input) != 0) return {};
  for (const std::string& beside : beside_names(name)) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before fstat could turn it
    // down.
    const varnik::OwnedFd fd(::open(beside.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // The same device and inode mean a link to the input itself.
    if (info.st_dev == input.st_dev && info.st_ino == input.st_ino) continue;
    std::vector<std::uint8_t> bytes(limit);
    std::size_t done = 0;
    while (done < limit) {
      const ssize_t got = ::read(fd.get(), bytes.data() + done, limit - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    if (!bytes.empty()) return bytes;
  }
  return {};
}
