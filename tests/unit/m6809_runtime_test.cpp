// The main-CPU runtime driven by hand-written routines that follow the
// translation contract: frame clock, IRQ acceptance, safe points, stops,
// restarts, SYNC, CWAI, the sprite-DMA halt and every fault.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "tests/support/bus_trace.h"
#include "tests/support/cpu_harness.h"
#include "tests/support/test_entries.h"

namespace tests::m6809_runtime_test {

namespace {

constexpr uint16_t SPIN = 0x7000;        // BRA * counted as 1 cycle, to reach exact cycles
constexpr uint16_t LOAD = 0x7100;        // LDA $1000 (read at 5); RTS at +3
constexpr uint16_t ANDCC = 0x7300;       // ANDCC #$EF (3); RTS at +2
constexpr uint16_t HANDLER = 0x7400;     // NOP; JMP sentinel at +2
constexpr uint16_t SYNC = 0x7500;        // SYNC; RTS at +1
constexpr uint16_t CWAI_EF = 0x7600;     // CWAI #$EF
constexpr uint16_t CWAI_FF = 0x7610;     // CWAI #$FF
constexpr uint16_t RTI = 0x7700;         // RTI
constexpr uint16_t DMA_READ = 0x7800;    // LDA $3C00; RTS at +3
constexpr uint16_t DMA_RMW = 0x7810;     // ASL $3C00 (read at 5, write at 7); RTS at +3
constexpr uint16_t NOP_STORE = 0x7900;   // NOP; STA $1000 at +2; RTS at +5
constexpr uint16_t LONG_WAIT = 0x7A00;   // one instruction of 80000 cycles, then JMP sentinel
constexpr uint16_t NOWHERE = 0x7F00;     // no routine

const M6809Snapshot* spin_entry = nullptr;
M6809Snapshot spin_entry_state;

uint16_t spin(uint16_t pc) {
  if (pc != SPIN) m6809_bad_entry(pc);
  if (!spin_entry) {
    m6809_state_save(&spin_entry_state);
    spin_entry = &spin_entry_state;
  }
  for (;;) {
    uint16_t next = test_cpu_end(1, SPIN);
    if (next != SPIN) return next;
  }
}

void set_nz(uint32_t value) {
  m6809.n = value >> 7 & 1;
  m6809.z = value == 0;
  m6809.v = 0;
}

template <uint16_t PC, uint16_t ADDRESS>
uint16_t load_then_rts(uint16_t pc) {
  switch (pc) {
    case PC: {
      m6809.a = test_cpu_read(5, ADDRESS);
      set_nz(m6809.a);
      uint16_t next = test_cpu_end(0, PC + 3);
      if (next != PC + 3) return next;
    }
      [[fallthrough]];
    case PC + 3:
      return test_cpu_rts();
    default:
      m6809_bad_entry(pc);
  }
}

uint16_t asl_dma_then_rts(uint16_t pc) {
  switch (pc) {
    case DMA_RMW: {
      uint8_t value = test_cpu_read(5, 0x3C00);
      test_cpu_write(2, 0x3C00, uint8_t(value << 1));
      uint16_t next = test_cpu_end(0, DMA_RMW + 3);
      if (next != DMA_RMW + 3) return next;
    }
      [[fallthrough]];
    case DMA_RMW + 3:
      return test_cpu_rts();
    default:
      m6809_bad_entry(pc);
  }
}

uint16_t andcc_then_rts(uint16_t pc) {
  switch (pc) {
    case ANDCC: {
      m6809.cycles += 3;
      test_unpack_cc(test_pack_cc() & 0xEF);
      m6809_update_limit();
      uint16_t next = test_cpu_end(0, ANDCC + 2);
      if (next != ANDCC + 2) return next;
    }
      [[fallthrough]];
    case ANDCC + 2:
      return test_cpu_rts();
    default:
      m6809_bad_entry(pc);
  }
}

uint16_t handler(uint16_t pc) {
  switch (pc) {
    case HANDLER: {
      uint16_t next = test_cpu_end(2, HANDLER + 2);
      if (next != HANDLER + 2) return next;
    }
      [[fallthrough]];
    case HANDLER + 2:
      return test_cpu_end(4, TEST_SENTINEL_PC);
    default:
      m6809_bad_entry(pc);
  }
}

uint16_t sync_then_rts(uint16_t pc) {
  switch (pc) {
    case SYNC: {
      m6809.cycles += 2;
      m6809_sync();
      uint16_t next = test_cpu_end(0, SYNC + 1);
      if (next != SYNC + 1) return next;
    }
      [[fallthrough]];
    case SYNC + 1:
      return test_cpu_rts();
    default:
      m6809_bad_entry(pc);
  }
}

template <uint16_t PC, uint8_t MASK>
uint16_t cwai(uint16_t pc) {
  if (pc != PC) m6809_bad_entry(pc);
  test_unpack_cc(uint8_t((test_pack_cc() & MASK) | 0x80));
  const uint16_t next = PC + 2;
  const uint8_t bytes[12] = {uint8_t(next),       uint8_t(next >> 8),   uint8_t(m6809.u),
                             uint8_t(m6809.u >> 8), uint8_t(m6809.y),     uint8_t(m6809.y >> 8),
                             uint8_t(m6809.x),     uint8_t(m6809.x >> 8), uint8_t(m6809.dp),
                             uint8_t(m6809.b),     uint8_t(m6809.a),      test_pack_cc()};
  for (int k = 0; k < 12; k++) test_cpu_push(k == 0 ? 5 : 1, bytes[k]);
  m6809_update_limit();
  return m6809_cwai(next);
}

uint16_t rti(uint16_t pc) {
  if (pc != RTI) m6809_bad_entry(pc);
  m6809.fault_pc = RTI;
  uint8_t cc = test_cpu_read(3, uint16_t(m6809.s));
  m6809.s = (m6809.s + 1) & 0xFFFF;
  test_unpack_cc(cc);
  if (!m6809.e) m6809_fault("RTI of a frame without E", m6809.fault_pc);
  // The full pull is not needed by these tests.
  m6809_bad_entry(pc);
}

uint16_t nop_store_then_rts(uint16_t pc) {
  switch (pc) {
    case NOP_STORE: {
      uint16_t next = test_cpu_end(2, NOP_STORE + 2);
      if (next != NOP_STORE + 2) return next;
    }
      [[fallthrough]];
    case NOP_STORE + 2: {
      test_cpu_write(5, 0x1000, uint8_t(m6809.a));
      uint16_t next = test_cpu_end(0, NOP_STORE + 5);
      if (next != NOP_STORE + 5) return next;
    }
      [[fallthrough]];
    case NOP_STORE + 5:
      return test_cpu_rts();
    default:
      m6809_bad_entry(pc);
  }
}

uint16_t long_wait(uint16_t pc) {
  if (pc != LONG_WAIT) m6809_bad_entry(pc);
  return test_cpu_end(80000, TEST_SENTINEL_PC);
}

struct RoutineAt {
  uint16_t pc;
  M6809Routine routine;
};
const RoutineAt ROUTINES[] = {
    {SPIN, spin},
    {LOAD, load_then_rts<LOAD, 0x1000>},
    {LOAD + 3, load_then_rts<LOAD, 0x1000>},
    {ANDCC, andcc_then_rts},
    {ANDCC + 2, andcc_then_rts},
    {HANDLER, handler},
    {HANDLER + 2, handler},
    {SYNC, sync_then_rts},
    {SYNC + 1, sync_then_rts},
    {CWAI_EF, cwai<CWAI_EF, 0xEF>},
    {CWAI_FF, cwai<CWAI_FF, 0xFF>},
    {RTI, rti},
    {DMA_READ, load_then_rts<DMA_READ, 0x3C00>},
    {DMA_READ + 3, load_then_rts<DMA_READ, 0x3C00>},
    {DMA_RMW, asl_dma_then_rts},
    {DMA_RMW + 3, asl_dma_then_rts},
    {NOP_STORE, nop_store_then_rts},
    {NOP_STORE + 2, nop_store_then_rts},
    {NOP_STORE + 5, nop_store_then_rts},
    {LONG_WAIT, long_wait},
};

constexpr uint64_t NEVER = ~uint64_t(0);
constexpr uint64_t BOUNDARY0 = M6809_VBLANK_CYCLE;

class RuntimeTest : public ::testing::Test {
 protected:
  RuntimeTest() {
    rom.set_reset_vector(SPIN);
    rom.set_irq_vector(HANDLER);
  }
  void SetUp() override { start(ACCURACY_MAME); }
  void TearDown() override { bus_trace_end(); }

