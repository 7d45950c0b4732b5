// The object routines of 0xE001-0xE897 run as translated on the fixture's
// tables: the pool_b loop, its platforms and solid block, the item records,
// the pool_a shooter and wreck, the animation steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/translated/object_helpers_support.h"

namespace tests::region_e000_objects_test {

namespace {

constexpr uint16_t UPDATE_POOL_B = 0xE1FC;
constexpr uint16_t OBJECT_NEAR_VIEW = 0xE21D;
constexpr uint16_t POOL_B_STATE = 0xE25D;
constexpr uint16_t STEP_PATH_SCRIPT = 0xE3CA;
constexpr uint16_t MOVE_OR_REMOVE = 0xE408;
constexpr uint16_t SOLID_BLOCK_STEP = 0xE453;
constexpr uint16_t TOUCH_STEP = 0xE2F0;
constexpr uint16_t UPDATE_ITEMS = 0xE55A;
constexpr uint16_t LOW_FIRING = 0xE01A;
constexpr uint16_t DOUBLE_FIRING = 0xE171;
constexpr uint16_t WRECK = 0xE1C3;
constexpr uint16_t FREE_POOL_A_OBJECT = 0xE1F1;
constexpr uint16_t SIDE_ANIMATION = 0xE7A3;
constexpr uint16_t TWO_SEQUENCES = 0xE818;


constexpr uint16_t PLAYER = ram::player_object + 16;
constexpr uint16_t BLOCK = ram::pool_b + 16;  // the record at 0x1000
constexpr uint16_t ITEM = ram::object_slots_15d2 + 16;
constexpr uint16_t ITEM2 = ram::object_slots_15d2 + 64;
constexpr uint16_t SHOOTER = ram::pool_a + 16;

class ObjectsE000 : public ObjectHelpersFixture {
 protected:
  void SetUp() override {
    ObjectHelpersFixture::SetUp();
    if (HasFatalFailure()) return;
    for (int k = 0; k < 8; k++) rom->main_at(uint16_t(0xEE89 + k)) = uint8_t(1 << k);  // bit masks
    start({});
    for (uint16_t a = ram::weapon_slots; a < ram::bg_palette_copy; a++) set_ram8(a, 0);
    set_ram8(ram::frame_counter + 1, 1);
  }
  void call(uint16_t entry, uint16_t x) {
    m6809.x = x;
    run(entry);
  }
  // The animation steps a call takes: the hold count set high first, so
  // that each step only counts it down.
  int animation_steps(uint16_t entry, uint16_t x) {
    set_ram8(uint16_t(x + 2), 50);
    call(entry, x);
    return 50 - ram8(uint16_t(x + 2));
  }
  void set_state(uint16_t x, uint8_t state, uint8_t sub, uint8_t step) {
    set_ram8(uint16_t(x - 13), state);
    set_ram8(uint16_t(x - 12), sub);
    set_ram8(uint16_t(x - 11), step);
  }
  void place(uint16_t x, uint16_t px, uint16_t py) {
    set_ram16(uint16_t(x - 10), px);
    set_ram16(uint16_t(x - 7), py);
  }
};

// --- pool_b: the loop and its state machine

// Only active records are served; the record at 0x1000 has its flag refreshed
// when frame + 30 is a multiple of 16, the next record a frame later.
TEST_F(ObjectsE000, PoolBLoopServesActiveRecordsInTurn) {
  for (uint16_t x : {uint16_t(BLOCK), uint16_t(BLOCK + 32)}) {
    set_ram8(uint16_t(x - 16), 1);
    set_ram8(uint16_t(x - 15), 0x55);  // far off screen: a refresh clears it
    set_state(x, 1, 1, 0);  // dormant
    place(x, 0x4000, 0x4000);
  }
  set_ram8(ram::frame_counter + 1, 2);
  call(UPDATE_POOL_B, 0);
  EXPECT_EQ(ram8(BLOCK - 15), 0);
  EXPECT_EQ(ram8(BLOCK + 32 - 15), 0x55);
  EXPECT_EQ(ram8(ram::scratch_e0), 0);
  EXPECT_EQ(uint16_t(m6809.x), 0x13D0);
  set_ram8(ram::frame_counter + 1, 3);
  set_ram8(uint16_t(BLOCK - 15), 0x55);
  set_ram8(uint16_t(BLOCK + 32 - 16), 0);  // the second record no longer served
  call(UPDATE_POOL_B, 0);
  EXPECT_EQ(ram8(BLOCK - 15), 0x55);
  EXPECT_EQ(ram8(BLOCK + 32 - 15), 0x55);
}

struct NearCase {
  uint8_t kind;
  int dx, dy;
  bool near;
};
const NearCase NEAR_CASES[] = {
    {0, 320, 0, true},  {0, 321, 0, false}, {0, -64, 0, true},   {0, -65, 0, false},
    {5, 448, 0, true},  {5, 449, 0, false}, {5, -192, 0, true},  {5, -193, 0, false},
    {1, 0, 320, true},  {1, 0, 321, false}, {1, 0, -64, true},   {1, 0, -65, false},
};
TEST_F(ObjectsE000, ObjectNearViewWindows) {
  set_ram16(ram::scroll_world_x, 0x1000);
  set_ram16(ram::scroll_world_y, 0x0800);
  for (const NearCase& c : NEAR_CASES) {
    SCOPED_TRACE(testing::Message() << int(c.kind) << " " << c.dx << " " << c.dy);
    set_ram8(uint16_t(BLOCK + 5), c.kind);
    place(BLOCK, uint16_t(0x1000 + c.dx), uint16_t(0x0800 + c.dy));
    call(OBJECT_NEAR_VIEW, BLOCK);
    EXPECT_EQ(m6809.c, c.near ? 1u : 0u);
    if (!c.near) {
      EXPECT_EQ(uint8_t(m6809.b), 0);
    }
  }
}

// Set-up from the kind's tables, the path loaded, then dormant until near.
TEST_F(ObjectsE000, PoolBRecordSetsUpLoadsItsPathAndWakesNearTheView) {
  set_ram8(uint16_t(BLOCK + 5), 1);
  place(BLOCK, 0x0100, 0x0090);
  set_ram16(ram::scroll_world_x, 0x0100);
  set_ram16(ram::scroll_world_y, 0x0080);
  call(POOL_B_STATE, BLOCK);
  EXPECT_EQ(ram8(BLOCK - 1), 1);
  EXPECT_EQ(ram16(BLOCK), 0x5850);
  EXPECT_EQ(ram16(BLOCK + 3), 0x5850);
  EXPECT_EQ(ram16(BLOCK - 4), 0x58B0);
  EXPECT_EQ(ram16(BLOCK + 11), 0x0090);
  EXPECT_EQ(ram8(BLOCK + 10), 15);
  EXPECT_EQ(ram8(BLOCK - 13), 1);
  call(POOL_B_STATE, BLOCK);
  EXPECT_EQ(ram16(BLOCK + 6), 0x5990);
  EXPECT_EQ(ram8(BLOCK - 12), 1);
  call(POOL_B_STATE, BLOCK);
  EXPECT_EQ(ram8(BLOCK - 12), 2);
  // Active: the kind's routine (a path platform) reads its first entry.
  call(POOL_B_STATE, BLOCK);
  EXPECT_EQ(ram16(BLOCK + 6), 0x5992);
  EXPECT_EQ(ram8(BLOCK + 8), 0x20);
  // Far from the view it moves once more, then goes dormant.
  set_ram16(ram::scroll_world_x, 0x4000);
  call(POOL_B_STATE, BLOCK);
  EXPECT_EQ(ram16(BLOCK - 10), 0x0101);
  EXPECT_EQ(ram8(BLOCK - 12), 1);
}

// A linked entry applies its own index and count, the next read is at the link.
TEST_F(ObjectsE000, PathScriptFollowsItsLink) {
  set_ram16(uint16_t(BLOCK - 4), 0x58B0);
  set_ram16(uint16_t(BLOCK + 6), 0x5992);
  set_ram8(uint16_t(BLOCK + 8), 0);
  call(STEP_PATH_SCRIPT, BLOCK);
  EXPECT_EQ(ram8(BLOCK - 2), 1);
  EXPECT_EQ(ram8(BLOCK + 8), 0x20);
  EXPECT_EQ(ram16(BLOCK + 6), 0x5990);
}

// A carrying platform moves the player with it: sideways only in state 2.
TEST_F(ObjectsE000, PlatformCarriesThePlayer) {
  struct Case {
    uint8_t carrying, player_state, velocity;
    int player_dx, player_dy;
  } cases[] = {{1, 0, 0, 1, 0}, {1, 0, 3, 0, 1}, {1, 2, 3, 0, 0}, {1, 2, 1, -1, 0}, {0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.velocity));
    set_ram16(uint16_t(BLOCK - 4), 0x58B0);
    set_ram8(uint16_t(BLOCK - 2), c.velocity);
    set_ram8(uint16_t(BLOCK + 8), 5);
    set_ram8(uint16_t(BLOCK + 9), c.carrying);
    place(BLOCK, 0x0200, 0x0100);
    place(PLAYER, 0x0200, 0x0110);
    set_ram8(uint16_t(PLAYER - 13), c.player_state);
    call(STEP_PATH_SCRIPT, BLOCK);
    EXPECT_EQ(uint16_t(m6809.x), BLOCK);
    EXPECT_EQ(ram8(BLOCK + 8), 4);
    EXPECT_EQ(ram16(PLAYER - 10), uint16_t(0x0200 + c.player_dx));
    EXPECT_EQ(ram16(PLAYER - 7), uint16_t(0x0110 + c.player_dy));
  }
}

// Sunk below y 0: the wait before removal (30 updates), then the record is
// cleared and given back to its pool.
TEST_F(ObjectsE000, SunkPlatformIsRemovedAfterThirtyFrames) {
  run(BUILD_POOLS);
  set_ram8(uint16_t(BLOCK - 16), 1);
  set_state(BLOCK, 1, 2, 1);
  set_ram16(uint16_t(BLOCK - 4), 0x58B0);
  place(BLOCK, 0x0200, 0x0000);
  call(MOVE_OR_REMOVE, BLOCK);
  EXPECT_EQ(ram16(BLOCK - 10), 0x0201);  // y 0 still moves
  place(BLOCK, 0x0200, 0x8000);
  call(MOVE_OR_REMOVE, BLOCK);
  EXPECT_EQ(ram16(BLOCK - 10), 0x0200);
  EXPECT_EQ(ram8(BLOCK - 13), 2);
  EXPECT_EQ(ram8(BLOCK - 12) | ram8(BLOCK - 11), 0);
  int frames = 0;
  while (ram8(BLOCK - 13) == 2 && frames < 100) {
    call(POOL_B_STATE, BLOCK);
    frames++;
  }
  EXPECT_EQ(frames, 30);
  const uint8_t free_before = ram8(ram::pool_b_free);
  call(POOL_B_STATE, BLOCK);
  EXPECT_EQ(ram8(BLOCK - 16), 0);
  EXPECT_EQ(ram8(ram::pool_b_free), free_before + 1);
  EXPECT_EQ(ram16(ram16(ram::pool_b_stack_ptr)), BLOCK);
}

// The solid block pushes the player out by at most 4 pixels (left at dx = 0);
// in state 2 it holds the player 20 pixels under it or turns it back once.
TEST_F(ObjectsE000, SolidBlockStopsAndPushes) {
  // Each update first takes the path's next entry (a count of 0: no move).
  auto update = [&] {
    set_ram16(uint16_t(BLOCK + 6), 0x5992);
    set_ram8(uint16_t(BLOCK + 8), 0);
    call(SOLID_BLOCK_STEP, BLOCK);
  };
  struct Case {
    uint8_t state, direction;
    int dx, dy;
    int moved_x, moved_y;
    uint8_t direction_after;
  } cases[] = {
      {0, 1, 0, 0, -4, 0, 1},   {0, 1, 32, 0, 0, 0, 1},   {0, 1, -32, 0, 0, 0, 1}, {0, 1, 29, 0, -3, 0, 1},
      {0, 1, -29, 0, 3, 0, 1},  {0, 1, 33, 0, 0, 0, 1},   {0, 1, 0, 17, 0, 0, 1},  {0, 1, -2, -16, 4, 0, 1},
      {2, 1, 0, 10, 0, -10, 1}, {2, 1, 20, 0, 0, -20, 1}, {2, 1, 0, -1, 0, 0, 1},  {2, 1, 0, 21, 0, 0, 1},
      {2, 1, 25, 0, 0, 0, 2},   {2, 2, 25, 0, 0, 0, 2},   {2, 2, -25, 0, 0, 0, 1}, {2, 1, 33, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.state) << " " << c.dx << " " << c.dy);
    set_state(BLOCK, 1, 2, 0);
    call(SOLID_BLOCK_STEP, BLOCK);  // start: the latch armed
    EXPECT_EQ(ram8(BLOCK - 11), 1);
    place(BLOCK, 0x0300, 0x0200);
    place(PLAYER, uint16_t(0x0300 - c.dx), uint16_t(0x0200 - c.dy));
    set_ram16(ram::player_x, uint16_t(0x0300 - c.dx));
    set_ram16(ram::player_y, uint16_t(0x0200 - c.dy));
    set_ram8(uint16_t(PLAYER - 13), c.state);
    set_ram8(uint16_t(PLAYER - 2), c.direction);
    update();
    EXPECT_EQ(ram8(BLOCK + 8), 0x20);  // the path's entry taken
    EXPECT_EQ(ram16(BLOCK + 6), 0x5990);
    EXPECT_EQ(ram16(PLAYER - 10), uint16_t(0x0300 - c.dx + c.moved_x));
    EXPECT_EQ(ram16(PLAYER - 7), uint16_t(0x0200 - c.dy + c.moved_y));
    EXPECT_EQ(ram8(PLAYER - 2), c.direction_after);
    if (c.direction_after != c.direction) {
      // The latch holds until a frame outside state 2.
      set_ram8(uint16_t(PLAYER - 2), c.direction);
      update();
      EXPECT_EQ(ram8(PLAYER - 2), c.direction);
      set_ram8(uint16_t(PLAYER - 13), 0);
      place(PLAYER, 0x1000, 0x1000);
      update();
      EXPECT_EQ(ram8(BLOCK + 15), 0);
    }
  }
}

