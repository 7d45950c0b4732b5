// Shared by the tests of the ends of a turn and of a game (the lost life, the
// continue, the player's hit and loss, the final area's roads): a board on
// the fixture ROM set's tables, stand-ins registered from one table that log
// their calls, and a step run to the sentinel once a frame.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "tests/translated/region6000_support.h"

// What the stand-ins saw, in call order, by the names they were given.
inline std::vector<std::string> turn_end_calls;
inline std::map<uint16_t, std::string> turn_end_names;

// A stand-in that only logs its name.
inline uint16_t turn_end_record(uint16_t pc) {
  turn_end_calls.push_back(turn_end_names[pc]);
  return test_cpu_rts();
}

struct TurnEndStandIn {
  uint16_t pc;
  const char* what;
  M6809Routine routine = turn_end_record;
};

class TurnEndFixture : public Region6000Fixture {
 protected:
  void SetUp() override {
    Region6000Fixture::SetUp();
    if (HasFatalFailure()) return;
    test_board_start(*rom);
    turn_end_calls.clear();
    turn_end_names.clear();
    clear_command_ring();
  }
  void stand_in(std::initializer_list<TurnEndStandIn> list) {
    for (const TurnEndStandIn& s : list) {
      turn_end_names[s.pc] = s.what;
      test_add_routine(-1, s.pc, s.routine);
    }
  }
  // One call of a routine as a JSR makes it, without a fault.
  void step(uint16_t entry) {
    const TestRunResult run = test_run_to_sentinel(entry, 5);
    ASSERT_TRUE(run.sentinel) << std::hex << entry;
    for (const TestEvent& e : test_events) ASSERT_NE(e.kind, TEST_FAULT) << e.message;
  }
  void next_frame() { set_ram16(ram::frame_counter, uint16_t(ram16(ram::frame_counter) + 1)); }
};
