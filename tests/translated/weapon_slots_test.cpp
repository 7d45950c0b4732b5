// The thrown weapons and the velocity-table mover, run as translated on the
// fixture ROM set's tables: a throw of each weapon through its launch, flight
// and end phases to the slot's release, the slot rules of the throw, a hit's
// end phases, and objects moved by their velocity tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/translated/player_support.h"

namespace tests::weapon_slots_test {

namespace {

constexpr uint16_t THROW = 0x9DB7;
constexpr uint16_t UPDATE_WEAPON_SLOTS = 0x9ACE;
constexpr uint16_t WEAPON_KIND_TABLE = 0x9AFE;
constexpr uint16_t OBJECT_STATE = 0x9F41;   // dispatch_state_9f41
constexpr uint16_t OBJECT_SCRIPT = 0x9FE5;  // dispatch_state_9fe5
constexpr uint16_t MOVE = 0xA2A1;          // move_by_velocity_table
constexpr uint16_t MOVE_WITH_U = 0xA2A3;
constexpr uint16_t OBJECT = 0x0890;        // a pool_a record's X

uint16_t slot_x(int n) { return uint16_t(SLOT0 + 64 * n); }

class Weapons : public PlayerFixture {
 protected:
  // One frame of the weapon slots; `frame_sounds` then holds the sound
  // commands it queued.
  void slots_frame() {
    run(UPDATE_WEAPON_SLOTS);
    frame_sounds = take_sounds();
  }
  int frame_count(uint8_t sound) { return int(std::count(frame_sounds.begin(), frame_sounds.end(), sound)); }
  std::vector<uint8_t> frame_sounds;
};

// Each weapon: the throw puts it into the first slot at the player's hand; the
// launch gives it its type, velocity table, start x and frames in state 1; it
// flies away from the player, ends in state 2 (sound 0x0D, then 0x0E and two
// 32-frame countdowns), state 3 releases the slot.
TEST_F(Weapons, EachWeaponThroughLaunchFlightAndEnd) {
  for (uint8_t weapon = 0; weapon < 5; weapon++) {
    SCOPED_TRACE(int(weapon));
    for (int n = 0; n < 4; n++) set_x8(slot_x(n), -16, 0);
    place_player(0x0200, 0x0040);
    set_ram16(ram::scroll_world_x, 0x0180);
    set_ram8(ram::weapon, weapon);
    clear_background();
    lay_ground(0x001F);
    const uint16_t x = slot_x(0);
    run(THROW);
    take_sounds();
    ASSERT_EQ(x8(x, -16), 1);
    EXPECT_EQ(x8(x, -15), 1);
    EXPECT_EQ(x8(x, 5), weapon);
    EXPECT_EQ(x8(x, -13), 0);
    EXPECT_EQ(x16(x, -10), 0x0200 + 15);
    EXPECT_EQ(x16(x, -7), uint16_t(0x0040 + int8_t(rom8(0x9DF7))));
    EXPECT_EQ(x8(x, -2), 1);
    EXPECT_EQ(x8(PLAYER, 26), 15);

    slots_frame();  // the launch
    EXPECT_EQ(x8(x, -13), 1);
    EXPECT_EQ(x8(x, -12), 0);
    EXPECT_EQ(x8(x, -1), rom16(rom16(uint16_t(WEAPON_KIND_TABLE + 2 * weapon))) == 0x9C9F ? 2 : 0);  // routine_9c9f: type 2
    EXPECT_EQ(x16(x, -4), rom16(uint16_t(0x9C67 + 2 * weapon)));
    EXPECT_EQ(x16(x, 14), 0x0200 + 15);
    EXPECT_EQ(x16(x, 3), rom16(rom16(uint16_t(0x9C8B + 2 * weapon))));  // the first frame on show
    EXPECT_EQ(x16(x, 32), 0xFFFF);
    EXPECT_EQ(x16(x, 36), 0xFFFF);

    int frames = 0, end_frames = 0, sound_0d = 0, sound_0e = 0;
    uint16_t far = x16(x, -10);
    while (x8(x, -16) && frames < 1000) {
      const uint8_t state = x8(x, -13);
      slots_frame();
      frames++;
      if (state == 1) {
        EXPECT_GE(x16(x, -10), far);
        far = x16(x, -10);
      }
      end_frames += state == 2;
      sound_0d += frame_count(0x0D);
      sound_0e += frame_count(0x0E);
      if (x8(x, -16)) {
        EXPECT_GE(x8(x, -13), state);  // the states only go forward
      }
    }
    EXPECT_LT(frames, 1000);
    EXPECT_GT(far, 0x0200 + 15 + 8);
    EXPECT_EQ(end_frames, 1 + 1 + 32 + 32);
    EXPECT_EQ(sound_0d, 1);
    EXPECT_EQ(sound_0e, 1);
    EXPECT_EQ(x8(x, -15), 0);
    EXPECT_EQ(x8(x, -13), 0);
    EXPECT_EQ(x8(x, 5), weapon);  // the release leaves the rest
  }
}

// The range flight passes the kind's range either way from the start x before
// the next phase; the fall ends on the background, raised onto it.
TEST_F(Weapons, RangeFlightAndFall) {
  place_player(0x0200, 0x0040);
  set_ram8(ram::weapon, 0);
  lay_ground(0x001F);
  const uint16_t x = slot_x(0);
  run(THROW);
  slots_frame();
  const uint16_t start = x16(x, 14), range = rom8(0x9C51);
  while (x8(x, -12) == 0) slots_frame();
  EXPECT_GE(x16(x, -10) - start, range);
  EXPECT_LT(x16(x, -10) - start - (int16_t(rom16(uint16_t(rom16(0x9C67) + 4))) >> 8), range);
  while (x8(x, -13) == 1 && x8(x, -12) < 3) slots_frame();
  // The probe of a weapon looks two cells lower as well: it settles on the
  // top of the cell above the ground's.
  EXPECT_EQ(x16(x, -7), 0x003F);
}

// The throw takes the lowest free slot among the first n of the weapon's
// count; a piece counts as busy; with none free nothing changes. Facing 2
// throws from the player's x in direction 2; a crouch uses the second offset.
TEST_F(Weapons, ThrowFindsAFreeSlotAmongItsFirst) {
  struct Case {
    uint8_t weapon, busy;  // busy: a bit per slot
    int want_slot;         // -1: no throw
  };
  std::vector<Case> cases;
  for (uint8_t weapon = 0; weapon < 5; weapon++) {
    const int allowed = rom8(uint16_t(0x9E0F + weapon));
    cases.push_back({weapon, 0x00, 0});
    cases.push_back({weapon, uint8_t((1 << (allowed - 1)) - 1), allowed - 1});
    cases.push_back({weapon, uint8_t((1 << allowed) - 1), -1});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(int(&c - cases.data()));
    place_player(0x0200, 0x0040);
    set_x8(PLAYER, 14, 2);
    set_x8(PLAYER, 15, 1);
    set_x8(PLAYER, 26, 3);
    set_ram8(ram::weapon, c.weapon);
    for (int n = 0; n < 4; n++) {
      set_x8(slot_x(n), -16, (c.busy >> n) & 1 ? 2 : 0);
      set_x8(slot_x(n), 5, 9);
    }
    run(THROW);
    for (int n = 0; n < 4; n++) EXPECT_EQ(x8(slot_x(n), 5), n == c.want_slot ? c.weapon : 9) << n;
    EXPECT_EQ(x8(PLAYER, 26), c.want_slot < 0 ? 3 : 15);
    if (c.want_slot >= 0) {
      const uint16_t x = slot_x(c.want_slot);
      EXPECT_EQ(x16(x, -10), 0x0200);
      EXPECT_EQ(x8(x, -2), 2);
      EXPECT_EQ(x16(x, -7), uint16_t(0x0040 + int8_t(rom8(0x9DF8))));
    }
  }
}

// A weapon that has hit something (X-16 doubled, state 2, sub-state 1) goes
// straight to the burst: type 3, sound 0x0E, its frames, then two countdowns
// and the release.
TEST_F(Weapons, HitWeaponBurstsAndIsReleased) {
  place_player(0x0200, 0x0040);
  set_ram8(ram::weapon, 1);
  const uint16_t x = slot_x(0);
  run(THROW);
  slots_frame();
  slots_frame();
  set_x8(x, -16, 2);
  set_x8(x, -13, 2);
  set_x8(x, -12, 1);
  slots_frame();
  EXPECT_EQ(x8(x, -1), 3);
  EXPECT_EQ(frame_count(0x0E), 1);
  EXPECT_EQ(x16(x, 0), 0x9D61);
  EXPECT_EQ(x8(x, 23), 32);
  int frames = 0;
  while (x8(x, -16) && frames < 1000) {
    slots_frame();
    frames++;
  }
  EXPECT_EQ(frames, 32 + 32 + 1);
}

// A piece's release takes one off the player's piece count (0 wraps to 0xFF).
TEST_F(Weapons, PieceReleaseCountsDown) {
  const uint16_t x = slot_x(2);
  set_x8(x, -16, 2);
  set_x8(x, 5, 5);
  set_x8(x, -13, 3);
  set_ram8(0x0529, 0);
  slots_frame();
  EXPECT_EQ(x8(x, -16), 0);
  EXPECT_EQ(ram8(0x0529), 0xFF);
}

// --- The mover

// The step of the direction's entry, sign-extended into the 24-bit position,
// the fraction carrying; 0xA2A3 takes the caller's table.
TEST_F(Weapons, MoveByVelocityTable) {
  struct Case {
    uint32_t x, y;
    uint8_t direction;
    uint16_t x_step, y_step;
    uint32_t want_x, want_y;
  };
  const Case cases[] = {
      {0x012300, 0x004000, 1, 0x0100, 0xFF00, 0x012400, 0x003F00},
      {0x012380, 0x004000, 1, 0x0080, 0x0080, 0x012400, 0x004080},
      {0x00FFFF, 0x000000, 9, 0x0001, 0xFFFF, 0x010000, 0xFFFFFF},
      {0x000000, 0x800000, 0, 0xFFFF, 0x0100, 0xFFFFFF, 0x800100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(&c - cases));
    for (uint16_t entry : {MOVE, MOVE_WITH_U}) {
      set_x24(OBJECT, -10, c.x);
      set_x24(OBJECT, -7, c.y);
      set_x8(OBJECT, -2, c.direction);
      const uint16_t table = entry == MOVE ? 0x0700 : 0x0740;
      set_x16(OBJECT, -4, entry == MOVE ? table : 0x0780);
      set_ram16(uint16_t(table + 4 * c.direction), c.x_step);
      set_ram16(uint16_t(table + 4 * c.direction + 2), c.y_step);
      m6809.u = table;
      run(entry, OBJECT);
      EXPECT_EQ(x24(OBJECT, -10), c.want_x);
      EXPECT_EQ(x24(OBJECT, -7), c.want_y);
      EXPECT_EQ(m6809.u, table + 4 * c.direction);
    }
  }
}

// An object set up left of the view comes in two steps a frame by its
// table, turns to state 1 once 16 to 240 pixels right of the view's left
// edge, reads its script block and then moves one step a frame.
TEST_F(Weapons, ObjectStepsInThroughItsVelocityTable) {
  for (uint16_t a = OBJECT - 16; a < OBJECT + 32; a++) set_ram8(a, 0);
  set_ram16(ram::scroll_world_x, 0x0400);
  set_ram16(ram::player_x, 0x0480);
  set_x16(OBJECT, -10, 0x0400 - 40);
  set_ram8(ram::effective_rank, 0x15);  // band 1: the pair at 0x479A
  set_ram8(ram::scratch_e0, 3);
  set_ram8(ram::frame_counter + 1, 2);  // (3 + 2) AND 3 = 1: the pair's first word
  run(OBJECT_STATE, OBJECT);
  EXPECT_EQ(x8(OBJECT, -16), 2);
  EXPECT_EQ(x8(OBJECT, -2), 1);  // left of the player
  EXPECT_EQ(x8(OBJECT, -1), 2);
  EXPECT_EQ(x8(OBJECT, 6), (2 + 3) & 7);
  EXPECT_EQ(x16(OBJECT, 3), 0xA4AB);
  const uint16_t table = rom16(0x479A, 4);
  EXPECT_EQ(x16(OBJECT, -4), table);
  EXPECT_EQ(x8(OBJECT, -12), 1);
  const int32_t step = int16_t(rom16(uint16_t(table + 4), 4));
  ASSERT_GT(step, 0);
  int frames = 0;
  while (x8(OBJECT, -13) == 0 && frames < 100) {
    const uint32_t before = x24(OBJECT, -10);
    run(OBJECT_STATE, OBJECT);
    frames++;
    if (x8(OBJECT, -13) == 0) {
      EXPECT_EQ(int32_t(x24(OBJECT, -10) - before), 2 * step);
    }
  }
  EXPECT_EQ(frames, 1 + (40 + 16 + 2 * step / 256 - 1) / (2 * step / 256));
  EXPECT_EQ(x8(OBJECT, -12), 0);
  EXPECT_EQ(x8(OBJECT, -11), 0);
  EXPECT_EQ(x16(OBJECT, 3), rom16(0x476E + 2, 4));  // the first frame of direction 1's sequence
  // The script's dispatcher: the script block of direction 1, then one step
  // a frame.
  run(OBJECT_SCRIPT, OBJECT);
  const uint16_t block = rom16(0xA025 + 2);
  EXPECT_EQ(x8(OBJECT, -1), rom8(block));
  EXPECT_EQ(x8(OBJECT, 13), rom8(uint16_t(block + 1)));
  EXPECT_EQ(x16(OBJECT, 3), rom16(uint16_t(block + 2)));
  EXPECT_EQ(x16(OBJECT, 14), block + 4);
  const uint32_t before = x24(OBJECT, -10);
  run(OBJECT_SCRIPT, OBJECT);
  EXPECT_EQ(x24(OBJECT, -10), before);
  EXPECT_EQ(x8(OBJECT, 13), rom8(uint16_t(block + 1)) - 1);
}

}  // namespace

}  // namespace tests::weapon_slots_test
