// The patrolling object, the riser and the area target object (0xCE20-0xD45B,
// 0xDA21-0xDCFF), run as translated on the fixture ROM set's tables. The
// objects stand on a row of ground written into the background; the random
// generator is seeded for the draws each test needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/translated/object_helpers_support.h"

namespace tests::region_d000_objects_test {

namespace {

constexpr uint16_t PATROLLER = 0xCE20, RISER = 0xD221, TARGET = 0xDA21;  // the kind handlers
constexpr uint16_t PATROLLER_WALK = 0xCF29, CHECK_GROUND = 0xCFC8, WAIT_LEVEL = 0xCFF4;
constexpr uint16_t SPAWN_PATROLLER_SHOT = 0xD141;
constexpr uint16_t PATROL_TARGET = 0xDA8A, FACE_TARGET = 0xDC08, SPAWN_TARGET_PROJECTILE = 0xDC5A;
constexpr uint16_t ARM_VOLLEY_COUNTDOWN = 0xDB81;


constexpr uint8_t PATROLLER_KIND = 4, RISER_KIND = 5, TARGET_KIND = 6;


class D000Objects : public ObjectHelpersFixture {
 protected:
  uint16_t x = 0;  // the object under test

  void SetUp() override {
    ObjectHelpersFixture::SetUp();
    if (HasFatalFailure()) return;
    start({});
    run(BUILD_POOLS);
    run(ALLOCATE_POOL_A);
    x = uint16_t(m6809.y);
    clear_record(x);
    // The objects stand around x = 0x200, well inside the view's surroundings.
    set_ram16(ram::scroll_world_x, 0x0100);
    set_ram16(ram::scroll_world_y, 0);
    set_ram8(ram::frame_counter + 1, 0);
    set_ram8(ram::effective_rank, 0);
  }
  uint8_t f8(int off) const { return ram8(uint16_t(x + off)); }
  uint16_t f16(int off) const { return ram16(uint16_t(x + off)); }
  void s8(int off, uint8_t v) const { set_ram8(uint16_t(x + off), v); }
  void s16(int off, uint16_t v) const { set_ram16(uint16_t(x + off), v); }
  void call(uint16_t entry) {
    m6809.x = x;
    run(entry);
  }
  // A frame of the kind handler, with the frame counter's low byte given.
  void frame(uint16_t handler, uint8_t phase) {
    set_ram8(ram::frame_counter + 1, phase);
    call(handler);
  }
  // Ground along the object's row, its surface at the object's y (2 pixels
  // above the point the ground checks probe): where the object stands still.
  void stand_on_ground() { put_ground_under(x, 2, true, -2); }
  // The active pool_c records (the projectiles made).
  static std::vector<uint16_t> shots() {
    std::vector<uint16_t> found;
    for (uint16_t y = 0x13D0; y < 0x13D0 + 6 * 32; y += 32)
      if (ram8(uint16_t(y - 16))) found.push_back(y);
    return found;
  }
  void place(uint16_t px, uint16_t py, uint8_t kind) {
    s16(-10, px);
    s8(-8, 0);
    s16(-7, py);
    s8(-5, 0);
    s8(-16, 1);
    s8(5, kind);
  }
};

// --- The patrolling object

TEST_F(D000Objects, PatrollerSetUpFacesThePlayerAndTakesItsRankLists) {
  const struct {
    uint16_t px, player;
    uint8_t rank, direction, walk_time, leg_steps;
    uint16_t walk_list, list_b;
  } cases[] = {
      {0x0100, 0x0100, 0x00, 1, 0x30, 4, 0x51CD, 0x5205},  // equal x faces 1
      {0x00FF, 0x0100, 0x1F, 0, 0x30, 4, 0x51CD, 0x5205},
      {0x8000, 0x0100, 0x20, 0, 0x20, 3, 0x51D2, 0x520A},  // signed: 0x8000 is left
      {0x0200, 0x0100, 0xCF, 1, 0x30, 4, 0x51CD, 0x5205},  // bits 4-5 only: quarter 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.px);
    clear_record(x);
    place(c.px, 0x40, PATROLLER_KIND);
    s8(-14, 5);
    s8(21, 9);
    set_ram16(ram::player_x, c.player);
    set_ram8(ram::effective_rank, c.rank);
    call(PATROLLER);
    EXPECT_EQ(f8(-2), c.direction);
    EXPECT_EQ(f8(29), 5);
    EXPECT_EQ(f8(-14), 0);
    EXPECT_EQ(f8(-1), 3);
    EXPECT_EQ(f8(22), 10);
    EXPECT_EQ(f8(12) | f8(15) | f8(20) | f8(21), 0);
    EXPECT_EQ(f16(-4), 0x50D0);
    EXPECT_EQ(f8(-13), 0);
    EXPECT_EQ(f8(-12), 1);
    // The walking sequence's first frame shows at once.
    EXPECT_EQ(f16(3), c.direction ? 0x50EC : 0x50E4);
    EXPECT_EQ(f8(9), c.walk_time);
    EXPECT_EQ(f16(10), c.walk_list);
    EXPECT_EQ(f8(6), c.leg_steps);
    EXPECT_EQ(f16(7), c.list_b);
  }
}

TEST_F(D000Objects, PatrollerWaitsForTheScreenAndDoesNothingOffIt) {
  place(0x100, 0x40, PATROLLER_KIND);
  s16(-13, 0x0001);  // waiting
  call(PATROLLER);
  EXPECT_EQ(f8(-13), 0);
  s8(-15, 1);
  s8(-11, 7);
  call(PATROLLER);
  EXPECT_EQ(f16(-13), 0x0100);
  EXPECT_EQ(f8(-11), 0);
  // Active but off screen: not even a waiting hit is taken.
  s8(-15, 0);
  s8(-14, 1);
  s16(-4, 0x50D0);
  mark_probe();
  call(PATROLLER);
  EXPECT_EQ(f16(-10), 0x100);
  EXPECT_EQ(f8(-12), 0);
  EXPECT_EQ(f8(-14), 1);
  EXPECT_FALSE(probed());
  EXPECT_TRUE(sounds_queued_this_run().empty());
}

// The height band gives the level mode whatever the distance across; the
// player below and within 10 pixels across gives the overhead mode.
TEST_F(D000Objects, PatrollerWalkLeavesForTheLevelOrOverheadMode) {
  const struct {
    int dx, dy;  // player - object
    uint8_t mode;
  } cases[] = {{100, 45, 1}, {100, -10, 1}, {0, 46, 0},  {100, -11, 0}, {10, -11, 2},
               {-10, -11, 2}, {11, -11, 0}, {-11, -40, 0}, {0, -200, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    place(0x200, 0x80, PATROLLER_KIND);
    s16(-12, 0x0001);
    s16(-4, 0x50D0);
    s8(9, 50);
    set_ram16(ram::player_x, uint16_t(0x200 + c.dx));
    set_ram16(ram::player_y, uint16_t(0x80 + c.dy));
    set_ram8(ram::frame_counter + 1, 3);
    call(PATROLLER_WALK);
    EXPECT_EQ(f8(-12), c.mode);
    EXPECT_EQ(f8(-11), c.mode ? 0 : 1);
    EXPECT_EQ(f16(-10), 0x200);
    EXPECT_EQ(f8(-8), c.mode ? 0 : 0x80);  // a walking frame moves half a pixel
  }
}

// A leg walks its count of frames, pauses 100 or 70 frames and starts again
// in a random direction; the walk-time list goes on through its 0 link.
TEST_F(D000Objects, PatrollerWalksLegsPausesAndFollowsItsList) {
  place(0x200, 0x80, PATROLLER_KIND);
  s8(-15, 1);
  set_ram16(ram::player_x, 0x1000);
  set_ram16(ram::player_y, 0x1000);
  call(PATROLLER);  // set-up: direction 0, walk 0x30, list at 0x51CD
  s16(-13, 0x0100);
  s16(10, 0x51CE);  // at the list's 0 link: the next count is 0x30 again
  s8(9, 3);
  seed_random({{0x00, 0x01}});
  uint8_t phase = 0x40;
  frame(PATROLLER, phase++);  // start of the walk
  EXPECT_EQ(f8(-11), 1);
  for (int k = 0; k < 3; k++) frame(PATROLLER, phase++);
  EXPECT_EQ(f8(-11), 2);
  EXPECT_EQ(f8(9), 0x30);
  EXPECT_EQ(f16(10), 0x51CD);
  EXPECT_EQ(f8(13), 100);  // random 0: the long pause
  EXPECT_EQ(f16(3), 0x5148);
  EXPECT_EQ(f16(-10), 0x201);  // three frames of half a pixel
  EXPECT_EQ(f8(-8), 0x80);
  seed_random({{0x01, 0x01}});
  for (int k = 0; k < 99; k++) frame(PATROLLER, phase++);
  EXPECT_EQ(f8(-11), 2);
  frame(PATROLLER, phase++);
  EXPECT_EQ(f8(-11), 0);
  EXPECT_EQ(f8(-2), 1);
  EXPECT_EQ(f16(-10), 0x201);  // no movement while pausing
  // The next leg: random bit 0 set gives the short pause.
  s8(9, 1);
  seed_random({0x01});
  frame(PATROLLER, phase++);
  frame(PATROLLER, phase++);
  EXPECT_EQ(f8(13), 70);
  EXPECT_EQ(f16(3), 0x5124);
}

// The walking sound once in 32 frames; the ground test once in 16, turning
// back at the first loss of ground only.
TEST_F(D000Objects, PatrollerTurnsOnceAtALedgeAndRequestsItsSound) {
  place(0x200, 0x80, PATROLLER_KIND);
  s8(-15, 1);
  set_ram16(ram::player_x, 0x1000);
  set_ram16(ram::player_y, 0x1000);
  call(PATROLLER);
  s16(-13, 0x0100);
  s8(-11, 1);
  s8(9, 200);
  clear_ground();
  int probes = 0, walk_sounds = 0;
  std::vector<int> turns;
  uint8_t direction = f8(-2);
  for (int phase = 0; phase < 64; phase++) {
    mark_probe();
    frame(PATROLLER, uint8_t(phase));
    probes += probed();
    walk_sounds += sound_requests(0x0C);
    if (f8(-2) != direction) turns.push_back(phase);
    direction = f8(-2);
    EXPECT_EQ(f16(-7), 0x80);  // y as it was
  }
  EXPECT_EQ(probes, 4);
  EXPECT_EQ(walk_sounds, 2);
  EXPECT_EQ(turns, std::vector<int>{15});
  EXPECT_EQ(f8(15), 1);
  EXPECT_EQ(f8(20), 0);
}

TEST_F(D000Objects, GroundCheckStandsTheObjectOnTheSurface) {
  place(0x200, 0x88, PATROLLER_KIND);
  s8(15, 1);
  s8(21, 1);
  put_ground_under(x, 9, true, -2);
  call(CHECK_GROUND);
  EXPECT_EQ(f16(-7), 0x88 - 2 + 9);
  EXPECT_EQ(f8(15) | f8(21), 0);
  clear_ground();
  s8(-2, 1);
  call(CHECK_GROUND);
  EXPECT_EQ(f8(15), 1);
  EXPECT_EQ(f8(20), 1);
  s8(-2, 0);
  call(CHECK_GROUND);
  EXPECT_EQ(f8(20), 1);  // kept from the first probe without ground
  EXPECT_EQ(f16(-7), 0x88 - 2 + 9);
}

// A non-zero start parameter begins the first walk with the idle wait of
// 64-frame periods, counted on frames whose low six bits are 0.
TEST_F(D000Objects, PatrollerIdleWaitComesFirstWithAStartParameter) {
  place(0x200, 0x80, PATROLLER_KIND);
  s8(-15, 1);
  s8(-14, 1);
  set_ram16(ram::player_x, 0x1000);
  set_ram16(ram::player_y, 0x1000);
  call(PATROLLER);
  s16(-13, 0x0100);
  seed_random({{0x01, 0x03}});  // two periods
  frame(PATROLLER, 0x30);
  EXPECT_EQ(f8(-11), 3);
  EXPECT_EQ(f8(28), 2);
  EXPECT_EQ(f8(29), 0);
  EXPECT_EQ(f16(3), 0x5188);
  int frames = 1;
  for (uint8_t phase = 0x31; f8(-11) == 3 && frames < 300; phase++, frames++) frame(PATROLLER, phase);
  EXPECT_EQ(frames, 0x80 - 0x30 + 1);  // periods end at 0x40 and 0x80
  EXPECT_EQ(f8(-11), 1);
  EXPECT_EQ(f16(-10), 0x200);
}

// A hit seen after the mode's handler starts the flinch: six frames, then the
// walk from its start.
TEST_F(D000Objects, PatrollerFlinchesSixFramesAfterAHit) {
  place(0x200, 0x80, PATROLLER_KIND);
  s8(-15, 1);
  set_ram16(ram::player_x, 0x0200);
  set_ram16(ram::player_y, 0x0080);  // in the band: the walk chose mode 1
  call(PATROLLER);
  s16(-13, 0x0100);
  s8(-11, 1);
  s8(-14, 1);
  frame(PATROLLER, 1);
  EXPECT_EQ(f16(-12), 0x0300);
  EXPECT_EQ(f8(-14), 0);
  EXPECT_EQ(f16(3), 0x51BC);  // flinch sequence, direction 1
  int frames = 0;
  while (f8(-12) == 3 && frames < 20) {
    frame(PATROLLER, uint8_t(2 + frames));
    if (frames == 0) { EXPECT_EQ(sound_requests(0x1A), 1); }
    frames++;
  }
  EXPECT_EQ(frames, 6);
  EXPECT_EQ(f8(-11), 0);
  EXPECT_EQ(f8(19), 0);
}

// Level with the player: steps on every second frame, turns 40 pixels past
// the player, pauses 10 frames, poses 8 and fires sideways from 16 pixels
// beside itself; list b goes on through its bit-7 link.
TEST_F(D000Objects, PatrollerLevelModeWalksTurnsAndFiresSideways) {
  place(0x200, 0x84, PATROLLER_KIND);
  stand_on_ground();
  s8(-15, 1);
  set_ram16(ram::player_x, 0x01E0);
  set_ram16(ram::player_y, 0x0094);
  call(PATROLLER);
  s16(-13, 0x0101);
  s16(7, 0x5206);  // the link byte 0x85: a leg of 5, then the list's start
  s8(6, 2);
  const uint8_t shots_free = ram8(ram::pool_c_free);
  frame(PATROLLER, 0);  // begin: faces the player (direction 1)
  EXPECT_EQ(f8(-2), 1);
  EXPECT_EQ(f8(-11), 1);
  frame(PATROLLER, 1);  // check: not yet 40 past
  EXPECT_EQ(f8(-11), 2);
  frame(PATROLLER, 2);  // walk step: one pixel left
  EXPECT_EQ(f16(-10), 0x1FF);
  EXPECT_EQ(f8(-2), 1);
  EXPECT_EQ(f8(-11), 1);
  frame(PATROLLER, 3);
  frame(PATROLLER, 4);  // the leg's last step
  EXPECT_EQ(f8(-11), 3);
  EXPECT_EQ(f8(6), 5);
  EXPECT_EQ(f16(7), 0x5204);
  EXPECT_EQ(f8(14), 10);
  for (int k = 0; k < 10; k++) frame(PATROLLER, uint8_t(5 + k));
  EXPECT_EQ(f8(-11), 4);
  EXPECT_EQ(f16(3), 0x517C);
  for (int k = 0; k < 7; k++) frame(PATROLLER, uint8_t(15 + k));
  EXPECT_EQ(ram8(ram::pool_c_free), shots_free);
  frame(PATROLLER, 22);
  EXPECT_EQ(f8(-11), 1);
  ASSERT_EQ(shots().size(), 1u);
  const uint16_t shot = shots()[0];
  EXPECT_EQ(ram16(uint16_t(shot - 10)), 0x1FE - 16);
  EXPECT_EQ(ram16(uint16_t(shot - 7)), 0x84);
  EXPECT_EQ(ram8(uint16_t(shot - 2)), 1);
  EXPECT_EQ(ram8(uint16_t(shot + 5)), 3);
  EXPECT_EQ(ram8(uint16_t(shot - 16)), 1);
  // The turn: x at player_x - 40 with direction 1 turns to 0.
  s16(-10, 0x01E0 - 40);
  frame(PATROLLER, 30);
  EXPECT_EQ(f8(-2), 0);
  s16(-10, 0x01E0 + 39);
  s8(-11, 1);
  frame(PATROLLER, 31);
  EXPECT_EQ(f8(-2), 0);
  s16(-10, 0x01E0 + 40);
  s8(-11, 1);
  frame(PATROLLER, 32);
  EXPECT_EQ(f8(-2), 1);
  // Leaving the band: back to the walk, the ledge flag cleared.
  s8(21, 1);
  s8(-11, 1);
  set_ram16(ram::player_y, 0x0084 + 46);
  frame(PATROLLER, 33);
  EXPECT_EQ(f16(-12), 0);
  EXPECT_EQ(f8(21), 0);
}

// At a ledge the object stands when it arrived heading for the player's
// side, else turns once toward it.
TEST_F(D000Objects, PatrollerLevelWalkStandsOrTurnsAtALedge) {
  const struct {
    uint16_t player;
    uint8_t loss_direction, turned, direction, direction_after, turned_after;
    bool moves;
  } cases[] = {{0x0300, 0, 0, 0, 0, 0, false},  // heading right, player right: stands
               {0x0100, 1, 0, 1, 1, 0, false},  // heading left, player left: stands
               {0x0300, 1, 0, 1, 0, 1, true},   // arrived heading left, player right: turns
               {0x0100, 0, 0, 0, 1, 1, true},
               {0x0300, 1, 1, 0, 0, 1, true}};  // already turned: walks on
  clear_ground();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.player * 16 + c.loss_direction);
    place(0x200, 0x80, PATROLLER_KIND);
    s16(-4, 0x50D0);
    s8(-2, c.direction);
    s8(15, 1);
    s8(20, c.loss_direction);
    s8(21, c.turned);
    s8(6, 9);
    s8(-11, 2);
    set_ram16(ram::player_x, c.player);
    call(0xD088);
    EXPECT_EQ(f8(-2), c.direction_after);
    EXPECT_EQ(f8(21), c.turned_after);
    EXPECT_EQ(f16(-10) != 0x200, c.moves);
    EXPECT_EQ(f8(-11), 1);
  }
  // The walking sound: only on a step whose frame counter is 15 modulo 16.
  for (uint8_t phase : {0x0E, 0x0F, 0x1F, 0x20}) {
    place(0x200, 0x84, PATROLLER_KIND);
    stand_on_ground();
    s8(6, 9);
    s8(-11, 2);
    set_ram8(ram::frame_counter + 1, phase);
    call(0xD088);
    EXPECT_EQ(sound_requests(0x0C), (phase & 0x0F) == 0x0F ? 1 : 0) << int(phase);
  }
}

// The player right below: the drop pose, one shot down on its 11th frame,
// the rest, and back to watching.
TEST_F(D000Objects, PatrollerOverheadModeDropsOneShot) {
  place(0x200, 0x80, PATROLLER_KIND);
  s8(-15, 1);
  set_ram16(ram::player_x, 0x0205);
  set_ram16(ram::player_y, 0x0020);
  call(PATROLLER);
  s16(-13, 0x0102);
  frame(PATROLLER, 0);  // begin
  EXPECT_EQ(f8(-2), 0);
  frame(PATROLLER, 1);  // watch: below
  EXPECT_EQ(f8(-11), 2);
  EXPECT_EQ(f8(14), 30);
  int shot_frame = 0;
  for (int k = 1; k <= 30; k++) {
    frame(PATROLLER, uint8_t(1 + k));
    if (!shots().empty() && !shot_frame) shot_frame = k;
  }
  EXPECT_EQ(shot_frame, 11);
  ASSERT_EQ(shots().size(), 1u);
  EXPECT_EQ(ram16(uint16_t(shots()[0] - 10)), 0x200);
  EXPECT_EQ(ram16(uint16_t(shots()[0] - 7)), 0x78);
  EXPECT_EQ(ram8(uint16_t(shots()[0] - 2)), 2);
  EXPECT_EQ(f8(-11), 3);
  EXPECT_EQ(f8(12), 20);
  for (int k = 0; k < 19; k++) frame(PATROLLER, uint8_t(40 + k));
  EXPECT_EQ(f8(-11), 3);
  frame(PATROLLER, 60);
  EXPECT_EQ(f8(-11), 1);
  // Neither below nor level: the walk; level: mode 1.
  set_ram16(ram::player_x, 0x0300);
  frame(PATROLLER, 61);
  EXPECT_EQ(f16(-12), 0x0000);
  s16(-12, 0x0201);
  set_ram16(ram::player_y, 0x0080 + 45);
  frame(PATROLLER, 62);
  EXPECT_EQ(f16(-12), 0x0100);
}

TEST_F(D000Objects, PatrollerShotNeedsAFreeRecord) {
  place(0x200, 0x80, PATROLLER_KIND);
  s8(-12, 1);
  set_ram8(ram::pool_c_free, 0);
  call(SPAWN_PATROLLER_SHOT);
  EXPECT_TRUE(shots().empty());
  set_ram8(ram::pool_c_free, 6);
  s8(-2, 0);
  call(SPAWN_PATROLLER_SHOT);
  ASSERT_EQ(shots().size(), 1u);
  EXPECT_EQ(ram16(uint16_t(shots()[0] - 10)), 0x210);
  EXPECT_EQ(ram8(uint16_t(shots()[0] - 2)), 0);
}

// Defeated: a sound, the remains (type 2, a fixed frame) for 112 frames, then
// the removal frees the record and gives its kind's allowance back.
TEST_F(D000Objects, PatrollerDefeatShowsRemainsThenFreesTheRecord) {
  place(0x200, 0x80, PATROLLER_KIND);
  s8(-16, 2);
  s8(-15, 1);
  s16(-13, 0x0200);
  s8(-11, 4);
  set_ram8(ram::area_rank_params + PATROLLER_KIND, 3);
  const uint8_t free_before = ram8(ram::pool_a_free);
  call(PATROLLER);
  EXPECT_EQ(sound_requests(0x1B), 1);
  EXPECT_EQ(f8(10), 112);
  int frames = 0;
  while (f8(-13) == 2 && frames < 200) {
    call(PATROLLER);
    frames++;
    EXPECT_EQ(f8(-1), 2);
    EXPECT_EQ(f16(3), 0xE870);
  }
  EXPECT_EQ(frames, 112);
  EXPECT_EQ(f16(-12), 0);
  call(PATROLLER);
  EXPECT_EQ(f8(-16) | f8(-15) | f8(-13) | f8(-12) | f8(-11), 0);
  EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
  EXPECT_EQ(ram8(ram::area_rank_params + PATROLLER_KIND), 4);
}

TEST_F(D000Objects, WaitUntilLevelWithPlayerTakesSixteenPixelsEachWay) {
  for (int dy : {-17, -16, 0, 16, 17}) {
    place(0x200, 0x80, PATROLLER_KIND);
    s8(-11, 0);
    set_ram16(ram::player_y, uint16_t(0x80 - dy));
    call(WAIT_LEVEL);
    EXPECT_EQ(f8(-11), (dy >= -16 && dy <= 16) ? 1 : 0) << dy;
  }
}

// --- The riser

// Drops 2 pixels a frame until the probe finds ground, waits the drawn time,
// rises through its 8 types and becomes active.
TEST_F(D000Objects, RiserDropsInWaitsAndRises) {
  place(0x200, 0x90, RISER_KIND);
  set_ram16(ram::player_x, 0x300);
  set_ram8(ram::scratch_e0, 3);
  clear_ground();
  frame(RISER, 0x10);
  EXPECT_EQ(f8(-16), 2);
  EXPECT_EQ(f8(-1), 0);
  EXPECT_EQ(f16(3), 0xA4AB);
  EXPECT_EQ(f16(-7), 0x8E);
  frame(RISER, 0x11);
  EXPECT_EQ(f16(-7), 0x8C);
  put_ground_under(x, 5, true, -2);  // under the point after this frame's drop
  frame(RISER, 0x12);
  EXPECT_EQ(f16(-7), 0x8A + 5);
  EXPECT_EQ(f8(10), 180);
  EXPECT_EQ(f8(7), rom8(uint16_t(0xD28B + ((0x12 + 3) & 15))));
  EXPECT_EQ(f8(-11), 2);
  const int wait = f8(7);
  int frames = 0;
  while (f8(-12) == 0 && frames < 300) {
    frame(RISER, uint8_t(0x20 + frames));
    frames++;
  }
  EXPECT_EQ(frames, wait + 1);
  EXPECT_EQ(f8(-2), 0);
  EXPECT_EQ(f16(3), 0x523C);
  // The rise: signed landing correction, sound 0x17, the first type; then one
  // type per animation frame change.
  s16(-7, 0x104);
  put_ground_under(x, 5, true, -2);
  frame(RISER, 0x60);
  EXPECT_EQ(sound_requests(0x17), 1);
  EXPECT_EQ(f16(-7), 0x104 - 2 + 5);
  std::vector<uint8_t> types{f8(-1)};
  frames = 0;
  while (f8(-13) == 0 && frames < 100) {
    frame(RISER, uint8_t(0x61 + frames));
    if (types.back() != f8(-1) || f8(2) == 3) types.push_back(f8(-1));
    frames++;
  }
  EXPECT_EQ(f8(-13), 1);
  EXPECT_EQ(f8(-16), 1);
  EXPECT_EQ(f16(-12), 0);
  EXPECT_EQ(f8(-1), rom8(0x5237, 4));
  EXPECT_EQ(frames, 7 * 4);  // seven frame changes of timer 3
  EXPECT_EQ(f16(-7), 0x107);  // the rise does not move y
}

TEST_F(D000Objects, RiserShortCuts) {
  // Landing with X-14 set: active at once, X-16 still 2, X+10 not set.
  place(0x200, 0x94, RISER_KIND);
  put_ground_under(x, 2, true, -2);  // under the point after the first drop
  s8(-14, 1);
  s8(10, 77);
  frame(RISER, 0);
  EXPECT_EQ(f16(-13), 0x0100);
  EXPECT_EQ(f8(-16), 2);
  EXPECT_EQ(f8(10), 77);
  // No ground when the rise starts: the removal state.
  s16(-13, 0x0001);
  s8(-11, 0);
  clear_ground();
  mark_probe();
  frame(RISER, 1);
  EXPECT_EQ(f16(-13), 0x0300);
  EXPECT_EQ(f16(-7), 0x92);
  EXPECT_TRUE(probed());
  EXPECT_TRUE(sounds_queued_this_run().empty());
}

// The walk: the direction for the player's side and the velocity table of
// the rank group, taken once; the walk-on time from the pool position.
TEST_F(D000Objects, RiserBeginsItsWalkByRankAndPlace) {
  const struct {
    uint8_t rank, param;
    uint16_t table;
  } cases[] = {{0x00, 0, 0x52B8}, {0x10, 3, 0x52C0}, {0x25, 1, 0x52C8}, {0x3F, 7, 0x52C0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.rank));
    place(0x200, 0x80, RISER_KIND);
    s8(-16, 2);
    s16(-13, 0x0100);
    s8(-11, 0);
    s8(11, c.param);
    set_ram8(ram::effective_rank, c.rank);
    set_ram16(ram::player_x, 0x0200);
    set_ram8(ram::scratch_e0, 5);
    frame(RISER, 0x0A);
    EXPECT_EQ(f8(-16), 1);
    EXPECT_EQ(f8(-1), 3);
    EXPECT_EQ(f8(-2), 1);
    EXPECT_EQ(f16(-4), c.table);
    EXPECT_EQ(f8(7), rom8(uint16_t(0xD372 + ((0x0A + 5) & 7))));
    EXPECT_EQ(f8(-11), 1);
  }
}

