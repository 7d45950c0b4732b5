#include "services/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

double resampler_bessel_i0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k <= 39; k++) {
    double half = x / (2.0 * k);
    term *= half * half;
    sum += term;
  }
  return sum;
}

void resampler_init(Resampler* r, double in_rate, int32_t out_rate) {
  const double pi = 3.14159265358979323846;
  double cutoff = std::min(20000.0, 0.45 * out_rate);
  double g = cutoff / in_rate;
  double i0_beta = resampler_bessel_i0(8.0);
  for (int p = 0; p <= RESAMPLER_PHASES; p++) {
    double sum = 0.0;
    for (int k = 0; k < RESAMPLER_TAPS; k++) {
      double x = (k - RESAMPLER_HISTORY) - p / 256.0;
      double u = x / 64.0;
      double w = std::fabs(u) >= 1.0 ? 0.0 : resampler_bessel_i0(8.0 * std::sqrt(1.0 - u * u)) / i0_beta;
      double arg = 2.0 * pi * g * x;
      double s = x == 0.0 ? 1.0 : std::sin(arg) / arg;
      r->taps[p][k] = static_cast<float>(2.0 * g * s * w);
      sum += r->taps[p][k];
    }
    // Unit gain at 0 Hz for every phase, so a constant input comes out unchanged.
    for (int k = 0; k < RESAMPLER_TAPS; k++) r->taps[p][k] = static_cast<float>(r->taps[p][k] / sum);
  }
  std::memset(r->input, 0, sizeof r->input);
  r->count = RESAMPLER_HISTORY;
  r->position = RESAMPLER_HISTORY;
}

void resampler_push(Resampler* r, float sample) {
  if (r->count < RESAMPLER_INPUT_SIZE) r->input[r->count++] = sample;
}

void resampler_push_samples(Resampler* r, const int16_t* samples, uint32_t count) {
  uint32_t n = std::min(count, static_cast<uint32_t>(RESAMPLER_INPUT_SIZE - r->count));
  float* in = r->input + r->count;
  for (uint32_t k = 0; k < n; k++) in[k] = samples[k];
  r->count += static_cast<int32_t>(n);
}

namespace {

constexpr int LANES = 4;

int16_t to_sample(float v) {
  if (v > 32767.0f) return 32767;
  if (v < -32768.0f) return -32768;
  return static_cast<int16_t>(std::nearbyint(v));  // the default rounding: halves to even
}

// The sums of n (1-4) output samples, each over its taps interpolated by t
// between rows a and b and its 128 input samples from in: each summed on its
// own in the same order as alone (so to the bit the same). One sum's additions
// wait each for the one before, and were the resampler's whole time; four sums
// side by side fill those waits.
// The sanitizers are left out. The rows and the input lie inside the
// Resampler record, where the address sanitizer could only see a read past the
// whole record, and the bounds are resampler_run's own (p is at most 255, so
// p + 1 is a row; i + 64 < count <= 16384). Sums of floats read from the
// record's arrays leave the undefined-behaviour checks nothing to find, and
// their null and alignment checks of every read kept the loop from running
// four sums at once. Checked read by read, the sanitizer build's audio took
// half of a front-end game's time.
__attribute__((no_sanitize("address", "undefined"))) void sum_taps(int n, const float* const a[LANES],
                                                                   const float* const b[LANES],
                                                                   const float* const in[LANES],
                                                                   const float t[LANES], float acc[LANES]) {
  if (n == LANES) {
    // The four in variables of their own, held in registers.
    const float *a0 = a[0], *a1 = a[1], *a2 = a[2], *a3 = a[3];
    const float *b0 = b[0], *b1 = b[1], *b2 = b[2], *b3 = b[3];
    const float *in0 = in[0], *in1 = in[1], *in2 = in[2], *in3 = in[3];
    const float t0 = t[0], t1 = t[1], t2 = t[2], t3 = t[3];
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    for (int k = 0; k < RESAMPLER_TAPS; k++) {
      s0 += (a0[k] + (b0[k] - a0[k]) * t0) * in0[k];
      s1 += (a1[k] + (b1[k] - a1[k]) * t1) * in1[k];
      s2 += (a2[k] + (b2[k] - a2[k]) * t2) * in2[k];
      s3 += (a3[k] + (b3[k] - a3[k]) * t3) * in3[k];
    }
    acc[0] = s0, acc[1] = s1, acc[2] = s2, acc[3] = s3;
    return;
  }
  for (int j = 0; j < n; j++) {
    float sum = 0.0f;
    for (int k = 0; k < RESAMPLER_TAPS; k++) sum += (a[j][k] + (b[j][k] - a[j][k]) * t[j]) * in[j][k];
    acc[j] = sum;
  }
}

}  // namespace

int resampler_run(Resampler* r, double step, float gain, int16_t* out, int max) {
  int made = 0;
  while (made < max) {
    const float* a[LANES];
    const float* b[LANES];
    const float* in[LANES];
    float t[LANES];
    int n = 0;
    double position = r->position;
    for (; n < LANES && made + n < max; n++) {
      int64_t i = static_cast<int64_t>(position);
      if (i + 64 >= r->count) break;
      double f = (position - static_cast<double>(i)) * 256.0;
      int p = static_cast<int>(f);
      t[n] = static_cast<float>(f - p);
      a[n] = r->taps[p];
      b[n] = r->taps[p + 1];
      in[n] = r->input + (i - RESAMPLER_HISTORY);
      position += step;
    }
    if (n == 0) break;
    float acc[LANES];
    sum_taps(n, a, b, in, t, acc);
    for (int j = 0; j < n; j++) out[made++] = to_sample(acc[j] * gain);
    r->position = position;
    if (n < LANES) break;
  }
  int64_t consumed = static_cast<int64_t>(r->position) - RESAMPLER_HISTORY;
  if (consumed > 0) {
    int64_t left = r->count > consumed ? r->count - consumed : 0;
    if (left > 0) std::memmove(r->input, r->input + consumed, static_cast<size_t>(left) * sizeof(float));
    r->count = static_cast<int32_t>(left);
    r->position -= static_cast<double>(consumed);
  }
  return made;
}
