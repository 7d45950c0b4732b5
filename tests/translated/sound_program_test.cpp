// The translated sound program on the sound board with the fixture ROM set's
// sound ROM (its data and the assembled code image): the start-up and idle,
// music commands playing their tracks on the FM channels, effects on their
// records with the chips' priority order driving the SSG registers, and the
// stop command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "board/sound.h"
#include "board/z80.h"
#include "tools/make_fixture_romset/fixture.h"

namespace tests::sound_program_test {

namespace {

constexpr uint64_t IDLE_TIME = 1000000;  // past the start-up's 855817-cycle delay

struct ChipWrite {
  int chip;
  uint8_t reg;
  uint8_t value;
  uint64_t tick;  // the handler run the write belongs to (1 = the first)
};

std::vector<ChipWrite> chip_writes;
std::vector<uint64_t> latch_reads;  // cycles of the command reader's latch reads
uint8_t selected[2];

void observe(uint16_t address, uint8_t value, int write, uint64_t cycle) {
  if (!write && address == 0xC800) latch_reads.push_back(cycle);
  if (!write || address < 0xE000 || address > 0xE003) return;
  int chip = (address - 0xE000) / 2;
  if ((address & 1) == 0) {
    selected[chip] = value;
  } else {
    chip_writes.push_back({chip, selected[chip], value, latch_reads.size()});
  }
}

class SoundProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    image = std::make_unique<FixtureImage>();
    std::memset(image.get(), 0, sizeof *image);
    ASSERT_EQ(1, fixture_place_blocks(image.get()));
    ASSERT_EQ(1, fixture_place_code_image(image.get(), VF_BINARY_DIR "/generated/sound_code.txt"));
    sound_board.sample_sink = nullptr;
    sound_reset(image->rom.sound, 0);
    chip_writes.clear();
    latch_reads.clear();
    sound_bus_observer = observe;
    sound_set_reset_line(0, 1);
    now = IDLE_TIME;
    ASSERT_EQ(0, sound_sync(now));
  }
  void TearDown() override { sound_bus_observer = nullptr; }

  static uint8_t ram(uint16_t address) { return sound_board.ram[address - 0xC000]; }
  static uint16_t ram16(uint16_t address) { return uint16_t(ram(address) << 8 | ram(uint16_t(address + 1))); }
  uint8_t rom(uint16_t address) const { return image->rom.sound[address]; }

  // Sends a command now; returns the handler run that takes it (the next one).
  uint64_t command(uint8_t value) {
    sound_latch_write(now, value);
    return latch_reads.size() + 1;
  }
  // Runs until handler run `tick` is over and the CPU idles with no interrupt waiting.
  void run_through(uint64_t tick) {
    while (latch_reads.size() < tick || !(z80.pc == 0x010B || z80.pc == 0x010C) || z80_irq_line()) {
      now += 20;
      ASSERT_EQ(0, sound_sync(now));
    }
  }

  uint64_t now = 0;
  std::unique_ptr<FixtureImage> image;
};

TEST_F(SoundProgram, StartsUpAndIdlesWithItsRamCleared) {
  EXPECT_EQ(0, sound_cpu_faulted());
  // Interrupts stay off through the delay; then one interrupt a period.
  ASSERT_FALSE(latch_reads.empty());
  EXPECT_GT(latch_reads.front(), 855817u);
  for (size_t i = 1; i < latch_reads.size(); i++) {
    EXPECT_EQ(latch_reads[i - 1] / SOUND_IRQ_PERIOD + 1, latch_reads[i] / SOUND_IRQ_PERIOD);
  }
  EXPECT_EQ(uint8_t(latch_reads.size()), ram(0xC000));  // sound_tick_counter
  for (uint16_t a = 0xC001; a < 0xC7A0; a++) ASSERT_EQ(0, ram(a)) << std::hex << a;
  // Back in the idle loop, with the handler's return to the EI on the stack.
  EXPECT_TRUE(z80.pc == 0x010B || z80.pc == 0x010C) << std::hex << z80.pc;
  EXPECT_EQ(0xC800u, z80.sp);
  EXPECT_EQ(0x0B, ram(0xC7FE));
  EXPECT_EQ(0x01, ram(0xC7FF));
  // Each interrupt writes the silence image to both chips' registers 0-10, and no FM register.
  for (const ChipWrite& w : chip_writes) ASSERT_LE(w.reg, 10);
  EXPECT_EQ(11 * 2 * latch_reads.size(), chip_writes.size());
  for (int chip = 0; chip < 2; chip++) {
    for (int r = 0; r <= 10; r++) EXPECT_EQ(rom(0x0BCA + r), ym2203_chips[chip].ssg_regs[r]) << chip << " " << r;
  }
}

