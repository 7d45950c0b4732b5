// The player's timed special state, the hit state and the loss steps that end
// in player_dead, run as translated on the fixture ROM set's tables with
// X = the player. The routines of the player's other states are stand-ins
// that record their calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/translated/turn_end_support.h"

namespace {

constexpr uint16_t PLAYER = ram::player_object + 16;
constexpr uint16_t SPECIAL_GROUND = 0x930E;  // dispatch_state_930e
constexpr uint16_t SPECIAL_AIR = 0x937D;
constexpr uint16_t HIT_STATE = 0x995F;
constexpr uint16_t RECOVERY = 0x99FB;
constexpr uint16_t HIT_WITH_LOSS_SOUND = 0x9A12;
constexpr uint16_t HIT_SET_UP = 0x99ED;
constexpr uint16_t BLINK_FRAME = 0xA4AB;

std::vector<std::string>& calls = turn_end_calls;
std::map<uint16_t, std::string>& names = turn_end_names;
bool no_direction = false;  // routine_934a's answer

// select_facing_animation's second entry: the pair's word for the facing
// shown at once; records the pair.
uint16_t facing_animation(uint16_t pc) {
  const uint16_t x = uint16_t(m6809.x), u = uint16_t(m6809.u);
  calls.push_back(names[pc] + " " + std::to_string(u));
  const uint16_t at = uint16_t(u + 2 * (ram8(uint16_t(x + 14)) - 1));
  const uint16_t entry = uint16_t(test_cpu_read(4, at) << 8 | test_cpu_read(1, uint16_t(at + 1)));
  set_ram16(x, entry);
  set_ram16(uint16_t(x + 3), entry);
  return test_cpu_rts();
}
uint16_t direction(uint16_t pc) {
  m6809.c = no_direction;
  return turn_end_record(pc);
}
uint16_t change_type(uint16_t pc) {
  calls.push_back(names[pc] + " " + std::to_string(m6809.b));
  return test_cpu_rts();
}

class PlayerHit : public TurnEndFixture {
 protected:
  void SetUp() override {
    TurnEndFixture::SetUp();
    if (HasFatalFailure()) return;
    no_direction = false;
    stand_in({{0x93E5, "right_side"},
              {0x9405, "left_side"},
              {0x907B, "check_player_jump"},
              {0x9265, "walk_player_step"},
              {0x9034, "check_player_ground"},
              {0x988E, "pick_animation_from_table_pair"},
              {0x9899, "standing_frames"},
              {0x8ED7, "step_animation"},
              {0x77C3, "request_sound_01"},
              {0x77C8, "request_sound_02"},
              {0x7840, "request_sound_1e"},
              {0x787C, "request_sound_2f"},
              {0x788C, "request_sound_31"},
              {0x946A, "descent"},
              {0x93A5, "special_jump_start"},
              {0x942B, "airborne_step"},
              {0x975B, "select_facing_animation", facing_animation},
              {0x934A, "routine_934a", direction},
              {0x8D22, "change_object_type", change_type}});
    for (uint16_t a = ram::player_object; a < ram::player_object + 48; a++) set_ram8(a, 0);
    set_ram8(PLAYER + 14, 1);
    set_ram16(PLAYER - 10, 0x0100);
    set_ram16(PLAYER - 7, 0x0080);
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
    const char* side;
  } cases[] = {{0, 1, 0x0100, false, "right_side"}, {5, 2, 0x0100, true, "left_side"}, {0, 1, 0xFFF8, false, "right_side"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.special_timer));
    calls.clear();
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
    run(HIT_STATE);
    EXPECT_EQ(calls, (std::vector<std::string>{"request_sound_01", c.side}));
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
      EXPECT_EQ(ram16(uint16_t(u - 7)), uint16_t(0x0080 + rom16(uint16_t(e + 3)))) << slot;
    }
  }
}

// Any animation set but 0 takes the second table.
TEST_F(PlayerHit, SecondAnimationSetTakesTheSecondTable) {
  for (uint8_t set : {1, 0x80}) {
    calls.clear();
    set_ram8(ram::state_byte_00ac, set);
    set_ram8(ram::lives, 1);
    set_ram8(PLAYER - 12, 0);
    set_ram8(PLAYER + 14, 2);
    run(HIT_STATE);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "request_sound_2f") << int(set);
    EXPECT_EQ(calls.back(), "left_side");
  }
}