  // The board reads the vectors through pointers into `rom`: tests may change
  // them before or after a start.
  void start(int32_t accuracy) {
    test_board_start(rom, accuracy);
    for (const RoutineAt& r : ROUTINES) test_add_routine(-1, r.pc, r.routine);
    spin_entry = nullptr;
  }

  std::vector<TestEvent> events_of(TestEventKind kind) const {
    std::vector<TestEvent> out;
    for (const TestEvent& e : test_events)
      if (e.kind == kind) out.push_back(e);
    return out;
  }

  static M6809Snapshot snapshot() {
    M6809Snapshot s;
    m6809_state_save(&s);
    return s;
  }

  TestRomImage rom;
};

TEST_F(RuntimeTest, RunStartsAtResetVectorAndCallsOnFrameAtEachBoundary) {
  ASSERT_EQ(m6809_run(3), 0);
  ASSERT_NE(spin_entry, nullptr);
  EXPECT_EQ(spin_entry->cycles, M6809_RESET_CYCLES);
  EXPECT_EQ(spin_entry->registers[7], 0u);  // e
  EXPECT_EQ(spin_entry->registers[8], 1u);  // f
  EXPECT_EQ(spin_entry->registers[10], 1u);  // i
  auto frames = events_of(TEST_FRAME);
  ASSERT_EQ(frames.size(), 3u);
  for (uint64_t k = 0; k < 3; k++) {
    EXPECT_EQ(frames[k].frame, k);
    EXPECT_EQ(frames[k].cycle, BOUNDARY0 + k * M6809_CYCLES_PER_FRAME);
  }
  // The frame limit ends the run right after the third call; the IRQ stays
  // pending, never taken with I set.
  EXPECT_TRUE(events_of(TEST_IRQ).empty());
  M6809Snapshot s = snapshot();
  EXPECT_EQ(s.frame, 3u);
  EXPECT_EQ(s.irq_pending, 1u);
  EXPECT_EQ(s.frame_boundary, BOUNDARY0 + 3 * M6809_CYCLES_PER_FRAME);
  EXPECT_EQ(m6809.cycles, BOUNDARY0 + 2 * M6809_CYCLES_PER_FRAME);
}

// An access counted exactly at the boundary still belongs to the old frame.
TEST_F(RuntimeTest, AccessAtBoundaryTies) {
  struct Case {
    int offset;            // the LDA's read cycle minus the boundary
    uint8_t value_read;    // 0x11: before on_frame; 0x22: after it
    uint64_t frame_cycle;  // m6809.cycles when on_frame ran
  };
  const Case cases[] = {
      {-1, 0x11, BOUNDARY0 + 2},  // the RTS's first read serves it
      {0, 0x11, BOUNDARY0},       // the end-of-instruction test serves it
      {1, 0x22, BOUNDARY0 + 1},   // served before the read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    start(ACCURACY_MAME);
    main_board.ram[0x1000] = 0x11;
    test_on_frame = [](uint64_t) { main_board.ram[0x1000] = 0x22; };
    m6809.cycles = BOUNDARY0 + c.offset - 5;
    TestRunResult r = test_run_to_sentinel(LOAD);
    ASSERT_TRUE(r.sentinel);
    EXPECT_EQ(m6809.a, c.value_read);
    auto frames = events_of(TEST_FRAME);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].cycle, c.frame_cycle);
  }
}

