// What every translated main-CPU routine is written with: the bus accesses
// placed at their own cycle, the stack steps, and the flag rules of each
// operation. The translator (tools/m6809_translate) writes calls to these; they
// are inline so each instruction compiles to straight-line code.
//
// Registers live in `m6809`, 8-bit values in the low byte of their slot and
// 16-bit values in the low 16 bits; every flag is a 0/1 slot.
#pragma once
#include <cstdint>
#include <type_traits>

#include "board/board.h"
#include "board/m6809.h"

// --- Bus accesses: the clock first goes `n` cycles forward to the access's own
// cycle, and a frame boundary that now lies behind it is served before it.
// An access to a plain memory page (board_read_pages, board_write_pages) with
// no boundary before it is a load or a store here; every other takes the full
// path out of line. A stand-in runtime brings its own bus: there every access
// is a call of board_read or board_write.

#ifdef VF_STANDALONE_BUS
inline uint8_t tr_read(uint32_t n, uint16_t address) {
  m6809.cycles += n;
  if (m6809.cycles > m6809.frame_boundary) [[unlikely]] m6809_frame_boundary();
  return board_read(address);
}

inline void tr_write(uint32_t n, uint16_t address, uint8_t value) {
  m6809.cycles += n;
  if (m6809.cycles > m6809.frame_boundary) [[unlikely]] m6809_frame_boundary();
  board_write(address, value);
}

// High byte `n` cycles on, low byte one cycle later.
inline uint32_t tr_read16(uint32_t n, uint16_t address) {
  const uint32_t high = tr_read(n, address);
  return high << 8 | tr_read(1, static_cast<uint16_t>(address + 1));
}

inline void tr_write16(uint32_t n, uint16_t address, uint32_t value) {
  tr_write(n, address, static_cast<uint8_t>(value >> 8));
  tr_write(1, static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value));
}
#else
[[gnu::always_inline]] inline uint8_t tr_read(uint32_t n, uint16_t address) {
  const uint8_t* page = board_read_pages[address >> BOARD_PAGE_SHIFT];
  const uint64_t at = m6809.cycles + n;
  if (page && at <= m6809.frame_boundary) [[likely]] {
    m6809.cycles = at;
    return page[address & BOARD_PAGE_MASK];
  }
  return m6809_read_after(n, address);
}

[[gnu::always_inline]] inline void tr_write(uint32_t n, uint16_t address, uint8_t value) {
  uint8_t* page = board_write_pages[address >> BOARD_PAGE_SHIFT];
  const uint64_t at = m6809.cycles + n;
  if (page && at <= m6809.frame_boundary) [[likely]] {
    m6809.cycles = at;
    page[address & BOARD_PAGE_MASK] = value;
    return;
  }
  m6809_write_after(n, address, value);
}

// Both bytes in one plain page and no boundary before the second: one access.
[[gnu::always_inline]] inline uint32_t tr_read16(uint32_t n, uint16_t address) {
  const uint8_t* page = board_read_pages[address >> BOARD_PAGE_SHIFT];
  const uint32_t offset = address & BOARD_PAGE_MASK;
  const uint64_t at = m6809.cycles + n + 1;
  if (page && offset != BOARD_PAGE_MASK && at <= m6809.frame_boundary) [[likely]] {
    m6809.cycles = at;
    return static_cast<uint32_t>(page[offset]) << 8 | page[offset + 1];
  }
  return m6809_read16_after(n, address);
}

[[gnu::always_inline]] inline void tr_write16(uint32_t n, uint16_t address, uint32_t value) {
  uint8_t* page = board_write_pages[address >> BOARD_PAGE_SHIFT];
  const uint32_t offset = address & BOARD_PAGE_MASK;
  const uint64_t at = m6809.cycles + n + 1;
  if (page && offset != BOARD_PAGE_MASK && at <= m6809.frame_boundary) [[likely]] {
    m6809.cycles = at;
    page[offset] = static_cast<uint8_t>(value >> 8);
    page[offset + 1] = static_cast<uint8_t>(value);
    return;
  }
  m6809_write16_after(n, address, value);
}
#endif

