// Shared by the tests of the player's logic, the weapons and the mover of
// 0x9000-0x9FFF: the fixture's ROM data, and stand-ins for the routines of
// other regions that keep those routines' contracts (the motion arithmetic
// exactly; the background and the platforms as the test lays them out) and
// record each call.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/translated/region6000_support.h"

// The player's record and the weapon slots (X values).
constexpr uint16_t PLAYER = ram::player_object + 16;
constexpr uint16_t SLOT0 = ram::weapon_slots + 16;

// Routines of other regions that these routines enter.
constexpr uint16_t STEP_ANIMATION = 0x8ED7;
constexpr uint16_t START_ANIMATION = 0x8ECE;
constexpr uint16_t UPDATE_PLAYER_ATTACK = 0x8F71;
constexpr uint16_t PROBE_AT_OBJECT = 0x8B0A;
constexpr uint16_t PROBE_RIGHT = 0x8B7D;
constexpr uint16_t PROBE_LEFT = 0x8BAF;
constexpr uint16_t LOCATE_CELL = 0x8C35;
constexpr uint16_t CHANGE_TYPE = 0x8D22;
constexpr uint16_t SET_OBJECT_VELOCITY = 0x9004;
constexpr uint16_t VELOCITY_RESET = 0x8F6B;
constexpr uint16_t GROUND_SNAP = 0x904F;
constexpr uint16_t ADD_TO_OBJECT_Y = 0x91DE;
constexpr uint16_t SUBTRACT_VELOCITY_FROM_X = 0x94A3;
constexpr uint16_t ADD_VELOCITY_TO_Y = 0x94B0;
constexpr uint16_t SUBTRACT_VELOCITY_FROM_Y = 0x94BD;
constexpr uint16_t ADD_VELOCITY_TO_X = 0x94CA;
constexpr uint16_t SET_PLATFORM_TEST_POINT = 0x94D7;
constexpr uint16_t SLOW_THE_RISE = 0x94EA;  // routine_94ea
constexpr uint16_t FRICTION_AND_GRAVITY = 0x950C;
constexpr uint16_t LAND_ON_PLATFORM = 0x9E14;
constexpr uint16_t SPECIAL_JUMP_FRAMES = 0x9768;     // routine_9768
constexpr uint16_t SPECIAL_STANDING_FRAMES = 0x9770;  // routine_9770
constexpr uint16_t REQUEST_SOUND_04 = 0x77D2;
constexpr uint16_t REQUEST_SOUND_05 = 0x77D7;
constexpr uint16_t REQUEST_SOUND_0D = 0x77FA;
constexpr uint16_t REQUEST_SOUND_0E = 0x77FF;
constexpr uint16_t REQUEST_SOUND_1E = 0x7840;

// What reached a stand-in, in order.
inline std::vector<uint16_t> called;
inline int count_calls(uint16_t pc) {
  int n = 0;
  for (uint16_t c : called) n += c == pc;
  return n;
}

inline uint8_t x8(uint16_t x, int offset) { return ram8(uint16_t(x + offset)); }
inline uint16_t x16(uint16_t x, int offset) { return ram16(uint16_t(x + offset)); }
inline uint32_t x24(uint16_t x, int offset) { return uint32_t(x16(x, offset)) << 8 | x8(x, offset + 2); }
inline void set_x8(uint16_t x, int offset, uint8_t v) { set_ram8(uint16_t(x + offset), v); }
inline void set_x16(uint16_t x, int offset, uint16_t v) { set_ram16(uint16_t(x + offset), v); }
inline void set_x24(uint16_t x, int offset, uint32_t v) {
  set_x16(x, offset, uint16_t(v >> 8));
  set_x8(x, offset + 2, uint8_t(v));
}

