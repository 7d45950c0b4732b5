// The leaping thrower (0xC39D-0xCB2E), run as translated on the fixture ROM
// set's tables: its set-up, activation and height guard, the appear mode, the
// walk by its movement script and the throw by its throw script, the leap
// with its area limits and the aimed leap, the dash, the advance-or-retreat
// mode, the weapon check, the hit and the removal.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/translated/object_helpers_support.h"

namespace tests::region_c000_thrower_test {

namespace {

constexpr uint16_t THROWER = 0xC39D;  // the kind handler
constexpr uint16_t RUN_MODE = 0xC43E;
constexpr uint16_t WAIT_TO_WALK = 0xC47D;
constexpr uint16_t RUN_WALK = 0xC4A7;
constexpr uint16_t THROW_SCRIPT = 0xC4D3;
constexpr uint16_t WALK_BY_SCRIPT = 0xC5DA;
constexpr uint16_t START_LEAP = 0xC6C7;
constexpr uint16_t AREA_LIMITS = 0xC72F;
constexpr uint16_t LEAP_STEPS = 0xC6AF;
constexpr uint16_t ADVANCE_RETREAT = 0xC976;
constexpr uint16_t CHOOSE_ADVANCE = 0xC994;
constexpr uint16_t RETREAT = 0xC9FB;
constexpr uint16_t WEAPON_CHECK = 0xCA24;
constexpr uint16_t THROW = 0xCA99;

// The fixture's sequences (fixed ROM) and animation tables (bank 4).
constexpr uint16_t STANDING = 0xC54E, LEAPING = 0xC556, WINDING = 0xC55E, THROWING = 0xC566;


class Thrower : public ObjectRecordFixture {
 protected:
  void SetUp() override {
    ObjectRecordFixture::SetUp();
    if (HasFatalFailure()) return;
    start({});
    run(BUILD_POOLS);
    set_ram8(ram::area_targets_left, 5);
    clear_record();
    for (uint16_t a = ram::weapon_slots; a < ram::weapon_slots + 256; a++) set_ram8(a, 0);
    set_ram16(ram::scroll_world_x, 0x0300);
    set_ram16(ram::scroll_world_y, 0);
    set_ram16(ram::area_bounds + 2, 0x7000);
    set_ram8(ram::area, 0);
    set_ram8(ram::frame_counter + 1, 0);
  }
  static uint16_t mode() { return f16(-12); }
  // One frame of the pool_a update for the record: the frame counter's low
  // byte, then the kind handler.
  void frame(uint8_t counter) {
    set_ram8(ram::frame_counter + 1, counter);
    call(THROWER);
  }
  // A walking thrower: active, mode 1 step 1, standing sequences, at x, y.
  void walker(uint16_t x, uint16_t y, uint8_t facing) {
    s8(-16, 1);
    s8(-15, 1);
    s8(-13, 1);
    s16(-12, 0x0101);
    s16(-10, x);
    s16(-7, y);
    s8(-1, 4);
    s16(-4, 0xC56C);
    s8(19, facing);
    s16(30, 0x4F77);
    s8(6, 200);
    s8(23, 200);
  }
};

// --- Set-up, activation, the height guard

TEST_F(Thrower, SetUpCopiesTheKindFacesThePlayerAndTakesTheRankScript) {
  const struct {
    uint8_t parameter, kind, wait, rank;
    uint16_t x, script;
    uint8_t facing;
  } cases[] = {
      {4, 0, 10, 0x0F, 0x0100, 0x4F2B, 2},  // at player_x: faces lower x
      {3, 2, 10, 0x10, 0x00FF, 0x4F30, 1},
      {1, 1, 4, 0x3F, 0x0101, 0x4F3A, 2},   // drawn: (0x13 + 0x20) AND 3 = 3
      {6, 6, 4, 0x20, 0xFFFF, 0x4F35, 1},   // signed: -1 is left of the player
  };
  set_ram16(ram::player_x, 0x0100);
  set_ram8(ram::frame_counter + 1, 0x13);
  set_ram8(ram::scratch_e0, 0x20);
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.parameter));
    for (uint16_t a = uint16_t(OBJ - 16); a < OBJ + 32; a++) set_ram8(a, 0xEE);
    s8(-14, c.parameter);
    s16(-13, 0x0000);
    s16(-10, c.x);
    set_ram8(ram::effective_rank, c.rank);
    m6809.b = 0;
    call(THROWER);
    EXPECT_EQ(f8(-13), 0);
    EXPECT_EQ(f8(-12), 1);
    EXPECT_EQ(f8(18), c.kind);
    EXPECT_EQ(f8(17), c.wait);
    EXPECT_EQ(f8(-2), c.facing);
    EXPECT_EQ(f8(-1), 4);
    EXPECT_EQ(f16(-4), 0xC56C);
    EXPECT_EQ(f16(30), 0x4F77);
    // start_animation's step and one more: the sequence's second frame.
    EXPECT_EQ(f16(3), STANDING + 3);
    EXPECT_EQ(f16(0), STANDING);
    EXPECT_EQ(f8(23), rom8(c.script, 4));
    EXPECT_EQ(f16(24), c.script + 1);
    EXPECT_EQ(f8(22), 10);
    for (int off : {10, 11, 16, 21, 26, 27, 28, 29}) EXPECT_EQ(f8(off), 0) << off;
  }
}

