// How much the samples of a reading look like an image: how smooth they are
// against samples far apart, and how sharply rows meet where the reading says
// that they start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "probe/column_stats.h"

namespace layout_search {

// The value of a sample stored at `at` as `reading` says.
inline std::uint32_t sample_at(const std::uint8_t* at, std::uint32_t bpp, bool littleendian) {
  if (bpp == 1) return at[0];
  return littleendian ? (static_cast<std::uint32_t>(at[1]) << 8 | at[0])
                      : (static_cast<std::uint32_t>(at[0]) << 8 | at[1]);
}

// How unlike an image the samples are: differences between neighbours (below
// and beside) over differences between samples `far` bytes apart, a distance
// that is the same whatever the stride, so that the yardstick does not move
// with the reading. Smooth images score far below 1; noise about 1.
struct ImageScore {
  double score = 1.0;
  std::uint32_t largest = 0;
  bool signed_samples = false;  // the score is of two's complement samples
};

// The image score's sums a sample column at a time, kept for the readings
// of one stride: readings that differ in their padding or their row start
// by a few samples alone look at the same rows' samples, their columns
// shifted by a few, and each column is summed once. Only for one input.
class ScoreColumns {
 public:
  struct Rows {
    std::size_t stride = 0;
    std::size_t step = 0;
    std::size_t rows = 0;
    std::size_t far_bytes = 0;
    std::uint32_t bpp = 0;
    bool littleendian = false;
    std::uint32_t flip = 0;
    bool operator==(const Rows&) const = default;
  };
  struct Sums {
    Rows rows;
    std::size_t from = 0;  // the first byte of the first column summed, in the first row
    std::vector<std::uint32_t> near, far, largest;
  };
  // The sums of `rows` over at least the `count` columns whose first byte
  // in the first row is `from` on: rows read from other bytes of the same
  // grid of samples share the columns they both look at.
  const Sums& sums(const std::uint8_t* data, const Rows& rows, std::size_t from, std::size_t count);

 private:
  std::vector<Sums> sums_;
};

// The score of `rows` rows of `width` samples from `first_row` on, `stride`
// bytes apart, against samples `far_bytes` on; the columns that `stats`
// shows all zeros, a row starting at its column `column_origin`, are left out.
// Two-byte `signed_samples` are read as two's complement. With `columns`,
// the sums a column are taken from and kept there.
ImageScore image_score(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                       std::size_t rows, std::uint32_t width, std::uint32_t bpp, bool littleendian,
                       std::size_t far_bytes, const ColumnStats& stats, std::size_t column_origin,
                       bool signed_samples = false, ScoreColumns* columns = nullptr);

// The image score of two-byte samples, read as two's complement where
// their high bytes step between 0xff and 0x00 far more often than random
// bytes would (signed values about zero), else as unsigned.
ImageScore signed_or_not(const std::uint8_t* data, std::size_t first_row, std::size_t stride,
                         std::size_t rows, std::uint32_t width, std::uint32_t bpp,
                         bool littleendian, std::size_t far_bytes, const ColumnStats& stats,
                         std::size_t column_origin, ScoreColumns* columns = nullptr);

// How much the last sample of each row differs from the first of the next,
// against how much each differs from the sample beside it in its own row:
// well above 1 where rows start as the reading says, about 1 elsewhere.
// Read with a lag a sample off the stride, an image slants, and its seam
// runs across the rows instead of down their ends.
double seam_contrast(const std::uint8_t* data, std::size_t first_row, std::size_t end,
                     std::size_t stride, std::uint32_t width, std::uint32_t bpp, bool littleendian);

// Whether the seam of rows of two-byte samples is where their pairs split:
// the last sample of each row and the first of the next are far less
// unlike with the last one's bytes the other way round. Rows an even
// number of bytes off an odd stride pass an odd run of padding inside each
// row, past which they read every sample across two; their ends jump so,
// however smooth the image, while the rows of the stride end on no jump.
bool seam_splits_pairs(const std::uint8_t* data, std::size_t first_row, std::size_t end,
                       std::size_t stride, std::uint32_t width, bool littleendian);

// The largest whole part of the stride that rows of `width` samples (and
// their padding) repeat: rows read two or more at a time show the seam
// inside each row, at every multiple of the part, about as strongly as at
// its end. The seams inside are judged against samples as far apart as the
// ones across the padding, and so is the one at the end. 0 when there is no
// such part, or too faint a seam to tell.
std::size_t repeated_part(const std::uint8_t* data, std::size_t first_row, std::size_t end,
                          std::size_t stride, std::uint32_t width, std::uint32_t bpp,
                          bool littleendian);

}  // namespace layout_search
