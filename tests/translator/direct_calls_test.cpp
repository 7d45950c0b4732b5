// Calls that the translated code makes from routine to routine without the
// dispatcher (direct_calls.lst): each case run with the plain paths (every
// transfer through the dispatcher) and with the fast paths must give the same
// registers, cycles, memory, bus accesses and runtime events.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/board.h"
#include "board/m6809.h"
#include "tests/support/bus_trace.h"
#include "tests/support/cpu_harness.h"
#include "tests/support/rom_image.h"

namespace {

struct Case {
  const char* name;
  uint16_t entry;
  uint64_t start;  // the cycle the run starts at
  bool stub_back;  // the return point 0x7503 is a stand-in routine
};

const Case CASES[] = {
    {"nested deeper than the native calls", 0x7000, 1000, false},
    {"callee drops its return address", 0x7300, 1000, false},
    {"callee jumps on and is interrupted", 0x7400, M6809_VBLANK_CYCLE - 100, false},
    {"return point replaced in the dispatch table", 0x7500, 1000, true},
};

int stub_runs = 0;

uint16_t stub(uint16_t) {
  ++stub_runs;
  return TEST_SENTINEL_PC;
}

struct Outcome {
  TestRunResult run;
  M6809Snapshot cpu;
  std::vector<uint8_t> ram;
  std::vector<BusAccess> trace;
  std::vector<TestEvent> events;
  int stub_runs;
};

Outcome run_case(const Case& c, int32_t fast) {
  TestRomImage rom;
  rom.set_irq_vector(0x74C0);
  rom.put_word(0x7600, 0x7440);  // chain_table: chain_first
  board_fast_paths = fast;
  test_board_start(rom);
  if (c.stub_back) test_add_routine(-1, 0x7503, stub);
  stub_runs = 0;
  m6809.cycles = c.start;
  Outcome o;
  {
    BusTraceScope scope;
    o.run = test_run_from(c.entry);
  }
  board_fast_paths = 1;
  m6809_state_save(&o.cpu);
  o.ram.assign(main_board.ram, main_board.ram + sizeof main_board.ram);
  o.trace = bus_trace;
  o.events = test_events;
  o.stub_runs = stub_runs;
  return o;
}

class DirectCalls : public ::testing::TestWithParam<Case> {};

TEST_P(DirectCalls, SameAsThroughTheDispatcher) {
  const Case& c = GetParam();
  const Outcome plain = run_case(c, 0);
  const Outcome fast = run_case(c, 1);
  ASSERT_TRUE(plain.run.sentinel);
  ASSERT_TRUE(fast.run.sentinel);
  EXPECT_EQ(fast.run.cycles, plain.run.cycles);
  EXPECT_EQ(std::memcmp(&fast.cpu, &plain.cpu, sizeof plain.cpu), 0);
  EXPECT_EQ(fast.ram, plain.ram);
  EXPECT_EQ(fast.trace, plain.trace);
  ASSERT_EQ(fast.events.size(), plain.events.size());
  for (size_t k = 0; k < plain.events.size(); ++k) {
    EXPECT_EQ(fast.events[k].kind, plain.events[k].kind);
    EXPECT_EQ(fast.events[k].pc, plain.events[k].pc);
    EXPECT_EQ(fast.events[k].cycle, plain.events[k].cycle);
  }
  EXPECT_EQ(fast.stub_runs, plain.stub_runs);
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectCalls, ::testing::ValuesIn(CASES), [](const auto& p) {
  std::string s = p.param.name;
  for (char& ch : s)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
});

// What each case does, so that the comparison above compares something.
TEST(DirectCalls, CasesEndAsTheProgramSays) {
  const Outcome nest = run_case(CASES[0], 1);
  EXPECT_EQ(nest.cpu.registers[0], 119u);  // one INCA after each of the 119 inner calls
  EXPECT_EQ(nest.cpu.registers[1], 119u);
  EXPECT_EQ(nest.cpu.registers[6], TEST_STACK);
  const Outcome drop = run_case(CASES[1], 1);
  EXPECT_EQ(drop.cpu.registers[0], 0u);
  EXPECT_EQ(drop.cpu.registers[1], 0x22u);
  const Outcome chain = run_case(CASES[2], 1);
  EXPECT_EQ(chain.cpu.registers[0], 0x33u);
  EXPECT_EQ(chain.cpu.registers[1], 0x44u);
  EXPECT_EQ(chain.ram[0x20], 1u);  // the interrupt was taken inside the call
  const Outcome back = run_case(CASES[3], 1);
  EXPECT_EQ(back.stub_runs, 1);
  EXPECT_EQ(back.cpu.registers[0], 0u);
}

}  // namespace
