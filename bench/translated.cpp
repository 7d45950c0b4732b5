// Speed of translated main-CPU code: emulated 6809 cycles per second.
//
// The loop is the power-on reset's clearing of both video layers (0x6036 to
// its JMP at 0x607A): 2048 passes of a store, a store, a 16-bit compare and a
// branch, through the real bus, with the end-of-instruction test after every
// instruction. The routine is entered directly, so only translated code and
// the bus are measured; no frame boundary falls inside the measured runs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "board/board.h"
#include "board/m6809.h"
#include "main_routines.h"

namespace {

std::vector<uint8_t> main_image(0x18000, 0);

void clear_layers(benchmark::State& state, int32_t accuracy) {
  RomRegions regions{main_image.data(), nullptr, nullptr, nullptr, nullptr};
  board_reset(&regions);
  main_board.accuracy = accuracy;
  m6809_init(nullptr);
  uint64_t cycles = 0, runs = 0;
  for (auto _ : state) {
    m6809.cycles = 0;
    m6809.frame_boundary = ~0ULL >> 1;
    m6809.check_limit = m6809.frame_boundary;
    const uint16_t next = power_on_reset(0x6036);
    benchmark::DoNotOptimize(next);
    cycles += m6809.cycles;
    runs++;
  }
  state.counters["cycles/s"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
  state.counters["cycles/run"] = double(cycles) / double(runs ? runs : 1);
}

void BM_TranslatedClearLoop(benchmark::State& state) { clear_layers(state, ACCURACY_MAME); }
BENCHMARK(BM_TranslatedClearLoop)->Unit(benchmark::kMicrosecond);

// The same in board mode, where every video RAM write first catches the renderer up.
void BM_TranslatedClearLoopBoardMode(benchmark::State& state) { clear_layers(state, ACCURACY_BOARD); }
BENCHMARK(BM_TranslatedClearLoopBoardMode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
