/*
 * A write to port 0 picks the register that writes to other ports then fill, and each tick
 * computes its outputs from the registers as they stand.
 */
#include "board/ym2203.h"

#include <cstring>

void ym2203_init(Ym2203* chip) { std::memset(chip, 0, sizeof *chip); }

// The picked address and the tick count outlive a reset; only init clears them.
void ym2203_reset(Ym2203* chip) {
  std::memset(chip->regs, 0, sizeof chip->regs);
  std::memset(chip->ssg_regs, 0, sizeof chip->ssg_regs);
}

void ym2203_tick(Ym2203* chip, int32_t out[4]) {
  chip->tick_count++;
  // The register counts as signed: 0xFF gives -256.
  out[0] = static_cast<int8_t>(chip->regs[0x10]) * 256;
  for (int i = 0; i < 3; i++) out[1 + i] = chip->ssg_regs[8 + i] * 1000;
}

void ym2203_write(Ym2203* chip, int port, uint8_t value) {
  if (port == 0) {
    chip->address = value;
  } else if (chip->address < 0x10) {
    chip->ssg_regs[chip->address] = value;
  } else {
    chip->regs[chip->address] = value;
  }
}
