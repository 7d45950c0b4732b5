// The YM2203's SSG half: three square-wave tone generators, the shared noise
// shift register and the shared envelope, stepped a whole number of times a
// tick, and the channels' amplitudes from the mixer and level registers.
#include "board/ym2203.h"

#include <algorithm>

namespace {

// The amplitudes carried over from the previous step; only a damaged state
// image can hold values outside the volume table, and they must not overflow.
inline int32_t held_amp(const Ym2203* chip, int x) {
  return std::clamp<int32_t>(chip->ssg_amp[x], 0, ym_ssg_volume_table[31]);
}

}  // namespace

void ym2203_ssg_step(Ym2203* chip, int32_t acc[3], int32_t weight) {
  const uint8_t* r = chip->ssg_regs;
  for (int x = 0; x < 3; ++x) {
    uint32_t period = r[2 * x] | (r[2 * x + 1] & 0x0F) << 8;
    if (++chip->tone_count[x] >= period) {
      chip->tone_out[x] = chip->tone_out[x] ? 0 : 1;
      chip->tone_count[x] = 0;
    }
  }
  // The noise clock runs at half the tone clock; the count of 1 keeps a period
  // of 0 from shifting every step.
  uint32_t noise_period = r[0x06] & 0x1F;
  if (++chip->noise_count / 2 >= noise_period && chip->noise_count != 1) {
    uint32_t lfsr = chip->noise_lfsr;
    chip->noise_count = 0;
    chip->noise_lfsr = (lfsr >> 1) | (((lfsr ^ (lfsr >> 3)) & 1) << 16);
  }
  uint32_t env_period = r[0x0B] | r[0x0C] << 8;
  if (++chip->env_count >= env_period) {
    chip->env_step += 1;
    chip->env_count = 0;
  }
  ym2203_ssg_levels(chip, chip->ssg_amp);
  for (int x = 0; x < 3; ++x) acc[x] += weight * chip->ssg_amp[x];
}

void ym2203_ssg_levels(Ym2203* chip, int32_t amp[3]) {
  const uint8_t* r = chip->ssg_regs;
  uint32_t shape = r[0x0D];
  uint32_t cont = (shape >> 3) & 1, att = (shape >> 2) & 1, alt = (shape >> 1) & 1, hold = shape & 1;
  uint32_t e;
  if ((!cont || hold) && chip->env_step >= 32) {
    chip->env_step = 32;  // one ramp only: park the envelope after it
    e = (cont && (att ^ alt)) ? 31 : 0;
  } else {
    uint32_t rising = att ^ (alt & (chip->env_step >> 5) & 1);
    e = rising ? (chip->env_step & 31) : 31 - (chip->env_step & 31);
  }
  uint32_t mixer = r[0x07];
  for (int x = 0; x < 3; ++x) {
    bool noise = ((mixer >> (3 + x)) & 1) || (chip->noise_lfsr & 1);
    bool tone = ((mixer >> x) & 1) || chip->tone_out[x];
    uint32_t level = r[0x08 + x];
    uint32_t index = 0;
    if (noise && tone) {
      if (level & 0x10) index = e;
      else if (level & 0x0F) index = 2 * (level & 0x0F) + 1;  // fixed levels use the odd steps
    }
    amp[x] = ym_ssg_volume_table[index];
  }
}

// A tick is cut into three thirds; the prescaler decides how many SSG steps fall
// into them and where (tick_count is still the tick's own number), and the
// output is the mean over the thirds, the ones before the first step holding
// the previous step's amplitudes.
void ym2203_ssg_tick(Ym2203* chip, int32_t out[3]) {
  int32_t acc[3] = {0, 0, 0};
  uint32_t n = chip->tick_count;
  if (chip->ssg_mode == 43) {
    int32_t held = static_cast<int32_t>(n & 3);
    for (int x = 0; x < 3; ++x) acc[x] = held * held_amp(chip, x);
    if (held < 3) ym2203_ssg_step(chip, acc, 3 - held);
  } else if (chip->ssg_mode == 23) {
    if ((n & 1) == 0) {
      ym2203_ssg_step(chip, acc, 2);
      ym2203_ssg_step(chip, acc, 1);
    } else {
      for (int x = 0; x < 3; ++x) acc[x] = held_amp(chip, x);
      ym2203_ssg_step(chip, acc, 2);
    }
  } else {
    for (int s = 0; s < 3; ++s) ym2203_ssg_step(chip, acc, 1);
  }
  for (int x = 0; x < 3; ++x) out[x] = acc[x] / 3;
}