TEST_F(RuntimeTest, IrqAcceptanceCostsPushesAndOnIrqCycle) {
  rom.set_irq_vector(TEST_SENTINEL_PC);
  start(ACCURACY_MAME);
  m6809.a = 0x12;
  m6809.b = 0x34;
  m6809.dp = 0x56;
  m6809.x = 0x789A;
  m6809.y = 0xBCDE;
  m6809.u = 0xF012;
  test_unpack_cc(0x4B);  // F N V C, I clear
  m6809.cycles = BOUNDARY0 - 2;
  BusTraceScope trace;
  TestRunResult r = test_run_from(TEST_FIXED_ROUTINE);  // a NOP reaches the boundary
  ASSERT_TRUE(r.sentinel);
  const uint64_t t = BOUNDARY0;
  const std::vector<BusAccess> expected = {
      bus_write(t + 4, 0x02FF, 0x02), bus_write(t + 5, 0x02FE, 0x60),   // PC 0x6002
      bus_write(t + 6, 0x02FD, 0x12), bus_write(t + 7, 0x02FC, 0xF0),   // U
      bus_write(t + 8, 0x02FB, 0xDE), bus_write(t + 9, 0x02FA, 0xBC),   // Y
      bus_write(t + 10, 0x02F9, 0x9A), bus_write(t + 11, 0x02F8, 0x78), // X
      bus_write(t + 12, 0x02F7, 0x56), bus_write(t + 13, 0x02F6, 0x34), // DP B
      bus_write(t + 14, 0x02F5, 0x12), bus_write(t + 15, 0x02F4, 0xCB), // A, CC with E
      bus_read(t + 17, 0xFFF8, 0xFF), bus_read(t + 18, 0xFFF9, 0x00),
  };
  EXPECT_EQ(bus_trace, expected) << bus_trace_text(bus_trace);
  EXPECT_EQ(m6809.cycles, t + 19);
  EXPECT_EQ(m6809.s, 0x02F4u);
  EXPECT_EQ(test_pack_cc(), 0xDB);  // E and I set, F unchanged
  ASSERT_EQ(test_events.size(), 2u);
  EXPECT_EQ(test_events[0].kind, TEST_FRAME);
  EXPECT_EQ(test_events[1].kind, TEST_IRQ);
  EXPECT_EQ(test_events[1].pc, 0x6002);
  EXPECT_EQ(test_events[1].cycle, t + 15);
  EXPECT_EQ(snapshot().irq_pending, 0u);
}

