// The routines of 0xEE63-0xFE6C on the fixture's ROM data: the two divisions,
// the sprite writers and the drawing pass, the collision schedule with its hit
// checks, and a pool_c object's life through the update, every callee as
// translated; the ones whose calls count are watched.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/video.h"
#include "tests/translated/region7000_core_support.h"
#include "tests/translated/sprite_writers.h"

namespace tests::objects_f000_test {

namespace {

constexpr uint16_t DIVIDE_8BIT = 0xFE34, DIVIDE_16BIT = 0xFE4C;
constexpr uint16_t DRAW_ALL_OBJECTS = 0xF6F2;
constexpr uint16_t RUN_COLLISION_CHECKS = 0xEE73, CHECK_PLAYER_FALL = 0xF6BE;
constexpr uint16_t CHECK_PLAYER_HIT_BY_POOL_A = 0xF057, CHECK_WEAPON_HITS_ON_POOL_C = 0xF32A,
                   CHECK_PLAYER_HIT_BY_POOL_C = 0xF48C;
constexpr uint16_t UPDATE_POOL_C_OBJECTS = 0xFBB3;
constexpr uint16_t PLAYER = ram::player_object + 16, OBJECT_15B2 = ram::object_15b2 + 16;
constexpr uint16_t SPAWN_SLOT_7 = 0x0770;
constexpr uint16_t OBJECT_SPRITES = ram::sprite_ram + 0x3C;  // entry 15
constexpr uint16_t POSITION_OFFSETS = 0xF7C0, WRITER_TABLE = 0xF7D6;

uint16_t pool_a(int n) { return uint16_t(ram::pool_a + 16 + 48 * n); }
uint16_t pool_b(int n) { return uint16_t(ram::pool_b + 16 + 32 * n); }
uint16_t pool_c(int n) { return uint16_t(ram::pool_c + 16 + 32 * n); }
uint16_t weapon(int n) { return uint16_t(ram::weapon_slots + 16 + 64 * n); }


class ObjectsF000 : public Region6000Fixture {
 protected:
  void SetUp() override {
    Region6000Fixture::SetUp();
    if (HasFatalFailure()) return;
    test_board_start(*rom);
    test_cpu_write(0, ram::bank_select, 4);
  }
  void run(uint16_t entry) {
    const TestRunResult r = test_run_to_sentinel(entry);
    ASSERT_TRUE(r.sentinel) << std::hex << entry << ": " << (test_events.empty() ? "" : test_events.back().message);
  }
  // The watched calls since the last look, by name (with X or U where the
  // test named them so).
  std::vector<std::string> calls() {
    std::vector<std::string> out;
    for (const WatchedCall& c : watched_calls) {
      if (c.what == "on_screen") out.push_back(c.what + " " + std::to_string(c.x));
      else if (c.what == "start_animation") out.push_back(c.what + " " + std::to_string(c.u));
      else out.push_back(c.what);
    }
    watched_calls.clear();
    return out;
  }
  void set_position(uint16_t x, uint16_t px, uint16_t py) {
    set_ram16(uint16_t(x - 10), px);
    set_ram16(uint16_t(x - 7), py);
  }
};

// --- Division

TEST_F(ObjectsF000, Divide8BitEveryPair) {
  m6809.x = 0x1234;
  m6809.y = 0x5678;
  m6809.u = 0x9ABC;
  for (int dividend = 0; dividend < 256; dividend++)
    for (int divisor = 0; divisor < 256; divisor++) {
      m6809.a = uint32_t(dividend);
      m6809.b = uint32_t(divisor);
      run(DIVIDE_8BIT);
      const int quotient = divisor ? dividend / divisor : 0xFF, remainder = divisor ? dividend % divisor : dividend;
      ASSERT_EQ(m6809.a, uint32_t(quotient)) << dividend << " / " << divisor;
      ASSERT_EQ(m6809.b, uint32_t(remainder)) << dividend << " / " << divisor;
      ASSERT_EQ(m6809.s, uint32_t(TEST_STACK));
    }
  EXPECT_EQ(m6809.x, 0x1234u);
  EXPECT_EQ(m6809.y, 0x5678u);
  EXPECT_EQ(m6809.u, 0x9ABCu);
}

TEST_F(ObjectsF000, Divide16BitTable) {
  std::vector<std::pair<uint16_t, uint16_t>> cases = {
      {0xFFFF, 0xFFFF}, {0xFFFF, 0}, {1234, 0}, {0, 0}, {0xFFFF, 1}, {0, 1}, {0x8000, 0x8001},
      {0xFFFE, 0x8001}, {0xFFFF, 0x8000}, {59999, 60}, {100, 7}, {7, 100}, {0x1234, 0x0100}, {0xC000, 3}};
  uint32_t seed = 12345;
  for (int i = 0; i < 2000; i++) {
    seed = seed * 1103515245 + 12345;
    cases.push_back({uint16_t(seed >> 16), uint16_t(i < 1000 ? seed >> 8 & 0xFF : seed)});
  }
  m6809.u = 0x0200;
  for (const auto& [dividend, divisor] : cases) {
    set_ram16(0x0200, dividend);
    m6809.a = uint32_t(divisor >> 8);
    m6809.b = uint32_t(divisor & 0xFF);
    run(DIVIDE_16BIT);
    const uint16_t quotient = divisor ? dividend / divisor : 0xFFFF, remainder = divisor ? dividend % divisor : dividend;
    ASSERT_EQ(ram16(0x0200), quotient) << dividend << " / " << divisor;
    ASSERT_EQ(m6809.a << 8 | m6809.b, uint32_t(remainder)) << dividend << " / " << divisor;
    ASSERT_EQ(m6809.u, 0x0200u);
    ASSERT_EQ(m6809.s, uint32_t(TEST_STACK));
  }
}

// --- Sprite writers

// A frame in RAM at 0x1000: code bytes 0x40 + i, the attribute byte given.
void put_frame(uint8_t attributes, int entries) {
  set_ram8(0x1000, 0x40);
  set_ram8(0x1001, attributes);
  for (int i = 2; i <= entries; i++) set_ram8(uint16_t(0x1000 + i), uint8_t(0x40 + i));
}

TEST_F(ObjectsF000, WritersFillTheirBlockOrNothing) {
  struct Case {
    uint16_t screen_x;
    uint8_t screen_y, attributes;
  };
  // A small object at the right edge, flipped both ways; one at 8 pixels left
  // of the picture; one whose frame sets attribute bit 0 itself.
  const Case cases[] = {{0x0F8, 16, 0x0C}, {0x1F8, 200, 0x34}, {0x010, 0, 0xC1}};
  for (const Writer& w : WRITERS) {
    const int n = w.columns * w.rows;
    for (const Case& c : cases)
      for (int spare : {0, 5, -1}) {
        for (uint16_t a = ram::sprite_ram; a < ram::sprite_ram + 0x200; a++) set_ram8(a, 0x55);
        put_frame(c.attributes, n);
        set_ram16(PLAYER + 3, 0x1000);
        set_ram8(ram::scratch_e4, uint8_t(c.screen_x >> 8));
        set_ram8(ram::scratch_e5, uint8_t(c.screen_x));
        set_ram8(ram::scratch_e7, c.screen_y);
        set_ram8(ram::sprite_slots_free, uint8_t(n + spare));
        m6809.x = PLAYER;
        m6809.y = OBJECT_SPRITES;
        run(w.pc);
        const std::string what = std::to_string(w.columns) + "x" + std::to_string(w.rows) + " x " +
                                 std::to_string(c.screen_x) + " spare " + std::to_string(spare);
        EXPECT_EQ(m6809.x, PLAYER) << what;
        if (spare < 0) {
          EXPECT_EQ(m6809.y, OBJECT_SPRITES) << what;
          EXPECT_EQ(ram8(ram::sprite_slots_free), n - 1) << what;
          for (uint16_t a = ram::sprite_ram; a < ram::sprite_ram + 0x200; a++) ASSERT_EQ(ram8(a), 0x55) << what;
          continue;
        }
        EXPECT_EQ(m6809.y, OBJECT_SPRITES + 4u * n) << what;
        EXPECT_EQ(ram8(ram::sprite_slots_free), spare) << what;
        for (int col = 0; col < w.columns; col++)
          for (int row = 0; row < w.rows; row++) {
            const int k = col * w.rows + row;
            const uint16_t at = uint16_t(OBJECT_SPRITES + 4 * k), column_x = uint16_t((c.screen_x + 16 * col) & 0x1FF);
            EXPECT_EQ(ram8(at), k ? 0x40 + k + 1 : 0x40) << what << " entry " << k;
            EXPECT_EQ(ram8(uint16_t(at + 1)), c.attributes | column_x >> 8) << what << " entry " << k;
            EXPECT_EQ(ram8(uint16_t(at + 2)), uint8_t(0 - c.screen_y - 16 * (row + 1))) << what << " entry " << k;
            EXPECT_EQ(ram8(uint16_t(at + 3)), uint8_t(column_x)) << what << " entry " << k;
          }
        for (uint16_t a = uint16_t(OBJECT_SPRITES + 4 * n); a < ram::sprite_ram + 0x200; a++) ASSERT_EQ(ram8(a), 0x55) << what;
        for (uint16_t a = ram::sprite_ram; a < OBJECT_SPRITES; a++) ASSERT_EQ(ram8(a), 0x55) << what;
      }
  }
}

// --- The drawing pass

class DrawingPass : public ObjectsF000 {
 protected:
  void SetUp() override {
    ObjectsF000::SetUp();
    if (HasFatalFailure()) return;
    // Type t draws with writer t at no offset.
    for (int t = 0; t < 11; t++) {
      rom->put(uint16_t(POSITION_OFFSETS + 2 * t), {0, 0});
      rom->put_word(uint16_t(WRITER_TABLE + 2 * t), WRITERS[t].pc);
    }
    test_board_start(*rom);
    for (uint16_t a = ram::sprite_ram; a < ram::sprite_ram + 0x200; a++) set_ram8(a, 0x55);
    set_ram16(ram::scroll_world_x, 0);
    set_ram16(ram::scroll_world_y, 0);
  }
  // An object of a type whose frame's first code is `code`, at x = `x`.
  void put_object(uint16_t x_reg, uint8_t type, uint8_t code, uint8_t on_screen, uint16_t x = 0x40) {
    set_ram8(uint16_t(x_reg - 15), on_screen);
    set_ram8(uint16_t(x_reg - 1), type);
    set_position(x_reg, x, 0x0080);
    const uint16_t frame = uint16_t(0x1740 + 17 * code);
    set_ram16(uint16_t(x_reg + 3), frame);
    for (int i = 0; i < 17; i++) set_ram8(uint16_t(frame + i), i == 1 ? 0x00 : code);
  }
  std::vector<uint8_t> codes_drawn() {
    std::vector<uint8_t> codes;
    for (uint16_t at = OBJECT_SPRITES; at < OBJECT_SPRITES + 256; at += 4)
      if (ram8(uint16_t(at + 2)) != 0xF8) codes.push_back(ram8(at));
    return codes;
  }
};

TEST_F(DrawingPass, SetsInOrderOfPriority) {
  for (uint8_t area : {0, 6}) {
    SetUp();
    set_ram8(ram::area, area);
    // Highest address first in each set: the lower address still comes first.
    put_object(pool_b(29), 0, 0x05, 1);
    put_object(pool_b(1), 0, 0x04, 1);
    put_object(pool_a(3), 0, 0x03, 1);
    put_object(pool_a(4), 0, 0x33, 0);  // off screen: not drawn
    put_object(pool_c(5), 0, 0x02, 1);
    put_object(weapon(2), 0, 0x01, 1);
    put_object(ram::object_slots_15d2 + 16 + 48, 0, 0x00, 1);
    put_object(PLAYER, 0, 0x06, 0);  // drawn whatever its flag
    put_object(OBJECT_15B2, 0, 0x07, 0);
    set_ram8(uint16_t(pool_a(5) - 16), 0);  // inactive but on screen: drawn
    put_object(pool_a(5), 0, 0x08, 1);
    run(DRAW_ALL_OBJECTS);
    std::vector<uint8_t> expected = {0x00, 0x01, 0x02, 0x03, 0x08, 0x04, 0x05, 0x06};
    if (area == 6) expected.push_back(0x07);
    EXPECT_EQ(codes_drawn(), expected) << int(area);
    EXPECT_EQ(ram8(ram::sprite_slots_free), 64 - expected.size());
    for (uint16_t at = uint16_t(OBJECT_SPRITES + 4 * expected.size()); at < OBJECT_SPRITES + 256; at += 4)
      EXPECT_EQ(ram8(uint16_t(at + 2)), 0xF8);
    for (uint16_t a = ram::sprite_ram; a < OBJECT_SPRITES; a++) ASSERT_EQ(ram8(a), 0x55);
    for (uint16_t a = OBJECT_SPRITES + 256; a < ram::sprite_ram + 0x200; a++) ASSERT_EQ(ram8(a), 0x55);
    EXPECT_EQ(main_board.rom_bank, 4);
  }
}

// 15 blocks of 4 leave 4 entries: a 9-entry object is left out whole, a later
// block of 4 still fits, and then the player finds none.
TEST_F(DrawingPass, SixtyFourEntriesAtMost) {
  for (int i = 0; i < 15; i++) put_object(pool_a(i), 3, uint8_t(0x10 + i), 1);
  put_object(pool_a(15), 4, 0x2F, 1);
  put_object(pool_b(0), 3, 0x30, 1);
  put_object(PLAYER, 0, 0x06, 0);
  set_ram8(ram::area, 0);
  run(DRAW_ALL_OBJECTS);
  std::vector<uint8_t> expected;
  for (int i = 0; i < 15; i++) expected.insert(expected.end(), 4, uint8_t(0x10 + i));
  expected.insert(expected.end(), 4, 0x30);
  EXPECT_EQ(codes_drawn(), expected);
  EXPECT_EQ(ram8(ram::sprite_slots_free), 0);
  EXPECT_EQ(m6809.y, OBJECT_SPRITES + 256u);
  for (uint16_t a = OBJECT_SPRITES + 256; a < ram::sprite_ram + 0x200; a++) ASSERT_EQ(ram8(a), 0x55);
}

// The pass's entries as the video draws them after the sprite copy: a 2 x 2
// pool_a object covers the player (drawn later) where they overlap, each
// sprite on the picture rows and columns its screen position gives.
TEST_F(DrawingPass, ObjectsReachThePicture) {
  main_board.accuracy = ACCURACY_MAME;
  main_board.control_latch = 1;
  std::memset(decoded_gfx.chars, 3, sizeof decoded_gfx.chars);
  std::memset(decoded_gfx.tiles, 0, sizeof decoded_gfx.tiles);
  std::memset(decoded_gfx.sprites, 15, sizeof decoded_gfx.sprites);
  for (int code = 0x20; code < 0x30; code++) std::memset(decoded_gfx.sprites[code], code & 0x0F, 256);
  for (uint16_t a = ram::sprite_ram; a < ram::sprite_ram + 0x200; a++) set_ram8(a, 0xF8);
  set_ram8(ram::area, 0);
  // Type 3 (2 x 2): codes 0x21, 0x23, 0x24, 0x25 with colour set 1; the
  // player (type 0, 1 x 1): code 0x2E, colour set 2, over the block's top right corner.
  put_object(pool_a(0), 3, 0x00, 1, 0x0040);
  set_ram8(uint16_t(pool_a(0) - 6), 0x40);
  const uint8_t block[] = {0x21, 0x10, 0x23, 0x24, 0x25};
  for (int i = 0; i < 5; i++) set_ram8(uint16_t(0x1740 + i), block[i]);
  put_object(PLAYER, 0, 0x01, 0, 0x0058);
  set_ram8(uint16_t(PLAYER - 6), 0x58);
  set_ram8(uint16_t(0x1740 + 17), 0x2E);
  set_ram8(uint16_t(0x1740 + 18), 0x20);
  run(DRAW_ALL_OBJECTS);
  std::memcpy(main_board.sprite_buffer, main_board.sprite_ram, sizeof main_board.sprite_buffer);
  video_compose_frame(video_state.pens);
  // Screen y s puts row 0's bottom line on picture row 239 - s.
  auto pen_at = [&](int column, int screen_y_above_bottom) { return video_state.pens[239 - screen_y_above_bottom][column]; };
  for (int col = 0; col < 2; col++)
    for (int row = 0; row < 2; row++) {
      const int code = col == 0 ? (row == 0 ? 0x21 : 0x23) : (row == 0 ? 0x24 : 0x25);
      for (int dy = 0; dy < 16; dy++)
        for (int dx = 0; dx < 16; dx++)
          ASSERT_EQ(pen_at(0x40 + 16 * col + dx, 0x40 + 16 * row + dy), 0x50 + (code & 0x0F)) << col << "," << row;
    }
  // The player shows only where the block leaves it.
  EXPECT_EQ(pen_at(0x58, 0x58), 0x55);
  EXPECT_EQ(pen_at(0x60, 0x58), 0x6E);
  EXPECT_EQ(pen_at(0x58, 0x60), 0x6E);
  EXPECT_EQ(pen_at(0x67, 0x67), 0x6E);
  EXPECT_NE(pen_at(0x68, 0x58), 0x6E);
  EXPECT_NE(pen_at(0x58, 0x68), 0x6E);
  EXPECT_NE(pen_at(0x3F, 0x40), 0x51);
  EXPECT_NE(pen_at(0x40, 0x3F), 0x51);
}

// --- The collision schedule and the hit checks

class Collisions : public ObjectsF000 {
 protected:
  void SetUp() override {
    ObjectsF000::SetUp();
    if (HasFatalFailure()) return;
    clear_watches();
    reset_sound_queue();
    for (uint16_t a = ram::player_object; a < ram::pool_a; a++) set_ram8(a, 0);
    for (uint16_t a = ram::pool_a; a < ram::pool_a_stack; a++) set_ram8(a, 0);
    set_ram8(ram::state_byte_00ad, 0);
    set_ram8(ram::player_dead, 0);
    set_ram8(ram::lives, 3);
    set_ram16(ram::player_y, 0x0100);
    set_ram16(ram::scroll_world_y, 0x0000);
  }
  void put_active(uint16_t x, uint16_t px, uint16_t py, uint8_t kind = 0) {
    set_ram8(uint16_t(x - 16), 1);
    set_ram8(uint16_t(x - 15), 1);
    set_ram8(uint16_t(x + 5), kind);
    set_position(x, px, py);
  }
};

// Even frames: the player against pool_a and the weapons against pool_b; odd
// frames: the weapons and the player against pool_c, then the fall.
TEST_F(Collisions, FrameParitySplitsTheChecks) {
  struct Case {
    uint8_t frame_low;
    std::vector<std::string> calls;
    bool pool_b_checked, fall_checked;
  };
  const Case cases[] = {{0x00, {"player_hit_by_pool_a"}, true, false},
                        {0x01, {"weapon_hits_on_pool_c", "player_hit_by_pool_c"}, false, true},
                        {0xFE, {"player_hit_by_pool_a"}, true, false},
                        {0xFF, {"weapon_hits_on_pool_c", "player_hit_by_pool_c"}, false, true}};
  for (const Case& c : cases) {
    SetUp();
    watch_routine(CHECK_PLAYER_HIT_BY_POOL_A, "player_hit_by_pool_a");
    watch_routine(CHECK_WEAPON_HITS_ON_POOL_C, "weapon_hits_on_pool_c");
    watch_routine(CHECK_PLAYER_HIT_BY_POOL_C, "player_hit_by_pool_c");
    set_ram8(ram::frame_counter + 1, c.frame_low);
    put_active(pool_b(0), 0x0200, 0x0100, 1);
    set_ram8(uint16_t(pool_b(0) + 10), 5);
    put_active(weapon(0), 0x0200, 0x0100);
    set_ram16(ram::player_y, 0x0010);  // within 32 pixels above the bottom edge
    run(RUN_COLLISION_CHECKS);
    EXPECT_EQ(calls(), c.calls) << int(c.frame_low);
    // The fall caught: the music changes to tune 0x31.
    EXPECT_EQ(queued_sounds(), c.fall_checked ? (std::vector<uint8_t>{0x3F, 0x00, 0x31}) : std::vector<uint8_t>{})
        << int(c.frame_low);
    EXPECT_EQ(ram8(uint16_t(weapon(0) - 16)), c.pool_b_checked ? 2 : 1) << int(c.frame_low);
    EXPECT_EQ(ram8(ram::player_dead), c.fall_checked ? 1 : 0) << int(c.frame_low);
  }
}

// The post-hit timer counts down first; when it ends the player shows its
// animation's frame again.
TEST_F(Collisions, PostHitTimerEnds) {
  for (uint8_t timer : {0, 1, 2}) {
    SetUp();
    set_ram8(ram::frame_counter + 1, 0);
    set_ram8(ram::state_byte_00ad, timer);
    set_ram16(PLAYER, 0x1234);
    set_ram16(PLAYER + 3, 0x5678);
    run(RUN_COLLISION_CHECKS);
    EXPECT_EQ(ram8(ram::state_byte_00ad), timer ? timer - 1 : 0);
    EXPECT_EQ(ram16(PLAYER + 3), timer == 1 ? 0x1234 : 0x5678) << int(timer);
  }
}

// Two weapons on a pool_b object with one hit left: the first ends it and
// starts spawn slot 7 at its place, the second is still spent on it.
TEST_F(Collisions, WeaponsOnPoolB) {
  set_ram8(ram::frame_counter + 1, 0);
  set_ram16(ram::player_y, 0x0100);
  const uint16_t kind1_box = 0xF67E + 8;
  const uint16_t reach = uint16_t(rom16(uint16_t(kind1_box + 2)) - rom16(kind1_box));  // farthest x difference that hits
  put_active(pool_b(3), 0x0300, 0x0180, 1);
  set_ram8(uint16_t(pool_b(3) + 10), 1);
  set_ram8(uint16_t(pool_b(3) - 12), 7);
  put_active(pool_b(4), 0x0400, 0x0180, 2);  // a kind the weapons pass by
  put_active(weapon(0), uint16_t(0x0300 - reach), 0x0180);
  put_active(weapon(1), 0x0400, 0x0180);
  put_active(weapon(2), uint16_t(0x0300 - reach - 1), 0x0180);  // one pixel out of reach
  put_active(weapon(3), 0x0300, 0x0180);
  run(RUN_COLLISION_CHECKS);
  for (int w : {0, 3}) {
    EXPECT_EQ(ram8(uint16_t(weapon(w) - 16)), 2) << w;
    EXPECT_EQ(ram16(uint16_t(weapon(w) - 13)), 0x0201) << w;
    EXPECT_EQ(ram8(uint16_t(weapon(w) - 11)), 0) << w;
  }
  for (int w : {1, 2}) EXPECT_EQ(ram8(uint16_t(weapon(w) - 16)), 1) << w;
  EXPECT_EQ(ram8(uint16_t(pool_b(3) + 10)), 0);
  EXPECT_EQ(ram8(uint16_t(pool_b(3) - 12)), 0);
  EXPECT_EQ(ram8(uint16_t(pool_b(3) - 16)), 1);
  EXPECT_EQ(ram16(SPAWN_SLOT_7 + 6), 0x0300);
  EXPECT_EQ(ram16(SPAWN_SLOT_7 + 8), 0x0180);
  EXPECT_EQ(ram16(SPAWN_SLOT_7 - 16), 0x0100);
  EXPECT_EQ(ram16(SPAWN_SLOT_7 - 13), 0x0000);
}

// A pool_c object's hit count c: each overlapping weapon counts it down and
// marks the object (its status shifted once more) unless the count has just
// reached 0; every overlapping weapon is spent. Count 0: nothing is tested.
TEST_F(Collisions, WeaponsOnPoolCByHitCount) {
  for (int weapons = 1; weapons <= 2; weapons++)
    for (uint8_t kind = 0; kind < 12; kind++) {
      SetUp();
      set_ram8(ram::weapon, 1);
      const uint8_t count = rom8(uint16_t(0xF3AE + 12 + kind));
      put_active(pool_c(2), 0x0500, 0x0100, kind);
      for (int w = 0; w < weapons; w++) put_active(weapon(w), 0x0500, 0x0100);
      run(CHECK_WEAPON_HITS_ON_POOL_C);
      int marks = 0;
      for (uint8_t left = count, w = 0; count && w < weapons; w++) marks += --left != 0;
      const std::string what = std::to_string(weapons) + " on kind " + std::to_string(kind);
      EXPECT_EQ(ram8(uint16_t(pool_c(2) - 16)), 1 << marks) << what;
      EXPECT_EQ(ram8(uint16_t(pool_c(2) - 13)), marks ? 2 : 0) << what;
      for (int w = 0; w < weapons; w++) {
        EXPECT_EQ(ram8(uint16_t(weapon(w) - 16)), count ? 2 : 1) << what;
        EXPECT_EQ(ram16(uint16_t(weapon(w) - 13)), count ? 0x0201 : 0) << what;
      }
    }
}

// The player checks: the lower record wins; a kind-0 pool_c object gives
// state 4 and leaves the player's status; nothing while the timer runs.
TEST_F(Collisions, PlayerHits) {
  set_ram8(uint16_t(PLAYER - 16), 1);
  set_position(PLAYER, 0x0100, 0x0100);
  put_active(pool_a(7), 0x0105, 0x0100);
  put_active(pool_a(8), 0x0100, 0x0100);
  run(CHECK_PLAYER_HIT_BY_POOL_A);
  EXPECT_EQ(ram8(uint16_t(PLAYER - 16)), 2);
  EXPECT_EQ(ram8(uint16_t(PLAYER - 13)), 3);
  EXPECT_EQ(ram16(0x00AE), 5);
  EXPECT_EQ(ram8(uint16_t(pool_a(7) - 16)), 1);

  for (uint8_t kind : {0, 4}) {
    SetUp();
    set_ram8(uint16_t(PLAYER - 16), 1);
    set_position(PLAYER, 0x0100, 0x0100);
    put_active(pool_c(1), 0x00FC, 0x0100, kind);
    run(CHECK_PLAYER_HIT_BY_POOL_C);
    EXPECT_EQ(ram8(uint16_t(PLAYER - 16)), kind ? 2 : 1);
    EXPECT_EQ(ram8(uint16_t(PLAYER - 13)), kind ? 3 : 4);
    EXPECT_EQ(ram16(0x00AE), 0xFFFC);
    EXPECT_EQ(ram8(uint16_t(pool_c(1) - 16)), 2);
    EXPECT_EQ(ram8(uint16_t(pool_c(1) - 13)), 2);
  }

  SetUp();
  set_ram8(ram::state_byte_00ad, 1);
  set_ram8(uint16_t(PLAYER - 16), 1);
  put_active(pool_c(0), 0, 0);
  put_active(pool_a(0), 0, 0);
  run(CHECK_PLAYER_HIT_BY_POOL_A);
  run(CHECK_PLAYER_HIT_BY_POOL_C);
  EXPECT_EQ(ram8(uint16_t(PLAYER - 16)), 1);
  EXPECT_EQ(ram8(uint16_t(pool_c(0) - 16)), 1);
}

// The fall: caught from 0 to 32 pixels above the bottom edge; the sound by
// lives, none when the player is already in its hit state.
TEST_F(Collisions, Fall) {
  struct Case {
    uint16_t height;
    uint8_t lives, timer, player_state;
    bool caught;
    std::vector<uint8_t> sounds;  // the music change: the tune stopped, then the last life's or another's
  };
  const Case cases[] = {{0x0020, 1, 0, 0, true, {0x3F, 0x00, 0x2F}},
                        {0x0000, 2, 0, 0, true, {0x3F, 0x00, 0x31}},
                        {0x0021, 2, 0, 0, false, {}},
                        {0xFFFF, 2, 0, 0, false, {}},
                        {0x0010, 2, 0, 3, true, {}},
                        {0x0010, 2, 5, 3, true, {0x3F, 0x00, 0x31}}};
  for (const Case& c : cases) {
    SetUp();
    set_ram16(ram::scroll_world_y, 0x0300);
    set_ram16(ram::player_y, uint16_t(0x0300 + c.height));
    set_ram8(ram::lives, c.lives);
    set_ram8(ram::state_byte_00ad, c.timer);
    set_ram8(uint16_t(PLAYER - 13), c.player_state);
    run(CHECK_PLAYER_FALL);
    EXPECT_EQ(ram8(ram::player_dead), c.caught ? 1 : 0) << c.height;
    EXPECT_EQ(queued_sounds(), c.sounds) << c.height;
    EXPECT_EQ(ram8(ram::state_byte_00ad), c.caught && !c.sounds.empty() ? 0 : c.timer) << c.height;
    EXPECT_EQ(ram8(ram::lives), c.lives);
  }
}

// --- pool_c

class PoolC : public ObjectsF000 {
 protected:
  void SetUp() override {
    ObjectsF000::SetUp();
    if (HasFatalFailure()) return;
    clear_watches();
    watch_routine(0x8CA4, "on_screen");
    watch_routine(0x8ECE, "start_animation");
    watch_routine(0x8ED7, "step_animation");
    watch_routine(0xA2A1, "move");
    watch_routine(0x8DC5, "despawn_if_off_screen");
    watch_routine(0x8B0A, "probe");
    watch_routine(0x8C9B, "free_pool_c_record");
    for (uint16_t a = ram::pool_c; a < ram::pool_a_stack; a++) set_ram8(a, 0);
    // The view over the records the tests place, so that they stay on screen.
    set_ram16(ram::scroll_world_x, 0x0100);
    set_ram16(ram::scroll_world_y, 0x0080);
    set_uniform_ground(*rom, 0);
  }
  void frame(uint8_t frame_low) {
    set_ram8(ram::frame_counter + 1, frame_low);
    run(UPDATE_POOL_C_OBJECTS);
  }
};

// Kind 1 of the fixture: started by its direction, then moved until it meets
// the background, set on its surface, removed and given back to the pool.
TEST_F(PoolC, ObjectLife) {
  const uint16_t x = pool_c(1);
  set_ram8(uint16_t(x - 16), 1);
  set_ram8(uint16_t(x + 5), 1);
  set_ram8(uint16_t(x - 2), 0);  // moving right
  const uint16_t velocities = rom16(uint16_t(0x5F11 + 2), 4), animations = rom16(uint16_t(0xFCA9 + 2));
  // Its y such that after two moves the probe point lies on the top row of a
  // background cell, where a ground height of 0xFE answers 2 pixels into the ground.
  const int32_t dy = int16_t(rom16(uint16_t(velocities + 2), 4));
  uint16_t y0 = 0x0100;
  while (probe_row(*rom, 0, uint16_t(((int32_t(y0) << 8) + 2 * dy) >> 8))) y0++;
  const uint16_t y_at_probe = uint16_t(((int32_t(y0) << 8) + 2 * dy) >> 8);
  set_position(x, 0x0200, y0);
  set_ram16(ram::pool_c_stack_ptr, ram::pool_c_stack);
  set_ram8(ram::pool_c_free, 4);

  frame(1);  // (1 + counter 5) AND 3 = 2: no on-screen refresh
  // Its animation by direction, the first entry shown at once.
  EXPECT_EQ(calls(), (std::vector<std::string>{"start_animation " + std::to_string(animations), "step_animation"}));
  EXPECT_EQ(ram16(uint16_t(x + 3)), rom16(animations));
  EXPECT_EQ(ram8(uint16_t(x - 1)), 0);
  EXPECT_EQ(ram16(uint16_t(x - 4)), velocities);
  EXPECT_EQ(ram8(uint16_t(x - 13)), 1);

  frame(3);  // (3 + 5) AND 3 = 0: refreshed first
  EXPECT_EQ(calls(), (std::vector<std::string>{"on_screen " + std::to_string(x), "on_screen " + std::to_string(x), "move",
                                               "despawn_if_off_screen", "probe"}));
  const int16_t dx = int16_t(rom16(velocities, 4));
  EXPECT_EQ(ram16(uint16_t(x - 10)) << 8 | ram8(uint16_t(x - 8)), uint32_t(0x020000 + dx));
  EXPECT_EQ(ram8(uint16_t(x - 13)), 1);

  set_uniform_ground(*rom, 0xFE);  // 2 pixels into the ground
  frame(4);
  EXPECT_EQ(calls(), (std::vector<std::string>{"on_screen " + std::to_string(x), "move", "despawn_if_off_screen", "probe"}));
  EXPECT_EQ(ram16(uint16_t(x - 7)), uint16_t(y_at_probe - 2));
  EXPECT_EQ(ram8(uint16_t(x - 13)), 3);
  EXPECT_EQ(ram16(uint16_t(x - 12)), 0x0000);

  frame(5);
  EXPECT_EQ(calls(), std::vector<std::string>{"free_pool_c_record"});
  EXPECT_EQ(ram16(uint16_t(x - 16)), 0x0000);
  EXPECT_EQ(ram8(uint16_t(x - 13)), 0);
  EXPECT_EQ(ram16(uint16_t(ram::pool_c_stack - 2)), x);
  EXPECT_EQ(ram8(ram::pool_c_free), 5);

  frame(6);
  EXPECT_TRUE(calls().empty());
}

// Each record refreshes its on-screen flag when the frame's low byte plus its
// counter (6 for the first record down to 1) is a multiple of 4; a hit record
// (status 2, state 2) keeps running: state 2 of the fixture moves it on to 3.
TEST_F(PoolC, OnScreenPhaseByPlace) {
  for (int n = 0; n < 6; n++) {
    set_ram8(uint16_t(pool_c(n) - 16), 2);
    set_ram8(uint16_t(pool_c(n) - 13), 2);
  }
  frame(0);
  EXPECT_EQ(calls(), std::vector<std::string>{"on_screen " + std::to_string(pool_c(2))});
  for (int n = 0; n < 6; n++) EXPECT_EQ(ram8(uint16_t(pool_c(n) - 13)), 3) << n;
  for (int n = 0; n < 6; n++) set_ram8(uint16_t(pool_c(n) - 13), 2);
  frame(2);
  EXPECT_EQ(calls(), (std::vector<std::string>{"on_screen " + std::to_string(pool_c(0)), "on_screen " + std::to_string(pool_c(4))}));
}

// Facing the player along the larger distance, ties across; the state stays.
TEST_F(PoolC, OrientByPlayerSide) {
  struct Case {
    int16_t dx, dy;  // object minus player
    uint8_t type, direction;
  };
  const Case cases[] = {{0, 0, 2, 2}, {-5, 3, 2, 0}, {5, -5, 2, 2}, {1, -6, 1, 3}, {-1, 6, 1, 1}, {0, -0x8000, 1, 3}};
  for (const Case& c : cases) {
    const uint16_t x = pool_c(0);
    set_ram16(ram::player_x, 0x4000);
    set_ram16(ram::player_y, 0x4000);
    set_position(x, uint16_t(0x4000 + c.dx), uint16_t(0x4000 + c.dy));
    set_ram8(uint16_t(x - 15), 1);
    set_ram8(uint16_t(x - 13), 0);
    set_ram8(uint16_t(x + 5), 2);  // the fixture's kind 2 orients
    m6809.x = x;
    run(0xFC28);
    EXPECT_EQ(ram8(uint16_t(x - 1)), c.type) << c.dx << "," << c.dy;
    EXPECT_EQ(ram8(uint16_t(x - 2)), c.direction) << c.dx << "," << c.dy;
    EXPECT_EQ(ram8(uint16_t(x - 15)), 0);
    EXPECT_EQ(ram8(uint16_t(x - 13)), 0);
  }
}

}  // namespace

}  // namespace tests::objects_f000_test