TEST_F(D000Objects, RiserWalksPastThePlayerThenWalksOnAndSinks) {
  place(0x200, 0x84, RISER_KIND);
  stand_on_ground();
  s8(-15, 1);
  s16(-13, 0x0100);
  s8(10, 180);
  set_ram16(ram::player_x, 0x0203);
  frame(RISER, 0);  // begin: direction 0 (right)
  EXPECT_EQ(f8(-2), 0);
  const uint8_t walk_on = f8(7);
  int frames = 0;
  while (f8(-11) == 1 && frames < 20) {
    frame(RISER, uint8_t(1 + frames));
    EXPECT_EQ(f16(-7), 0x84);  // on the ground: probe B = 2
    frames++;
  }
  EXPECT_EQ(frames, 4);  // past only when x is above player_x
  EXPECT_EQ(f16(-10), 0x204);
  EXPECT_EQ(f8(10), 180 - 2);  // odd frames only
  frames = 0;
  while (f8(-12) == 0 && frames < 300) {
    frame(RISER, uint8_t(5 + frames));
    frames++;
  }
  EXPECT_EQ(frames, walk_on);
  EXPECT_EQ(f8(-11), 0);
  // The sink: out of the collision checks, 7 types through the type change.
  frame(RISER, 0x80);
  EXPECT_EQ(f8(-16), 2);
  EXPECT_EQ(f8(-1), 3);
  EXPECT_EQ(f16(8), 0x5335);
  frames = 0;
  while (f8(-13) == 1 && frames < 100) {
    frame(RISER, uint8_t(0x81 + frames));
    frames++;
  }
  EXPECT_EQ(frames, 6 * 4);
  EXPECT_EQ(f8(-13), 3);
  EXPECT_EQ(f8(-1), 0);
}

