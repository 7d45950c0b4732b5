// The sound-CPU runtime on translated test programs: interrupt acceptance and
// the EI delay, HALT, the timed event, catch-up targets, the idle loop's
// skipped passes, reset, faults and the snapshot.
#include <gtest/gtest.h>

#include <cstring>

#include "board/board.h"
#include "tests/sound/sound_test_support.h"

namespace {

constexpr uint64_t START = 1000;

uint16_t ram_word(uint16_t address) {
  return static_cast<uint16_t>(sound_board.ram[address - 0xC000] | sound_board.ram[address - 0xC000 + 1] << 8);
}

struct MidInstructionCase {
  const char* name;
  uint16_t pc;
  uint32_t cycles;  // of the instruction that runs when the interrupt becomes due
  uint16_t pushed;  // the next PC of that instruction
  uint16_t sp;      // after acceptance
};

// An interrupt due in the middle of an instruction is taken after it, with its next PC pushed.
TEST(Z80Runtime, InterruptDueMidInstructionIsTakenAfterItWithTheNextPcPushed) {
  const MidInstructionCase cases[] = {
      {"taken JR pushes its target", z80_label_jr_site, 12, z80_label_jr_target, 0xC7FE},
      {"CALL pushes the called address", z80_label_call_site, 17, z80_label_call_target, 0xC7FC},
  };
  for (const MidInstructionCase& c : cases) {
    SCOPED_TRACE(c.name);
    sound_test_reset(0);
    sound_test_start_at(c.pc, START);
    z80.iff1 = z80.iff2 = 1;
    z80_set_timer(START + 5, sound_irq_timer);
    ASSERT_EQ(0, z80_run_until(START + c.cycles + 1));
    EXPECT_EQ(Z80_IRQ_ENTRY, z80.pc);
    EXPECT_EQ(START + c.cycles + Z80_IRQ_CYCLES, z80.cycles);
    EXPECT_EQ(c.sp, z80.sp);
    EXPECT_EQ(c.pushed, ram_word(c.sp));
    EXPECT_EQ(0u, z80_irq_line());
    EXPECT_EQ(0u, z80.iff1);
    // The push goes through the bus: high byte at SP-1 after 7 T states, low byte 3 later.
    ASSERT_GE(bus_trace.size(), 2u);
    const SoundBusAccess& hi = bus_trace[bus_trace.size() - 2];
    const SoundBusAccess& lo = bus_trace[bus_trace.size() - 1];
    EXPECT_EQ((SoundBusAccess{static_cast<uint16_t>(c.sp + 1), static_cast<uint8_t>(c.pushed >> 8), 1,
                         START + c.cycles + 7}),
              hi);
    EXPECT_EQ((SoundBusAccess{c.sp, static_cast<uint8_t>(c.pushed), 1, START + c.cycles + 10}), lo);
  }
}

// EI; RET with an interrupt already pending: the RET runs first and its target is pushed,
// also when a catch-up ends right after the EI.
TEST(Z80Runtime, EiLetsExactlyOneMoreInstructionRunBeforeThePendingInterrupt) {
  for (bool split : {false, true}) {
    SCOPED_TRACE(split ? "catch-up ends after the EI" : "one catch-up");
    sound_test_reset(0);
    sound_test_start_at(z80_label_ei_ret, START);
    z80.sp = 0xC7F0;
    sound_board.ram[0x7F0] = z80_label_spin & 0xFF;
    sound_board.ram[0x7F1] = z80_label_spin >> 8;
    z80_set_irq(1);
    if (split) {
      ASSERT_EQ(0, z80_run_until(START + 1));
      EXPECT_EQ(START + 4, z80.cycles);
      EXPECT_EQ(1u, z80.ei_delay);
      EXPECT_EQ(z80_label_ei_ret + 1, z80.pc);
    }
    ASSERT_EQ(0, z80_run_until(START + 4 + 10 + 1));
    EXPECT_EQ(Z80_IRQ_ENTRY, z80.pc);
    EXPECT_EQ(START + 4 + 10 + Z80_IRQ_CYCLES, z80.cycles);
    EXPECT_EQ(z80_label_spin, ram_word(0xC7F0));
    EXPECT_EQ(0xC7F0u, z80.sp);
  }
}

// An EI that is the last instruction of its routine: the instruction after it
// lies in another routine (INC B) and still runs before the pending interrupt,
// whose return address is the PC after that INC B.
TEST(Z80Runtime, EiEndingItsRoutineLetsTheNextRoutinesFirstInstructionRun) {
  sound_test_reset(0);
  sound_test_start_at(z80_label_ei_last, START);
  z80.sp = 0xC7F0;
  z80.bc = 0x0500;
  z80_set_irq(1);
  ASSERT_EQ(0, z80_run_until(START + 4 + 4 + 1));
  EXPECT_EQ(Z80_IRQ_ENTRY, z80.pc);
  EXPECT_EQ(0x0600u, z80.bc);
  EXPECT_EQ(z80_label_after_ei_last + 1, ram_word(0xC7EE));
  EXPECT_EQ(0xC7EEu, z80.sp);
  EXPECT_EQ(START + 4 + 4 + Z80_IRQ_CYCLES, z80.cycles);
}

// An interrupt raised while interrupts are disabled waits for the EI.
TEST(Z80Runtime, InterruptWaitsWhileDisabled) {
  sound_test_reset(0);
  sound_test_start_at(z80_label_di_spin, START);
  z80_set_irq(1);
  ASSERT_EQ(0, z80_run_until(START + 500));
  EXPECT_EQ(1u, z80_irq_line());
  EXPECT_TRUE(bus_trace.empty());
}

// Two timer events before the CPU accepts give one interrupt: the line is a level.
TEST(Z80Runtime, TwoTimerEventsBeforeAcceptanceGiveOneInterrupt) {
  sound_test_reset(0);
  sound_test_start_at(z80_label_di_spin, START);
  z80_set_timer(START + 100, sound_irq_timer);
  ASSERT_EQ(0, z80_run_until(START + 100 + SOUND_IRQ_PERIOD + 100));
  EXPECT_EQ(1u, z80_irq_line());
  z80.pc = z80_label_idle;  // EI; JR: the handler returns with interrupts off, to the EI
  ASSERT_EQ(0, z80_run_until(START + 100 + 2 * SOUND_IRQ_PERIOD - 100));
  EXPECT_EQ(1, sound_board.ram[0]);
  ASSERT_EQ(0, z80_run_until(START + 100 + 2 * SOUND_IRQ_PERIOD + 100));
  EXPECT_EQ(2, sound_board.ram[0]);
}

// An idle loop whose passes are skipped takes every interrupt at the T state
// and with the pushed PC that running it pass by pass gives, and stops every
// catch-up at the same T state, for timer phases and catch-up targets that
// fall on every T state of a pass: the bus traces (the handler's pushes and
// counts with their T states) and the clock after each catch-up agree.
TEST(Z80Runtime, SkippedIdlePassesTakeInterruptsWhereRunningThemDoes) {
  struct Run {
    std::vector<SoundBusAccess> trace;
    std::vector<uint64_t> ends;
    uint64_t skipped;
  };
  auto run = [](int32_t fast, uint64_t phase, uint64_t chunk) {
    board_fast_paths = fast;
    sound_test_reset(0);
    sound_test_start_at(z80_label_idle_marked, START);
    z80_set_timer(START + phase, sound_irq_timer);
    Run r;
    for (uint64_t t = START + chunk; t < START + 3 * SOUND_IRQ_PERIOD; t += chunk) {
      EXPECT_EQ(0, z80_run_until(t));
      r.ends.push_back(z80.cycles);
    }
    r.trace = bus_trace;
    r.skipped = z80_idle_skipped();
    board_fast_paths = 1;
    return r;
  };
  for (uint64_t phase = 1; phase <= 17; phase++) {
    for (uint64_t chunk : {uint64_t{37}, uint64_t{1000} + phase, uint64_t{SOUND_IRQ_PERIOD}}) {
      SCOPED_TRACE(testing::Message() << "timer phase " << phase << ", catch-ups of " << chunk);
      const Run plain = run(0, phase, chunk);
      const Run fast = run(1, phase, chunk);
      EXPECT_EQ(plain.skipped, 0u);
      if (chunk > 37) {
        EXPECT_GT(fast.skipped, SOUND_IRQ_PERIOD);
      }
      EXPECT_EQ(plain.ends, fast.ends);
      ASSERT_EQ(plain.trace.size(), fast.trace.size());
      EXPECT_GE(plain.trace.size(), 6u);  // a push pair and a count per interrupt
      for (size_t k = 0; k < plain.trace.size(); k++) ASSERT_EQ(plain.trace[k], fast.trace[k]) << "access " << k;
    }
  }
}

// A halted CPU steps 4 T states at a time; the interrupt pushes the address after the HALT.
TEST(Z80Runtime, InterruptEndsHaltAndReturnsPastIt) {
  sound_test_reset(0);
  sound_test_start_at(z80_label_halt_wait, START);
  z80_set_timer(START + 50, sound_irq_timer);
  ASSERT_EQ(0, z80_run_until(START + 30));
  EXPECT_EQ(1u, z80.halted);
  EXPECT_EQ(START + 32, z80.cycles);  // EI 4, HALT 4, then steps of 4
  ASSERT_EQ(0, z80_run_until(START + 60));
  EXPECT_EQ(0u, z80.halted);
  EXPECT_EQ(Z80_IRQ_ENTRY, z80.pc);
  EXPECT_EQ(START + 52 + Z80_IRQ_CYCLES, z80.cycles);
  EXPECT_EQ(z80_label_after_halt, ram_word(0xC7FE));
}

// A catch-up to a time at or before `cycles` runs nothing.
TEST(Z80Runtime, CatchUpToThePastRunsNothing) {
  sound_test_reset(0);
  sound_test_start_at(z80_label_latch_echo, START);
  for (uint64_t t : {START, START - 1, uint64_t{0}}) {
    EXPECT_EQ(0, z80_run_until(t));
    EXPECT_EQ(START, z80.cycles);
    EXPECT_EQ(z80_label_latch_echo, z80.pc);
  }
  EXPECT_TRUE(bus_trace.empty());
}

// Reset keeps a later clock, the interrupt request, SP and the interrupt mode.
TEST(Z80Runtime, ResetAtAnEarlierTimeKeepsTheClockAndThePendingRequest) {
  sound_test_reset(0);
  sound_test_start_at(z80_label_spin, START);
  z80.im = 1;
  z80.sp = 0xC7A0;
  z80.iff1 = z80.iff2 = 1;
  z80.halted = 1;
  z80_set_irq(1);
  z80_reset_at(START - 10);
  EXPECT_EQ(START, z80.cycles);
  EXPECT_EQ(0u, z80.pc);
  EXPECT_EQ(0u, z80.iff1 | z80.iff2 | z80.halted | z80.ei_delay);
  EXPECT_EQ(1u, z80_irq_line());
  EXPECT_EQ(1u, z80.im);
  EXPECT_EQ(0xC7A0u, z80.sp);
}

struct FaultCase {
  const char* name;
  uint16_t pc;
  bool misdirected;  // the slot names a routine that does not hold the PC
  const char* line;
};

// Faults print one line and end the catch-up with -1; the resume PC stays where it began.
TEST(Z80Runtime, FaultsReportTheirLineAndKeepTheResumePc) {
  const FaultCase cases[] = {
      {"no routine for the PC", z80_label_wild_jump, false,
       "z80: an address the sound program's static analysis did not find at 7000 (cycle 1010)\n"},
      {"routine entered where it holds nothing", 0x0102, true,
       "z80: not an instruction the sound translation has at 0102 (cycle 1000)\n"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    sound_test_reset(0);
    sound_test_start_at(c.pc, START);
    if (c.misdirected) z80_dispatch[c.pc] = z80_dispatch[z80_label_idle];
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, z80_run_until(START + 100));
    EXPECT_EQ(c.line, testing::internal::GetCapturedStderr());
    EXPECT_EQ(c.pc, z80.pc);
  }
}

// The snapshot is the block from bc to cycles, the IRQ line and the timer's due time,
// at their offsets; loading it back restores the CPU mid-flight.
TEST(Z80Runtime, SnapshotRoundTripsAndKeepsItsLayout) {
  sound_test_reset(0);
  sound_test_start_at(z80_label_ei_ret, START);
  z80.bc = 0x1234;
  z80.a_alt = 0x56;
  z80_set_timer(START + 777, sound_irq_timer);
  z80_set_irq(1);
  ASSERT_EQ(0, z80_run_until(START + 1));  // stops inside the EI delay
  Z80Snapshot snap;
  z80_state_save(&snap);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&snap);
  uint32_t u32;
  uint64_t u64;
  std::memcpy(&u32, b + 0, 4);
  EXPECT_EQ(0x1234u, u32);
  std::memcpy(&u32, b + 40, 4);
  EXPECT_EQ(0x56u, u32);
  std::memcpy(&u32, b + 104, 4);
  EXPECT_EQ(1u, u32);  // ei_delay
  EXPECT_EQ(z80_label_ei_ret + 1, b[116] | b[117] << 8);
  std::memcpy(&u64, b + 120, 8);
  EXPECT_EQ(START + 4, u64);
  std::memcpy(&u32, b + 128, 4);
  EXPECT_EQ(1u, u32);
  std::memcpy(&u64, b + 136, 8);
  EXPECT_EQ(START + 777, u64);

