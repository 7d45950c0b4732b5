// The YM2203's FM half: its tables against their formulas, the envelope's
// attack rounding, the DAC, key and frequency latching, the refresh cadence,
// detune, the algorithms' routing, a measured tone frequency and the saved
// record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "board/ym2203.h"
#include "tests/support/ym2203_chip.h"

namespace tests::ym2203_fm_test {

namespace {

constexpr double CHIP_CLOCK = 1500000.0;  // 12 chip clocks a tick, 125000 ticks a second
// This must stay CHIP_CLOCK / 12: the tone test runs this many ticks and also divides by it to
// turn a distance in ticks into seconds.
constexpr int TICKS_PER_SECOND = 125000;

// Channel ch's OP4 (register offset ch + 12) as a plain sine at full level:
// multiple 1, no detune, instant attack, no decay; the other three operators
// stay in release, so they neither sound nor modulate.
void set_carrier(Ym2203* chip, int ch, int block, int fnum) {
  // Offset ch + 12 reaches OP4 in the 0x30-0x80 register blocks, while 0xA0, 0xA4 and 0xB0 go by
  // channel alone. The note isn't keyed on here; callers do that with a write to 0x28.
  uint8_t r = static_cast<uint8_t>(ch + 12);
  ym_test_write(chip, 0x30 + r, 0x01);
  ym_test_write(chip, 0x40 + r, 0x00);
  ym_test_write(chip, 0x50 + r, 0x1F);
  ym_test_write(chip, 0x60 + r, 0x00);
  ym_test_write(chip, 0x70 + r, 0x00);
  ym_test_write(chip, 0x80 + r, 0x0F);
  ym_test_write(chip, 0xB0 + ch, 0x00);
  // The high byte has to go first, because it only takes effect when the low byte is written.
  // Block 4 with F-number 1000 is written as 0x23, then 0xE8.
  ym_test_write(chip, 0xA4 + ch, static_cast<uint8_t>(block << 3 | fnum >> 8));
  ym_test_write(chip, 0xA0 + ch, static_cast<uint8_t>(fnum & 0xFF));
}

// The FM outputs of the next `count` ticks.
std::vector<int32_t> run_fm(Ym2203* chip, int count) {
  // The chip keeps its state, so a second call carries on where the first ended. Between FM
  // samples the output is held, so one sample appears in several successive entries.
  std::vector<int32_t> out;
  for (int i = 0; i < count; ++i) {
    int32_t o[4];
    ym2203_tick(chip, o);
    out.push_back(o[0]);
  }
  return out;
}

bool any_nonzero(const std::vector<int32_t>& v) {
  for (int32_t x : v)
    if (x != 0) return true;
  return false;
}

TEST(Ym2203Tables, LogSinAndExpFollowTheirFormulas) {
  for (int k = 0; k < 256; ++k) {
    // The quarter wave is sampled at the middle of its 256 steps, which avoids the logarithm of
    // zero. The unit is 1/256 of a factor of two, so adding 256 halves the level.
    double log_sin = -std::log2(std::sin((2 * k + 1) * std::numbers::pi / 1024)) * 256;
    EXPECT_EQ(ym_log_sin_table[k], std::lround(log_sin)) << k;
    EXPECT_EQ(ym_exp_table[k], 4 * std::lround(1024 * std::exp2((255 - k) / 256.0))) << k;
  }
  EXPECT_EQ(ym_log_sin_table[0], 2137);
  EXPECT_EQ(ym_exp_table[0], 8168);
}

TEST(Ym2203Tables, SineTableIsBuiltFromTheQuarterWave) {
  ym_test_chip();
  for (int i = 0; i < 1024; ++i) {
    // Bit 8 marks the second and fourth quarters, which read the table backwards, and bit 9 puts
    // the sign into bit 15. Index 256 reads entry 255, and index 512 reads entry 0 with 0x8000
    // added.
    int k = (i & 256) ? 255 - (i & 255) : (i & 255);
    EXPECT_EQ(ym_sine_table[i], ((i >> 9) & 1) * 0x8000 + ym_log_sin_table[k]) << i;
  }
}

// The log-sin and exp tables together must give back a sine.
TEST(Ym2203Tables, OperatorAtFullLevelOutputsASine) {
  ym_test_chip();
  YmOperator op{};
  op.envelope = 0;
  for (uint32_t p = 0; p < 1024; ++p) {
    // The peak is the exp table's first entry. The allowed error, about 34 at any phase, leaves
    // room for rounding in both tables.
    double want = 8168 * std::sin((2 * p + 1) * std::numbers::pi / 1024);
    EXPECT_NEAR(ym2203_operator_output(&op, p), want, 8168 * 0.004 + 1) << p;
  }
  op.total_level = 6 * 8;  // TL 6: 4 x 48 = 192 steps of 1/256 of a factor 2
  // Phase 255 is the last step before the top of the sine, so the output is close to the peak:
  // 8168 x 2^-0.75 is about 4857.
  EXPECT_NEAR(ym2203_operator_output(&op, 255), 8168 * std::exp2(-0.75), 40);
}

TEST(Ym2203Tables, EnvelopeIncrementsFollowTheRatePatterns) {
  const uint8_t p[4][8] = {{0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1},
                           {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
  const uint8_t q[4][8] = {{1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2},
                           {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2}};
  for (int rate = 0; rate < 64; ++rate) {
    for (int j = 0; j < 8; ++j) {
      int want;
      // Rates 0 and 1 never move, and rates 2-7 don't follow the rate AND 3 rule that starts at 8.
      // From 48 the pattern doubles every four rates: rate 53 at step 3 takes 2 and shifts it
      // once, giving 4. From 60 each step is 8.
      if (rate < 2) want = 0;
      else if (rate < 6) want = p[0][j];
      else if (rate < 8) want = p[2][j];
      else if (rate < 48) want = p[rate & 3][j];
      else if (rate < 60) want = q[rate & 3][j] << ((rate - 48) / 4);
      else want = 8;
      EXPECT_EQ(ym_eg_increment_table[rate][j], want) << rate << " " << j;
    }
  }
}

TEST(Ym2203Tables, AlgorithmTablePacksTheRouting) {
  // OP2, OP3, OP4 inputs as input numbers (0 none, 1 o1, 2 o2, 3 o3, 5 o1+o2,
  // 6 o1+o3, 7 o2+o3) and which of o1, o2, o3 are added to OP4.
  struct Routing {
    int op2, op3, op4;
    bool add1, add2, add3;
  };
  const Routing routing[8] = {
      {1, 2, 3, false, false, false}, {0, 5, 3, false, false, false}, {0, 2, 6, false, false, false},
      {1, 0, 7, false, false, false}, {1, 0, 3, false, true, false},  {1, 1, 1, false, true, true},
      {1, 0, 0, false, true, true},   {0, 0, 0, true, true, true},
  };
  for (int a = 0; a < 8; ++a) {
    const Routing& r = routing[a];
    // OP2's input takes bit 0, OP3's bits 1-3, OP4's bits 4-6, and the three output switches bits
    // 7-9. Algorithm 4 packs to 1 + 3 x 16 + 256 = 305.
    int packed = r.op2 | r.op3 << 1 | r.op4 << 4 | r.add1 << 7 | r.add2 << 8 | r.add3 << 9;
    EXPECT_EQ(ym_algorithm_table[a], packed) << a;
  }
}

TEST(Ym2203Tables, OperatorLayoutMatchesTheRegisterBlocks) {
  Ym2203 chip = ym_test_chip();
  // The register blocks hold OP3 before OP2, so the offsets of the middle two are swapped.
  // ym_operator_layout turns a channel and operator number into the index in chip.ops.
  const uint32_t block_offset[4] = {0, 8, 4, 12};  // OP1, OP2, OP3, OP4
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 4; ++k) {
      const YmOperator& op = chip.ops[ym_operator_layout[c][k]];
      EXPECT_EQ(op.reg_offset, c + block_offset[k]);
      EXPECT_EQ(op.channel, static_cast<uint32_t>(c));
      EXPECT_EQ(chip.channels[c].op_index[k], ym_operator_layout[c][k]);
    }
  }
}

TEST(Ym2203Dac, KeepsNineBitsOfMagnitude) {
  // The step doubles with the size of the value and rounding goes downward, so 1001 gives 1000 but
  // -1001 gives -1002. From 16384 up the step is 64, which turns 20000 into 19968. Values out of
  // range are clamped, and 40000 gives 32767 rather than the 32704 that an input of 32767 gives.
  const struct {
    int32_t in, out;
  } cases[] = {
      {0, 0},         {1000, 1000},     {1001, 1000},     {20000, 19968},   {-1, -1},
      {-1001, -1002}, {511, 511},       {-512, -512},     {512, 512},       {513, 512},
      {-513, -514},   {1023, 1022},     {1024, 1024},     {32767, 32704},   {-32768, -32768},
      {40000, 32767}, {-40000, -32768}, {-32769, -32768}, {-16385, -16448}, {16383, 16352},
  };
  for (const auto& c : cases) EXPECT_EQ(ym2203_dac(c.in), c.out) << c.in;
}

// The attack step takes ceil((env + 1) x inc / 16) off the envelope.
TEST(Ym2203Envelope, AttackRoundsTheNegativeStepDown) {
  ym_test_chip();
  const struct {
    int envelope, rate, counter, increment;
  } cases[] = {
      {1000, 48, 0, 1}, {1023, 60, 0, 8}, {100, 49, 12, 2}, {1, 48, 0, 1},
      {517, 56, 4, 4},  {33, 51, 4, 2},   {700, 53, 12, 4}, {15, 44, 4, 1},
  };
  for (const auto& c : cases) {
    // The counter was picked by hand to hit a certain column of the table; this makes sure that it
    // still does before the step is judged.
    ASSERT_EQ(ym_eg_increment_table[c.rate][(c.counter / 4) & 7], c.increment);
    Ym2203 chip = ym_test_chip();
    YmOperator& op = chip.ops[0];
    op.state = YM_EG_ATTACK;
    op.envelope = static_cast<uint16_t>(c.envelope);
    op.rates[YM_EG_ATTACK] = static_cast<uint8_t>(c.rate);
    ym2203_envelope_step(&chip, &op, static_cast<uint32_t>(c.counter));
    // From 1000 with increment 1, 1001 / 16 is 62.56, so 63 comes off and 937 is left. Rounding
    // the other way would leave 938.
    int want = c.envelope - static_cast<int>(std::ceil((c.envelope + 1) * c.increment / 16.0));
    EXPECT_EQ(op.envelope, want) << c.envelope << " rate " << c.rate;
    // Even the case that goes from 1 to 0 is still in the attack: the step that reaches zero
    // doesn't change the state.
    EXPECT_EQ(op.state, YM_EG_ATTACK);
  }
}

TEST(Ym2203Envelope, AttackReachesZeroThenDecaysToTheSustainLevel) {
  Ym2203 chip = ym_test_chip();
  ym_test_write(&chip, 0x50, 0x14);  // AR 20
  ym_test_write(&chip, 0x60, 0x1F);  // DR 31
  ym_test_write(&chip, 0x80, 0xF0);  // SL 15
  // The high half of register 0x28 holds one key bit for each operator, from OP1 in bit 4 to OP4
  // in bit 7, and the low bits choose the channel.
  ym_test_write(&chip, 0x28, 0x10);  // OP1 of channel 0
  YmOperator& op = chip.ops[0];
  ym2203_fm_clock(&chip);
  ASSERT_EQ(op.state, YM_EG_ATTACK);
  int previous = 1023, clocks = 0;
  // The clock limit ends the loop if the envelope gets stuck, and the state check after it then
  // fails.
  while (op.state == YM_EG_ATTACK && clocks < 100000) {
    ym2203_fm_clock(&chip);
    // The state is read again because this clock may have ended the attack; previous then keeps
    // the last level seen inside it.
    if (op.state == YM_EG_ATTACK) {
      ASSERT_LE(op.envelope, previous);
      previous = op.envelope;
    }
    ++clocks;
  }
  EXPECT_EQ(previous, 0);  // the attack ends at full level, never below it
  EXPECT_EQ(op.state, YM_EG_DECAY);
  while (op.state == YM_EG_DECAY && clocks < 200000) {
    ym2203_fm_clock(&chip);
    ++clocks;
  }
  EXPECT_EQ(op.state, YM_EG_SUSTAIN);
  // The top setting stands for 31 x 32 = 992, where 15 x 32 would be 480.
  EXPECT_EQ(op.sustain_level, 992u);  // SL 15 is not 15 x 32
  EXPECT_GE(op.envelope, 992);
}

// The SSG-type envelopes as the data sheet draws them, in steps of 16 envelope
// clocks of the fastest decay: f the level falls (attenuation 0 to 480), r it
// rises (512 down to 32), S silent, F full level.
TEST(Ym2203Envelope, SsgTypeEnvelopeShapes) {
  const char* shapes[8] = {"fffff", "fSSSS", "frfrf", "fFFFF", "rrrrr", "rFFFF", "rfrfr", "rSSSS"};
  for (int shape = 0; shape < 8; ++shape) {
    Ym2203 chip = ym_test_chip();
    ym_test_write(&chip, 0x50, 0x1F);
    ym_test_write(&chip, 0x60, 0x1F);
    ym_test_write(&chip, 0x70, 0x1F);
    ym_test_write(&chip, 0x80, 0xFF);
    // Bit 3 switches the SSG-type envelope on and the low three bits choose the shape, so the
    // eight strings belong to 0x08-0x0F in order.
    ym_test_write(&chip, 0x90, static_cast<uint8_t>(0x08 + shape));
    ym_test_write(&chip, 0x28, 0x10);
    const YmOperator& op = chip.ops[0];
    ym2203_fm_clock(&chip);  // the key-on
    for (int clock = 0; clock < 80; ++clock) {
      // While the envelope is inverted, the level heard is 512 minus the stored one, so a stored 0
      // sounds as 512 and a stored 480 as 32. The mask keeps the result in ten bits.
      int heard = op.ssg_invert ? (512 - op.envelope) & 1023 : op.envelope;
      int pos = clock % 16, want = 0;
      // Each letter lasts 16 envelope clocks, so 80 clocks walk through all five. Within a letter
      // the level moves by 32 a clock, four times the plain envelope's largest step of 8.
      switch (shapes[shape][clock / 16]) {
        case 'f': want = 32 * pos; break;
        case 'r': want = 512 - 32 * pos; break;
        case 'S': want = 1023; break;
        case 'F': want = 0; break;
      }
      ASSERT_EQ(heard, want) << "shape " << 0x08 + shape << " clock " << clock;
      for (int s = 0; s < 3; ++s) ym2203_fm_clock(&chip);  // one envelope clock
    }
  }
}

TEST(Ym2203Keys, KeyOnStartsTheAttack) {
  const struct {
    uint8_t ar;
    int envelope_after;  // one FM sample after the key-on
  } cases[] = {{0x00, 1023}, {0x1F, 0}, {0x1E, 0}};
  for (const auto& c : cases) {
    Ym2203 chip = ym_test_chip();
    ym_test_write(&chip, 0x50, static_cast<uint8_t>(0xC0 | c.ar));  // KS 3: AR 30 reaches rate 62 too
    // Block 7 gives a high key code, which key scaling adds to the rate and so lifts AR 30 into
    // the instant attacks. AR 0 gets no such lift and stays at 1023.
    ym_test_write(&chip, 0xA4, 0x38);
    ym_test_write(&chip, 0xA0, 0x00);
    ym_test_write(&chip, 0x28, 0x10);
    ym2203_fm_clock(&chip);
    EXPECT_EQ(chip.ops[0].state, YM_EG_ATTACK);
    EXPECT_EQ(chip.ops[0].envelope, c.envelope_after) << int(c.ar);
    for (int i = 0; i < 20000 && c.ar == 0; ++i) ym2203_fm_clock(&chip);
    EXPECT_EQ(chip.ops[0].envelope, c.envelope_after) << int(c.ar);  // AR 0 never moves
  }
}

TEST(Ym2203Keys, OnAndOffBeforeTheNextSampleIsNeverHeard) {
  for (bool off_too : {false, true}) {
    Ym2203 chip = ym_test_chip();
    set_carrier(&chip, 0, 4, 1000);
    run_fm(&chip, 60);
    ym_test_write(&chip, 0x28, 0x80);
    // No tick passes between the two writes, so the next FM sample finds the key off and the
    // operator never leaves release.
    if (off_too) ym_test_write(&chip, 0x28, 0x00);
    std::vector<int32_t> out = run_fm(&chip, 6000);
    EXPECT_EQ(any_nonzero(out), !off_too);
    // Index 9 is OP4 of channel 0. With an instant attack and sustain level 0 it has already
    // passed through decay when the run ends.
    EXPECT_EQ(chip.ops[9].state, off_too ? YM_EG_RELEASE : YM_EG_SUSTAIN);
  }
}

TEST(Ym2203Keys, KeyOnDuringAttackRestartsNothing) {
  Ym2203 chip = ym_test_chip();
  ym_test_write(&chip, 0x50, 0x08);  // a slow attack
  ym_test_write(&chip, 0x30, 0x01);
  ym_test_write(&chip, 0xA4, 0x20);
  ym_test_write(&chip, 0xA0, 0x80);
  ym_test_write(&chip, 0x28, 0x10);
  // The attack must have moved but not finished for the second key-on to mean anything; the two
  // assertions below check both.
  for (int i = 0; i < 3000; ++i) ym2203_fm_clock(&chip);
  const YmOperator& op = chip.ops[0];
  ASSERT_EQ(op.state, YM_EG_ATTACK);
  ASSERT_LT(op.envelope, 1023);
  uint16_t envelope = op.envelope;
  uint32_t phase = op.phase;
  ym_test_write(&chip, 0x28, 0x10);
  ym2203_fm_clock(&chip);
  EXPECT_LE(op.envelope, envelope);
  // A restarted note would have its phase set back. Instead it has moved by exactly the one step
  // of this sample.
  EXPECT_EQ(op.phase, phase + op.phase_step);
}

TEST(Ym2203Frequency, HighByteWaitsForTheLowByte) {
  Ym2203 chip = ym_test_chip();
  set_carrier(&chip, 1, 4, 1000);
  run_fm(&chip, 6);
  const YmOperator& op4 = chip.ops[10];
  ASSERT_EQ(op4.block_fnum, (4u << 11) | 1000);
  ym_test_write(&chip, 0xA5, 0x3A);  // block 7, F-number high 2
  // These samples pass with the high byte still waiting in regs[0xB8], while regs[0xA5] and the
  // operator keep the old note.
  run_fm(&chip, 12);
  EXPECT_EQ(op4.block_fnum, (4u << 11) | 1000);
  EXPECT_EQ(chip.regs[0xA5], 0x23);
  EXPECT_EQ(chip.regs[0xB8], 0x3A);
  ym_test_write(&chip, 0xA1, 0x10);
  run_fm(&chip, 6);
  // The waiting 0x3A gives block 7 and the high bits 2, which join the new low byte 0x10 as
  // F-number 0x210.
  EXPECT_EQ(op4.block_fnum, (7u << 11) | 0x210);
  EXPECT_EQ(chip.regs[0xA5], 0x3A);
}

TEST(Ym2203Frequency, ChannelThreeSpecialModeGivesOperatorsTheirOwnFrequencies) {
  // Bits 6 and 7 of register 0x27 select the mode, and either one is enough. 0x3F sets all the
  // lower bits to show that they don't count.
  for (uint8_t mode : {0x00, 0x3F, 0x40, 0x80, 0xC0}) {
    Ym2203 chip = ym_test_chip();
    ym_test_write(&chip, 0x27, mode);
    ym_test_write(&chip, 0xA6, 0x11);
    ym_test_write(&chip, 0xA2, 0x22);  // channel 3 and its OP4
    ym_test_write(&chip, 0xAD, 0x09);
    ym_test_write(&chip, 0xA9, 0x01);  // OP1
    ym_test_write(&chip, 0xAE, 0x0A);
    ym_test_write(&chip, 0xAA, 0x02);  // OP2
    ym_test_write(&chip, 0xAC, 0x0B);
    ym_test_write(&chip, 0xA8, 0x03);  // OP3
    ym2203_fm_clock(&chip);
    bool special = mode >= 0x40;
    // A block and F-number are simply the high byte followed by the low one. OP4 keeps the
    // channel's own pair, 0x1122, in both modes.
    const uint32_t own[4] = {0x0901, 0x0A02, 0x0B03, 0x1122};
    for (int k = 0; k < 4; ++k) {
      uint32_t want = special ? own[k] : 0x1122;
      EXPECT_EQ(chip.ops[ym_operator_layout[2][k]].block_fnum, want) << int(mode) << " OP" << k + 1;
    }
    EXPECT_EQ(chip.ops[ym_operator_layout[1][0]].block_fnum, 0u);
  }
}

// Derived values follow the registers at every write and, without writes,
// every 4097th FM sample.
TEST(Ym2203Refresh, ComesAfterAWriteOrEvery4097Samples) {
  Ym2203 chip = ym_test_chip();
  ym2203_fm_clock(&chip);  // the reset's refresh
  const YmOperator& op = chip.ops[0];
  ASSERT_EQ(op.total_level, 0u);
  chip.regs[0x40] = 0x10;  // changed behind the chip's back: no refresh asked for
  // The count starts from the refresh just made, so 4096 samples must still use the old level and
  // the next one picks up the new: 0x10 x 8 = 0x80.
  for (int i = 0; i < 4096; ++i) {
    ym2203_fm_clock(&chip);
    ASSERT_EQ(op.total_level, 0u) << i;
  }
  EXPECT_EQ(chip.since_refresh, 4096u);
  ym2203_fm_clock(&chip);
  EXPECT_EQ(op.total_level, 0x80u);
  EXPECT_EQ(chip.since_refresh, 0u);

  // The write goes first and the direct change second: the refresh happens at the next FM sample,
  // not during the write, so it sees both.
  ym_test_write(&chip, 0x70, 0x00);  // any write, even to an unrelated register
  chip.regs[0x40] = 0x20;
  ym2203_fm_clock(&chip);
  EXPECT_EQ(op.total_level, 0x100u);
  EXPECT_EQ(chip.refresh, 0u);
}

TEST(Ym2203Detune, DownwardDetuneMirrorsUpwardAndWraps) {
  const struct {
    // The notes run from block 0 to the largest block and F-number, because the amount of detune
    // depends on the pitch.
    int block, fnum;
  } notes[] = {{0, 300}, {3, 1200}, {5, 700}, {7, 2047}};
  for (const auto& n : notes) {
    uint32_t step[8];
    for (int dt = 0; dt < 8; ++dt) {
      Ym2203 chip = ym_test_chip();
      ym_test_write(&chip, 0x30, static_cast<uint8_t>(dt << 4 | 1));
      ym_test_write(&chip, 0xA4, static_cast<uint8_t>(n.block << 3 | n.fnum >> 8));
      ym_test_write(&chip, 0xA0, static_cast<uint8_t>(n.fnum & 0xFF));
      ym2203_fm_clock(&chip);
      step[dt] = chip.ops[0].phase_step;
    }
    EXPECT_EQ(step[4], step[0]);
    for (int dt = 1; dt < 4; ++dt) {
      // The steps are unsigned, so this check comes before the subtraction: a step below step[0]
      // would turn the difference into a huge number.
      EXPECT_GE(step[dt], step[0]);
      // DT 5-7 take off what DT 1-3 add, so dt + 4 is the partner of dt. DT 4 has no partner and
      // equals no detune.
      EXPECT_EQ(step[dt] - step[0], step[0] - step[dt + 4]) << n.fnum << " DT " << dt;
    }
    // F-number 1200 in block 3 moves the phase by 1200 x 8 / 2 = 4800 a sample.
    EXPECT_EQ(step[0], static_cast<uint32_t>(n.fnum) << n.block >> 1);
  }
  // F-number 2 in block 0 moves 1 a sample; DT 7 takes 2 off, which wraps in 17 bits.
  Ym2203 chip = ym_test_chip();
  ym_test_write(&chip, 0x30, 0x71);
  ym_test_write(&chip, 0xA0, 0x02);
  ym2203_fm_clock(&chip);
  EXPECT_EQ(chip.ops[0].detune, -2);
  // The step is 1 - 2 = -1, which in 17 bits is 0x1FFFF.
  EXPECT_EQ(chip.ops[0].phase_step, 0x1FFFFu);
}

TEST(Ym2203Prescaler, FmSamplesComeEveryDividerTicks) {
  for (uint8_t select : {0x2D, 0x2E, 0x2F}) {
    Ym2203 chip = ym_test_chip();
    // Writing the number to the address port is enough to select the divider; no data write
    // follows.
    ym2203_write(&chip, 0, select);
    int divider = chip.fm_divider;
    set_carrier(&chip, 0, 5, 1500);
    ym_test_write(&chip, 0x28, 0x80);
    int32_t out[4];
    for (int t = 0; t < 60; ++t) {
      uint8_t clocks = chip.fm_clocks;
      int32_t held = chip.fm_out;
      ym2203_tick(&chip, out);
      // The first tick already makes a sample, and the next comes a whole divider later.
      bool sample = t % divider == 0;
      // The cast keeps the sum in eight bits, like the counter, so that both would wrap from 255
      // to 0.
      EXPECT_EQ(chip.fm_clocks, static_cast<uint8_t>(clocks + (sample ? 1 : 0))) << t;
      if (!sample) {
        EXPECT_EQ(out[0], held);
      }
    }
  }
}

// One carrier at multiple 1 sounds F x 2^(B-1) x clock / (12 x divider x 2^20) Hz.
TEST(Ym2203Frequency, MeasuredToneMatchesBlockAndFNumber) {
  const struct {
    int block, fnum;
    uint8_t prescaler;
  } cases[] = {
      {4, 1000, 0x2D}, {1, 300, 0x2D}, {3, 618, 0x2D}, {6, 1234, 0x2D},
      {7, 2047, 0x2D}, {4, 1000, 0x2E}, {2, 857, 0x2F},
  };
  for (const auto& c : cases) {
    Ym2203 chip = ym_test_chip();
    ym2203_write(&chip, 0, c.prescaler);
    set_carrier(&chip, 2, c.block, c.fnum);
    ym_test_write(&chip, 0x28, 0x82);
    std::vector<int32_t> out = run_fm(&chip, TICKS_PER_SECOND);
    int divider = chip.fm_divider;
    double first = -1, last = -1;
    int crossings = 0;
    // The output is held between samples, so stepping by the divider reads each sample once.
    // Starting at divider keeps s - divider from going below zero.
    for (size_t s = divider; s < out.size(); s += divider) {
      int32_t before = out[s - divider], now = out[s];
      if (before < 0 && now >= 0) {
        // The crossing is placed between two samples by a straight line: from -30 to 10 with
        // divider 6, it lies 6 x 30 / 40 = 4.5 ticks after the first.
        double at = (s - divider) + divider * static_cast<double>(-before) / (now - before);
        if (first < 0) first = at;
        last = at;
        ++crossings;
      }
    }
    // With fewer than two crossings, last - first would be zero or meaningless, so the division
    // below must not be reached.
    ASSERT_GE(crossings, 2);
    // The crossings enclose one period fewer than their number, and their distance in ticks is
    // turned into seconds.
    double measured = (crossings - 1) / ((last - first) / TICKS_PER_SECOND);
    double want = c.fnum * std::exp2(c.block - 1) * CHIP_CLOCK / (12.0 * divider * 1048576);
    EXPECT_NEAR(measured, want, 1.0) << "F " << c.fnum << " B " << c.block << " divider " << divider;
  }
  EXPECT_NEAR(1000 * 8 * CHIP_CLOCK / (72 * 1048576.0), 158.9, 0.1);
}

// Which operators reach the output, directly or as OP4's modulator, for each algorithm.
TEST(Ym2203Algorithms, RouteOperatorsToTheOutput) {
  const struct {
    bool carrier[3];    // OP1-OP3 added to the output
    bool modulates[3];  // OP1-OP3 feeding OP4's phase
  } algorithms[8] = {
      {{0, 0, 0}, {0, 0, 1}}, {{0, 0, 0}, {0, 0, 1}}, {{0, 0, 0}, {1, 0, 1}}, {{0, 0, 0}, {0, 1, 1}},
      {{0, 1, 0}, {0, 0, 1}}, {{0, 1, 1}, {1, 0, 0}}, {{0, 1, 1}, {0, 0, 0}}, {{1, 1, 1}, {0, 0, 0}},
  };
  // Operators at TL 127 are silent, so they modulate nothing either.
  auto output = [](int algorithm, int loud_mask) {
    Ym2203 chip = ym_test_chip();
    for (int k = 0; k < 4; ++k) {
      // chip.ops holds three operators to a register block, so index / 3 is the block and times 4
      // its offset. OP2 of channel 0 has index 6 and offset 8.
      uint8_t r = static_cast<uint8_t>(ym_operator_layout[0][k] / 3 * 4);
      // A different multiple for each operator makes the tones differ, so adding or modulating
      // with one changes the output.
      ym_test_write(&chip, 0x30 + r, static_cast<uint8_t>(k + 1));
      ym_test_write(&chip, 0x40 + r, (loud_mask >> k) & 1 ? 0x00 : 0x7F);
      ym_test_write(&chip, 0x50 + r, 0x1F);
      ym_test_write(&chip, 0x80 + r, 0x0F);
    }
    ym_test_write(&chip, 0xB0, static_cast<uint8_t>(algorithm));
    ym_test_write(&chip, 0xA4, 0x22);
    ym_test_write(&chip, 0xA0, 0x69);
    ym_test_write(&chip, 0x28, 0xF0);
    return run_fm(&chip, 3000);
  };
  for (int a = 0; a < 8; ++a) {
    // Mask 8 leaves only OP4 sounding. It reaches the output in all eight algorithms, which makes
    // it the reference for the comparisons below.
    std::vector<int32_t> alone = output(a, 8);
    ASSERT_TRUE(any_nonzero(alone)) << a;
    for (int k = 0; k < 3; ++k) {
      // With the other operators silent, OP4 too, this one is heard only if it is added to the
      // output itself.
      EXPECT_EQ(any_nonzero(output(a, 1 << k)), algorithms[a].carrier[k]) << "alg " << a << " OP" << k + 1;
      bool heard = algorithms[a].carrier[k] || algorithms[a].modulates[k];
      // Next to OP4, a modulator also changes the result. OP1 in algorithm 0 does neither, since
      // it feeds the silent OP2.
      EXPECT_EQ(output(a, 8 | 1 << k) != alone, heard) << "alg " << a << " OP" << k + 1;
    }
  }
}

// OP1 alone as a carrier: feedback bends its sine from FB 1 up, and OP1's
// latest output is kept for it.
TEST(Ym2203Algorithms, FeedbackShapesOp1) {
  std::vector<int32_t> plain;
  for (int fb = 0; fb < 8; ++fb) {
    Ym2203 chip = ym_test_chip();
    for (int k = 0; k < 4; ++k) {
      uint8_t r = static_cast<uint8_t>(ym_operator_layout[0][k] / 3 * 4);
      ym_test_write(&chip, 0x30 + r, 0x01);
      ym_test_write(&chip, 0x40 + r, k == 0 ? 0x00 : 0x7F);
      ym_test_write(&chip, 0x50 + r, 0x1F);
    }
    // Algorithm 7 adds all four operators without modulation, so with OP2-OP4 turned down the
    // output is OP1 alone.
    ym_test_write(&chip, 0xB0, static_cast<uint8_t>(fb << 3 | 7));
    ym_test_write(&chip, 0xA4, 0x22);
    ym_test_write(&chip, 0xA0, 0x69);
    ym_test_write(&chip, 0x28, 0xF0);
    std::vector<int32_t> out = run_fm(&chip, 3000);
    ASSERT_TRUE(any_nonzero(out));
    // Entry 2 of the history is the newest output; passed through the DAC it must equal the last
    // value heard.
    EXPECT_EQ(out.back(), ym2203_dac(chip.channels[0].op1_history[2]));
    if (fb == 0) {
      plain = out;
    } else {
      EXPECT_NE(out, plain) << fb;
    }
  }
}

TEST(Ym2203Channels, SilentChannelsAreSkippedUntilTheNextRefresh) {
  Ym2203 chip = ym_test_chip();
  set_carrier(&chip, 0, 4, 1000);
  ym_test_write(&chip, 0x28, 0x80);
  run_fm(&chip, 600);
  EXPECT_EQ(chip.active_channels, 1u);
  ym_test_write(&chip, 0x28, 0x00);  // RR 15: 8 a clock, past 896 within 400 samples
  run_fm(&chip, 3000);
  // The refresh asked for by the key-off came while the note was still loud, and these samples are
  // too few for the periodic one, so the channel still counts as active although it is silent.
  EXPECT_EQ(chip.active_channels, 1u);
  EXPECT_EQ(chip.fm_out, 0);
  int16_t history = chip.channels[0].op1_history[2];
  // Any write asks for a refresh, and that is when the silent channel is dropped.
  ym_test_write(&chip, 0x70, 0x00);
  run_fm(&chip, 6);
  EXPECT_EQ(chip.active_channels, 0u);
  run_fm(&chip, 60);
  EXPECT_EQ(chip.channels[0].op1_history[2], history);
}

TEST(Ym2203Reset, SilencesTheChipAndKeepsThePrescaler) {
  Ym2203 chip = ym_test_chip();
  ym2203_write(&chip, 0, 0x2E);
  set_carrier(&chip, 0, 4, 1000);
  ym_test_write(&chip, 0x28, 0x80);
  ASSERT_TRUE(any_nonzero(run_fm(&chip, 3000)));
  ym2203_reset(&chip);
  std::vector<int32_t> out = run_fm(&chip, 3000);
  EXPECT_FALSE(any_nonzero(out));
  // 0x2E selected divider 3 before the reset, and it must still be in force afterwards although
  // the operators are back in release.
  EXPECT_EQ(chip.prescaler, 3);
  EXPECT_EQ(chip.fm_divider, 3);
  for (const YmOperator& op : chip.ops) EXPECT_EQ(op.state, YM_EG_RELEASE);
}

// A busy chip: all three FM channels with feedback and SSG-type envelopes, and
// the SSG with tone, noise and envelope.
void make_music(Ym2203* chip) {
  ym2203_write(chip, 0, 0x2D);
  ym2203_write(chip, 0, 0x2E);
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 4; ++k) {
      // Index / 3 * 4 gives the register block as for channel 0, and c moves it to the wanted
      // channel.
      uint8_t r = static_cast<uint8_t>(ym_operator_layout[c][k] / 3 * 4 + c);
      ym_test_write(chip, 0x30 + r, static_cast<uint8_t>((k * 0x13 + c) & 0x7F));
      ym_test_write(chip, 0x40 + r, static_cast<uint8_t>(k == 3 ? 4 : 20 + 7 * k));
      ym_test_write(chip, 0x50 + r, static_cast<uint8_t>(0x40 * c + 0x18 + k));
      ym_test_write(chip, 0x60 + r, static_cast<uint8_t>(0x08 + k));
      ym_test_write(chip, 0x70 + r, 0x04);
      ym_test_write(chip, 0x80 + r, 0x36);
      // Channel 1 gets the SSG-type shapes 0x08-0x0B, one for each operator; the other two
      // channels keep plain envelopes.
      ym_test_write(chip, 0x90 + r, static_cast<uint8_t>(c == 1 ? 0x08 + k : 0));
    }
    // Feedback is at its highest for all three, and the algorithms come out as 2, 5 and 0.
    ym_test_write(chip, 0xB0 + c, static_cast<uint8_t>(0x38 | (c * 3 + 2) % 8));
    ym_test_write(chip, 0xA4 + c, static_cast<uint8_t>(0x18 + c));
    ym_test_write(chip, 0xA0 + c, static_cast<uint8_t>(0x40 * c + 0x21));
    ym_test_write(chip, 0x28, static_cast<uint8_t>(0xF0 | c));
  }
  // The values go to SSG registers 0-13 in order. Channel A has a fixed level and noise, B follows
  // the envelope, and the envelope shape in register 13 is written last.
  const uint8_t ssg[14] = {0x40, 0x01, 0x33, 0x00, 0x90, 0x02, 0x0B, 0x30, 0x0F, 0x10, 0x09, 0x80, 0x01, 0x0E};
  for (uint8_t a = 0; a < 14; ++a) ym_test_write(chip, a, ssg[a]);
}