// The reset vector and the check of the RAM routine are the runtime's reads of
// the bus: an observer sees them, at the cycle they are made (they count none).
TEST_F(RuntimeTest, ResetVectorAndRamCheckAreReadThroughTheBus) {
  rom.set_reset_vector(TEST_RAM_ROUTINE);
  start(ACCURACY_MAME);
  for (int k = 0; k < 5; k++) main_board.ram[TEST_RAM_ROUTINE + k] = TEST_RAM_CODE[k];
  test_push_word(TEST_SENTINEL_PC);
  BusTraceScope trace;
  ASSERT_EQ(m6809_run(NEVER), 0);
  std::vector<BusAccess> expected = {bus_read(M6809_RESET_CYCLES, 0xFFFE, TEST_RAM_ROUTINE >> 8),
                                     bus_read(M6809_RESET_CYCLES, 0xFFFF, TEST_RAM_ROUTINE & 0xFF)};
  for (uint16_t k = 0; k < 5; k++)
    expected.push_back(bus_read(M6809_RESET_CYCLES, uint16_t(TEST_RAM_ROUTINE + k), TEST_RAM_CODE[k]));
  ASSERT_GE(bus_trace.size(), expected.size()) << bus_trace_text(bus_trace);
  EXPECT_EQ(std::vector<BusAccess>(bus_trace.begin(), bus_trace.begin() + expected.size()), expected)
      << bus_trace_text(bus_trace);
  EXPECT_EQ(m6809.cycles, M6809_RESET_CYCLES + TEST_ROUTINE_CYCLES);
}

// Boundaries passed at once each get their on_frame, in order, and raise one IRQ.
TEST_F(RuntimeTest, SeveralBoundariesAtOnceRaiseOneIrq) {
  m6809.i = 0;
  ASSERT_TRUE(test_run_from(LONG_WAIT).sentinel);
  ASSERT_EQ(test_events.size(), 4u);
  for (uint64_t k = 0; k < 3; k++) {
    EXPECT_EQ(test_events[k].kind, TEST_FRAME);
    EXPECT_EQ(test_events[k].frame, k);
    EXPECT_EQ(test_events[k].cycle, M6809_RESET_CYCLES + 80000);
  }
  EXPECT_EQ(test_events[3].kind, TEST_IRQ);
  EXPECT_EQ(test_events[3].pc, TEST_SENTINEL_PC);
  EXPECT_EQ(snapshot().frame_boundary, BOUNDARY0 + 3 * M6809_CYCLES_PER_FRAME);
}

TEST_F(RuntimeTest, ClearingIWithIrqPendingTakesItAfterThatInstruction) {
  rom.set_irq_vector(TEST_SENTINEL_PC);
  start(ACCURACY_MAME);
  M6809Snapshot s = snapshot();
  s.irq_pending = 1;
  s.registers[10] = 1;  // i
  s.cycles = 1000;
  m6809_state_load(&s);
  EXPECT_EQ(m6809.check_limit, BOUNDARY0);  // masked: no early check
  TestRunResult r = test_run_from(ANDCC);
  ASSERT_TRUE(r.sentinel);
  ASSERT_EQ(test_events.size(), 1u);
  EXPECT_EQ(test_events[0].kind, TEST_IRQ);
  EXPECT_EQ(test_events[0].pc, ANDCC + 2);
  EXPECT_EQ(test_events[0].cycle, 1003u + 15);
  EXPECT_EQ(m6809.cycles, 1003u + 19);
}