  sound_test_reset(0);
  z80_state_load(&snap);
  z80_set_timer(START + 777, sound_irq_timer);
  sound_board.held = 0;
  Z80Snapshot again;
  z80_state_save(&again);
  EXPECT_EQ(0, std::memcmp(&snap, &again, sizeof snap));
  // The EI delay is still open: one instruction (the RET) runs before the interrupt.
  sound_board.ram[0x7FE] = z80_label_spin & 0xFF;
  sound_board.ram[0x7FF] = z80_label_spin >> 8;
  z80.sp = 0xC7FE;
  ASSERT_EQ(0, z80_run_until(START + 15));
  EXPECT_EQ(Z80_IRQ_ENTRY, z80.pc);
  EXPECT_EQ(z80_label_spin, ram_word(0xC7FE));
}

// A CALL or RST whose return address is a table pointer or is discarded has no entry there.
TEST(Z80Runtime, TableJumpAndDiscardedReturnAddressHaveNoEntries) {
  sound_test_reset(0);
  for (uint16_t pc : {uint16_t(z80_label_table_jump + 1), uint16_t(z80_label_discarded_call + 3)}) {
    EXPECT_EQ(nullptr, z80_dispatch[pc]) << pc;
  }
  for (int index = 0; index < 2; index++) {
    sound_test_reset(0);
    sound_test_start_at(z80_label_table_jump, START);
    z80.a = static_cast<uint32_t>(index);
    ASSERT_EQ(0, z80_run_until(START + 1000));
    EXPECT_EQ(SENTINEL_PC, z80.pc);
    EXPECT_EQ(0x10u + index, z80.bc >> 8);
    EXPECT_EQ(0xC800u, z80.sp);
  }
  sound_test_reset(0);
  sound_test_start_at(z80_label_discarded_call, START);
  ASSERT_EQ(0, z80_run_until(START + 1000));
  EXPECT_EQ(SENTINEL_PC, z80.pc);
  EXPECT_EQ(z80_label_discarded_call + 3, z80.de);
}

}  // namespace
