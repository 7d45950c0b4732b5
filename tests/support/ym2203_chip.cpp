/*
 * Hands tests a reset chip by value and writes its registers.
 */
#include "tests/support/ym2203_chip.h"

Ym2203 ym_test_chip() {
  Ym2203 chip;
  ym2203_init(&chip);
  ym2203_reset(&chip);
  return chip;
}

void ym_test_write(Ym2203* chip, uint8_t address, uint8_t value) {
  // Address first: it selects the register the data lands in.
  ym2203_write(chip, 0, address);
  ym2203_write(chip, 1, value);
}