TEST_F(PlayerHit, HitSetUpTurnsAwayFromTheHit) {
  const struct {
    uint16_t entry;
    uint8_t lives, special_timer, hit_high, animation_set;
    const char* sound;
    uint8_t palette, facing, status;
  } cases[] = {
      {HIT_WITH_LOSS_SOUND, 1, 0, 0x00, 1, "request_sound_2f", 0x00, 2, 2},
      {HIT_WITH_LOSS_SOUND, 2, 3, 0x80, 1, "request_sound_31", 0x80, 1, 7},
      {HIT_WITH_LOSS_SOUND, 0, 0, 0x7F, 0, "request_sound_31", 0x00, 2, 2},
      {HIT_SET_UP, 3, 4, 0xFF, 0, nullptr, 0x01, 1, 7},  // palette upload only, then the set-up finds 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.lives));
    calls.clear();
    set_ram8(ram::lives, c.lives);
    set_ram8(ram::sprite_palette_dirty, 0);
    set_ram8(ram::state_byte_00ac, c.animation_set);
    set_ram8(ram::state_byte_0099, 0);
    set_ram8(0x00AE, c.hit_high);
    set_ram8(PLAYER + 24, c.special_timer);
    set_ram8(PLAYER - 16, 7);
    set_ram8(PLAYER - 12, 2);
    run(c.entry);
    const uint16_t pair = rom16(uint16_t(0x990B + 2 * c.animation_set));  // the set's facing pair
    std::vector<std::string> want;
    if (c.sound) want.push_back(c.sound);
    want.push_back("select_facing_animation " + std::to_string(pair));
    EXPECT_EQ(calls, want);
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

TEST_F(PlayerHit, RecoveryReturnsToStateOneWithTheSecondSet) {
  set_ram16(PLAYER - 13, 0x0302);
  set_ram8(PLAYER - 11, 9);
  set_ram8(PLAYER + 22, 1);
  set_ram8(ram::state_byte_0099, 1);
  run(RECOVERY);
  EXPECT_EQ(calls, (std::vector<std::string>{"pick_animation_from_table_pair"}));
  EXPECT_EQ(field(-16), 1);
  EXPECT_EQ(ram8(ram::state_byte_00ac), 1);
  EXPECT_EQ(field(22), 0);
  EXPECT_EQ(ram8(ram::state_byte_0099), 0);
  EXPECT_EQ(word(-13), 0x0100);
  EXPECT_EQ(field(-11), 0);
}

// The area time-out's entry (second set, sub-state 3): 20 frames, then 40 of
// the closing animation; player_dead on the 41st call of the last step.
TEST_F(PlayerHit, LossStepsEndInPlayerDead) {
  for (bool on_platform : {false, true}) {
    SCOPED_TRACE(on_platform);
    calls.clear();
    set_ram8(ram::state_byte_00ac, 1);
    set_ram8(ram::player_dead, 0);
    set_ram8(ram::state_byte_0099, 1);
    set_ram16(PLAYER - 13, 0x0303);
    set_ram16(PLAYER + 30, on_platform ? 0x1010 : 0);
    set_ram8(0x1019, 1);
    set_ram8(PLAYER + 5, 1);
    int frames = 0;
    while (!ram8(ram::player_dead) && frames < 100) {
      run(HIT_STATE);
      frames++;
      if (frames == 20) {
        EXPECT_EQ(field(-12), 5);
      }
    }
    EXPECT_EQ(frames, 60);
    EXPECT_EQ(ram8(ram::state_byte_0099), 0);
    EXPECT_EQ(ram8(0x1019), on_platform ? 0 : 1);
    EXPECT_EQ(field(5), on_platform ? 0 : 1);
    std::vector<std::string> want{"select_facing_animation " + std::to_string(0x9943), "step_animation", "right_side"};
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3), want);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "step_animation"), 19 + 40);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "change_object_type 2"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "select_facing_animation " + std::to_string(0x9ABA)), 1);
  }
}

// --- The special state

