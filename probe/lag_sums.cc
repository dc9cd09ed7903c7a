/*
 * Adds up how far bytes, or 16-bit values, lie from those a lag further on, and how nearly they
 * agree. The two functions that cover many lags pass them four at a time to an AVX-512 or AVX2
 * kernel where the processor has one, then take the lags left over singly. Results are added to
 * the caller's arrays at the index of the lag, so that several runs can be gathered in one array,
 * and index 0 is left alone. The plain loops set the result that the vector steps must match
 * exactly. A kernel built for an instruction set may run only after the check for that set has
 * passed.
 */
#include "probe/lag_sums.h"

#include <cstdlib>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace layout_search {
namespace {

// The reference for the byte kernels, which also takes the tails of the SSE2 and AVX2 ones; n of 0
// gives zeros. Bytes 10 and 13 add 3 to the difference and 5 to the likeness; bytes 8 or more
// apart add nothing to the likeness.
ByteSums plain_byte_sums(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  ByteSums sums;
  for (std::size_t i = 0; i < n; ++i) {
    const int d = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    sums.difference += static_cast<std::uint32_t>(d);
    sums.likeness += static_cast<std::uint32_t>(d < 8 ? 8 - d : 0);
  }
  return sums;
}

#if defined(__x86_64__)

// Needs no processor check, since SSE2 is part of every x86-64 processor.
ByteSums sse2_byte_sums(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i eight = _mm_set1_epi8(8);
  __m128i difference = zero;
  __m128i likeness = zero;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    // Unsigned saturation makes the subtraction that would go below zero give 0, so the or of both
    // is the absolute difference: for 10 and 13, 0 or 3 is 3.
    const __m128i d = _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
    difference = _mm_add_epi64(difference, _mm_sad_epu8(x, y));
    // Saturation again gives max(0, 8 - d), and the sum of absolute differences against zero adds
    // each eight bytes into a 64-bit lane, where they cannot overflow.
    likeness = _mm_add_epi64(likeness, _mm_sad_epu8(_mm_subs_epu8(eight, d), zero));
  }
  // The fewer than 16 bytes left, or all of them where n is below 16.
  ByteSums sums = plain_byte_sums(a + i, b + i, n - i);
  alignas(16) std::uint64_t lanes[2][2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), difference);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), likeness);
  // The narrowing to 32 bits relies on the limit on n: at 16 Mi bytes the difference is at most
  // 255 x 16777216 = 4278190080, just below 2^32.
  sums.difference += static_cast<std::uint32_t>(lanes[0][0] + lanes[0][1]);
  sums.likeness += static_cast<std::uint32_t>(lanes[1][0] + lanes[1][1]);
  return sums;
}

