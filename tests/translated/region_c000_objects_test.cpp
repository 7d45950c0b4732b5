// The object routines of 0xC000-0xCFFF (the flyers' movement steps and
// helpers, the frame holds and record releases with the area target count,
// the blinking shooter and the hopping object), run as translated on the
// fixture ROM set's tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "tests/translated/object_helpers_support.h"

namespace tests::region_c000_objects_test {

namespace {

constexpr uint16_t GAME_LEVEL_2 = 0x6F54;

constexpr uint16_t SWOOP = 0xC08E;
constexpr uint16_t FLY_TO_TARGET_X = 0xC0DA;
constexpr uint16_t FLY_IN_AIMED_DIRECTION = 0xC0F5;
constexpr uint16_t SPAWN_AIMED_PROJECTILE = 0xC0FF;
constexpr uint16_t RETURN_INTO_VIEW = 0xC138;
constexpr uint16_t TIMED_MOVE = 0xC1C3;
constexpr uint16_t BLINKER = 0xC256;  // the blinking shooter's kind handler
constexpr uint16_t COUNT_DOWN = 0xE78C;
constexpr uint16_t HOPPER = 0xCB2F;  // the hopping object's kind handler

constexpr uint16_t RETURN_SPEEDS = 0xC1B7;   // 8.8 steps by side: left, right, down, up
constexpr uint16_t ATTACK_RUN_FRAMES = 0x4E87;  // bank 4
constexpr uint16_t STRAIGHT_FLIGHT = 0xC04E;    // velocity rows by direction

class C000Objects : public ObjectRecordFixture {
 protected:
  void SetUp() override {
    ObjectRecordFixture::SetUp();
    if (HasFatalFailure()) return;
    start_with_view_at(0, 0);
  }
  // One call of a routine with X = the record.
  void call(uint16_t entry, uint16_t x = OBJ) {
    m6809.x = x;
    run(entry);
  }
};

// --- The area target count

TEST_F(C000Objects, AreaTargetCountMovesTheFlowOnAtZero) {
  const struct {
    uint8_t left, area, after;
    bool clear, sound;
  } cases[] = {{3, 0, 2, false, false}, {1, 0, 0, true, false}, {1, 6, 0, true, true},
               {0, 6, 255, false, false}, {2, 6, 1, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.left) * 16 + c.area);
    set_ram8(ram::area_targets_left, c.left);
    set_ram8(ram::area, c.area);
    set_ram8(ram::flow_step_2, 1);
    set_ram8(ram::flow_step_3, 4);
    set_ram8(ram::flow_step_4, 5);
    run(COUNT_DOWN);
    EXPECT_EQ(ram8(ram::area_targets_left), c.after);
    EXPECT_EQ(ram8(ram::flow_step_2), c.clear ? 2 : 1);
    EXPECT_EQ(ram8(ram::flow_step_3), c.clear ? 0 : 4);
    EXPECT_EQ(ram8(ram::flow_step_4), c.clear ? 0 : 5);
    EXPECT_EQ(sounds_queued_this_run(), c.sound ? std::vector<uint8_t>{0x3F} : std::vector<uint8_t>{});
  }
}

// The counted hold shows its held frame for 63 frames and puts the record into
// the removal state; release_area_target then frees it and counts the last
// target down, and the next frame's game step is the area clear.
TEST_F(C000Objects, CountedHoldThenReleaseClearsTheArea) {
  constexpr uint16_t DISPATCH_C20F = 0xC20F, RELEASE_AREA_TARGET = 0xC23D;
  for (uint8_t active_count : {0, 2}) {
    SCOPED_TRACE(int(active_count));
    const uint16_t x = take_pool_a_record();
    const uint8_t free_before = ram8(ram::pool_a_free);
    s8(x, -16, 2);  // as the weapon check leaves a defeated record
    s8(x, -15, 1);
    s8(x, -13, 2);
    s8(x, 5, 1);
    set_ram8(ram::area_rank_params + 1, 7);
    set_ram8(ram::state_byte_00b5, active_count);
    set_ram8(ram::area_targets_left, 1);
    set_ram8(ram::area, 0);
    set_ram8(ram::flow_step_2, 1);
    m6809.b = 0;
    call(DISPATCH_C20F, x);
    EXPECT_EQ(sounds_queued_this_run(), (std::vector<uint8_t>{0x0F, 0xFF}));
    EXPECT_EQ(f8(x, 10), 63);
    EXPECT_EQ(f8(x, -12), 1);
    for (int k = 1; k <= 63; k++) {
      m6809.b = 1;
      call(DISPATCH_C20F, x);
      ASSERT_EQ(f8(x, -13), k == 63 ? 3 : 2) << k;
      EXPECT_EQ(f8(x, -1), 2);
      EXPECT_EQ(f16(x, 3), 0xE880);
    }
    EXPECT_EQ(f8(x, -12) | f8(x, -11), 0);
    EXPECT_EQ(ram8(ram::area_targets_left), 1);
    call(RELEASE_AREA_TARGET, x);
    EXPECT_EQ(f8(x, -16) | f8(x, -15) | f8(x, -13) | f8(x, -12), 0);
    EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
    EXPECT_EQ(ram8(ram::area_rank_params + 1), 8);
    EXPECT_EQ(ram8(ram::state_byte_00b5), active_count ? active_count - 1 : 0);
    EXPECT_EQ(ram8(ram::area_targets_left), 0);
    EXPECT_EQ(ram8(ram::flow_step_2), 2);
    EXPECT_EQ(ram8(ram::flow_step_3), 0);
  }
}

// The fixture's area target is the blinking shooter: the hit that defeats it
// (state 2) releases it in its next frame and counts a target down; its other
// end, the removal state that the blink out and leaving the picture set
// (state 3), releases it without counting.
TEST_F(C000Objects, OnlyADefeatedBlinkingShooterCountsATarget) {
  const struct {
    uint8_t state, sub, step;
    bool counted;
  } cases[] = {{2, 0, 0, true}, {3, 0, 0, false}, {3, 2, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.state) * 16 + c.sub);
    const uint16_t x = take_pool_a_record();
    const uint8_t free_before = ram8(ram::pool_a_free);
    s8(x, -16, 2);
    s8(x, -15, 1);
    s8(x, -13, c.state);
    s8(x, -12, c.sub);
    s8(x, -11, c.step);
    s8(x, 5, 1);
    set_ram8(ram::area_rank_params + 1, 0);
    set_ram8(ram::area_targets_left, 2);
    set_ram8(ram::flow_step_2, 1);
    call(BLINKER, x);
    EXPECT_EQ(f8(x, -16) | f8(x, -15) | f8(x, -13) | f8(x, -12), 0);
    EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
    EXPECT_EQ(ram8(ram::area_rank_params + 1), 1);  // the slot's allowance back
    EXPECT_EQ(ram8(ram::area_targets_left), c.counted ? 1 : 2);
    EXPECT_EQ(ram8(ram::flow_step_2), 1);
    EXPECT_TRUE(sounds_queued_this_run().empty());
  }
}

