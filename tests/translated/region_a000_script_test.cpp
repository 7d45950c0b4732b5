// The object routines of 0xA008-0xAFBF (the object script stepper, the homing
// flyer with its shot launcher, the point-placed object and the hovering wave
// object), run as translated on the fixture ROM set's tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/translated/object_helpers_support.h"

namespace tests::region_a000_script_test {

namespace {

constexpr uint16_t START_OBJECT_SCRIPT = 0x9FF1, STEP_OBJECT_SCRIPT = 0xA008;
constexpr uint16_t FLYER = 0xA716, MOVE_FLYER = 0xA7FF, UPDATE_FLYER = 0xA9C5;
constexpr uint16_t EMERGENCE = 0xA9E9, PASS = 0xAA49, TURN = 0xAAC0, EXIT = 0xAB4D;
constexpr uint16_t STEP_UP = 0xAB6E, STEP_DOWN = 0xAB83, DESPAWN_IF_FLAG_CLEAR = 0xB0D8;
constexpr uint16_t FIRE_SHOT = 0xAC88;
constexpr uint16_t PLACED_RELEASES = 0xAD1B, PLACED_STEPS = 0xAD48;
constexpr uint16_t HOVERING = 0xAE76, HOVER_UPDATE = 0xAEF1, HOVER_RELEASES = 0xAF91;

constexpr uint16_t AIM = 0x8E47;

class A000Script : public ObjectRecordFixture {
 protected:
  void SetUp() override {
    ObjectRecordFixture::SetUp();
    if (HasFatalFailure()) return;
    start({});
    run(BUILD_POOLS);
    clear_record();
    set_ram16(ram::scroll_world_x, 0);
    set_ram16(ram::scroll_world_y, 0);
    set_ram16(ram::player_x, 0x0080);
    set_ram16(ram::player_y, 0x0040);
    set_ram8(ram::effective_rank, 0);
  }
  // A velocity-table row {dx, dy} of the fixture.
  int16_t row_dx(uint16_t table, int row) { return int16_t(rom16(uint16_t(table + 4 * row))); }
  int16_t row_dy(uint16_t table, int row) { return int16_t(rom16(uint16_t(table + 4 * row + 2))); }
  static uint32_t pos24(int off) { return uint32_t(f16(off)) << 8 | f8(off + 2); }
};

// --- The object script stepper

// Each entry holds for its frame count counting the frame it was taken in;
// the end entry puts the object into state 1 and leaves the entry pointer.
TEST_F(A000Script, ScriptStepperTakesEachEntryForItsFramesThenEnds) {
  s8(-2, 0);
  s8(-13, 4);
  s8(-12, 5);
  s8(-11, 0);
  call(START_OBJECT_SCRIPT);
  uint16_t entry = rom16(0xA025);
  ASSERT_EQ(rom8(entry) & 0x80, 0);
  int entries = 0;
  while (!(rom8(entry) & 0x80)) {
    SCOPED_TRACE(entries);
    EXPECT_EQ(f8(-1), rom8(entry));
    EXPECT_EQ(f16(3), rom16(uint16_t(entry + 2)));
    EXPECT_EQ(f16(14), entry + 4);
    const int frames = rom8(uint16_t(entry + 1)) ? rom8(uint16_t(entry + 1)) : 256;
    for (int k = 1; k < frames; k++) {
      call(STEP_OBJECT_SCRIPT);
      ASSERT_EQ(f16(3), rom16(uint16_t(entry + 2)));
      ASSERT_EQ(f8(-13), 4);
    }
    entry = uint16_t(entry + 4);
    call(STEP_OBJECT_SCRIPT);
    entries++;
  }
  EXPECT_GE(entries, 2);
  EXPECT_EQ(f8(-13), 1);
  EXPECT_EQ(f8(-12), 0);
  EXPECT_EQ(f8(-11), 0);
  EXPECT_EQ(f16(14), entry);  // still the end entry
}

TEST_F(A000Script, ScriptEntryOfZeroFramesLasts256) {
  const uint16_t script = rom16(0xA025);
  s16(14, script);
  s8(13, 0);
  s8(-1, 0x55);
  for (int k = 1; k < 256; k++) {
    call(STEP_OBJECT_SCRIPT);
    ASSERT_EQ(f8(-1), 0x55) << k;
  }
  call(STEP_OBJECT_SCRIPT);
  EXPECT_EQ(f8(-1), rom8(script));
  EXPECT_EQ(f8(13), rom8(uint16_t(script + 1)));
}

// --- The homing flyer

// The three set-ups through the flyer's state tables: each faces the player
// by a signed compare, takes its script and travel table, and leaves state 1.
TEST_F(A000Script, FlyerSetUpsByVariant) {
  const struct {
    uint8_t variant;
    uint16_t x, player_x;
    uint16_t script;
    uint8_t direction, status, fast, fired;
    bool refreshes_flag;
  } cases[] = {
      {0, 0x0100, 0x0100, 0xA893, 0, 2, 0, 1, true},   // equal counts as left of the player
      {0, 0x0101, 0x0100, 0xA8A7, 1, 2, 0, 1, true},
      {0, 0x0100, 0x8000, 0xA8A7, 1, 2, 0, 1, true},   // 0x8000 is negative
      {1, 0x0100, 0x0200, 0xA8BB, 2, 1, 1, 1, false},  // keeps the status
      {2, 0x0050, 0x0100, 0xA839, 0, 2, 0, 0, false},
      {2, 0x0150, 0x0100, 0xA84D, 1, 2, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.variant) * 0x10000 + c.x);
    clear_record();
    s8(-16, 1);
    s8(-14, c.variant);
    s8(-1, 7);  // the spawner's type
    s16(-10, c.x);
    // In view by type 7's box only: 0x17 below the view.
    set_ram16(ram::scroll_world_x, uint16_t(c.x - 0x80));
    set_ram16(ram::scroll_world_y, 0x0100);
    s16(-7, 0x0100 - 0x17);
    s8(-15, 0x55);
    s8(2, 9);
    set_ram16(ram::player_x, c.player_x);
    set_ram16(ram::player_y, 0x1234);
    seed_random({{0x03, 0x0F}, {0x06, 0x1F}});  // the emergence shot entry 3; the countdown 0x40 + 6
    call(FLYER);
    EXPECT_EQ(f8(-16), c.status);
    EXPECT_EQ(f8(-13), 1);
    EXPECT_EQ(f8(-12), 0);
    EXPECT_EQ(f8(-11), 0);
    EXPECT_EQ(f8(28), c.variant);
    EXPECT_EQ(f8(-1), 0);
    EXPECT_EQ(f16(-4), 0xA8ED);
    EXPECT_EQ(f8(21), 4);
    EXPECT_EQ(f8(11), 2);
    EXPECT_EQ(f16(19), 0x1234);
    EXPECT_EQ(f8(-2), c.direction);
    EXPECT_EQ(f16(0), c.script);
    EXPECT_EQ(f16(3), c.script);
    EXPECT_EQ(f8(2), 0);
    EXPECT_EQ(f16(25), c.variant == 1 ? 0xA945 : 0xA905);
    EXPECT_EQ(f8(27), c.fast);
    EXPECT_EQ(f8(12), c.fired);
    if (c.variant == 2) {
      EXPECT_EQ(f8(15), rom8(0xABBD + 3));
      EXPECT_EQ(f8(14), 0x46);
      EXPECT_EQ(f8(13), 0);
    }
    // The on-screen flag is refreshed first, with the spawner's type.
    EXPECT_EQ(f8(-15), c.refreshes_flag ? 1 : 0x55);
  }
}

// Sound 0x0B at the record's phase; the sub-state routine through the call
// table; the first variant despawned once off screen, the others not.
TEST_F(A000Script, UpdateFlyerSoundAndDespawnCheck) {
  const struct {
    uint8_t frame, variant, flag;
    bool sound, despawned;
  } cases[] = {{0xDF, 0, 1, true, false}, {0xE0, 0, 1, false, false}, {0x1F, 0, 0, true, true},
               {0x20, 1, 0, false, false}, {0x20, 0, 0, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    s8(-13, 1);
    s8(-12, 2);  // the turn
    s8(-11, 0);
    s8(17, 0);
    s8(16, 0);
    s8(28, c.variant);
    s8(-15, c.flag);
    s16(25, 0xA905);
    set_ram8(ram::scratch_e0, 0x21);
    set_ram8(ram::frame_counter + 1, c.frame);
    call(UPDATE_FLYER);
    EXPECT_EQ(sound_requests(0x0B), c.sound ? 1 : 0);
    EXPECT_EQ(f8(16), 2);  // begin_flyer_turn ran
    EXPECT_EQ(f8(-11), c.despawned ? 0 : 1);
    EXPECT_EQ(f8(-13), c.despawned ? 3 : 1);
  }
}

TEST_F(A000Script, MoveFlyerFloorAndLeaving) {
  const struct {
    uint16_t y, x, player_x;
    uint8_t variant;
    uint16_t want_y;
    bool leaves;
  } cases[] = {{53, 0x0100, 0x0200, 1, 54, false},     {54, 0x0100, 0x0200, 1, 54, false},
               {60, 0x11ED, 0x11EE, 0, 60, true},      {60, 0x11ED, 0x11ED, 0, 60, false},
               {60, 0x11EC, 0x11EE, 0, 60, false},     {60, 0x11ED, 0x11EE, 1, 60, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(uint32_t(c.y) << 16 | c.x);
    for (uint16_t a = 0x1800; a < 0x1804; a++) set_ram8(a, 0);  // a velocity row of zeros
    s16(-4, 0x1800);
    s8(-2, 0);
    s16(-10, c.x);
    s16(-7, c.y);
    s8(-5, 0x77);
    s8(28, c.variant);
    s8(11, 2);
    s8(-12, 1);
    s8(-11, 2);
    set_ram16(ram::player_x, c.player_x);
    call(MOVE_FLYER);
    EXPECT_EQ(f16(-7), c.want_y);
    EXPECT_EQ(f8(-5), 0x77);
    EXPECT_EQ(f8(-12), c.leaves ? 3 : 1);
    EXPECT_EQ(f8(-11), c.leaves ? 0 : 2);
    EXPECT_EQ(f8(11), c.leaves ? 0 : 2);
  }
}

// The emergence: a random timer of 80-111 frames, the first table for 32
// frames and then the second with status 1, a shot requested four frames
// before the end when the selector is 0, no move on the last frame.
TEST_F(A000Script, FlyerEmergence) {
  for (uint8_t selector : {0, 1}) {
    SCOPED_TRACE(selector);
    clear_record();
    s8(-16, 2);
    s8(-13, 1);
    s16(-4, 0xA8ED);
    s8(-2, 0);
    s16(-10, 0x0080);
    s16(-7, 0x0040);
    s8(15, selector);
    s8(14, 100);  // the shot countdown
    s8(12, 1);    // fired already: the countdown does not fire
    s16(0, 0xA839);
    seed_random({0x2A});  // timer 0x0A + 0x50 = 90
    int frames = 0;
    while (f8(-12) == 0 && frames < 200) {
      const uint32_t x = pos24(-10), y = pos24(-7);
      const uint16_t table = f16(-4);
      call(EMERGENCE);
      frames++;
      if (frames == 1) {
        EXPECT_EQ(f8(24), 90);
        EXPECT_EQ(f8(-11), 1);
      }
      if (f8(-12) != 0) {
        EXPECT_EQ(pos24(-10), x);  // no move on the last frame
        break;
      }
      EXPECT_EQ(table, frames <= 32 ? 0xA8ED : 0xA8F9);
      EXPECT_EQ(int32_t(pos24(-10) - x), row_dx(f16(-4), 0)) << frames;
      EXPECT_EQ(int32_t(pos24(-7) - y), row_dy(f16(-4), 0)) << frames;
      EXPECT_EQ(f8(-16), frames < 32 ? 2 : 1) << frames;
      if (frames == 86) {  // the timer found at 5
        EXPECT_EQ(f8(6), 4);
        EXPECT_EQ(f8(13), selector == 0 ? 1 : 0);
        EXPECT_EQ(f8(14), selector == 0 ? 99 : 100);
      }
    }
    EXPECT_EQ(frames, 90);
    EXPECT_EQ(f8(-12), 1);
    EXPECT_EQ(f8(-11), 0);
  }
}

// Aiming works on the low bytes of the heights: the step period, then the
// aim record by the aim's compass code, or a level record by the player's side.
TEST_F(A000Script, FlyerPassAimsByHeightDifference) {
  const struct {
    uint8_t y_low, player_y_low, fast;
    uint8_t period;
    bool level;
  } cases[] = {{0x20, 0x10, 0, 4, false}, {0x20, 0x10, 1, 2, false}, {0x10, 0x20, 0, 6, false},
               {0x10, 0x20, 1, 3, false}, {0x05, 0xFB, 0, 5, true},  {0x13, 0x10, 0, 5, true},
               {0x17, 0x10, 1, 5, true}};
  for (const auto& c : cases) {
    for (uint8_t fired : {0, 1}) {
      SCOPED_TRACE(c.y_low * 0x100 + c.player_y_low + fired * 0x10000);
      clear_record();
      s8(-12, 1);
      s8(21, 3);
      s8(27, c.fast);
      s8(12, fired);
      s16(-10, 0x0100);
      s16(-7, uint16_t(0x0100 | c.y_low));
      set_ram16(ram::player_x, 0x0020);  // far left: no quick period, the left record
      set_ram16(ram::player_y, uint16_t(0x0000 | c.player_y_low));
      set_ram8(ram::effective_rank, 0x25);  // rank index 2
      seed_random({0xFF});
      call(AIM);
      const uint8_t aim_code = uint8_t(m6809.b);
      call(PASS);
      EXPECT_EQ(f8(21), 2);
      EXPECT_EQ(f8(6), uint8_t(rom8(0xABB9 + 2) + 0x2F));
      EXPECT_EQ(f16(-4), 0xA985);
      EXPECT_EQ(f16(19), c.player_y_low);
      EXPECT_EQ(f8(7), c.period);
      EXPECT_EQ(f8(8), c.period);
      const uint16_t record = c.level ? 0xAC55 : rom16(uint16_t(0xAC26 + 2 * aim_code));
      EXPECT_EQ(f8(11), rom8(record));
      EXPECT_EQ(f8(-2), rom8(uint16_t(record + 1)));
      EXPECT_EQ(f8(18), rom8(uint16_t(record + 2)));
      EXPECT_EQ(f16(0), fired ? 0xA8BB : 0xA861);  // the pass's own script
      EXPECT_EQ(f8(-11), 1);
    }
  }
}

// The aim's own animation (kept by the second leg) and the quick period near
// the player; the pass after the third ends the passes.
TEST_F(A000Script, FlyerSecondLegAnimationAndQuickPeriod) {
  const struct {
    uint16_t x, player_x, y, player_y;
    uint8_t period;
  } cases[] = {{0x0100, 0x0100 + 30, 0x0150, 0x0140, 10}, {0x0100, 0x0100 - 30, 0x0150, 0x0140, 10},
               {0x0100, 0x0100 + 31, 0x0150, 0x0140, 4},  {0x0100, 0x0100, 0x0150, 0x0150, 10},
               {0x0100, 0x0100, 0x0150, 0x0151, 2},       // above the flyer: 0x50 - 0x51 borrows, 11 / 4
               {0x0010, 0x0010, 0x0150, 0x0140, 4}};      // player_x below 30: no x passes
  for (const auto& c : cases) {
    for (uint8_t fired : {0, 1}) {
      SCOPED_TRACE(c.player_x * 0x100 + fired);
      clear_record();
      s8(-12, 1);
      s8(-11, 2);
      s8(12, fired);
      s16(-10, c.x);
      s16(-7, c.y);
      set_ram16(ram::player_x, c.player_x);
      set_ram16(ram::player_y, c.player_y);
      seed_random({0x05});
      call(AIM);
      const uint8_t aim_code = uint8_t(m6809.b);
      call(PASS);
      const uint16_t record =
          c.y == c.player_y ? (c.player_x < c.x ? 0xAC55 : 0xAC52) : rom16(uint16_t(0xAC26 + 2 * aim_code));
      const uint8_t mode = rom8(record);
      EXPECT_EQ(f8(6), 0x55);
      EXPECT_EQ(f8(7), c.period);
      EXPECT_EQ(f16(0), rom16(uint16_t(0xA829 + 2 * (mode + (fired ? 4 : 0)))));
      EXPECT_EQ(f8(-11), 3);
    }
  }
  // Pass counter 1: the passes are over, the flyer leaves.
  s8(-11, 0);
  s8(21, 1);
  call(PASS);
  EXPECT_EQ(f8(-12), 3);
  EXPECT_EQ(f8(-11), 0);
}

// The legs: the timer runs down while the turn mode steers; at its end the
// first leg takes the travel table and the second starts the next pass.
TEST_F(A000Script, FlyerLegsSteerAndEnd) {
  for (uint8_t leg : {1, 3}) {
    SCOPED_TRACE(leg);
    clear_record();
    s8(-12, 1);
    s8(-11, leg);
    s8(6, 3);
    s8(11, 0);  // steps the direction up
    s8(7, 1);
    s8(8, 2);
    s8(-2, 5);
    s8(18, 7);
    s16(-4, 0xA985);
    s16(25, 0xA905);
    s16(-10, 0x0100);
    s16(-7, 0x0080);
    s8(12, 1);  // fired already
    s8(14, 2);
    s16(0, 0xA861);
    s8(28, 1);
    call(PASS);  // counter 1 -> 0: one step up, then the move in direction 6
    EXPECT_EQ(f8(-2), 6);
    EXPECT_EQ(f8(7), 2);
    EXPECT_EQ(f8(14), 1);
    EXPECT_EQ(f8(6), 2);
    EXPECT_EQ(f16(-10), uint16_t(0x0100 + (row_dx(0xA985, 6) >> 8)));
    const uint32_t x = pos24(-10);
    call(PASS);
    EXPECT_EQ(f8(-2), 6);  // counter 2 -> 1
    EXPECT_EQ(f8(13), 1);  // the countdown reached 0
    call(PASS);            // the timer ends: no move
    EXPECT_EQ(pos24(-10), x + uint32_t(int32_t(row_dx(0xA985, 6))));
    EXPECT_EQ(f8(-11), leg == 1 ? 2 : 0);
    EXPECT_EQ(f16(-4), leg == 1 ? 0xA905 : 0xA985);
  }
}

// After the shot: the turn's start by the shot's direction, stepping to its
// end value; the frame the turn ends has no move.
TEST_F(A000Script, FlyerTurnsAfterTheShot) {
  const struct {
    uint8_t selector;
    uint16_t script;
    uint8_t start, step, end;
    int frames;  // calls until the turn ends
  } cases[] = {{0, 0xA899, 15, 1, 8, 16}, {1, 0xA8AD, 9, 2, 15, 8}, {2, 0xA8BB, 12, 3, 4, 4}, {7, 0xA8BB, 12, 3, 4, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selector);
    clear_record();
    s8(-12, 2);
    s8(-11, 0);
    s8(17, c.selector);
    s16(25, 0xA905);
    s8(2, 6);
    s16(-10, 0x0100);
    s16(-7, 0x0080);
    s8(28, 1);
    call(TURN);
    EXPECT_EQ(f16(-4), 0xA905);
    EXPECT_EQ(f8(16), 2);
    EXPECT_EQ(f8(-2), c.start);
    EXPECT_EQ(f8(-11), c.step);
    EXPECT_EQ(f16(0), c.script);
    EXPECT_EQ(f16(3), c.script);
    EXPECT_EQ(f8(2), 6);  // the frame timer is kept
    int calls = 0;
    while (f8(-12) == 2 && calls < 40) {
      const uint32_t x = pos24(-10), y = pos24(-7);
      const uint8_t before = f8(-2);
      call(TURN);
      calls++;
      const bool moved = pos24(-10) != x || pos24(-7) != y;
      EXPECT_EQ(moved, f8(-12) == 2) << calls;
      if (f8(-12) != 2) {
        EXPECT_EQ(before, c.end);
      }
    }
    EXPECT_EQ(calls, c.frames);
    EXPECT_EQ(f8(-12), 1);
    EXPECT_EQ(f8(-11), 0);
  }
}

TEST_F(A000Script, FlyerExitAndDirectionSteppers) {
  s8(-12, 3);
  s8(-11, 0);
  s8(11, 2);
  s16(25, 0xA945);
  call(EXIT);
  EXPECT_EQ(f8(-2), rom8(0xAB6A + 2));
  EXPECT_EQ(f16(-4), 0xA945);
  EXPECT_EQ(f8(-11), 1);

  // Wrapping both ways; at the target the counter stays 0 and then wraps.
  const struct {
    uint16_t entry;
    uint8_t direction, target, after;
  } cases[] = {{STEP_UP, 15, 3, 0}, {STEP_DOWN, 0, 3, 15}, {STEP_UP, 3, 3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry + c.direction);
    s8(-2, c.direction);
    s8(18, c.target);
    s8(7, 1);
    s8(8, 3);
    m6809.x = OBJ;
    run(c.entry);
    EXPECT_EQ(f8(-2), c.after);
    EXPECT_EQ(f8(7), c.after == c.direction ? 0 : 3);
    run(c.entry);
    EXPECT_EQ(f8(7), c.after == c.direction ? 255 : 2);
  }
  // The despawn test shared with the emerger.
  s8(-15, 0);
  s8(-13, 1);
  s8(-12, 2);
  s8(-11, 1);
  call(DESPAWN_IF_FLAG_CLEAR);
  EXPECT_EQ(f8(-13), 3);
  EXPECT_EQ(f8(-12), 0);
  EXPECT_EQ(f8(-11), 0);
}

// --- The shot launcher

TEST_F(A000Script, LauncherFiresFromItsTwoWindows) {
  const uint16_t OX = 0x0200, OY = 0x0100;
  const struct {
    uint16_t px, py;
    int direction;  // -1: no shot
  } cases[] = {
      {OX + 51, OY, 0},       {OX - 51, OY, 1},       {OX + 51, OY - 16, 0},  {OX + 50, OY, -1},
      {OX - 50, OY, -1},      {OX + 51, OY + 1, -1},  {OX + 51, OY - 17, -1}, {OX + 5, OY - 61, 2},
      {OX - 5, OY - 61, 2},   {OX + 6, OY - 61, -1},  {OX, OY - 60, -1},      {0x0020, OY, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(uint32_t(c.px) << 16 | c.py);
    run(BUILD_POOLS);
    clear_record();
    s16(-10, OX);
    s16(-7, OY);
    s8(13, 1);
    s8(-12, 1);
    s8(-11, 3);
    set_ram16(ram::player_x, c.px);
    set_ram16(ram::player_y, c.py);
    set_ram8(ram::effective_rank, 0x2A);
    const uint8_t free_before = ram8(ram::pool_c_free);
    call(FIRE_SHOT);
    if (c.direction < 0) {
      EXPECT_EQ(ram8(ram::pool_c_free), free_before);
      EXPECT_EQ(f8(12), 0);
      EXPECT_EQ(f8(-12), 1);
      continue;
    }
    ASSERT_EQ(ram8(ram::pool_c_free), free_before - 1);
    const uint16_t y = uint16_t(m6809.y);
    EXPECT_EQ(ram8(uint16_t(y - 2)), c.direction);
    EXPECT_EQ(ram8(uint16_t(y - 16)), 1);
    EXPECT_EQ(ram8(uint16_t(y - 15)), 0);
    EXPECT_EQ(ram8(uint16_t(y - 13)), 0);
    EXPECT_EQ(ram8(uint16_t(y - 12)), 0);
    EXPECT_EQ(ram8(uint16_t(y - 11)), 0);
    EXPECT_EQ(ram16(uint16_t(y - 10)), OX);
    EXPECT_EQ(ram16(uint16_t(y - 7)), OY - 10);
    EXPECT_EQ(ram8(uint16_t(y + 5)), 8);
    EXPECT_EQ(ram8(uint16_t(y + 6)), 2);
    EXPECT_EQ(f8(12), 1);
    EXPECT_EQ(f8(17), c.direction);
    EXPECT_EQ(f8(-12), 2);
    EXPECT_EQ(f8(-11), 0);
    EXPECT_EQ(f8(13), 1);  // the request stays
  }
  // No request, or no free pool_c record: nothing.
  for (int k = 0; k < 2; k++) {
    run(BUILD_POOLS);
    s8(13, k == 0 ? 0 : 1);
    s8(12, 0);
    if (k == 1) set_ram8(ram::pool_c_free, 0);
    set_ram16(ram::player_x, OX + 60);
    set_ram16(ram::player_y, OY);
    call(FIRE_SHOT);
    EXPECT_EQ(f8(12), 0);
  }
}

// --- The point-placed object

// Set-ups in turn walk the lists forward and backward; each call tests one
// point; the first visible point that is not the last placement places it.
TEST_F(A000Script, PointPlacedObjectWalksItsLists) {
  const uint16_t list = rom16(0xADF3);
  const uint8_t n = rom8(list);
  ASSERT_GE(n, 3);
  auto point_x = [&](int p) { return rom16(uint16_t(list + 1 + 4 * p)); };
  auto point_y = [&](int p) { return rom16(uint16_t(list + 3 + 4 * p)); };
  // The view shows points 1 and 2 only.
  const uint16_t sx = uint16_t(point_x(0) + 1);
  set_ram16(ram::scroll_world_x, sx);
  set_ram16(ram::scroll_world_y, uint16_t(point_y(1) - 32));
  ASSERT_LE(point_x(1), sx + 256);
  ASSERT_LE(point_x(2), sx + 256);
  ASSERT_GT(point_x(3), sx + 256);
  for (int p = 0; p < n; p++) ASSERT_LE(point_y(p), point_y(1) - 32 + 224);
  ASSERT_GE(point_y(2), point_y(1));
  set_ram16(ram::last_point_x, 0);
  set_ram16(ram::last_point_y, 0);
  // Forward: point 0 is out of view. Forward again: point 1 was the last
  // placement. Backward from the last point: 2 was the last placement.
  const struct {
    uint8_t toggle;
    int first, placed, calls;
  } walks[] = {{1, 0, 1, 2}, {1, 0, 2, 3}, {0, n - 1, 1, n - 1}};
  for (const auto& w : walks) {
    SCOPED_TRACE(w.toggle * 100 + w.placed);
    set_ram8(ram::point_walk_toggle, uint8_t(w.toggle ^ 1));
    clear_record();
    s16(-10, 0x1234);
    s16(-7, 0x5678);
    call(PLACED_STEPS);
    EXPECT_EQ(ram8(ram::point_walk_toggle), w.toggle);
    EXPECT_EQ(f8(6), w.toggle);
    EXPECT_EQ(f16(3), 0xA4AB);
    EXPECT_EQ(f16(-10), 0x0034);
    EXPECT_EQ(f16(-7), 0x0078);
    EXPECT_EQ(f8(7), 9);
    EXPECT_EQ(f8(-11), 1);
    EXPECT_EQ(f16(8), 0xADF5);
    EXPECT_EQ(f8(10), n);
    EXPECT_EQ(f16(11), list + 1 + 4 * w.first);
    int calls = 0;
    while (f8(-12) == 0 && calls < 20) {
      call(PLACED_STEPS);
      calls++;
    }
    EXPECT_EQ(calls, w.calls);
    EXPECT_EQ(f8(-12), 1);
    EXPECT_EQ(f16(-10), point_x(w.placed));
    EXPECT_EQ(f16(-7), point_y(w.placed));
    EXPECT_EQ(ram16(ram::last_point_x), point_x(w.placed));
    EXPECT_EQ(ram16(ram::last_point_y), point_y(w.placed));
  }
}

TEST_F(A000Script, PointPlacedBoundsAndExhaustedLists) {
  const struct {
    uint16_t sx, sy, px, py;
    bool usable;
  } cases[] = {{0x0100, 0x0000, 0x0100, 0x0080, true},  {0x0100, 0x0000, 0x0200, 0x0080, true},
               {0x0100, 0x0000, 0x00FF, 0x0080, false}, {0x0100, 0x0000, 0x0201, 0x0080, false},
               {0x0100, 0x0000, 0x0150, 0x0020, true},  {0x0100, 0x0000, 0x0150, 0x001F, false},
               {0x0100, 0x0000, 0x0150, 0x00E0, true},  {0x0100, 0x0000, 0x0150, 0x00E1, false},
               {0xFF80, 0x0000, 0xFFA0, 0x0080, false}};  // the upper x bound wraps
  for (const auto& c : cases) {
    SCOPED_TRACE(uint32_t(c.px) << 16 | c.py);
    // A point list in RAM (the routine reads the list through X+11).
    const uint16_t point = 0x1800;
    set_ram16(point, c.px);
    set_ram16(uint16_t(point + 2), c.py);
    s16(11, point);
    s8(6, 1);
    s8(10, 2);
    s8(-12, 0);
    s8(-11, 1);
    set_ram16(ram::scroll_world_x, c.sx);
    set_ram16(ram::scroll_world_y, c.sy);
    set_ram16(ram::last_point_x, c.px);
    set_ram16(ram::last_point_y, uint16_t(c.py + 1));  // equal in x only: still taken
    call(PLACED_STEPS);
    EXPECT_EQ(f8(-12), c.usable ? 1 : 0);
    EXPECT_EQ(f16(11), c.usable ? point : point + 4);
  }
  // Nothing in view: nine lists are walked one point a call, then the
  // object despawns with the tenth word read.
  set_ram16(ram::scroll_world_x, 0xF000);
  set_ram16(ram::scroll_world_y, 0);
  clear_record();
  s8(-11, 0);
  call(PLACED_STEPS);
  int calls = 0;
  int points = 0;
  for (int w = 0; w < 9; w++) points += rom8(rom16(uint16_t(0xADF3 + 2 * w)));
  while (f8(-13) == 0 && calls < 200) {
    call(PLACED_STEPS);
    calls++;
  }
  EXPECT_EQ(calls, points);
  EXPECT_EQ(f8(-13), 3);
  EXPECT_EQ(f8(-12), 0);
  EXPECT_EQ(f8(-11), 1);
  EXPECT_EQ(f16(8), 0xADF3 + 20);
}

TEST_F(A000Script, PointPlacedReleases) {
  // Through the release table: 0 frees, 1 sounds and restarts, 2 despawns.
  s8(5, 13);
  set_ram8(ram::area_rank_params + 13, 4);
  s8(-16, 1);
  s8(-15, 1);
  s8(-13, 3);
  s8(-12, 0);
  s8(-11, 6);
  const uint8_t free_before = ram8(ram::pool_a_free);
  m6809.b = 0;
  call(PLACED_RELEASES);
  EXPECT_EQ(ram8(ram::area_rank_params + 13), 5);
  EXPECT_EQ(f8(-16), 0);
  EXPECT_EQ(f8(-15), 0);
  EXPECT_EQ(f8(-13), 0);
  EXPECT_EQ(f8(-12), 0);
  EXPECT_EQ(f8(-11), 6);
  EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
  EXPECT_EQ(last_freed_pool_a(), OBJ);
  EXPECT_TRUE(sounds_queued_this_run().empty());
  m6809.b = 1;
  call(PLACED_RELEASES);
  EXPECT_EQ(sounds_queued_this_run(), (std::vector<uint8_t>{0x14, 0xFF}));
  EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
  EXPECT_EQ(f8(-12), 1);
  EXPECT_EQ(f8(-11), 0);
  m6809.b = 2;
  call(PLACED_RELEASES);
  EXPECT_EQ(f8(-13), 3);
  EXPECT_EQ(f8(-12), 0);
  EXPECT_EQ(f8(-11), 0);
}

// --- The hovering wave object

TEST_F(A000Script, HoveringObjectRidesTheWave) {
  for (uint8_t random : {0x02, 0x03}) {
    SCOPED_TRACE(random);
    for (uint16_t a = uint16_t(OBJ - 16); a < OBJ + 32; a++) set_ram8(a, 0xEE);
    s8(-13, 0);
    s8(-12, 1);  // placed: on to the hover's set-up
    s8(-16, 1);
    s16(-10, 0x0100);
    s16(-7, 0x0080);
    s8(-5, 0);
    set_ram8(ram::effective_rank, 0x35);  // rank level 3
    set_ram16(ram::player_x, 0x00F0);
    call(HOVERING);
    EXPECT_EQ(f8(-13), 1);
    EXPECT_EQ(f8(-12), 0);
    EXPECT_EQ(f8(-11), 0);
    EXPECT_EQ(f8(-1), 1);
    EXPECT_EQ(f8(-2), 0);
    EXPECT_EQ(f16(-4), rom16(0xAEC9 + 6));
    for (int k = 6; k < 12; k++) EXPECT_EQ(f8(k), 0) << k;
    EXPECT_EQ(f16(3), rom16(0xAEB1));
    // The wave's start: up first with bit 0 set, down first without.
    seed_random({random});
    set_ram8(ram::frame_counter + 1, 0);
    call(HOVERING);
    EXPECT_EQ(f8(6), 50);
    EXPECT_EQ(f16(7), 0x0080);
    EXPECT_EQ(f8(-16), 0x81);
    const bool up = random & 1;
    EXPECT_EQ(f8(-12), up ? 1 : 2);
    EXPECT_EQ(f8(-2), up ? 0 : 1);
    EXPECT_EQ(f16(3), rom16(uint16_t(0xAEB1 + 2 * f8(-2))));
    // A half-wave: 43 calls, y = base +/- 50 x (2 t AND 0xFF) / 256; the
    // status turns 1 in the first frame x is below player_x.
    const int sub = f8(-12);
    const int16_t dx = row_dx(f16(-4), f8(-2));
    for (int k = 0; k < 43; k++) {
      SCOPED_TRACE(k);
      set_ram8(ram::frame_counter + 1, uint8_t(k + 1));
      call(HOVERING);
      const uint8_t t = rom8(uint16_t(0x4140 + 6 * k), 4);
      const uint16_t offset = uint16_t(50 * uint8_t(t * 2) >> 8);
      EXPECT_EQ(f16(10), offset);
      EXPECT_EQ(f16(-7), sub == 1 ? 0x0080 + offset : 0x0080 - offset);
      EXPECT_EQ(main_board.rom_bank, 4);
      EXPECT_EQ(f8(-16), f16(-10) < 0x00F0 ? 1 : 0x81);
      if (k < 42) {
        EXPECT_EQ(f8(9), 6 * (k + 1));
        EXPECT_EQ(f8(-12), sub);
      }
    }
    EXPECT_EQ(f8(9), 0);
    EXPECT_EQ(f8(-12), sub == 1 ? 2 : 1);
    EXPECT_EQ(f8(-2), sub == 1 ? 1 : 0);
    EXPECT_EQ(f16(3), rom16(uint16_t(0xAEB1 + 2 * f8(-2))));
    EXPECT_LT(dx, 0);
    EXPECT_EQ(f8(-16), 1);  // drifted past the player
  }
}

// Sound 0x1F once in 32 frames instead of the off-screen test; the releases.
TEST_F(A000Script, HoveringSoundDespawnAndReleases) {
  const struct {
    uint8_t frame;
    bool sound;
  } cases[] = {{31, true}, {63, true}, {32, false}, {30, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    s8(-13, 1);
    s8(-12, 1);
    s16(-4, 0xAED1);
    s8(-2, 0);
    s16(-10, 0x0800);  // far outside the view
    s16(-7, 0x0080);
    s16(7, 0x0080);
    s8(6, 50);
    s8(9, 0);
    set_ram8(ram::frame_counter + 1, c.frame);
    m6809.b = 1;
    call(HOVER_UPDATE);
    EXPECT_EQ(sound_requests(0x1F), c.sound ? 1 : 0);
    EXPECT_EQ(f8(-13), c.sound ? 1 : 3);
  }
  s8(5, 13);
  set_ram8(ram::area_rank_params + 13, 0);
  s8(-16, 1);
  s8(-15, 1);
  s8(-13, 3);
  s8(-11, 2);
  const uint8_t free_before = ram8(ram::pool_a_free);
  m6809.b = 0;
  call(HOVER_RELEASES);
  EXPECT_EQ(ram8(ram::area_rank_params + 13), 1);
  EXPECT_EQ(f8(-16), 0);
  EXPECT_EQ(f8(-15), 0);
  EXPECT_EQ(f8(-13), 0);
  EXPECT_EQ(f8(-11), 0);
  EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
  EXPECT_EQ(last_freed_pool_a(), OBJ);
  EXPECT_TRUE(sounds_queued_this_run().empty());
  m6809.b = 1;
  call(HOVER_RELEASES);
  EXPECT_EQ(sounds_queued_this_run(), (std::vector<uint8_t>{0x1B, 0xFF}));
  EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
  EXPECT_EQ(f8(-12), 1);
  m6809.b = 2;
  call(HOVER_RELEASES);
  EXPECT_EQ(f8(-13), 3);
}

}  // namespace

}  // namespace tests::region_a000_script_test
