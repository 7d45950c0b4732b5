// Test-only stand-in for the YM2203 while the chip is not on this branch: the
// record has the chip's size and the fields the sound-board tests read; a tick
// outputs values derived from the registers so that mixing can be followed.
#pragma once
#include <cstddef>
#include <cstdint>

struct Ym2203 {
  uint8_t regs[256];
  uint8_t unused0[776];
  uint8_t ssg_regs[16];  // offset 1032
  uint8_t unused1[40];
  uint8_t address;       // offset 1088
  uint8_t unused2[7];
  uint32_t tick_count;   // offset 1096
  uint8_t unused3[16];
};
static_assert(sizeof(Ym2203) == 1116 && offsetof(Ym2203, ssg_regs) == 1032);
static_assert(offsetof(Ym2203, address) == 1088 && offsetof(Ym2203, tick_count) == 1096);

void ym2203_init(Ym2203* chip);
void ym2203_reset(Ym2203* chip);
void ym2203_tick(Ym2203* chip, int32_t out[4]);
void ym2203_write(Ym2203* chip, int port, uint8_t value);