TEST_F(Thrower, ActivatesOnScreenAndFreezesFarBelowThePlayer) {
  call(0xC432);
  EXPECT_EQ(f8(-13), 0);
  s8(-15, 1);
  s8(-11, 5);
  call(0xC432);
  EXPECT_EQ(f8(-13), 1);
  EXPECT_EQ(mode(), 0x0000);
  // Mode 0 step 0 settles (the probe misses) and moves on to step 1.
  const struct {
    int below;
    uint8_t kind;
    bool runs;
  } cases[] = {{128, 1, false}, {127, 1, true}, {200, 0, true}, {-300, 5, true}, {129, 2, false}};
  set_ram16(ram::player_y, 0x0200);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.below);
    s16(-12, 0x0000);
    s8(18, c.kind);
    s16(-7, uint16_t(0x0200 - c.below));
    set_ram16(ram::scratch_ee, 0xBEEF);  // the probe's point
    call(RUN_MODE);
    EXPECT_EQ(f8(-11), c.runs ? 1 : 0);
    EXPECT_EQ(ram16(ram::scratch_ee) != 0xBEEF, c.runs);
  }
}

// --- The appear mode

TEST_F(Thrower, SettlesOnTheGroundThenWaitsInPeriodsOf16Frames) {
  s8(-13, 1);
  s16(-7, 0x0080);
  s8(-5, 0x33);
  put_ground_under(OBJ, 12);
  frame(0);
  EXPECT_EQ(f16(-7), 0x008C);
  EXPECT_EQ(f8(-5), 0x33);
  EXPECT_EQ(f8(-11), 1);
  // Two periods: the count drops on frames whose counter ends in 0xF.
  s8(17, 2);
  s8(22, 10);
  set_ram8(ram::state_byte_00b5, 3);
  int frames = 0;
  for (uint8_t counter = 1; mode() == 0x0001 && frames < 100; counter++, frames++) frame(counter);
  EXPECT_EQ(frames, 31);  // frames 1-31: decrements at 0x0F and 0x1F
  EXPECT_EQ(mode(), 0x0100);
  EXPECT_EQ(ram8(ram::state_byte_00b5), 4);
  // wait_mode 6 ends the wait on the first frame; a count of 0 wraps.
  s16(-12, 0x0001);
  s8(22, 6);
  frame(0x40);
  EXPECT_EQ(mode(), 0x0100);
  s16(-12, 0x0001);
  s8(22, 10);
  s8(17, 0);
  frame(0x0F);
  EXPECT_EQ(f8(17), 255);
  EXPECT_EQ(mode(), 0x0001);
}

TEST_F(Thrower, InAreaFiveTheWaitHoldsWhileHighAboveThePlayer) {
  set_ram8(ram::area, 5);
  set_ram16(ram::player_y, 0x0100);
  const std::pair<uint16_t, bool> cases[] = {{0x0110, true}, {0x0111, false}, {0x0050, true}};
  for (const auto& [y, starts] : cases) {
    s16(-12, 0x0001);
    s8(22, 6);
    s16(-7, y);
    call(WAIT_TO_WALK);
    EXPECT_EQ(mode(), starts ? 0x0100 : 0x0001) << y;
  }
}

// --- The walk mode, the movement script and the throw script