// The second hold raises the sub-state by one and keeps X-11; its release
// frees the record without counting a target or lowering state_byte_00b5.
TEST_F(C000Objects, SecondHoldReleasesWithoutCounting) {
  constexpr uint16_t DISPATCH_C362 = 0xC362, RELEASE_POOL_A_OBJECT = 0xC38D;
  const uint16_t x = take_pool_a_record();
  const uint8_t free_before = ram8(ram::pool_a_free);
  s8(x, -16, 1);
  s8(x, 5, 3);
  s16(x, -13, 0x0200);
  s8(x, -11, 9);
  m6809.b = 0;
  call(DISPATCH_C362, x);
  EXPECT_EQ(sounds_queued_this_run(), (std::vector<uint8_t>{0x14, 0xFF}));
  EXPECT_EQ(f8(x, -12), 1);
  EXPECT_EQ(f8(x, -11), 9);
  EXPECT_EQ(f8(x, 10), 63);
  for (int k = 1; k <= 63; k++) {
    m6809.b = 1;
    call(DISPATCH_C362, x);
    ASSERT_EQ(f8(x, -13), k == 63 ? 3 : 2) << k;
  }
  EXPECT_EQ(f16(x, 3), 0xE87C);
  EXPECT_EQ(f8(x, -1), 2);
  set_ram8(ram::area_rank_params + 3, 0);
  set_ram8(ram::state_byte_00b5, 2);
  set_ram8(ram::area_targets_left, 1);
  call(RELEASE_POOL_A_OBJECT, x);
  EXPECT_EQ(f8(x, -16) | f8(x, -15) | f8(x, -13) | f8(x, -12), 0);
  EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
  EXPECT_EQ(ram8(ram::area_rank_params + 3), 1);
  EXPECT_EQ(ram8(ram::state_byte_00b5), 2);
  EXPECT_EQ(ram8(ram::area_targets_left), 1);
}

