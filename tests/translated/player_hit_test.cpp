// The player's timed special state, the hit state and the loss steps that end
// in player_dead, run as translated on the fixture ROM set's tables with
// X = the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/translated/turn_end_support.h"

namespace tests::player_hit_test {

namespace {

constexpr uint16_t SPECIAL_GROUND = 0x930E;  // dispatch_state_930e
constexpr uint16_t SPECIAL_AIR = 0x937D;
constexpr uint16_t HIT_STATE = 0x995F;
constexpr uint16_t RECOVERY = 0x99FB;
constexpr uint16_t HIT_WITH_LOSS_SOUND = 0x9A12;
constexpr uint16_t HIT_SET_UP = 0x99ED;
constexpr uint16_t BLINK_FRAME = 0xA4AB;
constexpr uint16_t X0 = 0x0108, Y0 = 0x0080;  // the player's place
constexpr uint8_t RIGHT = 0x01, JUMP = 0x20;
// Walls beside the player at X0 (in the row the side probes read): the
// right-side probe 3 pixels into one, the left-side probe 5 into the other,
// so that x tells which side's bounds ran.
constexpr int RIGHT_SIDE = -3, LEFT_SIDE = 5;

uint16_t bus16(uint16_t a) { return uint16_t(board_read(a) << 8 | board_read(uint16_t(a + 1))); }
// The word of a facing pair for a facing, as select_facing_pair takes it.
uint16_t pair_word(uint16_t pair, uint8_t facing) { return bus16(uint16_t(pair + 2 * (facing - 1))); }

class PlayerHit : public TurnEndFixture {
 protected:
  void SetUp() override {
    TurnEndFixture::SetUp();
    if (HasFatalFailure()) return;
    main_board.rom_bank = 4;
    clear_background();
    for (uint16_t a = ram::player_object; a < ram::player_object + 48; a++) set_ram8(a, 0);
    set_ram8(PLAYER + 14, 1);
    set_ram16(PLAYER - 10, X0);
    set_ram16(PLAYER - 7, Y0);
    set_ram16(ram::scroll_world_x, uint16_t(X0 - 0x80));
  }
  void put_side_walls(uint16_t x = X0) {
    put_wall_starting(uint16_t(x + 16 + RIGHT_SIDE), uint16_t(Y0 - 8));
    put_wall_ending(uint16_t(x - 16 + LEFT_SIDE), uint16_t(Y0 - 8));
  }
  void run(uint16_t entry) {
    m6809.x = PLAYER;
    m6809.b = ram8(PLAYER - 12);  // as run_player_state hands the sub-state over
    step(entry);
  }
  uint8_t field(int offset) { return ram8(uint16_t(PLAYER + offset)); }
  uint16_t word(int offset) { return ram16(uint16_t(PLAYER + offset)); }
};

// --- The hit

TEST_F(PlayerHit, HitScattersPiecesAndCancelsTheSpecialState) {
  const struct {
    uint8_t special_timer, facing;
    uint16_t x;
    bool palette;
    int side;  // the bounds by the facing
  } cases[] = {{0, 1, X0, false, RIGHT_SIDE}, {5, 2, X0, true, LEFT_SIDE}, {0, 1, 0xFFF8, false, RIGHT_SIDE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.special_timer));
    clear_background();
    put_side_walls(c.x);
    set_ram16(ram::scroll_world_x, uint16_t(c.x - 0x80));
    set_ram8(ram::state_byte_00ac, 0);
    set_ram8(ram::state_byte_00ad, 7);
    set_ram8(ram::sprite_palette_dirty, 0);
    set_ram8(PLAYER - 12, 0);
    set_ram8(PLAYER + 24, c.special_timer);
    set_ram8(PLAYER + 14, c.facing);
    set_ram16(PLAYER - 10, c.x);
    set_ram16(PLAYER - 4, 0x1234);
    for (uint16_t slot = 0; slot < 4; slot++) set_ram8(uint16_t(0x0540 + 64 * slot + 5), 3);  // weapons in flight
    take_posted_commands();
    take_sounds();
    run(HIT_STATE);
    EXPECT_EQ(take_sounds(), std::vector<uint8_t>{0x01});
    EXPECT_EQ(word(-10), uint16_t(c.x + c.side));
    EXPECT_EQ(ram8(ram::state_byte_00ad), 120);
    EXPECT_EQ(field(24), 0);
    EXPECT_EQ(ram8(ram::sprite_palette_dirty), c.palette ? 0x80 : 0);
    EXPECT_EQ(word(-4), c.palette ? 0x93B6 : 0x1234);
    EXPECT_EQ(take_posted_commands(), c.palette ? std::vector<uint16_t>{0x0800} : std::vector<uint16_t>{});
    EXPECT_EQ(field(25), 5);
    EXPECT_EQ(field(-12), 1);
    for (uint16_t k = 0; k < 8; k++) EXPECT_EQ(field(6 + k), rom8(uint16_t(0x93C2 + k)));
    for (uint16_t slot = 0; slot < 4; slot++) {
      const uint16_t u = uint16_t(0x0540 + 64 * slot), e = uint16_t(0x99BA + 5 * slot);
      EXPECT_EQ(ram8(uint16_t(u + 5)), 5) << slot;
      EXPECT_EQ(ram16(uint16_t(u - 16)), 0x0200) << slot;
      EXPECT_EQ(ram8(uint16_t(u - 2)), rom8(e)) << slot;
      EXPECT_EQ(ram16(uint16_t(u - 10)), uint16_t(c.x + rom16(uint16_t(e + 1)))) << slot;
      EXPECT_EQ(ram16(uint16_t(u - 7)), uint16_t(Y0 + rom16(uint16_t(e + 3)))) << slot;
    }
  }
}

// Any animation set but 0 takes the second table.
TEST_F(PlayerHit, SecondAnimationSetTakesTheSecondTable) {
  for (uint8_t set : {1, 0x80}) {
    SCOPED_TRACE(int(set));
    clear_background();
    put_side_walls();
    set_ram16(PLAYER - 10, X0);
    set_ram8(ram::state_byte_00ac, set);
    set_ram8(ram::lives, 1);
    set_ram8(PLAYER - 12, 0);
    set_ram8(PLAYER + 14, 2);
    take_sounds();
    run(HIT_STATE);
    EXPECT_EQ(take_sounds(), (std::vector<uint8_t>{0x3F, 0x00, 0x2F}));
    EXPECT_EQ(word(-10), X0 + LEFT_SIDE);
  }
}

TEST_F(PlayerHit, HitSetUpTurnsAwayFromTheHit) {
  const struct {
    uint16_t entry;
    uint8_t lives, special_timer, hit_high, animation_set;
    std::vector<uint8_t> sounds;
    uint8_t palette, facing, status;
  } cases[] = {
      // The tune stopped (0x3F, 0x00), then the new one.
      {HIT_WITH_LOSS_SOUND, 1, 0, 0x00, 1, {0x3F, 0x00, 0x2F}, 0x00, 2, 2},
      {HIT_WITH_LOSS_SOUND, 2, 3, 0x80, 1, {0x3F, 0x00, 0x31}, 0x80, 1, 7},
      {HIT_WITH_LOSS_SOUND, 0, 0, 0x7F, 0, {0x3F, 0x00, 0x31}, 0x00, 2, 2},
      {HIT_SET_UP, 3, 4, 0xFF, 0, {}, 0x01, 1, 7},  // palette upload only, then the set-up finds 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.lives));
    set_ram8(ram::lives, c.lives);
    set_ram8(ram::sprite_palette_dirty, 0);
    set_ram8(ram::state_byte_00ac, c.animation_set);
    set_ram8(ram::state_byte_0099, 0);
    set_ram8(0x00AE, c.hit_high);
    set_ram8(PLAYER + 24, c.special_timer);
    set_ram8(PLAYER - 16, 7);
    set_ram8(PLAYER - 12, 2);
    set_ram8(PLAYER + 2, 9);
    take_sounds();
    run(c.entry);
    // The set's facing pair: its word for the new facing on show at once.
    const uint16_t pair = rom16(uint16_t(0x990B + 2 * c.animation_set));
    EXPECT_EQ(take_sounds(), c.sounds);
    EXPECT_EQ(word(0), pair_word(pair, c.facing));
    EXPECT_EQ(word(3), pair_word(pair, c.facing));
    EXPECT_EQ(field(2), 0);
    EXPECT_EQ(ram8(ram::sprite_palette_dirty), c.palette);
    EXPECT_EQ(field(24), 0);
    EXPECT_EQ(field(14), c.facing);
    EXPECT_EQ(field(-2), c.facing);
    EXPECT_EQ(field(-16), c.status);
    EXPECT_EQ(word(19), 0x9A59);
    EXPECT_EQ(ram8(ram::state_byte_0099), 1);
    EXPECT_EQ(field(-12), 3);
    for (uint16_t k = 0; k < 8; k++) EXPECT_EQ(field(6 + k), rom8(uint16_t(0x93C2 + k)));
  }
}

// Back on foot standing (not crouching): the second set's standing frame.
TEST_F(PlayerHit, RecoveryReturnsToStateOneWithTheSecondSet) {
  set_ram16(PLAYER - 13, 0x0302);
  set_ram8(PLAYER - 11, 9);
  set_ram8(PLAYER + 22, 1);
  set_ram8(ram::state_byte_0099, 1);
  run(RECOVERY);
  const uint16_t standing = pair_word(rom16(uint16_t(0x989F + 2)), 1);
  EXPECT_EQ(word(0), standing);
  EXPECT_EQ(word(3), standing);
  EXPECT_EQ(field(-16), 1);
  EXPECT_EQ(ram8(ram::state_byte_00ac), 1);
  EXPECT_EQ(field(22), 0);
  EXPECT_EQ(ram8(ram::state_byte_0099), 0);
  EXPECT_EQ(word(-13), 0x0100);
  EXPECT_EQ(field(-11), 0);
}

// The area time-out's entry (second set, sub-state 3): 20 frames, then 40 of
// the closing animation; player_dead on the 41st call of the last step. The
// first frame shows the hit frame of 0x9943 and steps onto it, the 20th turns
// the player into type 2 and does the same with 0x9ABA; the animation steps
// in every frame between and none in the last.
TEST_F(PlayerHit, LossStepsEndInPlayerDead) {
  for (bool on_platform : {false, true}) {
    SCOPED_TRACE(on_platform);
    clear_background();
    put_side_walls();
    set_ram16(PLAYER - 10, X0);
    set_ram16(PLAYER - 7, Y0);
    set_ram8(PLAYER - 1, 3);
    set_ram8(ram::state_byte_00ac, 1);
    set_ram8(ram::player_dead, 0);
    set_ram8(ram::state_byte_0099, 1);
    set_ram16(PLAYER - 13, 0x0303);
    set_ram16(PLAYER + 30, on_platform ? 0x1010 : 0);
    set_ram8(0x1019, 1);
    set_ram8(PLAYER + 5, 1);
    int frames = 0;
    while (!ram8(ram::player_dead) && frames < 100) {
      set_ram8(PLAYER + 2, 5);  // a hold count that a step counts down by one
      const uint16_t sequence = word(0);
      run(HIT_STATE);
      frames++;
      SCOPED_TRACE(frames);
      if (frames == 1 || frames == 20) {
        EXPECT_EQ(word(3), pair_word(frames == 1 ? 0x9943 : 0x9ABA, field(14)));
        EXPECT_EQ(field(-1), frames == 1 ? 3 : 2);
        EXPECT_EQ(field(-12), frames == 1 ? 4 : 5);
      } else if (!ram8(ram::player_dead)) {
        EXPECT_EQ(field(2), 4);
        EXPECT_EQ(word(0), sequence);
      }
      if (frames == 1) {
        EXPECT_EQ(word(-10), X0 + RIGHT_SIDE);
        clear_background();
      }
    }
    EXPECT_EQ(frames, 60);
    EXPECT_EQ(field(2), 5);  // no step in the last frame
    EXPECT_EQ(ram8(ram::state_byte_0099), 0);
    EXPECT_EQ(ram8(0x1019), on_platform ? 0 : 1);
    EXPECT_EQ(field(5), on_platform ? 0 : 1);
  }
}

// --- The special state

// First frame: the timer only. Then the opening: palette block 1 and command
// 8/1, 15 blink frames, the special standing frame as partner, 15 more, and
// the state runs with the timer at 7 showing the special standing frame.
TEST_F(PlayerHit, SpecialStateOpensWithTwoBlinkSteps) {
  set_ram16(PLAYER - 13, 0x0400);
  set_ram16(PLAYER, 0x7422);
  set_ram16(ram::frame_counter, 0x0100);
  take_posted_commands();
  take_sounds();
  run(SPECIAL_GROUND);
  EXPECT_EQ(field(24), 8);
  EXPECT_TRUE(take_sounds().empty());
  EXPECT_EQ(ram8(ram::sprite_palette_dirty), 0);
  run(SPECIAL_GROUND);
  EXPECT_EQ(ram8(ram::sprite_palette_dirty), 0x81);
  EXPECT_EQ(take_posted_commands(), (std::vector<uint16_t>{0x0801}));
  EXPECT_EQ(take_sounds(), std::vector<uint8_t>{0x02});
  EXPECT_EQ(word(17), 0x7422);
  EXPECT_EQ(field(-11), 1);
  const uint16_t special_standing = rom16(0x9775);
  for (int step = 1; step <= 2; step++) {
    const uint16_t partner = step == 1 ? 0x7422 : special_standing;
    for (int frame = 1; frame <= 15; frame++) {
      next_frame();
      run(SPECIAL_GROUND);
      const bool flash = ram8(ram::frame_counter + 1) & 2;
      ASSERT_EQ(word(3), flash ? BLINK_FRAME : partner) << step << " " << frame;
    }
    next_frame();
    run(SPECIAL_GROUND);
  }
  EXPECT_EQ(field(24), 7);
  EXPECT_EQ(field(-11), 0);
  EXPECT_EQ(word(-4), 0x93B6);
  EXPECT_EQ(word(0), pair_word(0x9775, 1));
}

// The closing: command 8/0 and the ladder flag off at its start; at the change
// both blink steps run in one frame; 14 frames later state 1 with block 0,
// showing the standing frame.
TEST_F(PlayerHit, SpecialStateClosesIntoStateOne) {
  set_ram16(PLAYER - 13, 0x0400);
  set_ram8(PLAYER + 24, 1);
  set_ram8(PLAYER + 22, 1);
  set_ram16(PLAYER, 0x7430);
  set_ram8(ram::state_byte_00ac, 1);
  set_ram8(PLAYER + 14, 2);
  take_posted_commands();
  run(SPECIAL_GROUND);
  EXPECT_EQ(take_posted_commands(), (std::vector<uint16_t>{0x0800}));
  EXPECT_EQ(field(22), 0);
  EXPECT_NE(ram8(ram::sprite_palette_dirty), 0x80);
  for (int frame = 1; frame <= 16; frame++) {
    next_frame();
    run(SPECIAL_GROUND);
  }
  EXPECT_EQ(field(16), 15);
  EXPECT_EQ(field(-11), 2);
  // The two-level table of the standing frames: the set's pair, facing 2.
  const uint16_t normal = pair_word(bus16(uint16_t(0x989F + 2)), 2);
  EXPECT_EQ(word(17), normal);
  for (int frame = 1; frame <= 14; frame++) {
    next_frame();
    run(SPECIAL_GROUND);
    ASSERT_EQ(field(-13), 4) << frame;
  }
  set_ram16(PLAYER, 0x1234);
  next_frame();
  run(SPECIAL_GROUND);
  EXPECT_EQ(word(-13), 0x0100);
  EXPECT_EQ(field(-11), 0);
  EXPECT_EQ(field(24), 0);
  EXPECT_EQ(ram8(ram::sprite_palette_dirty), 0x80);
  EXPECT_EQ(word(0), normal);
}

// A running frame on the ground: a new jump press starts the special jump;
// with a direction held a walk step (and the step sound in frames whose
// counter AND 0x1F is 1); the ground test (nothing below: the fall); the
// countdown every 64 frames.
TEST_F(PlayerHit, SpecialStateRunningFrame) {
  const int32_t step = int16_t(rom16(0x93B6));
  const struct {
    uint8_t frame_low, controls, controls_prev;
    bool ground;
    int32_t moved;  // in 1/256 pixel
    std::vector<uint8_t> sounds;
    uint8_t state_after, sub_state_after, timer_after;
  } cases[] = {
      {0x21, RIGHT, RIGHT, true, step, {0x1E, 0xFF}, 4, 0, 5},
      {0x22, RIGHT, RIGHT, true, step, {}, 4, 0, 5},
      {0x01, 0, 0, true, 0, {}, 4, 0, 5},
      {0x40, 0, 0, true, 0, {}, 4, 0, 4},
      {0x22, RIGHT | JUMP, RIGHT, true, step, {}, 5, 0, 5},
      {0x22, 0, 0, false, 0, {}, 4, 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(&c - cases));
    clear_background();
    if (c.ground) lay_ground(0x007F);
    set_ram16(PLAYER - 13, 0x0400);
    set_ram8(PLAYER - 11, 0);
    set_ram8(PLAYER - 2, 1);
    set_ram16(PLAYER - 4, 0x93B6);
    set_ram16(PLAYER - 7, 0x007F);
    set_ram8(PLAYER + 24, 5);
    set_ram8(ram::frame_counter + 1, c.frame_low);
    set_ram8(ram::player_controls, c.controls);
    set_ram8(ram::player_controls_prev, c.controls_prev);
    const uint32_t x = x24(PLAYER, -10);
    take_sounds();
    run(SPECIAL_GROUND);
    EXPECT_EQ(int32_t(x24(PLAYER, -10)) - int32_t(x), c.moved);
    EXPECT_EQ(take_sounds(), c.sounds);
    EXPECT_EQ(field(-13), c.state_after);
    EXPECT_EQ(field(-12), c.sub_state_after);
    EXPECT_EQ(field(24), c.timer_after);
  }
}

// In the air: the right bounds only for direction 1, the sub-state's step
// (the jump start to the rise, the rise up, the descent down), then the
// countdown whatever the timer holds (0 wraps to 255).
TEST_F(PlayerHit, SpecialStateAirFrame) {
  const struct {
    uint8_t direction, sub_state, timer, frame_low;
    int side;
    uint8_t sub_state_after;
    int y_moved;  // the sign of the y change
    uint8_t timer_after;
  } cases[] = {
      {1, 0, 5, 0x01, RIGHT_SIDE, 1, 0, 5},
      {0, 1, 1, 0x40, LEFT_SIDE, 1, 1, 0},
      {2, 2, 0, 0x80, LEFT_SIDE, 2, -1, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.direction));
    clear_background();
    put_side_walls();
    for (uint16_t a = ram::player_object; a < ram::player_object + 48; a++) set_ram8(a, 0);
    set_ram8(PLAYER + 14, 1);
    set_ram16(PLAYER - 10, X0);
    set_ram16(PLAYER - 7, Y0);
    set_ram8(PLAYER - 13, 5);
    set_ram8(PLAYER - 2, c.direction);
    set_ram8(PLAYER - 12, c.sub_state);
    set_ram8(PLAYER + 24, c.timer);
    set_ram16(PLAYER + 19, 0x93BA);
    set_x24(PLAYER, 10, 0x000300);  // y velocity: 3 pixels a frame
    set_ram8(ram::frame_counter + 1, c.frame_low);
    run(SPECIAL_AIR);
    EXPECT_EQ(word(-10), X0 + c.side);
    EXPECT_EQ(field(-12), c.sub_state_after);
    const int dy = int(word(-7)) - int(Y0);
    EXPECT_EQ((dy > 0) - (dy < 0), c.y_moved) << dy;
    EXPECT_EQ(field(24), c.timer_after);
  }
}

}  // namespace

}  // namespace tests::player_hit_test
