// Shared by the tests of the emerger, the incoming-weapon test and the roaming
// shooter: a pool_a record to run them on, field access by X offsets, and the
// answers that the stand-ins of other regions' routines give.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/translated/object_helpers_support.h"

namespace b000 {

// Routines of other regions these routines enter.
constexpr uint16_t SOUND_12 = 0x780E, SOUND_14 = 0x7818, SOUND_1B = 0x7831;
constexpr uint16_t PROBE = 0x8B0A, FREE_POOL_A = 0x8C6F, DESPAWN_OFF_SCREEN = 0x8DC5;
constexpr uint16_t AIM = 0x8E47, START_ANIMATION = 0x8ECE, MOVE_BY_VELOCITY = 0xA2A1;
constexpr uint16_t DESPAWN_IF_FLAG_CLEAR = 0xB0D8, SPAWN_AIMED_PROJECTILE = 0xC0FF, RETURN_INTO_VIEW = 0xC138;
constexpr uint16_t RETURN_STEP = 0xC1A4, TIMED_MOVE = 0xC1C3;

// The stand-ins' answers, set by each test.
inline uint8_t random_byte, probe_b, aim_code;
inline uint16_t cell_address;
inline uint8_t return_move_flag, timed_move_flag;  // what X+31 / X+14 become

inline const std::vector<uint16_t> stand_ins = {
    NEXT_RANDOM, SOUND_12,  SOUND_14,     SOUND_1B,   PROBE,   LOCATE_CELL,
    FREE_POOL_A, DESPAWN_OFF_SCREEN, AIM, START_ANIMATION, MOVE_BY_VELOCITY, DESPAWN_IF_FLAG_CLEAR,
    SPAWN_AIMED_PROJECTILE, RETURN_INTO_VIEW, RETURN_STEP, TIMED_MOVE, UPDATE_ON_SCREEN_FLAG, STEP_ANIMATION};

class B000Fixture : public ObjectRecordFixture {
 protected:
  void SetUp() override {
    ObjectRecordFixture::SetUp();
    if (HasFatalFailure()) return;
    start(stand_ins);
    prepare();
  }
  // The record cleared, the weapon slots empty, the view at the world's
  // origin and the player at (0x0100, 0x0080).
  void prepare() {
    random_byte = probe_b = aim_code = 0;
    cell_address = 0x2A40;
    return_move_flag = timed_move_flag = 0;
    stand_in_effect[NEXT_RANDOM] = [] { m6809.b = random_byte; };
    stand_in_effect[PROBE] = [] { m6809.b = probe_b; };
    stand_in_effect[AIM] = [] { m6809.b = aim_code; };
    stand_in_effect[LOCATE_CELL] = [] { m6809.y = cell_address; };
    stand_in_effect[RETURN_INTO_VIEW] = [] { set_ram8(uint16_t(m6809.x + 31), return_move_flag); };
    stand_in_effect[TIMED_MOVE] = [] { set_ram8(uint16_t(m6809.x + 14), timed_move_flag); };
    clear_record();
    for (uint16_t a = 0x0530; a < 0x0630; a++) set_ram8(a, 0);  // the weapon slots
    set_ram16(ram::scroll_world_x, 0);
    set_ram16(ram::scroll_world_y, 0);
    set_ram16(ram::player_x, 0x0100);
    set_ram16(ram::player_y, 0x0080);
    set_ram16(ram::effective_rank, 0);
  }
  // One call with X = the record (and B as a caller leaves it).
  void call(uint16_t entry, uint8_t b = 0) {
    m6809.x = OBJ;
    m6809.b = b;
    run(entry);
  }
  static int count(uint16_t pc) {
    const auto pcs = called_pcs();
    return int(std::count(pcs.begin(), pcs.end(), pc));
  }
  // The U a stand-in was called with, for its n-th call.
  static uint16_t u_of(uint16_t pc, int n = 0) {
    for (const auto& c : helper_calls)
      if (c.pc == pc && n-- == 0) return c.u;
    return 0;
  }
};

}  // namespace b000