// The frame after the count reaches 0 the game's second flow level runs the
// area clear: its first step turns the drop object on (the first weapon slot).
TEST_F(C000Objects, CountAtZeroGivesTheAreaClearFrameNext) {
  constexpr uint16_t DROP_OBJECT = 0x0540;
  start({});
  set_ram8(ram::area, 0);
  set_ram8(ram::area_targets_left, 1);
  set_ram8(ram::flow_step_2, 1);
  set_ram8(ram::flow_step_4, 3);
  set_ram8(ram::player_dead, 0);
  set_ram16(ram::player_y, 0x0100);  // well above the bottom of the view: no fall
  for (int off : {-16, -13, -12}) set_ram8(uint16_t(DROP_OBJECT + off), 0x55);
  run(COUNT_DOWN);
  EXPECT_EQ(ram8(ram::flow_step_4), 0);
  EXPECT_EQ(ram8(DROP_OBJECT - 16), 0x55);
  run(GAME_LEVEL_2);
  EXPECT_EQ(ram8(ram::flow_step_2), 2);
  EXPECT_EQ(ram8(ram::flow_step_4), 1);
  EXPECT_EQ(ram8(DROP_OBJECT - 16), 1);
  EXPECT_EQ(ram8(DROP_OBJECT - 13) | ram8(DROP_OBJECT - 12), 0);
}

// The pool_a update reaches these objects through the fixture's kind table:
// kind 1 the blinking shooter, kind 2 the hopping object.
TEST_F(C000Objects, PoolAUpdateRunsTheFixtureKinds) {
  constexpr uint16_t UPDATE_POOL_A = 0x9F0C, SECOND = OBJ + 48;
  for (uint16_t x = OBJ; x < OBJ + 40 * 48; x += 48) set_ram8(uint16_t(x - 16), 0);
  clear_record(SECOND);
  s8(OBJ, -16, 1);
  s8(OBJ, 5, 1);
  s8(SECOND, -16, 1);
  s8(SECOND, 5, 2);
  run(UPDATE_POOL_A);
  EXPECT_EQ(f8(OBJ, -16), 2);  // blinking in
  EXPECT_EQ(f8(OBJ, -13), 1);
  EXPECT_EQ(f8(SECOND, -12), 1);  // dormant, waiting for the player
  EXPECT_EQ(f16(SECOND, 3), 0xCB80);
}

// --- The blinking shooter

