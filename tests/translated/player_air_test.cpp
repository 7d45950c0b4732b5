// The player's jump, run as translated on the fixture ROM set's tables: the
// start, the rise to its apex, the descent and the landing on the ground or on
// a platform, the bounds in the air and the landing by state.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/translated/player_support.h"

namespace tests::player_air_test {

namespace {

constexpr uint16_t JUMP_STATE = 0x93CA;  // routine_93ca, the jump state's frame
constexpr uint16_t BOUNDS_RIGHT = 0x93E5;
constexpr uint16_t BOUNDS_LEFT = 0x9405;
constexpr uint16_t LANDING = 0x9532;
constexpr uint16_t MOTION_RECORD = 0x93BA;
constexpr uint16_t RIGHT = 0x01;

class Jump : public PlayerFixture {
 protected:
  // A player who has just pressed jump on the ground at (x, y).
  void start_jump(uint16_t x, uint16_t y, uint8_t direction) {
    place_player(x, y);
    set_x8(PLAYER, -13, 2);
    set_x8(PLAYER, -2, direction);
    set_ram16(ram::scroll_world_x, uint16_t(x - 0x80));
    set_x8(PLAYER, 26, 4);
  }
  uint16_t frame_word(uint16_t table, int set, int facing) {
    return rom16(uint16_t(rom16(uint16_t(table + 2 * set)) + 2 * (facing - 1)));
  }
  // The rise as the motion record makes it: the frames it lasts and the apex.
  struct Rise {
    int frames;
    uint32_t apex;
  };
  Rise expected_rise(uint32_t y) {
    uint32_t velocity = uint32_t(x16(PLAYER, 10)) << 16 | x16(PLAYER, 12);
    const uint32_t gravity = uint32_t(rom16(MOTION_RECORD + 5)) << 8 | rom8(MOTION_RECORD + 7);
    const uint16_t limit = rom16(MOTION_RECORD + 5);
    for (int frames = 1; frames < 1000; frames++) {
      y = (y + (velocity >> 8)) & 0xFFFFFF;
      velocity = (velocity & 0xFF000000) | ((velocity - gravity) & 0xFFFFFF);
      if (uint16_t(velocity >> 8) < limit) return {frames, y};
    }
    return {0, 0};
  }
};

// Jumping sideways off the ground: the start frame, a rise that slows by the
// motion record to its apex, the fall back and the landing on the ground in
// state 1 with the standing frames and the resting velocities.
TEST_F(Jump, RisesPeaksAndLandsOnTheGround) {
  start_jump(0x0200, 0x003F, 1);
  lay_ground(0x003F);
  hold(RIGHT);
  run(JUMP_STATE);
  EXPECT_EQ(ram8(ram::state_byte_0099), 1);
  EXPECT_EQ(x8(PLAYER, -12), 1);
  EXPECT_EQ(x16(PLAYER, 19), MOTION_RECORD);
  EXPECT_EQ(x8(PLAYER, 26), 0);
  EXPECT_EQ(x16(PLAYER, 0), frame_word(0x96D6, 0, 1));
  EXPECT_EQ(take_sounds(), std::vector<uint8_t>{0x04});
  EXPECT_EQ(x16(PLAYER, -7), 0x003F);  // no move in the start frame

  const Rise rise = expected_rise(x24(PLAYER, -7));
  ASSERT_GT(rise.frames, 3);
  int frames = 0;
  uint32_t x = x24(PLAYER, -10);
  while (x8(PLAYER, -12) == 1 && frames < 1000) {
    // A throw in its second phase: the attack's update steps it each frame.
    set_x8(PLAYER, 26, 2);
    set_x8(PLAYER, -11, 1);
    run(JUMP_STATE);
    frames++;
    EXPECT_GT(x24(PLAYER, -10), x);
    EXPECT_EQ(x8(PLAYER, 26), 1) << frames;
    x = x24(PLAYER, -10);
  }
  set_x8(PLAYER, 26, 0);
  set_x8(PLAYER, -11, 0);
  EXPECT_EQ(frames, rise.frames);
  EXPECT_EQ(x24(PLAYER, -7), rise.apex);

  frames = 0;
  uint16_t y = x16(PLAYER, -7);
  while (x8(PLAYER, -13) == 2 && frames < 1000) {
    run(JUMP_STATE);
    frames++;
    if (x8(PLAYER, -13) == 2) {
      EXPECT_LE(x16(PLAYER, -7), y);
      y = x16(PLAYER, -7);
    }
  }
  EXPECT_EQ(x16(PLAYER, -7), 0x003F);
  EXPECT_EQ(x8(PLAYER, -13), 1);
  EXPECT_EQ(x8(PLAYER, -12), 0);
  EXPECT_EQ(x8(PLAYER, -11), 0);
  EXPECT_EQ(x8(PLAYER, -2), 0);
  EXPECT_EQ(ram8(ram::state_byte_0099), 0);
  EXPECT_EQ(take_sounds(), std::vector<uint8_t>{0x05});
  EXPECT_EQ(x16(PLAYER, 0), frame_word(0x989F, 0, 1));
  for (int k = 0; k < 8; k++) EXPECT_EQ(x8(PLAYER, 6 + k), rom8(uint16_t(0x93C2 + k)));
}

// Straight up: the frames of 0x9702, no bounds tests (walls on both sides
// that would push the player leave x as it was); the descent meets a platform
// before the ground and the player lands on it.
TEST_F(Jump, StraightUpLandsOnAPlatform) {
  start_jump(0x0204, 0x0040, 0);
  lay_ground(0x001F);
  put_platform(0x0204, 0x0044);
  for (uint16_t y = 0x0020; y < 0x0100; y += 16) {
    put_wall_starting(0x0210, y);  // 4 into it from the right-side probe
    put_wall_ending(0x01FF, y);    // 11 into it from the left-side probe
  }
  run(JUMP_STATE);
  EXPECT_EQ(x16(PLAYER, 0), frame_word(0x9702, 0, 1));
  int frames = 0;
  while (x8(PLAYER, -13) == 2 && frames < 1000) {
    run(JUMP_STATE);
    frames++;
    EXPECT_EQ(x16(PLAYER, -10), 0x0204) << frames;
  }
  EXPECT_EQ(x16(PLAYER, -7), 0x0044);
  EXPECT_EQ(x8(PLAYER, -13), 1);
  EXPECT_EQ(x16(PLAYER, 30), 0);  // kind 2 does not carry
}

// In the air the view's edges are inclusive: a distance of 10 stops the
// sideways motion, 11 does not; a wall's overlap is taken off first; both
// bounds clear the climb direction and the crouch flag.
TEST_F(Jump, BoundsInTheAir) {
  struct Case {
    uint16_t routine, x, wall_start, wall_end;  // 0: no wall
    uint16_t want_x;
    uint8_t want_direction;
  };
  // The view: 0x0100-0x01FF.
  const Case cases[] = {
      {BOUNDS_RIGHT, 0x01F6, 0, 0, 0x01F6, 0},
      {BOUNDS_RIGHT, 0x01F5, 0, 0, 0x01F5, 1},
      {BOUNDS_LEFT, 0x010A, 0, 0, 0x010A, 0},
      {BOUNDS_LEFT, 0x010B, 0, 0, 0x010B, 1},
      {BOUNDS_RIGHT, 0x01F8, 0x0205, 0, 0x01F5, 1},  // the probe 3 into the wall, then 11 inside
      {BOUNDS_LEFT, 0x0108, 0, 0x00FA, 0x010A, 0},   // 2 into it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(&c - cases));
    clear_background();
    place_player(c.x, 0x0080);
    set_ram16(ram::scroll_world_x, 0x0100);
    if (c.wall_start) put_wall_starting(c.wall_start, 0x0078);
    if (c.wall_end) put_wall_ending(c.wall_end, 0x0078);
    set_x8(PLAYER, -2, 1);
    set_x8(PLAYER, 21, 3);
    set_x8(PLAYER, 15, 1);
    run(c.routine);
    EXPECT_EQ(x16(PLAYER, -10), c.want_x);
    EXPECT_EQ(x8(PLAYER, -2), c.want_direction);
    EXPECT_EQ(x8(PLAYER, 21), 0);
    EXPECT_EQ(x8(PLAYER, 15), 0);
  }
}

// The landing hands the player on by its state: the hit's next sub-state
// only; the special state stays 4, its jump becomes 4; the jump becomes 1
// with the standing frames.
TEST_F(Jump, LandingByState) {
  struct Case {
    uint8_t state, want_state, want_sub_state;
    bool reset;
  };
  const Case cases[] = {{3, 3, 3, false}, {4, 4, 0, true}, {5, 4, 0, true}, {2, 1, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.state));
    place_player(0x0200, 0x0040);
    set_x8(PLAYER, -13, c.state);
    set_x8(PLAYER, -12, 2);
    set_x8(PLAYER, -11, 5);
    set_x8(PLAYER, -2, 1);
    set_x8(PLAYER, 26, 3);
    set_x16(PLAYER, 10, 0x1234);
    set_x16(PLAYER, 0, 0x5555);
    set_ram8(ram::state_byte_0099, 1);
    run(LANDING);
    EXPECT_EQ(take_sounds(), std::vector<uint8_t>{0x05});
    EXPECT_EQ(x8(PLAYER, -13), c.want_state);
    EXPECT_EQ(x8(PLAYER, -12), c.want_sub_state);
    EXPECT_EQ(x8(PLAYER, -11), c.reset ? 0 : 5);
    EXPECT_EQ(x8(PLAYER, -2), c.reset ? 0 : 1);
    EXPECT_EQ(x8(PLAYER, 26), c.reset ? 0 : 3);
    EXPECT_EQ(x16(PLAYER, 10), c.reset ? rom16(0x93C6) : 0x1234);
    EXPECT_EQ(ram8(ram::state_byte_0099), c.reset ? 0 : 1);
    EXPECT_EQ(x16(PLAYER, 0), c.state == 2 ? frame_word(0x989F, 0, 1) : 0x5555);
  }
}

// A sideways rise from a carrying platform lets go of it; with no platform
// registered the sub-state moves on instead.
TEST_F(Jump, RiseLetsGoOfThePlatform) {
  for (uint16_t platform : {uint16_t(0x1010), uint16_t(0)}) {
    SCOPED_TRACE(platform);
    start_jump(0x0200, 0x0040, 1);
    set_x8(PLAYER, -12, 1);
    set_x16(PLAYER, 19, MOTION_RECORD);
    set_x8(PLAYER, 5, 1);
    set_x16(PLAYER, 30, platform);
    set_ram8(0x1019, 1);
    run(0x942B);
    EXPECT_EQ(ram8(0x1019), platform ? 0 : 1);
    EXPECT_EQ(x8(PLAYER, 5), platform ? 0 : 1);
    EXPECT_EQ(x8(PLAYER, -12), platform ? 1 : 2);
  }
}

}  // namespace

}  // namespace tests::player_air_test
