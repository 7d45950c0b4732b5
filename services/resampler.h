// Resampler: a windowed-sinc sample-rate converter (Kaiser window, beta 8;
// 257 phases of 128 taps, linearly interpolated between neighbouring phases)
// that turns the board's 125000 Hz samples into an output rate. It owns its
// taps and a queue of up to 16384 pending input samples; the audio output and
// the AVI recorder each own one instance. No memory is allocated after init.
#pragma once
#include <cstdint>

constexpr int RESAMPLER_PHASES = 256;  // plus one: phase 256 is phase 255's partner
constexpr int RESAMPLER_TAPS = 128;
constexpr int RESAMPLER_HISTORY = 63;  // zeros in front of the first real sample
constexpr int RESAMPLER_INPUT_SIZE = 16384;

struct Resampler {
  float taps[RESAMPLER_PHASES + 1][RESAMPLER_TAPS];
  float input[RESAMPLER_INPUT_SIZE];
  int32_t count;    // input samples held
  double position;  // read position in input samples: where the next output sample lies
};

// Builds the taps for in_rate -> out_rate (cut-off at the lower of 20000 Hz and
// 0.45 x out_rate) and empties the input but for the 63 zeros of history.
void resampler_init(Resampler* r, double in_rate, int32_t out_rate);
// Appends one input sample; dropped when 16384 are already waiting.
void resampler_push(Resampler* r, float sample);
// Appends `count` board samples as resampler_push appends each.
void resampler_push_samples(Resampler* r, const int16_t* samples, uint32_t count);
// Makes up to max output samples, step input samples apart, scaled by gain and
// clamped to 16 bits; keeps the input still needed. Returns how many were made.
int resampler_run(Resampler* r, double step, float gain, int16_t* out, int max);
// The modified Bessel function of the first kind of order 0 (40 terms of its series).
double resampler_bessel_i0(double x);
