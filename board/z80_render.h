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
// The ROM is read inline too while the bus is plain (see z80_plain_rom).
[[gnu::always_inline]] inline bool z80_rom_read(uint32_t address, uint32_t* value) {
  if (address >= 0x8000) return false;
  const uint8_t* rom = z80_plain_rom;
  if (!rom) return false;
  *value = rom[address];
  return true;
}
[[gnu::always_inline]] inline uint32_t z80_read(uint32_t address) {
  if (z80_plain_ram(address)) [[likely]] return sound_board.ram[address & 0x7FF];
  uint32_t v;
  if (z80_rom_read(address, &v)) return v;
  return sound_read(static_cast<uint16_t>(address));
}
[[gnu::always_inline]] inline void z80_write(uint32_t address, uint32_t value) {
  if (z80_plain_ram(address)) [[likely]] {
    sound_board.ram[address & 0x7FF] = static_cast<uint8_t>(value);
    return;
  }
  sound_write(static_cast<uint16_t>(address), static_cast<uint8_t>(value));
}

// Quick forms, inside a run proved to end before check_limit and entered only
// while the bus is plain (z80_quick_bus: the fast paths on, no observer): the
// clock is the caller's `c`, written to z80.cycles only for an access that
// takes the sound board's bus. The bus changes nothing the run depends on (the
// clock, the limit, the CPU's registers), so the run goes on after it.
[[gnu::always_inline]] inline bool z80_quick_bus() { return z80_plain_ram_page == Z80_PLAIN_RAM; }
[[gnu::always_inline]] inline uint32_t z80_quick_read(uint64_t c, uint32_t address) {
  if ((address & 0xF800) == Z80_PLAIN_RAM) [[likely]] return sound_board.ram[address & 0x7FF];
  uint32_t rom_value;
  if (z80_rom_read(address, &rom_value)) return rom_value;
  z80.cycles = c;
  return sound_read(static_cast<uint16_t>(address));
}
[[gnu::always_inline]] inline void z80_quick_write(uint64_t c, uint32_t address, uint32_t value) {
  if ((address & 0xF800) == Z80_PLAIN_RAM) [[likely]] {
    sound_board.ram[address & 0x7FF] = static_cast<uint8_t>(value);
    return;
  }
  z80.cycles = c;
  sound_write(static_cast<uint16_t>(address), static_cast<uint8_t>(value));
}

// After an instruction whose check is due: true when the routine must return `*result`.
inline bool z80_leave(uint16_t next, uint16_t* result) {
  *result = z80_check_events(next);
  return *result != next || z80.stop;
}

// A CALL's routine called natively instead of through the dispatcher: true
// when it came back to `back` with no stop and no HALT pending, where the
// caller goes on as the dispatcher would have sent it; else `*result` is the
// PC to return. Nesting is bounded (a program may leave a routine without
// its RET), and the plain paths keep the dispatcher.
inline bool z80_call(Z80Routine routine, uint16_t target, uint16_t back, uint16_t* result) {
  if (z80_call_depth >= Z80_CALL_DEPTH_MAX || !board_fast_paths) {
    *result = target;
    return false;
  }
  z80_call_depth++;
  *result = routine(target);
  z80_call_depth--;
  return *result == back && !(z80.stop | z80.halted);
}

inline void z80_set_high(uint32_t& pair, uint32_t value) { pair = (pair & 0x00FF) | (value & 0xFF) << 8; }
inline void z80_set_low(uint32_t& pair, uint32_t value) { pair = (pair & 0xFF00) | (value & 0xFF); }
inline uint32_t z80_index(uint32_t base, int32_t displacement) {
  return (base + static_cast<uint32_t>(displacement)) & 0xFFFF;
}

// The helpers below work on a register record: the global `z80`, or the local
// copy a quick run keeps in host registers (stores to the sound RAM may alias
// any global, so the record's fields would be reloaded after each of them).
inline uint32_t z80_parity_even(uint32_t v) { return (__builtin_popcount(v & 0xFF) & 1) ^ 1; }

inline void z80_sz8(Z80State& st, uint32_t r) {
  st.s = r >> 7 & 1;
  st.z = r == 0;
}

inline uint32_t z80_add8(Z80State& st, uint32_t a, uint32_t b, uint32_t carry) {
  uint32_t sum = a + b + carry;
  uint32_t r = sum & 0xFF;
  z80_sz8(st, r);
  st.h = ((a & 0xF) + (b & 0xF) + carry) >> 4 & 1;
  st.pv = (~(a ^ b) & (a ^ r)) >> 7 & 1;
  st.n = 0;
  st.c = sum >> 8 & 1;
  return r;
}

inline uint32_t z80_sub8(Z80State& st, uint32_t a, uint32_t b, uint32_t carry) {
  uint32_t diff = a - b - carry;
  uint32_t r = diff & 0xFF;
  z80_sz8(st, r);
  st.h = (a & 0xF) < (b & 0xF) + carry;
  st.pv = ((a ^ b) & (a ^ r)) >> 7 & 1;
  st.n = 1;
  st.c = a < b + carry;
  return r;
}