// A safe point asked for in on_frame runs at the next instruction end.
TEST_F(RuntimeTest, SafePointRequestedInsideOnFrame) {
  test_on_frame = [](uint64_t) { m6809_request_safe_point(test_safe_point); };
  m6809.i = 0;
  // on_frame before a read inside the LDA: the safe point comes at the end of
  // that instruction, before the IRQ acceptance, with the interrupted PC.
  m6809.cycles = BOUNDARY0 + 1 - 5;
  ASSERT_TRUE(test_run_to_sentinel(LOAD).sentinel);
  ASSERT_EQ(test_events.size(), 3u);
  EXPECT_EQ(test_events[0].kind, TEST_FRAME);
  EXPECT_EQ(test_events[1].kind, TEST_SAFE_POINT);
  EXPECT_EQ(test_events[1].pc, LOAD + 3);
  EXPECT_EQ(test_events[1].cycle, BOUNDARY0 + 1);
  EXPECT_EQ(test_events[2].kind, TEST_IRQ);
  EXPECT_EQ(test_events[2].pc, LOAD + 3);

  // on_frame from the end-of-instruction test: the IRQ is taken first and the
  // safe point runs after the handler's first instruction.
  start(ACCURACY_MAME);
  test_on_frame = [](uint64_t) { m6809_request_safe_point(test_safe_point); };
  m6809.i = 0;
  m6809.cycles = BOUNDARY0 - 2;
  ASSERT_TRUE(test_run_from(TEST_FIXED_ROUTINE).sentinel);
  ASSERT_EQ(test_events.size(), 3u);
  EXPECT_EQ(test_events[0].kind, TEST_FRAME);
  EXPECT_EQ(test_events[1].kind, TEST_IRQ);
  EXPECT_EQ(test_events[1].pc, TEST_FIXED_ROUTINE + 2);
  EXPECT_EQ(test_events[2].kind, TEST_SAFE_POINT);
  EXPECT_EQ(test_events[2].pc, HANDLER + 2);
  EXPECT_EQ(test_events[2].cycle, BOUNDARY0 + 19 + 2);
}

TEST_F(RuntimeTest, SafePointRunsOnceWithTheNextPc) {
  rom.set_reset_vector(TEST_FIXED_ROUTINE);
  test_push_word(TEST_SENTINEL_PC);
  m6809_request_safe_point(test_safe_point);
  EXPECT_EQ(m6809.check_limit, 0u);
  ASSERT_EQ(m6809_run(NEVER), 0);
  ASSERT_EQ(test_events.size(), 1u);
  EXPECT_EQ(test_events[0].pc, TEST_FIXED_ROUTINE + 2);
  EXPECT_EQ(test_events[0].cycle, M6809_RESET_CYCLES + 2);
  EXPECT_EQ(m6809.check_limit, BOUNDARY0);
}

TEST_F(RuntimeTest, StopAfterFrameEndsTheRunWhenOnFrameReturns) {
  static uint64_t limit;
  test_on_frame = [](uint64_t) { limit = m6809_stop_after_frame(); };
  m6809.i = 0;
  m6809.a = 0x5A;
  m6809.cycles = BOUNDARY0 - 2;
  TestRunResult r = test_run_to_sentinel(NOP_STORE);
  EXPECT_EQ(r.result, 0);
  EXPECT_FALSE(r.sentinel);
  EXPECT_EQ(limit, 1u);
  // Nothing of the next frame ran: no IRQ, not the STA after the NOP.
  EXPECT_EQ(main_board.ram[0x1000], 0);
  EXPECT_EQ(m6809.cycles, BOUNDARY0);
  ASSERT_EQ(test_events.size(), 1u);
  EXPECT_EQ(test_events[0].kind, TEST_FRAME);
  M6809Snapshot s = snapshot();
  EXPECT_EQ(s.frame, 1u);
  EXPECT_EQ(s.irq_pending, 1u);
  EXPECT_EQ(m6809.check_limit, 0u);  // the IRQ is due when the run resumes
}

// Work asked for at the frame a run ends on (a state saved at a screenshot's
// frame) is done at the next instruction boundary, and then the run ends.
TEST_F(RuntimeTest, SafePointAskedAtTheLastFrameRunsBeforeTheRunEnds) {
  test_on_frame = [](uint64_t) {
    m6809_stop_after_frame();
    m6809_request_safe_point(test_safe_point);
  };
  m6809.i = 0;
  m6809.cycles = BOUNDARY0 + 1 - 5;  // on_frame from inside the LDA's read
  TestRunResult r = test_run_to_sentinel(LOAD);
  EXPECT_EQ(r.result, 0);
  EXPECT_FALSE(r.sentinel);
  ASSERT_EQ(test_events.size(), 2u);
  EXPECT_EQ(test_events[0].kind, TEST_FRAME);
  EXPECT_EQ(test_events[1].kind, TEST_SAFE_POINT);
  EXPECT_EQ(test_events[1].pc, LOAD + 3);
  EXPECT_EQ(test_events[1].cycle, BOUNDARY0 + 1);
  EXPECT_EQ(snapshot().frame, 1u);  // the IRQ was not taken and nothing of frame 1 ran
  EXPECT_EQ(snapshot().irq_pending, 1u);
}