// --- The item records

// An item rides 16 pixels above its pool_a carrier, drops when the carrier's
// state is 2, falls from rest, lands where the probe says, settles for ten
// frames and is collected as a weapon within 8 pixels; 30 frames later the
// record is free.
TEST_F(ObjectsE000, ItemRidesDropsFallsSettlesAndIsCollected) {
  const uint16_t carrier = SHOOTER;
  set_ram8(uint16_t(carrier - 16), 1);
  set_state(carrier, 0, 0, 0);
  set_ram8(uint16_t(carrier + 5), 3);
  place(carrier, 0x0400, 0x0200);
  set_ram8(uint16_t(ITEM - 16), 1);
  set_ram8(uint16_t(ITEM - 14), 1);
  set_ram8(uint16_t(ITEM - 11), 7);  // left over: the set-up clears it
  set_ram16(uint16_t(ITEM + 14), carrier);
  set_ram16(ram::scroll_world_x, 0x0300);  // the item in view
  set_ram16(ram::scroll_world_y, 0x0100);
  main_board.rom_bank = 2;
  call(UPDATE_ITEMS, 0);
  EXPECT_EQ(ram8(ITEM - 13), 0);  // the carrier is not running yet
  EXPECT_EQ(ram16(ITEM + 3), 0xA4AB);
  set_ram8(uint16_t(carrier - 13), 1);
  call(UPDATE_ITEMS, 0);
  EXPECT_EQ(ram8(ITEM - 13), 1);
  EXPECT_EQ(ram8(ITEM - 12) | ram8(ITEM - 11), 0);
  EXPECT_EQ(uint16_t(m6809.x), 0x1642);
  call(UPDATE_ITEMS, 0);
  EXPECT_EQ(main_board.rom_bank, 4);
  EXPECT_EQ(ram16(ITEM + 3), 0xE5B3);
  EXPECT_EQ(ram16(ITEM - 10), 0x0400);
  EXPECT_EQ(ram16(ITEM - 7), 0x0210);
  EXPECT_EQ(ram8(ITEM - 13), 1);
  {  // the riding item's despawn test: out of the view it is taken away
    const uint8_t state[3] = {ram8(ITEM - 13), ram8(ITEM - 12), ram8(ITEM - 11)};
    set_ram16(ram::scroll_world_x, 0x1000);
    call(UPDATE_ITEMS, 0);
    EXPECT_EQ(ram8(ITEM - 13), 3);
    set_ram16(ram::scroll_world_x, 0x0300);
    set_state(ITEM, state[0], state[1], state[2]);
  }
  set_ram8(uint16_t(carrier - 13), 3);  // any state but 2 keeps it riding
  place(carrier, 0x0405, 0x0200);
  call(UPDATE_ITEMS, 0);
  EXPECT_EQ(ram16(ITEM - 10), 0x0405);
  EXPECT_EQ(ram8(ITEM - 12), 0);
  set_ram8(uint16_t(carrier - 13), 2);
  call(UPDATE_ITEMS, 0);
  EXPECT_EQ(ram8(ITEM - 12), 1);
  // Falling: the first frame does not move; the speed then grows to its limit.
  set_ram8(uint16_t(ITEM - 5), 0);
  call(UPDATE_ITEMS, 0);
  EXPECT_EQ(ram16(ITEM - 7), 0x0210);
  EXPECT_EQ(ram16(ITEM + 10), 0xFFFF);
  EXPECT_EQ(ram16(ITEM + 12), 0xED4A);
  for (int k = 0; k < 60; k++) call(UPDATE_ITEMS, 0);
  const uint16_t terminal = ram16(ITEM + 10);
  EXPECT_LT(int16_t(terminal), -4);
  call(UPDATE_ITEMS, 0);
  EXPECT_EQ(ram16(ITEM + 10), terminal);
  // Landing: y corrected by the probe's B.
  set_ram16(uint16_t(ITEM + 10), 0);  // at rest this frame: only the probe moves it
  set_ram16(uint16_t(ITEM + 12), 0);
  const uint16_t y = ram16(ITEM - 7);
  put_ground_under(ITEM, 3);
  call(UPDATE_ITEMS, 0);
  EXPECT_EQ(ram16(ITEM - 7), uint16_t(y + 3));
  EXPECT_EQ(ram8(ITEM - 12), 2);
  // Settling: the kind's appearance on the tenth frame.
  int frames = 0;
  while (ram8(ITEM - 12) == 2 && frames < 20) {
    call(UPDATE_ITEMS, 0);
    frames++;
  }
  EXPECT_EQ(frames, 10);
  EXPECT_EQ(ram8(ITEM - 1), 1);  // the kind's appearance: type 1
  EXPECT_EQ(ram16(ITEM), 0x5B20);
  // Collected within 8 pixels while on screen and alive.
  set_ram8(uint16_t(ITEM - 15), 1);
  set_ram8(ram::player_object, 1);
  set_ram16(ram::player_x, uint16_t(ram16(ITEM - 10) - 9));
  set_ram16(ram::player_y, ram16(ITEM - 7));
  call(UPDATE_ITEMS, 0);
  EXPECT_EQ(ram8(ITEM - 13), 1);
  set_ram16(ram::player_x, uint16_t(ram16(ITEM - 10) - 8));
  set_ram16(ram::player_y, uint16_t(ram16(ITEM - 7) + 8));
  set_ram8(ram::weapon, 4);
  call(UPDATE_ITEMS, 0);
  EXPECT_EQ(ram8(ITEM - 13), 2);
  EXPECT_EQ(ram8(ITEM - 1), 2);
  EXPECT_EQ(ram8(ram::weapon), 0);
  EXPECT_EQ(take_posted_commands().size(), 1u);
  frames = 0;
  while (ram8(ITEM - 13) == 2 && frames < 100) {
    call(UPDATE_ITEMS, 0);
    frames++;
  }
  EXPECT_EQ(frames, 30);
  call(UPDATE_ITEMS, 0);
  EXPECT_EQ(ram8(ITEM - 16), 0);
}

