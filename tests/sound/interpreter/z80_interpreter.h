// A small, independent Z80 interpreter for differential tests of the
// translator: it decodes the assembled bytes by the opcode's bit fields, keeps
// the flags as an F byte and counts T states machine cycle by machine cycle
// (opcode fetch 4, memory read or write 3, plus the data sheet's extra states),
// reporting every memory access with the T state at which its cycle starts.
// It covers the instructions the translator knows; anything else stops it.
#pragma once
#include <cstdint>

struct RefZ80 {
  uint8_t a, f, b, c, d, e, h, l;
  uint8_t a2, f2, b2, c2, d2, e2, h2, l2;  // the shadow set
  uint16_t ix, iy, sp, pc;
  uint8_t iff1, iff2, im, halted;
  uint64_t cycles;
  const uint8_t* code;  // opcodes and operands are read from here, not through the bus
  uint8_t (*read)(void* context, uint16_t address, uint64_t cycle);
  void (*write)(void* context, uint16_t address, uint8_t value, uint64_t cycle);
  void* context;
};

constexpr uint8_t REF_FLAG_S = 0x80, REF_FLAG_Z = 0x40, REF_FLAG_H = 0x10, REF_FLAG_PV = 0x04,
                  REF_FLAG_N = 0x02, REF_FLAG_C = 0x01;

// Executes one instruction (one pass of LDIR); 0, or -1 for an opcode it does not know.
int ref_z80_step(RefZ80* cpu);