TEST_F(RuntimeTest, SyncWaitsForTheBoundaryUnlessAnIrqIsPending) {
  struct Case {
    const char* name;
    uint32_t i;
    uint32_t pending;
    size_t frames;
    uint64_t after_sync;  // cycles after the SYNC instruction
    bool irq;
  };
  const Case cases[] = {
      {"waits, masked", 1, 0, 1, BOUNDARY0 + 1, false},
      {"pending masked IRQ ends it at once", 1, 1, 0, 1003, false},
      {"waits, then takes the IRQ", 0, 0, 1, BOUNDARY0 + 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(ACCURACY_MAME);
    M6809Snapshot s = snapshot();
    s.cycles = 1000;
    s.irq_pending = c.pending;
    s.registers[10] = c.i;
    s.registers[6] = TEST_STACK;
    m6809_state_load(&s);
    rom.set_irq_vector(TEST_SENTINEL_PC);
    ASSERT_TRUE(test_run_to_sentinel(SYNC).sentinel);
    EXPECT_EQ(events_of(TEST_FRAME).size(), c.frames);
    auto irqs = events_of(TEST_IRQ);
    if (c.irq) {
      ASSERT_EQ(irqs.size(), 1u);
      EXPECT_EQ(irqs[0].pc, SYNC + 1);
      EXPECT_EQ(irqs[0].cycle, c.after_sync + 15);
    } else {
      EXPECT_TRUE(irqs.empty());
      EXPECT_EQ(m6809.cycles, c.after_sync + 5);  // then the RTS
    }
    rom.set_irq_vector(HANDLER);
  }
}

TEST_F(RuntimeTest, CwaiWaitsForTheBoundaryAndReadsTheVector) {
  rom.set_irq_vector(TEST_SENTINEL_PC);
  start(ACCURACY_MAME);
  m6809.cycles = 1000;
  BusTraceScope trace;
  ASSERT_TRUE(test_run_from(CWAI_EF).sentinel);
  ASSERT_EQ(bus_trace.size(), 14u);
  EXPECT_EQ(bus_trace[0], bus_write(1005, 0x02FF, 0x02));
  EXPECT_EQ(bus_trace[11], bus_write(1016, 0x02F4, 0xC0));  // CC: E set, F kept, I cleared by the mask
  EXPECT_EQ(bus_trace[12], bus_read(BOUNDARY0 + 2, 0xFFF8, 0xFF));
  EXPECT_EQ(bus_trace[13], bus_read(BOUNDARY0 + 3, 0xFFF9, 0x00));
  EXPECT_EQ(m6809.cycles, BOUNDARY0 + 4);
  ASSERT_EQ(test_events.size(), 2u);
  EXPECT_EQ(test_events[0].kind, TEST_FRAME);
  EXPECT_EQ(test_events[1].kind, TEST_IRQ);
  EXPECT_EQ(test_events[1].pc, CWAI_EF + 2);
  EXPECT_EQ(test_events[1].cycle, BOUNDARY0);
  EXPECT_EQ(m6809.i, 1u);
  EXPECT_EQ(snapshot().irq_pending, 0u);
}

// A board-mode DMA on the visible lines halts the CPU past the boundary; the
// boundary is served at the instruction's next access or at its end.
TEST_F(RuntimeTest, DmaHaltPastTheBoundary) {
  struct Case {
    uint16_t routine;
    uint64_t access;       // cycle of the read of 0x3C00
    uint64_t frame_cycle;  // 0: no boundary passed
    uint64_t end;          // cycles after the RTS
    uint32_t dmas;
  };
  const Case cases[] = {
      {DMA_READ, 1535, 0, 1535 + 194 + 5, 1},
      {DMA_READ, 1536, BOUNDARY0 + 194, BOUNDARY0 + 194 + 5, 1},
      {DMA_READ, BOUNDARY0, BOUNDARY0 + 194, BOUNDARY0 + 194 + 5, 1},
      // The halt of the read ends at 23234; the write at +2 serves the
      // boundary first and starts a second DMA outside the visible lines.
      {DMA_RMW, 1536, BOUNDARY0 + 196, BOUNDARY0 + 196 + 194 + 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.routine << " at " << c.access);
    start(ACCURACY_BOARD);
    m6809.cycles = c.access - 5;
    BusTraceScope trace;
    ASSERT_TRUE(test_run_to_sentinel(c.routine).sentinel);
    ASSERT_GE(bus_trace.size(), 3u);
    EXPECT_EQ(bus_trace[2], bus_read(c.access, 0x3C00, 0));  // after the sentinel's push
    auto frames = events_of(TEST_FRAME);
    if (c.frame_cycle) {
      ASSERT_EQ(frames.size(), 1u);
      EXPECT_EQ(frames[0].cycle, c.frame_cycle);
    } else {
      EXPECT_TRUE(frames.empty());
    }
    EXPECT_EQ(m6809.cycles, c.end);
    EXPECT_EQ(main_board.dma_count, c.dmas);
  }
}

TEST_F(RuntimeTest, RestartInsideOnFrameResumesFromTheLoadedStateAndUnwinds) {
  static M6809Snapshot saved;
  static int destroyed;
  destroyed = 0;
  test_push_word(TEST_SENTINEL_PC);
  m6809.cycles = 100;
  m6809_state_save(&saved);
  m6809.cycles = 4;
  test_on_frame = [](uint64_t) {
    struct Owner {
      std::string held = std::string(100, 'x');
      ~Owner() { destroyed++; }
    } owner;
    m6809_state_load(&saved);
    m6809_restart_at(TEST_FIXED_ROUTINE);
  };
  TestRunResult r = test_run_from(SPIN);
  ASSERT_TRUE(r.sentinel);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(m6809.cycles, 100 + TEST_ROUTINE_CYCLES);
  EXPECT_EQ(events_of(TEST_FRAME).size(), 1u);
}

TEST_F(RuntimeTest, RestartServesDueBoundaryAndPendingIrqFirst) {
  struct Case {
    uint32_t i;
    uint64_t cycles;
    size_t frames;
    bool irq;
  };
  const Case cases[] = {
      {0, 500, 0, true},              // pending unmasked IRQ: taken at once
      {1, BOUNDARY0 + 10, 1, false},  // boundary due: served, then the routine
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cycles);
    rom.set_irq_vector(TEST_SENTINEL_PC);
    rom.set_reset_vector(NOWHERE);  // must not be read
    start(ACCURACY_MAME);
    test_push_word(TEST_SENTINEL_PC);
    M6809Snapshot s = snapshot();
    s.registers[10] = c.i;
    s.irq_pending = 1;
    s.cycles = c.cycles;
    s.frame = 7;
    m6809_state_load(&s);
    m6809_restart_at(TEST_FIXED_ROUTINE);
    ASSERT_EQ(m6809_run(NEVER), 0);
    auto frames = events_of(TEST_FRAME);
    ASSERT_EQ(frames.size(), c.frames);
    if (c.frames) {
      EXPECT_EQ(frames[0].frame, 7u);
    }
    auto irqs = events_of(TEST_IRQ);
    ASSERT_EQ(irqs.size(), c.irq ? 1u : 0u);
    if (c.irq) {
      EXPECT_EQ(irqs[0].pc, TEST_FIXED_ROUTINE);
      EXPECT_EQ(irqs[0].cycle, c.cycles + 15);
      EXPECT_EQ(m6809.cycles, c.cycles + 19);
    } else {
      EXPECT_EQ(m6809.cycles, c.cycles + TEST_ROUTINE_CYCLES);
    }
  }
}

