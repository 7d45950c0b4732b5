// Video speed: the whole-frame composition of mame accuracy, its kept frames
// still and scrolling, and board-mode
// frames from a quiet one to a worst case with many writes and palette flashes
// on every visible line.
#include <benchmark/benchmark.h>

#include "tests/unit/video_test_support.h"

namespace {

void BM_ComposeFrame(benchmark::State& state) {
  video_test_random_board(1, ACCURACY_MAME, true);
  for (auto _ : state) {
    video_compose_frame(video_state.pens);
    benchmark::DoNotOptimize(video_state.pens);
  }
}
BENCHMARK(BM_ComposeFrame);

void BM_MameFrameOut(benchmark::State& state) {
  video_test_random_board(1, ACCURACY_MAME, false);
  static FramePicture out;
  for (auto _ : state) {
    video_frame_out(&out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_MameFrameOut);

// A frame of play in mame accuracy: the background scrolled on by a pixel and
// sixteen sprites moved, the rest as it was.
void BM_MameScrollingFrameOut(benchmark::State& state) {
  video_test_random_board(1, ACCURACY_MAME, true);
  static FramePicture out;
  for (auto _ : state) {
    main_board.bg_scroll_x++;
    for (int s = 0; s < 16; s++) main_board.sprite_buffer[4 * s + 3]++;
    video_frame_out(&out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_MameScrollingFrameOut);

// One board-mode frame; range(0) writes and as many palette flashes on each
// visible line, spread over its 96 cycles, as the bus makes them.
void BM_BoardFrame(benchmark::State& state) {
  video_test_random_board(2, ACCURACY_BOARD, true);
  const int per_line = static_cast<int>(state.range(0));
  uint64_t frame_start = 0;
  uint8_t value = 0;
  for (auto _ : state) {
    for (int line = VIDEO_FIRST_LINE; line <= VIDEO_LAST_LINE; line++) {
      uint64_t line_cycle = frame_start + uint64_t(line) * M6809_CYCLES_PER_LINE;
      for (int i = 0; i < per_line; i++) {
        // 2 x per_line accesses evenly over the line's 64 visible cycles.
        uint64_t write_cycle = line_cycle + 1 + (64 * (2 * i)) / (2 * per_line);
        uint64_t flash_cycle = line_cycle + 1 + (64 * (2 * i + 1)) / (2 * per_line);
        video_catch_up(write_cycle);
        main_board.text_vram[(line / 8) * 32 + i % 32] = value++;
        if (!video_palette_flash(flash_cycle, static_cast<uint16_t>(0x3800 + (value & 0xFF)), value))
          main_board.palette_rg[value] = value;
      }
    }
    video_catch_up(frame_start + M6809_VBLANK_CYCLE);
    frame_start += M6809_CYCLES_PER_FRAME;
    benchmark::DoNotOptimize(video_complete());
  }
  state.counters["flashes"] = benchmark::Counter(main_board.palette_flashes, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BoardFrame)->Arg(0)->Arg(4)->Arg(12)->Arg(24);

}  // namespace

BENCHMARK_MAIN();