// The world the probes see. Ground: solid at and below ground_y (y grows
// upward), the probe reporting the distance up to it. Walls: the right-side
// probe reports the overlap of x + 8 past wall_right, the left one of x - 8
// below wall_left. A platform: land_on_platform reports one under the test
// point when platform_top is not 0 and the record's y is within 8 pixels
// above it, and puts the y there.
struct ProbeWorld {
  uint16_t ground_y = 0;
  uint16_t wall_right = 0xFFFF, wall_left = 0;
  uint16_t platform_top = 0;
};
inline ProbeWorld world;

inline uint16_t stand_in_record(uint16_t pc) {
  called.push_back(pc);
  return test_cpu_rts();
}
inline uint16_t carry_result(uint16_t pc, bool carry, uint8_t b) {
  called.push_back(pc);
  m6809.c = carry;
  m6809.b = b;
  return test_cpu_rts();
}

inline uint16_t stand_in_probe_at_object(uint16_t pc) {
  const uint16_t x = uint16_t(m6809.x), y = x16(x, -7);
  const bool solid = world.ground_y != 0 && int16_t(y - world.ground_y) <= 0;
  return carry_result(pc, solid, solid ? uint8_t(world.ground_y - y) : 0);
}
inline uint16_t stand_in_probe_right(uint16_t pc) {
  const uint16_t edge = uint16_t(x16(uint16_t(m6809.x), -10) + 8);
  const bool wall = edge > world.wall_right;
  return carry_result(pc, wall, wall ? uint8_t(edge - world.wall_right) : 0);
}
inline uint16_t stand_in_probe_left(uint16_t pc) {
  const uint16_t edge = uint16_t(x16(uint16_t(m6809.x), -10) - 8);
  const bool wall = edge < world.wall_left;
  return carry_result(pc, wall, wall ? uint8_t(world.wall_left - edge) : 0);
}
inline uint16_t stand_in_land_on_platform(uint16_t pc) {
  const uint16_t x = uint16_t(m6809.x), y = x16(x, -7);
  if (world.platform_top != 0 && uint16_t(y - world.platform_top) <= 8) {
    set_x16(x, -7, world.platform_top);
    return carry_result(pc, true, 0xFF);
  }
  set_x8(x, 28, 0);
  return carry_result(pc, false, 0);
}
// The background cell of the point 0x00EC/0x00EE: 8-pixel cells, 32 a row,
// counted from the bottom.
inline uint16_t cell_of(uint16_t x, uint16_t y) {
  return uint16_t(ram::bg_codes + ((y >> 3) & 0x1F) * 32 + ((x >> 3) & 0x1F));
}
inline uint16_t stand_in_locate_cell(uint16_t pc) {
  m6809.y = cell_of(ram16(ram::scratch_ec), ram16(ram::scratch_ee));
  return stand_in_record(pc);
}

