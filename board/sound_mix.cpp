// The mix of the two chips' tick outputs into the board's samples, from rows
// of the four outputs or from the FM outputs beside each tick's SSG outputs
// summed: one tick at a time in 64-bit integers, or eight at a time in 32-bit
// vector lanes where the host has AVX2 and the outputs are small enough for them.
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
inline int16_t sample_of(int64_t n) {
  int64_t s = n >= 0 ? (n + 2) / 5 : -((2 - n) / 5);
  if (s < -32768) return -32768;
  if (s > 32767) return 32767;
  return static_cast<int16_t>(s);
}

inline int16_t mix(const int32_t out0[4], const int32_t out1[4]) {
  int64_t ssg = int64_t{out1[1]} + out1[2] + out1[3] + out0[1] + out0[2] + out0[3];
  return sample_of(2 * ssg + out1[0] + out0[0]);
}

void mix_one_by_one(const int32_t (*out0)[4], const int32_t (*out1)[4], int16_t* samples, uint32_t count) {
  for (uint32_t k = 0; k < count; k++) samples[k] = mix(out0[k], out1[k]);
}

void mix_summed_one_by_one(const int32_t (*fm0)[4], const int32_t (*fm1)[4], const int32_t* ssg0, const int32_t* ssg1,
                           int16_t* samples, uint32_t count) {
  for (uint32_t k = 0; k < count; k++)
    samples[k] = sample_of(2 * (int64_t{ssg0[k]} + ssg1[k]) + fm1[k][0] + fm0[k][0]);
}

#ifdef SOUND_CAN_VECTOR
// Outputs within +-2^27 (the chips' are within 16 bits) keep n = FM + 2 x SSG,
// weights 14 in all, inside 32 bits; a block holding any other value is mixed
// again one by one.
constexpr int32_t VECTOR_BOUND = 1 << 27;
// |n| + 2 from here on gives a quotient of at least 32768, which saturates as
// any larger one does. Below it m is exact as a float and m x 0.2f truncates to
// m / 5: 0.2f lies a hair above a fifth, so the product is never below the
// quotient, and it stays under the quotient + 0.801 plus half a float step
// (at most 2^-9 below 32768), never reaching the next integer.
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

// Eight samples from n of ticks 0, 2, 4, 6 in the low half, 1, 3, 5, 7 in the high half.
SOUND_AVX2 __m128i samples_of(__m256i n) {
  __m256i m = _mm256_min_epi32(_mm256_add_epi32(_mm256_abs_epi32(n), _mm256_set1_epi32(2)),
                               _mm256_set1_epi32(QUOTIENT_CAP));
  __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(m), _mm256_set1_ps(0.2f)));
  __m256i s = _mm256_sign_epi32(q, n);
  __m128i even = _mm256_castsi256_si128(s), odd = _mm256_extracti128_si256(s, 1);
  return _mm_packs_epi32(_mm_unpacklo_epi32(even, odd), _mm_unpackhi_epi32(even, odd));
}