TEST_F(C000Objects, BlinkingShooterBlinksInFiresOnceAndBlinksOut) {
  run(BUILD_POOLS);
  s8(OBJ, -16, 1);
  s8(OBJ, -15, 1);
  s8(OBJ, 5, 1);
  s16(OBJ, -10, 0x0100);
  s16(OBJ, -7, 0x0080);
  s8(OBJ, -5, 0x5A);
  set_ram16(ram::player_x, 0x0100);  // level with the object: faces right
  const uint8_t shots_free = ram8(ram::pool_c_free);
  uint8_t phase = 0;
  auto frame = [&] {
    set_ram8(ram::frame_counter + 1, phase++);
    call(BLINKER);
  };
  frame();
  EXPECT_EQ(f8(OBJ, -16), 2);
  EXPECT_EQ(f8(OBJ, -1), 3);
  EXPECT_EQ(f8(OBJ, -2), 0);
  EXPECT_EQ(f8(OBJ, -13), 1);
  EXPECT_EQ(f8(OBJ, -12), 0);
  // Blink in: 60 frames with the sound on the first; the blink frame on two of
  // every four (the animation's own frame when its timer runs out instead).
  int blink_frames = 0, in_frames = 0;
  while (f8(OBJ, -12) == 0 && in_frames < 100) {
    frame();
    in_frames++;
    if (in_frames == 1) { EXPECT_EQ(sound_requests(0x03), 1); }
    // The blink frame stays shown until the animation's timer runs out.
    if ((phase - 1) & 2) {
      if (f8(OBJ, 2) != 10) { EXPECT_EQ(f16(OBJ, 3), 0xA4AB) << in_frames; }
      blink_frames++;
    }
    EXPECT_EQ(f8(OBJ, -16), 2);
  }
  EXPECT_EQ(in_frames, 60);
  EXPECT_EQ(blink_frames, 30);
  // Fire: in the 20th frame, one shot of kind 0 from 10 pixels below.
  int fire_frames = 0;
  while (ram8(ram::pool_c_free) == shots_free && fire_frames < 100) {
    frame();
    fire_frames++;
  }
  EXPECT_EQ(fire_frames, 20);
  EXPECT_EQ(f8(OBJ, -16), 1);
  EXPECT_EQ(f8(OBJ, -1), 9);
  EXPECT_EQ(ram8(ram::pool_c_free), shots_free - 1);
  uint16_t shot = 0;
  for (uint16_t y = 0x13D0; y < 0x13D0 + 6 * 32; y += 32)
    if (ram8(uint16_t(y - 16))) shot = y;
  ASSERT_NE(shot, 0);
  EXPECT_EQ(f8(shot, -16), 1);
  EXPECT_EQ(f8(shot, -15), 0);
  EXPECT_EQ(f8(shot, -13) | f8(shot, -12) | f8(shot, -11) | f8(shot, 5), 0);
  EXPECT_EQ(f16(shot, -10), 0x0100);
  EXPECT_EQ(f16(shot, -7), 0x0076);
  EXPECT_EQ(f8(shot, -2), 0);
  int wait_frames = 0;
  while (f8(OBJ, -12) == 1 && wait_frames < 100) {
    frame();
    wait_frames++;
  }
  EXPECT_EQ(wait_frames, 20);
  EXPECT_EQ(f8(OBJ, -11), 0);
  // Blink out: out of the collision tests again, 60 frames, then state 3.
  int out_frames = 0;
  while (f8(OBJ, -13) == 1 && out_frames < 100) {
    frame();
    out_frames++;
    EXPECT_EQ(f8(OBJ, -16), 2);
  }
  EXPECT_EQ(out_frames, 60);
  EXPECT_EQ(f8(OBJ, -13), 3);
  EXPECT_EQ(ram8(ram::pool_c_free), shots_free - 1);
}

// The direction test is unsigned: a player_x of 0x8000 or more is right of a
// smaller x. No free pool_c record: no shot, the shooter goes on.
TEST_F(C000Objects, BlinkingShooterFacesByAnUnsignedCompareAndSkipsTheShotWithoutARecord) {
  const std::pair<uint16_t, uint8_t> cases[] = {{0x0100, 0}, {0x00FF, 1}, {0x8000, 0}, {0x0101, 0}};
  for (const auto& [player, direction] : cases) {
    s16(OBJ, -10, 0x0100);
    set_ram16(ram::player_x, player);
    call(0xC27C);
    EXPECT_EQ(f8(OBJ, -2), direction) << player;
  }
  set_ram8(ram::pool_c_free, 0);
  s8(OBJ, -13, 1);
  s8(OBJ, -12, 1);
  s8(OBJ, -11, 1);
  s8(OBJ, 24, 1);
  call(BLINKER);
  EXPECT_EQ(f8(OBJ, -16), 1);
  EXPECT_EQ(f8(OBJ, -11), 2);
  EXPECT_EQ(ram8(ram::pool_c_free), 0);
}

// --- The swooping flyer