// Script 0xC538: right 30 frames, stand 20, left 30, loop; each entry lasts
// its count + 1 frames; the distance code is set on the frame an entry ends.
// The walk's start takes the first entry and its first step counts it once.
TEST_F(Thrower, WalksByItsMovementScript) {
  walker(0x0400, 0x0080, 1);
  s16(-12, 0x0100);
  s8(18, 0);
  set_ram16(ram::player_x, 0x0480);  // 98 to the right at the first entry's end: code 0
  set_ram8(ram::scratch_e0, 0xEF);
  seed_random({3});
  uint8_t counter = 0x10;  // (0x10 + 0xEF + 1) AND 3 = 0: the first script
  frame(counter);
  EXPECT_EQ(f16(8), 0xC53A);
  EXPECT_EQ(f8(-2), 1);
  EXPECT_EQ(f8(7), 29);
  EXPECT_EQ(f16(-10), 0x0401);
  EXPECT_EQ(f8(6), 0x78 - 1);  // walk time 3, one counted
  EXPECT_EQ(mode(), 0x0101);
  std::vector<int> codes;
  int sounds = 0;
  for (int k = 1; k < 30; k++) {
    frame(++counter);
    sounds += sound_requests(0x0C);
    if (f8(11)) codes.push_back(k);
  }
  EXPECT_EQ(f16(-10), 0x0400 + 30);
  EXPECT_EQ(codes, std::vector<int>{});
  EXPECT_EQ(sounds, 1);  // counter 0x1F
  // Standing: 21 frames in place, the same frame shown each time, no sound.
  for (int k = 0; k < 21; k++) {
    frame(++counter);
    EXPECT_EQ(f8(-2), 0);
    EXPECT_EQ(f16(-10), 0x0400 + 30);
    EXPECT_EQ(f16(3), STANDING + 3);
    EXPECT_EQ(sound_requests(0x0C), 0);
  }
  frame(++counter);
  EXPECT_EQ(f8(-2), 2);
  EXPECT_EQ(f16(-10), 0x0400 + 29);
}

TEST_F(Thrower, DistanceCodeByTheSideAndDistanceToThePlayer) {
  const std::pair<int, uint8_t> cases[] = {{-32, 2}, {-33, 0}, {-119, 0}, {-120, 1}, {0, 2},
                                           {1, 1},   {56, 1},  {57, 0},   {119, 0}, {120, 2}};
  for (const auto& [dx, code] : cases) {
    walker(uint16_t(0x0400 + dx), 0x0080, 1);
    set_ram16(ram::player_x, 0x0400);
    s16(8, 0xC538);
    s8(7, 0);  // the script takes {1, 30}: timer 30
    s8(7, 1);  // ... this entry ends now
    call(WALK_BY_SCRIPT);
    EXPECT_EQ(f8(7), 0);
    EXPECT_EQ(f8(11), code) << dx;
  }
}

TEST_F(Thrower, WalkTimeSetsTheAttackAndTheXLimitsForceAnEntry) {
  walker(0x0400, 0x0080, 1);
  s8(6, 2);
  s16(8, 0xC538);
  s8(7, 50);
  call(WALK_BY_SCRIPT);
  EXPECT_EQ(f8(10), 0);
  call(WALK_BY_SCRIPT);
  EXPECT_EQ(f8(10), 1);
  call(WALK_BY_SCRIPT);
  EXPECT_EQ(f8(6), 255);
  EXPECT_EQ(f8(10), 1);
  // The limits: kind 2 between 7576 and 7752, area 1 above 6680, else the
  // area's right bound + 224.
  const struct {
    uint8_t kind, area;
    uint16_t x;
    uint8_t forced;
  } cases[] = {{2, 0, 7576, 1}, {2, 0, 7577, 0}, {2, 0, 7751, 0}, {2, 0, 7752, 2}, {2, 1, 6000, 1},
               {0, 1, 6680, 1}, {0, 1, 6681, 0}, {1, 0, 0x1120, 0}, {1, 0, 0x1121, 2}, {0, 1, 0x9000, 0}};
  set_ram16(ram::area_bounds + 2, 0x1040);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    walker(c.x, 0x0080, 1);
    s8(18, c.kind);
    set_ram8(ram::area, c.area);
    s16(8, 0xC538);
    s8(7, 10);
    s8(-2, 0);
    call(0xC647);
    EXPECT_EQ(f8(-2), c.forced);
    EXPECT_EQ(f8(7), c.forced ? 64 : 9);
    EXPECT_EQ(f16(8), 0xC538);
  }
}

// The removal is asked for 257 left or 769 right of the view, or 161 below
// it or 417 above; the frame still restarts the walk and runs the checks.
TEST_F(Thrower, FarOutsideTheViewItsRemovalIsAskedFor) {
  const struct {
    int dx, dy;
    bool removed;
  } cases[] = {{768, 0, false}, {769, 0, true}, {-256, 0, false}, {-257, 0, true},
               {0, -160, false}, {0, -161, true}, {0, 416, false}, {0, 417, true}};
  set_ram16(ram::scroll_world_x, 0x1000);
  set_ram16(ram::scroll_world_y, 0x0400);
  set_ram16(ram::player_x, 0x1080);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx * 1000 + c.dy);
    walker(uint16_t(0x1000 + c.dx), uint16_t(0x0400 + c.dy), 1);
    s16(8, 0xC538);
    s8(7, 5);
    call(RUN_WALK);
    EXPECT_EQ(f8(-13), c.removed ? 3 : 1);
    EXPECT_EQ(f8(-12), c.removed ? 0 : 1);
    // Step 0 ran on removal: a new script pointer and walk time.
    EXPECT_EQ(f8(7) == 4, !c.removed);
    EXPECT_EQ(f8(23), 199);
  }
}

