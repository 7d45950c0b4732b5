// Instruction forms of the generated code run through the real runtime and bus:
// the cycle total of each form and every bus access with the cycle it falls
// on, as the bus observer records them. The forms are in cycle_forms.lst; most
// end with a JMP to the sentinel (4 cycles, no access).
#include <gtest/gtest.h>

#include <vector>

#include "board/board.h"
#include "board/m6809.h"
#include "tests/support/bus_trace.h"
#include "tests/support/cpu_harness.h"
#include "tests/support/rom_image.h"

namespace {

constexpr uint64_t START = 1000;  // the cycle each form starts at, unless its setup says otherwise
constexpr uint64_t JMP = 4;       // the closing JMP to the sentinel

// One row gives the machine state to prepare, the code to enter and what the run must show. The
// access cycles are relative, so the test adds the start cycle before it compares.
struct Form {
  const char* name;
  uint16_t entry;
  void (*setup)();
  std::vector<BusAccess> accesses;  // cycles counted from the start
  uint64_t cycles;                  // from the start to the sentinel
  void (*check)();
  // Needed by a form that ends by returning instead of jumping: RTS pulls the sentinel from the
  // stack, so its total has no JMP added.
  bool push_sentinel = false;
  int32_t accuracy = ACCURACY_MAME;
};

uint8_t& ram(uint16_t address) { return main_board.ram[address]; }

// Saves and reloads the whole CPU state so that only the pending flag changes. The mask stays as
// the board start left it, and SYNC then falls through in 3 cycles instead of waiting.
void pending_masked_irq() {
  M6809Snapshot s;
  m6809_state_save(&s);
  s.irq_pending = 1;
  m6809_state_load(&s);
}

const Form FORMS[] = {
    {"LDY <$10", 0x7000,
     [] { ram(0x10) = 0x80, ram(0x11) = 0x01, m6809.c = 1, m6809.v = 1; },
     {bus_read(5, 0x0010, 0x80), bus_read(6, 0x0011, 0x01)}, 6 + JMP,
     [] {
       // The setup sets V and C beforehand to tell them apart: a load clears V but must leave C
       // alone.
       EXPECT_EQ(m6809.y, 0x8001u);
       EXPECT_EQ(m6809.n, 1u); EXPECT_EQ(m6809.z, 0u); EXPECT_EQ(m6809.v, 0u); EXPECT_EQ(m6809.c, 1u);
     }},
    {"STD ,X++", 0x7010, [] { m6809.x = 0x0400, m6809.a = 0x12, m6809.b = 0x34; },
     {bus_write(7, 0x0400, 0x12), bus_write(8, 0x0401, 0x34)}, 8 + JMP, [] { EXPECT_EQ(m6809.x, 0x0402u); }},
    {"CLR $1000", 0x7040, [] { ram(0x1000) = 0x77; }, {bus_read(5, 0x1000, 0x77), bus_write(7, 0x1000, 0x00)},
     7 + JMP, [] { EXPECT_EQ(m6809.z, 1u); }},
    {"PSHS U", 0x7050, [] { m6809.u = 0xABCD, ram(0x0300) = 0x99; },
     {bus_read(5, 0x0300, 0x99), bus_write(6, 0x02FF, 0xCD), bus_write(7, 0x02FE, 0xAB)}, 7 + JMP,
     [] { EXPECT_EQ(m6809.s, 0x02FEu); }},
    {"PULS Y,U", 0x7060,
     [] {
       // Four bytes are pulled, and the fifth (0x55) is the extra read a pull makes at the final
       // stack address, 0x02F4. It reaches no register.
       m6809.s = 0x02F0;
       for (int i = 0; i < 5; ++i) ram(static_cast<uint16_t>(0x02F0 + i)) = static_cast<uint8_t>(0x11 * (i + 1));
     },
     {bus_read(5, 0x02F0, 0x11), bus_read(6, 0x02F1, 0x22), bus_read(7, 0x02F2, 0x33), bus_read(8, 0x02F3, 0x44),
      bus_read(9, 0x02F4, 0x55)},
     9 + JMP, [] { EXPECT_EQ(m6809.y, 0x1122u); EXPECT_EQ(m6809.u, 0x3344u); EXPECT_EQ(m6809.s, 0x02F4u); }},
    {"RTS", 0x7070, [] { ram(0x0300) = 0x5A; },
     {bus_read(3, 0x02FE, 0xFF), bus_read(4, 0x02FF, 0x00), bus_read(5, 0x0300, 0x5A)}, 5, nullptr, true},
    {"LBEQ taken", 0x7080, [] { m6809.z = 1; }, {}, 6, nullptr},
    {"LBEQ not taken", 0x7080, [] { m6809.z = 0; }, {}, 5 + JMP, nullptr},
    {"JSR $8000 from 0x6000", 0x6000, nullptr, {bus_write(7, 0x02FF, 0x03), bus_write(8, 0x02FE, 0x60)}, 8 + JMP,
     nullptr},
    {"LDA [8,X]", 0x70A0, [] { m6809.x = 0x0400, ram(0x0408) = 0x05, ram(0x0409) = 0x00, ram(0x0500) = 0x42; },
     {bus_read(5, 0x0408, 0x05), bus_read(6, 0x0409, 0x00), bus_read(8, 0x0500, 0x42)}, 8 + JMP,
     [] { EXPECT_EQ(m6809.a, 0x42u); }},
    {"LDX [B,U]", 0x70B0,
     [] { m6809.u = 0x0400, m6809.b = 0x10, ram(0x0410) = 0x06, ram(0x0411) = 0x00, ram(0x0600) = 0xBE, ram(0x0601) = 0xEF; },
     {bus_read(5, 0x0410, 0x06), bus_read(6, 0x0411, 0x00), bus_read(8, 0x0600, 0xBE), bus_read(9, 0x0601, 0xEF)},
     9 + JMP, [] { EXPECT_EQ(m6809.x, 0xBEEFu); }},
    {"JMP [B,U]", 0x70C0, [] { m6809.u = 0x0400, m6809.b = 0x20, ram(0x0420) = 0xFF, ram(0x0421) = 0x00; },
     {bus_read(5, 0x0420, 0xFF), bus_read(6, 0x0421, 0x00)}, 7, nullptr},
    {"JSR [B,U]", 0x70D0, [] { m6809.u = 0x0400, m6809.b = 0xF0, ram(0x03F0) = 0xFF, ram(0x03F1) = 0x00; },
     {bus_read(5, 0x03F0, 0xFF), bus_read(6, 0x03F1, 0x00), bus_write(10, 0x02FF, 0xD2), bus_write(11, 0x02FE, 0x70)}, 11,
     nullptr},
    {"TST $1000", 0x70E0, [] { ram(0x1000) = 0x80; }, {bus_read(5, 0x1000, 0x80)}, 7 + JMP,
     [] { EXPECT_EQ(m6809.n, 1u); }},
    {"ADDD <$30", 0x70F0, [] { ram(0x30) = 0x12, ram(0x31) = 0x34, m6809.a = 0, m6809.b = 1; },
     {bus_read(4, 0x0030, 0x12), bus_read(5, 0x0031, 0x34)}, 6 + JMP,
     [] { EXPECT_EQ(m6809.a, 0x12u); EXPECT_EQ(m6809.b, 0x35u); }},
    {"RTI with E", 0x7100,
     [] {
       m6809.s = 0x02F0;
       // Pull order from low to high addresses: CC, A, B, DP, X, Y, U, PC. CC is 0x90, E and I, so
       // the full frame is pulled. The PC is the sentinel 0xFF00, so RTI ends the run itself after
       // 15 cycles.
       const uint8_t frame[12] = {0x80 | 0x10, 1, 2, 3, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xFF, 0x00};
       for (int i = 0; i < 12; ++i) ram(static_cast<uint16_t>(0x02F0 + i)) = frame[i];
       // The byte just above the frame, which the extra read at cycle 15 must return.
       ram(0x02FC) = 0xAA;
     },
     {bus_read(3, 0x02F0, 0x90), bus_read(4, 0x02F1, 1), bus_read(5, 0x02F2, 2), bus_read(6, 0x02F3, 3),
      bus_read(7, 0x02F4, 0x44), bus_read(8, 0x02F5, 0x55), bus_read(9, 0x02F6, 0x66), bus_read(10, 0x02F7, 0x77),
      bus_read(11, 0x02F8, 0x88), bus_read(12, 0x02F9, 0x99), bus_read(13, 0x02FA, 0xFF), bus_read(14, 0x02FB, 0x00),
      bus_read(15, 0x02FC, 0xAA)},
     15,
     [] {
       EXPECT_EQ(m6809.e, 1u); EXPECT_EQ(m6809.i, 1u);
       EXPECT_EQ(m6809.a, 1u); EXPECT_EQ(m6809.b, 2u); EXPECT_EQ(m6809.dp, 3u);
       EXPECT_EQ(m6809.x, 0x4455u); EXPECT_EQ(m6809.y, 0x6677u); EXPECT_EQ(m6809.u, 0x8899u);
     }},
    {"SYNC with a masked IRQ pending", 0x7120, pending_masked_irq, {}, 3 + JMP, nullptr},
    {"PSHS CC, PULS CC", 0x7130, [] { m6809.c = 1, m6809.i = 1, ram(0x0300) = 0x11; },
     {bus_read(5, 0x0300, 0x11), bus_write(6, 0x02FF, 0x51), bus_read(11, 0x02FF, 0x51), bus_read(12, 0x0300, 0x11)},
     12 + JMP, [] { EXPECT_EQ(m6809.c, 1u); EXPECT_EQ(m6809.f, 1u); }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Form.
// Without it a failing parameter is printed as raw bytes.
void PrintTo(const Form& f, std::ostream* out) { *out << f.name; }

class CycleForms : public ::testing::TestWithParam<Form> {};

TEST_P(CycleForms, CyclesAndAccesses) {
  const Form& f = GetParam();
  TestRomImage rom;
  test_board_start(rom, f.accuracy);
  // Pushed before the cycle counter is set and the trace opened, so the push counts in neither. It
  // leaves S at 0x02FE, where RTS starts reading.
  if (f.push_sentinel) test_push_word(TEST_SENTINEL_PC);
  m6809.cycles = START;
  if (f.setup) f.setup();
  // Read after the setup because a setup may move the cycle counter, and both the access cycles
  // and the total count from here.
  const uint64_t start = m6809.cycles;
  std::vector<BusAccess> expected = f.accesses;
  for (BusAccess& a : expected) a.cycle += start;
  BusTraceScope scope;
  const TestRunResult r = test_run_from(f.entry);
  EXPECT_TRUE(r.sentinel) << f.name;
  // Whole-vector equality, so an extra, missing or reordered access fails as well as a wrong value
  // or cycle.
  EXPECT_EQ(bus_trace, expected) << f.name << "\n" << bus_trace_text(bus_trace);
  EXPECT_EQ(r.cycles - start, f.cycles) << f.name;
  if (f.check) f.check();
}

// Test names may hold only letters, digits and underscores, so "LDY <$10" at index 0 becomes
// "LDY___10_0". The index keeps names apart that differ only in replaced characters.
INSTANTIATE_TEST_SUITE_P(Forms, CycleForms, ::testing::ValuesIn(FORMS), [](const auto& p) {
  std::string s = p.param.name;
  for (char& c : s)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return s + "_" + std::to_string(p.index);
});

TEST(CycleEdges, SpriteCopyReadHaltsBeforeTheEndOfTheInstruction) {
  TestRomImage rom;
  test_board_start(rom, ACCURACY_BOARD);
  m6809.cycles = START;
  BusTraceScope scope;
  const TestRunResult r = test_run_from(0x7020);
  EXPECT_TRUE(r.sentinel);
  ASSERT_EQ(bus_trace.size(), 1u);
  EXPECT_EQ(bus_trace[0].address, 0x3C00);
  // The read carries the cycle before the halt is added.
  EXPECT_EQ(bus_trace[0].cycle, START + 5);
  EXPECT_EQ(main_board.dma_count, 1u);
  // The halt length is computed from the cycle of the read, so the same cycle is passed here. The
  // halt comes on top of the 5 cycles and delays the closing JMP.
  EXPECT_EQ(r.cycles, START + 5 + board_dma_halt(START + 5) + JMP);
}

TEST(CycleEdges, FrameBoundaryBetweenTheReadAndTheWriteOfInc) {
  // The read falls exactly on the boundary (still the old frame); the write lies past it.
  TestRomImage rom;
  test_board_start(rom);
  // INC reads at its cycle 4 and writes at cycle 6, which puts the read on the boundary and the
  // write 2 cycles past it.
  m6809.cycles = M6809_VBLANK_CYCLE - 4;
  main_board.ram[0x20] = 0x41;
  static size_t accesses_at_frame;
  // If the frame hook does not run, 99 remains and the check for 1 below fails.
  accesses_at_frame = 99;
  test_on_frame = [](uint64_t) { accesses_at_frame = bus_trace.size(); };
  BusTraceScope scope;
  EXPECT_TRUE(test_run_from(0x7030).sentinel);
  const std::vector<BusAccess> expected = {bus_read(M6809_VBLANK_CYCLE, 0x0020, 0x41),
                                           bus_write(M6809_VBLANK_CYCLE + 2, 0x0020, 0x42)};
  EXPECT_EQ(bus_trace, expected);
  // One recorded access means that the frame was handled after the read but before the write was
  // recorded.
  EXPECT_EQ(accesses_at_frame, 1u);
  ASSERT_FALSE(test_events.empty());
  EXPECT_EQ(test_events[0].kind, TEST_FRAME);
  EXPECT_EQ(test_events[0].cycle, M6809_VBLANK_CYCLE + 2);
}

TEST(CycleEdges, AndccClearingIWithAnIrqPendingTakesItAtOnce) {
  TestRomImage rom;
  // The interrupt handler is the sentinel itself, so the run stops as soon as the interrupt is
  // accepted.
  rom.set_irq_vector(TEST_SENTINEL_PC);
  test_board_start(rom);
  m6809.cycles = START;
  BusTraceScope scope;
  EXPECT_TRUE(test_run_from(0x7090).sentinel);
  // SYNC waits for the boundary (+1), ANDCC takes 3, then the acceptance.
  const uint64_t c0 = M6809_VBLANK_CYCLE + 1 + 3;
  ASSERT_EQ(test_events.size(), 2u);
  EXPECT_EQ(test_events[1].kind, TEST_IRQ);
  EXPECT_EQ(test_events[1].pc, 0x7093);  // the instruction after the ANDCC
  // The twelve register bytes are pushed at c0 + 4 to c0 + 15, so the event carries the cycle of
  // the last push.
  EXPECT_EQ(test_events[1].cycle, c0 + 15);
  ASSERT_GE(bus_trace.size(), 2u);
  // The return address 0x7093 goes first, low byte at the higher address.
  EXPECT_EQ(bus_trace[0], bus_write(c0 + 4, 0x02FF, 0x93));
  EXPECT_EQ(bus_trace[1], bus_write(c0 + 5, 0x02FE, 0x70));
  EXPECT_EQ(m6809.cycles, c0 + 19);
}

TEST(CycleEdges, CwaiPushesEverythingThenWaitsForTheInterrupt) {
  TestRomImage rom;
  rom.set_irq_vector(TEST_SENTINEL_PC);
  test_board_start(rom);
  m6809.cycles = START;
  m6809.i = 1;
  m6809.a = 0xA1, m6809.b = 0xB2, m6809.dp = 0x00, m6809.x = 0x1234, m6809.y = 0x5678, m6809.u = 0x9ABC;
  BusTraceScope scope;
  EXPECT_TRUE(test_run_from(0x7110).sentinel);
  // ANDed with #$EF: I cleared, E set; pushes at cycles 5 to 16.
  const uint8_t pushed[12] = {0x12, 0x71, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12, 0x00, 0xB2, 0xA1, 0xC0};
  // Twelve pushes and two vector bytes: the registers are already stacked when the interrupt
  // arrives and must not be pushed again.
  ASSERT_EQ(bus_trace.size(), 14u) << bus_trace_text(bus_trace);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(bus_trace[i], bus_write(START + 5 + i, static_cast<uint16_t>(0x02FF - i), pushed[i])) << i;
  // The wait ends at the boundary; the vector is read 2 and 3 cycles later, then 1 more.
  EXPECT_EQ(bus_trace[12].cycle, M6809_VBLANK_CYCLE + 2);
  EXPECT_EQ(bus_trace[12].address, 0xFFF8);
  EXPECT_EQ(bus_trace[13].cycle, M6809_VBLANK_CYCLE + 3);
  EXPECT_EQ(m6809.cycles, M6809_VBLANK_CYCLE + 4);
  EXPECT_EQ(m6809.i, 1u);
}

TEST(CycleEdges, RtiOfAFrameWithoutEFaults) {
  TestRomImage rom;
  test_board_start(rom);
  m6809.s = 0x02F0;
  // A CC byte of 0 has E clear, which on the processor means a short frame of CC and PC. The
  // runtime reports a fault for it instead of pulling.
  main_board.ram[0x02F0] = 0x00;
  EXPECT_EQ(test_run_from(0x7100).result, -1);
  ASSERT_FALSE(test_events.empty());
  EXPECT_EQ(test_events.back().message, "RTI of a frame without E");
  // The fault names the RTI's own address, not the one after it.
  EXPECT_EQ(test_events.back().pc, 0x7100);
}

}  // namespace