TEST_F(D000Objects, RiserWalkEndsByTimeOrGround) {
  // Direction 1 has passed the player at x equal to player_x; a walk time
  // that runs out in the same frame wins: the sink.
  place(0x201, 0x84, RISER_KIND);
  stand_on_ground();
  s8(-15, 1);
  s16(-13, 0x0100);
  s8(-11, 1);
  s8(-2, 1);
  s16(-4, 0x52B8);
  s8(10, 1);
  set_ram16(ram::player_x, 0x0200);
  frame(RISER, 1);
  EXPECT_EQ(f16(-12), 0x0100);
  // Over a gap: 2 pixels lower and sinking at once.
  s16(-13, 0x0100);
  s8(-11, 1);
  s8(10, 50);
  clear_ground();
  frame(RISER, 2);
  EXPECT_EQ(f16(-12), 0x0100);
  EXPECT_EQ(f16(-7), 0x82);
  // Far out of the view: the removal state after the phase's handler.
  s16(-13, 0x0101);
  s8(-11, 1);
  s8(2, 5);
  s16(-10, 0x0400);
  frame(RISER, 3);
  EXPECT_EQ(f16(-13), 0x0300);
}

TEST_F(D000Objects, RiserDefeatIsASoundAndTheRemovalTwoFramesLater) {
  place(0x200, 0x80, RISER_KIND);
  s8(-16, 2);
  s16(-13, 0x0200);
  set_ram8(ram::area_rank_params + RISER_KIND, 0);
  const uint8_t free_before = ram8(ram::pool_a_free);
  call(RISER);
  EXPECT_EQ(sound_requests(0x1B), 1);
  call(RISER);
  EXPECT_EQ(f16(-13), 0x0300);
  call(RISER);
  EXPECT_EQ(f8(-16), 0);
  EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
  EXPECT_EQ(ram8(ram::area_rank_params + RISER_KIND), 1);
}