TEST_F(RuntimeTest, SnapshotRoundTripAndCheckLimitRule) {
  static_assert(offsetof(M6809Snapshot, cycles) == 64);
  static_assert(offsetof(M6809Snapshot, irq_pending) == 72);
  static_assert(offsetof(M6809Snapshot, frame) == 80);
  static_assert(offsetof(M6809Snapshot, frame_boundary) == 88);
  M6809Snapshot s{};
  for (uint32_t k = 0; k < 7; k++) s.registers[k] = 0x1111 * (k + 1);
  for (uint32_t k = 7; k < 15; k++) s.registers[k] = k & 1;
  s.registers[10] = 0;  // i
  s.cycles = 123456;
  s.irq_pending = 1;
  s.frame = 4;
  s.frame_boundary = BOUNDARY0 + 5 * M6809_CYCLES_PER_FRAME;
  m6809_request_safe_point(test_safe_point);
  m6809_state_load(&s);
  EXPECT_EQ(m6809.check_limit, 0u);  // pending and unmasked
  M6809Snapshot back = snapshot();
  EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
  s.registers[10] = 1;
  m6809_state_load(&s);
  EXPECT_EQ(m6809.check_limit, s.frame_boundary);  // masked, and the safe point was cleared
}

struct FaultCase {
  const char* name;
  void (*setup)(TestRomImage& rom);
  uint16_t entry;       // 0: from the reset vector
  const char* message;
  uint16_t pc;
};

