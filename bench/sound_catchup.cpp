// The sound side's cost per emulated frame: one catch-up over a whole frame
// (50304 sound-CPU cycles, 4 interrupts, 2096 ticks of both chips mixed into the
// sink) with both chips sounding, running the program in sound_catchup.lst.
#include <benchmark/benchmark.h>

#include "board/sound.h"
#include "board/timing.h"

extern const uint8_t bench_sound_catchup_image[0x8000];

namespace {

uint64_t sample_count;
uint64_t nonzero_samples;

void sink(const int16_t* samples, uint32_t count) {
  sample_count += count;
  for (uint32_t k = 0; k < count; k++) nonzero_samples += samples[k] != 0;
}

void BM_SoundCatchUpOneFrame(benchmark::State& state) {
  sound_board.block_sink = sink;
  sound_reset(bench_sound_catchup_image, 0);
  sound_set_reset_line(100, 1);
  uint64_t t = Z80_CYCLES_PER_FRAME;
  // Start-up and the first notes before measuring.
  for (int i = 0; i < 10; i++, t += Z80_CYCLES_PER_FRAME) sound_sync(t);
  sample_count = nonzero_samples = 0;
  for (auto _ : state) {
    if (sound_sync(t) != 0) {
      state.SkipWithError("the sound CPU faulted");
      break;
    }
    t += Z80_CYCLES_PER_FRAME;
  }
  if (sound_board.ym_writes < 100 || nonzero_samples < sample_count / 2) state.SkipWithError("the chips are not sounding");
  state.counters["samples_per_frame"] = static_cast<double>(sample_count) / static_cast<double>(state.iterations());
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundCatchUpOneFrame);

}  // namespace

BENCHMARK_MAIN();
