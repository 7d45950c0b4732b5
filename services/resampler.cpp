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

int resampler_run(Resampler* r, double step, float gain, int16_t* out, int max) {
  int made = 0;
  while (made < max) {
    int64_t i = static_cast<int64_t>(r->position);
    if (i + 64 >= r->count) break;
    double f = (r->position - static_cast<double>(i)) * 256.0;
    int p = static_cast<int>(f);
    float t = static_cast<float>(f - p);
    const float* a = r->taps[p];
    const float* b = r->taps[p + 1];
    const float* in = r->input + (i - RESAMPLER_HISTORY);
    float acc = 0.0f;
    for (int k = 0; k < RESAMPLER_TAPS; k++) acc += (a[k] + (b[k] - a[k]) * t) * in[k];
    float v = acc * gain;
    int16_t s;
    if (v > 32767.0f)
      s = 32767;
    else if (v < -32768.0f)
      s = -32768;
    else
      s = static_cast<int16_t>(std::nearbyint(v));  // the default rounding: halves to even
    out[made++] = s;
    r->position += step;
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
