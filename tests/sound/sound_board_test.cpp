// The sound board: latch history, reset line and release timing, interrupt
// timer, lazy catch-up, chip ticks and mixing, the memory map, the sound
// section of a state and the handling of a sound-program fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "board/board.h"
#include "tests/sound/sound_test_support.h"
#include "tests/support/host_paths_skip.h"

namespace {

std::vector<int16_t> samples;
std::vector<uint8_t> chip0_level_a;  // chip 0's SSG register 8 as each tick saw it

void record_sample(int16_t s) {
  samples.push_back(s);
  chip0_level_a.push_back(ym2203_chips[0].ssg_regs[8]);
}

struct LatchWrite {
  uint64_t time;
  uint8_t value;
};

struct LatchCase {
  const char* name;
  std::vector<LatchWrite> writes;
  uint64_t read_time;
  uint8_t expected;
};

TEST(SoundBoard, LatchReadsTheNewestWriteNotLaterThanTheReader) {
  std::vector<LatchWrite> seventeen;
  for (uint8_t i = 0; i < 17; i++) seventeen.push_back({100u + 10u * i, static_cast<uint8_t>(0x40 + i)});
  const LatchCase cases[] = {
      {"no write yet", {}, 500, 0},
      {"every write later than the reader", {{100, 7}, {200, 8}}, 99, 0},
      {"a write at the reader's time counts", {{100, 7}, {200, 8}}, 200, 8},
      {"between two writes", {{100, 7}, {200, 8}}, 150, 7},
      {"two writes at one time: the later", {{100, 7}, {100, 9}}, 100, 9},
      {"17 writes: the newest", seventeen, 1000, 0x50},
      {"17 writes: an older one still held", seventeen, 115, 0x41},
      {"17 writes: the oldest is gone", seventeen, 105, 0},
  };
  for (const LatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    sound_test_reset(0);
    for (const LatchWrite& w : c.writes) sound_latch_write(w.time, w.value);
    EXPECT_EQ(c.writes.size(), latch_history.count);
    z80.cycles = c.read_time;
    EXPECT_EQ(c.expected, sound_read(0xC800));
  }
}

// While held, latch writes only move the CPU's clock; after the release the program reads the latest.
TEST(SoundBoard, HeldCpuOnlyFollowsTheClockAndReadsTheLatestValueOnceReleased) {
  sound_test_reset(0);
  sound_latch_write(500, 0x21);
  sound_latch_write(900, 0x22);
  EXPECT_EQ(900u, z80.cycles);
  EXPECT_EQ(0u, z80.pc);
  EXPECT_TRUE(bus_trace.empty());
  sound_set_reset_line(1000, 1);
  z80.pc = z80_label_latch_echo;
  sound_sync(1100);
  EXPECT_EQ(0x22, sound_board.ram[0x10]);
  // A write is seen from its time on, not before.
  sound_latch_write(2000, 0x23);
  sound_sync(2100);
  EXPECT_EQ(0x23, sound_board.ram[0x10]);
  for (const SoundBusAccess& a : bus_trace) {
    if (a.address == 0xC800) {
      EXPECT_EQ(a.cycle >= 2000 ? 0x23 : 0x22, a.value) << a.cycle;
    }
  }
}

// Release at t: the CPU starts at t (MAME: t + 1) and the first interrupt is due 12500 later.
TEST(SoundBoard, ReleaseTimingInBothModes) {
  for (int mame : {0, 1}) {
    SCOPED_TRACE(mame ? "mame" : "board");
    const uint64_t t = 5000;
    const uint64_t d = mame ? 1 : 0;
    sound_test_reset(mame);
    sound_set_reset_line(t, 1);
    EXPECT_EQ(0u, sound_board.held);
    sound_sync(t + 1);
    // board: LD SP,nn ran from t; mame: the CPU starts only at t + 1.
    EXPECT_EQ(mame ? t + 1 : t + 10, z80.cycles);
    EXPECT_EQ(mame ? 0u : 3u, z80.pc);
    sound_sync(t + 20000);
    // LD SP 10, IM 1 8, JP 10, then EI 4 + JR 12 a pass: the first JR end at or after the due time.
    uint64_t due = t + d + SOUND_IRQ_PERIOD;
    uint64_t accept = t + d + 28;
    while (accept < due) accept += 16;
    bool found = false;
    for (const SoundBusAccess& a : bus_trace) {
      if (a.write && a.address == 0xC7FF) {
        EXPECT_EQ(accept + 7, a.cycle);
        found = true;
        break;
      }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(1, sound_board.ram[0]);
  }
}

// The first chip tick is due at cycle 0 in board mode and at cycle 3 in MAME mode.
TEST(SoundBoard, FirstTickIsDueAtTheModesOffset) {
  for (int mame : {0, 1}) {
    sound_test_reset(mame);
    sound_render_until(1);
    EXPECT_EQ(mame ? 0u : 1u, sound_board.ticks);
    sound_render_until(4);
    EXPECT_EQ(1u, sound_board.ticks);
    sound_render_until(4);  // a target at or before the next due tick makes nothing
    EXPECT_EQ(1u, sound_board.ticks);
    sound_render_until(24 * 10 + 1);
    EXPECT_EQ(mame ? 10u : 11u, sound_board.ticks);
  }
}

// A request pending when the line goes low survives the hold and is taken one instruction
// after the program's first EI.
TEST(SoundBoard, PendingInterruptSurvivesTheResetLine) {
  sound_test_reset(0);
  sound_set_reset_line(1000, 1);
  z80.pc = z80_label_di_spin;
  sound_sync(1000 + SOUND_IRQ_PERIOD + 100);
  EXPECT_EQ(1u, z80_irq_line());
  sound_set_reset_line(14000, 0);
  EXPECT_EQ(1u, sound_board.held);
  sound_sync(19000);
  EXPECT_EQ(19000u, z80.cycles);
  bus_trace.clear();
  sound_set_reset_line(20000, 1);
  // LD SP 10, IM 1 8, JP 10, EI 4, JR 12: accepted at 20044 with the JR's target pushed.
  sound_sync(20000 + 43);
  EXPECT_TRUE(bus_trace.empty());
  sound_sync(20000 + 44 + Z80_IRQ_CYCLES + 31);
  ASSERT_GE(bus_trace.size(), 2u);
  EXPECT_EQ((SoundBusAccess{0xC7FF, z80_label_idle >> 8, 1, 20051}), bus_trace[0]);
  EXPECT_EQ((SoundBusAccess{0xC7FE, z80_label_idle & 0xFF, 1, 20054}), bus_trace[1]);
  EXPECT_EQ(1, sound_board.ram[0]);
}

// Pulling the line low resets both chips and holds the CPU where it was.
TEST(SoundBoard, LineLowResetsTheChipsAndHoldsTheCpu) {
  sound_test_reset(0);
  sound_set_reset_line(100, 1);
  z80.pc = z80_label_chip_write;
  sound_sync(200);
  EXPECT_EQ(0x0F, ym2203_chips[0].ssg_regs[8]);
  EXPECT_EQ(2u, sound_board.ym_writes);
  sound_set_reset_line(300, 0);
  uint16_t pc = z80.pc;
  EXPECT_EQ(0, ym2203_chips[0].ssg_regs[8]);
  sound_sync(400);
  EXPECT_EQ(pc, z80.pc);
  EXPECT_EQ(400u, z80.cycles);
}

TEST(SoundBoard, MixRoundsToNearestAndClamps) {
  struct MixCase {
    int32_t chip0[4], chip1[4];
    int16_t expected;
  };
  const MixCase cases[] = {
      {{7, 0, 0, 0}, {0, 0, 0, 0}, 1},              // 1.4
      {{-8, 0, 0, 0}, {0, 0, 0, 0}, -2},            // -1.6
      {{3, 0, 0, 0}, {0, 0, 0, 0}, 1},              // 0.6
      {{-2, 0, 0, 0}, {0, 0, 0, 0}, 0},             // -0.4
      {{0, 1, 2, 3}, {10, 0, 0, 1}, 5},             // 2.4 + 2.4
      {{0, 30000, 30000, 30000}, {0, 0, 0, 0}, 32767},
      {{0, -30000, -30000, -30000}, {-30000, 0, 0, 0}, -32768},
      {{0, 0, 0, 0}, {163835, 0, 0, 0}, 32767},     // exactly 32767
  };
  for (const MixCase& c : cases) EXPECT_EQ(c.expected, sound_mix(c.chip0, c.chip1));

  // The mix in double precision, as written out: each chip's SSG sum, weights 0.4 and 0.2,
  // nearest with halves away from zero, clamped.
  std::mt19937 rng(7);
  for (int i = 0; i < 200000; i++) {
    int32_t range = i % 2 ? 40000 : 400;
    int32_t a[4], b[4];
    for (int k = 0; k < 4; k++) {
      a[k] = static_cast<int32_t>(rng() % (2 * range + 1)) - range;
      b[k] = static_cast<int32_t>(rng() % (2 * range + 1)) - range;
    }
    double s = (0.4 * (b[1] + b[2] + b[3]) + 0.2 * b[0]) + (0.4 * (a[1] + a[2] + a[3]) + 0.2 * a[0]);
    double expected = std::min(32767.0, std::max(-32768.0, std::round(s)));
    ASSERT_EQ(static_cast<int16_t>(expected), sound_mix(a, b)) << s;
  }
}

// The block mix and its form with each tick's SSG outputs summed, one by one
// and by the vector mix (on the portable paths and on AVX2), against the mix
// of one tick: every n = FM + 2 x SSG around the clamps, the chips' extremes,
// random outputs, blocks of every length around the vector width, and values far
// outside the chips' ranges (32-bit extremes) anywhere in a block.
class SoundMix : public ::testing::TestWithParam<HostPaths> {
 protected:
  void SetUp() override { HOST_PATHS_FORCE_OR_SKIP(GetParam()); }
  void TearDown() override { host_paths_default(); }
};

TEST_P(SoundMix, BlockMixIsTheMixOfEachTick) {
  std::vector<std::array<int32_t, 4>> a, b;
  for (int32_t n = -170000; n <= 170000; n++) {  // one input at a time, then split over both chips
    a.push_back({n, 0, 0, 0});
    b.push_back({0, 0, 0, 0});
    a.push_back({n % 2, 0, n / 4, 0});
    b.push_back({n / 2 - n % 2, 0, 0, n / 4 - n / 8});
  }
  const int32_t fm_ends[] = {-32768, 32767, 0, -1}, ssg_ends[] = {0, 16382, 1};
  for (int32_t f0 : fm_ends)
    for (int32_t f1 : fm_ends)
      for (int32_t s0 : ssg_ends)
        for (int32_t s1 : ssg_ends) {
          a.push_back({f0, s0, s0, s0});
          b.push_back({f1, s1, s1, s1});
        }
  std::mt19937 rng(11);
  for (int i = 0; i < 100000; i++) {
    a.push_back({static_cast<int32_t>(rng() % 65536) - 32768, static_cast<int32_t>(rng() % 16383),
                 static_cast<int32_t>(rng() % 16383), static_cast<int32_t>(rng() % 16383)});
    b.push_back({static_cast<int32_t>(rng() % 65536) - 32768, static_cast<int32_t>(rng() % 16383),
                 static_cast<int32_t>(rng() % 16383), static_cast<int32_t>(rng() % 16383)});
  }
  auto expect_block_mix = [](const std::vector<std::array<int32_t, 4>>& x, const std::vector<std::array<int32_t, 4>>& y,
                             size_t from, size_t count) {
    const auto* c0 = reinterpret_cast<const int32_t(*)[4]>(x.data() + from);
    const auto* c1 = reinterpret_cast<const int32_t(*)[4]>(y.data() + from);
    // The summed form: the FM outputs in place, each tick's SSG outputs summed (wrapping, as any sum may).
    std::vector<int32_t> s0(count), s1(count);
    std::vector<std::array<int32_t, 4>> r0(count), r1(count);
    for (size_t k = 0; k < count; k++) {
      s0[k] = static_cast<int32_t>(uint32_t(c0[k][1]) + uint32_t(c0[k][2]) + uint32_t(c0[k][3]));
      s1[k] = static_cast<int32_t>(uint32_t(c1[k][1]) + uint32_t(c1[k][2]) + uint32_t(c1[k][3]));
      r0[k] = {c0[k][0], s0[k], 0, 0};
      r1[k] = {c1[k][0], s1[k], 0, 0};
    }
    for (int vector : {0, 1}) {
      std::vector<int16_t> got(count + 1, 0x5A5A), summed(count + 1, 0x5A5A);
      sound_mix_block(c0, c1, got.data(), static_cast<uint32_t>(count), vector);
      sound_mix_summed(c0, c1, s0.data(), s1.data(), summed.data(), static_cast<uint32_t>(count), vector);
      for (size_t k = 0; k < count; k++) {
        ASSERT_EQ(sound_mix(c0[k], c1[k]), got[k]) << from + k << " vector " << vector;
        ASSERT_EQ(sound_mix(r0[k].data(), r1[k].data()), summed[k]) << "summed " << from + k << " vector " << vector;
      }
      ASSERT_EQ(0x5A5A, got[count]) << "written past the block";
      ASSERT_EQ(0x5A5A, summed[count]) << "summed, written past the block";
    }
  };
  for (size_t from = 0; from < a.size(); from += 256) expect_block_mix(a, b, from, std::min<size_t>(256, a.size() - from));
  for (size_t count = 0; count <= 17; count++) expect_block_mix(a, b, 1000, count);
  const int32_t wild[] = {INT32_MIN, INT32_MAX, 1 << 30, -(1 << 30), (1 << 27) + 1, -(1 << 27) - 1, 1 << 27, -(1 << 27)};
  for (int32_t v : wild)
    for (size_t at : {size_t{0}, size_t{5}, size_t{200}})
      for (int column = 0; column < 4; column++)
        for (int chip = 0; chip < 2; chip++) {
          SCOPED_TRACE(testing::Message() << v << " at " << at << " column " << column << " chip " << chip);
          std::vector<std::array<int32_t, 4>> x(a.begin() + 4000, a.begin() + 4256), y(b.begin() + 4000, b.begin() + 4256);
          (chip ? y : x)[at][column] = v;
          (chip ? x : y)[at + 1][column] = -(v / 2);
          expect_block_mix(x, y, 0, 256);
        }
}

INSTANTIATE_TEST_SUITE_P(HostPaths, SoundMix, ::testing::Values(HOST_PATHS_PORTABLE, HOST_PATHS_AVX2),
                         [](const ::testing::TestParamInfo<HostPaths>& p) { return host_paths_name(p.param); });

// The block sink gets the samples the sample sink gets, in the same order: with
// the plain paths, with the fast paths alone (which gather a catch-up's ticks
// across its chip writes) and with the sample sink beside it.
TEST(SoundBoard, BlockSinkGetsTheSamplesOfTheSampleSink) {
  static std::vector<int16_t> blocks;
  struct Run {
    int fast;
    bool sample_sink;
  };
  std::vector<int16_t> expected;
  for (Run r : {Run{0, true}, Run{1, false}, Run{1, true}}) {
    SCOPED_TRACE(testing::Message() << "fast paths " << r.fast << ", sample sink " << r.sample_sink);
    board_fast_paths = r.fast;
    sound_test_reset(1);
    samples.clear();
    blocks.clear();
    sound_board.sample_sink = r.sample_sink ? record_sample : nullptr;
    sound_board.block_sink = [](const int16_t* s, uint32_t n) { blocks.insert(blocks.end(), s, s + n); };
    sound_set_reset_line(100, 1);
    sound_latch_write(3000, 0x31);
    sound_sync(30000);
    z80.pc = z80_label_chip_write;
    sound_sync(60000);
    EXPECT_EQ((60000u - 3 + 23) / 24, blocks.size());
    if (r.sample_sink) {
      EXPECT_EQ(samples, blocks);
    }
    if (expected.empty()) expected = blocks;
    EXPECT_EQ(expected, blocks);
  }
  EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](int16_t s) { return s != 0; }));
  board_fast_paths = 1;
  sound_board.sample_sink = nullptr;
  sound_board.block_sink = nullptr;
}