TEST_F(SoundProgram, AMusicCommandLoadsItsGroupAndPlaysTheNotes) {
  uint64_t k0 = command(0x09);
  run_through(k0);
  // The header went into group 0's six records, and the first tick read each channel.
  const uint16_t data[6] = {0x5800, 0x5880, 0x5880, 0x5840, 0x5880, 0x5880};
  for (int i = 0; i < 6; i++) {
    uint16_t rec = uint16_t(0xC100 + 32 * i);
    EXPECT_EQ(2, ram(rec + 23)) << i;  // tempo
    EXPECT_EQ(i, ram(rec + 9)) << i;   // fm_channel
    EXPECT_EQ(i == 0 || i == 3 ? 0xFF : 0x00, ram(rec)) << i;  // the others read their end
    if (i != 0 && i != 3) {
      EXPECT_EQ(data[i] + 1, ram16(rec + 12)) << i;
    }
  }
  EXPECT_EQ(2, ram(0xC100 + 17));  // voice event 02
  EXPECT_EQ(7, ram(0xC100 + 8));   // its gate
  EXPECT_EQ(0x09, ram(0xC001));
  run_through(k0 + 40);

  // Every key-on of register 0x28 with a channel's operators set, with the
  // frequency registers written right after it.
  struct KeyOn {
    uint64_t tick;
    int chip;
    uint8_t key;
    uint8_t high, low;
  };
  std::vector<KeyOn> key_ons;
  std::vector<std::pair<uint64_t, int>> key_offs;
  for (size_t i = 0; i < chip_writes.size(); i++) {
    const ChipWrite& w = chip_writes[i];
    if (w.reg != 0x28) continue;
    if ((w.value & 0xF0) == 0) {
      key_offs.push_back({w.tick - k0, w.chip});
      continue;
    }
    ASSERT_LT(i + 2, chip_writes.size());
    EXPECT_EQ(0xA4, chip_writes[i + 1].reg);
    EXPECT_EQ(0xA0, chip_writes[i + 2].reg);
    key_ons.push_back({w.tick - k0, w.chip, w.value, chip_writes[i + 1].value, chip_writes[i + 2].value});
  }
  // Pitch entry n of the fixture's note table; voice 2's key mask is 0xF0.
  auto high = [&](int n) { return rom(uint16_t(0x01EF + 2 * n)); };
  auto low = [&](int n) { return rom(uint16_t(0x01EF + 2 * n + 1)); };
  // Channel 0 (tempo 2): note 2 for 8 ticks, twice through the loop, a rest of
  // 6 ticks at tempo 3, then the alternate-length note 3 (15 ticks). Channel 3:
  // pitch base 12, notes 4 and 5 of 8 ticks each.
  const KeyOn expected[] = {
      {0, 0, 0xF0, high(2), low(2)},   {0, 1, 0xF0, high(16), low(16)}, {8, 0, 0xF0, high(2), low(2)},
      {8, 1, 0xF0, high(17), low(17)}, {22, 0, 0xF0, high(3), low(3)},
  };
  ASSERT_EQ(std::size(expected), key_ons.size());
  for (size_t i = 0; i < key_ons.size(); i++) {
    EXPECT_EQ(expected[i].tick, key_ons[i].tick) << i;
    EXPECT_EQ(expected[i].chip, key_ons[i].chip) << i;
    EXPECT_EQ(expected[i].key, key_ons[i].key) << i;
    EXPECT_EQ(expected[i].high, key_ons[i].high) << i;
    EXPECT_EQ(expected[i].low, key_ons[i].low) << i;
  }
  // Block and F-number as the table gives them: block 0 for note 2, block 1 for 16.
  EXPECT_EQ(0, high(2) >> 3);
  EXPECT_EQ(1, high(16) >> 3);
  // Key-offs at the gate: 7/16 of 8 ticks gives 4 (channel 0 only: channel 3's
  // gate is the whole length), 3 ticks into the rest, 7 into the last note.
  const std::pair<uint64_t, int> offs[] = {{4, 0}, {12, 0}, {19, 0}, {29, 0}};
  ASSERT_EQ(std::size(offs), key_offs.size());
  for (size_t i = 0; i < key_offs.size(); i++) EXPECT_EQ(offs[i], key_offs[i]) << i;
  // The loop ran out after its second pass; tempo, spare byte and the end took effect.
  EXPECT_EQ(2, ram(0xC100 + 16));
  EXPECT_EQ(3, ram(0xC100 + 23));
  EXPECT_EQ(0x55, ram(0xC100 + 21));
  EXPECT_EQ(0, ram(0xC100));
  EXPECT_EQ(0x5814, ram16(0xC100 + 12));
  EXPECT_EQ(4 - 1, ram(0xC160 + 30));  // the legato count after one note
  EXPECT_EQ(0, ram(0xC160));
}

