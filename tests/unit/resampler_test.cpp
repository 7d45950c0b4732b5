#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "services/resampler.h"

namespace tests::resampler_test {

namespace {

const double PI = 3.14159265358979323846;

// Pushes the input in frame-sized pieces, as the audio output does, and
// collects every output sample.
std::vector<int16_t> resample(Resampler* r, const std::vector<float>& in, double step, float gain) {
  std::vector<int16_t> out;
  int16_t buf[8192];
  size_t at = 0;
  while (at < in.size()) {
    for (int k = 0; k < 2096 && at < in.size(); k++) resampler_push(r, in[at++]);
    int n = resampler_run(r, step, gain, buf, 8192);
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

// Least-squares amplitude and phase of a sine of the given frequency in a
// stretch of samples, and the RMS of what the sine does not explain.
struct SineFit {
  double amplitude, residual_rms;
};
SineFit fit_sine(const std::vector<int16_t>& s, size_t from, size_t to, double freq, double rate) {
  double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
  for (size_t n = from; n < to; n++) {
    double a = 2 * PI * freq * n / rate;
    double sn = std::sin(a), cs = std::cos(a);
    ss += sn * sn, sc += sn * cs, cc += cs * cs, ys += s[n] * sn, yc += s[n] * cs;
  }
  double det = ss * cc - sc * sc;
  double bs = (ys * cc - yc * sc) / det, bc = (yc * ss - ys * sc) / det;
  double res = 0;
  for (size_t n = from; n < to; n++) {
    double a = 2 * PI * freq * n / rate;
    double e = s[n] - (bs * std::sin(a) + bc * std::cos(a));
    res += e * e;
  }
  return {std::hypot(bs, bc), std::sqrt(res / (to - from))};
}

}  // namespace

TEST(Resampler, BesselI0KnownValues) {
  EXPECT_DOUBLE_EQ(resampler_bessel_i0(0.0), 1.0);
  EXPECT_NEAR(resampler_bessel_i0(1.0), 1.2660658777520082, 1e-14);
  EXPECT_NEAR(resampler_bessel_i0(8.0), 427.56411572180474, 1e-9);
}

TEST(Resampler, EveryPhaseHasUnitGainAndTheHistoryIsZeros) {
  auto r = std::make_unique<Resampler>();
  resampler_init(r.get(), 125000, 48000);
  EXPECT_EQ(r->count, 63);
  EXPECT_EQ(r->position, 63.0);
  for (int p = 0; p <= 256; p++) {
    double sum = 0;
    for (int k = 0; k < 128; k++) sum += r->taps[p][k];
    EXPECT_NEAR(sum, 1.0, 1e-5) << p;
  }
  // Phase 0 is centred on tap 63; phase 128 halfway between taps 63 and 64.
  EXPECT_FLOAT_EQ(r->taps[128][63], r->taps[128][64]);
  for (int k = 0; k < 128; k++) EXPECT_LE(std::fabs(r->taps[0][k]), r->taps[0][63]);
}

TEST(Resampler, FirstOutputNeedsSixtyFiveSamples) {
  auto r = std::make_unique<Resampler>();
  resampler_init(r.get(), 125000, 48000);
  int16_t out[4];
  for (int k = 0; k < 64; k++) resampler_push(r.get(), 1000.0f);
  EXPECT_EQ(resampler_run(r.get(), 125000.0 / 48000, 1.0f, out, 4), 0);
  resampler_push(r.get(), 1000.0f);
  EXPECT_EQ(resampler_run(r.get(), 125000.0 / 48000, 1.0f, out, 4), 1);
}

TEST(Resampler, ConstantInputComesOutUnchangedAndClamped) {
  struct Case {
    int rate;
    float value, gain;
    int expected;
  } cases[] = {
      {48000, 1234.0f, 1.0f, 1234}, {44100, -20000.0f, 1.0f, -20000}, {48000, 30000.0f, 2.0f, 32767},
      {48000, -30000.0f, 2.0f, -32768}, {48000, 12345.0f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    auto r = std::make_unique<Resampler>();
    resampler_init(r.get(), 125000, c.rate);
    std::vector<int16_t> out = resample(r.get(), std::vector<float>(40000, c.value), 125000.0 / c.rate, c.gain);
    ASSERT_GT(out.size(), 1000u);
    // Past the 64 output samples that still see the history's zeros.
    for (size_t n = 64; n < out.size(); n++) ASSERT_EQ(out[n], c.expected) << c.rate << " " << n;
  }
}

TEST(Resampler, SineKeepsFrequencyAndAmplitude) {
  for (int rate : {48000, 44100}) {
    for (double freq : {440.0, 5000.0, 15000.0}) {
      auto r = std::make_unique<Resampler>();
      resampler_init(r.get(), 125000, rate);
      std::vector<float> in(125000 / 2);
      for (size_t n = 0; n < in.size(); n++) in[n] = static_cast<float>(10000.0 * std::sin(2 * PI * freq * n / 125000));
      std::vector<int16_t> out = resample(r.get(), in, 125000.0 / rate, 1.0f);
      // Output n lies at input n x step - 63, so its time is n / rate less 63 input samples.
      ASSERT_NEAR(static_cast<double>(out.size()), in.size() * static_cast<double>(rate) / 125000, 100);
      SineFit fit = fit_sine(out, 200, out.size() - 200, freq, rate);
      EXPECT_NEAR(fit.amplitude, 10000.0, 10000.0 * 0.002) << rate << " " << freq;
      // What is left is rounding to 16 bits, nothing of another frequency.
      EXPECT_LT(fit.residual_rms, 1.0) << rate << " " << freq;
    }
  }
}

TEST(Resampler, ToneAboveTheCutOffIsRemoved) {
  auto r = std::make_unique<Resampler>();
  resampler_init(r.get(), 125000, 48000);
  std::vector<float> in(60000);
  for (size_t n = 0; n < in.size(); n++) in[n] = static_cast<float>(10000.0 * std::sin(2 * PI * 30000.0 * n / 125000));
  std::vector<int16_t> out = resample(r.get(), in, 125000.0 / 48000, 1.0f);
  double sum = 0;
  for (size_t n = 200; n < out.size(); n++) sum += double(out[n]) * out[n];
  // 30 kHz would fold back to 18 kHz; the stop band keeps it far below one step of 16 bits x 3.
  EXPECT_LT(std::sqrt(sum / (out.size() - 200)), 3.0);
}

TEST(Resampler, InputBeyondTheQueueIsDroppedAndConsumedInputMoves) {
  auto r = std::make_unique<Resampler>();
  resampler_init(r.get(), 125000, 48000);
  for (int k = 0; k < 20000; k++) resampler_push(r.get(), 1.0f);
  EXPECT_EQ(r->count, 16384);
  int16_t out[100];
  ASSERT_EQ(resampler_run(r.get(), 2.5, 1.0f, out, 100), 100);
  // 100 steps of 2.5 from 63: position 313, 250 samples consumed.
  EXPECT_EQ(r->count, 16384 - 250);
  EXPECT_DOUBLE_EQ(r->position, 63.0);
}

namespace {

// Each output sample made alone, its taps summed in order: what resampler_run
// makes several at a time must be this to the bit.
int one_at_a_time(Resampler* r, double step, float gain, int16_t* out, int max) {
  int made = 0;
  while (made < max) {
    const int64_t i = static_cast<int64_t>(r->position);
    if (i + 64 >= r->count) break;
    const double f = (r->position - static_cast<double>(i)) * 256.0;
    const int p = static_cast<int>(f);
    const float t = static_cast<float>(f - p);
    const float* in = r->input + (i - RESAMPLER_HISTORY);
    float acc = 0.0f;
    for (int k = 0; k < RESAMPLER_TAPS; k++) acc += (r->taps[p][k] + (r->taps[p + 1][k] - r->taps[p][k]) * t) * in[k];
    const float v = acc * gain;
    out[made++] = v > 32767.0f ? 32767 : v < -32768.0f ? -32768 : static_cast<int16_t>(std::nearbyint(v));
    r->position += step;
  }
  const int64_t consumed = static_cast<int64_t>(r->position) - RESAMPLER_HISTORY;
  if (consumed > 0) {
    const int64_t left = r->count > consumed ? r->count - consumed : 0;
    std::copy(r->input + consumed, r->input + consumed + left, r->input);
    r->count = static_cast<int32_t>(left);
    r->position -= static_cast<double>(consumed);
  }
  return made;
}

}  // namespace

TEST(Resampler, SeveralAtATimeIsEachAloneToTheBit) {
  std::mt19937 random(20261217);
  auto fast = std::make_unique<Resampler>(), plain = std::make_unique<Resampler>();
  // The audio output's and the recorder's rates, and steps with no short period.
  for (const double step : {125000.0 / 48000, 125000.0 / 44100, 125000.0 / 22050, 1.0, 0.7316, 3.999}) {
    resampler_init(fast.get(), 125000, 48000);
    resampler_init(plain.get(), 125000, 48000);
    std::uniform_real_distribution<float> level(-40000.0f, 40000.0f);  // loud enough to clamp now and then
    std::uniform_int_distribution<int> pushed(0, 3000), wanted(0, 9);
    int16_t a[2000], b[2000];
    for (int call = 0; call < 300; call++) {
      for (int k = pushed(random); k > 0; k--) {
        const float v = level(random);
        resampler_push(fast.get(), v);
        resampler_push(plain.get(), v);
      }
      // Often fewer than four wanted, or fewer than four made before the input runs out.
      const int max = wanted(random) < 3 ? wanted(random) : 2000;
      const int n = resampler_run(fast.get(), step, 0.8f, a, max);
      ASSERT_EQ(n, one_at_a_time(plain.get(), step, 0.8f, b, max)) << "step " << step << " call " << call;
      for (int k = 0; k < n; k++) ASSERT_EQ(a[k], b[k]) << "step " << step << " call " << call << " sample " << k;
      ASSERT_EQ(fast->position, plain->position);
      ASSERT_EQ(fast->count, plain->count);
    }
  }
}

}  // namespace tests::resampler_test
