// A script on the player's controls that clears area 0 of the fixture's game:
// it reads RAM as a player reads the screen. Area 0's targets are the blinking
// shooters that list 6 starts, the list of the block left of the start: the
// player walks left into it, stands, throws left at the shooters every 16
// frames and jumps over their shots. The area clear's walk needs two RAM
// writes, each where the fixture's invented area keeps the play from going on:
//
// - The fixture's background walls the way right at x 0x20A, short of the
//   area's exit (its right bound 0x400 less 48); once the area clear waits for
//   the player there, the script puts the player's x at 0x3E0.
// - The area-end object lands at the exit point over ground the player cannot
//   reach; the script puts the player on it and presses jump.
#pragma once
#include <cstdint>

#include "tests/translated/region6000_support.h"

namespace area_zero {

constexpr uint16_t PLAYER = ram::player_object + 16;
constexpr uint16_t DROP_OBJECT = ram::weapon_slots + 16;  // the area-end object
constexpr uint16_t TARGETS_BLOCK = 0x20;                   // the block whose list starts the targets
constexpr uint8_t RIGHT = 0x01, LEFT = 0x02, ATTACK = 0x10, JUMP = 0x20;

// Where the script is in one attempt at the area's targets.
struct Script {
  int64_t begun = -1;     // the frame the attempt began (play of a life in area 0)
  int64_t in_block = -1;  // the frame the view reached the targets' block
  int jump_frames = 0;    // frames of jump still held
};

// Every RAM word the script writes goes through here (a test that replays
// the game logs them); by default straight into RAM.
inline void (*write16)(uint16_t address, uint16_t value) = set_ram16;

// The controls held in frame f of play while targets are left.
inline uint8_t play_targets(Script& s, int64_t f) {
  if (s.in_block < 0 && ram16(ram::view_cell_index) == TARGETS_BLOCK) s.in_block = f;
  uint8_t held = s.in_block < 0 ? LEFT : 0;
  if ((f - s.begun) % 16 < 2) held |= ATTACK;
  // A shooter's shot within 48 pixels: jump it.
  for (int n = 0; n < 6; n++) {
    const uint16_t c = uint16_t(ram::pool_c + 16 + 32 * n);
    const int dx = int16_t(ram16(uint16_t(c - 10)) - ram16(PLAYER - 10));
    if (ram8(uint16_t(c - 16)) == 1 && dx > -48 && dx < 48 && s.jump_frames == 0 && ram8(PLAYER - 13) == 1)
      s.jump_frames = 6;
  }
  if (s.jump_frames > 0) {
    held |= JUMP;
    s.jump_frames--;
  }
  return held;
}

// The controls held in a frame of the area clear (flow_step_2 2), with the
// two writes explained above.
inline uint8_t play_area_clear() {
  if (ram8(ram::flow_step_3) == 1 && ram16(PLAYER - 10) < 0x03D0) write16(PLAYER - 10, 0x03E0);
  // The area-end object landed (state 3): the player onto the exit point, in a jump.
  if (ram8(ram::flow_step_3) == 2 && ram8(DROP_OBJECT - 13) == 3 && ram8(PLAYER - 13) == 1) {
    write16(PLAYER - 10, ram16(DROP_OBJECT - 10));
    write16(PLAYER - 7, ram16(DROP_OBJECT + 16));
    return JUMP;
  }
  return 0;
}

}  // namespace area_zero