// Eight samples from the weighted pairs of ticks 0-1, 2-3, 4-5 and 6-7.
SOUND_AVX2 __m128i mix_eight(__m256i w0, __m256i w1, __m256i w2, __m256i w3) {
  return samples_of(_mm256_hadd_epi32(_mm256_hadd_epi32(w0, w1), _mm256_hadd_epi32(w2, w3)));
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

// The FM outputs of ticks 0, 2, 4, 6 and 1, 3, 5, 7 from the pairs of rows
// holding ticks 0-1, 2-3, 4-5 and 6-7.
SOUND_AVX2 __m256i fm_of_pairs(__m256i p0, __m256i p1, __m256i p2, __m256i p3) {
  return _mm256_unpacklo_epi64(_mm256_unpacklo_epi32(p0, p1), _mm256_unpacklo_epi32(p2, p3));
}

// Eight ticks' SSG sums in the order of fm_of_pairs.
SOUND_AVX2 __m256i even_then_odd(__m256i v) {
  return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
}

SOUND_AVX2 __m256i bounded(__m256i v, __m256i& high, __m256i& low) {
  high = _mm256_max_epi32(high, v);
  low = _mm256_min_epi32(low, v);
  return v;
}

// n = FM 0 + FM 1 + 2 x (SSG 0 + SSG 1) of eight ticks, each input checked into high and low.
SOUND_AVX2 __m256i summed_n(__m256i f0, __m256i f1, __m256i s0, __m256i s1, __m256i& high, __m256i& low) {
  __m256i fm = _mm256_add_epi32(bounded(f0, high, low), bounded(f1, high, low));
  __m256i ssg = _mm256_add_epi32(bounded(s0, high, low), bounded(s1, high, low));
  return _mm256_add_epi32(fm, _mm256_slli_epi32(even_then_odd(ssg), 1));
}

__attribute__((target("avx2"))) void mix_summed_eight_by_eight(const int32_t (*fm0)[4], const int32_t (*fm1)[4],
                                                               const int32_t* ssg0, const int32_t* ssg1,
                                                               int16_t* samples, uint32_t count) {
  __m256i high = _mm256_setzero_si256(), low = _mm256_setzero_si256();
  const int32_t (*a)[4] = fm0, (*b)[4] = fm1;
  const int32_t *s = ssg0, *t = ssg1;
  int16_t* out = samples;
  for (int16_t* end = samples + (count & ~7u); out != end; a += 8, b += 8, s += 8, t += 8, out += 8) {
    __m256i f0 = fm_of_pairs(load_pair(a), load_pair(a + 2), load_pair(a + 4), load_pair(a + 6));
    __m256i f1 = fm_of_pairs(load_pair(b), load_pair(b + 2), load_pair(b + 4), load_pair(b + 6));
    __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), samples_of(summed_n(f0, f1, s0, s1, high, low)));
  }
  if (const int32_t left = static_cast<int32_t>(count & 7)) {
    __m256i f0 = fm_of_pairs(load_last_pair(a, 0, left), load_last_pair(a, 2, left), load_last_pair(a, 4, left),
                             load_last_pair(a, 6, left));
    __m256i f1 = fm_of_pairs(load_last_pair(b, 0, left), load_last_pair(b, 2, left), load_last_pair(b, 4, left),
                             load_last_pair(b, 6, left));
    __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    __m256i s0 = _mm256_maskload_epi32(s, mask), s1 = _mm256_maskload_epi32(t, mask);
    alignas(16) int16_t last[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), samples_of(summed_n(f0, f1, s0, s1, high, low)));
    for (int32_t i = 0; i < left; i++) out[i] = last[i];
  }
  const __m256i over = _mm256_or_si256(_mm256_cmpgt_epi32(high, _mm256_set1_epi32(VECTOR_BOUND)),
                                       _mm256_cmpgt_epi32(_mm256_set1_epi32(-VECTOR_BOUND), low));
  if (!_mm256_testz_si256(over, over)) mix_summed_one_by_one(fm0, fm1, ssg0, ssg1, samples, count);
}
#endif

using MixBlock = void (*)(const int32_t (*)[4], const int32_t (*)[4], int16_t*, uint32_t);
using MixSummed = void (*)(const int32_t (*)[4], const int32_t (*)[4], const int32_t*, const int32_t*, int16_t*,
                           uint32_t);

struct VectorMixes {
  MixBlock rows;
  MixSummed summed;
};

VectorMixes pick_vector_mixes(bool avx2) {
#ifdef SOUND_CAN_VECTOR
  __builtin_cpu_init();
  if (avx2 && __builtin_cpu_supports("avx2")) return {mix_eight_by_eight, mix_summed_eight_by_eight};
#endif
  return {mix_one_by_one, mix_summed_one_by_one};
}

VectorMixes vector_mixes = pick_vector_mixes(true);

}  // namespace

int16_t sound_mix(const int32_t out0[4], const int32_t out1[4]) { return mix(out0, out1); }

int sound_mix_use_avx2(int allowed) {
  vector_mixes = pick_vector_mixes(allowed != 0);
  return vector_mixes.rows != mix_one_by_one;
}

void sound_mix_block(const int32_t (*out0)[4], const int32_t (*out1)[4], int16_t* samples, uint32_t count,
                     int vector) {
  (vector ? vector_mixes.rows : mix_one_by_one)(out0, out1, samples, count);
}

void sound_mix_summed(const int32_t (*fm0)[4], const int32_t (*fm1)[4], const int32_t* ssg0, const int32_t* ssg1,
                      int16_t* samples, uint32_t count, int vector) {
  (vector ? vector_mixes.summed : mix_summed_one_by_one)(fm0, fm1, ssg0, ssg1, samples, count);
}