// The motion arithmetic, exactly as its owners do it.
inline uint16_t move_24(uint16_t pc, int position, int velocity, bool add) {
  const uint16_t x = uint16_t(m6809.x);
  const uint32_t p = x24(x, position), v = x24(x, velocity);
  set_x24(x, position, (add ? p + v : p - v) & 0xFFFFFF);
  return stand_in_record(pc);
}
inline uint16_t stand_in_subtract_velocity_from_x(uint16_t pc) { return move_24(pc, -10, 6, false); }
inline uint16_t stand_in_add_velocity_to_y(uint16_t pc) { return move_24(pc, -7, 10, true); }
inline uint16_t stand_in_subtract_velocity_from_y(uint16_t pc) { return move_24(pc, -7, 10, false); }
inline uint16_t stand_in_add_velocity_to_x(uint16_t pc) { return move_24(pc, -10, 6, true); }
inline uint16_t stand_in_set_platform_test_point(uint16_t pc) {
  const uint16_t x = uint16_t(m6809.x);
  set_x8(x, 28, 1);
  set_x8(x, 29, uint8_t(x16(x, -7) - 1));
  set_x8(x, 27, x8(x, -9));
  return stand_in_record(pc);
}
// ROM reads of the stand-ins, through the board as the owners read them.
inline uint16_t bus16(uint16_t address) { return uint16_t(board_read(address) << 8 | board_read(uint16_t(address + 1))); }
inline uint32_t rom24_at(uint16_t address) {
  return uint32_t(bus16(address)) << 8 | board_read(uint16_t(address + 2));
}
// routine_94ea: x velocity's lower 24 bits + U+1..U+3, y's - U+5..U+7; the next
// sub-state once X+11..X+12 is below U+5..U+6.
inline uint16_t stand_in_slow_the_rise(uint16_t pc) {
  const uint16_t x = uint16_t(m6809.x), u = uint16_t(m6809.u);
  set_x24(x, 7, (x24(x, 7) + rom24_at(uint16_t(u + 1))) & 0xFFFFFF);
  set_x24(x, 11, (x24(x, 11) - rom24_at(uint16_t(u + 5))) & 0xFFFFFF);
  const uint16_t limit = uint16_t(rom24_at(uint16_t(u + 5)) >> 8);
  if (x16(x, 11) < limit) set_x8(x, -12, uint8_t(x8(x, -12) + 1));
  return stand_in_record(pc);
}
// apply_friction_and_gravity: x velocity's lower 24 bits - U+1..U+3 unless the
// 16-bit part goes negative; while X+11 < 5 the y velocity's + U+5..U+7.
inline uint16_t stand_in_friction_and_gravity(uint16_t pc) {
  const uint16_t x = uint16_t(m6809.x), u = uint16_t(m6809.u);
  const uint16_t low = uint16_t(x16(x, 8) - uint16_t(rom24_at(uint16_t(u + 1)) & 0xFFFF));
  if (!(low & 0x8000)) set_x24(x, 7, (x24(x, 7) - rom24_at(uint16_t(u + 1))) & 0xFFFFFF);
  if (x8(x, 11) < 5) set_x24(x, 11, (x24(x, 11) + rom24_at(uint16_t(u + 5))) & 0xFFFFFF);
  return stand_in_record(pc);
}
inline uint16_t stand_in_set_object_velocity(uint16_t pc) {
  const uint16_t x = uint16_t(m6809.x), u = uint16_t(m6809.u);
  for (int k = 0; k < 8; k++) set_x8(x, 6 + k, board_read(uint16_t(u + k)));
  m6809.y = uint16_t(x + 6);
  return stand_in_record(pc);
}
inline uint16_t stand_in_velocity_reset(uint16_t pc) {
  m6809.u = 0x93C2;
  called.push_back(pc);
  return stand_in_set_object_velocity(SET_OBJECT_VELOCITY);
}
inline uint16_t stand_in_ground_snap(uint16_t pc) {
  const uint16_t x = uint16_t(m6809.x);
  set_x16(x, -7, uint16_t(x16(x, -7) + uint8_t(m6809.b)));
  return stand_in_record(pc);
}
inline uint16_t stand_in_add_to_object_y(uint16_t pc) {
  const uint16_t x = uint16_t(m6809.x), u = uint16_t(m6809.u);
  const int16_t step = int16_t(bus16(u));
  set_x24(x, -7, uint32_t(x24(x, -7) + uint32_t(int32_t(step))) & 0xFFFFFF);
  return stand_in_record(pc);
}
inline uint16_t stand_in_start_animation(uint16_t pc) {
  const uint16_t x = uint16_t(m6809.x), u = uint16_t(m6809.u);
  const uint16_t at = uint16_t(u + int8_t(uint8_t(x8(x, -2) << 1)));
  set_x16(x, 0, bus16(at));
  set_x8(x, 2, 0);
  return stand_in_record(pc);
}
inline uint16_t stand_in_change_type(uint16_t pc) {
  set_x8(uint16_t(m6809.x), -1, uint8_t(m6809.b));
  return stand_in_record(pc);
}