TEST_F(SoundProgram, EachChannelsVoiceIsLoadedBeforeItSounds) {
  uint64_t k0 = command(0x09);
  run_through(k0 + 1);
  // First tick: channel 0 gets voice 1 from its header, then voice 2 from the
  // voice event; channel 3 (chip 1 channel 0) gets voice 2; records with voice 0
  // load nothing. Next tick: channel 0's entry still says 1, so voice 2 again.
  auto voice_writes = [&](int chip, int voice, uint64_t tick, size_t from) {
    size_t i = from;
    while (i < chip_writes.size() && !(chip_writes[i].chip == chip && chip_writes[i].reg == 0x30)) i++;
    if (i + 24 >= chip_writes.size()) {
      ADD_FAILURE() << "no voice load on chip " << chip;
      return chip_writes.size();
    }
    EXPECT_EQ(tick, chip_writes[i].tick);
    for (int k = 0; k < 24; k++) {
      EXPECT_EQ(0x30 + 4 * k, chip_writes[i + k].reg) << k;
      EXPECT_EQ(rom(uint16_t(0x0BD5 + 32 * voice + k)), chip_writes[i + k].value) << k;
    }
    EXPECT_EQ(0xB0, chip_writes[i + 24].reg);
    EXPECT_EQ(rom(uint16_t(0x0BD5 + 32 * voice + 24)), chip_writes[i + 24].value);
    return i + 25;
  };
  size_t at = voice_writes(0, 1, k0, 0);
  at = voice_writes(0, 2, k0, at);
  at = voice_writes(1, 2, k0, at);
  at = voice_writes(0, 2, k0 + 1, at);
  for (size_t i = at; i < chip_writes.size(); i++) EXPECT_FALSE(chip_writes[i].reg >= 0x30 && chip_writes[i].reg < 0x90);
  EXPECT_EQ(2, ram(0xC010));
  EXPECT_EQ(2, ram(0xC013));
  EXPECT_EQ(0, ram(0xC011));
  EXPECT_EQ(0xF0, ram(0xC100 + 5));  // key_on_value_0 from voice 2
  EXPECT_EQ(0xF0, ram(0xC160 + 6));  // key_on_value_1 of chip 1 channel 0
}

TEST_F(SoundProgram, AHigherGroupFreezesTheLowerOneUntilItEnds) {
  uint64_t k0 = command(0x09);
  run_through(k0 + 1);
  uint64_t k1 = command(0x29);  // group 3: note 1 of 6 ticks, then its end
  run_through(k1);
  uint16_t timer = ram16(0xC100 + 3);
  run_through(k1 + 5);
  EXPECT_EQ(timer, ram16(0xC100 + 3));  // group 0 stands still
  EXPECT_NE(0, ram(0xC400));
  run_through(k1 + 7);
  EXPECT_EQ(0, ram(0xC400));
  EXPECT_NE(timer, ram16(0xC100 + 3));  // and goes on once group 3 has ended
  // Group 3's note: voice 3 (key mask 0x30) on channel 0, key-off after one tick.
  bool keyed = false;
  for (const ChipWrite& w : chip_writes) {
    if (w.tick == k1 && w.chip == 0 && w.reg == 0x28) keyed |= w.value == 0x30;
  }
  EXPECT_TRUE(keyed);
}