// Countdown, 40 frames of wind-up, then the throw mode; a script entry with
// bit 7 goes on at its address; a count of 0 counts 256 frames.
TEST_F(Thrower, ThrowScriptWindsUpAndHandsOverToTheThrow) {
  walker(0x0400, 0x0080, 2);
  set_ram8(0x0300, 0x02);
  set_ram8(0x0301, 0x85);
  set_ram16(0x0302, 0x0300);
  s8(23, 1);
  s16(24, 0x0300);
  call(THROW_SCRIPT);
  EXPECT_EQ(f8(27), 1);
  EXPECT_EQ(f8(23), 2);
  EXPECT_EQ(f16(24), 0x0301);
  EXPECT_EQ(f16(30), 0x4FF9);
  EXPECT_EQ(f16(3), WINDING);
  EXPECT_EQ(f8(26), 39);
  for (int k = 2; k <= 40; k++) {
    ASSERT_EQ(f8(-12), 1) << k;
    s8(2, 7);
    call(THROW_SCRIPT);
  }
  EXPECT_EQ(f8(2), 0);
  EXPECT_EQ(mode(), 0x0500);
  EXPECT_EQ(f8(26), 25);
  EXPECT_EQ(f8(27), 0);
  EXPECT_EQ(f16(3), THROWING);
  EXPECT_EQ(f16(0), THROWING);
  EXPECT_EQ(f16(30), 0x4FF9);
  // The next entries: 2 frames, then 5 with the script back at its start.
  s16(-12, 0x0101);
  call(THROW_SCRIPT);
  EXPECT_EQ(f8(27), 0);
  call(THROW_SCRIPT);
  EXPECT_EQ(f8(27), 1);
  EXPECT_EQ(f8(23), 5);
  EXPECT_EQ(f16(24), 0x0300);
  // A count of 0.
  s8(27, 0);
  s8(23, 0);
  int frames = 0;
  do {
    call(THROW_SCRIPT);
    frames++;
  } while (!f8(27) && frames < 300);
  EXPECT_EQ(frames, 256);
}

// After 25 frames a pool_c projectile of kind 1 leaves from the thrower's
// whole pixels; the thrower walks on, or dashes when its walk time is up.
TEST_F(Thrower, ThrowMakesAProjectileAndWrapsWhenPoolCIsFull) {
  for (uint8_t attack : {0, 1}) {
    SCOPED_TRACE(int(attack));
    run(BUILD_POOLS);
    walker(0x0420, 0x0090, 2);
    s8(-8, 0x77);
    s8(-5, 0x66);
    s16(-12, 0x0500);
    s8(26, 25);
    s8(10, attack);
    const uint8_t free_before = ram8(ram::pool_c_free);
    for (int k = 1; k < 25; k++) call(THROW);
    EXPECT_EQ(ram8(ram::pool_c_free), free_before);
    call(THROW);
    EXPECT_EQ(ram8(ram::pool_c_free), free_before - 1);
    EXPECT_EQ(mode(), attack ? 0x0300 : 0x0101);
    EXPECT_EQ(f16(30), 0x4F77);
    EXPECT_EQ(f16(3), STANDING);
    uint16_t shot = 0;
    for (uint16_t y = 0x13D0; y < 0x13D0 + 6 * 32; y += 32)
      if (ram8(uint16_t(y - 16))) shot = y;
    ASSERT_NE(shot, 0);
    EXPECT_EQ(ram16(uint16_t(shot - 10)), 0x0420);
    EXPECT_EQ(ram16(uint16_t(shot - 7)), 0x0090);
    EXPECT_EQ(ram8(uint16_t(shot - 2)), 1);
    EXPECT_EQ(ram8(uint16_t(shot + 5)), 1);
    EXPECT_EQ(ram8(uint16_t(shot - 16)), 1);
    EXPECT_EQ(ram8(uint16_t(shot - 15)) | ram8(uint16_t(shot - 13)) | ram8(uint16_t(shot - 12)) |
                  ram8(uint16_t(shot - 11)),
              0);
  }
  // pool_c full: no projectile, 256 more frames of the throwing animation.
  walker(0x0420, 0x0090, 1);
  s16(-12, 0x0500);
  s8(26, 1);
  set_ram8(ram::pool_c_free, 0);
  call(THROW);
  EXPECT_EQ(mode(), 0x0500);
  int frames = 0;
  set_ram8(ram::pool_c_free, 1);
  do {
    call(THROW);
    frames++;
  } while (mode() == 0x0500 && frames < 300);
  EXPECT_EQ(frames, 256);
}

// --- The leap

