// What translated sound routines are made of: the register block and runtime
// calls of z80.h, the sound bus, and small inline helpers for the flag slots,
// 8-bit halves of register pairs and the event test after each instruction.
// Only generated code (tools/z80_translate) includes this.
#pragma once
#include <cstdint>

#include "board/board.h"
#include "board/sound.h"
#include "board/z80.h"

// The sound RAM (0xC000-0xC7FF) is reached inline while the bus is plain (see
// z80_plain_ram_page); everything else goes through the sound board's bus.
[[gnu::always_inline]] inline bool z80_plain_ram(uint32_t address) {
  // A constant address outside the RAM (a chip port) needs no test at all.
  if (__builtin_constant_p(address) && (address & 0xF800) != Z80_PLAIN_RAM) return false;
  return (address & 0xF800) == z80_plain_ram_page;
}
[[gnu::always_inline]] inline uint32_t z80_read(uint32_t address) {
  if (z80_plain_ram(address)) [[likely]] return sound_board.ram[address & 0x7FF];
  return sound_read(static_cast<uint16_t>(address));
}
[[gnu::always_inline]] inline void z80_write(uint32_t address, uint32_t value) {
  if (z80_plain_ram(address)) [[likely]] {
    sound_board.ram[address & 0x7FF] = static_cast<uint8_t>(value);
    return;
  }
  sound_write(static_cast<uint16_t>(address), static_cast<uint8_t>(value));
}

// Quick forms, inside a run proved to end before check_limit: the clock is the
// caller's `c`, written to z80.cycles only around an access that takes the
// sound board's bus. Such an access sets `slow`, which ends the run, only while
// the bus is watched (a test's observer, which also takes the RAM off the
// plain page): otherwise the bus changes nothing the run depends on (the
// clock, the limit, the CPU's registers), and the run goes on.
[[gnu::always_inline]] inline bool z80_bus_watched() { return z80_plain_ram_page != Z80_PLAIN_RAM; }
[[gnu::always_inline]] inline uint32_t z80_quick_read(uint64_t& c, bool& slow, uint32_t address) {
  if (z80_plain_ram(address)) [[likely]] return sound_board.ram[address & 0x7FF];
  z80.cycles = c;
  slow = z80_bus_watched();
  const uint32_t v = sound_read(static_cast<uint16_t>(address));
  c = z80.cycles;
  return v;
}
[[gnu::always_inline]] inline void z80_quick_write(uint64_t& c, bool& slow, uint32_t address, uint32_t value) {
  if (z80_plain_ram(address)) [[likely]] {
    sound_board.ram[address & 0x7FF] = static_cast<uint8_t>(value);
    return;
  }
  z80.cycles = c;
  slow = z80_bus_watched();
  sound_write(static_cast<uint16_t>(address), static_cast<uint8_t>(value));
  c = z80.cycles;
}

// After an instruction whose check is due: true when the routine must return `*result`.
inline bool z80_leave(uint16_t next, uint16_t* result) {
  *result = z80_check_events(next);
  return *result != next || z80.stop;
}

inline void z80_set_high(uint32_t& pair, uint32_t value) { pair = (pair & 0x00FF) | (value & 0xFF) << 8; }
inline void z80_set_low(uint32_t& pair, uint32_t value) { pair = (pair & 0xFF00) | (value & 0xFF); }
inline uint32_t z80_index(uint32_t base, int32_t displacement) {
  return (base + static_cast<uint32_t>(displacement)) & 0xFFFF;
}

inline uint32_t z80_parity_even(uint32_t v) { return (__builtin_popcount(v & 0xFF) & 1) ^ 1; }

inline void z80_sz8(uint32_t r) {
  z80.s = r >> 7 & 1;
  z80.z = r == 0;
}

inline uint32_t z80_add8(uint32_t a, uint32_t b, uint32_t carry) {
  uint32_t sum = a + b + carry;
  uint32_t r = sum & 0xFF;
  z80_sz8(r);
  z80.h = ((a & 0xF) + (b & 0xF) + carry) >> 4 & 1;
  z80.pv = (~(a ^ b) & (a ^ r)) >> 7 & 1;
  z80.n = 0;
  z80.c = sum >> 8 & 1;
  return r;
}

inline uint32_t z80_sub8(uint32_t a, uint32_t b, uint32_t carry) {
  uint32_t diff = a - b - carry;
  uint32_t r = diff & 0xFF;
  z80_sz8(r);
  z80.h = (a & 0xF) < (b & 0xF) + carry;
  z80.pv = ((a ^ b) & (a ^ r)) >> 7 & 1;
  z80.n = 1;
  z80.c = a < b + carry;
  return r;
}