// Stacks grow down: decrement, then store; pull: load, then increment.
inline void tr_push(uint32_t& sp, uint32_t n, uint32_t value) {
  sp = (sp - 1) & 0xFFFF;
  tr_write(n, static_cast<uint16_t>(sp), static_cast<uint8_t>(value));
}

inline uint32_t tr_pull(uint32_t& sp, uint32_t n) {
  const uint32_t v = tr_read(n, static_cast<uint16_t>(sp));
  sp = (sp + 1) & 0xFFFF;
  return v;
}

inline uint32_t tr_pull16(uint32_t& sp, uint32_t n) {
  const uint32_t v = tr_read16(n, static_cast<uint16_t>(sp));
  sp = (sp + 2) & 0xFFFF;
  return v;
}

// Quick forms, inside a run proved to end before check_limit: the clock is the
// caller's `c`, written to m6809.cycles only around a full-path access, which
// sets `slow` (the call may have moved the clock or the limit). A plain access
// still tests the frame boundary: after a slow one it may lie behind. With a
// stand-in runtime every access is a full one.
// Whether a run whose test passed takes its quick form; board_fast_paths 0
// keeps every instruction's own test. A stand-in runtime always runs them.
inline bool tr_quick_runs() {
#ifdef VF_STANDALONE_BUS
  return true;
#else
  return board_fast_paths != 0;
#endif
}

#ifdef VF_STANDALONE_BUS
#define TR_FULL(name) tr_##name
#else
#define TR_FULL(name) m6809_##name##_after
// The page of an access of `bytes` bytes `n` cycles on when it is plain and no
// frame boundary lies before its last byte; else null.
template <typename Byte>
[[gnu::always_inline]] inline Byte* tr_quick_page(Byte* const* pages, uint64_t c, uint32_t n, uint16_t address,
                                                  uint32_t bytes) {
  Byte* page = pages[address >> BOARD_PAGE_SHIFT];
  if ((address & BOARD_PAGE_MASK) > BOARD_PAGE_MASK + 1 - bytes || c + n + bytes - 1 > m6809.frame_boundary) return nullptr;
  return page;
}
#endif

// A quick access that takes the full path, the clock handed over around it.
template <typename Full>
[[gnu::always_inline]] inline auto tr_quick_full(uint64_t& c, bool& slow, Full full) {
  m6809.cycles = c;
  slow = true;
  if constexpr (std::is_void_v<decltype(full())>) {
    full();
    c = m6809.cycles;
  } else {
    const auto v = full();
    c = m6809.cycles;
    return v;
  }
}

[[gnu::always_inline]] inline uint8_t tr_quick_read(uint64_t& c, bool& slow, uint32_t n, uint16_t address) {
#ifndef VF_STANDALONE_BUS
  if (const uint8_t* page = tr_quick_page(board_read_pages, c, n, address, 1)) [[likely]] {
    c += n;
    return page[address & BOARD_PAGE_MASK];
  }
#endif
  return tr_quick_full(c, slow, [&] { return TR_FULL(read)(n, address); });
}

[[gnu::always_inline]] inline void tr_quick_write(uint64_t& c, bool& slow, uint32_t n, uint16_t address, uint8_t value) {
#ifndef VF_STANDALONE_BUS
  if (uint8_t* page = tr_quick_page(board_write_pages, c, n, address, 1)) [[likely]] {
    c += n;
    page[address & BOARD_PAGE_MASK] = value;
    return;
  }
#endif
  tr_quick_full(c, slow, [&] { TR_FULL(write)(n, address, value); });
}