// Kind 1 leaps its special leap and counts toward a walker; kind 0 leaps back
// once after a retreat; kind 2 and kind 0 otherwise leap at random.
TEST_F(Thrower, LeapStartChoosesTheVariantByKind) {
  const struct {
    uint8_t kind, back, facing, random;
    uint8_t variant, kind_after;
  } cases[] = {{1, 0, 1, 0, 15, 0}, {5, 1, 2, 0, 16, 4}, {0, 1, 1, 0, 6, 0}, {0, 1, 2, 0, 5, 0},
               {0, 0, 1, 2, 1, 0},  {2, 1, 2, 3, 6, 2},  {2, 0, 1, 1, 3, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind) * 100 + c.back * 10 + c.facing);
    walker(0x0400, 0x0080, c.facing);
    s16(-12, 0x0200);
    s8(18, c.kind);
    s8(21, c.back);
    s8(27, 0);
    seed_random({c.random});
    call(START_LEAP);
    EXPECT_EQ(f8(19), c.variant);
    EXPECT_EQ(f8(18), c.kind_after);
    EXPECT_EQ(f8(21), c.kind == 0 ? 0 : c.back);
    EXPECT_EQ(f16(12), 6);
    EXPECT_EQ(f16(14), 0);
    EXPECT_EQ(f16(30), 0x4FD9);
    EXPECT_EQ(f16(3), LEAPING);
    EXPECT_EQ(mode(), 0x0201);
  }
  // A leap begun during a wind-up uses the other table.
  walker(0x0400, 0x0080, 1);
  s8(27, 1);
  call(START_LEAP);
  EXPECT_EQ(f16(30), 0x505B);
  EXPECT_EQ(f16(3), LEAPING + 3);
}

TEST_F(Thrower, LeapsOutwardAreRefusedAtTheLimitsOfAreasFiveAndOne) {
  const struct {
    uint8_t area;
    uint16_t x;
    uint8_t variant;
    bool accepted;
  } cases[] = {{5, 7592, 2, false}, {5, 7592, 0, false}, {5, 7592, 3, true}, {5, 7593, 2, true},
               {5, 7735, 1, true},  {5, 7736, 1, false}, {5, 7736, 0, false}, {5, 7736, 4, true},
               {1, 6752, 0, false}, {1, 6752, 1, true},  {1, 6753, 2, true},  {0, 0, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x * 100 + c.variant);
    set_ram8(ram::area, c.area);
    s16(-10, c.x);
    s8(19, c.variant);
    s16(-12, 0x0200);
    call(AREA_LIMITS);
    EXPECT_EQ(mode(), c.accepted ? 0x0201 : 0x0205);
  }
}

// A whole leap on the fixture's gravity: 20 frames of the first rise, 8 of
// the second, the turn, the fall until the probe hits, the landing.
TEST_F(Thrower, LeapRisesTurnsFallsAndLands) {
  walker(0x0400, 0x0080, 1);
  s16(-12, 0x0200);
  s8(18, 0);
  s8(-8, 0);
  s8(-5, 0);
  seed_random({0});  // variant 1: half a pixel a frame toward larger x
  set_ram16(ram::player_x, 0x0300);
  call(LEAP_STEPS);
  ASSERT_EQ(f8(19), 1);
  std::vector<int> steps;
  int frames = 0, top = 0;
  while (f8(-11) <= 4 && frames < 200) {
    if (frames == 60) {  // ground where this frame's fall (at the speed's cap) takes the point
      const uint16_t y = f16(-7);
      s16(-7, uint16_t(y - 4));
      put_ground_under(OBJ);
      s16(-7, y);
    }
    const uint8_t step = f8(-11);
    if (steps.empty() || steps.back() != step) steps.push_back(step);
    call(LEAP_STEPS);
    frames++;
    top = std::max(top, int(f16(-7)));
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4}));
  // Rise: 6 + 5.75 + ... + 1.25 (20 frames), then 1 + 0.875 + ... + 0.125.
  EXPECT_EQ(top, 0x0080 + 77);  // 72.5 + 4.5
  EXPECT_EQ(f16(-10), 0x0400 + 30);  // 61 frames of half a pixel: 30.5
  EXPECT_EQ(f8(-8), 0x80);
  EXPECT_EQ(f8(-11), 5);
  // The landing: sound, facing the player (at lower x), the pause.
  const uint16_t y = f16(-7);
  call(LEAP_STEPS);
  EXPECT_EQ(sound_requests(0x0C), 1);
  EXPECT_EQ(f8(19), 2);
  EXPECT_EQ(f8(-2), 2);
  EXPECT_EQ(f16(30), 0x4F77);
  EXPECT_EQ(f16(3), STANDING + 3);
  EXPECT_EQ(f8(20), 15);
  EXPECT_EQ(f16(-7), y);
  for (int k = 0; k < 15; k++) {
    ASSERT_EQ(f8(-12), 2);
    call(LEAP_STEPS);
  }
  EXPECT_EQ(mode(), 0x0101);
}