// --- The area target object

TEST_F(D000Objects, TargetRegistersWakesOnScreenAndFixesItsLimits) {
  place(0x180, 0x60, TARGET_KIND);
  set_ram8(ram::effective_rank, 0x2A);
  seed_random({{0x01, 0x01}, {0x00, 0x00}, {0x04, 0x07}});  // countdown high 2, low A = 10; shot pick 4
  call(TARGET);
  EXPECT_EQ(ram16(ram::target_object_ptr), x);
  EXPECT_EQ(ram8(ram::target_object_active), 1);
  EXPECT_EQ(f8(-1), 6);
  EXPECT_EQ(f8(-2), 1);
  EXPECT_EQ(f8(24), 1);
  EXPECT_EQ(f8(26), 4);
  EXPECT_EQ(f8(22), 10);
  EXPECT_EQ(f16(-4), 0x55AC);
  EXPECT_EQ(f16(14), 0x020A);  // 522 frames to the first volley
  EXPECT_EQ(f8(9), rom8(uint16_t(rom16(0x55BC + 4, 4) + 4), 4));
  EXPECT_EQ(f8(-12), 1);
  set_ram16(ram::scroll_world_x, 0x0100);
  for (int k = 0; k < 3; k++) call(TARGET);
  EXPECT_EQ(f8(-13), 0);
  s8(-15, 1);
  call(TARGET);
  EXPECT_EQ(f16(-13), 0x0100);
  EXPECT_EQ(f16(11), 0x0160);
  EXPECT_EQ(f16(19), 0x01E0);
  set_ram16(ram::scroll_world_x, 0x0200);  // later scrolling keeps them
  s16(-10, 0x0170);
  call(PATROL_TARGET);
  EXPECT_EQ(f16(11), 0x0160);
}

