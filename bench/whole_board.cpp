// The whole board run headless and unpaced on the fixture ROM set: the main
// CPU's dispatcher, the sound board (sound CPU and both YM2203) caught up every
// frame, and the video's frame output, in each accuracy mode. Reports frames a
// second and the multiple of real time (59.637 frames a second).
//
// The fixture set is written by make-fixture-romset beside this program. Until
// every routine of the main-CPU program has its translation (a partial one
// faults within the first frames), the main CPU runs a stand-in idle loop (a
// branch to itself) from the reset vector so that the rest of the board is
// still measured, and the sound CPU is released from reset at once (as the
// board program would) when its own translation exists; the label of each
// result says what ran.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "board/board.h"
#include "board/m6809.h"
#include "board/romset.h"
#include "board/sound.h"
#include "board/timing.h"
#include "board/video.h"
#include "board/z80.h"
#include "bench/fixture_set.h"

namespace {

constexpr uint64_t BENCH_FRAMES = 600;  // ten seconds of the board's time

const FramePicture* bench_picture = nullptr;
uint64_t bench_samples = 0;
bool rom_set_ready = false;

void count_samples(const int16_t*, uint32_t count) { bench_samples += count; }

void bench_frame(uint64_t frame) {
  sound_sync(frame * Z80_CYCLES_PER_FRAME + Z80_VBLANK_CYCLE);
  bench_picture = video_frame_picture();
  if (frame + 1 >= BENCH_FRAMES) m6809_stop_after_frame();
}

int bench_fault(const char* message, uint16_t pc) {
  std::fprintf(stderr, "bench: %s at %04X\n", message, pc);
  return 0;
}

// BRA to itself: 3 cycles an instruction, the end-of-instruction test after each.
uint16_t idle_loop(uint16_t pc) {
  m6809.cycles += 3;
  if (m6809.cycles >= m6809.check_limit) return m6809_check_events(pc);
  return pc;
}

void BM_WholeBoard(benchmark::State& state) {
  if (!rom_set_ready) {
    state.SkipWithError("the fixture ROM set could not be made (make-fixture-romset beside this program)");
    return;
  }
  const int32_t accuracy = static_cast<int32_t>(state.range(0));
  static const M6809Ops ops = {bench_frame, nullptr, bench_fault};
  bool translated = true;
  uint64_t frames = 0;
  for (auto _ : state) {
    RomRegions regions;
    romset_regions(&regions, &rom_set);
    board_reset(&regions);
    main_board.accuracy = accuracy;
    main_board.dsw1 = 0xDF;
    main_board.dsw2 = 0xFB;
    video_decode_gfx();
    sound_board.block_sink = count_samples;
    sound_reset(regions.sound, accuracy == ACCURACY_MAME);
    m6809_init(&ops);
    uint16_t reset_pc = static_cast<uint16_t>(board_read(0xFFFE) << 8 | board_read(0xFFFF));
    if (m6809_entry_count < M6809_ENTRY_COUNT) {
      translated = false;
      m6809_dispatch[reset_pc] = idle_loop;
      if (z80_entry_count > 0) sound_set_reset_line(0, 1);
    }
    if (m6809_run(~0ULL) != 0) {
      state.SkipWithError("the run faulted");
      return;
    }
    M6809Snapshot snap;
    m6809_state_save(&snap);
    frames += snap.frame;
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(frames) / FRAME_RATE_HZ, benchmark::Counter::kIsRate);
  state.SetLabel(std::string(accuracy == ACCURACY_BOARD ? "board" : "mame") +
                 (translated ? ", translated program" : ", main CPU idle loop (translation incomplete)") +
                 (z80_entry_count > 0 ? "" : ", sound CPU held (no sound translation)"));
}
BENCHMARK(BM_WholeBoard)->Arg(ACCURACY_MAME)->Arg(ACCURACY_BOARD)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  rom_set_ready = bench_load_fixture_set();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
