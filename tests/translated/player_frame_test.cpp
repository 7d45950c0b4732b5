// The player's frame entry of 0x8000-0x8FFF: the state dispatch, the set-up,
// the blink and position copy, the animation start, the throw and the player
// on foot, run as translated on the fixture ROM set's tables with the player
// routines of 0x9000-0x9FFF they enter.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/translated/player_support.h"

namespace tests::player_frame_test {

namespace {

constexpr uint16_t COPY_PLAYER_POSITION = 0x8F0E;
constexpr uint16_t START_ANIMATION = 0x8ECE;
constexpr uint16_t UPDATE_PLAYER_ATTACK = 0x8F71;
constexpr uint16_t ADD_TO_OBJECT_Y = 0x91DE;
constexpr uint16_t OBJECT = 0x0890;  // a pool_a record's X
constexpr uint8_t RIGHT = 0x01, DOWN = 0x04, UP = 0x08, ATTACK = 0x10, JUMP = 0x20;

class PlayerFrame : public PlayerFixture {
 protected:
  // A player on foot at (x, y) in the middle of the view, everything else 0.
  void place_on_foot(uint16_t x, uint16_t y) {
    for (uint16_t a = ram::player_object; a < ram::player_object + 48; a++) set_ram8(a, 0);
    set_ram8(PLAYER - 16, 1);
    set_ram8(PLAYER - 13, 1);
    set_ram8(PLAYER - 1, 3);
    set_ram8(PLAYER + 14, 1);
    set_ram16(PLAYER - 10, x);
    set_ram16(PLAYER - 7, y);
    set_ram16(ram::scroll_world_x, uint16_t(x - 0x80));
    set_ram8(ram::state_byte_00ad, 0);
    for (uint16_t a = ram::pool_b; a < ram::pool_c; a++) set_ram8(a, 0);
  }
  void press(uint8_t now, uint8_t before) {
    set_ram8(ram::player_controls, now);
    set_ram8(ram::player_controls_prev, before);
  }
  // The word of a two-level frame table: by animation set, then by facing
  // (and a third level by the crouch flag when `crouch` >= 0).
  uint16_t frame_of(uint16_t table, int set, int facing, int crouch = -1) {
    const uint16_t word = rom16(uint16_t(rom16(uint16_t(table + 2 * set)) + 2 * (facing - 1)));
    return crouch < 0 ? word : rom16(uint16_t(word + 2 * crouch));
  }
};

// State 0 sets the player's fields, loads its velocities and moves it on foot,
// leaving the sub-state and running no on-foot frame yet; the sprite palette
// is reloaded while the special state's timer runs.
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
                  {-15, 0xAA}, {-11, 0xAA}, {-10, 0xAA}, {-9, 0xAA}, {-7, 0xAA}, {-6, 0xAA}, {-5, 0xAA},
                  {0, 0xAA}, {1, 0xAA}, {2, 0xAA}, {4, 0xAA}, {24, special}, {27, 0xAA}, {31, 0xAA}};
    for (const auto& f : fields) EXPECT_EQ(ram8(uint16_t(PLAYER + f.offset)), f.value) << f.offset;
    for (int k = 0; k < 8; k++) EXPECT_EQ(x8(PLAYER, 6 + k), rom8(uint16_t(0x93C2 + k))) << k;
    EXPECT_EQ(ram16(ram::player_x), 0xAAAA);
    EXPECT_EQ(ram16(ram::player_y), 0xAAAA);
    EXPECT_EQ(m6809.x, PLAYER);
    EXPECT_EQ(m6809.y, PLAYER + 6u);
  }
}

// With X-16 = 0 no state runs (the animation and the place stay), but the
// blink and the position copy do: even frames show the blink frame, odd ones
// the sequence's next frame.
TEST_F(PlayerFrame, InactivePlayerStillBlinksAndIsPublished) {
  for (uint8_t frame : {0x10, 0x11}) {
    place_on_foot(0x0345, 0x0123);
    set_ram8(PLAYER - 16, 0);
    set_ram16(PLAYER + 0, 0x4567);
    set_ram8(PLAYER + 2, 5);
    set_ram16(PLAYER + 3, 0x1111);
    set_ram8(ram::state_byte_00ad, 3);
    set_ram8(ram::frame_counter + 1, frame);
    press(JUMP, 0);
    run(COPY_PLAYER_POSITION);
    EXPECT_EQ(ram16(PLAYER + 3), frame & 1 ? 0x4567 : 0xA4AB);
    EXPECT_EQ(ram16(PLAYER + 0), 0x4567);
    EXPECT_EQ(ram8(PLAYER + 2), 5);
    EXPECT_EQ(ram8(PLAYER - 13), 1);
    EXPECT_EQ(ram16(PLAYER - 10), 0x0345);
    EXPECT_EQ(ram16(PLAYER - 7), 0x0123);
    EXPECT_EQ(ram16(ram::player_x), 0x0345);
    EXPECT_EQ(ram16(ram::player_y), 0x0123);
  }
  set_ram8(ram::state_byte_00ad, 0);
  set_ram16(PLAYER + 3, 0x1111);
  run(COPY_PLAYER_POSITION);
  EXPECT_EQ(ram16(PLAYER + 3), 0x1111);  // no blink: the frame stays
}