TEST_F(SoundProgram, EffectsPlayByPriorityAndDriveTheSsgRegisters) {
  uint64_t k = command(0x11);  // 0xC540: tone B 0x100 sweeping down, volume B 8, wait 10
  run_through(k);
  EXPECT_EQ(0xFF, ram(0xC540));
  EXPECT_EQ(0x00, ym2203_chips[0].ssg_regs[2]);  // tone B period 0x100
  EXPECT_EQ(0x01, ym2203_chips[0].ssg_regs[3]);
  EXPECT_EQ(8, ym2203_chips[0].ssg_regs[9]);
  EXPECT_EQ(0xFD, ym2203_chips[0].ssg_regs[7]);  // tone B on, everything else off
  run_through(k + 1);  // a counted tick: the sweep moves tone B by one sixteenth
  EXPECT_EQ(0x0FFF, ram(0xC540 + 3) | ram(0xC540 + 4) << 8);
  run_through(k + 2);
  EXPECT_EQ(0x0FFE, ram(0xC540 + 3) | ram(0xC540 + 4) << 8);
  uint16_t wait = ram16(0xC540 + 19);

  ASSERT_EQ(k + 3, command(0x33));  // 0xC560, higher priority
  run_through(k + 3);
  // Tone A 0x010, volume A 15, noise 4 on A; the mixer keeps tone A and noise A on.
  EXPECT_EQ(0x10, ym2203_chips[0].ssg_regs[0]);
  EXPECT_EQ(0x00, ym2203_chips[0].ssg_regs[1]);
  EXPECT_EQ(4, ym2203_chips[0].ssg_regs[6]);
  EXPECT_EQ(0xF6, ym2203_chips[0].ssg_regs[7]);
  EXPECT_EQ(15, ym2203_chips[0].ssg_regs[8]);
  EXPECT_EQ(0, ym2203_chips[0].ssg_regs[9]);  // 0xC560's own volume B
  EXPECT_EQ(0x0010 << 4, ram(0xC560 + 1) | ram(0xC560 + 2) << 8);

  // A chip-1 effect at the same time: tone C 0x020 rising, volume C 8 falling every fourth tick.
  ASSERT_EQ(k + 4, command(0x39));
  run_through(k + 4);
  EXPECT_EQ(0x20, ym2203_chips[1].ssg_regs[4]);
  EXPECT_EQ(8, ym2203_chips[1].ssg_regs[10]);
  EXPECT_EQ(0xFB, ym2203_chips[1].ssg_regs[7]);

  // 0xC560: wait 3, then a loop of two waits of 2 and its end: it reads at
  // k + 3, k + 6, k + 8 and ends at k + 10.
  run_through(k + 9);
  EXPECT_NE(0, ram(0xC560));
  EXPECT_EQ(wait, ram16(0xC540 + 19));  // frozen under 0xC560
  EXPECT_EQ(0x0FFE, ram(0xC540 + 3) | ram(0xC540 + 4) << 8);
  // Chip 1's effect read its jump to the end at k + 8; its tone C rose on the
  // three counted ticks between.
  EXPECT_EQ(0, ram(0xC780));
  EXPECT_EQ(0x0203, ram(0xC780 + 5) | ram(0xC780 + 6) << 8);
  for (int r = 0; r <= 10; r++) EXPECT_EQ(rom(0x0BCA + r), ym2203_chips[1].ssg_regs[r]) << r;
  run_through(k + 10);
  EXPECT_EQ(0, ram(0xC560));
  EXPECT_EQ(2, ram(0xC560 + 25));  // loop_passes
  // The output already takes 0xC540 again.
  EXPECT_EQ(0xFF, ym2203_chips[0].ssg_regs[2]);
  EXPECT_EQ(0x00, ym2203_chips[0].ssg_regs[3]);
  EXPECT_EQ(8, ym2203_chips[0].ssg_regs[9]);
  run_through(k + 11);
  EXPECT_EQ(wait - 1, ram16(0xC540 + 19));  // and it counts on from where it stood
}

