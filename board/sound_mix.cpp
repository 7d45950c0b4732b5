// The mix of the two chips' tick outputs into the board's samples: one tick at
// a time in 64-bit integers, or eight at a time in 32-bit vector lanes where
// the host has AVX2 and the outputs are small enough for them.
#include <cstdint>

#include "board/sound.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SOUND_CAN_VECTOR 1
#endif

namespace {

// 0.4 x SSG + 0.2 x FM is n / 5 with n = 2 x SSG + FM, so the sum is done in
// integers: a fifth never ends in exactly .5, and the double sum's rounding error
// (far below 0.1 for any 32-bit outputs) never moves it across one, so rounding
// n / 5 half away from zero gives the double computation's result exactly.
inline int16_t mix(const int32_t out0[4], const int32_t out1[4]) {
  int64_t ssg = int64_t{out1[1]} + out1[2] + out1[3] + out0[1] + out0[2] + out0[3];
  int64_t n = 2 * ssg + out1[0] + out0[0];
  int64_t s = n >= 0 ? (n + 2) / 5 : -((2 - n) / 5);
  if (s < -32768) return -32768;
  if (s > 32767) return 32767;
  return static_cast<int16_t>(s);
}

void mix_one_by_one(const int32_t (*out0)[4], const int32_t (*out1)[4], int16_t* samples, uint32_t count) {
  for (uint32_t k = 0; k < count; k++) samples[k] = mix(out0[k], out1[k]);
}

#ifdef SOUND_CAN_VECTOR
// Outputs within +-2^27 (the chips' are within 16 bits) keep n = FM + 2 x SSG,
// weights 14 in all, inside 32 bits; a block holding any other value is mixed
// again one by one.
constexpr int32_t VECTOR_BOUND = 1 << 27;
// |n| + 2 from here on gives a quotient of at least 32768, which saturates as
// any larger one does; below it the float quotient is exact to well within a
// fifth, so truncating it is the integer division.
constexpr int32_t QUOTIENT_CAP = 5 * 32768;

#define SOUND_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Two ticks of both chips ({FM, A, B, C} of the first tick, then of the
// second) summed with the SSG outputs doubled; high and low keep the largest
// and the smallest output seen.
SOUND_AVX2 __m256i weighted_pair(__m256i a, __m256i b, __m256i& high, __m256i& low) {
  high = _mm256_max_epi32(high, _mm256_max_epi32(a, b));
  low = _mm256_min_epi32(low, _mm256_min_epi32(a, b));
  return _mm256_sllv_epi32(_mm256_add_epi32(a, b), _mm256_setr_epi32(0, 1, 1, 1, 0, 1, 1, 1));
}

// Eight samples from the weighted pairs of ticks 0-1, 2-3, 4-5 and 6-7.
SOUND_AVX2 __m128i mix_eight(__m256i w0, __m256i w1, __m256i w2, __m256i w3) {
  // n of ticks 0, 2, 4, 6 in the low half, 1, 3, 5, 7 in the high half.
  __m256i n = _mm256_hadd_epi32(_mm256_hadd_epi32(w0, w1), _mm256_hadd_epi32(w2, w3));
  __m256i m = _mm256_min_epi32(_mm256_add_epi32(_mm256_abs_epi32(n), _mm256_set1_epi32(2)),
                               _mm256_set1_epi32(QUOTIENT_CAP));
  __m256i q = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(m), _mm256_set1_ps(5.0f)));
  __m256i s = _mm256_sign_epi32(q, n);
  __m128i even = _mm256_castsi256_si128(s), odd = _mm256_extracti128_si256(s, 1);
  return _mm_packs_epi32(_mm_unpacklo_epi32(even, odd), _mm_unpackhi_epi32(even, odd));
}

SOUND_AVX2 __m256i load_pair(const int32_t (*out)[4]) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out)); }

// Ticks `from` and from + 1 of the `left` ticks at out, zeros in the lanes past the end (never read).
SOUND_AVX2 __m256i load_last_pair(const int32_t (*out)[4], int32_t from, int32_t left) {
  __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(left - from), _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
  return _mm256_maskload_epi32(out[from < left ? from : left - 1], mask);
}

__attribute__((target("avx2"))) void mix_eight_by_eight(const int32_t (*out0)[4], const int32_t (*out1)[4],
                                                        int16_t* samples, uint32_t count) {
  __m256i high = _mm256_setzero_si256(), low = _mm256_setzero_si256();
  const int32_t (*a)[4] = out0, (*b)[4] = out1;
  int16_t* out = samples;
  for (int16_t* end = samples + (count & ~7u); out != end; a += 8, b += 8, out += 8) {
    __m256i w0 = weighted_pair(load_pair(a), load_pair(b), high, low);
    __m256i w1 = weighted_pair(load_pair(a + 2), load_pair(b + 2), high, low);
    __m256i w2 = weighted_pair(load_pair(a + 4), load_pair(b + 4), high, low);
    __m256i w3 = weighted_pair(load_pair(a + 6), load_pair(b + 6), high, low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), mix_eight(w0, w1, w2, w3));
  }
  if (const int32_t left = static_cast<int32_t>(count & 7)) {
    __m256i w0 = weighted_pair(load_last_pair(a, 0, left), load_last_pair(b, 0, left), high, low);
    __m256i w1 = weighted_pair(load_last_pair(a, 2, left), load_last_pair(b, 2, left), high, low);
    __m256i w2 = weighted_pair(load_last_pair(a, 4, left), load_last_pair(b, 4, left), high, low);
    __m256i w3 = weighted_pair(load_last_pair(a, 6, left), load_last_pair(b, 6, left), high, low);
    alignas(16) int16_t last[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), mix_eight(w0, w1, w2, w3));
    for (int32_t i = 0; i < left; i++) out[i] = last[i];
  }
  const __m256i over = _mm256_or_si256(_mm256_cmpgt_epi32(high, _mm256_set1_epi32(VECTOR_BOUND)),
                                       _mm256_cmpgt_epi32(_mm256_set1_epi32(-VECTOR_BOUND), low));
  if (!_mm256_testz_si256(over, over)) mix_one_by_one(out0, out1, samples, count);
}
#endif

using MixBlock = void (*)(const int32_t (*)[4], const int32_t (*)[4], int16_t*, uint32_t);

MixBlock pick_vector_mix() {
#ifdef SOUND_CAN_VECTOR
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return mix_eight_by_eight;
#endif
  return mix_one_by_one;
}

const MixBlock vector_mix = pick_vector_mix();

}  // namespace

int16_t sound_mix(const int32_t out0[4], const int32_t out1[4]) { return mix(out0, out1); }

void sound_mix_block(const int32_t (*out0)[4], const int32_t (*out1)[4], int16_t* samples, uint32_t count,
                     int vector) {
  (vector ? vector_mix : mix_one_by_one)(out0, out1, samples, count);
}