TEST_F(D000Objects, TargetPatrolClampsAtItsLimits) {
  const struct {
    uint16_t start;
    uint8_t direction;
    uint16_t after;
    uint8_t direction_after;
  } cases[] = {{0x0161, 1, 0x0160, 0}, {0x0162, 1, 0x0161, 1}, {0x01DF, 0, 0x01E0, 1}, {0x01DE, 0, 0x01DF, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    place(c.start, 0x60, TARGET_KIND);
    s16(11, 0x0160);
    s16(19, 0x01E0);
    s16(-4, 0x55B4);  // one pixel a frame
    s8(-2, c.direction);
    s8(-8, 0x40);
    set_ram8(ram::scratch_e0, 7);
    set_ram8(ram::frame_counter + 1, 0x19);  // + 7 = 0x20: the walking sound
    call(PATROL_TARGET);
    EXPECT_EQ(f16(-10), c.after);
    EXPECT_EQ(f8(-2), c.direction_after);
    EXPECT_EQ(f8(-8), 0x40);
    EXPECT_EQ(sound_requests(0x0C), 1);
  }
}

// Walks for the drawn time, pauses for the rank's base plus a random part,
// turns back and walks again; the pause neither moves nor animates.
TEST_F(D000Objects, TargetWalksPausesAndTurnsBack) {
  place(0x180, 0x60, TARGET_KIND);
  s8(-15, 1);
  seed_random({{0x00, 0x01}, {0x00, 0x00}, {0x00, 0x07}});
  call(TARGET);
  s8(26, 2);  // rank class 2: base 0x18
  call(TARGET);
  set_ram16(ram::player_x, 0x0100);  // left of it: facing 1, the shots near
  set_ram16(ram::player_y, 0x0060);
  s16(14, 0x1000);
  s8(9, 200);
  seed_random({{0x02, 0x03}});  // a walk of 0x200-0x2FF frames
  const std::vector<uint8_t> draws = upcoming_random(2);
  const int walk = 0x200 | draws[1];
  call(TARGET);
  EXPECT_EQ(f16(6), walk - 1);
  EXPECT_EQ(f8(-12), 1);
  EXPECT_EQ(f16(3), 0x525C);  // facing 1, walking
  int frames = 1;
  while (f8(-12) == 1 && frames < 2000) {
    seed_random({0x11});
    call(TARGET);
    frames++;
  }
  EXPECT_EQ(frames, walk);
  EXPECT_EQ(f8(8), uint8_t((0x11 & 0x2F) + 0x18));
  EXPECT_EQ(f8(25), 1);
  EXPECT_EQ(f16(3), 0x5254);  // pausing
  const uint16_t stopped = f16(-10);
  const uint8_t heading = f8(-2);
  frames = 0;
  while (f8(-12) == 2 && frames < 300) {
    seed_random({{0x01, 0x0F}});  // the next velocity table's pick
    call(TARGET);
    frames++;
    EXPECT_EQ(f16(-10), stopped);
  }
  EXPECT_EQ(frames, (0x11 & 0x2F) + 0x18);
  EXPECT_EQ(f8(-12), 0);
  EXPECT_EQ(f8(-2), heading ^ 1);  // turned back
  EXPECT_EQ(f16(-4), rom16(0xDB4A + rom8(0xDB3B)));
}

TEST_F(D000Objects, TargetFacesThePlayerAndRestartsItsSequence) {
  place(0x180, 0x60, TARGET_KIND);
  s8(24, 1);
  s8(2, 2);
  set_ram16(ram::player_x, 0x0180);  // equal: to the left, facing 1 stays
  call(FACE_TARGET);
  EXPECT_EQ(f8(24), 1);
  EXPECT_EQ(f8(2), 2);
  set_ram16(ram::player_x, 0x0181);
  call(FACE_TARGET);
  EXPECT_EQ(f8(24), 0);
  EXPECT_EQ(f8(2), 0);
  EXPECT_EQ(f16(0), 0x524C);
  EXPECT_EQ(f16(3), 0x524C);
}

// Low shots beside and below the object, high ones above it; a lost shot
// (pool_c empty) still rearms the timer.
TEST_F(D000Objects, TargetProjectilesLowAndHigh) {
  const struct {
    uint8_t facing, high;
    uint16_t sx, sy;
  } cases[] = {{0, 0, 0x184, 0x5B}, {1, 0, 0x17C, 0x5B}, {0, 1, 0x18A, 0x6C}, {1, 1, 0x176, 0x6C}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.facing * 2 + c.high);
    run(BUILD_POOLS);
    place(0x180, 0x60, TARGET_KIND);
    s8(24, c.facing);
    s8(18, c.high);
    s8(26, 6);
    call(SPAWN_TARGET_PROJECTILE);
    ASSERT_EQ(shots().size(), 1u);
    const uint16_t shot = shots()[0];
    EXPECT_EQ(ram16(uint16_t(shot - 10)), c.sx);
    EXPECT_EQ(ram16(uint16_t(shot - 7)), c.sy);
    EXPECT_EQ(ram8(uint16_t(shot - 2)), c.facing);
    EXPECT_EQ(ram8(uint16_t(shot + 5)), 10);
    EXPECT_EQ(ram8(uint16_t(shot + 6)), 3);
    EXPECT_EQ(ram8(uint16_t(shot - 16)), 1);
  }
  set_ram8(ram::pool_c_free, 0);
  s8(9, 1);
  s8(13, 0);
  seed_random({0x05});
  call(0xDBE7);
  EXPECT_EQ(ram8(ram::pool_c_free), 0);
  EXPECT_EQ(f8(9), rom8(uint16_t(rom16(0x55BC + 6, 4) + 5), 4));
}