TEST_F(C000Objects, SwoopDipsAlongTheProfileAndSwitchesTablesAtPhase7F) {
  const uint8_t profile_7e = rom8(0x4140 + 0x7E, 4), profile_8e = rom8(0x4140 + 0x8E, 4);
  s8(OBJ, 28, 1);
  s16(OBJ, 24, 0x1234);
  s8(OBJ, 9, 0x7E);
  s8(OBJ, 21, 0x10);
  s8(OBJ, 6, 40);
  s16(OBJ, 7, 200);
  s8(OBJ, -5, 0x77);
  s8(OBJ, -2, 1);
  set_ram16(0x1234 + 2, 0x0280);  // X+24's table: 2.5 pixels for index 1
  main_board.rom_bank = 4;
  uint32_t x = x24();
  call(SWOOP);
  EXPECT_EQ(x24(), stepped(x, 0x0280));
  EXPECT_EQ(main_board.rom_bank, 4);
  const uint8_t offset = uint8_t((40 * uint8_t(2 * profile_7e)) >> 8);
  EXPECT_EQ(f16(OBJ, 10), offset);
  EXPECT_EQ(f16(OBJ, -7), 200 - offset);
  EXPECT_EQ(f8(OBJ, -5), 0x77);
  EXPECT_EQ(f8(OBJ, 9), 0x8E);
  // From phase 0x7F on the late table of speed class 1 (0x4ECB + 2).
  x = x24();
  call(SWOOP);
  EXPECT_EQ(x24(), stepped(x, rom16(RETURN_SPEEDS + 2)));
  EXPECT_EQ(f16(OBJ, -7), 200 - uint8_t((40 * uint8_t(2 * profile_8e)) >> 8));
  // ... unless X+29 keeps X+24's table.
  s8(OBJ, 29, 1);
  x = x24();
  call(SWOOP);
  EXPECT_EQ(x24(), stepped(x, 0x0280));
  // Near the bottom of the world the height is held at 71 - scroll_world_y.
  s16(OBJ, 7, 50);
  set_ram16(ram::scroll_world_y, 10);
  call(SWOOP);
  EXPECT_EQ(f16(OBJ, -7), 71 - 10);
  set_ram16(ram::scroll_world_y, 0);
  s16(OBJ, 7, 200);
  // Phase + step = 256 ends the swoop with the phase kept; a step of 0 never.
  s8(OBJ, 9, 0xF0);
  s16(OBJ, -12, 0x0505);
  call(SWOOP);
  EXPECT_EQ(f8(OBJ, 9), 0xF0);
  EXPECT_EQ(f16(OBJ, -12), 0x0001);
  s8(OBJ, 21, 0);
  s16(OBJ, -12, 0x0505);
  call(SWOOP);
  EXPECT_EQ(f16(OBJ, -12), 0x0505);
}

TEST_F(C000Objects, FlyToTargetXArrivesWithin16PixelsLeftAnd15Right) {
  // The step of X+24's table comes first: one pixel toward larger x.
  const std::pair<int, bool> cases[] = {{-16, true}, {15, true}, {16, false}, {-17, false}, {0, true}};
  s16(OBJ, 24, 0x1234);
  set_ram16(0x1234, 0x0100);
  for (const auto& [dx, arrived] : cases) {
    s16(OBJ, 12, 0x0200);
    s16(OBJ, -10, uint16_t(0x0200 + dx - 1));
    s8(OBJ, -11, 0);
    call(FLY_TO_TARGET_X);
    EXPECT_EQ(f8(OBJ, -11), arrived ? 1 : 0) << dx;
    EXPECT_EQ(f16(OBJ, -10), uint16_t(0x0200 + dx));
  }
}

// The direction's row of the straight-flight table moves the flyer; the
// frame is the attack run's second one for directions 0-4 and 13-15, its
// first for 5-12.
TEST_F(C000Objects, FlyInAimedDirectionMovesByTheStraightFlightTable) {
  for (uint8_t direction : {0, 4, 5, 12, 13}) {
    SCOPED_TRACE(int(direction));
    s8(OBJ, -2, direction);
    const uint32_t x = x24(), y = y24();
    call(FLY_IN_AIMED_DIRECTION);
    const uint16_t row = uint16_t(STRAIGHT_FLIGHT + 4 * direction);
    EXPECT_EQ(x24(), stepped(x, rom16(row)));
    EXPECT_EQ(y24(), stepped(y, rom16(uint16_t(row + 2))));
    const uint16_t frame = rom16(uint16_t(ATTACK_RUN_FRAMES + (direction >= 5 && direction <= 12 ? 0 : 2)), 4);
    EXPECT_EQ(f16(OBJ, 0), frame);
    EXPECT_EQ(f16(OBJ, 3), frame);
    EXPECT_EQ(f8(OBJ, 2), uint8_t(frame));
  }
}

// --- The hovering flyer