__attribute__((target("avx2"))) std::uint64_t lane_total(__m256i v) {
  alignas(32) std::uint64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

// Stored and added, as lane_total does: the compiler's own reduction reads
// a register it leaves undefined, which it then warns of.
__attribute__((target("avx512bw"))) std::uint64_t wide_lane_total(__m512i v) {
  alignas(64) std::uint64_t lanes[8];
  _mm512_store_si512(lanes, v);
  std::uint64_t total = 0;
  for (const std::uint64_t lane : lanes) total += lane;
  return total;
}

// The SSE2 loop at 32 bytes a step, with up to 31 bytes left to the plain loop. To be called only
// where has_avx2() holds.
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
  // A byte lane gains at most 8 a step, so 31 steps reach 248; a 32nd could make 256, which wraps
  // to 0.
  constexpr std::size_t kByteSteps = 31;
  std::size_t i = 0;
  while (i + 32 <= n) {
    // Started afresh for each batch of steps, as the byte lanes are emptied into the 64-bit ones
    // after it.
    __m256i steps[4] = {zero, zero, zero, zero};
    for (std::size_t step = 0; step < kByteSteps && i + 32 <= n; ++step, i += 32) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
      for (std::size_t k = 0; k < 4; ++k) {
        // The furthest byte read is a[n + lag + 2], so all four lags must lie within what the
        // caller allows: lag + 3 at most the largest lag.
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
    // Any n is taken: the up to 31 bytes past the last whole step are summed here for each of the
    // four lags.
    const ByteSums rest = plain_byte_sums(a + i, a + i + lag + k, n - i);
    difference[lag + k] += lane_total(differences[k]) + rest.difference;
    likeness[lag + k] += lane_total(alike[k]) + rest.likeness;
  }
}

// The same with AVX-512: 64 bytes a step.
__attribute__((target("avx512bw"))) void avx512_four_lags(const std::uint8_t* a, std::size_t n,
                                                          std::size_t lag,
                                                          std::uint64_t* difference,
                                                          std::uint64_t* likeness) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i eight = _mm512_set1_epi8(8);
  __m512i differences[4] = {zero, zero, zero, zero};
  __m512i alike[4] = {zero, zero, zero, zero};
  // The bound is that of one byte lane, whatever the register's width: 31 steps now cover 1984
  // bytes instead of 992.
  constexpr std::size_t kByteSteps = 31;
  std::size_t i = 0;
  while (i + 64 <= n) {
    __m512i steps[4] = {zero, zero, zero, zero};
    for (std::size_t step = 0; step < kByteSteps && i + 64 <= n; ++step, i += 64) {
      const __m512i x = _mm512_loadu_si512(a + i);
      for (std::size_t k = 0; k < 4; ++k) {
        const __m512i y = _mm512_loadu_si512(a + i + lag + k);
        const __m512i d = _mm512_or_si512(_mm512_subs_epu8(x, y), _mm512_subs_epu8(y, x));
        differences[k] = _mm512_add_epi64(differences[k], _mm512_sad_epu8(d, zero));
        steps[k] = _mm512_add_epi8(steps[k], _mm512_subs_epu8(eight, d));
      }
    }
    for (std::size_t k = 0; k < 4; ++k)
      alike[k] = _mm512_add_epi64(alike[k], _mm512_sad_epu8(steps[k], zero));
  }
  // The last bytes, fewer than 64, in one step of masked loads: bytes past
  // n read as 0 on both sides and add nothing, their likeness masked out.
  if (i < n) {
    // Between 1 and 63 bytes are left here, so the shift stays within the mask's 64 bits; 3 bytes
    // left give 7, the lowest three lanes.
    const __mmask64 rest = (__mmask64{1} << (n - i)) - 1;
    // Bytes masked out are not read from memory, so the step does not reach past the run's end.
    const __m512i x = _mm512_maskz_loadu_epi8(rest, a + i);
    for (std::size_t k = 0; k < 4; ++k) {
      const __m512i y = _mm512_maskz_loadu_epi8(rest, a + i + lag + k);
      const __m512i d = _mm512_or_si512(_mm512_subs_epu8(x, y), _mm512_subs_epu8(y, x));
      differences[k] = _mm512_add_epi64(differences[k], _mm512_sad_epu8(d, zero));
      // Without the mask each lane past n would look like a pair of equal bytes and add 8: with 3
      // bytes left, 61 x 8 = 488 too much.
      alike[k] =
          _mm512_add_epi64(alike[k], _mm512_sad_epu8(_mm512_maskz_subs_epu8(rest, eight, d), zero));
    }
  }
  for (std::size_t k = 0; k < 4; ++k) {
    difference[lag + k] += wide_lane_total(differences[k]);
    likeness[lag + k] += wide_lane_total(alike[k]);
  }
}