// A chip write at cycle W is heard first by the tick due at W (the ticks due before it
// hear the old value), in both modes.
TEST(SoundBoard, ChipWriteLandsOnTheTickDueAtItsTime) {
  for (int mame : {0, 1}) {
    SCOPED_TRACE(mame ? "mame" : "board");
    uint64_t offset = mame ? MAME_TICK_OFFSET : 0;
    uint64_t write_time = 24 * 10 + offset;
    // LD A,n 7, LD (nn),A 13, LD A,n 7, then the data port write 10 into LD (nn),A.
    uint64_t release = write_time - 37 - (mame ? MAME_RELEASE_DELAY : 0);
    sound_test_reset(mame);
    samples.clear();
    chip0_level_a.clear();
    sound_board.sample_sink = record_sample;
    sound_set_reset_line(release, 1);
    z80.pc = z80_label_chip_write;
    sound_sync(24 * 20);
    ASSERT_EQ(20u, chip0_level_a.size());
    for (size_t k = 0; k < chip0_level_a.size(); k++) EXPECT_EQ(k < 10 ? 0 : 0x0F, chip0_level_a[k]) << k;
    EXPECT_EQ(write_time, [] {
      for (const SoundBusAccess& a : bus_trace)
        if (a.address == 0xE001) return a.cycle;
      return uint64_t{0};
    }());
  }
  sound_board.sample_sink = nullptr;
}