TEST_F(SoundProgram, StopAllEffectsSilencesAllButTheTopTwoChip1Records) {
  uint64_t k = command(0x11);  // chip 0, 0xC540 (a long wait)
  run_through(k);
  run_through(command(0x15));  // chip 1, 0xC620
  run_through(command(0x39));  // chip 1, 0xC780
  ASSERT_NE(0, ram(0xC540));
  ASSERT_NE(0, ram(0xC620));
  ASSERT_NE(0, ram(0xC780));
  run_through(command(0x3F));  // stop_all_effects
  EXPECT_EQ(0, ram(0xC540));
  EXPECT_EQ(0, ram(0xC620));
  EXPECT_NE(0, ram(0xC780));  // not a record it covers
  for (int r = 0; r <= 10; r++) EXPECT_EQ(rom(0x0BCA + r), ym2203_chips[0].ssg_regs[r]) << r;
  EXPECT_EQ(0x20, ym2203_chips[1].ssg_regs[4]);  // chip 1 still plays 0xC780
}

TEST_F(SoundProgram, AGroupZeroCommandStopsTheTrackItsGroupPlays) {
  uint64_t k0 = command(0x09);
  run_through(k0 + 2);
  uint64_t k1 = command(0x2A);  // a group-0 track whose record 0 ends at once
  run_through(k1);
  // The stub cleared the group and loaded the new header; each record read its end.
  for (int i = 0; i < 6; i++) EXPECT_EQ(0, ram(uint16_t(0xC100 + 32 * i))) << i;
  EXPECT_EQ(0x5881, ram16(0xC100 + 12));
  EXPECT_EQ(1, ram(0xC100 + 23));  // the new header's tempo
  size_t before = chip_writes.size();
  run_through(k1 + 9);
  for (size_t i = before; i < chip_writes.size(); i++) EXPECT_LE(chip_writes[i].reg, 10);  // no FM write
}

// The loudest mixed sample since the last look.
int32_t loudest_sample = 0;
void keep_loudest(const int16_t* samples, uint32_t count) {
  for (uint32_t k = 0; k < count; k++) loudest_sample = std::max(loudest_sample, std::abs(int32_t{samples[k]}));
}

// Every command that the board program's request stubs send is heard within a
// quarter of a second, each after 0x00 and 0x3F, the two the board program
// sends for quiet, have silenced what the one before it left playing.
TEST_F(SoundProgram, EveryCommandTheBoardProgramSendsIsHeardAndItsStopsQuietIt) {
  static const uint8_t board_commands[] = {
      0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x12, 0x14, 0x17,
      0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28,
      0x2C, 0x2F, 0x30, 0x31, 0x32, 0x35, 0x36, 0x37, 0x38, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E};
  constexpr uint64_t SECOND = 240 * SOUND_IRQ_PERIOD;
  sound_bus_observer = nullptr;
  sound_board.block_sink = keep_loudest;
  auto play_for = [&](uint64_t cycles) {
    loudest_sample = 0;
    now += cycles;
    EXPECT_EQ(0, sound_sync(now));
    return loudest_sample;
  };
  for (uint8_t command : board_commands) {
    sound_latch_write(now, command);
    EXPECT_GE(play_for(SECOND / 4), 256) << "command " << int(command);
    play_for(2 * SECOND);  // the tunes that end have ended
    sound_latch_write(now, 0x00);
    play_for(SECOND / 60);
    sound_latch_write(now, 0x3F);
    play_for(SECOND / 20);
    EXPECT_EQ(play_for(SECOND / 4), 0) << "after command " << int(command);
  }
  sound_board.block_sink = nullptr;
}

}  // namespace

}  // namespace tests::sound_program_test
