// A script on the player's controls that clears an area of the fixture's game:
// it reads RAM as a player reads the screen. Each area is four blocks of a
// block row of the map with a floor all along it (areas 0-5 rows 0-5 from
// column 0, area 6 row 10 from column 28); the area's targets are the blinking
// shooters that list 6 starts, the list of the area's third block: the player walks
// right until the view stands in that block, throws right at the shooters every
// 16 frames and jumps over their shots. Area 2 is one block (column 1) whose
// list brings its targets: there the player stays. In the area clear he walks
// right to the exit, on to the exit point where the area-end object lands
// (left of him in area 2), and jumps there.
#pragma once
#include <cstdint>

#include "tests/translated/region6000_support.h"

namespace area_zero {

constexpr uint16_t PLAYER = ram::player_object + 16;
constexpr uint16_t DROP_OBJECT = ram::weapon_slots + 16;  // the area-end object
constexpr uint8_t RIGHT = 0x01, LEFT = 0x02, DOWN = 0x04, ATTACK = 0x10, JUMP = 0x20;

// The view cell whose list starts the current area's targets (area 2's is its
// one block: the view does not move there).
inline uint16_t targets_block() {
  static const uint16_t BLOCKS[7] = {0x002, 0x022, 0x041, 0x062, 0x082, 0x0A2, 0x15E};
  return BLOCKS[ram8(ram::area) % 7];
}

// Where the script is in one attempt at the area's targets.
struct Script {
  int64_t begun = -1;     // the frame the attempt began (play of a life in the area)
  int64_t in_block = -1;  // the frame the view first reached the targets' block
  int jump_frames = 0;    // frames of jump still held
};

// The controls held in frame f of play while targets are left: right until
// the view stands in the targets' block; crouched and still while a shot
// comes within 48 pixels at about the player's height (a crouching player's
// box is lower); a jump when an enemy at about his height comes within 36
// pixels and nothing is above him; a throw every 8 frames while an enemy
// stands ahead within 120 pixels at about his height and the weapon is not in
// flight.
inline uint8_t play_targets(Script& s, int64_t f) {
  const bool there = ram16(ram::view_cell_index) >= targets_block();
  if (s.in_block < 0 && there) s.in_block = f;
  const int px = int16_t(ram16(PLAYER - 10)), py = int16_t(ram16(PLAYER - 7));
  bool enemy_near = false, shot_near = false, above = false, ahead = false;
  auto delta = [&](uint16_t x, int* dx, int* dy) {
    *dx = int16_t(ram16(uint16_t(x - 10))) - px;
    *dy = int16_t(ram16(uint16_t(x - 7))) - py;
    if (*dx > -48 && *dx < 48 && *dy >= 24 && *dy < 96) above = true;
    if (*dx > 0 && *dx < 120 && *dy > -24 && *dy < 24) ahead = true;
  };
  for (int n = 0; n < 40; n++) {
    const uint16_t a = uint16_t(ram::pool_a + 16 + 48 * n);
    int dx, dy;
    if (!ram8(uint16_t(a - 16)) || !ram8(uint16_t(a - 15))) continue;
    delta(a, &dx, &dy);
    if (dx > -36 && dx < 36 && dy > -40 && dy < 24) enemy_near = true;
  }
  for (int n = 0; n < 6; n++) {
    const uint16_t c = uint16_t(ram::pool_c + 16 + 32 * n);
    int dx, dy;
    if (ram8(uint16_t(c - 16)) != 1) continue;
    delta(c, &dx, &dy);
    if (dx > -48 && dx < 48 && dy > -8 && dy < 24) shot_near = true;
  }
  const bool on_foot = ram8(PLAYER - 13) == 1;
  uint8_t held = there ? 0 : RIGHT;
  if (shot_near && on_foot && s.jump_frames == 0) held = DOWN;
  else if (enemy_near && !above && s.jump_frames == 0 && on_foot) s.jump_frames = 6;
  if (s.jump_frames > 0) {
    held |= JUMP;
    s.jump_frames--;
  }
  if (ahead && !ram8(DROP_OBJECT - 16) && (f - s.begun) % 8 < 2) held |= ATTACK;
  return held;
}

// As play_targets, and once at the targets the player also turns on what
// comes from behind: with an enemy behind him within 80 pixels at about his
// height he turns left
// (left held two frames: the program takes a direction held in two frames
// running) and throws every 8 frames; with none he turns right again.
inline uint8_t play_targets_both_ways(Script& s, int64_t f) {
  const uint8_t held = play_targets(s, f);
  if (s.in_block < 0 || (held & (JUMP | DOWN))) return held;
  const int px = int16_t(ram16(PLAYER - 10)), py = int16_t(ram16(PLAYER - 7));
  bool behind = false;
  for (int n = 0; n < 40; n++) {
    const uint16_t a = uint16_t(ram::pool_a + 16 + 48 * n);
    if (!ram8(uint16_t(a - 16)) || !ram8(uint16_t(a - 15))) continue;
    const int dx = int16_t(ram16(uint16_t(a - 10))) - px, dy = int16_t(ram16(uint16_t(a - 7))) - py;
    if (dx <= 0 && dx > -80 && dy > -24 && dy < 24) behind = true;
  }
  const bool facing_left = ram8(PLAYER + 14) == 2;
  if (behind && !facing_left) return LEFT;
  if (behind) return !ram8(DROP_OBJECT - 16) && (f - s.begun) % 8 < 2 ? ATTACK : 0;
  if (facing_left) return RIGHT;
  return held;
}

// The controls held in a frame of the area clear (flow_step_2 2): right to the
// exit; then to the exit point (the word the exit leaves at the player's X+17)
// and, once the area-end object has landed there (state 3), a jump from it.
inline uint8_t play_area_clear() {
  const uint8_t step = ram8(ram::flow_step_3);
  if (step == 1) return RIGHT;
  if (step != 2) return 0;
  const int dx = int16_t(ram16(PLAYER + 17) - ram16(PLAYER - 10));
  if (dx > 4) return RIGHT;
  if (dx < -4) return LEFT;
  return ram8(DROP_OBJECT - 13) == 3 && ram8(PLAYER - 13) == 1 ? JUMP : 0;
}

}  // namespace area_zero
