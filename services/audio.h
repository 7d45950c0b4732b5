// Audio output: plays the board's 125000 Hz samples through SDL's queued audio
// device. It owns the device, its resampler to the device's rate and the
// statistics of the queue. Once a frame `audio_update` resamples what came in
// and keeps the queue near the chosen latency by stretching or squeezing the
// resampling step a little. With no device every call does nothing.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "services/resampler.h"

constexpr int AUDIO_REQUEST_RATE = 48000;
constexpr int AUDIO_OUTPUT_SIZE = 8192;
constexpr int AUDIO_SILENCE_SIZE = 4096;
constexpr int AUDIO_SETTLE_FRAMES = 120;  // frames left out of the statistics

extern SDL_AudioDeviceID audio_device;  // 0 = none
extern int32_t audio_rate;              // the device's rate as obtained
extern float audio_gain;                // volume / 100
extern int32_t audio_target;            // queue target in samples: latency x rate / 1000
extern double audio_error;              // smoothed relative queue error
extern Resampler audio_resampler;

// Opens the default output device (48000 Hz asked, another rate allowed); 1 when it opened.
int audio_open(int volume, int latency_ms);
// Sets the rate-dependent state for a device of the given rate and starts from an empty queue.
void audio_start(int32_t rate, int volume, int latency_ms);
// Closes the device when one is open.
void audio_close();
// Pauses (1) or resumes (0) the device when one is open.
void audio_pause(int on);
// Output gain = percent / 100.
void audio_set_volume(int percent);
// Hands `count` board samples to the resampler when a device is open.
void audio_push_samples(const int16_t* samples, uint32_t count);
// Once a frame: keeps the queue near its target and queues the resampled sound.
void audio_update(double speed);
// Writes the statistics line on stdout (device open and more than 120 frames counted).
void audio_report_stats();