TEST(Ym2203State, RecordRoundTripsByteForByte) {
  Ym2203 a = ym_test_chip();
  make_music(&a);
  std::vector<int32_t> warmup = run_fm(&a, 50000);
  ASSERT_TRUE(any_nonzero(warmup));
  unsigned char image[YM2203_STATE_SIZE];
  std::memcpy(image, &a, sizeof image);
  Ym2203 b;
  // The filler makes sure that b holds nothing of use before the copy, so a byte missing from the
  // image would show in the comparison.
  std::memset(&b, 0xA5, sizeof b);
  std::memcpy(&b, image, sizeof b);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  for (int t = 0; t < 60000; ++t) {
    // Both chips get the same key-off of channel 1 and the same new SSG envelope shape mid-run, so
    // the copy is also tested on how it reacts to writes.
    if (t == 20000) {
      for (Ym2203* chip : {&a, &b}) {
        ym_test_write(chip, 0x28, 0x01);
        ym_test_write(chip, 0x0D, 0x0A);
      }
    }
    int32_t oa[4], ob[4];
    ym2203_tick(&a, oa);
    ym2203_tick(&b, ob);
    ASSERT_EQ(std::memcmp(oa, ob, sizeof oa), 0) << t;
  }
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  // The record's padding is part of the saved image and stays zero.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&a);
  // These offsets follow the layout of the record, so they must be changed together with its
  // fields.
  for (size_t gap : {size_t{1018}, size_t{1019}, size_t{1090}, size_t{1091}}) EXPECT_EQ(bytes[gap], 0) << gap;
  for (const YmOperator& op : a.ops) EXPECT_EQ(op.zero0 | op.zero1 | op.zero2[0] | op.zero2[1] | op.zero2[2], 0);
  for (const YmChannel& ch : a.channels) EXPECT_EQ(ch.zero0, 0);
}

