// The YM2203 as a whole: power-on and reset, the order of one tick, the two
// ports and the prescaler. The FM half is in ym2203_fm.cpp, the SSG half in
// ym2203_ssg.cpp.
#include "board/ym2203.h"

#include <cstring>

namespace {

bool sine_table_built = false;

// Sign in bit 15, attenuation in bits 0-14: the second quarter mirrors the
// first, the second half is the first with its sign set.
void build_sine_table() {
  for (uint32_t i = 0; i < 1024; ++i) {
    uint32_t k = (i & 0x100) ? 255 - (i & 255) : (i & 255);
    ym_sine_table[i] = static_cast<uint16_t>(((i >> 9) & 1) * 0x8000 + ym_log_sin_table[k]);
  }
  sine_table_built = true;
}

void silence_operator(YmOperator* op) {
  op->phase = 0;
  op->envelope = 1023;
  op->state = YM_EG_RELEASE;
  op->ssg_invert = 0;
  op->key_on = 0;
  op->key_request = 0;
}

}  // namespace

void ym2203_init(Ym2203* chip) {
  if (!sine_table_built) build_sine_table();
  ym2203_forget_plans();
  std::memset(chip, 0, sizeof *chip);
  chip->active_channels = 7;
  chip->refresh = 7;
  for (uint32_t c = 0; c < 3; ++c) {
    chip->channels[c].number = c;
    for (int k = 0; k < 4; ++k) chip->channels[c].op_index[k] = ym_operator_layout[c][k];
  }
  for (uint32_t i = 0; i < 12; ++i) {
    YmOperator* op = &chip->ops[i];
    op->reg_offset = (i / 3) * 4 + i % 3;
    op->channel = i % 3;
    silence_operator(op);
  }
  chip->noise_lfsr = 1;
  ym2203_set_prescaler(chip, 6);
}

void ym2203_reset(Ym2203* chip) {
  ym2203_forget_plans();  // the operators change behind whatever plan a block kept
  std::memset(chip->regs, 0, sizeof chip->regs);
  chip->refresh = 7;
  for (YmChannel& ch : chip->channels) std::memset(ch.op1_history, 0, sizeof ch.op1_history);
  for (YmOperator& op : chip->ops) silence_operator(&op);
  std::memset(chip->ssg_regs, 0, sizeof chip->ssg_regs);
  std::memset(chip->tone_count, 0, sizeof chip->tone_count);
  std::memset(chip->tone_out, 0, sizeof chip->tone_out);
  chip->env_count = 0;
  chip->env_step = 0;
  chip->noise_count = 0;
  chip->noise_lfsr = 1;
}

void ym2203_tick(Ym2203* chip, int32_t out[4]) {
  // A divider of 0 only comes from a damaged state image; treat it as 1.
  uint32_t divider = chip->fm_divider ? chip->fm_divider : 1;
  if (chip->tick_count % divider == 0) {
    ym2203_fm_clock(chip);
    int32_t sum = 0;
    for (int c = 0; c < 3; ++c) {
      if (chip->active_channels & (1u << c)) sum += ym2203_channel_output(chip, &chip->channels[c]);
    }
    chip->fm_out = ym2203_dac(sum);
  }
  out[0] = chip->fm_out;
  ym2203_ssg_tick(chip, out + 1);
  chip->tick_count += 1;
}

void ym2203_render(Ym2203* chip, int32_t (*out)[4], uint32_t count, int fast) {
  if (!fast) {
    for (uint32_t k = 0; k < count; ++k) ym2203_tick(chip, out[k]);
    return;
  }
  // The two halves share nothing but the tick number.
  ym2203_fm_render(chip, out, count);
  ym2203_ssg_render(chip, out, count);
}

void ym2203_set_prescaler(Ym2203* chip, int prescaler) {
  if (prescaler == 3) {
    chip->prescaler = 3;
    chip->fm_divider = 3;
    chip->ssg_mode = 23;
  } else if (prescaler == 2) {
    chip->prescaler = 2;
    chip->fm_divider = 2;
    chip->ssg_mode = 13;
  } else {
    chip->prescaler = 6;
    chip->fm_divider = 6;
    chip->ssg_mode = 43;
  }
}