// The rise steps compare the speed's middle word unsigned: a speed below
// zero keeps them running, the thrower moving down.
TEST_F(Thrower, RiseStepsTakeASpeedBelowZeroAsLarge) {
  for (uint8_t step : {1, 2}) {
    walker(0x0400, 0x0300, 0);
    s16(-12, uint16_t(0x0200 | step));
    s16(12, 0xFFFF);
    s16(14, 0x0000);  // -1 pixel a frame
    call(LEAP_STEPS);
    EXPECT_EQ(f8(-11), step);
    EXPECT_EQ(f16(-7), 0x02FF);
    EXPECT_EQ(f8(16), step - 1);
  }
}

TEST_F(Thrower, FallSpeedGrowsToTheCapAndTheLandingLiftsByTheProbe) {
  walker(0x0400, 0x0300, 0);
  s16(-12, 0x0204);
  s16(12, 0x0004);
  s16(14, 0xE000);  // 4.875, not above the cap of 4: one more quarter passes it
  s8(-5, 0x12);
  call(LEAP_STEPS);
  EXPECT_EQ(f16(12), 5);
  EXPECT_EQ(f16(14), 0x2000);
  EXPECT_EQ(f8(-11), 4);  // gravity 0 never advances the step
  call(LEAP_STEPS);
  EXPECT_EQ(f16(12), 5);
  EXPECT_EQ(f16(14), 0x2000);
  s16(14, 0);
  const uint16_t y = f16(-7);
  s16(-7, uint16_t(y - 5));  // ground 9 above the probe point after this frame's fall
  put_ground_under(OBJ, 9);
  s16(-7, y);
  call(LEAP_STEPS);
  EXPECT_EQ(f8(-5), 0x12);
  EXPECT_EQ(f16(-7), uint16_t(y - 5 + 9));
  EXPECT_EQ(f8(-11), 5);
  // Landing with a throw pending: straight into the throw mode.
  s8(27, 1);
  s16(30, 0x505B);
  set_ram16(ram::player_x, 0x0500);
  call(LEAP_STEPS);
  EXPECT_EQ(mode(), 0x0500);
  EXPECT_EQ(f8(26), 25);
  EXPECT_EQ(f8(27), 0);
  EXPECT_EQ(f16(3), THROWING);
  EXPECT_EQ(f16(30), 0x505B);
  EXPECT_EQ(f8(19), 1);
}

TEST_F(Thrower, PauseAfterLandingRestartsTheWalkWhenTheWalkTimeIsUp) {
  walker(0x0400, 0x0080, 1);
  s16(-12, 0x0206);
  s8(20, 1);
  s8(10, 1);
  call(LEAP_STEPS);
  EXPECT_EQ(mode(), 0x0100);
}

// The aimed leap's speed class is bits 4-6 of the distance toward the facing
// side; odd variants go toward larger x.
TEST_F(Thrower, AimedLeapTakesItsVariantFromTheDistance) {
  const struct {
    uint8_t facing;
    int distance;
    uint8_t variant;
  } cases[] = {{1, 128, 0}, {2, 256, 0}, {1, 144, 1}, {2, 144, 2}, {1, 0x30, 5},
               {2, 0x30, 6}, {1, -16, 13}, {2, -16, 14}, {1, 0x20, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.facing * 1000 + c.distance);
    walker(0x0800, 0x0080, c.facing);
    set_ram16(ram::player_x, uint16_t(0x0800 + (c.facing == 1 ? c.distance : -c.distance)));
    s16(-12, 0x0207);
    s8(27, 0);
    call(LEAP_STEPS);
    EXPECT_EQ(f8(19), c.variant);
    EXPECT_EQ(mode(), 0x0201);
    EXPECT_EQ(f16(12), 6);
    EXPECT_EQ(f16(30), 0x4FD9);
    EXPECT_EQ(f16(3), LEAPING);
  }
}

// --- The dash and the advance-or-retreat mode

TEST_F(Thrower, DashRunsSixteenPixelsPastThePlayer) {
  const struct {
    uint16_t x;
    uint8_t direction;
    uint16_t target;
  } cases[] = {{0x0400, 1, 0x0410}, {0x0401, 2, 0x03F0}, {0x0300, 1, 0x0410}};
  set_ram16(ram::player_x, 0x0400);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    walker(c.x, 0x0080, 1);
    s16(-12, 0x0300);
    int frames = 0, sounds = 0;
    uint8_t counter = 0;
    while (f8(-12) == 3 && frames < 200) {
      frame(counter++);
      sounds += sound_requests(0x0C);
      frames++;
    }
    EXPECT_EQ(f8(-2), c.direction);
    EXPECT_EQ(f16(28), c.target);
    EXPECT_EQ(f16(-4), 0xC910);
    EXPECT_EQ(mode(), 0x0100);
    const int distance = c.direction == 1 ? c.target - c.x : c.x - c.target;
    EXPECT_EQ(frames, (distance + 1) / 2);
    EXPECT_EQ(sounds, (frames + 0) / 16);
  }
}

