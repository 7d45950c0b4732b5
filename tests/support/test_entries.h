// The entry table that unit tests link in place of the translation's: three
// small routines of instructions that only count cycles, each ending in RTS.
// Tests add further routines of their own with test_add_routine.
#pragma once
#include <cstdint>

// Fixed ROM: NOP at 0x6000, NOP at 0x6002 (2 cycles each; 0x6001 is inside
// the first NOP), RTS at 0x6004.
constexpr uint16_t TEST_FIXED_ROUTINE = 0x6000;
// Bank 3 of the window: the same shape at 0x4800.
constexpr uint16_t TEST_BANK3_ROUTINE = 0x4800;
// RAM routine: the same shape at 0x1A00, checked against TEST_RAM_CODE.
constexpr uint16_t TEST_RAM_ROUTINE = 0x1A00;
constexpr uint8_t TEST_RAM_CODE[5] = {0x12, 0x12, 0x12, 0x12, 0x39};
// Cycles from entry at the first NOP to the return: 2 + 2 + 5.
constexpr uint64_t TEST_ROUTINE_CYCLES = 9;