// First frame: the timer only. Then the opening: palette block 1 and command
// 8/1, 15 blink frames, the special standing frame as partner, 15 more, and
// the state runs with the timer at 7.
TEST_F(PlayerHit, SpecialStateOpensWithTwoBlinkSteps) {
  set_ram16(PLAYER - 13, 0x0400);
  set_ram16(PLAYER, 0x7422);
  set_ram16(ram::frame_counter, 0x0100);
  take_posted_commands();
  run(SPECIAL_GROUND);
  EXPECT_EQ(field(24), 8);
  EXPECT_TRUE(calls.empty());
  run(SPECIAL_GROUND);
  EXPECT_EQ(ram8(ram::sprite_palette_dirty), 0x81);
  EXPECT_EQ(take_posted_commands(), (std::vector<uint16_t>{0x0801}));
  EXPECT_EQ(calls, (std::vector<std::string>{"request_sound_02"}));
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
  EXPECT_EQ(calls.back(), "select_facing_animation " + std::to_string(0x9775));
}

// The closing: command 8/0 and the ladder flag off at its start; at the change
// both blink steps run in one frame; 14 frames later state 1 with block 0.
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
  const auto bus16 = [this](uint16_t a) { return a >= 0x6000 ? rom16(a) : ram16(a); };
  const uint16_t normal = bus16(uint16_t(bus16(uint16_t(0x989F + 2)) + 2));
  EXPECT_EQ(word(17), normal);
  for (int frame = 1; frame <= 14; frame++) {
    next_frame();
    run(SPECIAL_GROUND);
    ASSERT_EQ(field(-13), 4) << frame;
  }
  next_frame();
  run(SPECIAL_GROUND);
  EXPECT_EQ(word(-13), 0x0100);
  EXPECT_EQ(field(-11), 0);
  EXPECT_EQ(field(24), 0);
  EXPECT_EQ(ram8(ram::sprite_palette_dirty), 0x80);
  EXPECT_EQ(calls.back(), "standing_frames");
}

// A running frame: jump check, walk (and the step sound in frames whose
// counter AND 0x1F is 1) only with a direction, ground test, countdown every
// 64 frames.
TEST_F(PlayerHit, SpecialStateRunningFrame) {
  const struct {
    uint8_t frame_low;
    bool no_dir;
    std::vector<std::string> calls;
    uint8_t timer_after;
  } cases[] = {
      {0x21, false, {"check_player_jump", "routine_934a", "walk_player_step", "request_sound_1e", "check_player_ground"}, 5},
      {0x22, false, {"check_player_jump", "routine_934a", "walk_player_step", "check_player_ground"}, 5},
      {0x01, true, {"check_player_jump", "routine_934a", "check_player_ground"}, 5},
      {0x40, true, {"check_player_jump", "routine_934a", "check_player_ground"}, 4},
  };
  for (const auto& c : cases) {
    calls.clear();
    no_direction = c.no_dir;
    set_ram16(PLAYER - 13, 0x0400);
    set_ram8(PLAYER + 24, 5);
    set_ram8(ram::frame_counter + 1, c.frame_low);
    run(SPECIAL_GROUND);
    EXPECT_EQ(calls, c.calls) << int(c.frame_low);
    EXPECT_EQ(field(24), c.timer_after) << int(c.frame_low);
  }
}

// In the air: the right bounds only for direction 1, the sub-state's routine,
// then the countdown whatever the timer holds (0 wraps to 255).
TEST_F(PlayerHit, SpecialStateAirFrame) {
  const struct {
    uint8_t direction, sub_state, timer, frame_low;
    std::vector<std::string> calls;
    uint8_t timer_after;
  } cases[] = {
      {1, 0, 5, 0x01, {"right_side", "special_jump_start"}, 5},
      {0, 1, 1, 0x40, {"left_side", "airborne_step"}, 0},
      {2, 2, 0, 0x80, {"left_side", "descent"}, 255},
  };
  for (const auto& c : cases) {
    calls.clear();
    set_ram8(PLAYER - 2, c.direction);
    set_ram8(PLAYER - 12, c.sub_state);
    set_ram8(PLAYER + 24, c.timer);
    set_ram8(ram::frame_counter + 1, c.frame_low);
    run(SPECIAL_AIR);
    EXPECT_EQ(calls, c.calls) << int(c.direction);
    EXPECT_EQ(field(24), c.timer_after) << int(c.direction);
  }
}

}  // namespace
