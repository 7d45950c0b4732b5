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
// An access to a plain memory page (board_read_pages, board_write_pages), or a
// write to the palette where it is plain (board_palette_plain), with no
// boundary before it is a load or a store here; every other takes the full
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
// The palette bytes of a write of `bytes` bytes at `address` where a write
// there is a plain store (board_palette_plain); else null. The palette shares
// its page with the I/O, so the pages do not hold it.
[[gnu::always_inline]] inline uint8_t* tr_palette(uint16_t address, uint32_t bytes) {
  uint8_t* palette = board_palette_plain;
  const uint32_t offset = static_cast<uint32_t>(address) - 0x3800u;
  return palette && offset <= 0x200u - bytes ? palette + offset : nullptr;
}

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
  if (uint8_t* p = tr_palette(address, 1); p && at <= m6809.frame_boundary) {
    m6809.cycles = at;
    p[0] = value;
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
  if (uint8_t* p = tr_palette(address, 2); p && at <= m6809.frame_boundary) {
    m6809.cycles = at;
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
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

// Quick forms, inside a run proved to end before check_limit. The run holds
// the clock and every register and flag in the local record `TrQuick` (the
// compiler keeps them in host registers: a store to board memory cannot alias
// a local), and writes back to `m6809` the fields it may have changed (a mask
// of TR_* bits) wherever anyone can see the record: at every exit and around
// every access that takes the full path. Such an access ends the run after its
// instruction (`slow`: the call may have moved the clock or the limit); until
// then the run goes on with the record as the call left it. With a stand-in
// runtime every access takes the full path; as its bus moves neither clock nor
// limit, only accesses to odd addresses end the run, so tests see runs go on
// past a full access and see them leave.
// Whether a run whose test passed takes its quick form; board_fast_paths 0
// keeps every instruction's own test. A stand-in runtime always runs them.
inline bool tr_quick_runs() {
#ifdef VF_STANDALONE_BUS
  return true;
#else
  return board_fast_paths != 0;
#endif
}

enum : uint32_t {
  TR_A = 1u << 0, TR_B = 1u << 1, TR_DP = 1u << 2, TR_X = 1u << 3, TR_Y = 1u << 4, TR_U = 1u << 5, TR_S = 1u << 6,
  TR_E = 1u << 7, TR_F = 1u << 8, TR_H = 1u << 9, TR_I = 1u << 10, TR_N = 1u << 11, TR_Z = 1u << 12,
  TR_V = 1u << 13, TR_C = 1u << 14,
};

struct TrQuick {
  uint64_t cycles;
  // The frame boundary as far as the run's accesses must test it: none before
  // the run's end (check_limit is the boundary or 0) until a full access.
  uint64_t boundary;
  bool slow;
  uint32_t a, b, dp, x, y, u, s, e, f, h, i, n, z, v, c;
};

[[gnu::always_inline]] inline void tr_quick_load(TrQuick& q) {
  q.cycles = m6809.cycles;
  q.a = m6809.a, q.b = m6809.b, q.dp = m6809.dp;
  q.x = m6809.x, q.y = m6809.y, q.u = m6809.u, q.s = m6809.s;
  q.e = m6809.e, q.f = m6809.f, q.h = m6809.h, q.i = m6809.i;
  q.n = m6809.n, q.z = m6809.z, q.v = m6809.v, q.c = m6809.c;
}

// The run's start: everything read from the record (what the run never uses
// is never loaded).
[[gnu::always_inline]] inline TrQuick tr_quick_begin() {
  TrQuick q;
  tr_quick_load(q);
  q.boundary = ~0ull;
  q.slow = false;
  return q;
}

// Writes the clock and the fields of mask W back to the record.
template <uint32_t W>
[[gnu::always_inline]] inline void tr_quick_store(const TrQuick& q) {
  m6809.cycles = q.cycles;
  if constexpr ((W & TR_A) != 0) m6809.a = q.a;
  if constexpr ((W & TR_B) != 0) m6809.b = q.b;
  if constexpr ((W & TR_DP) != 0) m6809.dp = q.dp;
  if constexpr ((W & TR_X) != 0) m6809.x = q.x;
  if constexpr ((W & TR_Y) != 0) m6809.y = q.y;
  if constexpr ((W & TR_U) != 0) m6809.u = q.u;
  if constexpr ((W & TR_S) != 0) m6809.s = q.s;
  if constexpr ((W & TR_E) != 0) m6809.e = q.e;
  if constexpr ((W & TR_F) != 0) m6809.f = q.f;
  if constexpr ((W & TR_H) != 0) m6809.h = q.h;
  if constexpr ((W & TR_I) != 0) m6809.i = q.i;
  if constexpr ((W & TR_N) != 0) m6809.n = q.n;
  if constexpr ((W & TR_Z) != 0) m6809.z = q.z;
  if constexpr ((W & TR_V) != 0) m6809.v = q.v;
  if constexpr ((W & TR_C) != 0) m6809.c = q.c;
}

#ifdef VF_STANDALONE_BUS
#define TR_FULL(name) tr_##name
#else
#define TR_FULL(name) m6809_##name##_after
// The page of an access of `bytes` bytes `n` cycles on when it is plain and no
// frame boundary lies before its last byte; else null.
template <typename Byte>
[[gnu::always_inline]] inline Byte* tr_quick_page(Byte* const* pages, const TrQuick& q, uint32_t n, uint16_t address,
                                                  uint32_t bytes) {
  Byte* page = pages[address >> BOARD_PAGE_SHIFT];
  if ((address & BOARD_PAGE_MASK) > BOARD_PAGE_MASK + 1 - bytes || q.cycles + n + bytes - 1 > q.boundary) return nullptr;
  return page;
}
#endif

// A quick access that takes the full path: the record made exact around it.
template <uint32_t W, typename Full>
[[gnu::always_inline]] inline auto tr_quick_full(TrQuick& q, [[maybe_unused]] uint16_t address, Full full) {
  tr_quick_store<W>(q);
  auto after = [&] {
    tr_quick_load(q);
    q.boundary = m6809.frame_boundary;
#ifdef VF_STANDALONE_BUS
    if (address & 1) q.slow = true;
#else
    q.slow = true;
#endif
  };
  if constexpr (std::is_void_v<decltype(full())>) {
    full();
    after();
  } else {
    const auto v = full();
    after();
    return v;
  }
}

template <uint32_t W>
[[gnu::always_inline]] inline uint8_t tr_quick_read(TrQuick& q, uint32_t n, uint16_t address) {
#ifndef VF_STANDALONE_BUS
  if (const uint8_t* page = tr_quick_page(board_read_pages, q, n, address, 1)) [[likely]] {
    q.cycles += n;
    return page[address & BOARD_PAGE_MASK];
  }
#endif
  return tr_quick_full<W>(q, address, [&] { return TR_FULL(read)(n, address); });
}

template <uint32_t W>
[[gnu::always_inline]] inline void tr_quick_write(TrQuick& q, uint32_t n, uint16_t address, uint8_t value) {
#ifndef VF_STANDALONE_BUS
  if (uint8_t* page = tr_quick_page(board_write_pages, q, n, address, 1)) [[likely]] {
    q.cycles += n;
    page[address & BOARD_PAGE_MASK] = value;
    return;
  }
  if (uint8_t* p = tr_palette(address, 1); p && q.cycles + n <= q.boundary) {
    q.cycles += n;
    p[0] = value;
    return;
  }
#endif
  tr_quick_full<W>(q, address, [&] { TR_FULL(write)(n, address, value); });
}

template <uint32_t W>
[[gnu::always_inline]] inline uint32_t tr_quick_read16(TrQuick& q, uint32_t n, uint16_t address) {
#ifndef VF_STANDALONE_BUS
  if (const uint8_t* page = tr_quick_page(board_read_pages, q, n, address, 2)) [[likely]] {
    q.cycles += n + 1;
    const uint8_t* p = page + (address & BOARD_PAGE_MASK);
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
  }
#endif
  return tr_quick_full<W>(q, address, [&] { return TR_FULL(read16)(n, address); });
}

template <uint32_t W>
[[gnu::always_inline]] inline void tr_quick_write16(TrQuick& q, uint32_t n, uint16_t address, uint32_t value) {
#ifndef VF_STANDALONE_BUS
  if (uint8_t* page = tr_quick_page(board_write_pages, q, n, address, 2)) [[likely]] {
    q.cycles += n + 1;
    uint8_t* p = page + (address & BOARD_PAGE_MASK);
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
    return;
  }
  if (uint8_t* p = tr_palette(address, 2); p && q.cycles + n + 1 <= q.boundary) {
    q.cycles += n + 1;
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
    return;
  }
#endif
  tr_quick_full<W>(q, address, [&] { TR_FULL(write16)(n, address, value); });
}
#undef TR_FULL

// The stack pointer is a field of q: the record gets its new value before a
// full access, as the plain form's m6809 does.
template <uint32_t W>
[[gnu::always_inline]] inline void tr_quick_push(TrQuick& q, uint32_t& sp, uint32_t n, uint32_t value) {
  sp = (sp - 1) & 0xFFFF;
  tr_quick_write<W>(q, n, static_cast<uint16_t>(sp), static_cast<uint8_t>(value));
}

template <uint32_t W>
[[gnu::always_inline]] inline uint32_t tr_quick_pull(TrQuick& q, uint32_t& sp, uint32_t n) {
  const uint32_t v = tr_quick_read<W>(q, n, static_cast<uint16_t>(sp));
  sp = (sp + 1) & 0xFFFF;
  return v;
}

template <uint32_t W>
[[gnu::always_inline]] inline uint32_t tr_quick_pull16(TrQuick& q, uint32_t& sp, uint32_t n) {
  const uint32_t v = tr_quick_read16<W>(q, n, static_cast<uint16_t>(sp));
  sp = (sp + 2) & 0xFFFF;
  return v;
}

// A JSR or BSR from the fixed ROM with its return point `back` in the caller:
// the call is run by m6809_call (a stand-in runtime leaves it to its
// dispatcher). Returns the PC to go on at: `back` when the call came back.
inline uint16_t tr_call([[maybe_unused]] uint16_t target, [[maybe_unused]] uint16_t back) {
#ifdef VF_STANDALONE_BUS
  return target;
#else
  return m6809_call(target, back);
#endif
}

// Whether the dispatcher would run the return point `next` with the caller `self`.
inline bool tr_back([[maybe_unused]] uint16_t next, [[maybe_unused]] M6809Routine self) {
#ifdef VF_STANDALONE_BUS
  return false;
#else
  return m6809_dispatch[next] == self;
#endif
}

// An idle loop's read of the I/O page (ports, the sprite DMA's trigger) may
// change from pass to pass or have an effect: its pass is not skipped.
inline void tr_idle_watch(uint16_t address, uint32_t bytes) {
  if (address + bytes > 0x3000u && address < 0x4000u) [[unlikely]] m6809_idle_break();
}

// --- Registers and the condition codes, in a record `r`: `m6809` itself, or a
// quick run's local TrQuick.

template <typename R>
inline uint32_t tr_d(const R& r) { return r.a << 8 | r.b; }

template <typename R>
inline void tr_set_d(R& r, uint32_t v) {
  r.a = (v >> 8) & 0xFF;
  r.b = v & 0xFF;
}

template <typename R>
inline uint32_t tr_pack_cc(const R& r) {
  return r.e << 7 | r.f << 6 | r.h << 5 | r.i << 4 | r.n << 3 | r.z << 2 | r.v << 1 | r.c;
}

template <typename R>
inline void tr_unpack_cc(R& r, uint32_t cc) {
  r.e = (cc >> 7) & 1;
  r.f = (cc >> 6) & 1;
  r.h = (cc >> 5) & 1;
  r.i = (cc >> 4) & 1;
  r.n = (cc >> 3) & 1;
  r.z = (cc >> 2) & 1;
  r.v = (cc >> 1) & 1;
  r.c = cc & 1;
}

// --- Flag rules. Each returns the result (8 bits in the low byte, 16 bits in
// the low half) and sets exactly the flags its operation defines.

// Loads, stores and logic: N and Z from the value, V cleared.
template <typename R>
inline uint32_t tr_nz8(R& r, uint32_t v) {
  v &= 0xFF;
  r.n = v >> 7;
  r.z = v == 0;
  return v;
}

template <typename R>
inline uint32_t tr_ld8(R& r, uint32_t v) {
  r.v = 0;
  return tr_nz8(r, v);
}

template <typename R>
inline uint32_t tr_nz16(R& r, uint32_t v) {
  v &= 0xFFFF;
  r.n = v >> 15;
  r.z = v == 0;
  return v;
}

template <typename R>
inline uint32_t tr_ld16(R& r, uint32_t v) {
  r.v = 0;
  return tr_nz16(r, v);
}

template <typename R>
inline uint32_t tr_add8(R& r, uint32_t a, uint32_t b, uint32_t carry) {
  const uint32_t t = a + b + carry;
  r.h = ((a ^ b ^ t) >> 4) & 1;
  r.v = ((a ^ t) & (b ^ t) & 0x80) >> 7;
  r.c = (t >> 8) & 1;
  return tr_nz8(r, t);
}

// C is the borrow; H is left alone.
template <typename R>
inline uint32_t tr_sub8(R& r, uint32_t a, uint32_t b, uint32_t borrow) {
  const uint32_t t = a - b - borrow;
  r.v = ((a ^ b) & (a ^ t) & 0x80) >> 7;
  r.c = (t >> 8) & 1;
  return tr_nz8(r, t);
}

template <typename R>
inline uint32_t tr_add16(R& r, uint32_t a, uint32_t b) {
  const uint32_t t = a + b;
  r.v = ((a ^ t) & (b ^ t) & 0x8000) >> 15;
  r.c = (t >> 16) & 1;
  return tr_nz16(r, t);
}

template <typename R>
inline uint32_t tr_sub16(R& r, uint32_t a, uint32_t b) {
  const uint32_t t = a - b;
  r.v = ((a ^ b) & (a ^ t) & 0x8000) >> 15;
  r.c = (t >> 16) & 1;
  return tr_nz16(r, t);
}

template <typename R>
inline uint32_t tr_neg8(R& r, uint32_t v) { return tr_sub8(r, 0, v, 0); }

template <typename R>
inline uint32_t tr_com8(R& r, uint32_t v) {
  r.c = 1;
  return tr_ld8(r, ~v);
}

template <typename R>
inline uint32_t tr_lsr8(R& r, uint32_t v) {
  r.c = v & 1;
  return tr_nz8(r, v >> 1);
}

template <typename R>
inline uint32_t tr_ror8(R& r, uint32_t v) {
  const uint32_t t = r.c << 7 | v >> 1;
  r.c = v & 1;
  return tr_nz8(r, t);
}

template <typename R>
inline uint32_t tr_asr8(R& r, uint32_t v) {
  r.c = v & 1;
  return tr_nz8(r, (v & 0x80) | v >> 1);
}

template <typename R>
inline uint32_t tr_asl8(R& r, uint32_t v) {
  r.c = (v >> 7) & 1;
  r.v = ((v >> 7) ^ (v >> 6)) & 1;
  return tr_nz8(r, v << 1);
}

template <typename R>
inline uint32_t tr_rol8(R& r, uint32_t v) {
  const uint32_t t = v << 1 | r.c;
  r.c = (v >> 7) & 1;
  r.v = ((v >> 7) ^ (v >> 6)) & 1;
  return tr_nz8(r, t);
}

template <typename R>
inline uint32_t tr_dec8(R& r, uint32_t v) {
  r.v = v == 0x80;
  return tr_nz8(r, v - 1);
}

template <typename R>
inline uint32_t tr_inc8(R& r, uint32_t v) {
  r.v = v == 0x7F;
  return tr_nz8(r, v + 1);
}

template <typename R>
inline uint32_t tr_clr8(R& r) {
  r.n = 0;
  r.z = 1;
  r.v = 0;
  r.c = 0;
  return 0;
}

template <typename R>
inline uint32_t tr_daa(R& r, uint32_t a) {
  const uint32_t low = a & 0x0F, high = a >> 4;
  uint32_t adjust = 0;
  if (low > 9 || r.h) adjust |= 0x06;
  if (r.c || high > 9 || (high > 8 && low > 9)) adjust |= 0x60;
  const uint32_t t = a + adjust;
  r.c |= (t >> 8) & 1;
  r.v = 0;
  return tr_nz8(r, t);
}

template <typename R>
inline void tr_mul(R& r) {
  const uint32_t t = r.a * r.b;
  tr_set_d(r, t);
  r.z = t == 0;
  r.c = (t >> 7) & 1;
}

// V is left alone.
template <typename R>
inline void tr_sex(R& r) {
  r.a = (r.b & 0x80) ? 0xFF : 0x00;
  r.n = r.b >> 7;
  r.z = r.b == 0;
}