// Four lags at once over 16-bit values, the values at `v` loaded once for
// all four. The likeness of each value, at most 65535, is offset by -32768
// into a signed lane, so that pairs of lanes add up in 32 bits in one step;
// the offset is added back at the end.
__attribute__((target("avx2"))) void avx2_four_value_lags(const std::uint16_t* v, std::size_t n,
                                                          std::size_t lag, std::int32_t tolerance,
                                                          std::uint64_t* likeness) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i offset = _mm256_set1_epi16(static_cast<short>(0x8000));
  // A tolerance above 32767 turns negative as a short but keeps its bits, which the unsigned
  // subtraction below reads as intended.
  const __m256i limit = _mm256_set1_epi16(static_cast<short>(tolerance));
  // Each step adds at most 65536 to a lane in either direction.
  constexpr std::size_t kValueSteps = 16384;
  std::int64_t totals[4] = {0, 0, 0, 0};
  std::size_t i = 0;
  while (i + 16 <= n) {
    __m256i sums[4] = {zero, zero, zero, zero};
    // Where this batch starts, so that the offset is added back for just the values it covers.
    const std::size_t from = i;
    // 16384 steps of at most 65536 reach 2^30 either way, within a signed 32-bit lane.
    for (std::size_t step = 0; step < kValueSteps && i + 16 <= n; ++step, i += 16) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i));
      for (std::size_t k = 0; k < 4; ++k) {
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i + lag + k));
        const __m256i d = _mm256_or_si256(_mm256_subs_epu16(x, y), _mm256_subs_epu16(y, x));
        // Flipping the top bit takes 32768 off, as a signed lane reads it: with a tolerance of 100
        // and values 30 apart, 70 becomes -32698. The multiply-add below reads its lanes as
        // signed, and would take a likeness above 32767 for a negative one.
        const __m256i alike = _mm256_xor_si256(_mm256_subs_epu16(limit, d), offset);
        sums[k] = _mm256_add_epi32(sums[k], _mm256_madd_epi16(alike, ones));
      }
    }
    for (std::size_t k = 0; k < 4; ++k) {
      alignas(32) std::int32_t lanes[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums[k]);
      for (const std::int32_t lane : lanes) totals[k] += lane;
      // Every value of the batch was counted 32768 too low, so one step of 16 values gets 524288
      // back.
      totals[k] += static_cast<std::int64_t>(32768 * (i - from));
    }
  }
  for (std::size_t k = 0; k < 4; ++k) {
    std::uint64_t rest = 0;
    for (std::size_t j = i; j < n; ++j) {
      const std::int32_t d = std::abs(static_cast<std::int32_t>(v[j]) - v[j + lag + k]);
      rest += static_cast<std::uint32_t>(d < tolerance ? tolerance - d : 0);
    }
    // With the offsets added back the total is a sum of likenesses, none negative, so the cast to
    // unsigned keeps its value.
    likeness[lag + k] += static_cast<std::uint64_t>(totals[k]) + rest;
  }
}

// The same with AVX-512: 32 values a step. Each value's likeness is the
// tolerance less min(d, tolerance), so the 16-bit lanes sum min(d,
// tolerance) for as many steps as they hold, and are widened into 32-bit
// lanes only then.
__attribute__((target("avx512bw"))) void avx512_four_value_lags(const std::uint16_t* v,
                                                                std::size_t n, std::size_t lag,
                                                                std::int32_t tolerance,
                                                                std::uint64_t* likeness) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i low_half = _mm512_set1_epi32(0xffff);
  const __m512i limit = _mm512_set1_epi16(static_cast<short>(tolerance));
  // A 16-bit lane adds at most `tolerance` a step; a 32-bit lane at most
  // twice 65535 a widening, so 16384 of them before the 64-bit totals.
  const std::size_t lane_steps = 65535 / static_cast<std::size_t>(tolerance);
  constexpr std::size_t kWidenings = 16384;
  std::uint64_t nearest[4] = {0, 0, 0, 0};  // the sums of min(d, tolerance)
  std::size_t i = 0;
  while (i + 32 <= n) {
    __m512i sums[4] = {zero, zero, zero, zero};
    for (std::size_t widening = 0; widening < kWidenings && i + 32 <= n; ++widening) {
      __m512i lanes[4] = {zero, zero, zero, zero};
      for (std::size_t step = 0; step < lane_steps && i + 32 <= n; ++step, i += 32) {
        const __m512i x = _mm512_loadu_si512(v + i);
        for (std::size_t k = 0; k < 4; ++k) {
          const __m512i y = _mm512_loadu_si512(v + i + lag + k);
          const __m512i d = _mm512_or_si512(_mm512_subs_epu16(x, y), _mm512_subs_epu16(y, x));
          lanes[k] = _mm512_add_epi16(lanes[k], _mm512_min_epu16(d, limit));
        }
      }
      for (std::size_t k = 0; k < 4; ++k) {
        // Splits each 32-bit lane into its two unsigned 16-bit sums and adds them; a signed
        // multiply-add would misread sums above 32767.
        const __m512i pairs = _mm512_add_epi32(_mm512_and_si512(lanes[k], low_half),
                                               _mm512_maskz_srli_epi32(0xffff, lanes[k], 16));
        sums[k] = _mm512_add_epi32(sums[k], pairs);
      }
    }
    for (std::size_t k = 0; k < 4; ++k) {
      alignas(64) std::uint32_t lanes[16];
      _mm512_store_si512(lanes, sums[k]);
      for (const std::uint32_t lane : lanes) nearest[k] += lane;
    }
  }
  // The last values, fewer than 32, in one step of masked loads: values
  // past n read as 0 on both sides and add nothing to min(d, tolerance).
  if (i < n) {
    // From 1 to 31 values are left, so the shift stays within 32 bits.
    const __mmask32 rest = (__mmask32{1} << (n - i)) - 1;
    const __m512i x = _mm512_maskz_loadu_epi16(rest, v + i);
    for (std::size_t k = 0; k < 4; ++k) {
      const __m512i y = _mm512_maskz_loadu_epi16(rest, v + i + lag + k);
      const __m512i d = _mm512_or_si512(_mm512_subs_epu16(x, y), _mm512_subs_epu16(y, x));
      const __m512i lanes = _mm512_min_epu16(d, limit);
      const __m512i pairs = _mm512_add_epi32(_mm512_and_si512(lanes, low_half),
                                             _mm512_maskz_srli_epi32(0xffff, lanes, 16));
      alignas(64) std::uint32_t wide[16];
      _mm512_store_si512(wide, pairs);
      for (const std::uint32_t lane : wide) nearest[k] += lane;
    }
  }
  // Turns the capped differences back into likeness: with a tolerance of 100 and differences of 30
  // and 250, 200 - (30 + 100) = 70, which is 70 + 0. Each capped difference is at most the
  // tolerance, so this cannot go below zero.
  for (std::size_t k = 0; k < 4; ++k)
    likeness[lag + k] += static_cast<std::uint64_t>(tolerance) * n - nearest[k];
}

