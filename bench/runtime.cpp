// Speed of the main-CPU dispatcher and of the main board's bus.
//
// The routines here are written the way translated routines are (count the
// cycles, run the end-of-instruction test, return the next PC); they are put
// into the dispatch tables after m6809_init, over whatever the linked
// translation holds at those PCs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "board/board.h"
#include "board/m6809.h"

namespace {

constexpr uint16_t PING = 0x6000;
constexpr uint16_t PONG = 0x6002;
constexpr uint16_t BANKED = 0x4800;
constexpr uint64_t FRAMES = 100;  // per iteration, so that m6809_init (a table clear) weighs little

std::vector<uint8_t> main_image(0x18000, 0);
uint64_t entries;

uint16_t end_instruction(uint32_t cycles, uint16_t next_pc) {
  m6809.cycles += cycles;
  if (m6809.cycles >= m6809.check_limit) return m6809_check_events(next_pc);
  return next_pc;
}

// One 2-cycle instruction, then a jump into the other routine: every
// instruction is a routine entry.
uint16_t ping(uint16_t) {
  entries++;
  return end_instruction(2, PONG);
}
uint16_t pong(uint16_t) {
  entries++;
  return end_instruction(2, PING);
}
// The same through the banked window (bank lookup on each entry).
uint16_t banked(uint16_t) {
  entries++;
  return end_instruction(2, BANKED);
}

// A long straight run inside one routine: the per-instruction cost of the
// end-of-instruction test alone. Leaves after 256 instructions.
uint16_t inline_run(uint16_t pc) {
  entries++;
  for (int k = 0; k < 256; k++) {
    uint16_t next = end_instruction(2, pc);
    if (next != pc) return next;
  }
  return pc;
}

void start(uint16_t reset_pc) {
  main_image[0xFFFE] = uint8_t(reset_pc >> 8);
  main_image[0xFFFF] = uint8_t(reset_pc);
  RomRegions regions{main_image.data(), nullptr, nullptr, nullptr, nullptr};
  board_reset(&regions);
  m6809_init(nullptr);
  m6809_dispatch[PING] = ping;
  m6809_dispatch[PONG] = pong;
  m6809_bank_dispatch[3][BANKED - 0x4000] = banked;
}

void run_frames(benchmark::State& state, uint16_t reset_pc) {
  entries = 0;
  uint64_t cycles = 0;
  for (auto _ : state) {
    start(reset_pc);
    if (reset_pc == BANKED) main_board.rom_bank = 3;
    m6809_run(FRAMES);
    cycles += m6809.cycles;
  }
  state.counters["entries/s"] = benchmark::Counter(double(entries), benchmark::Counter::kIsRate);
  state.counters["cycles/s"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(int64_t(entries));
}

void BM_DispatchFixed(benchmark::State& state) { run_frames(state, PING); }
BENCHMARK(BM_DispatchFixed)->Unit(benchmark::kMillisecond);

void BM_DispatchBanked(benchmark::State& state) { run_frames(state, BANKED); }
BENCHMARK(BM_DispatchBanked)->Unit(benchmark::kMillisecond);

void BM_InlineInstructions(benchmark::State& state) {
  entries = 0;
  uint64_t instructions = 0;
  for (auto _ : state) {
    start(PING);
    m6809_dispatch[PING] = inline_run;
    m6809_run(FRAMES);
    instructions += m6809.cycles / 2;
  }
  state.counters["instructions/s"] =
      benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(int64_t(instructions));
}
BENCHMARK(BM_InlineInstructions)->Unit(benchmark::kMillisecond);

// Bus accesses of one kind, 4096 a batch.
template <typename Access>
void bus_batch(benchmark::State& state, Access access) {
  start(PING);
  uint64_t accesses = 0;
  for (auto _ : state) {
    for (uint32_t k = 0; k < 4096; k++) access(k);
    accesses += 4096;
  }
  state.counters["accesses/s"] = benchmark::Counter(double(accesses), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(int64_t(accesses));
}

void BM_BoardReadRam(benchmark::State& state) {
  bus_batch(state, [](uint32_t k) { benchmark::DoNotOptimize(board_read(uint16_t(k & 0x1DFF))); });
}
BENCHMARK(BM_BoardReadRam);

void BM_BoardWriteRam(benchmark::State& state) {
  bus_batch(state, [](uint32_t k) { board_write(uint16_t(k & 0x1DFF), uint8_t(k)); });
  benchmark::DoNotOptimize(main_board.ram[0]);
}
BENCHMARK(BM_BoardWriteRam);

// Reads spread over the whole map: RAM, video RAM, ports, window, fixed ROM.
void BM_BoardReadMap(benchmark::State& state) {
  bus_batch(state, [](uint32_t k) { benchmark::DoNotOptimize(board_read(uint16_t(k * 16 + 7))); });
}
BENCHMARK(BM_BoardReadMap);

// The runtime's bus call with its frame-boundary test in front.
void BM_M6809ReadRam(benchmark::State& state) {
  bus_batch(state, [](uint32_t k) { benchmark::DoNotOptimize(m6809_read(uint16_t(k & 0x1DFF))); });
}
BENCHMARK(BM_M6809ReadRam);

// Board mode with video RAM writes: the catch-up call in front of each.
void BM_BoardModeVideoWrite(benchmark::State& state) {
  bus_batch(state, [](uint32_t k) {
    if (k == 0) main_board.accuracy = ACCURACY_BOARD;
    board_write(uint16_t(0x2000 + (k & 0xFFF)), uint8_t(k));
  });
}
BENCHMARK(BM_BoardModeVideoWrite);

}  // namespace

BENCHMARK_MAIN();
