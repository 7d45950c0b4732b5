// Shared by the tests of the emerger, the incoming-weapon test and the roaming
// shooter: a pool_a record to run them on, field access by X offsets, and the
// view, the player and the weapon slots as each test starts from them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/translated/object_helpers_support.h"

namespace b000 {

class B000Fixture : public ObjectRecordFixture {
 protected:
  // The record cleared, the weapon slots empty, the view at the world's
  // origin and the player at (0x0100, 0x0080).
  void SetUp() override {
    ObjectRecordFixture::SetUp();
    if (HasFatalFailure()) return;
    start({});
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
};

}  // namespace b000
