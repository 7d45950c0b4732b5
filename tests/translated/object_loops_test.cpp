// The per-frame loops and motion helpers of 0x9000-0x9FFF: the velocity
// arithmetic, the platform test point, the rise deceleration, the weapon
// slots' and pool_a's per-frame service and the landing on pool_b platforms,
// run as translated on the fixture ROM set's tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/translated/object_helpers_support.h"

namespace tests::object_loops_test {

namespace {

constexpr uint16_t SUBTRACT_VELOCITY_FROM_X = 0x94A3;
constexpr uint16_t ADD_VELOCITY_TO_Y = 0x94B0;
constexpr uint16_t SUBTRACT_VELOCITY_FROM_Y = 0x94BD;
constexpr uint16_t ADD_VELOCITY_TO_X = 0x94CA;
constexpr uint16_t SET_PLATFORM_TEST_POINT = 0x94D7;
constexpr uint16_t ROUTINE_94EA = 0x94EA;
constexpr uint16_t UPDATE_WEAPON_SLOTS = 0x9ACE;
constexpr uint16_t WEAPON_KIND_TABLE = 0x9AFE;
constexpr uint16_t LAND_ON_PLATFORM = 0x9E14;
constexpr uint16_t PLATFORM_BOXES = 0x9EB8;
constexpr uint16_t UPDATE_POOL_A = 0x9F0C;
constexpr uint16_t ON_SCREEN_BOXES = 0x8CCA;  // 8 bytes a type
constexpr uint16_t PARITY_HANDLERS = 0x470E;  // bank 4
constexpr uint16_t KIND_HANDLERS = 0x4712;    // bank 4
constexpr uint16_t OBJECT = 0x0890;
constexpr uint16_t PLAYER = ram::player_object + 16;

// PCs of the test's own handlers (nothing is translated there).
constexpr uint16_t WEAPON_STATE_TABLES = 0xFF40;  // kind k's table at + 16 k
constexpr uint16_t WEAPON_STATE_ROUTINE = 0xFFA0;  // + kind
constexpr uint16_t KIND_HANDLER = 0xFFB0;          // + kind
constexpr uint16_t PARITY_HANDLER = 0xFFC0;        // + 2 x parity

class ObjectLoops : public ObjectHelpersFixture {
 protected:
  void SetUp() override {
    ObjectHelpersFixture::SetUp();
    if (HasFatalFailure()) return;
    for (uint16_t kind = 0; kind < 6; kind++) {
      rom->put_word(uint16_t(WEAPON_KIND_TABLE + 2 * kind), uint16_t(WEAPON_STATE_TABLES + 16 * kind));
      for (uint16_t state = 0; state < 8; state++)
        rom->put_word(uint16_t(WEAPON_STATE_TABLES + 16 * kind + 2 * state), uint16_t(WEAPON_STATE_ROUTINE + kind));
    }
    for (uint16_t kind = 0; kind < 8; kind++)
      rom->put_word(uint16_t(KIND_HANDLERS + 2 * kind), uint16_t(KIND_HANDLER + kind), 4);
    rom->put_word(PARITY_HANDLERS, PARITY_HANDLER, 4);
    rom->put_word(PARITY_HANDLERS + 2, PARITY_HANDLER + 2, 4);
    std::vector<uint16_t> handlers = {PARITY_HANDLER, PARITY_HANDLER + 2};
    for (uint16_t k = 0; k < 8; k++) {
      handlers.push_back(uint16_t(WEAPON_STATE_ROUTINE + k));
      handlers.push_back(uint16_t(KIND_HANDLER + k));
    }
    start(handlers);
    for (uint16_t a = ram::weapon_slots; a < ram::hiscore_table; a++) set_ram8(a, 0);
  }
  // An object of type 0 at the view's left edge (in view) or one pixel past
  // its right edge (out of view), the view at the world's origin; its
  // on-screen flag 0x55, so that an untouched flag shows.
  void place_type_0(uint16_t x, bool in_view) {
    const uint16_t left = rom16(ON_SCREEN_BOXES), width = rom16(ON_SCREEN_BOXES + 2);
    const uint16_t top = rom16(ON_SCREEN_BOXES + 4);
    set_ram16(ram::scroll_world_x, 0);
    set_ram16(ram::scroll_world_y, 0);
    set_ram8(uint16_t(x - 1), 0);
    set_ram16(uint16_t(x - 10), uint16_t(in_view ? -left : width + 1 - left));
    set_ram16(uint16_t(x - 7), uint16_t(-top));
    set_ram8(uint16_t(x - 15), 0x55);
  }
  uint32_t read24(uint16_t at) { return uint32_t(ram8(at)) << 16 | ram16(uint16_t(at + 1)); }
  void write24(uint16_t at, uint32_t value) {
    set_ram8(at, uint8_t(value >> 16));
    set_ram16(uint16_t(at + 1), uint16_t(value));
  }
};

// --- Velocity arithmetic

// The upper 24 bits of the velocity move the 24-bit position; its lowest
// byte never does.
TEST_F(ObjectLoops, VelocityMovesThePositionBy24Bits) {
  const struct {
    uint16_t entry;
    int position, velocity;  // offsets from X
    uint32_t before, step;
    uint8_t lowest;
    uint32_t after;
    uint32_t carry;
  } cases[] = {
      {SUBTRACT_VELOCITY_FROM_X, -10, 6, 0x000010, 0x000020, 0x00, 0xFFFFF0, 1},
      {ADD_VELOCITY_TO_X, -10, 6, 0x0005C0, 0x000080, 0x00, 0x000640, 0},
      {ADD_VELOCITY_TO_X, -10, 6, 0xFFFFF0, 0x000020, 0x00, 0x000010, 1},
      {ADD_VELOCITY_TO_X, -10, 6, 0x001234, 0x000000, 0xFF, 0x001234, 0},
      {ADD_VELOCITY_TO_Y, -7, 10, 0x001000, 0x000180, 0xFF, 0x001180, 0},
      {SUBTRACT_VELOCITY_FROM_Y, -7, 10, 0x001000, 0x010080, 0x00, 0xFF0F80, 1},
      {SUBTRACT_VELOCITY_FROM_Y, -7, 10, 0x001000, 0x000000, 0xFF, 0x001000, 0},
  };
  for (const auto& c : cases) {
    for (uint16_t a = OBJECT - 16; a < OBJECT + 32; a++) set_ram8(a, 0);
    write24(uint16_t(OBJECT + c.position), c.before);
    write24(uint16_t(OBJECT + c.velocity), c.step);
    set_ram8(uint16_t(OBJECT + c.velocity + 3), c.lowest);
    m6809.x = OBJECT;
    run(c.entry);
    EXPECT_EQ(read24(uint16_t(OBJECT + c.position)), c.after) << std::hex << c.entry << " " << c.before;
    EXPECT_EQ(m6809.c, c.carry) << std::hex << c.entry << " " << c.before;
    EXPECT_EQ(read24(uint16_t(OBJECT + c.velocity)), c.step);
  }
}

TEST_F(ObjectLoops, PlatformTestPointIsJustBelowTheObject) {
  set_ram16(OBJECT - 10, 0x1234);
  set_ram16(OBJECT - 7, 0x0100);
  m6809.x = OBJECT;
  run(SET_PLATFORM_TEST_POINT);
  EXPECT_EQ(ram8(OBJECT + 27), 0x34);
  EXPECT_EQ(ram8(OBJECT + 28), 1);
  EXPECT_EQ(ram8(OBJECT + 29), 0xFF);
}

// The rise slows by the motion record: the x acceleration and gravity act on
// the lower 24 bits of each velocity, and the sub-state moves on once the
// upward speed is below the gravity's upper word.
TEST_F(ObjectLoops, RiseDecelerationEndsBelowTheThreshold) {
  const uint16_t record = 0x0700;
  for (int k = 0; k < 8; k++) set_ram8(uint16_t(record + k), 0);
  write24(record + 1, 0x000080);  // x acceleration
  write24(record + 5, 0x002000);  // gravity; threshold 0x0020
  const struct {
    uint32_t x_low, y_low, x_low_after, y_low_after;
    uint8_t next;
  } cases[] = {
      {0x00FF80, 0x003000, 0x010000, 0x001000, 1},
      {0x000000, 0x004000, 0x000080, 0x002000, 0},  // exactly the threshold: still rising
      {0xFFFF80, 0x001000, 0x000000, 0xFFF000, 0},  // both wrap inside their lower 24 bits
  };
  for (const auto& c : cases) {
    set_ram8(OBJECT - 12, 4);
    set_ram8(OBJECT + 6, 0x11);
    write24(OBJECT + 7, c.x_low);
    set_ram8(OBJECT + 10, 0x22);
    write24(OBJECT + 11, c.y_low);
    m6809.x = OBJECT;
    m6809.u = record;
    run(ROUTINE_94EA);
    EXPECT_EQ(read24(OBJECT + 7), c.x_low_after);
    EXPECT_EQ(read24(OBJECT + 11), c.y_low_after);
    EXPECT_EQ(ram8(OBJECT + 6), 0x11);
    EXPECT_EQ(ram8(OBJECT + 10), 0x22);
    EXPECT_EQ(ram8(OBJECT - 12), 4 + c.next) << std::hex << c.y_low;
  }
}

// --- The weapon slots

// Every occupied slot gets its on-screen flag refreshed and then the state
// routine of its kind's table, with A = 2 x state, B = the sub-state, U = the
// table; free slots are skipped. The piece count changes nothing but the cycles.
std::vector<uint8_t> flags_at_state_routine;
void note_on_screen_flag() { flags_at_state_routine.push_back(ram8(uint16_t(m6809.x - 15))); }

TEST_F(ObjectLoops, WeaponSlotsRunTheirKindsStateRoutines) {
  for (uint16_t k = 0; k < 8; k++) stand_in_effect[uint16_t(WEAPON_STATE_ROUTINE + k)] = note_on_screen_flag;
  for (uint8_t pieces : {0, 3}) {
    set_ram8(PLAYER + 25, pieces);
    const struct {
      uint16_t x;
      uint8_t status, kind, state, sub_state;
      bool in_view;
    } slots[] = {{0x0540, 1, 1, 1, 3, true}, {0x0580, 0, 2, 1, 0, true}, {0x05C0, 2, 5, 2, 0, false},
                 {0x0600, 0, 0, 0, 0, false}};
    for (const auto& s : slots) {
      set_ram8(uint16_t(s.x - 16), s.status);
      set_ram8(uint16_t(s.x + 5), s.kind);
      set_ram8(uint16_t(s.x - 13), s.state);
      set_ram8(uint16_t(s.x - 12), s.sub_state);
      place_type_0(s.x, s.in_view);
    }
    flags_at_state_routine.clear();
    run(UPDATE_WEAPON_SLOTS);
    ASSERT_EQ(called_pcs(), (std::vector<uint16_t>{WEAPON_STATE_ROUTINE + 1, WEAPON_STATE_ROUTINE + 5}));
    EXPECT_EQ(flags_at_state_routine, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(ram8(0x0580 - 15), 0x55);  // free slots are left alone
    EXPECT_EQ(ram8(0x0600 - 15), 0x55);
    const HelperCall& first = helper_calls[0];
    EXPECT_EQ(first.x, 0x0540);
    EXPECT_EQ(first.a, 2);
    EXPECT_EQ(first.b, 3);
    EXPECT_EQ(first.u, WEAPON_STATE_TABLES + 16);
    EXPECT_EQ(first.e0, 4);
    const HelperCall& second = helper_calls[1];
    EXPECT_EQ(second.x, 0x05C0);
    EXPECT_EQ(second.a, 4);
    EXPECT_EQ(second.b, 0);
    EXPECT_EQ(second.u, WEAPON_STATE_TABLES + 16 * 5);
    EXPECT_EQ(second.e0, 2);
    EXPECT_EQ(ram8(ram::scratch_e0), 0);
  }
}

// Two or more pieces out take the longer way to the same count: 3 cycles more.
TEST_F(ObjectLoops, WeaponSlotsPieceCountCostsThreeCycles) {
  uint64_t cycles[2];
  for (uint8_t pieces : {0, 1}) {
    set_ram8(PLAYER + 25, uint8_t(pieces * 2));
    const uint64_t before = m6809.cycles;
    run(UPDATE_WEAPON_SLOTS);
    cycles[pieces] = m6809.cycles - before;
    EXPECT_TRUE(helper_calls.empty());
  }
  EXPECT_EQ(cycles[1] - cycles[0], 3u);
}

// --- pool_a

// A kind handler that frees the next record, and one that frees its own.
void free_next_record() { set_ram8(uint16_t(m6809.x + 48 - 16), 0); }
void free_own_record() { set_ram8(uint16_t(m6809.x - 16), 0); }

// Every active record gets its kind handler and the frame parity's handler
// with bank 4 selected; the on-screen flag is refreshed (before the handlers)
// when (frame + count) AND 3 is 0; a record freed before its turn is skipped,
// one freed by its own handler still gets the parity handler.
TEST_F(ObjectLoops, PoolAServesActiveRecordsStaggered) {
  stand_in_effect[KIND_HANDLER + 0] = [] {
    note_on_screen_flag();
    free_next_record();
  };
  stand_in_effect[KIND_HANDLER + 1] = [] {
    note_on_screen_flag();
    free_own_record();
  };
  for (uint16_t k = 2; k < 8; k++) stand_in_effect[uint16_t(KIND_HANDLER + k)] = note_on_screen_flag;
  const struct {
    int record;
    uint8_t kind;
  } active[] = {{0, 0}, {1, 2}, {4, 1}, {39, 3}};
  for (uint8_t frame : {0x00, 0x03}) {
    for (uint16_t a = ram::pool_a; a < ram::pool_b; a++) set_ram8(a, 0);
    for (const auto& r : active) {
      set_ram8(uint16_t(OBJECT + 48 * r.record - 16), 1);
      set_ram8(uint16_t(OBJECT + 48 * r.record + 5), r.kind);
      place_type_0(uint16_t(OBJECT + 48 * r.record), true);
    }
    flags_at_state_routine.clear();
    set_ram8(ram::frame_counter + 1, frame);
    main_board.rom_bank = 2;
    run(UPDATE_POOL_A);
    std::vector<HelperCall> want;
    std::vector<uint8_t> want_flags;
    for (const auto& r : active) {
      const uint8_t count = uint8_t(40 - r.record);
      const uint16_t x = uint16_t(OBJECT + 48 * r.record);
      const uint8_t flag = ((frame + count) & 3) == 0 ? 1 : 0x55;
      if (r.record == 1) {  // freed by record 0's handler
        EXPECT_EQ(ram8(uint16_t(x - 15)), 0x55);
        continue;
      }
      want_flags.push_back(flag);
      EXPECT_EQ(ram8(uint16_t(x - 15)), flag) << int(frame) << " " << r.record;
      want.push_back({uint16_t(KIND_HANDLER + r.kind), x, KIND_HANDLERS, 0, uint8_t(2 * r.kind), count, 4});
      want.push_back({uint16_t(PARITY_HANDLER + 2 * (frame & 1)), x, PARITY_HANDLERS, 0, uint8_t(2 * (frame & 1)),
                      count, 4});
    }
    ASSERT_EQ(helper_calls.size(), want.size()) << int(frame);
    for (size_t i = 0; i < want.size(); i++) {
      SCOPED_TRACE(std::to_string(frame) + " call " + std::to_string(i));
      EXPECT_EQ(helper_calls[i].pc, want[i].pc);
      EXPECT_EQ(helper_calls[i].x, want[i].x);
      EXPECT_EQ(helper_calls[i].e0, want[i].e0);
      EXPECT_EQ(helper_calls[i].bank, 4);
      EXPECT_EQ(helper_calls[i].b, want[i].b);
      EXPECT_EQ(helper_calls[i].u, want[i].u);
    }
    EXPECT_EQ(flags_at_state_routine, want_flags);
    EXPECT_EQ(m6809.x, 0x1010u);
    EXPECT_EQ(ram8(ram::scratch_e0), 0);
  }
}

TEST_F(ObjectLoops, PoolAWithNothingActiveEntersNothing) {
  for (uint16_t a = ram::pool_a; a < ram::pool_b; a++) set_ram8(a, 0);
  main_board.rom_bank = 1;
  run(UPDATE_POOL_A);
  EXPECT_TRUE(helper_calls.empty());
  EXPECT_EQ(main_board.rom_bank, 4);
}

// --- Platforms

struct PlatformRecord {
  int index;
  uint8_t kind;
  uint16_t x, y;
};
uint16_t platform_x(int index) { return uint16_t(ram::pool_b + 16 + 32 * index); }
void put_platform(const PlatformRecord& p) {
  const uint16_t u = platform_x(p.index);
  set_ram8(uint16_t(u - 15), 1);
  set_ram8(uint16_t(u + 5), p.kind);
  set_ram16(uint16_t(u - 10), p.x);
  set_ram16(uint16_t(u - 7), p.y);
}
// The player at (x, y) with its test point (low bytes) and the point's flag.
void put_player(uint16_t x, uint16_t y, uint8_t point_x, uint8_t point_y, uint8_t point_set) {
  for (uint16_t a = ram::player_object; a < ram::player_object + 48; a++) set_ram8(a, 0);
  set_ram16(PLAYER - 10, x);
  set_ram16(PLAYER - 7, y);
  set_ram8(PLAYER + 27, point_x);
  set_ram8(PLAYER + 28, point_set);
  set_ram8(PLAYER + 29, point_y);
}

// Nothing on screen: no platform, the point's flag cleared.
TEST_F(ObjectLoops, NoPlatformOnScreen) {
  put_platform({0, 1, 0x0100, 0x0100});
  set_ram8(uint16_t(platform_x(0) - 15), 0);
  put_player(0x0100, 0x0105, 0x00, 0x04, 1);
  m6809.x = PLAYER;
  run(LAND_ON_PLATFORM);
  EXPECT_EQ(m6809.c, 0u);
  EXPECT_EQ(m6809.b, 0u);
  EXPECT_EQ(ram8(PLAYER + 28), 0);
  EXPECT_EQ(ram8(ram::scratch_e0), 0);
}

// The coarse test: the word (player's x high byte, point's low byte) within
// 128 pixels of the platform's x, both ends included (a box that passes every
// fine x leaves it alone to decide).
TEST_F(ObjectLoops, PlatformCoarseTestReaches128Pixels) {
  rom->put(PLATFORM_BOXES + 4 * 6, {0x80, 0xFF, 0x08, 0x10});  // kind 7
  test_board_start(*rom);
  const struct {
    uint16_t point;
    bool lands;
  } cases[] = {{0x0180, true}, {0x0181, false}, {0x0080, true}, {0x007F, false}, {0x02FF, false}};
  for (const auto& c : cases) {
    for (uint16_t a = ram::pool_b; a < ram::pool_c; a++) set_ram8(a, 0);
    put_platform({0, 7, 0x0100, 0x0100});
    // The point's high byte is the player's own: 0x02FF pairs 0x02 with 0xFF.
    put_player(uint16_t(c.point & 0xFF00), 0x0102, uint8_t(c.point), 0x01, 1);
    m6809.x = PLAYER;
    run(LAND_ON_PLATFORM);
    EXPECT_EQ(m6809.c, c.lands ? 1u : 0u) << std::hex << c.point;
  }
}

// The fixture's kind 1 box: x within 16 pixels, y within 8 of the platform's;
// with the point's flag set the player may not be below the platform; y is
// set onto it unless its low byte is within -3..+2 of the platform's.
TEST_F(ObjectLoops, PlatformSetsYAndRegistersTheCarrier) {
  const struct {
    const char* what;
    uint16_t y;
    uint8_t point_y, point_set;
    bool lands;
    uint16_t y_after;
  } cases[] = {
      {"above, snapped", 0x0106, 0x05, 1, true, 0x0108},
      {"low byte 2 above, kept", 0x0102, 0x01, 1, true, 0x0102},
      {"low byte 3 above, snapped", 0x0103, 0x02, 1, true, 0x0108},
      {"below with the point set, refused", 0x00FE, 0xFD, 1, false, 0x00FE},
      {"3 below without the point, kept", 0x00FD, 0xFC, 0, true, 0x00FD},
      {"4 below without the point, snapped", 0x00FC, 0xFB, 0, true, 0x0108},
      {"point too high", 0x0110, 0x0F, 0, false, 0x0110},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint16_t a = ram::pool_b; a < ram::pool_c; a++) set_ram8(a, 0);
    put_platform({3, 1, 0x0200, 0x0100});
    put_player(0x0208, c.y, 0x08, c.point_y, c.point_set);
    set_ram8(PLAYER - 5, 0x99);
    m6809.x = PLAYER;
    run(LAND_ON_PLATFORM);
    EXPECT_EQ(m6809.c, c.lands ? 1u : 0u);
    EXPECT_EQ(ram16(PLAYER - 7), c.y_after);
    EXPECT_EQ(ram8(PLAYER - 5), 0x99);
    if (c.lands) {
      EXPECT_EQ(m6809.b, 0xFEu);
      EXPECT_EQ(m6809.u, platform_x(3));
      EXPECT_EQ(ram16(PLAYER + 30), platform_x(3));
      EXPECT_EQ(ram8(PLAYER + 5), 1);
      EXPECT_EQ(ram8(uint16_t(platform_x(3) + 9)), 1);
      EXPECT_EQ(ram8(PLAYER + 28), c.point_set);
    } else {
      EXPECT_EQ(ram8(PLAYER + 28), 0);
    }
  }
}

// Two platforms under the point: the lower record wins; the carrier moves
// from the one registered before; a platform that does not carry leaves the
// registration alone.
TEST_F(ObjectLoops, PlatformCarrierMovesAndTheFirstRecordWins) {
  for (uint16_t a = ram::pool_b; a < ram::pool_c; a++) set_ram8(a, 0);
  put_platform({2, 1, 0x0200, 0x0100});
  put_platform({5, 3, 0x0200, 0x0100});
  put_player(0x0208, 0x0106, 0x08, 0x05, 1);
  set_ram16(PLAYER + 30, platform_x(9));
  set_ram8(uint16_t(platform_x(9) + 9), 1);
  m6809.x = PLAYER;
  run(LAND_ON_PLATFORM);
  EXPECT_EQ(ram16(PLAYER + 30), platform_x(2));
  EXPECT_EQ(ram8(uint16_t(platform_x(9) + 9)), 0);
  EXPECT_EQ(ram8(uint16_t(platform_x(2) + 9)), 1);
  EXPECT_EQ(ram8(uint16_t(platform_x(5) + 9)), 0);

  run(LAND_ON_PLATFORM);  // again on the registered one
  EXPECT_EQ(ram16(PLAYER + 30), platform_x(2));
  EXPECT_EQ(ram8(uint16_t(platform_x(2) + 9)), 1);

  set_ram8(uint16_t(platform_x(2) + 5), 2);  // kind 2 does not carry
  set_ram8(PLAYER + 5, 0);
  run(LAND_ON_PLATFORM);
  EXPECT_EQ(m6809.c, 1u);
  EXPECT_EQ(m6809.b, 0xFFu);
  EXPECT_EQ(ram8(PLAYER + 5), 0);
  EXPECT_EQ(ram16(PLAYER + 30), platform_x(2));
}

}  // namespace

}  // namespace tests::object_loops_test