// A carried item whose carrier record is freed is cleared at once.
TEST_F(ObjectsE000, ItemOfAFreedCarrierIsCleared) {
  set_ram8(uint16_t(ITEM2 - 16), 1);
  set_state(ITEM2, 1, 0, 1);
  set_ram16(uint16_t(ITEM2 + 14), SHOOTER);
  call(UPDATE_ITEMS, 0);
  EXPECT_EQ(ram8(ITEM2 - 13), 3);
  call(UPDATE_ITEMS, 0);
  EXPECT_EQ(ram8(ITEM2 - 16), 0);
}

// Each collection routine, by the kind's word at 0x5C20.
TEST_F(ObjectsE000, CollectionRoutines) {
  struct Case {
    uint8_t kind, area;
    uint16_t frame;
    uint8_t sound;
    bool weapon, restores;
  } cases[] = {
      {0, 0, 0xA4AB, 0x10, false, true}, {3, 0, 0xA4AB, 0, true, false},
      {12, 0, 0xE880, 0x1D, false, false}, {6, 0, 0xE878, 0x1D, false, false},
      {6, 1, 0xE87C, 0x1D, false, false}, {13, 0, 0xE880, 0x1D, false, false},
      {19, 0, 0xE890, 0x1D, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    set_ram8(uint16_t(ITEM - 16), 1);
    set_ram8(uint16_t(ITEM - 15), 1);
    set_state(ITEM, 1, 3, 0);
    set_ram8(uint16_t(ITEM - 14), c.kind);
    set_ram8(ram::area, c.area);
    set_ram8(ram::state_byte_00ac, 1);
    set_ram8(ram::weapon, 0);
    set_ram8(ram::player_object, 1);
    place(ITEM, 0x0500, 0x0100);
    set_ram16(ram::scroll_world_x, 0x0400);  // the item in view
    set_ram16(ram::player_x, 0x0500);
    set_ram16(ram::player_y, 0x0100);
    set_ram16(PLAYER, 0);  // the player's animation
    call(UPDATE_ITEMS, 0);
    EXPECT_EQ(ram8(ITEM - 13), 2);
    EXPECT_EQ(ram16(ITEM + 3), c.frame);
    EXPECT_EQ(sounds_queued_this_run(), c.sound ? std::vector<uint8_t>{c.sound} : std::vector<uint8_t>{});
    EXPECT_EQ(ram8(ram::weapon), c.weapon ? c.kind - 1 : 0);
    EXPECT_EQ(ram8(ram::state_byte_00ac), c.restores ? 0 : 1);
    EXPECT_EQ(ram16(PLAYER) != 0, c.restores);  // the player's standing frames
    EXPECT_EQ(take_posted_commands().size(), c.restores ? 0u : 1u);
  }
}

// --- pool_b touch items

// Touchable once the player is at x 0x1780, on odd frames only: the item is
// released into the second record (only while state_byte_00ac is set), or
// shown collected with the record's bit cleared.
TEST_F(ObjectsE000, TouchItemReleasesOrShowsCollected) {
  set_ram16(ram::player_x, 0x177F);
  call(TOUCH_STEP, BLOCK);
  EXPECT_EQ(ram8(BLOCK - 11), 0);
  set_ram16(ram::player_x, 0x1780);
  call(TOUCH_STEP, BLOCK);
  EXPECT_EQ(ram8(BLOCK - 11), 1);
  set_ram8(uint16_t(BLOCK - 15), 1);
  place(BLOCK, 0x1790, 0x0100);
  set_ram16(ram::player_x, 0x1790 - 12);
  set_ram16(ram::player_y, 0x0100 + 8);
  set_ram8(ram::frame_counter + 1, 2);  // even: not looked at
  call(TOUCH_STEP, BLOCK);
  EXPECT_EQ(ram8(BLOCK - 13), 0);
  set_ram16(ram::player_x, 0x1790 - 13);
  set_ram8(ram::frame_counter + 1, 3);
  call(TOUCH_STEP, BLOCK);
  EXPECT_EQ(ram8(BLOCK - 13), 0);
  set_ram16(ram::player_x, 0x1790 + 12);
  set_ram8(ram::state_byte_00ac, 0);
  call(TOUCH_STEP, BLOCK);
  EXPECT_EQ(ram8(BLOCK - 13), 2);
  EXPECT_EQ(ram16(BLOCK + 3), 0xA4AB);
  EXPECT_EQ(ram8(ITEM2 - 16), 0);  // nothing released without the event
  set_state(BLOCK, 1, 2, 1);
  set_ram8(ram::state_byte_00ac, 1);
  set_ram8(uint16_t(ITEM2 - 11), 9);
  call(TOUCH_STEP, BLOCK);
  EXPECT_EQ(ram16(ITEM2 - 10), 0x1790 + 100);
  EXPECT_EQ(ram16(ITEM2 - 7), 0x0100);
  EXPECT_EQ(ram8(ITEM2 + 5), 1);
  EXPECT_EQ(ram8(ITEM2 - 16), 1);
  EXPECT_EQ(ram8(ITEM2 - 11), 9);
  // Variant 2, the record at 0x1000 (number 30): bit 6 of 0x0077.
  set_state(BLOCK, 1, 2, 1);
  set_ram8(uint16_t(BLOCK - 14), 2);
  set_ram8(ram::scratch_e0, 30);
  set_ram8(0x0077, 0xFF);
  call(TOUCH_STEP, BLOCK);
  EXPECT_EQ(ram8(0x0077), 0xBF);
  EXPECT_EQ(ram16(BLOCK + 3), 0xE878);
  EXPECT_EQ(ram8(BLOCK - 1), 2);
  EXPECT_EQ(sound_requests(0x1D), 1);
}

// Variant 1 always releases kind 19, 128 pixels higher; an item put down falls
// from its first frame.
TEST_F(ObjectsE000, ReleasedItemFallsAtOnce) {
  set_state(BLOCK, 1, 2, 1);
  set_ram8(uint16_t(BLOCK - 14), 1);
  set_ram8(uint16_t(BLOCK - 15), 1);
  set_ram8(ram::frame_counter + 1, 3);
  set_ram8(ram::state_byte_00ac, 0);
  place(BLOCK, 0x0600, 0x0100);
  set_ram16(ram::scroll_world_x, 0x0600);  // the released item in view
  set_ram16(ram::scroll_world_y, 0x0100);
  set_ram16(ram::player_x, 0x0600);
  set_ram16(ram::player_y, 0x0100);
  call(TOUCH_STEP, BLOCK);
  EXPECT_EQ(ram16(ITEM2 - 10), 0x0600 + 100);
  EXPECT_EQ(ram16(ITEM2 - 7), 0x0100 + 128);
  EXPECT_EQ(ram8(ITEM2 - 14), 19);
  set_ram8(ram::frame_counter + 1, 0);
  call(UPDATE_ITEMS, 0);
  EXPECT_EQ(ram8(ITEM2 - 13), 1);
  EXPECT_EQ(ram8(ITEM2 - 12), 1);
  EXPECT_EQ(ram8(ITEM2 - 11), 0);
  EXPECT_EQ(ram16(ITEM2 + 3), 0xA4AB);
  call(UPDATE_ITEMS, 0);
  EXPECT_EQ(ram16(ITEM2 + 3), 0xE5B3);
  EXPECT_EQ(ram8(ITEM2 - 11), 1);
}

// --- The pool_a shooter

// Wait 30, arm (frame copy, sound 0x22), fire when a pool_c record is free,
// step the frame copy for 32 calls, recover for 10.
TEST_F(ObjectsE000, ShooterCyclesAndFires) {
  run(BUILD_POOLS);
  set_ram8(uint16_t(SHOOTER - 2), 2);
  set_ram16(uint16_t(SHOOTER + 3), 0xE0BC);
  set_ram8(uint16_t(SHOOTER + 2), 200);  // a hold that outlasts the test: the frame stays
  place(SHOOTER, 0x0300, 0x0100);
  set_ram16(ram::player_x, 0x0300);
  call(LOW_FIRING, SHOOTER);
  EXPECT_EQ(ram8(SHOOTER + 13), 30);
  int calls = 0;
  while (ram8(SHOOTER - 11) == 1 && calls < 50) {
    call(LOW_FIRING, SHOOTER);
    calls++;
  }
  EXPECT_EQ(calls, 30);
  EXPECT_EQ(sounds_queued_this_run(), (std::vector<uint8_t>{0x22, 0xFF}));
  EXPECT_EQ(ram16(SHOOTER + 3), SHOOTER + 16);
  EXPECT_EQ(ram8(SHOOTER + 16), 0x30);
  EXPECT_EQ(ram8(SHOOTER + 17), 0x23);
  const uint8_t free_before = ram8(ram::pool_c_free);
  set_ram8(ram::pool_c_free, 0);
  call(LOW_FIRING, SHOOTER);
  EXPECT_EQ(ram8(SHOOTER - 11), 2);
  set_ram8(ram::pool_c_free, free_before);
  call(LOW_FIRING, SHOOTER);
  EXPECT_EQ(ram8(ram::pool_c_free), free_before - 1);
  const uint16_t shot = uint16_t(m6809.y);
  EXPECT_EQ(ram16(uint16_t(shot - 10)), 0x0300);
  EXPECT_EQ(ram16(uint16_t(shot - 7)), 0x0100 - 16);
  EXPECT_EQ(ram8(uint16_t(shot - 2)), 1);  // equal x: 1
  EXPECT_EQ(ram8(uint16_t(shot + 5)), 5);
  EXPECT_EQ(ram8(uint16_t(shot - 16)), 1);
  std::vector<uint8_t> shown;
  calls = 0;
  while (ram8(SHOOTER - 11) == 3 && calls < 50) {
    call(LOW_FIRING, SHOOTER);
    shown.push_back(ram8(SHOOTER + 16));
    calls++;
  }
  EXPECT_EQ(calls, 32);
  EXPECT_EQ(shown[3], 0x30);
  EXPECT_EQ(shown[4], 0x31);
  EXPECT_EQ(shown[30], 0x37);
  calls = 0;
  while (ram8(SHOOTER - 11) == 4 && calls < 50) {
    call(LOW_FIRING, SHOOTER);
    calls++;
  }
  EXPECT_EQ(calls, 10);
  EXPECT_EQ(ram8(SHOOTER - 12), 1);
  EXPECT_EQ(ram8(SHOOTER - 11), 0);
}

// The double-firing step needs two free records and fires one each way; a
// shooter strictly left of the player aims 0.
TEST_F(ObjectsE000, DoubleFiringNeedsTwoRecords) {
  run(BUILD_POOLS);
  place(SHOOTER, 0x02FF, 0x0100);
  set_ram16(ram::player_x, 0x0300);
  set_state(SHOOTER, 1, 1, 2);
  set_ram8(ram::pool_c_free, 1);
  call(DOUBLE_FIRING, SHOOTER);
  EXPECT_EQ(ram8(SHOOTER - 11), 2);
  EXPECT_EQ(ram8(ram::pool_c_free), 1);
  set_ram8(ram::pool_c_free, 6);
  call(DOUBLE_FIRING, SHOOTER);
  EXPECT_EQ(ram8(ram::pool_c_free), 4);
  const uint16_t above = uint16_t(m6809.y);
  EXPECT_EQ(ram16(uint16_t(above - 7)), 0x0100 + 7);
  EXPECT_EQ(ram8(uint16_t(above - 2)), 0);
  EXPECT_EQ(ram8(SHOOTER - 11), 3);
}

// The wreck: sound 0x1B, 63 frames with the wreck's frame, state 3, then the
// record is cleared and back on pool_a's stack.
TEST_F(ObjectsE000, WreckAndRemoval) {
  run(BUILD_POOLS);
  set_state(SHOOTER, 2, 0, 0);
  m6809.b = 0;
  call(WRECK, SHOOTER);
  EXPECT_EQ(sounds_queued_this_run(), (std::vector<uint8_t>{0x1B, 0xFF}));
  EXPECT_EQ(ram8(SHOOTER + 10), 63);
  int calls = 0;
  while (ram8(SHOOTER - 13) == 2 && calls < 100) {
    m6809.b = ram8(uint16_t(SHOOTER - 12));
    call(WRECK, SHOOTER);
    calls++;
  }
  EXPECT_EQ(calls, 63);
  EXPECT_EQ(ram16(SHOOTER + 3), 0xE868);
  EXPECT_EQ(ram8(SHOOTER - 1), 2);
  set_ram8(uint16_t(SHOOTER - 16), 1);
  const uint8_t free_before = ram8(ram::pool_a_free);
  call(FREE_POOL_A_OBJECT, SHOOTER);
  EXPECT_EQ(ram8(SHOOTER - 16) | ram8(SHOOTER - 13), 0);
  EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
  EXPECT_EQ(last_freed_pool_a(), SHOOTER);
}

// --- Animation steps

// By side: 0x5C54 at the player's x; 18 frames counted, then 0x5CDE.
TEST_F(ObjectsE000, TimedAnimationSteps) {
  place(SHOOTER, 0x0300, 0x0100);
  set_ram16(ram::player_x, 0x0300);
  call(SIDE_ANIMATION, SHOOTER);
  EXPECT_EQ(ram16(SHOOTER + 3), 0x5C54);  // started and shown at once
  EXPECT_EQ(ram8(SHOOTER - 1), 3);
  EXPECT_EQ(ram8(SHOOTER - 2), 18);
  int calls = 0;
  while (ram8(SHOOTER - 11) == 1 && calls < 50) {
    if (ram8(SHOOTER - 2) > 1) {
      EXPECT_EQ(animation_steps(SIDE_ANIMATION, SHOOTER), 1);
    } else {
      call(SIDE_ANIMATION, SHOOTER);
    }
    calls++;
  }
  EXPECT_EQ(calls, 18);
  EXPECT_EQ(ram16(SHOOTER + 3), 0x5CDE);
  EXPECT_EQ(ram8(SHOOTER - 1), 4);
  set_state(SHOOTER, 0, 0, 0);
  set_ram16(ram::player_x, 0x02FF);
  call(SIDE_ANIMATION, SHOOTER);
  EXPECT_EQ(ram16(SHOOTER + 3), 0x5C7A);
}

// Two sequences: frame 3 animates twice, frame 20 not at all.
TEST_F(ObjectsE000, TwoSequenceSteps) {
  std::vector<int> animated;
  set_state(SHOOTER, 1, 4, 0);
  for (int frame = 0; frame <= 20; frame++) {
    if (frame == 0 || frame == 3) {  // a sequence starts: shown at once
      call(TWO_SEQUENCES, SHOOTER);
      animated.push_back(-1);
    } else {
      animated.push_back(animation_steps(TWO_SEQUENCES, SHOOTER));
    }
    if (frame == 0) {
      EXPECT_EQ(ram16(SHOOTER + 3), 0x5D43);
    }
    if (frame == 3) {  // and one more step: its hold already counted once
      EXPECT_EQ(ram8(SHOOTER - 1), 6);
      EXPECT_EQ(ram16(SHOOTER + 3), 0x5D49);
      EXPECT_EQ(ram8(SHOOTER + 2), (rom8(0x5D4B, 4) & 0x7F) - 1);
      EXPECT_EQ(ram8(SHOOTER - 2), 17);
    }
  }
  EXPECT_EQ(animated[1], 1);
  EXPECT_EQ(animated[19], 1);
  EXPECT_EQ(animated[20], 0);
  EXPECT_EQ(ram8(SHOOTER - 12), 5);
  EXPECT_EQ(ram8(SHOOTER - 11), 0);
}

// --- The frames that decode as a routine

// Entered with the interrupt masked (as anything inside the frame interrupt
// is), the first wait ends the run; only its 12-byte frame has been pushed.
TEST_F(ObjectsE000, InterruptWaitWithTheIrqMaskedFaults) {
  for (uint16_t a = 0x0380; a < 0x0400; a++) set_ram8(a, 0x5A);
  m6809.y = 0x0400;
  m6809.i = 1;
  const TestRunResult result = test_run_from(0xE864, 2);
  EXPECT_EQ(result.result, -1);
  ASSERT_FALSE(test_events.empty());
  EXPECT_EQ(test_events.back().kind, TEST_FAULT);
  EXPECT_EQ(test_events.back().pc, 0xE868);
  EXPECT_EQ(uint16_t(m6809.s), 0x0400 - 28);
  EXPECT_EQ(ram16(0x0400 - 28 + 10), 0xE868);  // the return PC on top of the frame
  for (uint16_t a = 0x0380; a < 0x0400 - 28; a++) EXPECT_EQ(ram8(a), 0x5A) << std::hex << a;
  for (uint16_t a = 0x0400 - 16; a < 0x0400; a++) EXPECT_EQ(ram8(a), 0x5A) << std::hex << a;
}

}  // namespace

}  // namespace tests::region_e000_objects_test
