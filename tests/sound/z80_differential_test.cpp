// Differential test of the translation: every instruction start of the form
// and program listings runs from random machine states both as translated code
// and on the independent interpreter (tests/sound/interpreter) over the same
// assembled bytes; registers, flags, cycles, memory and the bus trace (address,
// value, direction, cycle) must agree.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "board/z80_render.h"
#include "tests/sound/interpreter/z80_interpreter.h"
#include "tests/sound/sound_test_support.h"

namespace {

constexpr uint64_t START = 5000;
constexpr uint16_t STACK_TOP = 0xC7F0;

struct RefMemory {
  uint8_t ram[0x800];
  std::vector<SoundBusAccess> trace;
};

uint8_t ref_read(void* context, uint16_t address, uint64_t cycle) {
  RefMemory* m = static_cast<RefMemory*>(context);
  uint8_t v = 0;
  if (address < 0x8000) v = test_rom[address];
  else if (address >= 0xC000 && address < 0xC800) v = m->ram[address - 0xC000];
  m->trace.push_back({address, v, 0, cycle});
  return v;
}

void ref_write(void* context, uint16_t address, uint8_t value, uint64_t cycle) {
  RefMemory* m = static_cast<RefMemory*>(context);
  if (address >= 0xC000 && address < 0xC800) m->ram[address - 0xC000] = value;
  m->trace.push_back({address, value, 1, cycle});
}

// Pointers land in ROM, low RAM, the chip ports or nowhere; the stack stays clear of them.
uint16_t random_pointer(std::mt19937& rng) {
  switch (rng() % 4) {
    case 0: return static_cast<uint16_t>(rng() % 0x8000);
    case 1: return static_cast<uint16_t>(0xC000 + rng() % 0x700);
    case 2: return static_cast<uint16_t>(0xE000 + rng() % 4);
    default: return static_cast<uint16_t>(rng());
  }
}

void pack(uint32_t s, uint32_t z, uint32_t h, uint32_t pv, uint32_t n, uint32_t c, uint8_t& f) {
  f = static_cast<uint8_t>((s ? REF_FLAG_S : 0) | (z ? REF_FLAG_Z : 0) | (h ? REF_FLAG_H : 0) | (pv ? REF_FLAG_PV : 0) |
                           (n ? REF_FLAG_N : 0) | (c ? REF_FLAG_C : 0));
}

const uint8_t FLAG_MASK = REF_FLAG_S | REF_FLAG_Z | REF_FLAG_H | REF_FLAG_PV | REF_FLAG_N | REF_FLAG_C;

// Unwatched, the bus has no observer and the quick runs take over (the trace
// is not compared then).
void run_case(uint16_t pc, std::mt19937& rng, bool watched) {
  sound_test_reset(0);
  if (!watched) sound_bus_observer = nullptr;
  sound_test_start_at(pc, START);
  for (uint8_t& b : sound_board.ram) b = static_cast<uint8_t>(rng());
  z80.a = rng() & 0xFF;
  z80.bc = random_pointer(rng);
  z80.de = random_pointer(rng);
  z80.hl = random_pointer(rng);
  z80.ix = random_pointer(rng);
  z80.iy = random_pointer(rng);
  z80.bc_alt = rng() & 0xFFFF;
  z80.de_alt = rng() & 0xFFFF;
  z80.hl_alt = rng() & 0xFFFF;
  z80.a_alt = rng() & 0xFF;
  uint32_t* flags[] = {&z80.s, &z80.z, &z80.h, &z80.pv, &z80.n, &z80.c,
                       &z80.s_alt, &z80.z_alt, &z80.h_alt, &z80.pv_alt, &z80.n_alt, &z80.c_alt};
  for (uint32_t* f : flags) *f = rng() & 1;
  if (pc == z80_label_f_ldir) z80.bc = 1 + (z80.bc & 0xFF);  // keep copies short
  if (pc == z80_label_f_jp_hl) z80.hl = SENTINEL_PC;
  if (pc >= z80_label_p_records && pc < z80_label_p_mark) {
    // Mid-loop starts walk a few records whose pointers stay clear of the stack.
    z80.ix = 0xC400 + 8 * (rng() % 4);
    z80_set_low(z80.bc, 1 + rng() % 4);
    for (int r = 0; r < 8; r++) sound_board.ram[0x404 + 8 * r] = 0xC5;
  }
  z80.sp = STACK_TOP;
  // Every word above SP returns to the sentinel, also for starts that pop first.
  for (int at = STACK_TOP - 0xC000; at < 0x800; at += 2) {
    sound_board.ram[at] = SENTINEL_PC & 0xFF;
    sound_board.ram[at + 1] = SENTINEL_PC >> 8;
  }

  RefZ80 ref{};
  RefMemory mem;
  std::memcpy(mem.ram, sound_board.ram, sizeof mem.ram);
  ref.a = static_cast<uint8_t>(z80.a);
  ref.b = static_cast<uint8_t>(z80.bc >> 8), ref.c = static_cast<uint8_t>(z80.bc);
  ref.d = static_cast<uint8_t>(z80.de >> 8), ref.e = static_cast<uint8_t>(z80.de);
  ref.h = static_cast<uint8_t>(z80.hl >> 8), ref.l = static_cast<uint8_t>(z80.hl);
  ref.a2 = static_cast<uint8_t>(z80.a_alt);
  ref.b2 = static_cast<uint8_t>(z80.bc_alt >> 8), ref.c2 = static_cast<uint8_t>(z80.bc_alt);
  ref.d2 = static_cast<uint8_t>(z80.de_alt >> 8), ref.e2 = static_cast<uint8_t>(z80.de_alt);
  ref.h2 = static_cast<uint8_t>(z80.hl_alt >> 8), ref.l2 = static_cast<uint8_t>(z80.hl_alt);
  ref.ix = static_cast<uint16_t>(z80.ix), ref.iy = static_cast<uint16_t>(z80.iy);
  ref.sp = STACK_TOP;
  ref.pc = pc;
  pack(z80.s, z80.z, z80.h, z80.pv, z80.n, z80.c, ref.f);
  pack(z80.s_alt, z80.z_alt, z80.h_alt, z80.pv_alt, z80.n_alt, z80.c_alt, ref.f2);
  ref.cycles = START;
  ref.code = test_rom;
  ref.read = ref_read;
  ref.write = ref_write;
  ref.context = &mem;

  ASSERT_EQ(0, z80_run_until(START + 1000000));
  ASSERT_EQ(SENTINEL_PC, z80.pc);
  for (int steps = 0; ref.pc != SENTINEL_PC; steps++) {
    ASSERT_LT(steps, 100000);
    ASSERT_EQ(0, ref_z80_step(&ref)) << "at " << ref.pc;
  }

  EXPECT_EQ(ref.cycles, z80.cycles);
  EXPECT_EQ(ref.a, z80.a);
  EXPECT_EQ(ref.b << 8 | ref.c, static_cast<int>(z80.bc));
  EXPECT_EQ(ref.d << 8 | ref.e, static_cast<int>(z80.de));
  EXPECT_EQ(ref.h << 8 | ref.l, static_cast<int>(z80.hl));
  EXPECT_EQ(ref.ix, z80.ix);
  EXPECT_EQ(ref.iy, z80.iy);
  EXPECT_EQ(ref.sp, z80.sp);
  EXPECT_EQ(ref.a2, z80.a_alt);
  EXPECT_EQ(ref.b2 << 8 | ref.c2, static_cast<int>(z80.bc_alt));
  EXPECT_EQ(ref.d2 << 8 | ref.e2, static_cast<int>(z80.de_alt));
  EXPECT_EQ(ref.h2 << 8 | ref.l2, static_cast<int>(z80.hl_alt));
  uint8_t f, f2;
  pack(z80.s, z80.z, z80.h, z80.pv, z80.n, z80.c, f);
  pack(z80.s_alt, z80.z_alt, z80.h_alt, z80.pv_alt, z80.n_alt, z80.c_alt, f2);
  EXPECT_EQ(ref.f & FLAG_MASK, f);
  EXPECT_EQ(ref.f2 & FLAG_MASK, f2);
  EXPECT_EQ(0, std::memcmp(mem.ram, sound_board.ram, sizeof mem.ram));
  if (!watched) return;
  ASSERT_EQ(mem.trace.size(), bus_trace.size());
  for (size_t i = 0; i < bus_trace.size(); i++) ASSERT_EQ(mem.trace[i], bus_trace[i]) << "access " << i;
}

void run_every_start(bool watched) {
  std::mt19937 rng(20261214);
  size_t starts = 0;
  for (uint32_t i = 0; i < z80_entry_count; i++) {
    uint16_t pc = static_cast<uint16_t>(z80_entry_table[i].pc);
    if (pc < z80_label_f_ld_b_c) continue;  // the runtime programs loop or fault on purpose
    starts++;
    for (int trial = 0; trial < 24; trial++) {
      SCOPED_TRACE(testing::Message() << "start " << std::hex << pc << " trial " << std::dec << trial);
      run_case(pc, rng, watched);
      if (testing::Test::HasFatalFailure() || testing::Test::HasNonfatalFailure()) return;
    }
  }
  EXPECT_GT(starts, 300u);
}

TEST(Z80Differential, EveryInstructionStartAgreesWithTheInterpreter) { run_every_start(true); }

TEST(Z80Differential, EveryInstructionStartAgreesWithTheInterpreterInQuickRuns) { run_every_start(false); }

}  // namespace