// Without a sink the chips still tick, so a sink set later goes on with the same sound.
TEST(SoundBoard, ChipsTickWithoutASink) {
  sound_test_reset(0);
  sound_sync(2400);
  EXPECT_EQ(100u, sound_board.ticks);
  EXPECT_EQ(2400u, z80.cycles);
}

TEST(SoundBoard, MemoryMap) {
  sound_test_reset(0);
  test_rom[0x1234] = 0x5A;
  sound_latch_write(0, 0x77);
  z80.cycles = 10;
  struct Read {
    uint16_t address;
    uint8_t expected;
  };
  sound_board.ram[0x7FF] = 0x99;
  const Read reads[] = {{0x1234, 0x5A}, {0x8000, 0}, {0xBFFF, 0}, {0xC7FF, 0x99}, {0xC800, 0x77},
                        {0xC801, 0},    {0xE000, 0}, {0xE001, 0}, {0xE002, 0},    {0xE003, 0},
                        {0xE004, 0},    {0xFFFF, 0}};
  for (const Read& r : reads) EXPECT_EQ(r.expected, sound_read(r.address)) << std::hex << r.address;
  sound_write(0x1234, 0);
  sound_write(0xC800, 0);
  sound_write(0x9000, 0);
  EXPECT_EQ(0x5A, test_rom[0x1234]);
  EXPECT_EQ(0x77, sound_read(0xC800));
  sound_write(0xC123, 0x42);
  EXPECT_EQ(0x42, sound_board.ram[0x123]);
  EXPECT_EQ(0u, sound_board.ym_writes);
  sound_write(0xE002, 0x09);  // chip 1, address port
  sound_write(0xE003, 0x0C);
  EXPECT_EQ(0x0C, ym2203_chips[1].ssg_regs[9]);
  EXPECT_EQ(0, ym2203_chips[0].ssg_regs[9]);
  EXPECT_EQ(2u, sound_board.ym_writes);
}