// The sequence of the direction index, its first frame shown at once by the
// animation step that follows; indexes from 64 on read below the table.
TEST_F(PlayerFrame, StartAnimationPicksTheDirectionsSequence) {
  for (uint8_t direction : {2, 64}) {
    SCOPED_TRACE(int(direction));
    const uint16_t sequence = direction == 2 ? 0x0A50 : 0x0B60;
    set_ram16(0x0700 + 4, 0x0A50);
    set_ram16(0x0700 - 128, 0x0B60);
    set_ram8(uint16_t(sequence + 2), 6);  // the first entry's hold count
    set_ram8(OBJECT - 1, 0);
    set_ram8(OBJECT - 2, direction);
    set_ram8(OBJECT + 2, 9);
    m6809.u = 0x0700;
    run(START_ANIMATION, OBJECT);
    EXPECT_EQ(ram16(OBJECT + 3), sequence);
    EXPECT_EQ(ram16(OBJECT), sequence + rom8(0x8EC3));  // the next entry
    EXPECT_EQ(ram8(OBJECT + 2), 6);
  }
}

// The attack: a new press with the timer at 5 or less throws a weapon when a
// slot is free; the throw's first phase turns to the target, shows the throw
// frame (by set, facing and crouch) with sound 0x06 and steps on; later
// phases step the animation and end with the standing (here crouching) frame
// outside the jump.
TEST_F(PlayerFrame, AttackStartsAndRunsTheThrow) {
  enum Shown { UNCHANGED, STEPPED, THROW_FRAME, CROUCH_FRAME };
  const struct {
    const char* what;
    uint8_t status, timer, phase, state, controls, before;
    bool slot_free;
    bool thrown;
    Shown shown;
    std::vector<uint8_t> sounds;
    uint8_t timer_after, phase_after;
  } cases[] = {
      {"hit player", 2, 3, 1, 1, ATTACK, 0, true, false, UNCHANGED, {}, 3, 1},
      {"new throw", 1, 0, 1, 1, ATTACK, 0, true, true, THROW_FRAME, {0x06, 0xFF}, 14, 1},
      {"no free slot", 1, 0, 1, 1, ATTACK, 0, false, false, UNCHANGED, {}, 0, 0},
      {"attack held", 1, 0, 1, 1, ATTACK, ATTACK, true, false, UNCHANGED, {}, 0, 1},
      {"too early", 1, 6, 1, 1, ATTACK, 0, true, false, STEPPED, {}, 5, 1},
      {"restart, slots busy", 1, 3, 1, 1, ATTACK, 0, false, false, THROW_FRAME, {0x06, 0xFF}, 14, 1},
      {"last frame on foot", 1, 1, 1, 1, 0, 0, true, false, CROUCH_FRAME, {}, 0, 0},
      {"last frame in the jump", 1, 1, 1, 2, 0, 0, true, false, STEPPED, {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    place_on_foot(0x0200, 0x0100);
    set_ram8(PLAYER - 16, c.status);
    set_ram8(PLAYER - 13, c.state);
    set_ram8(PLAYER - 11, c.phase);
    set_ram8(PLAYER + 26, c.timer);
    set_ram8(PLAYER + 14, 2);
    set_ram8(PLAYER + 15, 1);
    set_ram16(PLAYER + 0, 0x0A50);
    set_ram8(PLAYER + 2, 5);
    set_ram16(PLAYER + 3, 0x1111);
    set_ram8(ram::state_byte_00ac, 0);
    set_ram8(ram::weapon, 0);
    // A target to the right: the throw turns the player to it.
    set_ram8(ram::target_object_active, 1);
    set_ram16(ram::target_object_ptr, OBJECT);
    set_ram16(OBJECT - 10, 0x0280);
    for (int n = 0; n < 4; n++) set_x8(uint16_t(SLOT0 + 64 * n), -16, c.slot_free ? 0 : 1);
    press(c.controls, c.before);
    take_sounds();
    run(UPDATE_PLAYER_ATTACK);
    EXPECT_EQ(x8(SLOT0, -16) != 0, c.thrown || !c.slot_free);
    EXPECT_EQ(take_sounds(), c.sounds);
    EXPECT_EQ(ram8(PLAYER + 26), c.timer_after);
    EXPECT_EQ(ram8(PLAYER - 11), c.phase_after);
    switch (c.shown) {
      case UNCHANGED:
        EXPECT_EQ(ram16(PLAYER + 0), 0x0A50);
        EXPECT_EQ(ram8(PLAYER + 2), 5);
        EXPECT_EQ(ram8(PLAYER + 14), 2);
        break;
      case STEPPED:
        EXPECT_EQ(ram16(PLAYER + 0), 0x0A50);
        EXPECT_EQ(ram8(PLAYER + 2), 4);
        break;
      case THROW_FRAME:  // set, then stepped onto
        EXPECT_EQ(ram8(PLAYER + 14), 1);
        EXPECT_EQ(ram16(PLAYER + 3), frame_of(0x964A, 0, 1, 1));
        break;
      case CROUCH_FRAME:
        EXPECT_EQ(ram16(PLAYER + 0), frame_of(0x9907, 0, 2));
        EXPECT_EQ(ram16(PLAYER + 3), frame_of(0x9907, 0, 2));
        break;
    }
  }
}

// A frame on foot through copy_player_position: the up/down controls and the
// ladder, the crouch, the walk, the ground and the jump, by the state each
// leaves.
TEST_F(PlayerFrame, OnFootFramesRunTheirPiecesInOrder) {
  const int32_t walk = int16_t(rom16(0x93B6)), up = int16_t(rom16(0x93B2)), down = int16_t(rom16(0x93B4));
  const struct {
    const char* what;
    uint8_t crouching, on_ladder, climb;
    uint8_t controls, before;
    uint8_t tile;  // 0x1C: ground 7 pixels above y; 0x41: a ladder
    int tile_dy;   // the tile's cell: at y, or 18 below
    uint8_t state, sub_state;
    int y_moved;   // in 16.8 units
    int32_t x_moved;
    uint16_t x_after;  // 0: x_moved applies
  } cases[] = {
      {"standing, nothing below, jump pressed", 0, 0, 0, JUMP | RIGHT, RIGHT, 0, 0, 2, 0, 0, walk, 0},
      {"standing, ground below", 0, 0, 0, 0, 0, 0x1C, 0, 1, 0, 0x700, 0, 0},
      {"crouching, jump, nothing below", 1, 0, 0, JUMP, 0, 0, 0, 2, 1, 0, 0, 0},
      {"crouch controls", 1, 0, 0, 0, 0, 0x1C, 0, 1, 0, 0x700, 0, 0},
      {"the ladder takes the frame: no jump", 0, 1, 3, JUMP, 0, 0, 0, 1, 0, 0, 0, 0},
      {"climbing up", 0, 1, 3, UP, UP, 0x41, 0, 1, 0, up, 0, 0x0100},
      {"climbing down", 0, 1, 4, DOWN, DOWN, 0x41, -18, 1, 0, down, 0, 0x0100},
      {"ladder from the crouch", 1, 1, 3, UP, UP, 0x41, 0, 1, 0, up, 0, 0x0100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear_background();
    // The probe point (x - 8) lies in column 16; row 20 holds y's cell.
    const uint16_t x = 0x0108, y = uint16_t(16 * 27 + 5);
    place_on_foot(x, y);
    if (c.tile) put_tile(x, uint16_t(y + c.tile_dy), c.tile);
    set_ram8(PLAYER - 5, 0x42);
    set_ram8(PLAYER - 11, 1);
    set_ram8(PLAYER - 2, 1);
    set_ram16(PLAYER - 4, 0x93B6);
    set_ram8(PLAYER + 15, c.crouching);
    set_ram8(PLAYER + 22, c.on_ladder);
    set_ram8(PLAYER + 21, c.climb);
    press(c.controls, c.before);
    run(COPY_PLAYER_POSITION);
    EXPECT_EQ(ram8(PLAYER - 13), c.state);
    EXPECT_EQ(ram8(PLAYER - 12), c.sub_state);
    const uint32_t before = uint32_t(y) << 8 | 0x42, after = uint32_t(ram16(PLAYER - 7)) << 8 | ram8(PLAYER - 5);
    EXPECT_EQ(after, (before + uint32_t(c.y_moved)) & 0xFFFFFF);
    if (c.x_after) {
      EXPECT_EQ(ram16(PLAYER - 10), c.x_after);  // onto the ladder's line
    } else {
      EXPECT_EQ(int32_t(x24(PLAYER, -10)) - int32_t(uint32_t(x) << 8), c.x_moved);
    }
    if (c.crouching) {
      EXPECT_EQ(ram8(PLAYER - 2), 0);  // no walk direction while crouching
    }
    if (c.crouching && c.on_ladder) {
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
  place_on_foot(0x0108, 0x0106);
  set_ram8(PLATFORM - 15, 1);
  set_ram8(PLATFORM + 5, 1);  // kind 1 carries
  set_ram16(PLATFORM - 10, 0x0108);
  set_ram16(PLATFORM - 7, 0x0100);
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
    set_ram8(OBJECT - 7, uint8_t(c.y >> 16));
    set_ram16(OBJECT - 6, uint16_t(c.y));
    set_ram16(0x0700, c.step);
    m6809.u = 0x0700;
    run(ADD_TO_OBJECT_Y, OBJECT);
    EXPECT_EQ(uint32_t(ram8(OBJECT - 7)) << 16 | ram16(OBJECT - 6), c.after) << std::hex << c.y;
    EXPECT_EQ(m6809.u, 0x0700u);
  }
}

}  // namespace

}  // namespace tests::player_frame_test
