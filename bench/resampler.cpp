// Speed of the resampler turning the board's 125000 Hz samples into the
// audio output's 48000 Hz and the recorder's 44100 Hz: a frame's worth
// (2096 input samples) pushed and resampled each iteration.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "services/resampler.h"

namespace {

void resample_frame(benchmark::State& state) {
  const int32_t rate = static_cast<int32_t>(state.range(0));
  auto r = std::make_unique<Resampler>();
  resampler_init(r.get(), 125000, rate);
  int16_t in[2096], out[4096];
  for (int k = 0; k < 2096; k++) in[k] = static_cast<int16_t>((k * 2654435761u >> 16) & 0x3FFF);
  int64_t made = 0;
  for (auto _ : state) {
    resampler_push_samples(r.get(), in, 2096);
    made += resampler_run(r.get(), 125000.0 / rate, 0.9f, out, 4096);
    benchmark::DoNotOptimize(out);
  }
  state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(resample_frame)->Arg(48000)->Arg(44100)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