inline uint32_t z80_logic(uint32_t r, uint32_t half) {
  z80_sz8(r);
  z80.h = half;
  z80.pv = z80_parity_even(r);
  z80.n = 0;
  z80.c = 0;
  return r;
}
inline uint32_t z80_and8(uint32_t a, uint32_t b) { return z80_logic(a & b, 1); }
inline uint32_t z80_xor8(uint32_t a, uint32_t b) { return z80_logic(a ^ b, 0); }
inline uint32_t z80_or8(uint32_t a, uint32_t b) { return z80_logic(a | b, 0); }

inline uint32_t z80_inc8(uint32_t v) {
  uint32_t r = (v + 1) & 0xFF;
  z80_sz8(r);
  z80.h = (r & 0xF) == 0;
  z80.pv = r == 0x80;
  z80.n = 0;
  return r;
}

inline uint32_t z80_dec8(uint32_t v) {
  uint32_t r = (v - 1) & 0xFF;
  z80_sz8(r);
  z80.h = (r & 0xF) == 0xF;
  z80.pv = r == 0x7F;
  z80.n = 1;
  return r;
}

inline uint32_t z80_add16(uint32_t a, uint32_t b) {
  uint32_t sum = a + b;
  z80.h = ((a & 0xFFF) + (b & 0xFFF)) >> 12 & 1;
  z80.n = 0;
  z80.c = sum >> 16 & 1;
  return sum & 0xFFFF;
}

inline uint32_t z80_sbc16(uint32_t a, uint32_t b) {
  uint32_t carry = z80.c;
  uint32_t r = (a - b - carry) & 0xFFFF;
  z80.s = r >> 15 & 1;
  z80.z = r == 0;
  z80.h = (a & 0xFFF) < (b & 0xFFF) + carry;
  z80.pv = ((a ^ b) & (a ^ r)) >> 15 & 1;
  z80.n = 1;
  z80.c = a < b + carry;
  return r;
}

// Accumulator rotates: only H, N and C change.
inline void z80_rotate_a(uint32_t r, uint32_t carry) {
  z80.a = r & 0xFF;
  z80.h = 0;
  z80.n = 0;
  z80.c = carry;
}
inline void z80_rlca() { z80_rotate_a(z80.a << 1 | z80.a >> 7, z80.a >> 7); }
inline void z80_rrca() { z80_rotate_a(z80.a >> 1 | z80.a << 7, z80.a & 1); }
inline void z80_rla() { z80_rotate_a(z80.a << 1 | z80.c, z80.a >> 7); }
inline void z80_rra() { z80_rotate_a(z80.a >> 1 | z80.c << 7, z80.a & 1); }

// CB-prefixed rotates and shifts.
inline uint32_t z80_shifted(uint32_t r, uint32_t carry) {
  z80_logic(r & 0xFF, 0);
  z80.c = carry;
  return r & 0xFF;
}
inline uint32_t z80_rlc(uint32_t v) { return z80_shifted(v << 1 | v >> 7, v >> 7); }
inline uint32_t z80_rrc(uint32_t v) { return z80_shifted(v >> 1 | v << 7, v & 1); }
inline uint32_t z80_rl(uint32_t v) { return z80_shifted(v << 1 | z80.c, v >> 7); }
inline uint32_t z80_rr(uint32_t v) { return z80_shifted(v >> 1 | z80.c << 7, v & 1); }
inline uint32_t z80_sla(uint32_t v) { return z80_shifted(v << 1, v >> 7); }
inline uint32_t z80_sra(uint32_t v) { return z80_shifted(v >> 1 | (v & 0x80), v & 1); }
inline uint32_t z80_srl(uint32_t v) { return z80_shifted(v >> 1, v & 1); }

inline void z80_bit(int bit, uint32_t v) {
  uint32_t set = v >> bit & 1;
  z80.s = bit == 7 ? set : 0;
  z80.z = set ^ 1;
  z80.h = 1;
  z80.pv = z80.z;
  z80.n = 0;
}

// One LDIR pass after its read and write.
inline void z80_ldir_step() {
  z80.hl = (z80.hl + 1) & 0xFFFF;
  z80.de = (z80.de + 1) & 0xFFFF;
  z80.bc = (z80.bc - 1) & 0xFFFF;
  z80.h = 0;
  z80.n = 0;
  z80.pv = z80.bc != 0;
}

inline void z80_swap(uint32_t& x, uint32_t& y) {
  uint32_t t = x;
  x = y;
  y = t;
}
inline void z80_ex_de_hl() { z80_swap(z80.de, z80.hl); }
inline void z80_exx() {
  z80_swap(z80.bc, z80.bc_alt);
  z80_swap(z80.de, z80.de_alt);
  z80_swap(z80.hl, z80.hl_alt);
}
inline void z80_ex_af() {
  z80_swap(z80.a, z80.a_alt);
  z80_swap(z80.s, z80.s_alt);
  z80_swap(z80.z, z80.z_alt);
  z80_swap(z80.h, z80.h_alt);
  z80_swap(z80.pv, z80.pv_alt);
  z80_swap(z80.n, z80.n_alt);
  z80_swap(z80.c, z80.c_alt);
}
