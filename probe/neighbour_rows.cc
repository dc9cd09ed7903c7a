#include "probe/neighbour_rows.h"

#include <algorithm>
#include <cstdlib>

namespace layout_search {

// Also built for AVX2 and AVX-512 (x86-64-v4), picked when the processor
// has it, so that many samples are widened a step.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void decode_samples(
    const std::uint8_t* __restrict at, std::size_t n, std::uint32_t bpp, bool littleendian,
    std::int32_t* __restrict out) {
  if (bpp == 1) {
    for (std::size_t i = 0; i < n; ++i) out[i] = at[i];
  } else if (littleendian) {
    for (std::size_t i = 0; i < n; ++i) out[i] = at[2 * i + 1] << 8 | at[2 * i];
  } else {
    for (std::size_t i = 0; i < n; ++i) out[i] = at[2 * i] << 8 | at[2 * i + 1];
  }
}

// Masks in place of branches: a difference of a column left out is anded
// with 0; a sample left out is raised to 65535 against the least and
// lowered to 0 against the largest, which it then cannot move.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void add_neighbour_row(
    const std::int32_t* __restrict v, const std::int32_t* __restrict below,
    const std::int32_t* __restrict second, const std::int32_t* __restrict far,
    const std::int32_t* __restrict far_site, const std::int32_t* __restrict keep,
    const std::int32_t* __restrict keep_odd, std::size_t n, NeighbourRow& sums) {
  // A chunk's sums fit in 32 bits: at most 2 * 65535 a column.
  constexpr std::size_t kChunk = 4096;
  for (std::size_t from = 0; from < n; from += kChunk) {
    const std::size_t to = std::min(n, from + kChunk);
    std::int32_t right1 = 0;
    std::int32_t right2 = 0;
    std::int32_t down1 = 0;
    std::int32_t down2 = 0;
    std::int32_t away = 0;
    std::int32_t like = 0;
    std::int32_t like_odd = 0;
    std::int32_t like_far = 0;
    std::int32_t like_far_odd = 0;
    std::int32_t total = 0;
    std::int32_t total_odd = 0;
    std::int32_t least_even = 65535;
    std::int32_t least_odd = 65535;
    std::int32_t largest_even = 0;
    std::int32_t largest_odd = 0;
    for (std::size_t c = from; c < to; ++c) {
      const std::int32_t x = v[c];
      const std::int32_t k = keep[c];
      const std::int32_t odd = keep_odd[c];
      const std::int32_t even = k ^ odd;
      const std::int32_t across2 = std::abs(x - v[c + 2]) & k;
      const std::int32_t down_by2 = std::abs(x - second[c]) & k;
      right1 += std::abs(x - v[c + 1]) & k;
      right2 += across2;
      down1 += std::abs(x - below[c]) & k;
      down2 += down_by2;
      away += std::abs(x - far[c]) & k;
      like += across2 + down_by2;
      like_odd += (across2 + down_by2) & odd;
      const std::int32_t site_far = std::abs(x - far_site[c]) & k;
      like_far += site_far;
      like_far_odd += site_far & odd;
      total += x & k;
      total_odd += x & odd;
      least_even = std::min(least_even, x | (~even & 0xffff));
      least_odd = std::min(least_odd, x | (~odd & 0xffff));
      largest_even = std::max(largest_even, x & even);
      largest_odd = std::max(largest_odd, x & odd);
    }
    sums.right1 += right1;
    sums.right2 += right2;
    sums.down1 += down1;
    sums.down2 += down2;
    sums.far += 2 * std::int64_t{away};
    sums.like[0] += like - like_odd;
    sums.like[1] += like_odd;
    sums.like_far[0] += 2 * std::int64_t{like_far - like_far_odd};
    sums.like_far[1] += 2 * std::int64_t{like_far_odd};
    sums.total[0] += total - total_odd;
    sums.total[1] += total_odd;
    sums.least[0] = std::min(sums.least[0], least_even);
    sums.least[1] = std::min(sums.least[1], least_odd);
    sums.largest[0] = std::max(sums.largest[0], largest_even);
    sums.largest[1] = std::max(sums.largest[1], largest_odd);
  }
}

}  // namespace layout_search