[[gnu::always_inline]] inline uint32_t tr_quick_read16(uint64_t& c, bool& slow, uint32_t n, uint16_t address) {
#ifndef VF_STANDALONE_BUS
  if (const uint8_t* page = tr_quick_page(board_read_pages, c, n, address, 2)) [[likely]] {
    c += n + 1;
    const uint8_t* p = page + (address & BOARD_PAGE_MASK);
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
  }
#endif
  return tr_quick_full(c, slow, [&] { return TR_FULL(read16)(n, address); });
}

[[gnu::always_inline]] inline void tr_quick_write16(uint64_t& c, bool& slow, uint32_t n, uint16_t address, uint32_t value) {
#ifndef VF_STANDALONE_BUS
  if (uint8_t* page = tr_quick_page(board_write_pages, c, n, address, 2)) [[likely]] {
    c += n + 1;
    uint8_t* p = page + (address & BOARD_PAGE_MASK);
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
    return;
  }
#endif
  tr_quick_full(c, slow, [&] { TR_FULL(write16)(n, address, value); });
}
#undef TR_FULL

inline void tr_quick_push(uint64_t& c, bool& slow, uint32_t& sp, uint32_t n, uint32_t value) {
  sp = (sp - 1) & 0xFFFF;
  tr_quick_write(c, slow, n, static_cast<uint16_t>(sp), static_cast<uint8_t>(value));
}

inline uint32_t tr_quick_pull(uint64_t& c, bool& slow, uint32_t& sp, uint32_t n) {
  const uint32_t v = tr_quick_read(c, slow, n, static_cast<uint16_t>(sp));
  sp = (sp + 1) & 0xFFFF;
  return v;
}

inline uint32_t tr_quick_pull16(uint64_t& c, bool& slow, uint32_t& sp, uint32_t n) {
  const uint32_t v = tr_quick_read16(c, slow, n, static_cast<uint16_t>(sp));
  sp = (sp + 2) & 0xFFFF;
  return v;
}

// An idle loop's read of the I/O page (ports, the sprite DMA's trigger) may
// change from pass to pass or have an effect: its pass is not skipped.
inline void tr_idle_watch(uint16_t address, uint32_t bytes) {
  if (address + bytes > 0x3000u && address < 0x4000u) [[unlikely]] m6809_idle_break();
}

// --- Registers and the condition codes.

inline uint32_t tr_d() { return m6809.a << 8 | m6809.b; }

inline void tr_set_d(uint32_t v) {
  m6809.a = (v >> 8) & 0xFF;
  m6809.b = v & 0xFF;
}

inline uint32_t tr_pack_cc() {
  return m6809.e << 7 | m6809.f << 6 | m6809.h << 5 | m6809.i << 4 | m6809.n << 3 | m6809.z << 2 | m6809.v << 1 | m6809.c;
}

inline void tr_unpack_cc(uint32_t cc) {
  m6809.e = (cc >> 7) & 1;
  m6809.f = (cc >> 6) & 1;
  m6809.h = (cc >> 5) & 1;
  m6809.i = (cc >> 4) & 1;
  m6809.n = (cc >> 3) & 1;
  m6809.z = (cc >> 2) & 1;
  m6809.v = (cc >> 1) & 1;
  m6809.c = cc & 1;
}

// --- Flag rules. Each returns the result (8 bits in the low byte, 16 bits in
// the low half) and sets exactly the flags its operation defines.

// Loads, stores and logic: N and Z from the value, V cleared.
inline uint32_t tr_nz8(uint32_t r) {
  r &= 0xFF;
  m6809.n = r >> 7;
  m6809.z = r == 0;
  return r;
}

inline uint32_t tr_ld8(uint32_t v) {
  m6809.v = 0;
  return tr_nz8(v);
}

inline uint32_t tr_ld16(uint32_t v) {
  v &= 0xFFFF;
  m6809.n = v >> 15;
  m6809.z = v == 0;
  m6809.v = 0;
  return v;
}

