// The player's frame entry of 0x8000-0x8FFF: the state dispatch, the set-up,
// the blink and position copy, the animation start, the throw and the player
// on foot, run as translated on the fixture ROM set's tables with stand-ins for
// the player routines of 0x9000-0x9FFF that are not part of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/translated/object_helpers_support.h"

namespace {

constexpr uint16_t COPY_PLAYER_POSITION = 0x8F0E;
constexpr uint16_t START_ANIMATION = 0x8ECE;
constexpr uint16_t UPDATE_PLAYER_ATTACK = 0x8F71;
constexpr uint16_t ADD_TO_OBJECT_Y = 0x91DE;
constexpr uint16_t HANDLE_PLAYER_UP_DOWN = 0x908B;
constexpr uint16_t SET_WALK_DIRECTION = 0x9233;
constexpr uint16_t WALK_PLAYER_STEP = 0x9265;
constexpr uint16_t FACE_TOWARD_TARGET = 0x92E8;
constexpr uint16_t SET_ANIMATION_FRAME = 0x9761;
constexpr uint16_t REQUEST_SOUND_06 = 0x77DC;
constexpr uint16_t PICK_ANIMATION = 0x988E;
constexpr uint16_t HANDLE_CROUCH_CONTROLS = 0x98AB;
constexpr uint16_t THROW_PLAYER_WEAPON = 0x9DB7;
constexpr uint16_t PLAYER = ram::player_object + 16;
constexpr uint16_t PLATFORM = ram::pool_b + 16;

// The throw's launch: a free slot sets the throw timer to 15.
void slot_found() { set_ram8(PLAYER + 26, 15); }

class PlayerFrame : public ObjectHelpersFixture {
 protected:
  void SetUp() override {
    ObjectHelpersFixture::SetUp();
    if (HasFatalFailure()) return;
    // Region 0x9000's data read here: the resting velocities, the ladder
    // steps, the throw frames by animation set, facing and crouch.
    rom->put(0x93C2, {0x01, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78});
    rom->put_word(0x93B2, 0x0180);  // up 1.5 pixels
    rom->put_word(0x93B4, 0xFF00);  // down 1 pixel
    rom->put_word(0x964A, 0x9700);
    rom->put_word(0x9700, 0x9720);
    rom->put_word(0x9702, 0x9724);
    rom->put_word(0x9724, 0xCAFE);
    rom->put_word(0x9726, 0xBEEF);
    start({STEP_ANIMATION, HANDLE_PLAYER_UP_DOWN, SET_WALK_DIRECTION, WALK_PLAYER_STEP, FACE_TOWARD_TARGET,
           SET_ANIMATION_FRAME, REQUEST_SOUND_06, PICK_ANIMATION, HANDLE_CROUCH_CONTROLS, THROW_PLAYER_WEAPON});
    std::fill(std::begin(main_board.bg_vram), std::end(main_board.bg_vram), uint8_t{0});
  }
  // A player on foot on the ground at (x, y), everything else 0.
  void place_player(uint16_t x, uint16_t y) {
    for (uint16_t a = ram::player_object; a < ram::player_object + 48; a++) set_ram8(a, 0);
    set_ram8(PLAYER - 16, 1);
    set_ram8(PLAYER - 13, 1);
    set_ram8(PLAYER - 1, 3);
    set_ram8(PLAYER + 14, 1);
    set_ram16(PLAYER - 10, x);
    set_ram16(PLAYER - 7, y);
    set_ram8(ram::state_byte_00ad, 0);
    for (uint16_t a = ram::pool_b; a < ram::pool_c; a++) set_ram8(a, 0);
  }
  void press(uint8_t now, uint8_t before) {
    set_ram8(ram::player_controls, now);
    set_ram8(ram::player_controls_prev, before);
  }
};

// State 0 sets the player's fields, loads its velocities and moves it on foot,
// leaving the sub-state; the sprite palette is reloaded while the special
// state's timer runs.
TEST_F(PlayerFrame, SetUpPreparesThePlayerAndGoesOnFoot) {
  for (uint8_t special : {0, 2}) {
    for (uint16_t a = ram::player_object; a < ram::player_object + 48; a++) set_ram8(a, 0xAA);
    set_ram8(PLAYER - 16, 1);
    set_ram8(PLAYER - 13, 0);
    set_ram8(PLAYER - 12, 1);
    set_ram8(PLAYER + 24, special);
    set_ram8(ram::state_byte_00ad, 5);
    set_ram8(ram::sprite_palette_dirty, 0x11);
    run(COPY_PLAYER_POSITION);
    EXPECT_EQ(ram8(ram::sprite_palette_dirty), special ? 0x80 : 0x11);
    EXPECT_EQ(ram8(ram::state_byte_00ad), 0);
    const struct {
      int offset;
      uint8_t value;
    } fields[] = {{-16, 1}, {14, 1}, {19, 0}, {20, 0}, {21, 0}, {22, 0}, {23, 0}, {5, 0}, {25, 0}, {26, 0},
                  {15, 0}, {-2, 0}, {16, 10}, {-4, 0x93}, {-3, 0xB6}, {-1, 3}, {-13, 1}, {-12, 1},
                  {6, 0x01}, {7, 0x12}, {8, 0x23}, {9, 0x34}, {10, 0x45}, {11, 0x56}, {12, 0x67}, {13, 0x78},
                  {-15, 0xAA}, {-11, 0xAA}, {-10, 0xAA}, {-5, 0xAA}, {0, 0xAA}, {4, 0xAA}, {24, special},
                  {27, 0xAA}, {31, 0xAA}};
    for (const auto& f : fields) EXPECT_EQ(ram8(uint16_t(PLAYER + f.offset)), f.value) << f.offset;
    EXPECT_EQ(ram16(ram::player_x), 0xAAAA);
    EXPECT_EQ(ram16(ram::player_y), 0xAAAA);
    EXPECT_EQ(m6809.x, PLAYER);
    EXPECT_EQ(m6809.y, PLAYER + 6u);
    EXPECT_TRUE(helper_calls.empty());
  }
}

// With X-16 = 0 no state runs, but the blink and the position copy do: even
// frames show the blink frame, odd ones the sequence's next frame.
TEST_F(PlayerFrame, InactivePlayerStillBlinksAndIsPublished) {
  for (uint8_t frame : {0x10, 0x11}) {
    place_player(0x0345, 0x0123);
    set_ram8(PLAYER - 16, 0);
    set_ram16(PLAYER + 0, 0x4567);
    set_ram16(PLAYER + 3, 0x1111);
    set_ram8(ram::state_byte_00ad, 3);
    set_ram8(ram::frame_counter + 1, frame);
    press(0x20, 0);
    run(COPY_PLAYER_POSITION);
    EXPECT_EQ(ram16(PLAYER + 3), frame & 1 ? 0x4567 : 0xA4AB);
    EXPECT_EQ(ram8(PLAYER - 13), 1);
    EXPECT_EQ(ram16(ram::player_x), 0x0345);
    EXPECT_EQ(ram16(ram::player_y), 0x0123);
    EXPECT_TRUE(helper_calls.empty());
  }
  set_ram8(ram::state_byte_00ad, 0);
  set_ram16(PLAYER + 3, 0x1111);
  run(COPY_PLAYER_POSITION);
  EXPECT_EQ(ram16(PLAYER + 3), 0x1111);  // no blink: the frame stays
}

// The sequence of the direction index, its first frame shown at once; indexes
// from 64 on read below the table.
TEST_F(PlayerFrame, StartAnimationPicksTheDirectionsSequence) {
  for (uint8_t direction : {2, 64}) {
    set_ram16(0x0700 + 4, 0x1357);
    set_ram16(0x0700 - 128, 0x2468);
    set_ram8(0x0890 - 2, direction);
    set_ram8(0x0890 + 2, 9);
    m6809.x = 0x0890;
    m6809.u = 0x0700;
    run(START_ANIMATION);
    EXPECT_EQ(ram16(0x0890), direction == 2 ? 0x1357 : 0x2468);
    EXPECT_EQ(ram8(0x0890 + 2), 0);
    ASSERT_EQ(called_pcs(), std::vector<uint16_t>{STEP_ANIMATION});
    EXPECT_EQ(helper_calls[0].x, 0x0890);
  }
}

// The attack: a new press with the timer at 5 or less asks for a weapon; the
// throw's phases step the animation and end with the standing animation
// outside the jump.
TEST_F(PlayerFrame, AttackStartsAndRunsTheThrow) {
  const struct {
    const char* what;
    uint8_t status, timer, phase, state, controls, before;
    bool slot_free;
    std::vector<uint16_t> calls;
    uint8_t timer_after, phase_after;
  } cases[] = {
      {"hit player", 2, 3, 1, 1, 0x10, 0, true, {}, 3, 1},
      {"new throw", 1, 0, 1, 1, 0x10, 0, true,
       {THROW_PLAYER_WEAPON, FACE_TOWARD_TARGET, SET_ANIMATION_FRAME, REQUEST_SOUND_06, STEP_ANIMATION}, 14, 1},
      {"no free slot", 1, 0, 1, 1, 0x10, 0, false, {THROW_PLAYER_WEAPON}, 0, 0},
      {"attack held", 1, 0, 1, 1, 0x10, 0x10, true, {}, 0, 1},
      {"too early", 1, 6, 1, 1, 0x10, 0, true, {STEP_ANIMATION}, 5, 1},
      {"restart, slots busy", 1, 3, 1, 1, 0x10, 0, false,
       {THROW_PLAYER_WEAPON, FACE_TOWARD_TARGET, SET_ANIMATION_FRAME, REQUEST_SOUND_06, STEP_ANIMATION}, 14, 1},
      {"last frame on foot", 1, 1, 1, 1, 0, 0, true, {STEP_ANIMATION, PICK_ANIMATION}, 0, 0},
      {"last frame in the jump", 1, 1, 1, 2, 0, 0, true, {STEP_ANIMATION}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    place_player(0x0200, 0x0100);
    set_ram8(PLAYER - 16, c.status);
    set_ram8(PLAYER - 13, c.state);
    set_ram8(PLAYER - 11, c.phase);
    set_ram8(PLAYER + 26, c.timer);
    set_ram8(PLAYER + 14, 2);
    set_ram8(PLAYER + 15, 1);
    set_ram8(ram::state_byte_00ac, 0);
    press(c.controls, c.before);
    if (c.slot_free) stand_in_effect[THROW_PLAYER_WEAPON] = slot_found;
    else stand_in_effect.erase(THROW_PLAYER_WEAPON);
    m6809.x = PLAYER;
    run(UPDATE_PLAYER_ATTACK);
    EXPECT_EQ(called_pcs(), c.calls);
    EXPECT_EQ(ram8(PLAYER + 26), c.timer_after);
    EXPECT_EQ(ram8(PLAYER - 11), c.phase_after);
    for (const auto& call : helper_calls) {
      if (call.pc == SET_ANIMATION_FRAME) {
        EXPECT_EQ(call.a << 8 | call.b, 0xBEEF);  // set 0, facing 2, crouching
      }
    }
  }
}

// A frame on foot through copy_player_position: which routines run in which
// order, and the state the ground, jump and ladder checks leave.
TEST_F(PlayerFrame, OnFootFramesRunTheirPiecesInOrder) {
  const struct {
    const char* what;
    uint8_t crouching, on_ladder, climb;
    int up_down_carry, no_direction;
    uint8_t controls, before, ground_code;
    std::vector<uint16_t> calls;
    uint8_t state, sub_state;
    int y_moved;  // in 16.8 units
  } cases[] = {
      {"standing, nothing below, jump pressed", 0, 0, 0, 0, 0, 0x21, 0x01, 0,
       {HANDLE_PLAYER_UP_DOWN, SET_WALK_DIRECTION, WALK_PLAYER_STEP}, 2, 0, 0},
      {"standing, ground below", 0, 0, 0, 0, 1, 0, 0, 0x1C, {HANDLE_PLAYER_UP_DOWN, SET_WALK_DIRECTION}, 1, 0, 0x700},
      {"crouching, jump, nothing below", 1, 0, 0, 0, 0, 0x20, 0, 0, {HANDLE_PLAYER_UP_DOWN}, 2, 1, 0},
      {"crouch controls", 1, 0, 0, 1, 0, 0, 0, 0x1C, {HANDLE_PLAYER_UP_DOWN, HANDLE_CROUCH_CONTROLS}, 1, 0, 0x700},
      {"ladder taken by up/down", 0, 1, 3, 1, 0, 0x20, 0, 0, {HANDLE_PLAYER_UP_DOWN}, 1, 0, 0},
      {"climbing up", 0, 1, 3, 0, 0, 0, 0, 0, {HANDLE_PLAYER_UP_DOWN, STEP_ANIMATION}, 1, 0, 0x180},
      {"climbing down", 0, 1, 4, 0, 0, 0, 0, 0, {HANDLE_PLAYER_UP_DOWN, STEP_ANIMATION}, 1, 0, -0x100},
      {"ladder from the crouch", 1, 1, 3, 0, 0, 0x20, 0, 0, {HANDLE_PLAYER_UP_DOWN, STEP_ANIMATION}, 1, 0, 0x180},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(std::begin(main_board.bg_vram), std::end(main_board.bg_vram), uint8_t{0});
    // The probe point (x - 8) lies in column 16; row 20 holds y's cell.
    const uint16_t y = uint16_t(16 * 27 + 5);
    place_player(0x0108, y);
    main_board.bg_vram[32 * 16 + 20] = c.ground_code;
    set_ram8(PLAYER - 5, 0x42);
    set_ram8(PLAYER - 11, 1);
    set_ram8(PLAYER - 2, 1);
    set_ram8(PLAYER + 15, c.crouching);
    set_ram8(PLAYER + 22, c.on_ladder);
    set_ram8(PLAYER + 21, c.climb);
    press(c.controls, c.before);
    stand_in_carry[HANDLE_PLAYER_UP_DOWN] = c.up_down_carry;
    stand_in_carry[SET_WALK_DIRECTION] = c.no_direction;
    run(COPY_PLAYER_POSITION);
    EXPECT_EQ(called_pcs(), c.calls);
    EXPECT_EQ(ram8(PLAYER - 13), c.state);
    EXPECT_EQ(ram8(PLAYER - 12), c.sub_state);
    const uint32_t before = uint32_t(y) << 8 | 0x42, after = uint32_t(ram16(PLAYER - 7)) << 8 | ram8(PLAYER - 5);
    EXPECT_EQ(after, (before + uint32_t(c.y_moved)) & 0xFFFFFF);
    if (c.crouching) {
      EXPECT_EQ(ram8(PLAYER - 2), 0);  // no walk direction while crouching
    }
    if (c.crouching && c.on_ladder && !c.up_down_carry) {
      EXPECT_EQ(ram8(PLAYER + 15), 0);
      EXPECT_EQ(ram8(PLAYER - 11), 0);
    }
    if (c.state == 2) {
      EXPECT_EQ(ram8(PLAYER - 11), 0);
    }
    EXPECT_EQ(ram16(ram::player_y), ram16(PLAYER - 7));
  }
}

// With nothing below, a pool_b platform on screen under the player takes it:
// y onto the platform, the carrier registered; leaving it later clears the
// carrier's flag and the fall begins.
TEST_F(PlayerFrame, PlayerLandsOnAPlatformAndLeavesIt) {
  place_player(0x0108, 0x0106);
  set_ram8(PLATFORM - 15, 1);
  set_ram8(PLATFORM + 5, 1);  // kind 1 carries
  set_ram16(PLATFORM - 10, 0x0108);
  set_ram16(PLATFORM - 7, 0x0100);
  stand_in_carry[SET_WALK_DIRECTION] = 1;
  run(COPY_PLAYER_POSITION);
  EXPECT_EQ(ram16(PLAYER - 7), 0x0108);  // platform y + the box's y offset
  EXPECT_EQ(ram8(PLAYER + 5), 1);
  EXPECT_EQ(ram16(PLAYER + 30), PLATFORM);
  EXPECT_EQ(ram8(PLATFORM + 9), 1);
  EXPECT_EQ(ram8(PLAYER + 28), 1);
  EXPECT_EQ(ram8(PLAYER - 12), 0);

  set_ram8(PLATFORM - 15, 0);  // gone from the screen
  run(COPY_PLAYER_POSITION);
  EXPECT_EQ(ram8(PLATFORM + 9), 0);
  EXPECT_EQ(ram8(PLAYER + 5), 0);
  EXPECT_EQ(ram8(PLAYER + 28), 0);
  EXPECT_EQ(ram8(PLAYER - 12), 1);
}

// y (16.8) plus a signed 8.8 word: 0xFF80 lowers it by half a pixel.
TEST_F(PlayerFrame, AddToObjectYAddsASignedWord) {
  const struct {
    uint32_t y;
    uint16_t step;
    uint32_t after;
  } cases[] = {{0x0A1000, 0xFF80, 0x0A0F80}, {0x0A10C0, 0x0080, 0x0A1140}, {0x00FF80, 0x0100, 0x010080},
               {0x000000, 0xFF00, 0xFFFF00}};
  for (const auto& c : cases) {
    set_ram8(0x0890 - 7, uint8_t(c.y >> 16));
    set_ram16(0x0890 - 6, uint16_t(c.y));
    set_ram16(0x0700, c.step);
    m6809.x = 0x0890;
    m6809.u = 0x0700;
    run(ADD_TO_OBJECT_Y);
    EXPECT_EQ(uint32_t(ram8(0x0890 - 7)) << 16 | ram16(0x0890 - 6), c.after) << std::hex << c.y;
    EXPECT_EQ(m6809.u, 0x0700u);
  }
}

}  // namespace