// Save, load and save again give the same 4604 bytes, and the same samples follow.
TEST(SoundBoard, StateRoundTripsByteForByte) {
  sound_test_reset(1);
  sound_board.sample_sink = record_sample;
  sound_set_reset_line(100, 1);
  sound_latch_write(3000, 0x31);
  sound_sync(30000);
  z80.pc = z80_label_chip_write;
  sound_sync(30500);
  SoundSnapshot first;
  sound_state_save(&first);
  EXPECT_EQ(SOUND_SNAPSHOT_SIZE, sound_state_size());
  samples.clear();
  sound_sync(60000);
  std::vector<int16_t> expected = samples;

  sound_test_reset(1);
  sound_board.sample_sink = record_sample;
  sound_state_load(&first);
  SoundSnapshot second;
  sound_state_save(&second);
  EXPECT_EQ(0, std::memcmp(first.bytes, second.bytes, SOUND_SNAPSHOT_SIZE));
  samples.clear();
  sound_sync(60000);
  EXPECT_EQ(expected, samples);

  // A few fields at their offsets.
  uint64_t ticks;
  std::memcpy(&ticks, first.bytes + 2064, 8);
  EXPECT_EQ((30500u - 3 + 23) / 24, ticks);
  EXPECT_EQ(MAME_TICK_OFFSET, first.bytes[2072]);
  EXPECT_EQ(1, first.bytes[2224]);
  EXPECT_EQ(0x31, first.bytes[2208]);
  sound_board.sample_sink = nullptr;
}