TEST_F(Thrower, AdvanceOrRetreatChoosesItsStepAndTheBackLeap) {
  const struct {
    uint16_t x;
    uint8_t code, kind, random;
    uint8_t facing;
    uint16_t mode;
    uint8_t back;
  } cases[] = {
      {0x0400, 1, 0, 0, 2, 0x0401, 0},  // level with the player: facing 2, direction 1 advances
      {0x0401, 1, 0, 1, 2, 0x0402, 0},  // away, bit 0 set: retreat
      {0x0401, 1, 0, 0, 2, 0x0200, 1},  // away, bit 0 clear: back-leap
      {0x0401, 1, 2, 0, 2, 0x0402, 0},  // kind 2 never leaps
      {0x0401, 2, 0, 0, 2, 0x0401, 0},
      {0x03FF, 2, 0, 1, 1, 0x0402, 0},
      {0x03FF, 1, 0, 1, 1, 0x0401, 0},
  };
  set_ram16(ram::player_x, 0x0400);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x * 100 + c.code * 10 + c.kind);
    walker(c.x, 0x0080, 0);
    s16(-12, 0x0400);
    s8(11, c.code);
    s8(18, c.kind);
    s8(21, 0);
    seed_random({c.random});
    call(CHOOSE_ADVANCE);
    EXPECT_EQ(f8(-2), c.code);
    EXPECT_EQ(f8(11), 0);
    EXPECT_EQ(f8(19), c.facing);
    EXPECT_EQ(mode(), c.mode);
    EXPECT_EQ(f8(21), c.back);
  }
}

TEST_F(Thrower, AdvanceAndRetreatEndInTheWalk) {
  // Advance at one pixel a frame from 120 away: 8 frames to 112.
  walker(0x0400 - 120, 0x0080, 1);
  set_ram16(ram::player_x, 0x0400);
  s16(-12, 0x0401);
  s8(-2, 1);
  s8(23, 200);
  int frames = 0, sounds = 0;
  for (uint8_t counter = 0x18; f8(-12) == 4 && frames < 100; counter++, frames++) {
    frame(counter);
    sounds += sound_requests(0x0C);
  }
  EXPECT_EQ(frames, 8);
  EXPECT_EQ(sounds, 1);  // counter 0x1F
  EXPECT_EQ(mode(), 0x0101);
  EXPECT_EQ(f8(23), 200 - 8);  // the throw script ran each frame
  // Retreat (one pixel, then the test): ends at 96 away, or near the
  // picture's right edge.
  const struct {
    int dx;
    uint16_t edge;
    bool ends;
  } cases[] = {{95, 0x0400, true}, {94, 0x0400, false}, {-96, 0x0300, true}, {-95, 0x0300, false},
               {10, 0x0400 + 11 - 225, true}, {10, 0x0400 + 11 - 224, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx);
    walker(uint16_t(0x0400 + c.dx), 0x0080, 1);
    s8(-2, c.dx > 0 ? 1 : 2);
    s16(-12, 0x0402);
    set_ram16(0x0636, c.edge);
    call(RETREAT);
    EXPECT_EQ(mode(), c.ends ? 0x0101 : 0x0402);
  }
}

// --- The weapon check

TEST_F(Thrower, WeaponFlyingAtItsFaceWithin56PixelsMakesItJump) {
  const struct {
    int dx;
    uint8_t direction, active, on_screen;
    bool jumps;
  } cases[] = {{56, 1, 1, 1, true},  {57, 1, 1, 1, false}, {-56, 1, 1, 1, true}, {-57, 1, 1, 1, false},
               {0, 2, 1, 1, false},  {20, 1, 1, 0, false}, {20, 1, 0, 1, false}, {-20, 1, 2, 3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx * 10 + c.direction);
    walker(0x0400, 0x0080, 2);
    s8(11, 1);
    const uint16_t weapon = ram::weapon_slots + 16 + 64;  // the second slot
    set_ram8(uint16_t(weapon - 16), c.active);
    set_ram8(uint16_t(weapon - 15), c.on_screen);
    set_ram16(uint16_t(weapon - 10), uint16_t(0x0400 - c.dx));
    set_ram8(uint16_t(weapon - 2), c.direction);
    set_ram16(uint16_t(weapon - 7), 0x0700);  // no height test
    call(WEAPON_CHECK);
    EXPECT_EQ(mode(), c.jumps ? 0x0200 : 0x0400);
    EXPECT_EQ(ram8(ram::scratch_e1), c.jumps ? 1 : 0);
  }
  // Two weapons near: the first slot's reaction ends the check.
  walker(0x0400, 0x0080, 2);
  for (int slot : {0, 2}) {
    const uint16_t weapon = uint16_t(ram::weapon_slots + 16 + 64 * slot);
    set_ram8(uint16_t(weapon - 16), 1);
    set_ram8(uint16_t(weapon - 15), 1);
    set_ram16(uint16_t(weapon - 10), 0x0410);
    set_ram8(uint16_t(weapon - 2), 1);
  }
  call(WEAPON_CHECK);
  EXPECT_EQ(ram8(ram::scratch_e1), 1);
  // During a wind-up no weapon is tested.
  s16(-12, 0x0101);
  s8(27, 1);
  s8(11, 0);
  call(WEAPON_CHECK);
  EXPECT_EQ(mode(), 0x0101);
}

