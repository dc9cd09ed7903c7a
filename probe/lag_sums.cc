#include "probe/lag_sums.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace layout_search {
namespace {

ByteSums plain_byte_sums(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  ByteSums sums;
  for (std::size_t i = 0; i < n; ++i) {
    const int d = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    sums.difference += static_cast<std::uint32_t>(d);
    sums.likeness += static_cast<std::uint32_t>(d < 8 ? 8 - d : 0);
  }
  return sums;
}

std::uint64_t plain_value_likeness(const std::uint8_t* a, const std::uint8_t* b, std::size_t n,
                                   std::int32_t tolerance, bool little) {
  std::uint64_t likeness = 0;
  const std::size_t high = little ? 1 : 0;
  const std::size_t low = 1 - high;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t va = a[i + high] << 8 | a[i + low];
    const std::int32_t vb = b[i + high] << 8 | b[i + low];
    const std::int32_t d = va > vb ? va - vb : vb - va;
    likeness += static_cast<std::uint32_t>(d < tolerance ? tolerance - d : 0);
  }
  return likeness;
}

#if defined(__x86_64__)

// Steps of 16-bit likeness between two flushes of the 32-bit lanes, each
// step adding at most 4 * 65535 to a lane.
constexpr std::size_t kFlushSteps = 1024;

ByteSums sse2_byte_sums(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i eight = _mm_set1_epi8(8);
  __m128i difference = zero;
  __m128i likeness = zero;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i d = _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
    difference = _mm_add_epi64(difference, _mm_sad_epu8(x, y));
    likeness = _mm_add_epi64(likeness, _mm_sad_epu8(_mm_subs_epu8(eight, d), zero));
  }
  ByteSums sums = plain_byte_sums(a + i, b + i, n - i);
  alignas(16) std::uint64_t lanes[2][2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), difference);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), likeness);
  sums.difference += static_cast<std::uint32_t>(lanes[0][0] + lanes[0][1]);
  sums.likeness += static_cast<std::uint32_t>(lanes[1][0] + lanes[1][1]);
  return sums;
}

__attribute__((target("avx2"))) std::uint64_t lane_total(__m256i v) {
  alignas(32) std::uint64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

__attribute__((target("avx2"))) ByteSums avx2_byte_sums(const std::uint8_t* a,
                                                        const std::uint8_t* b, std::size_t n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i eight = _mm256_set1_epi8(8);
  __m256i difference = zero;
  __m256i likeness = zero;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    const __m256i d = _mm256_or_si256(_mm256_subs_epu8(x, y), _mm256_subs_epu8(y, x));
    difference = _mm256_add_epi64(difference, _mm256_sad_epu8(x, y));
    likeness = _mm256_add_epi64(likeness, _mm256_sad_epu8(_mm256_subs_epu8(eight, d), zero));
  }
  ByteSums sums = plain_byte_sums(a + i, b + i, n - i);
  sums.difference += static_cast<std::uint32_t>(lane_total(difference));
  sums.likeness += static_cast<std::uint32_t>(lane_total(likeness));
  return sums;
}

// Over n positions, n a multiple of 16.
// Four lags at once, the bytes at `a` loaded once for all four; the
// likeness, at most 8 a byte, summed in byte lanes for up to 31 steps.
__attribute__((target("avx2"))) void avx2_four_lags(const std::uint8_t* a, std::size_t n,
                                                    std::size_t lag, std::uint64_t* difference,
                                                    std::uint64_t* likeness) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i eight = _mm256_set1_epi8(8);
  __m256i differences[4] = {zero, zero, zero, zero};
  __m256i alike[4] = {zero, zero, zero, zero};
  constexpr std::size_t kByteSteps = 31;
  std::size_t i = 0;
  while (i + 32 <= n) {
    __m256i steps[4] = {zero, zero, zero, zero};
    for (std::size_t step = 0; step < kByteSteps && i + 32 <= n; ++step, i += 32) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
      for (std::size_t k = 0; k < 4; ++k) {
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i + lag + k));
        const __m256i d = _mm256_or_si256(_mm256_subs_epu8(x, y), _mm256_subs_epu8(y, x));
        differences[k] = _mm256_add_epi64(differences[k], _mm256_sad_epu8(d, zero));
        steps[k] = _mm256_add_epi8(steps[k], _mm256_subs_epu8(eight, d));
      }
    }
    for (std::size_t k = 0; k < 4; ++k)
      alike[k] = _mm256_add_epi64(alike[k], _mm256_sad_epu8(steps[k], zero));
  }
  for (std::size_t k = 0; k < 4; ++k) {
    const ByteSums rest = plain_byte_sums(a + i, a + i + lag + k, n - i);
    difference[lag + k] += lane_total(differences[k]) + rest.difference;
    likeness[lag + k] += lane_total(alike[k]) + rest.likeness;
  }
}