// A damaged image may sound wrong but must stay inside the record and tables.
TEST(Ym2203State, DamagedRecordStaysInBounds) {
  Ym2203 chip = ym_test_chip();
  make_music(&chip);
  run_fm(&chip, 1000);
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&chip);
  // The first 256 bytes are left alone; everything after them gets a repeatable pattern that
  // ignores the fields' valid ranges.
  for (size_t i = 256; i < sizeof chip; ++i) bytes[i] = static_cast<unsigned char>(0xF7 ^ (i * 29));
  // Without a pending refresh, and with the count at zero, the damaged derived values are really
  // used during the run instead of being worked out again from the registers.
  chip.refresh = 0;
  chip.since_refresh = 0;
  run_fm(&chip, 600);
  // A divider of zero must neither stop the chip nor be divided by; what it sounds like isn't
  // checked.
  chip.fm_divider = 0;
  run_fm(&chip, 60);
  for (uint32_t mode : {43u, 23u}) {
    chip.ssg_mode = mode;
    chip.tick_count = 3;
    // The largest possible amplitudes must still come out no higher than the top entry of the
    // volume table on all three SSG outputs.
    for (int32_t& amp : chip.ssg_amp) amp = INT32_MAX;
    int32_t out[4];
    ym2203_tick(&chip, out);
    for (int x = 1; x < 4; ++x) EXPECT_LE(out[x], ym_ssg_volume_table[31]);
  }
}

}  // namespace

}  // namespace tests::ym2203_fm_test
