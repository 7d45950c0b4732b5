/*
 * Keeps SDL's queue of mono 16-bit samples filled from the board's sound. Pushed samples go to the
 * resampler; audio_update then measures the queue, smooths its distance from the target and
 * resamples with a step bent by that error. A successful audio_open comes first, since audio_start
 * sets the rate, target and resampler that the update works with.
 */
#include "services/audio.h"

#include <algorithm>
#include <cstdio>

#include "board/timing.h"

SDL_AudioDeviceID audio_device = 0;
int32_t audio_rate = 0;
float audio_gain = 1.0f;
int32_t audio_target = 0;
double audio_error = 0.0;
Resampler audio_resampler;

namespace {

int16_t audio_out[AUDIO_OUTPUT_SIZE];
const int16_t audio_silence[AUDIO_SILENCE_SIZE] = {};

struct AudioStats {
  long frames;
  double sum;
  long min;  // -1: none yet
  long max;
  long dry;
  long low;
};
AudioStats audio_stats;

void queue_silence(long samples) {
  while (samples > 0) {
    // Sent in pieces no longer than the zero buffer: 10000 samples go out as 4096, 4096 and 1808.
    long n = std::min<long>(samples, AUDIO_SILENCE_SIZE);
    SDL_QueueAudio(audio_device, audio_silence, static_cast<Uint32>(n * 2));
    samples -= n;
  }
}

}  // namespace

void audio_start(int32_t rate, int volume, int latency_ms) {
  audio_rate = rate;
  audio_gain = volume / 100.0f;
  // Multiplied in 64 bits so that the product cannot overflow before the division; 48000 Hz at 50
  // ms gives 2400 samples.
  audio_target = static_cast<int32_t>(static_cast<int64_t>(rate) * latency_ms / 1000);
  resampler_init(&audio_resampler, SOUND_SAMPLE_RATE, rate);
  audio_error = 0.0;
  audio_stats = AudioStats{0, 0.0, -1, 0, 0, 0};
}

int audio_open(int volume, int latency_ms) {
  SDL_AudioSpec want{}, have{};
  want.freq = AUDIO_REQUEST_RATE;
  want.format = AUDIO_S16LSB;
  want.channels = 1;
  want.samples = 512;
  want.callback = nullptr;  // SDL's queue
  // Only the rate may differ from the request; SDL converts the rest, so two bytes a sample holds
  // throughout.
  audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (audio_device == 0) return 0;
  audio_start(have.freq, volume, latency_ms);
  // SDL opens a device paused, so nothing would play without this.
  SDL_PauseAudioDevice(audio_device, 0);
  return 1;
}

void audio_close() {
  if (audio_device) SDL_CloseAudioDevice(audio_device);
  audio_device = 0;
}

void audio_pause(int on) {
  if (audio_device) SDL_PauseAudioDevice(audio_device, on);
}

void audio_set_volume(int percent) { audio_gain = percent / 100.0f; }

void audio_push_samples(const int16_t* samples, uint32_t count) {
  if (audio_device) resampler_push_samples(&audio_resampler, samples, count);
}

void audio_update(double speed) {
  if (!audio_device) return;
  long q = static_cast<long>(SDL_GetQueuedAudioSize(audio_device) / 2);
  // After a long stall the queue holds far more than wanted: drop it.
  if (q > 4L * audio_target) {
    SDL_ClearQueuedAudio(audio_device);
    q = 0;
  }
  if (q == 0) {
    // Refill with silence up to the target less the frame about to be queued.
    long frame = static_cast<long>(audio_rate / 59.637);
    // At 48000 Hz a frame is 804 samples: a target of 2400 gets 1596 of silence, a target within
    // one frame none.
    if (audio_target - frame > 0) {
      queue_silence(audio_target - frame);
      q = audio_target - frame;
    }
  }
  audio_stats.frames++;
  if (audio_stats.frames > AUDIO_SETTLE_FRAMES) {
    audio_stats.sum += static_cast<double>(q);
    if (q == 0) audio_stats.dry++;
    if (q < audio_rate / 100) audio_stats.low++;
    if (audio_stats.min < 0 || q < audio_stats.min) audio_stats.min = q;
    if (q > audio_stats.max) audio_stats.max = q;
  }
  double err = audio_target > 0 ? static_cast<double>(q - audio_target) / audio_target : 0.0;
  err = std::clamp(err, -1.0, 1.0);
  audio_error += (err - audio_error) * 0.05;
  // A queue too full enlarges the step, which yields fewer output samples; one too short does the
  // opposite. The smoothed error stays within -1 and 1, so the change is at most 0.5 percent.
  double step = speed * SOUND_SAMPLE_RATE / audio_rate * (1.0 + 0.005 * audio_error);
  int n = resampler_run(&audio_resampler, step, audio_gain, audio_out, AUDIO_OUTPUT_SIZE);
  if (n > 0) SDL_QueueAudio(audio_device, audio_out, static_cast<Uint32>(n * 2));
}

void audio_report_stats() {
  // Past this check counted is at least 1, so the average never divides by zero.
  if (!audio_device || audio_stats.frames <= AUDIO_SETTLE_FRAMES) return;
  long counted = audio_stats.frames - AUDIO_SETTLE_FRAMES;
  double ms = 1000.0 / audio_rate;
  std::printf(
      "sound: %d Hz, queued %.1f-%.1f ms, %.1f on average (target %.1f); under 10 ms at %ld, dry at %ld of %ld "
      "frames\n",
      audio_rate, audio_stats.min * ms, audio_stats.max * ms, audio_stats.sum / counted * ms, audio_target * ms,
      audio_stats.low, audio_stats.dry, counted);
}