const char* const NO_ROUTINE = "an address the static analysis did not find";

const FaultCase FAULTS[] = {
    {"PC with no routine", nullptr, NOWHERE, NO_ROUTINE, NOWHERE},
    {"window PC in a bank without code", [](TestRomImage&) { main_board.rom_bank = 2; },
     TEST_BANK3_ROUTINE, NO_ROUTINE, TEST_BANK3_ROUTINE},
    {"window PC with a damaged bank", [](TestRomImage&) { main_board.rom_bank = 5; },
     TEST_BANK3_ROUTINE, NO_ROUTINE, TEST_BANK3_ROUTINE},
    {"reset vector where nothing is translated", [](TestRomImage& rom) { rom.set_reset_vector(0x7F10); },
     0, NO_ROUTINE, 0x7F10},
    {"RAM that differs from the check table",
     [](TestRomImage&) {
       for (int k = 0; k < 5; k++) main_board.ram[0x1A00 + k] = TEST_RAM_CODE[k];
       main_board.ram[0x1A03] ^= 1;
     },
     TEST_RAM_ROUTINE, "code in RAM that is not what the translation was made from", TEST_RAM_ROUTINE},
    // The dispatch table sends 0x6001 to the routine whose NOP covers it.
    {"routine entered inside an instruction",
     [](TestRomImage&) { m6809_dispatch[TEST_FIXED_ROUTINE + 1] = m6809_dispatch[TEST_FIXED_ROUTINE]; },
     TEST_FIXED_ROUTINE + 1,
     "not an instruction the translation has", TEST_FIXED_ROUTINE + 1},
    {"CWAI leaving I set", [](TestRomImage&) { m6809.i = 1; }, CWAI_FF, "CWAI with the IRQ masked",
     CWAI_FF + 2},
    {"RTI of a frame without E", [](TestRomImage&) { main_board.ram[TEST_STACK] = 0x00; }, RTI,
     "RTI of a frame without E", RTI},
};

TEST_F(RuntimeTest, EveryFaultEndsTheRunWithItsMessage) {
  for (const FaultCase& f : FAULTS) {
    SCOPED_TRACE(f.name);
    TestRomImage image;
    image.set_reset_vector(SPIN);
    test_board_start(image);
    for (const RoutineAt& r : ROUTINES) test_add_routine(-1, r.pc, r.routine);
    if (f.setup) f.setup(image);
    int result = f.entry ? test_run_from(f.entry).result : m6809_run(NEVER);
    EXPECT_EQ(result, -1);
    ASSERT_EQ(test_events.size(), 1u);
    EXPECT_EQ(test_events[0].kind, TEST_FAULT);
    EXPECT_EQ(test_events[0].message, f.message);
    EXPECT_EQ(test_events[0].pc, f.pc);

    // Nothing else broke: the next board start runs normally.
    test_board_start(image);
    EXPECT_TRUE(test_run_to_sentinel(TEST_FIXED_ROUTINE).sentinel);
  }
}

TEST_F(RuntimeTest, MatchingRamRoutineAndBank3RoutineRun) {
  for (int k = 0; k < 5; k++) main_board.ram[0x1A00 + k] = TEST_RAM_CODE[k];
  ASSERT_TRUE(test_run_to_sentinel(TEST_RAM_ROUTINE).sentinel);
  EXPECT_EQ(m6809.cycles, M6809_RESET_CYCLES + TEST_ROUTINE_CYCLES);
  main_board.rom_bank = 3;
  ASSERT_TRUE(test_run_to_sentinel(TEST_BANK3_ROUTINE + 2).sentinel);
}

TEST_F(RuntimeTest, FaultWithoutCallbackWritesTheStderrLine) {
  TestRomImage image;
  test_board_start(image, ACCURACY_MAME, nullptr);
  main_board.rom_bank = 3;
  testing::internal::CaptureStderr();
  int result = test_run_from(NOWHERE).result;
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, -1);
  EXPECT_EQ(err, "m6809: an address the static analysis did not find at 7F00 (bank 3, cycle 4)\n");
}

}  // namespace

}  // namespace tests::m6809_runtime_test
