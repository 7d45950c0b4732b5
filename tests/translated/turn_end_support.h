// Shared by the tests of the ends of a turn and of a game (the lost life, the
// continue, the player's hit and loss, the final area's roads): a board on
// the fixture ROM set's tables running the whole translation, an empty
// command ring and sound queue, and a step run to the sentinel once a frame.
#pragma once
#include <gtest/gtest.h>

#include "tests/translated/player_support.h"

class TurnEndFixture : public Region6000Fixture {
 protected:
  void SetUp() override {
    Region6000Fixture::SetUp();
    if (HasFatalFailure()) return;
    test_board_start(*rom);
    clear_command_ring();
    reset_sound_queue();
  }
  // One call of a routine as a JSR makes it, without a fault.
  void step(uint16_t entry) {
    const TestRunResult run = test_run_to_sentinel(entry, 5);
    ASSERT_TRUE(run.sentinel) << std::hex << entry;
    for (const TestEvent& e : test_events) ASSERT_NE(e.kind, TEST_FAULT) << e.message;
  }
  void next_frame() { set_ram16(ram::frame_counter, uint16_t(ram16(ram::frame_counter) + 1)); }
};