// A test of these routines: the fixture's ROM data, the board started on it
// with bank 4 in the window, every stand-in above in place.
class PlayerFixture : public Region6000Fixture {
 protected:
  void SetUp() override {
    Region6000Fixture::SetUp();
    if (HasFatalFailure()) return;
    called.clear();
    world = ProbeWorld{};
    test_board_start(*rom);
    main_board.rom_bank = 4;
    for (uint16_t pc : {STEP_ANIMATION, UPDATE_PLAYER_ATTACK, SPECIAL_JUMP_FRAMES, SPECIAL_STANDING_FRAMES,
                        REQUEST_SOUND_04, REQUEST_SOUND_05, REQUEST_SOUND_0D, REQUEST_SOUND_0E, REQUEST_SOUND_1E})
      test_add_routine(-1, pc, stand_in_record);
    test_add_routine(-1, START_ANIMATION, stand_in_start_animation);
    test_add_routine(-1, PROBE_AT_OBJECT, stand_in_probe_at_object);
    test_add_routine(-1, PROBE_RIGHT, stand_in_probe_right);
    test_add_routine(-1, PROBE_LEFT, stand_in_probe_left);
    test_add_routine(-1, LAND_ON_PLATFORM, stand_in_land_on_platform);
    test_add_routine(-1, LOCATE_CELL, stand_in_locate_cell);
    test_add_routine(-1, CHANGE_TYPE, stand_in_change_type);
    test_add_routine(-1, SET_OBJECT_VELOCITY, stand_in_set_object_velocity);
    test_add_routine(-1, VELOCITY_RESET, stand_in_velocity_reset);
    test_add_routine(-1, GROUND_SNAP, stand_in_ground_snap);
    test_add_routine(-1, ADD_TO_OBJECT_Y, stand_in_add_to_object_y);
    test_add_routine(-1, SUBTRACT_VELOCITY_FROM_X, stand_in_subtract_velocity_from_x);
    test_add_routine(-1, ADD_VELOCITY_TO_Y, stand_in_add_velocity_to_y);
    test_add_routine(-1, SUBTRACT_VELOCITY_FROM_Y, stand_in_subtract_velocity_from_y);
    test_add_routine(-1, ADD_VELOCITY_TO_X, stand_in_add_velocity_to_x);
    test_add_routine(-1, SET_PLATFORM_TEST_POINT, stand_in_set_platform_test_point);
    test_add_routine(-1, SLOW_THE_RISE, stand_in_slow_the_rise);
    test_add_routine(-1, FRICTION_AND_GRAVITY, stand_in_friction_and_gravity);
  }
  // Runs a routine from its entry to its return; `called` then lists the
  // stand-ins it reached.
  void run(uint16_t entry, uint16_t x = PLAYER) {
    called.clear();
    m6809.x = x;
    ASSERT_TRUE(test_run_to_sentinel(entry).sentinel) << std::hex << entry;
  }
  // Controls held in this frame and the last.
  void hold(uint8_t controls) {
    set_ram8(ram::player_controls, controls);
    set_ram8(ram::player_controls_prev, controls);
  }
  // A player standing at (x, y), facing right, animation set 0.
  void place_player(uint16_t x, uint16_t y) {
    for (uint16_t a = ram::player_object; a < ram::player_object + 48; a++) set_ram8(a, 0);
    set_x8(PLAYER, -16, 1);
    set_x8(PLAYER, -13, 1);
    set_x16(PLAYER, -10, x);
    set_x16(PLAYER, -7, y);
    set_x16(PLAYER, -4, 0x93B6);
    set_x8(PLAYER, -1, 3);
    set_x8(PLAYER, 14, 1);
    for (int k = 0; k < 8; k++) set_x8(PLAYER, 6 + k, rom8(uint16_t(0x93C2 + k)));
  }
};
