// A game on the fixture's program ROM that clears area 0 by defeating its
// targets, run in process without pacing from the power-on reset in both
// accuracy modes: a coin, a start, then a script on the player's controls that
// reads RAM as a player reads the screen (area_zero_script.h) and writes
// none. Every routine the game passes through is the translation's own. The
// first life, which the opening leaves on area 0's floor, plays.
//
// Area 0's targets are the blinking shooters that list 6 starts, the list of
// the area's third block: the player walks right into it, stands, throws right
// at the shooters and jumps over their shots.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/translated/area_zero_script.h"
#include "tests/translated/bank3_fixture.h"
#include "tests/translated/coin_start_script.h"
#include "tests/translated/region6000_support.h"

namespace tests::area_clear_game_test {

namespace {

constexpr uint8_t SHOOTER = 1;  // the blinking shooter's kind

inline uint16_t pool_a_x(int n) { return uint16_t(ram::pool_a + 16 + 48 * n); }

// What the run saw.
struct Seen {
  CoinStart begun;
  int64_t first_play = -1;
  area_zero::Script script;
  int64_t clear = -1, walk_begun = -1, area_start = -1;
  std::vector<uint8_t> targets_left;  // area_targets_left after each change in the first life
  int counted_defeats = 0;            // count-downs that a defeated shooter's release made
  int other_counts = 0;               // count-downs without one
  int defeats = 0;                    // shooters put into the defeated state by a weapon
  int last_count_frame = -1;          // the frame the count reached 0
  std::vector<uint8_t> clear_steps;   // flow_step_3 after each change in the area clear
  uint8_t area_after = 0xFF, targets_after = 0;
};
Seen seen;

// The shooters' records as the last frame left them: active flag and state.
struct Shooter {
  uint8_t active = 0, state = 0;
};
Shooter shooters_before[40];
uint8_t targets_before = 0;
// The shooters' count-downs: a count in this frame is a defeated shooter's
// when a shooter record that the last frame left in the defeated state is
// free now, or already taken again by a new shooter (the release gives the
// slot its allowance back, and the slot may spawn into the record at once).
void watch_targets(int64_t f) {
  bool released_defeated = false;
  for (int n = 0; n < 40; n++) {
    const uint16_t x = pool_a_x(n);
    const Shooter now{ram8(uint16_t(x - 16)), ram8(uint16_t(x - 13))};
    const bool shooter = ram8(uint16_t(x + 5)) == SHOOTER;
    if (shooter && now.active && now.state == 2 && !(shooters_before[n].active && shooters_before[n].state == 2))
      seen.defeats++;
    if (shooters_before[n].active && shooters_before[n].state == 2 && (!now.active || now.state == 0))
      released_defeated = true;
    shooters_before[n] = shooter ? now : Shooter{};
  }
  const uint8_t left = ram8(ram::area_targets_left);
  if (left != targets_before) {
    seen.targets_left.push_back(left);
    if (left == uint8_t(targets_before - 1)) {
      (released_defeated ? seen.counted_defeats : seen.other_counts)++;
      if (left == 0) seen.last_count_frame = int(f);
    }
  }
  targets_before = left;
}

void on_frame(uint64_t frame) {
  const int64_t f = int64_t(frame);
  const uint8_t pressed = coin_start_presses(seen.begun, f);
  uint8_t held = 0;
  const uint8_t mode = ram8(ram::game_mode);
  const bool play = mode == 2 && ram8(ram::flow_step_1) == 1;
  if (seen.first_play < 0 && play && ram8(ram::flow_step_2) == 1) {
    seen.first_play = f;
    seen.script.begun = f;
    targets_before = ram8(ram::area_targets_left);
    seen.targets_left.push_back(targets_before);
  }
  if (seen.first_play >= 0 && seen.area_start < 0) {
    watch_targets(f);
    if (seen.clear < 0 && play && ram8(ram::flow_step_2) == 2) seen.clear = f;
    if (seen.clear >= 0) {
      if (seen.clear_steps.empty() || seen.clear_steps.back() != ram8(ram::flow_step_3))
        seen.clear_steps.push_back(ram8(ram::flow_step_3));
      if (seen.walk_begun < 0 && ram8(ram::flow_step_3) == 1) seen.walk_begun = f;
      held = area_zero::play_area_clear();
      if (ram8(ram::flow_step_2) == 0) {
        seen.area_start = f;
        seen.area_after = ram8(ram::area);
      }
    } else if (play) {
      held = area_zero::play_targets(seen.script, f);
    }
  }
  // A few frames into the next area's start, its target count is loaded.
  if (seen.area_start >= 0 && f == seen.area_start + 5) {
    seen.targets_after = ram8(ram::area_targets_left);
    m6809_stop();
  }
  main_board.system = uint8_t(~pressed);
  main_board.p1 = uint8_t(~held);
}

class AreaClearGame : public ::testing::TestWithParam<int32_t> {};

TEST_P(AreaClearGame, DefeatingTheThreeTargetsClearsAreaZero) {
  auto rom = std::make_unique<TestRomImage>();
  seen = {};
  for (Shooter& s : shooters_before) s = {};
  ASSERT_TRUE(coin_start_game(*rom, GetParam(), on_frame, 20000));
  ASSERT_GE(seen.first_play, 0) << "no play";
  EXPECT_EQ(ram8(ram::lives), 3) << "a life was lost";
  ASSERT_GE(seen.script.in_block, 0) << "the view never reached the targets' block";
  // Area 0's three targets, each counted down by the release of a shooter
  // that a weapon had defeated the frame before; nothing else counts.
  EXPECT_EQ(seen.targets_left, (std::vector<uint8_t>{3, 2, 1, 0}));
  EXPECT_EQ(seen.counted_defeats, 3);
  EXPECT_EQ(seen.other_counts, 0);
  EXPECT_EQ(seen.defeats, 3);
  // The count reaching 0 moves the flow on to the area clear, whose first
  // sub-step runs the next frame; its sub-steps follow in order: begin, to
  // the exit, to the exit point, the walk-off's start, walk, pause and walk
  // out, which advances the area and sends the flow back to the area start.
  ASSERT_GE(seen.clear, 0) << "no area clear";
  EXPECT_EQ(seen.clear, seen.last_count_frame);
  EXPECT_EQ(seen.walk_begun, seen.clear + 1);
  EXPECT_EQ(seen.clear_steps, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 0}));
  ASSERT_GE(seen.area_start, 0) << "no area start after the clear";
  EXPECT_EQ(seen.area_after, 1);
  EXPECT_EQ(ram8(ram::area), 1);
  EXPECT_EQ(seen.targets_after, rom->main_at(0x6ED1 + 1));  // area 1's target count
}

INSTANTIATE_TEST_SUITE_P(Modes, AreaClearGame, ::testing::Values(ACCURACY_MAME, ACCURACY_BOARD),
                         [](const ::testing::TestParamInfo<int32_t>& mode) {
                           return std::string(mode.param == ACCURACY_BOARD ? "Board" : "Mame");
                         });

}  // namespace

}  // namespace tests::area_clear_game_test