TEST_F(C000Objects, AimedShotCopiesTheWholePixelsAndTheAim) {
  run(BUILD_POOLS);
  s16(OBJ, -10, 0x1234);
  s8(OBJ, -8, 0x99);
  s16(OBJ, -7, 0x0456);
  set_ram16(ram::player_x, 0x1234 - 40);  // up and to the left: direction 7
  set_ram16(ram::player_y, 0x0456 + 10);
  const uint8_t free_before = ram8(ram::pool_c_free);
  call(SPAWN_AIMED_PROJECTILE);
  const uint16_t y = uint16_t(m6809.y);
  EXPECT_EQ(ram8(ram::pool_c_free), free_before - 1);
  EXPECT_EQ(f8(y, -2), 7);
  EXPECT_EQ(f16(y, -10), 0x1234);
  EXPECT_EQ(f16(y, -7), 0x0456);
  EXPECT_EQ(f8(y, -16), 1);
  EXPECT_EQ(f8(y, -15), 0);
  EXPECT_EQ(f8(y, -13) | f8(y, -12) | f8(y, -11), 0);
  EXPECT_EQ(f8(y, 5), 11);
  set_ram8(ram::pool_c_free, 0);
  set_ram16(ram::scratch_e2, 0xBEEF);  // where the aim starts its work
  call(SPAWN_AIMED_PROJECTILE);
  EXPECT_EQ(ram8(ram::pool_c_free), 0);
  EXPECT_EQ(ram16(ram::scratch_e2), 0xBEEF);  // no aim taken
}

TEST_F(C000Objects, ReturnIntoViewPicksTheSideAndMovesAlongItsAxis) {
  set_ram16(ram::scroll_world_x, 0x0400);
  set_ram16(ram::scroll_world_y, 0x0100);
  const struct {
    int dx, dy;
    int side;  // -1 inside
    uint16_t frame;
  } cases[] = {{-32, 0, -1, 0},       {-33, 0, 0, 0x4E8B}, {288, 256, -1, 0}, {289, 0, 1, 0x4E98},
               {0, -1, 2, 0},         {0, 257, 3, 0},      {-40, -5, 0, 0x4E8B}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx * 1000 + c.dy);
    s8(OBJ, 31, 0);
    s8(OBJ, 22, 0x55);
    s16(OBJ, -12, 0x0505);
    s16(OBJ, -10, uint16_t(0x0400 + c.dx));
    s16(OBJ, -7, uint16_t(0x0100 + c.dy));
    set_ram8(ram::frame_counter + 1, 0x05);  // length byte 1 of 0xC1BF: 24
    s8(OBJ, -8, 0);
    s8(OBJ, -5, 0);
    s16(OBJ, 0, 0x1111);
    const uint32_t x = x24(), y = y24();
    call(RETURN_INTO_VIEW);
    if (c.side < 0) {
      EXPECT_EQ(x24(), x);
      EXPECT_EQ(y24(), y);
      EXPECT_EQ(f8(OBJ, 31), 0);
      continue;
    }
    EXPECT_EQ(f8(OBJ, 22), c.side);
    EXPECT_EQ(f8(OBJ, 31), 1);
    EXPECT_EQ(f8(OBJ, 30), 23);
    // The side's frame, and the side's speed along its axis.
    EXPECT_EQ(f16(OBJ, 0), c.frame ? c.frame : 0x1111);
    if (c.frame) {
      EXPECT_EQ(f16(OBJ, 3), c.frame);
      EXPECT_EQ(f8(OBJ, 2), uint8_t(c.frame));
    }
    const uint16_t speed = rom16(uint16_t(RETURN_SPEEDS + 2 * c.side));
    EXPECT_EQ(x24(), c.side < 2 ? stepped(x, speed) : x);
    EXPECT_EQ(y24(), c.side < 2 ? y : stepped(y, speed));
  }
  // A running move is not re-tested; its count reaching 0 ends it without a move.
  s8(OBJ, 31, 1);
  s8(OBJ, 30, 1);
  s16(OBJ, -12, 0x0505);
  const uint32_t x = x24(), y = y24();
  call(RETURN_INTO_VIEW);
  EXPECT_EQ(x24(), x);
  EXPECT_EQ(y24(), y);
  EXPECT_EQ(f8(OBJ, 31), 0);
  EXPECT_EQ(f16(OBJ, -12), 0x0001);
}

