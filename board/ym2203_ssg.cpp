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

// The SSG steps a tick makes, by its number AND 3 (ym2203_ssg_tick's cases).
inline const uint8_t* steps_pattern(uint32_t mode) {
  static const uint8_t patterns[3][4] = {{1, 1, 1, 0}, {2, 1, 2, 1}, {3, 3, 3, 3}};
  return patterns[mode == 43 ? 0 : mode == 23 ? 1 : 2];
}

// The steps of the ticks n .. n + ticks - 1.
inline uint64_t steps_in_ticks(const uint8_t* pattern, uint32_t n, uint32_t ticks) {
  uint64_t steps = uint64_t{ticks / 4} * (pattern[0] + pattern[1] + pattern[2] + pattern[3]);
  for (uint32_t k = 0; k < ticks % 4; ++k) steps += pattern[(n + k) & 3];
  return steps;
}

// Counts of this size come only from a damaged state image; they are left to
// the plain steps, which wrap them as the counters do.
constexpr uint32_t COUNT_LIMIT = 0x10000;

// One of the five SSG counters (three tones, noise, envelope) in a stretch of
// steps: it reaches its period first after `first` steps (counted from its
// present count), then every `period` steps, its count going back to 0 each time.
struct SsgCounter {
  uint32_t* count;
  uint32_t first_at;  // the count after a step at which it first reaches its period
  uint32_t period;
};

// The counters as the registers set them.
void ssg_counters(Ym2203* chip, SsgCounter out[5]) {
  const uint8_t* r = chip->ssg_regs;
  for (int x = 0; x < 3; ++x) {
    uint32_t p = r[2 * x] | (r[2 * x + 1] & 0x0Fu) << 8;
    out[x] = {&chip->tone_count[x], p, std::max(p, 1u)};
  }
  // The noise shifts once its count, after the step, is at least twice its
  // period and not 1.
  uint32_t noise = 2 * (r[0x06] & 0x1Fu);
  out[3] = {&chip->noise_count, std::max(noise, 2u), std::max(noise, 2u)};
  uint32_t env = r[0x0B] | uint32_t(r[0x0C]) << 8;
  out[4] = {&chip->env_count, env, std::max(env, 1u)};
}

// Steps until the counter next reaches its period, this one included.
inline uint32_t steps_to_period(const SsgCounter& c) { return c.first_at > *c.count ? c.first_at - *c.count : 1; }

// Which counters can change the amplitudes when they reach their period (bit i:
// counter i of ssg_counters): a tone only where its channel takes the tone and
// has a level, the noise where any such channel takes it, the envelope where a
// channel's level follows it.
uint32_t audible_counters(const Ym2203* chip) {
  const uint8_t* r = chip->ssg_regs;
  uint32_t mixer = r[0x07], audible = 0;
  for (int x = 0; x < 3; ++x) {
    uint32_t level = r[0x08 + x] & 0x1F;
    if (level == 0) continue;
    if (!(mixer >> x & 1)) audible |= 1u << x;
    if (!(mixer >> (3 + x) & 1)) audible |= 1u << 3;
    if (level & 0x10) audible |= 1u << 4;
  }
  return audible;
}

// The steps up to and including the next one at which an audible counter
// reaches its period (1 when it is the next step, or a count is out of range).
uint32_t steps_to_event(const SsgCounter counters[5], uint32_t audible) {
  uint32_t steps = COUNT_LIMIT;
  for (int i = 0; i < 5; ++i) {
    if (*counters[i].count >= COUNT_LIMIT) return 1;
    if (audible >> i & 1) steps = std::min(steps, steps_to_period(counters[i]));
  }
  return steps;
}

// Steps in which no audible counter reached its period: the counts move on,
// and the inaudible counters that reached theirs act on the state alone (a tone
// flips, the noise shifts, the envelope steps and parks as the levels do).
void count_steps(Ym2203* chip, const SsgCounter counters[5], uint32_t steps) {
  if (steps == 0) return;
  for (int i = 0; i < 5; ++i) {
    const SsgCounter& c = counters[i];
    uint32_t first = steps_to_period(c);
    if (steps < first) {
      *c.count += steps;
      continue;
    }
    uint32_t times = 1 + (steps - first) / c.period;
    *c.count = (steps - first) % c.period;
    if (i < 3) {
      uint32_t out = chip->tone_out[i] ? 0 : 1;
      chip->tone_out[i] = ((times - 1) & 1) ? out ^ 1 : out;
    } else if (i == 3) {
      for (uint32_t k = 0; k < times; ++k) {
        uint32_t lfsr = chip->noise_lfsr;
        chip->noise_lfsr = (lfsr >> 1) | (((lfsr ^ (lfsr >> 3)) & 1) << 16);
      }
    } else {
      uint32_t shape = chip->ssg_regs[0x0D];
      bool one_ramp = !(shape & 8) || (shape & 1);
      chip->env_step += times;
      if (one_ramp && chip->env_step >= 32) chip->env_step = 32;
    }
  }
}

// Whether the amplitudes already are what a step would make of the registers
// and the generators as they stand, so that the block's ticks can be held
// from its first one on.
bool amplitudes_follow(Ym2203* chip) {
  const uint32_t env_step = chip->env_step;
  int32_t amp[3];
  ym2203_ssg_levels(chip, amp);
  bool same = chip->env_step == env_step && amp[0] == chip->ssg_amp[0] && amp[1] == chip->ssg_amp[1] &&
              amp[2] == chip->ssg_amp[2];
  chip->env_step = env_step;
  return same;
}

}  // namespace

void ym2203_ssg_render(Ym2203* chip, int32_t (*out)[4], uint32_t count) {
  const uint32_t first = chip->tick_count;
  const uint8_t* pattern = steps_pattern(chip->ssg_mode);
  // The registers stay as they are for the whole block.
  const uint32_t audible = audible_counters(chip);
  SsgCounter counters[5];
  ssg_counters(chip, counters);
  // After a register write the amplitudes may not follow the registers until a step is made.
  bool stepped = amplitudes_follow(chip);
  uint32_t left = stepped ? steps_to_event(counters, audible) : 0, counted = 0;
  uint32_t k = 0;
  while (k < count) {
    if (stepped) {
      // Every third of the ticks before the next event holds the same amplitudes.
      const int32_t a0 = chip->ssg_amp[0], a1 = chip->ssg_amp[1], a2 = chip->ssg_amp[2];
      uint32_t end = count;
      uint64_t rest = steps_in_ticks(pattern, first + k, count - k);
      if (rest < left) {
        left -= static_cast<uint32_t>(rest);
        counted += static_cast<uint32_t>(rest);
      } else {
        for (end = k; end < count; ++end) {
          uint32_t steps = pattern[(first + end) & 3];
          if (steps >= left) break;
          left -= steps;
          counted += steps;
        }
      }
      for (; k < end; ++k) {
        out[k][1] = a0;
        out[k][2] = a1;
        out[k][3] = a2;
      }
      if (k == count) break;
    }
    count_steps(chip, counters, counted);
    counted = 0;
    chip->tick_count = first + k;
    ym2203_ssg_tick(chip, out[k] + 1);
    if (pattern[(first + k) & 3]) {
      stepped = true;
      left = steps_to_event(counters, audible);
    }
    ++k;
  }
  count_steps(chip, counters, counted);
  chip->tick_count = first + count;
}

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
