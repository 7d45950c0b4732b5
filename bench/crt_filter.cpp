// Speed of the CRT filter at the largest size the presentation asks of it
// (1920 x 1440 from the 256 x 224 picture), on two processors and on all
// that SDL reports. A frame lasts 16.77 ms at 59.637 frames a second. The CPU
// column is the time of all threads together.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "services/crt.h"

namespace {

void crt_frame(benchmark::State& state) {
  const int32_t mode = static_cast<int32_t>(state.range(0));
  crt_set_processors(static_cast<int32_t>(state.range(1)));
  std::vector<uint32_t> source(256 * 224), output(1920 * 1440);
  for (size_t i = 0; i < source.size(); i++) source[i] = (i * 2654435761u >> 4) & 0xFFFFFF;
  crt_filter(source.data(), 256, 224, output.data(), 1920, 1440, mode);  // builds the tables
  for (auto _ : state) {
    crt_filter(source.data(), 256, 224, output.data(), 1920, 1440, mode);
    benchmark::DoNotOptimize(output.data());
  }
  crt_set_processors(0);
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// mode 1-3; processors 1 (the whole work in CPU time), 2, or 0 for SDL's count.
BENCHMARK(crt_frame)->ArgsProduct({{1, 2, 3}, {1, 2, 0}})->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK_MAIN();
