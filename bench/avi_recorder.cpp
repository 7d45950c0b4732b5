// Speed of the AVI recorder per frame (the picture converted and written, a
// frame's 2096 board samples resampled to 48000 Hz and written) and of a whole
// presented frame's extra work with the CRT look at 1920 x 1440 on two
// processors while recording. A frame lasts 16.77 ms at 59.637 frames a second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "board/video.h"
#include "features/avi_recorder.h"
#include "services/crt.h"

namespace {

FramePicture picture;

std::string temp_avi() {
  return (std::filesystem::temp_directory_path() / ("vf-bench-" + std::to_string(getpid()) + ".avi")).string();
}

void record_frame(uint32_t k) {
  int16_t samples[2096];
  for (int i = 0; i < 2096; i++) samples[i] = static_cast<int16_t>(8000 * std::sin((k * 2096 + i) * 0.01));
  avi_push_samples(samples, 2096);
  picture.pixels[k % FRAME_HEIGHT][k % FRAME_WIDTH] = k;
  avi_add_frame(&picture);
}

void avi_frame(benchmark::State& state) {
  std::string path = temp_avi();
  if (!avi_open(path.c_str())) {
    state.SkipWithError("cannot make the file");
    return;
  }
  uint32_t k = 0;
  for (auto _ : state) record_frame(k++);
  avi_close();
  std::remove(path.c_str());
}

void crt_and_avi_frame(benchmark::State& state) {
  std::string path = temp_avi();
  if (!avi_open(path.c_str())) {
    state.SkipWithError("cannot make the file");
    return;
  }
  crt_set_processors(2);
  std::vector<uint32_t> output(1920 * 1440);
  uint32_t k = 0;
  for (auto _ : state) {
    record_frame(k++);
    crt_filter(&picture.pixels[0][0], FRAME_WIDTH, FRAME_HEIGHT, output.data(), 1920, 1440,
               static_cast<int32_t>(state.range(0)));
    benchmark::DoNotOptimize(output.data());
  }
  crt_set_processors(0);
  avi_close();
  std::remove(path.c_str());
}

}  // namespace

BENCHMARK(avi_frame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(crt_and_avi_frame)->DenseRange(1, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
