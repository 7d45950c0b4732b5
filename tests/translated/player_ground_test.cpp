// The player on the ground, run as translated on the fixture ROM set's tables:
// walking by the controls, ladders climbed up and down, crouching, and the
// fall from a ledge.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/translated/player_support.h"

namespace tests::player_ground_test {

namespace {

constexpr uint16_t HANDLE_UP_DOWN = 0x908B;
constexpr uint16_t HANDLE_FALLING = 0x9055;
constexpr uint16_t LADDER_STEP = 0x91CF;  // routine_91cf
constexpr uint16_t SET_WALK_DIRECTION = 0x9233;
constexpr uint16_t WALK_STEP = 0x9265;
constexpr uint16_t ADD_TO_OBJECT_X = 0x92DA;
constexpr uint16_t FACE_TOWARD_TARGET = 0x92E8;
constexpr uint16_t HANDLE_CROUCH = 0x98AB;
constexpr uint16_t RIGHT = 0x01, LEFT = 0x02, DOWN = 0x04, UP = 0x08;

class Ground : public PlayerFixture {
 protected:
  // A frame on the ground's standing branch as far as walking goes: the
  // direction from the controls, then a step when one is held.
  void walk_frame(uint8_t controls) {
    set_ram8(ram::player_controls_prev, ram8(ram::player_controls));
    set_ram8(ram::player_controls, controls);
    run(SET_WALK_DIRECTION);
    if (m6809.c == 0) run(WALK_STEP);
  }
  uint16_t frame_word(uint16_t table, int set, int facing) {
    return rom16(uint16_t(rom16(uint16_t(table + 2 * set)) + 2 * (facing - 1)));
  }
};

// A press counts from the next frame; the direction, the facing and the
// walking frames follow it, left wins over right, a release stops at once.
TEST_F(Ground, WalkingFollowsTheControls) {
  place_player(0x0200, 0x0040);
  set_ram16(ram::scroll_world_x, 0x0180);
  const int32_t step = int16_t(rom16(0x93B6)), back = int16_t(rom16(0x93B8));
  ASSERT_GT(step, 0);
  ASSERT_LT(back, 0);
  struct Frame {
    uint8_t controls, direction, facing;
    int32_t moved;      // x change in 1/256 pixel
    int frames_facing;  // the facing whose frames were started, 0 for none
    bool standing;      // the standing frames rather than the walking ones
  };
  const Frame frames[] = {
      {RIGHT, 0, 1, 0, 1, true},          // pressed in this frame only: not held yet
      {RIGHT, 1, 1, step, 1, false},      // held: the walk starts
      {RIGHT, 1, 1, step, 0, false},      // the same direction: nothing restarts
      {RIGHT | LEFT, 1, 1, step, 0, false},  // left pressed in this frame only
      {RIGHT | LEFT, 2, 2, back, 2, false},  // both held: left wins
      {0, 0, 2, 0, 2, true},              // released: standing at once
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(int(&f - frames));
    set_x16(PLAYER, 3, 0x1234);
    set_animation_hold(5);
    const uint32_t x = x24(PLAYER, -10);
    walk_frame(f.controls);
    EXPECT_EQ(x8(PLAYER, -2), f.direction);
    EXPECT_EQ(x8(PLAYER, 14), f.facing);
    EXPECT_EQ(int32_t(x24(PLAYER, -10)) - int32_t(x), f.moved);
    // The frame on show: the started sequence's first, or the one before.
    const uint16_t want = f.frames_facing == 0 ? 0x1234
                          : f.standing ? frame_word(0x989F, 0, f.frames_facing)
                                       : frame_word(0x958E, 0, f.frames_facing);
    EXPECT_EQ(x16(PLAYER, 3), want);
    if (f.frames_facing == 0) {
      EXPECT_EQ(x8(PLAYER, 2), f.moved != 0 ? 4 : 5);  // a step of the animation with each step
    }
  }
}

// Walking stops 10 pixels inside the view's edges (10 still steps), a wall
// pushes back by its overlap in the same frame, a platform under the leading
// foot takes the frame; a running throw freezes the walk.
TEST_F(Ground, WalkStopsAtEdgesWallsAndPlatforms) {
  const int32_t right = int16_t(rom16(0x93B6)), left = int16_t(rom16(0x93B8));
  struct Case {
    uint8_t direction;
    uint16_t x, wall_start, wall_end, platform;  // 0: none
    uint8_t throw_timer;
    int32_t moved;
  };
  // The view: 0x0100-0x01FF.
  const Case cases[] = {
      {1, 0x01F6, 0, 0, 0, 0, right},         // 10 from the right edge
      {1, 0x01F7, 0, 0, 0, 0, 0},             // 9
      {2, 0x010A, 0, 0, 0, 0, left},          // 10 from the left edge
      {2, 0x0109, 0, 0, 0, 0, 0},
      {2, 0x00F0, 0, 0, 0, 0, left},          // left of the view: the difference wraps
      {1, 0x0184, 0x0191, 0, 0, 0, -0x300 + right},  // the probe (x + 16) 3 into the wall
      {2, 0x0180, 0, 0x0174, 0, 0, 0x400 + left},    // the probe (x - 16) 4 into it
      {1, 0x0180, 0, 0, 0x0048, 0, 0},        // a platform under the foot
      {1, 0x0180, 0, 0, 0, 3, 0},             // a throw runs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(&c - cases));
    clear_background();
    for (uint16_t a = ram::pool_b; a < ram::pool_b + 32; a++) set_ram8(a, 0);
    place_player(c.x, 0x0040);
    set_ram16(ram::scroll_world_x, 0x0100);
    if (c.wall_start) put_wall_starting(c.wall_start, 0x0038);
    if (c.wall_end) put_wall_ending(c.wall_end, 0x0038);
    if (c.platform) put_platform(c.x, c.platform);
    set_x8(PLAYER, -2, c.direction);
    set_x8(PLAYER, 26, c.throw_timer);
    set_animation_hold(5);
    const uint32_t x = x24(PLAYER, -10);
    run(WALK_STEP);
    EXPECT_EQ(int32_t(x24(PLAYER, -10)) - int32_t(x), c.moved);
    EXPECT_EQ(x8(PLAYER, 2), c.throw_timer ? 5 : 4);  // the animation steps unless a throw runs
    // The test point one pixel ahead and one above.
    if (!c.throw_timer) {
      EXPECT_EQ(x8(PLAYER, 27), uint8_t(c.x + (c.direction == 1 ? 1 : -1)));
    }
  }
}

// x plus a signed 8.8 step carries and borrows through all three bytes.
TEST_F(Ground, AddToObjectXCarriesThroughThreeBytes) {
  struct Case {
    uint32_t x;
    uint16_t step;
    uint32_t want;
  };
  const Case cases[] = {{0x010000, 0xFF80, 0x00FF80}, {0x00FFC0, 0x0080, 0x010040}, {0x123456, 0x0100, 0x123556}};
  for (const Case& c : cases) {
    set_x24(PLAYER, -10, c.x);
    set_ram16(0x0700, c.step);
    m6809.u = 0x0700;
    run(ADD_TO_OBJECT_X);
    EXPECT_EQ(x24(PLAYER, -10), c.want);
    EXPECT_EQ(m6809.u, 0x0700u);
  }
}

// A registered target turns the object toward it, unsigned, equal x facing
// left; without one the facing stays and C = 0.
TEST_F(Ground, FacesTheRegisteredTarget) {
  struct Case {
    uint8_t active;
    uint16_t target_x, x;
    uint8_t facing, carry;
  };
  const Case cases[] = {{1, 0x0201, 0x0200, 1, 1}, {1, 0x0200, 0x0200, 2, 1}, {1, 0x8000, 0x7FFF, 1, 1},
                        {1, 0x0100, 0x0200, 2, 1}, {0, 0x0300, 0x0200, 7, 0}};
  for (const Case& c : cases) {
    place_player(c.x, 0x40);
    set_x8(PLAYER, 14, 7);
    set_ram8(ram::target_object_active, c.active);
    set_ram16(ram::target_object_ptr, 0x0890);
    set_ram16(0x0890 - 10, c.target_x);
    run(FACE_TOWARD_TARGET);
    EXPECT_EQ(x8(PLAYER, 14), c.facing);
    EXPECT_EQ(m6809.c, c.carry);
  }
}

class Ladder : public Ground {
 protected:
  // A ladder of odd tile codes in the cell column of x 0x0100-0x010F, from y
  // 0x0040 up to 0x007F.
  void build_ladder() {
    for (uint16_t y = 0x40; y < 0x80; y += 16) put_tile(0x0100, y, 0x41);
  }
  // One frame of the up/down logic, then the ground handler's ladder step
  // (the animation and y by the step word) when the frame is left to it.
  bool up_down_frame(uint8_t controls) {
    hold(controls);
    run(HANDLE_UP_DOWN);
    const bool took = m6809.c != 0;
    if (!took && x8(PLAYER, 22)) run(LADDER_STEP);
    return took;
  }
  uint16_t set0_word(uint16_t table) { return rom16(table); }
};

// Up at a ladder: onto its line with the climbing frames; the climb takes the
// player to the tiles' end, over the top in 18 frames with the climb-over
// frames at counts 0 and 10, and off the ladder standing.
TEST_F(Ladder, ClimbedUpAndOverTheTop) {
  build_ladder();
  place_player(0x0104, 0x0048);
  set_x8(PLAYER, 26, 9);
  EXPECT_TRUE(up_down_frame(UP));
  EXPECT_EQ(x16(PLAYER, -10), 0x0100);  // odd code: the cell's left edge
  EXPECT_EQ(x8(PLAYER, 21), 3);
  EXPECT_EQ(x8(PLAYER, 22), 1);
  EXPECT_EQ(x8(PLAYER, 26), 0);
  EXPECT_EQ(x16(PLAYER, 0), set0_word(0x922F));
  int frames = 0;
  while (x16(PLAYER, -7) < 0x0080 && frames < 100) {
    EXPECT_FALSE(up_down_frame(UP));
    frames++;
  }
  EXPECT_EQ(frames, (0x80 - 0x48) * 256 / int16_t(rom16(0x93B2)));
  for (int count = 0; count < 17; count++) {
    SCOPED_TRACE(count);
    set_x16(PLAYER, 0, 0x1234);
    EXPECT_TRUE(up_down_frame(UP));
    EXPECT_EQ(x8(PLAYER, 23), count + 1);
    EXPECT_EQ(x16(PLAYER, 0), count == 0 ? set0_word(0x91F7) : count == 10 ? set0_word(0x91FB) : 0x1234);
  }
  EXPECT_TRUE(up_down_frame(UP));
  EXPECT_EQ(x8(PLAYER, 22), 0);
  EXPECT_EQ(x8(PLAYER, 23), 0);
  EXPECT_EQ(x16(PLAYER, 0), frame_word(0x989F, 0, 1));
  // Released: hanging, no direction.
  EXPECT_TRUE(up_down_frame(0));
  EXPECT_EQ(x8(PLAYER, 21), 0);
}

// Down at the ladder's top finds its tile 18 pixels below: 14 pixels down at
// once and the 17-frame step-on sequence, then down along the ladder until no
// tile lies below; down in the open is a crouch.
TEST_F(Ladder, ClimbedDownWithTheTileBelowThenACrouch) {
  build_ladder();
  place_player(0x0106, 0x0088);  // 0x0088 - 18 = 0x0076: the ladder's top cell
  EXPECT_TRUE(up_down_frame(DOWN));
  EXPECT_EQ(x16(PLAYER, -10), 0x0100);
  EXPECT_EQ(x16(PLAYER, -7), 0x0088 - 14);
  EXPECT_EQ(x8(PLAYER, 21), 4);
  EXPECT_EQ(x8(PLAYER, 22), 1);
  EXPECT_EQ(x8(PLAYER, 23), 16);
  EXPECT_EQ(x16(PLAYER, 0), set0_word(0x91FB));
  for (int count = 16; count > 1; count--) {
    SCOPED_TRACE(count);
    set_x16(PLAYER, 0, 0x1234);
    EXPECT_TRUE(up_down_frame(DOWN));
    EXPECT_EQ(x8(PLAYER, 23), count - 1);
    EXPECT_EQ(x16(PLAYER, 0), count == 10 ? set0_word(0x91F7) : 0x1234);
  }
  EXPECT_FALSE(up_down_frame(DOWN));  // count 0: the climbing frames, the ladder step
  EXPECT_EQ(x16(PLAYER, 3), set0_word(0x922F));  // set, then stepped onto
  EXPECT_EQ(x16(PLAYER, -7), 0x0088 - 14 - 1);
  int frames = 0;
  while (x8(PLAYER, 22) && frames < 200) {
    up_down_frame(DOWN);
    frames++;
  }
  EXPECT_EQ(x16(PLAYER, -7), 0x0040 + 18 - 1);  // the last tile no longer 18 below
  EXPECT_EQ(x8(PLAYER, 21), 4);                 // still going down: no crouch here
  EXPECT_EQ(x8(PLAYER, 15), 0);
  // In the open, from standing: a crouch.
  place_player(0x0340, 0x0040);  // a column without ladder tiles
  EXPECT_FALSE(up_down_frame(DOWN));
  EXPECT_EQ(x8(PLAYER, 15), 1);
  EXPECT_EQ(x8(PLAYER, 21), 4);
  EXPECT_EQ(x16(PLAYER, 0), frame_word(0x9907, 0, 1));
  // Up in the open stands up again.
  EXPECT_FALSE(up_down_frame(UP));
  EXPECT_EQ(x8(PLAYER, 15), 0);
  EXPECT_EQ(x8(PLAYER, 21), 3);
}

// The ladder tests: attribute bits 6-7 and codes outside 0x40-0x7D fail; an
// even code snaps to the cell's right edge; only x's whole pixels change.
TEST_F(Ladder, TileTestAndColumnSnap) {
  struct Case {
    uint8_t code, attribute;
    uint16_t x, want_x;
    bool ladder;
  };
  const Case cases[] = {{0x40, 0, 0x1234, 0x1240, true}, {0x7D, 0, 0x1234, 0x1230, true},
                        {0x41, 0, 0x1230, 0x1230, true}, {0x42, 0, 0x1230, 0x1240, true},
                        {0x3F, 0, 0x1234, 0x1234, false}, {0x7E, 0, 0x1234, 0x1234, false},
                        {0x41, 0x40, 0x1234, 0x1234, false}, {0x41, 0x80, 0x1234, 0x1234, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(&c - cases));
    for (uint16_t routine : {uint16_t(0x9174), uint16_t(0x91AD)}) {
      place_player(c.x, 0x0060);
      set_x8(PLAYER, -8, 0x5A);
      clear_background();
      put_tile(c.x, routine == 0x9174 ? 0x0060 : 0x0060 - 18, c.code, c.attribute);
      run(routine);
      EXPECT_EQ(m6809.c, c.ladder ? 1u : 0u);
      EXPECT_EQ(x16(PLAYER, -10), c.want_x);
      EXPECT_EQ(x8(PLAYER, -8), 0x5A);
    }
  }
}

// Crouching: the other side turns without standing up, the faced side held
// stands up after the delay, idle lowers the flag after 15 frames.
TEST_F(Ground, CrouchControls) {
  place_player(0x0200, 0x0040);
  set_x8(PLAYER, 15, 1);
  hold(LEFT);
  run(HANDLE_CROUCH);
  EXPECT_EQ(x8(PLAYER, 14), 2);
  EXPECT_EQ(x8(PLAYER, 15), 1);
  EXPECT_EQ(x16(PLAYER, 0), frame_word(0x9907, 0, 2));
  set_x8(PLAYER, 16, 3);
  for (int frame = 0; frame < 2; frame++) {
    run(HANDLE_CROUCH);
    EXPECT_EQ(x8(PLAYER, 15), 1);
  }
  run(HANDLE_CROUCH);
  EXPECT_EQ(x8(PLAYER, 15), 0);
  EXPECT_EQ(x8(PLAYER, 16), 7);
  // Idle: 15 frames from the start of the count.
  set_x8(PLAYER, 15, 1);
  set_x8(PLAYER, -11, 0);
  hold(0);
  for (int frame = 1; frame <= 15; frame++) {
    run(HANDLE_CROUCH);
    EXPECT_EQ(x8(PLAYER, 15), frame < 15 ? 1 : 0) << frame;
  }
  EXPECT_EQ(x8(PLAYER, -11), 0);
}

// Off a ledge: y falls by the velocity, which grows by the gravity until its
// limit; the ground raises y onto it and hands the player back to the ground
// with the resting velocities; no walking on the way down.
TEST_F(Ground, FallFromALedge) {
  place_player(0x0200, 0x00C0);
  set_x8(PLAYER, -12, 1);
  lay_ground(0x003F);
  const uint32_t gravity = uint32_t(rom16(0x93BF)) << 8 | rom8(0x93C1);
  hold(RIGHT);
  int frames = 0;
  uint32_t last_speed = x24(PLAYER, 11);
  uint16_t last_y = x16(PLAYER, -7);
  while (x8(PLAYER, -12) == 1 && frames < 200) {
    run(HANDLE_FALLING);
    frames++;
    if (x8(PLAYER, -12) == 0) break;
    EXPECT_LT(x16(PLAYER, -7), last_y);
    EXPECT_EQ(x24(PLAYER, 11), (last_speed >> 16) < 5 ? last_speed + gravity : last_speed) << frames;
    last_speed = x24(PLAYER, 11);
    last_y = x16(PLAYER, -7);
  }
  EXPECT_GT(frames, 5);
  EXPECT_LT(frames, 200);
  EXPECT_EQ(x16(PLAYER, -7), 0x003F);  // raised onto the surface
  // The landing frame: no gravity step, the resting velocities.
  for (int k = 0; k < 8; k++) EXPECT_EQ(x8(PLAYER, 6 + k), rom8(uint16_t(0x93C2 + k)));
  EXPECT_EQ(x16(PLAYER, -10), 0x0200);  // facing and direction change, x does not
  EXPECT_EQ(x8(PLAYER, -2), 1);
}

// A platform under the test point in the fall's first frame: landed at once,
// raised onto its top with no move (the fraction kept), no animation step and
// the resting velocities.
TEST_F(Ground, FallLandsOnAPlatformAtOnce) {
  place_player(0x0200, 0x0064);
  set_x8(PLAYER, -5, 0x42);
  set_x8(PLAYER, -12, 1);
  for (int k = 0; k < 8; k++) set_x8(PLAYER, 6 + k, 0x11);
  put_platform(0x0200, 0x0066);
  run(HANDLE_FALLING);
  EXPECT_EQ(x8(PLAYER, -12), 0);
  EXPECT_EQ(x16(PLAYER, -7), 0x0066);
  EXPECT_EQ(x8(PLAYER, -5), 0x42);
  EXPECT_EQ(x16(PLAYER, -10), 0x0200);
  // No control held: the standing frame set, and no step past it (a step
  // would move the sequence on from it).
  const uint16_t standing = frame_word(0x989F, 0, 1);
  EXPECT_EQ(x16(PLAYER, 0), standing);
  EXPECT_EQ(x16(PLAYER, 3), standing);
  EXPECT_EQ(x8(PLAYER, 2), 0);
  for (int k = 0; k < 8; k++) EXPECT_EQ(x8(PLAYER, 6 + k), rom8(uint16_t(0x93C2 + k)));
}

}  // namespace

}  // namespace tests::player_ground_test
