// Test helpers for the YM2203: a chip after power-on and reset, and register
// writes through its two ports as the sound CPU makes them.
#pragma once
#include <cstdint>

#include "board/ym2203.h"

// A chip after ym2203_init and ym2203_reset.
Ym2203 ym_test_chip();
// Writes register `address` through the address port, then `value` through the data port.
void ym_test_write(Ym2203* chip, uint8_t address, uint8_t value);