TEST_F(C000Objects, TimedMoveStartsWithin48PixelsAndFollowsThePlayersSide) {
  constexpr uint16_t LENGTHS = 0xC20B, STEPS = 0xC207;  // 4 lengths; 2 x steps by side
  main_board.rom_bank = 4;
  set_ram16(ram::player_x, 0x0300);
  // 48 right of the player: no move.
  s16(OBJ, -10, 0x0330);
  const uint16_t state = ram16(ram::rng_state);
  call(TIMED_MOVE);
  EXPECT_EQ(f16(OBJ, -10), 0x0330);
  EXPECT_EQ(ram16(ram::rng_state), state);
  EXPECT_EQ(f8(OBJ, 14), 0);
  // 48 left of it: a move of a drawn length toward the player (word 0).
  seed_random({{2, 0x03}});
  s16(OBJ, -10, 0x02D0);
  uint32_t x = x24();
  call(TIMED_MOVE);
  EXPECT_EQ(f8(OBJ, 14), 1);
  EXPECT_EQ(f8(OBJ, 23), rom8(LENGTHS + 2) - 1);
  EXPECT_EQ(x24(), stepped(x, rom16(STEPS)));
  // Past the player: word 1; the last frame with the player gone ends the move.
  s16(OBJ, -10, 0x0301);
  x = x24();
  call(TIMED_MOVE);
  EXPECT_EQ(x24(), stepped(x, rom16(STEPS + 2)));
  s16(OBJ, -10, 0x0400);
  s8(OBJ, 23, 1);
  call(TIMED_MOVE);
  EXPECT_EQ(f16(OBJ, -10), 0x0400);
  EXPECT_EQ(f8(OBJ, 14), 0);
}

// --- The hopping object

TEST_F(C000Objects, HopperWakesOnlyOnScreenWithThePlayerWithin32Pixels) {
  const struct {
    int dx, dy;
    bool on_screen, wakes;
  } cases[] = {{32, 32, true, true}, {-32, -32, true, true}, {33, 0, true, false},
               {0, -33, true, false}, {0, 0, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx * 1000 + c.dy);
    s16(OBJ, -13, 0x0000);
    s8(OBJ, -15, c.on_screen);
    s16(OBJ, -10, 0x0100);
    s16(OBJ, -7, 0x0080);
    set_ram16(ram::player_x, uint16_t(0x0100 - c.dx));
    set_ram16(ram::player_y, uint16_t(0x0080 - c.dy));
    call(HOPPER);  // the dormant sequence
    EXPECT_EQ(f8(OBJ, -1), 0);
    EXPECT_EQ(f16(OBJ, 3), 0xCB80);
    EXPECT_EQ(f8(OBJ, -12), 1);
    call(HOPPER);
    EXPECT_EQ(f8(OBJ, -13), c.wakes ? 1 : 0);
    EXPECT_EQ(f8(OBJ, -12), c.wakes ? 0 : 1);
  }
}

// Woken, the object emerges, hops twice toward the player, leaps onto the
// player's position and hops again; the ground is at y = 0x80.
TEST_F(C000Objects, HopperEmergesHopsTwiceAndLeapsOntoThePlayer) {
  constexpr uint16_t GROUND = 0x007F;  // the top of a row of full ground cells
  s8(OBJ, -16, 1);
  s8(OBJ, -15, 1);
  s16(OBJ, -13, 0x0100);
  s16(OBJ, -10, 0x0100);
  s16(OBJ, -7, GROUND);
  put_ground_under(OBJ, -1, true);
  set_ram16(ram::scroll_world_x, 0x0080);  // the hops stay inside the picture
  set_ram16(ram::player_x, 0x0100 + 84);
  set_ram16(ram::player_y, GROUND);
  // Emergence: type 2, 8 pixels toward lower x, 3.5 a frame upward.
  call(HOPPER);
  EXPECT_EQ(f8(OBJ, -1), 2);
  EXPECT_EQ(f16(OBJ, -10), 0x00F8);
  EXPECT_EQ(f16(OBJ, 10), 0x0003);
  EXPECT_EQ(f16(OBJ, 12), 0x8000);
  int frames = 0;
  uint16_t y_before = 0;
  while (f8(OBJ, -12) == 0 && frames < 100) {
    y_before = f16(OBJ, -7);
    call(HOPPER);
    frames++;
  }
  ASSERT_LT(frames, 100);
  EXPECT_EQ(f8(OBJ, -1), 3);
  EXPECT_LT(f16(OBJ, -7), y_before);  // 16 lower in the last frame of the rise
  EXPECT_EQ(f8(OBJ, -2), 4);
  // Mode 1: sound 0x20, two hops of 3.0 upward.
  std::vector<std::pair<uint8_t, uint8_t>> modes;
  int hop_starts = 0, rise_frames = 0;
  frames = 0;
  while (frames < 400 && modes.size() < 4) {
    const uint8_t mode = f8(OBJ, -12), sub = f8(OBJ, -11);
    const uint16_t y = f16(OBJ, -7);
    call(HOPPER);
    frames++;
    if (mode == 1 && sub == 0) { EXPECT_EQ(sound_requests(0x20), 1); }
    if (mode == 1 && sub == 1) {
      hop_starts++;
      EXPECT_EQ(f16(OBJ, -7), y + 3);
      rise_frames = 0;
    }
    if (mode == 1 && (sub == 1 || sub == 2)) rise_frames++;
    if (mode == 1 && sub == 2 && f8(OBJ, -11) == 3) { EXPECT_EQ(rise_frames, 13); }
    if (f8(OBJ, -12) != mode) modes.push_back({mode, f8(OBJ, -12)});
  }
  EXPECT_EQ(modes, (std::vector<std::pair<uint8_t, uint8_t>>{{1, 2}, {2, 1}, {1, 2}, {2, 1}}));
  EXPECT_EQ(hop_starts, 4);
  EXPECT_EQ(f8(OBJ, -13), 1);
  EXPECT_EQ(f16(OBJ, -7), GROUND);
}