inline uint32_t tr_add8(uint32_t a, uint32_t b, uint32_t carry) {
  const uint32_t r = a + b + carry;
  m6809.h = ((a ^ b ^ r) >> 4) & 1;
  m6809.v = ((a ^ r) & (b ^ r) & 0x80) >> 7;
  m6809.c = (r >> 8) & 1;
  return tr_nz8(r);
}

// C is the borrow; H is left alone.
inline uint32_t tr_sub8(uint32_t a, uint32_t b, uint32_t borrow) {
  const uint32_t r = a - b - borrow;
  m6809.v = ((a ^ b) & (a ^ r) & 0x80) >> 7;
  m6809.c = (r >> 8) & 1;
  return tr_nz8(r);
}

inline uint32_t tr_add16(uint32_t a, uint32_t b) {
  const uint32_t r = a + b;
  m6809.v = ((a ^ r) & (b ^ r) & 0x8000) >> 15;
  m6809.c = (r >> 16) & 1;
  m6809.n = (r >> 15) & 1;
  m6809.z = (r & 0xFFFF) == 0;
  return r & 0xFFFF;
}

inline uint32_t tr_sub16(uint32_t a, uint32_t b) {
  const uint32_t r = a - b;
  m6809.v = ((a ^ b) & (a ^ r) & 0x8000) >> 15;
  m6809.c = (r >> 16) & 1;
  m6809.n = (r >> 15) & 1;
  m6809.z = (r & 0xFFFF) == 0;
  return r & 0xFFFF;
}

inline uint32_t tr_neg8(uint32_t v) { return tr_sub8(0, v, 0); }

inline uint32_t tr_com8(uint32_t v) {
  m6809.c = 1;
  return tr_ld8(~v);
}

inline uint32_t tr_lsr8(uint32_t v) {
  m6809.c = v & 1;
  return tr_nz8(v >> 1);
}

inline uint32_t tr_ror8(uint32_t v) {
  const uint32_t r = m6809.c << 7 | v >> 1;
  m6809.c = v & 1;
  return tr_nz8(r);
}

inline uint32_t tr_asr8(uint32_t v) {
  m6809.c = v & 1;
  return tr_nz8((v & 0x80) | v >> 1);
}

inline uint32_t tr_asl8(uint32_t v) {
  m6809.c = (v >> 7) & 1;
  m6809.v = ((v >> 7) ^ (v >> 6)) & 1;
  return tr_nz8(v << 1);
}

inline uint32_t tr_rol8(uint32_t v) {
  const uint32_t r = v << 1 | m6809.c;
  m6809.c = (v >> 7) & 1;
  m6809.v = ((v >> 7) ^ (v >> 6)) & 1;
  return tr_nz8(r);
}

inline uint32_t tr_dec8(uint32_t v) {
  m6809.v = v == 0x80;
  return tr_nz8(v - 1);
}

inline uint32_t tr_inc8(uint32_t v) {
  m6809.v = v == 0x7F;
  return tr_nz8(v + 1);
}

inline uint32_t tr_clr8() {
  m6809.n = 0;
  m6809.z = 1;
  m6809.v = 0;
  m6809.c = 0;
  return 0;
}

inline uint32_t tr_daa(uint32_t a) {
  const uint32_t low = a & 0x0F, high = a >> 4;
  uint32_t adjust = 0;
  if (low > 9 || m6809.h) adjust |= 0x06;
  if (m6809.c || high > 9 || (high > 8 && low > 9)) adjust |= 0x60;
  const uint32_t r = a + adjust;
  m6809.c |= (r >> 8) & 1;
  m6809.v = 0;
  return tr_nz8(r);
}

inline void tr_mul() {
  const uint32_t r = m6809.a * m6809.b;
  tr_set_d(r);
  m6809.z = r == 0;
  m6809.c = (r >> 7) & 1;
}

// V is left alone.
inline void tr_sex() {
  m6809.a = (m6809.b & 0x80) ? 0xFF : 0x00;
  m6809.n = m6809.b >> 7;
  m6809.z = m6809.b == 0;
}