// The volley: after the countdown, 64-191 frames standing, shots on the
// volley's intervals (the first at once), then a new velocity table and the
// countdown rearmed from the pose.
TEST_F(D000Objects, TargetVolleyStartsRunsAndEnds) {
  place(0x180, 0x60, TARGET_KIND);
  s8(-15, 1);
  seed_random({{0x00, 0x01}, {0x00, 0x00}, {0x00, 0x07}});
  call(TARGET);
  call(TARGET);
  set_ram16(ram::player_x, 0x0100);
  set_ram16(ram::player_y, 0x0060);
  s16(14, 0x0002);
  s8(9, 100);
  seed_random({{0x03, 0x03}, {0xFF, 0xFF}});  // a long walk
  call(TARGET);
  EXPECT_EQ(f8(13), 0);
  const uint8_t shots_free = ram8(ram::pool_c_free);
  seed_random({{0x05, 0x7F}, {0x00, 0x01}});  // volley of 64 + 5 frames; the first shot low
  const uint16_t before = f16(-10);
  call(TARGET);
  EXPECT_EQ(f8(13), 1);
  EXPECT_EQ(f16(3), 0x5264);  // the volley sequence, facing 1
  EXPECT_EQ(ram8(ram::pool_c_free), shots_free - 1);
  EXPECT_EQ(f16(-10), before);
  EXPECT_EQ(f16(16), 64 + 5 - 1);
  int frames = 1;
  while (f8(13) && frames < 300) {
    call(TARGET);
    frames++;
    EXPECT_EQ(f16(-10), before);
  }
  EXPECT_EQ(frames, 64 + 5);
  EXPECT_EQ(f8(18), 0);
  EXPECT_EQ(f16(3), 0x525C);  // walking again
  EXPECT_EQ(f8(15), 0);       // 2 x X+25
  EXPECT_EQ(f8(14), 1);
}