inline uint32_t z80_logic(Z80State& st, uint32_t r, uint32_t half) {
  z80_sz8(st, r);
  st.h = half;
  st.pv = z80_parity_even(r);
  st.n = 0;
  st.c = 0;
  return r;
}
inline uint32_t z80_and8(Z80State& st, uint32_t a, uint32_t b) { return z80_logic(st, a & b, 1); }
inline uint32_t z80_xor8(Z80State& st, uint32_t a, uint32_t b) { return z80_logic(st, a ^ b, 0); }
inline uint32_t z80_or8(Z80State& st, uint32_t a, uint32_t b) { return z80_logic(st, a | b, 0); }

inline uint32_t z80_inc8(Z80State& st, uint32_t v) {
  uint32_t r = (v + 1) & 0xFF;
  z80_sz8(st, r);
  st.h = (r & 0xF) == 0;
  st.pv = r == 0x80;
  st.n = 0;
  return r;
}

inline uint32_t z80_dec8(Z80State& st, uint32_t v) {
  uint32_t r = (v - 1) & 0xFF;
  z80_sz8(st, r);
  st.h = (r & 0xF) == 0xF;
  st.pv = r == 0x7F;
  st.n = 1;
  return r;
}

inline uint32_t z80_add16(Z80State& st, uint32_t a, uint32_t b) {
  uint32_t sum = a + b;
  st.h = ((a & 0xFFF) + (b & 0xFFF)) >> 12 & 1;
  st.n = 0;
  st.c = sum >> 16 & 1;
  return sum & 0xFFFF;
}

inline uint32_t z80_sbc16(Z80State& st, uint32_t a, uint32_t b) {
  uint32_t carry = st.c;
  uint32_t r = (a - b - carry) & 0xFFFF;
  st.s = r >> 15 & 1;
  st.z = r == 0;
  st.h = (a & 0xFFF) < (b & 0xFFF) + carry;
  st.pv = ((a ^ b) & (a ^ r)) >> 15 & 1;
  st.n = 1;
  st.c = a < b + carry;
  return r;
}

// Accumulator rotates: only H, N and C change.
inline void z80_rotate_a(Z80State& st, uint32_t r, uint32_t carry) {
  st.a = r & 0xFF;
  st.h = 0;
  st.n = 0;
  st.c = carry;
}
inline void z80_rlca(Z80State& st) { z80_rotate_a(st, st.a << 1 | st.a >> 7, st.a >> 7); }
inline void z80_rrca(Z80State& st) { z80_rotate_a(st, st.a >> 1 | st.a << 7, st.a & 1); }
inline void z80_rla(Z80State& st) { z80_rotate_a(st, st.a << 1 | st.c, st.a >> 7); }
inline void z80_rra(Z80State& st) { z80_rotate_a(st, st.a >> 1 | st.c << 7, st.a & 1); }

// CB-prefixed rotates and shifts.
inline uint32_t z80_shifted(Z80State& st, uint32_t r, uint32_t carry) {
  z80_logic(st, r & 0xFF, 0);
  st.c = carry;
  return r & 0xFF;
}
inline uint32_t z80_rlc(Z80State& st, uint32_t v) { return z80_shifted(st, v << 1 | v >> 7, v >> 7); }
inline uint32_t z80_rrc(Z80State& st, uint32_t v) { return z80_shifted(st, v >> 1 | v << 7, v & 1); }
inline uint32_t z80_rl(Z80State& st, uint32_t v) { return z80_shifted(st, v << 1 | st.c, v >> 7); }
inline uint32_t z80_rr(Z80State& st, uint32_t v) { return z80_shifted(st, v >> 1 | st.c << 7, v & 1); }
inline uint32_t z80_sla(Z80State& st, uint32_t v) { return z80_shifted(st, v << 1, v >> 7); }
inline uint32_t z80_sra(Z80State& st, uint32_t v) { return z80_shifted(st, v >> 1 | (v & 0x80), v & 1); }
inline uint32_t z80_srl(Z80State& st, uint32_t v) { return z80_shifted(st, v >> 1, v & 1); }

inline void z80_bit(Z80State& st, int bit, uint32_t v) {
  uint32_t set = v >> bit & 1;
  st.s = bit == 7 ? set : 0;
  st.z = set ^ 1;
  st.h = 1;
  st.pv = st.z;
  st.n = 0;
}

// One LDIR pass after its read and write.
inline void z80_ldir_step(Z80State& st) {
  st.hl = (st.hl + 1) & 0xFFFF;
  st.de = (st.de + 1) & 0xFFFF;
  st.bc = (st.bc - 1) & 0xFFFF;
  st.h = 0;
  st.n = 0;
  st.pv = st.bc != 0;
}

inline void z80_swap(uint32_t& x, uint32_t& y) {
  uint32_t t = x;
  x = y;
  y = t;
}
inline void z80_ex_de_hl(Z80State& st) { z80_swap(st.de, st.hl); }
inline void z80_exx(Z80State& st) {
  z80_swap(st.bc, st.bc_alt);
  z80_swap(st.de, st.de_alt);
  z80_swap(st.hl, st.hl_alt);
}
inline void z80_ex_af(Z80State& st) {
  z80_swap(st.a, st.a_alt);
  z80_swap(st.s, st.s_alt);
  z80_swap(st.z, st.z_alt);
  z80_swap(st.h, st.h_alt);
  z80_swap(st.pv, st.pv_alt);
  z80_swap(st.n, st.n_alt);
  z80_swap(st.c, st.c_alt);
}