// A sound-program fault is reported once; the CPU stays stopped until sound_reset while
// the chips keep ticking, and the frame callback can ask about it.
TEST(SoundBoard, FaultStopsTheCpuUntilTheNextReset) {
  sound_test_reset(0);
  sound_set_reset_line(100, 1);
  z80.pc = z80_label_wild_jump;
  testing::internal::CaptureStderr();
  EXPECT_EQ(-1, sound_sync(1000));
  EXPECT_EQ(1, sound_cpu_faulted());
  EXPECT_EQ(0, sound_sync(2000));
  sound_latch_write(3000, 1);
  sound_set_reset_line(3500, 0);
  sound_set_reset_line(3600, 1);
  EXPECT_EQ(0, sound_sync(4800));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ("z80: an address the sound program's static analysis did not find at 7000 (cycle 110)\n", err);
  EXPECT_EQ(200u, sound_board.ticks);
  EXPECT_EQ(4800u, z80.cycles);
  EXPECT_EQ(1, sound_cpu_faulted());

  sound_test_reset(0);
  EXPECT_EQ(0, sound_cpu_faulted());
  sound_set_reset_line(100, 1);
  EXPECT_EQ(0, sound_sync(200));
  EXPECT_EQ(0, sound_cpu_faulted());
}

}  // namespace
