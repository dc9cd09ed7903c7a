/*
 * Scales each candidate to a gray tile in memory, then writes the tiles out as one 8-bit PGM.
 * Opening the file, checking it against the input and emptying it come first, in that order, so a
 * refused path costs no drawing and loses no bytes. All tiles are held at once, since each output
 * row crosses every one of them.
 */
#include "probe/preview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "varnik/message.h"
#include "varnik/pgm.h"
#include "varnik/stream.h"

namespace {

constexpr std::uint32_t kTile = 256;
constexpr std::uint32_t kGap = 8;
constexpr std::uint32_t kBackground = 128;

// A candidate's image as a tile: scaled by the nearest sample, and to 8 bits
// by its significant bits. Rows beyond the bytes that were read stay blank.
std::vector<std::uint8_t> tile(const ProbeInput& input, const Layout& layout) {
  std::vector<std::uint8_t> pixels(kTile * kTile, kBackground);
  const std::uint64_t longest = std::max(layout.width, layout.height);
  if (longest == 0) return pixels;
  // One scale for both sides keeps the image's shape, and it is never below 1, so small images are
  // not enlarged: 1000 x 500 gives 3.90625, hence 256 columns and 128 rows.
  const double scale = std::max(1.0, static_cast<double>(longest) / kTile);
  const auto columns = static_cast<std::uint32_t>(layout.width / scale);
  const auto rows = static_cast<std::uint32_t>(layout.height / scale);
  // With 12 significant bits the top is 4095, so a sample of 2048 becomes 2048 * 255 / 4095 = 127.
  // Larger samples are clipped to the top, or the cast to a byte would wrap.
  const std::uint32_t top = layout.bpp == 1 ? 255 : (1U << std::min(layout.bits, 16U)) - 1;
  for (std::uint32_t y = 0; y < std::min(rows, kTile); ++y) {
    const auto row = static_cast<std::uint64_t>(y * scale);
    // A row is drawn only when its whole stride was read; later rows lie further on, so the first
    // to fail ends the tile.
    if (layout.headerskip + (row + 1) * layout.stride() > input.kept) break;
    for (std::uint32_t x = 0; x < std::min(columns, kTile); ++x) {
      const auto column = static_cast<std::uint64_t>(x * scale);
      const std::uint32_t value = layout_sample(input, layout, row, column);
      pixels[y * kTile + x] = static_cast<std::uint8_t>(std::min(value, top) * 255 / top);
    }
  }
  return pixels;
}

}  // namespace

void write_preview(const char* path, const varnik::InStream& source, const ProbeInput& input,
                   const std::vector<Layout>& candidates) {
  // Cut to nothing only once it is known not to be the input, which the
  // sheet would otherwise overwrite.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) varnik::pm_error("cannot write '%s': %s", path, std::strerror(errno));
  if (varnik::pm_is_input_file(source, fd)) {
    varnik::pm_error("cannot write the preview to '%s': that is the input", path);
  }
  struct stat info {};
  // Only a regular file is cut: a pipe or a terminal has no length, and ftruncate would fail on
  // it.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
    varnik::pm_error("cannot write '%s': %s", path, std::strerror(errno));
  }
  // Named in messages as the input is: quoted.
  const std::string name = varnik::strprintf("'%s'", path);
  varnik::OutStream out = varnik::pm_openw_fd(fd, name.c_str());
  std::vector<std::vector<std::uint8_t>> tiles;
  for (const Layout& layout : candidates) tiles.push_back(tile(input, layout));
  const auto count = static_cast<std::uint32_t>(tiles.size());
  // Three tiles take 3 * 256 + 2 * 8 = 784 columns. With no candidates count - 1 would wrap, hence
  // the test, and the sheet becomes one gray column.
  const std::uint32_t width = count * kTile + (count > 0 ? (count - 1) * kGap : 0);
  varnik::PgmWriter writer = varnik::pgm_writepgminit(
      out, static_cast<std::int32_t>(std::max(width, 1U)), static_cast<std::int32_t>(kTile), 255);
  varnik::Buffer<std::uint32_t> row = varnik::pm_allocrow(std::max(width, 1U));
  for (std::uint32_t y = 0; y < kTile; ++y) {
    std::fill(row.get(), row.get() + std::max(width, 1U), kBackground);
    for (std::uint32_t t = 0; t < count; ++t) {
      for (std::uint32_t x = 0; x < kTile; ++x)
        row[t * (kTile + kGap) + x] = tiles[t][y * kTile + x];
    }
    varnik::pgm_writepgmrow(writer, row.get());
  }
  varnik::pm_close(out);
}