// The processor is asked once, at the first call, and the answer kept.
bool has_avx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// Asks for the very feature that the 64-byte kernels are built for; a kernel that uses another
// extension needs its own check here.
bool has_avx512() {
  static const bool avx512 = __builtin_cpu_supports("avx512bw");
  return avx512;
}

#endif

}  // namespace

// Has no 64-byte path: processors with AVX-512 take the AVX2 one here.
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
  if (has_avx512()) {
    // With a largest lag of 10 this takes lags 1 to 4 and 5 to 8, and leaves 9 and 10 to the loop
    // below.
    for (; lag + 3 <= max_lag; lag += 4) avx512_four_lags(a, n, lag, difference, likeness);
  } else if (has_avx2()) {
    for (; lag + 3 <= max_lag; lag += 4) avx2_four_lags(a, n, lag, difference, likeness);
  }
#endif
  // The up to three lags left over, or every lag where neither four-lag kernel can run.
  for (; lag <= max_lag; ++lag) {
    const ByteSums sums = byte_sums(a, a + lag, n);
    difference[lag] += sums.difference;
    likeness[lag] += sums.likeness;
  }
}

// Lags count values here, not bytes, and each sum is added to what the array already holds.
void add_lag_value_likeness(const std::uint16_t* v, std::size_t n, std::size_t max_lag,
                            std::int32_t tolerance, std::uint64_t* likeness) {
  std::size_t lag = 1;
#if defined(__x86_64__)
  // Saturated 16-bit lanes hold a tolerance up to 65535 only.
  if (has_avx512() && tolerance >= 1 && tolerance <= 65535) {
    for (; lag + 3 <= max_lag; lag += 4) avx512_four_value_lags(v, n, lag, tolerance, likeness);
  } else if (has_avx2() && tolerance >= 1 && tolerance <= 65535) {
    for (; lag + 3 <= max_lag; lag += 4) avx2_four_value_lags(v, n, lag, tolerance, likeness);
  }
#endif
  // Also takes every lag for a tolerance outside 1 to 65535, which the kernels cannot hold; one of
  // 0 or less adds nothing, as no difference is below it.
  for (; lag <= max_lag; ++lag) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // Widened to 32 bits first, so that values up to 65535 apart keep their sign until the
      // absolute value is taken.
      const std::int32_t d = std::abs(static_cast<std::int32_t>(v[i]) - v[i + lag]);
      sum += static_cast<std::uint32_t>(d < tolerance ? tolerance - d : 0);
    }
    likeness[lag] += sum;
  }
}

}  // namespace layout_search