TEST_F(Thrower, AnAttackingThrowerDashesOrMakesTheAimedLeap) {
  const struct {
    uint8_t kind, random;
    uint16_t mode;
  } cases[] = {{2, 1, 0x0300}, {0, 0, 0x0300}, {0, 1, 0x0207}, {1, 3, 0x0207}};
  for (const auto& c : cases) {
    walker(0x0400, 0x0080, 2);
    s8(10, 1);
    s8(18, c.kind);
    seed_random({c.random});
    const uint16_t weapon = ram::weapon_slots + 16;
    set_ram8(uint16_t(weapon - 16), 1);
    set_ram8(uint16_t(weapon - 15), 1);
    set_ram16(uint16_t(weapon - 10), 0x0410);
    set_ram8(uint16_t(weapon - 2), 1);
    const uint16_t state = ram16(ram::rng_state);
    call(WEAPON_CHECK);
    EXPECT_EQ(mode(), c.mode) << int(c.kind) << " " << int(c.random);
    EXPECT_EQ(ram16(ram::rng_state) != state, c.kind != 2);
  }
}

// --- Hit and removal

TEST_F(Thrower, HitCollapsesFor63FramesThenTheRecordIsFreed) {
  const struct {
    uint8_t area, active_count;
    bool counted;
  } cases[] = {{0, 2, true}, {5, 1, false}, {3, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.area));
    run(BUILD_POOLS);
    for (int n = 0; n < 40 && uint16_t(m6809.y) != OBJ; n++) run(0x8C5F);  // allocate_pool_a_record
    ASSERT_EQ(uint16_t(m6809.y), OBJ);
    const uint8_t free_before = ram8(ram::pool_a_free);
    walker(0x0400, 0x0080, 1);
    s8(5, 3);
    // As the weapon check leaves a destroyed record.
    s8(-16, 2);
    s16(-13, 0x0200);
    s8(-11, 0);
    set_ram8(ram::area, c.area);
    set_ram8(ram::state_byte_00b5, c.active_count);
    set_ram8(ram::area_targets_left, 5);
    set_ram8(ram::area_rank_params + 3, 4);
    frame(0);
    EXPECT_EQ(sound_requests(0x0F), 1);
    EXPECT_EQ(f8(10), 63);
    EXPECT_EQ(mode(), 0x0100);
    for (int k = 1; k <= 63; k++) {
      frame(uint8_t(k));
      ASSERT_EQ(f8(-13), k == 63 ? 3 : 2) << k;
      EXPECT_EQ(f8(-1), 2);
      EXPECT_EQ(f16(3), 0xE87C);
    }
    EXPECT_EQ(mode(), 0x0000);
    frame(64);
    EXPECT_EQ(f8(-16) | f8(-15) | f8(-13) | f8(-12) | f8(-11), 0);
    EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
    EXPECT_EQ(ram8(ram::area_rank_params + 3), 5);
    EXPECT_EQ(ram8(ram::state_byte_00b5), c.active_count ? c.active_count - 1 : 0);
    EXPECT_EQ(ram8(ram::area_targets_left), c.counted ? 4 : 5);
  }
}

// The modes' frame routines through the kind handler, as the pool_a update
// runs them: mode 4 runs its step, the weapon check and the throw script.
TEST_F(Thrower, ModeFourRunsItsStepTheWeaponCheckAndTheThrowScript) {
  walker(0x0400, 0x0080, 1);
  set_ram16(ram::player_x, 0x0500);
  s16(-12, 0x0400);
  s8(11, 1);
  s8(23, 1);
  s16(24, 0x4F2C);
  frame(0x1F);
  EXPECT_EQ(sound_requests(0x0C), 1);
  EXPECT_EQ(mode(), 0x0401);  // advance
  EXPECT_EQ(f8(27), 1);       // the wind-up began
  EXPECT_EQ(f16(3), WINDING);
  call(ADVANCE_RETREAT);
  EXPECT_EQ(f16(-10), 0x0401);
}

}  // namespace

}  // namespace tests::region_c000_thrower_test
