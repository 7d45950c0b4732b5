// Cost of one YM2203 tick: all three FM channels and the three SSG channels
// sounding, and a chip whose FM channels are all silent, at each prescaler;
// one at a time (ym2203_tick) and in blocks of 256 through the fast paths
// (ym2203_render), which make the same outputs.
#include <benchmark/benchmark.h>

#include "board/ym2203.h"

namespace {

void write_reg(Ym2203* chip, uint8_t address, uint8_t value) {
  ym2203_write(chip, 0, address);
  ym2203_write(chip, 1, value);
}

void select_prescaler(Ym2203* chip, int prescaler) {
  ym2203_write(chip, 0, 0x2D);
  if (prescaler == 3) ym2203_write(chip, 0, 0x2E);
  if (prescaler == 2) ym2203_write(chip, 0, 0x2F);
}

// Sustained notes on every FM channel (algorithm 4 with feedback, all operators
// keyed, no sustain decay) and tones with noise on every SSG channel.
void start_everything(Ym2203* chip) {
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 4; ++k) {
      uint8_t r = static_cast<uint8_t>(ym_operator_layout[c][k] / 3 * 4 + c);
      write_reg(chip, 0x30 + r, static_cast<uint8_t>(k + 1));
      write_reg(chip, 0x40 + r, static_cast<uint8_t>(k == 3 ? 0 : 24));
      write_reg(chip, 0x50 + r, 0x1F);
      write_reg(chip, 0x60 + r, 0x05);
      write_reg(chip, 0x70 + r, 0x00);
      write_reg(chip, 0x80 + r, 0x27);
    }
    write_reg(chip, 0xB0 + c, 0x24);
    write_reg(chip, 0xA4 + c, static_cast<uint8_t>(0x20 + c));
    write_reg(chip, 0xA0 + c, static_cast<uint8_t>(0x30 * c + 0x69));
    write_reg(chip, 0x28, static_cast<uint8_t>(0xF0 | c));
  }
  const uint8_t ssg[14] = {0x40, 0x01, 0x33, 0x00, 0x90, 0x02, 0x0B, 0x30, 0x0F, 0x10, 0x09, 0x80, 0x01, 0x0E};
  for (uint8_t a = 0; a < 14; ++a) write_reg(chip, a, ssg[a]);
}

void run(benchmark::State& state, bool sounding, uint32_t block) {
  Ym2203 chip;
  ym2203_init(&chip);
  ym2203_reset(&chip);
  select_prescaler(&chip, static_cast<int>(state.range(0)));
  if (sounding) start_everything(&chip);
  int32_t out[4];
  for (int i = 0; i < 10000; ++i) ym2203_tick(&chip, out);
  if (chip.active_channels != (sounding ? 7u : 0u)) state.SkipWithError("unexpected channel activity");
  static int32_t outs[256][4];
  for (auto _ : state) {
    if (block == 1) {
      ym2203_tick(&chip, out);
      benchmark::DoNotOptimize(out);
    } else {
      ym2203_render(&chip, outs, block, 1);
      benchmark::DoNotOptimize(outs);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * block);
}

void BM_TickAllSounding(benchmark::State& state) { run(state, true, 1); }
void BM_TickAllSilent(benchmark::State& state) { run(state, false, 1); }
void BM_RenderAllSounding(benchmark::State& state) { run(state, true, 256); }
void BM_RenderAllSilent(benchmark::State& state) { run(state, false, 256); }

BENCHMARK(BM_TickAllSounding)->Arg(6)->Arg(3)->Arg(2);
BENCHMARK(BM_TickAllSilent)->Arg(6)->Arg(3)->Arg(2);
BENCHMARK(BM_RenderAllSounding)->Arg(6)->Arg(3)->Arg(2);
BENCHMARK(BM_RenderAllSilent)->Arg(6)->Arg(3)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
