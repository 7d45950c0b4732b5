// The YM2203's ports and SSG half: prescaler selection, how a tick covers SSG
// steps, periods of 0, the noise register, the 16 envelope shapes and the
// envelope restart, and the mixer and levels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/ym2203.h"
#include "tests/support/ym2203_chip.h"

namespace tests::ym2203_ssg_test {

namespace {

// SSG A, B, C of the next `count` ticks, one after another.
std::vector<int32_t> run_ssg(Ym2203* chip, int count) {
  std::vector<int32_t> out;
  for (int i = 0; i < count; ++i) {
    int32_t o[4];
    ym2203_tick(chip, o);
    out.insert(out.end(), o + 1, o + 4);
  }
  return out;
}

// The envelope value E as channel A shows it: always on, level from the envelope.
int envelope_value(const Ym2203& chip) {
  for (int e = 0; e < 32; ++e)
    if (ym_ssg_volume_table[e] == chip.ssg_amp[0]) return e;
  return -1;
}

void step(Ym2203* chip) {
  int32_t acc[3] = {0, 0, 0};
  ym2203_ssg_step(chip, acc, 1);
}

TEST(Ym2203Ports, AddressWritesSelectThePrescaler) {
  const struct {
    std::vector<uint8_t> addresses;
    int prescaler, divider, mode;
  } cases[] = {
      {{}, 6, 6, 43},
      {{0x2E}, 3, 3, 23},
      {{0x2D, 0x2E}, 3, 3, 23},
      {{0x2E, 0x2E}, 3, 3, 23},
      {{0x2F}, 2, 2, 13},
      {{0x2F, 0x2E}, 2, 2, 13},
      {{0x2E, 0x2F}, 2, 2, 13},
      {{0x2F, 0x2D}, 6, 6, 43},
      {{0x2E, 0x2D}, 6, 6, 43},
      {{0x2F, 0x2D, 0x2E}, 3, 3, 23},
      {{0x2E, 0x2C, 0x30, 0x0D}, 3, 3, 23},
  };
  for (const auto& c : cases) {
    Ym2203 chip = ym_test_chip();
    for (uint8_t a : c.addresses) ym2203_write(&chip, 0, a);
    EXPECT_EQ(chip.prescaler, c.prescaler) << c.addresses.size();
    EXPECT_EQ(chip.fm_divider, c.divider);
    EXPECT_EQ(chip.ssg_mode, static_cast<uint32_t>(c.mode));
  }
  Ym2203 chip = ym_test_chip();
  ym2203_write(&chip, 0, 0x2F);
  ym2203_reset(&chip);
  EXPECT_EQ(chip.prescaler, 2);  // the reset keeps it
  ym2203_set_prescaler(&chip, 5);
  EXPECT_EQ(chip.prescaler, 6);
  EXPECT_EQ(chip.fm_divider, 6);
}

TEST(Ym2203Ports, DataGoesToTheLatchedRegister) {
  Ym2203 chip = ym_test_chip();
  ym2203_write(&chip, 0, 0x08);
  ym2203_write(&chip, 1, 0x03);
  ym2203_write(&chip, 1, 0x0C);  // the address stays latched
  EXPECT_EQ(chip.ssg_regs[0x08], 0x0C);
  ym_test_write(&chip, 0x0F, 0x5A);
  EXPECT_EQ(chip.ssg_regs[0x0F], 0x5A);
  ym2203_fm_clock(&chip);
  ASSERT_EQ(chip.refresh, 0u);
  ym_test_write(&chip, 0x42, 0x11);
  EXPECT_EQ(chip.regs[0x42], 0x11);
  EXPECT_EQ(chip.refresh, 7u);
  EXPECT_EQ(chip.ssg_regs[0x02], 0);
}

TEST(Ym2203Ssg, TicksCoverStepsByPrescaler) {
  const struct {
    uint8_t select;
    std::vector<uint32_t> steps;  // SSG steps in ticks 0, 1, 2, ...
  } cases[] = {
      {0x2D, {1, 1, 1, 0, 1, 1, 1, 0}},
      {0x2E, {2, 1, 2, 1, 2, 1, 2, 1}},
      {0x2F, {3, 3, 3, 3, 3, 3, 3, 3}},
  };
  for (const auto& c : cases) {
    Ym2203 chip = ym_test_chip();
    ym2203_write(&chip, 0, c.select);
    ym_test_write(&chip, 0x00, 0xFF);
    ym_test_write(&chip, 0x01, 0x0F);  // tone A never wraps here, so it counts steps
    for (uint32_t want : c.steps) {
      uint32_t before = chip.tone_count[0];
      run_ssg(&chip, 1);
      EXPECT_EQ(chip.tone_count[0] - before, want) << int(c.select);
    }
  }
}

// Each tick outputs the mean of the amplitudes over its three thirds; steps fall
// every 4, 2 or 1 thirds for prescalers 6, 3, 2, and a tone of period P
// toggles at every P-th step.
TEST(Ym2203Ssg, TickOutputAveragesTheStepsInIt) {
  const int32_t level = ym_ssg_volume_table[31];
  for (uint8_t select : {0x2D, 0x2E, 0x2F}) {
    for (int period : {1, 3, 5}) {
      Ym2203 chip = ym_test_chip();
      ym2203_write(&chip, 0, select);
      int thirds_per_step = chip.prescaler == 6 ? 4 : chip.prescaler == 3 ? 2 : 1;
      ym_test_write(&chip, 0x00, static_cast<uint8_t>(period));
      ym_test_write(&chip, 0x07, 0x3E);  // tone A only
      ym_test_write(&chip, 0x08, 0x0F);
      std::vector<int32_t> out = run_ssg(&chip, 200);
      for (int n = 0; n < 200; ++n) {
        int32_t sum = 0;
        for (int t = 0; t < 3; ++t) {
          int k = (3 * n + t) / thirds_per_step;  // the step in force in this third
          sum += ((k + 1) / period) & 1 ? level : 0;
        }
        ASSERT_EQ(out[3 * n], sum / 3) << "prescaler " << int(chip.prescaler) << " period " << period << " tick " << n;
        ASSERT_EQ(out[3 * n + 1], 0);
      }
    }
  }
}

TEST(Ym2203Ssg, PeriodsOfZeroBehaveAsOne) {
  for (uint8_t period_reg : {0x00, 0x02, 0x06, 0x0B}) {
    Ym2203 chip[2];
    for (int p = 0; p < 2; ++p) {
      chip[p] = ym_test_chip();
      ym2203_write(&chip[p], 0, 0x2F);
      const uint8_t regs[14] = {9, 0, 7, 0, 3, 0, 4, 0x00, 0x0F, 0x1F, 0x10, 2, 0, 0x0E};
      for (uint8_t a = 0; a < 14; ++a) ym_test_write(&chip[p], a, regs[a]);
      ym_test_write(&chip[p], period_reg, static_cast<uint8_t>(p));
    }
    for (int t = 0; t < 3000; ++t) {
      int32_t a[4], b[4];
      ym2203_tick(&chip[0], a);
      ym2203_tick(&chip[1], b);
      ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << "register " << int(period_reg) << " tick " << t;
    }
    chip[1].ssg_regs[period_reg] = 0;
    EXPECT_EQ(std::memcmp(&chip[0], &chip[1], sizeof chip[0]), 0);
  }
  Ym2203 chip = ym_test_chip();
  step(&chip);
  step(&chip);
  EXPECT_EQ(chip.tone_out[0], 0u);  // toggled twice
  EXPECT_EQ(chip.env_step, 2u);
}

// Taps at bits 0 and 3 give a maximal 17-bit sequence: 131071 shifts, one every
// two steps at noise period 0 or 1.
TEST(Ym2203Ssg, NoiseRegisterHasTheFull17BitPeriod) {
  Ym2203 chip = ym_test_chip();
  for (uint32_t shifts = 1; shifts <= 131071; ++shifts) {
    step(&chip);
    ASSERT_EQ(chip.noise_count, 1u);
    step(&chip);
    ASSERT_EQ(chip.noise_lfsr == 1, shifts == 131071) << shifts;
    ASSERT_NE(chip.noise_lfsr, 0u);
    ASSERT_LT(chip.noise_lfsr, 1u << 17);
  }
  ym_test_write(&chip, 0x06, 0x05);
  uint32_t lfsr = chip.noise_lfsr;
  for (int s = 0; s < 9; ++s) step(&chip);
  EXPECT_EQ(chip.noise_lfsr, lfsr);
  step(&chip);
  EXPECT_NE(chip.noise_lfsr, lfsr);
}

// The shapes as the data sheet draws them, four ramp lengths long:
// d falls 31 to 0, u rises 0 to 31, L holds 0, H holds 31.
TEST(Ym2203Ssg, AllSixteenEnvelopeShapes) {
  const char* shapes[16] = {"dLLL", "dLLL", "dLLL", "dLLL", "uLLL", "uLLL", "uLLL", "uLLL",
                            "dddd", "dLLL", "dudu", "dHHH", "uuuu", "uHHH", "udud", "uLLL"};
  for (int shape = 0; shape < 16; ++shape) {
    for (int period : {0, 1, 3}) {
      Ym2203 chip = ym_test_chip();
      ym_test_write(&chip, 0x07, 0x3F);  // channel A on whatever tone and noise do
      ym_test_write(&chip, 0x08, 0x10);
      ym_test_write(&chip, 0x0B, static_cast<uint8_t>(period));
      ym_test_write(&chip, 0x0D, static_cast<uint8_t>(shape));
      int env_steps = 0;
      for (int s = 1; env_steps < 128; ++s) {
        step(&chip);
        if (s % (period ? period : 1) == 0) ++env_steps;
        int pos = env_steps & 31;
        int want = 0;
        switch (shapes[shape][env_steps >> 5 & 3]) {
          case 'd': want = 31 - pos; break;
          case 'u': want = pos; break;
          case 'L': want = 0; break;
          case 'H': want = 31; break;
        }
        if (env_steps >= 128) break;
        ASSERT_EQ(envelope_value(chip), want) << "shape " << shape << " period " << period << " step " << s;
      }
    }
  }
}

TEST(Ym2203Ssg, ShapeWriteRestartsTheEnvelopeButNotItsCount) {
  Ym2203 chip = ym_test_chip();
  ym_test_write(&chip, 0x07, 0x3F);
  ym_test_write(&chip, 0x08, 0x10);
  ym_test_write(&chip, 0x0B, 3);
  ym_test_write(&chip, 0x0D, 0x0A);
  for (int s = 0; s < 40; ++s) step(&chip);
  ASSERT_EQ(chip.env_step, 13u);
  ASSERT_EQ(chip.env_count, 1u);
  ASSERT_EQ(envelope_value(chip), 18);
  ym_test_write(&chip, 0x0D, 0x0A);  // the same shape again
  EXPECT_EQ(chip.env_step, 0u);
  EXPECT_EQ(chip.env_count, 1u);
  step(&chip);
  EXPECT_EQ(envelope_value(chip), 31);
  step(&chip);
  EXPECT_EQ(envelope_value(chip), 30);  // one count was already there

  for (int s = 0; s < 200; ++s) step(&chip);
  ym_test_write(&chip, 0x0D, 0x0D);  // a held shape restarts from its parked end too
  step(&chip);
  step(&chip);
  step(&chip);
  EXPECT_EQ(envelope_value(chip), 1);
}

// A fixed level L takes volume step 2 x L + 1, so level 15 is the loudest step.
TEST(Ym2203Ssg, MixerAndLevels) {
  const struct {
    uint8_t mixer, level;
    int32_t constant;  // -1: not constant
  } cases[] = {
      {0x3F, 0x0F, 16382}, {0x3F, 0x01, 141}, {0x3F, 0x05, 585}, {0x3F, 0x00, 0},
      {0x00, 0x00, 0},     {0x38, 0x00, 0},  {0x07, 0x00, 0},   {0x00, 0x0F, -1},
      {0x38, 0x0F, -1},    {0x07, 0x0F, -1},
  };
  for (const auto& c : cases) {
    Ym2203 chip = ym_test_chip();
    ym_test_write(&chip, 0x00, 0x07);
    ym_test_write(&chip, 0x06, 0x03);
    ym_test_write(&chip, 0x07, c.mixer);
    ym_test_write(&chip, 0x08, c.level);
    std::vector<int32_t> out = run_ssg(&chip, 500);
    bool constant = true;
    for (size_t i = 0; i < out.size(); i += 3) constant = constant && out[i] == out[0];
    if (c.constant >= 0) {
      EXPECT_TRUE(constant) << int(c.mixer);
      EXPECT_EQ(out[0], c.constant) << int(c.mixer);
    } else {
      EXPECT_FALSE(constant) << int(c.mixer);
    }
  }
}

}  // namespace

}  // namespace tests::ym2203_ssg_test
