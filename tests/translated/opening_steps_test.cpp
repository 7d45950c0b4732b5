// The opening scene's steps one call at a time on the fixture's tables: the
// set-up's stride, the shared tail's wrap, the timed sub-states' edges (a
// zero count, a test before or after the count) and the second stage's exits.
// Every callee runs as translated; the ones the steps must or must not reach
// are watched.
#include <gtest/gtest.h>

#include "tests/translated/region6000_support.h"

namespace tests::opening_steps_test {

namespace {

constexpr uint16_t START_OPENING_SCENE = 0x78E1, START_OPENING_STAGE_1 = 0x794F,
                   SET_FRAME_AND_NEXT_STATE = 0x7BA6;
constexpr uint16_t WAIT_THEN_FIRST_PALETTE_STEP = 0x79AD,
                   PALETTE_STEP_WITH_SOUND_3C = 0x79C7;
constexpr uint16_t SECOND_WALK = 0x7A7C, FLIER_CLIMB = 0x7BE3,
                   FLIER_FADE_OUT = 0x7C0D, RUN_OPENING_FLIER = 0x7B29;
constexpr uint16_t ITEM_WAIT = 0x7B1D, STAGE_2_FIGURE_WALK_OFF = 0x7CE5,
                   START_OPENING_STAGE_2 = 0x7C64;
constexpr uint16_t PLAYER = ram::player_object + 16, FLIER = ram::pool_a + 16,
                   ITEM = ram::weapon_slots + 16,
                   FIGURE = ram::object_15b2 + 16;

// How often a watched routine ran.
int calls_of(const char* what) {
  int n = 0;
  for (const WatchedCall& c : watched_calls) n += c.what == what;
  return n;
}

class OpeningSteps : public Region6000Fixture {
protected:
  void SetUp() override {
    Region6000Fixture::SetUp();
    if (HasFatalFailure())
      return;
    test_board_start(*rom);
    clear_command_ring();
    watch_routine(0x9895, "turn_right_and_pick_animation");
    watch_routine(0x8ED7, "step_animation");
    watch_routine(0x7A5A, "walk_step");
  }
  void run(uint16_t entry, uint16_t x) {
    m6809.x = x;
    ASSERT_TRUE(test_run_to_sentinel(entry).sentinel) << std::hex << entry;
  }
};

// Four words 48 bytes apart from 0x0540 and the byte 0x0605; the
// touchdown signal; nothing else of 0x0530-0x062F.
TEST_F(OpeningSteps, SceneSetUpClearsAtA48ByteStride) {
  for (uint16_t a = 0x0530; a < 0x0630; a++)
    set_ram8(a, 0xA5);
  set_ram16(ram::scroll_x, 0x1234);
  set_ram16(ram::scroll_world_y, 0x5678);
  set_ram8(ram::flow_step_4, 0);
  run(START_OPENING_SCENE, 0);
  for (uint16_t a = 0x0530; a < 0x0630; a++) {
    const bool cleared = (a >= 0x0540 && (a - 0x0540) % 48 < 4 && a < 0x0600) ||
                         a == 0x0605 || a == 0x052A;
    EXPECT_EQ(ram8(a), cleared ? 0 : 0xA5) << std::hex << a;
  }
  EXPECT_EQ(ram16(ram::scroll_x), 0);
  EXPECT_EQ(ram16(ram::scroll_world_y), 0);
  EXPECT_EQ(ram8(ram::flow_step_4), 1);
}

// The player's state 0: placed, type 3, state 1, 60 frames, the first pose
// in both animation pointers; the commands and the stage's palette.
TEST_F(OpeningSteps, FirstStagePlacesThePlayer) {
  set_ram8(PLAYER - 13, 0);
  run(START_OPENING_STAGE_1, PLAYER);
  EXPECT_EQ(ram16(PLAYER - 10), 0x0060);
  EXPECT_EQ(ram16(PLAYER - 7), 0x0040);
  EXPECT_EQ(ram16(PLAYER - 16), 0x0101);
  EXPECT_EQ(ram8(PLAYER - 1), 3);
  EXPECT_EQ(ram8(PLAYER - 13), 1);
  EXPECT_EQ(ram8(PLAYER + 20), 60);
  EXPECT_EQ(ram16(PLAYER + 0), 0x798E);
  EXPECT_EQ(ram16(PLAYER + 3), 0x798E);
  EXPECT_EQ(ram16(ram::area_data_ptr), 0x4000);
  EXPECT_EQ(ram8(ram::bg_palette_dirty), 1);
  EXPECT_EQ(take_posted_commands(), std::vector<uint16_t>{0x0600});
}

TEST_F(OpeningSteps, SharedTailWrapsTheStateByte) {
  set_ram8(FLIER - 13, 0xFF);
  m6809.a = 0x12;
  m6809.b = 0x34;
  run(SET_FRAME_AND_NEXT_STATE, FLIER);
  EXPECT_EQ(ram8(FLIER - 13), 0);
  EXPECT_EQ(ram16(FLIER + 0), 0x1234);
  EXPECT_EQ(ram16(FLIER + 3), 0x1234);
}

// A timed sub-state acts on the call that brings its count to 0; a pair
// with 0 frames makes the next one count 256 calls.
TEST_F(OpeningSteps, PaletteStepsCountDownAndAZeroCountWraps) {
  set_ram8(PLAYER + 20, 2);
  set_ram8(PLAYER - 12, 0);
  run(WAIT_THEN_FIRST_PALETTE_STEP, PLAYER);
  EXPECT_EQ(ram8(PLAYER - 12), 0);
  run(WAIT_THEN_FIRST_PALETTE_STEP, PLAYER);
  EXPECT_EQ(ram8(PLAYER - 12), 1);
  EXPECT_EQ(ram8(ram::bg_palette_dirty), rom8(0x79A1));
  EXPECT_EQ(ram8(PLAYER + 20), rom8(0x79A2));
  EXPECT_EQ(ram16(PLAYER - 4), 0x79A3);
  set_ram8(PLAYER + 20, 0);
  int calls = 0;
  while (ram8(PLAYER - 12) == 1 && calls < 300) {
    run(PALETTE_STEP_WITH_SOUND_3C, PLAYER);
    calls++;
  }
  EXPECT_EQ(calls, 256);
  EXPECT_EQ(ram16(PLAYER - 4), 0x79A5);
}

// The second walk tests before it counts: 0 turns at once without a step.
TEST_F(OpeningSteps, SecondWalkWithNoFramesTurnsAtOnce) {
  set_ram8(PLAYER + 20, 0);
  set_ram8(PLAYER - 12, 3);
  set_ram8(PLAYER + 14, 0);
  run(SECOND_WALK, PLAYER);
  EXPECT_EQ(calls_of("walk_step"), 0);
  EXPECT_EQ(calls_of("turn_right_and_pick_animation"), 1);
  EXPECT_EQ(ram8(PLAYER + 14), 1);  // facing right
  EXPECT_EQ(ram8(PLAYER + 20), 30);
  EXPECT_EQ(ram8(PLAYER - 12), 4);
}

// A flier asleep reads nothing else; one climbing from 0xA0 or above ends
// its climb in the first call.
TEST_F(OpeningSteps, FlierAsleepAndClimbFromTheTop) {
  set_ram8(FLIER - 16, 0);
  set_ram8(FLIER - 13, 4);
  run(RUN_OPENING_FLIER, FLIER);
  EXPECT_EQ(ram8(FLIER - 13), 4);
  EXPECT_EQ(calls_of("step_animation"), 0);
  for (uint16_t y : {0x009C, 0x009E, 0x00A0, 0x00F0}) {
    set_ram16(FLIER - 7, y);
    set_ram8(FLIER - 13, 4);
    run(FLIER_CLIMB, FLIER);
    EXPECT_EQ(ram8(FLIER - 13), y + 2 >= 0xA0 ? 5 : 4) << y;
  }
}

// The fade-out tests its count before the decrement: with 0 the flier stays
// drawn; with 1 it is hidden and its fields X-12..X-1 cleared, X-16 and the
// state kept.
TEST_F(OpeningSteps, FadeOutWithNoFramesNeverHides) {
  set_ram16(FLIER - 16, 0x0101);
  set_ram8(FLIER - 13, 6);
  set_ram8(FLIER + 20, 0);
  for (int k = 0; k < 3; k++)
    run(FLIER_FADE_OUT, FLIER);
  EXPECT_EQ(ram8(FLIER - 15), 1);
  for (uint16_t a = uint16_t(FLIER - 12); a < FLIER; a++)
    set_ram8(a, 0x77);
  set_ram8(FLIER + 20, 1);
  run(FLIER_FADE_OUT, FLIER);
  EXPECT_EQ(ram16(FLIER - 16), 0x0100);
  EXPECT_EQ(ram8(FLIER - 13), 6);
  for (uint16_t a = uint16_t(FLIER - 12); a < FLIER; a++)
    EXPECT_EQ(ram8(a), 0) << a;
}

// The item keeps clearing its flags on every call once the look flag is 0.
TEST_F(OpeningSteps, ItemClearsItsFlagsOnEveryCall) {
  set_ram8(ram::state_byte_00ac, 1);
  set_ram16(ITEM - 16, 0x0101);
  run(ITEM_WAIT, ITEM);
  EXPECT_EQ(ram16(ITEM - 16), 0x0101);
  set_ram8(ram::state_byte_00ac, 0);
  for (int k = 0; k < 2; k++) {
    set_ram16(ITEM - 16, 0x0101);
    run(ITEM_WAIT, ITEM);
    EXPECT_EQ(ram16(ITEM - 16), 0);
  }
}

// The walk-off's test is unsigned on the 16-bit x: 0xF3 and above (0x8000
// too) leave at once.
TEST_F(OpeningSteps, FigureAtOrPastTheEdgeLeavesAtOnce) {
  for (uint16_t x : {0x00F2, 0x00F3, 0x8000}) {
    watched_calls.clear();
    clear_command_ring();
    set_ram8(ram::area_phase, 1);
    set_ram16(FIGURE - 10, x);
    set_ram8(FLIER - 13, 1);
    run(STAGE_2_FIGURE_WALK_OFF, FIGURE);
    const bool leaves = x >= 0xF3;
    EXPECT_EQ(calls_of("walk_step"), leaves ? 0 : 1) << x;
    EXPECT_EQ(ram8(ram::area_phase), leaves ? 2 : 1) << x;
    EXPECT_EQ(ram8(FLIER - 13), leaves ? 2 : 1) << x;
    EXPECT_EQ(take_posted_commands(),
              leaves ? std::vector<uint16_t>{0x011A} : std::vector<uint16_t>{})
        << x;
    if (leaves) {
      EXPECT_EQ(ram16(FIGURE - 10), 0x1FF3);
      EXPECT_EQ(ram16(FIGURE - 7), 0x0A4E);
    }
  }
}

// The second stage's first call: the sound before the view and palette, the
// player keeping its fractions and sub-state.
TEST_F(OpeningSteps, SecondStageKeepsThePlayersFractions) {
  const uint16_t sound_write_ptr = 0x0150;
  set_ram16(ram::sound_queue_write_ptr, sound_write_ptr);
  set_ram8(ram::game_running, 1);
  set_ram8(PLAYER - 8, 0x40);
  set_ram8(PLAYER - 5, 0x80);
  set_ram8(PLAYER - 12, 3);
  set_ram8(PLAYER - 13, 0);
  set_ram8(PLAYER + 14, 0);
  run(START_OPENING_STAGE_2, PLAYER);
  EXPECT_EQ(ram8(sound_write_ptr), 0x38);
  EXPECT_EQ(ram16(PLAYER - 10), 0x0020);
  EXPECT_EQ(ram8(PLAYER - 8), 0x40);
  EXPECT_EQ(ram16(PLAYER - 7), 0x0050);
  EXPECT_EQ(ram8(PLAYER - 5), 0x80);
  EXPECT_EQ(ram8(PLAYER - 12), 3);
  EXPECT_EQ(ram8(PLAYER - 13), 1);
  EXPECT_EQ(ram8(PLAYER + 20), 50);
  EXPECT_EQ(ram8(ram::bg_palette_dirty), 14);
  EXPECT_EQ(ram16(ram::scroll_x), 0x0100);
  EXPECT_EQ(calls_of("turn_right_and_pick_animation"), 1);
  EXPECT_EQ(ram8(PLAYER + 14), 1);
  EXPECT_EQ(take_posted_commands(), std::vector<uint16_t>{0x0600});
}

} // namespace

}  // namespace tests::opening_steps_test