TEST_F(D000Objects, VolleyCountdownIsTwoFiftySixOrFiveTwelvePlusA) {
  for (uint8_t r : {0, 1, 2, 3}) {
    place(0x180, 0x60, TARGET_KIND);
    seed_random({{r, 0x01}});
    const uint8_t second = upcoming_random(2)[1];
    m6809.a = 10;
    call(ARM_VOLLEY_COUNTDOWN);
    EXPECT_EQ(f16(14), (r & 1) ? 0x020A : 0x010A);
    EXPECT_EQ(f8(16), second);
  }
}

// Defeat: the sounds by loop, the fixed frame for 63 frames, then the removal
// clears the registration, frees the record and counts the area's last target.
TEST_F(D000Objects, TargetDefeatHoldsItsFrameThenClearsTheArea) {
  for (uint8_t loop : {0, 1}) {
    SCOPED_TRACE(int(loop));
    run(BUILD_POOLS);
    run(ALLOCATE_POOL_A);
    x = uint16_t(m6809.y);
    clear_record(x);
    place(0x180, 0x60, TARGET_KIND);
    s8(-16, 2);
    s8(-15, 1);
    s16(-13, 0x0200);
    s8(-11, 9);
    set_ram16(ram::target_object_ptr, x);
    set_ram8(ram::target_object_active, 1);
    set_ram8(ram::loop_count, loop);
    set_ram8(ram::area_targets_left, 1);
    set_ram8(ram::area, 0);
    set_ram8(ram::flow_step_2, 1);
    set_ram8(ram::area_rank_params + TARGET_KIND, 0);
    const uint8_t free_before = ram8(ram::pool_a_free);
    call(TARGET);
    EXPECT_EQ(sounds_queued_this_run(), (std::vector<uint8_t>{0x3F, 0x07, 0x08, uint8_t(loop ? 0x32 : 0x1C)}));
    int frames = 0;
    while (f8(-13) == 2 && frames < 100) {
      call(TARGET);
      frames++;
      EXPECT_EQ(f8(-1), 2);
      EXPECT_EQ(f16(3), loop ? 0xE894 : 0xE890);
    }
    EXPECT_EQ(frames, 63);
    EXPECT_EQ(f8(-12), 1);
    call(TARGET);
    EXPECT_EQ(ram8(ram::target_object_active), 0);
    EXPECT_EQ(ram16(ram::target_object_ptr), x);
    EXPECT_EQ(f8(-16) | f8(-15) | f8(-13) | f8(-12), 0);
    EXPECT_EQ(f8(-11), 9);
    EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
    EXPECT_EQ(ram8(ram::area_rank_params + TARGET_KIND), 1);
    EXPECT_EQ(ram8(ram::area_targets_left), 0);
    EXPECT_EQ(ram8(ram::flow_step_2), 2);
  }
}

}  // namespace

}  // namespace tests::region_d000_objects_test