// The leap's speed: a 21st of half the low bytes' distance, the fraction by
// the remainder; leftward as the two's complement with its sign byte.
TEST_F(C000Objects, LeapSpeedComesFromTheLowBytesDistance) {
  main_board.rom_bank = 4;
  const struct {
    uint8_t player_low;
    uint32_t speed;  // X+26..X+28
    uint8_t leftward;
  } cases[] = {{0x54, 0x000200, 0}, {0x80, 0xFFF6DC, 1}, {0x00, 0x000000, 0}, {0xF6, 0xFFFFC4, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.player_low));
    s16(OBJ, -13, 0x0102);
    s8(OBJ, -11, 0);
    s16(OBJ, -10, 0x0100);
    s16(OBJ, -7, 0x0090);
    set_ram16(ram::player_x, uint16_t(0x0700 | c.player_low));
    call(HOPPER);
    EXPECT_EQ(uint32_t(f8(OBJ, 26) << 16 | f16(OBJ, 27)), c.speed);
    EXPECT_EQ(f8(OBJ, 29), c.leftward);
    EXPECT_EQ(f16(OBJ, 24), 0x0090);
    EXPECT_EQ(f16(OBJ, 22), 0x0050);
    EXPECT_EQ(f8(OBJ, -11), 1);
  }
  // A rise frame: phase 6, y = base + 80 x the doubled profile byte / 256,
  // then the speed added to x.
  s8(OBJ, -5, 0x33);
  call(HOPPER);
  EXPECT_EQ(f8(OBJ, 22), 6);
  EXPECT_EQ(f16(OBJ, -7), 0x0090 + ((80 * uint8_t(2 * rom8(0x4146, 4))) >> 8));
  EXPECT_EQ(f8(OBJ, -5), 0x33);
  EXPECT_EQ(f16(OBJ, -10), 0x00FF);
  EXPECT_EQ(f8(OBJ, -8), 0xC4);
}

// Defeated: sound 0x14, then the removal state, then the record is freed.
TEST_F(C000Objects, DefeatedHopperIsRemovedOnTheThirdFrame) {
  const uint16_t x = take_pool_a_record();
  const uint8_t free_before = ram8(ram::pool_a_free);
  s8(x, -16, 2);
  s8(x, -15, 1);
  s16(x, -13, 0x0200);
  s8(x, 5, 2);
  set_ram8(ram::area_rank_params + 2, 3);
  set_ram8(ram::area_targets_left, 1);
  call(HOPPER, x);
  EXPECT_EQ(sounds_queued_this_run(), (std::vector<uint8_t>{0x14, 0xFF}));
  EXPECT_EQ(f16(x, -13), 0x0201);
  call(HOPPER, x);
  EXPECT_EQ(f16(x, -13), 0x0300);
  EXPECT_EQ(ram8(ram::pool_a_free), free_before);
  call(HOPPER, x);
  EXPECT_EQ(f8(x, -16) | f8(x, -15) | f8(x, -13) | f8(x, -12) | f8(x, -11), 0);
  EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
  EXPECT_EQ(ram8(ram::area_rank_params + 2), 4);
  EXPECT_EQ(ram8(ram::area_targets_left), 1);
}

}  // namespace

}  // namespace tests::region_c000_objects_test