// Over n positions, n a multiple of 16.
std::uint64_t sse2_value_likeness(const std::uint8_t* a, const std::uint8_t* b, std::size_t n,
                                  __m128i tolerance, bool little) {
  const __m128i zero = _mm_setzero_si128();
  std::uint64_t total = 0;
  std::size_t i = 0;
  while (i + 16 <= n) {
    __m128i sum = zero;
    for (std::size_t step = 0; step < kFlushSteps && i + 16 <= n; ++step, i += 16) {
      const __m128i xa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
      const __m128i xa1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 1));
      const __m128i xb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      const __m128i xb1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 1));
      // The value at each position: its own byte and the next, paired in
      // 16-bit lanes, high byte as the order says. The lanes of a and b
      // hold the same positions.
      const __m128i va[2] = {little ? _mm_unpacklo_epi8(xa, xa1) : _mm_unpacklo_epi8(xa1, xa),
                             little ? _mm_unpackhi_epi8(xa, xa1) : _mm_unpackhi_epi8(xa1, xa)};
      const __m128i vb[2] = {little ? _mm_unpacklo_epi8(xb, xb1) : _mm_unpacklo_epi8(xb1, xb),
                             little ? _mm_unpackhi_epi8(xb, xb1) : _mm_unpackhi_epi8(xb1, xb)};
      for (int half = 0; half < 2; ++half) {
        const __m128i d =
            _mm_or_si128(_mm_subs_epu16(va[half], vb[half]), _mm_subs_epu16(vb[half], va[half]));
        const __m128i alike = _mm_subs_epu16(tolerance, d);
        sum = _mm_add_epi32(sum, _mm_unpacklo_epi16(alike, zero));
        sum = _mm_add_epi32(sum, _mm_unpackhi_epi16(alike, zero));
      }
    }
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
    total += std::uint64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
  }
  return total;
}

// Over n positions, n a multiple of 32.
__attribute__((target("avx2"))) std::uint64_t avx2_value_likeness(const std::uint8_t* a,
                                                                  const std::uint8_t* b,
                                                                  std::size_t n,
                                                                  std::int32_t tolerance,
                                                                  bool little) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i limit = _mm256_set1_epi16(static_cast<short>(tolerance));
  std::uint64_t total = 0;
  std::size_t i = 0;
  while (i + 32 <= n) {
    __m256i sum = zero;
    for (std::size_t step = 0; step < kFlushSteps && i + 32 <= n; ++step, i += 32) {
      const __m256i xa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
      const __m256i xa1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i + 1));
      const __m256i xb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
      const __m256i xb1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + 1));
      const __m256i va[2] = {
          little ? _mm256_unpacklo_epi8(xa, xa1) : _mm256_unpacklo_epi8(xa1, xa),
          little ? _mm256_unpackhi_epi8(xa, xa1) : _mm256_unpackhi_epi8(xa1, xa)};
      const __m256i vb[2] = {
          little ? _mm256_unpacklo_epi8(xb, xb1) : _mm256_unpacklo_epi8(xb1, xb),
          little ? _mm256_unpackhi_epi8(xb, xb1) : _mm256_unpackhi_epi8(xb1, xb)};
      for (int half = 0; half < 2; ++half) {
        const __m256i d = _mm256_or_si256(_mm256_subs_epu16(va[half], vb[half]),
                                          _mm256_subs_epu16(vb[half], va[half]));
        const __m256i alike = _mm256_subs_epu16(limit, d);
        sum = _mm256_add_epi32(sum, _mm256_unpacklo_epi16(alike, zero));
        sum = _mm256_add_epi32(sum, _mm256_unpackhi_epi16(alike, zero));
      }
    }
    alignas(32) std::uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sum);
    for (const std::uint32_t lane : lanes) total += lane;
  }
  return total;
}

bool has_avx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

#endif

}  // namespace

ByteSums byte_sums(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
#if defined(__x86_64__)
  return has_avx2() ? avx2_byte_sums(a, b, n) : sse2_byte_sums(a, b, n);
#else
  return plain_byte_sums(a, b, n);
#endif
}

void add_lag_byte_sums(const std::uint8_t* a, std::size_t n, std::size_t max_lag,
                       std::uint64_t* difference, std::uint64_t* likeness) {
  std::size_t lag = 1;
#if defined(__x86_64__)
  if (has_avx2()) {
    for (; lag + 3 <= max_lag; lag += 4) avx2_four_lags(a, n, lag, difference, likeness);
  }
#endif
  for (; lag <= max_lag; ++lag) {
    const ByteSums sums = byte_sums(a, a + lag, n);
    difference[lag] += sums.difference;
    likeness[lag] += sums.likeness;
  }
}

std::uint64_t value_likeness(const std::uint8_t* a, const std::uint8_t* b, std::size_t n,
                             std::int32_t tolerance, bool little) {
#if defined(__x86_64__)
  // Saturated 16-bit lanes hold a tolerance up to 65535 only.
  if (tolerance >= 1 && tolerance <= 65535) {
    std::size_t done = 0;
    std::uint64_t sum = 0;
    if (has_avx2()) {
      done = n & ~std::size_t{31};
      sum = avx2_value_likeness(a, b, done, tolerance, little);
    }
    const std::size_t rest = (n - done) & ~std::size_t{15};
    sum += sse2_value_likeness(a + done, b + done, rest,
                               _mm_set1_epi16(static_cast<short>(tolerance)), little);
    done += rest;
    return sum + plain_value_likeness(a + done, b + done, n - done, tolerance, little);
  }
#endif
  return plain_value_likeness(a, b, n, tolerance, little);
}

}  // namespace layout_search
