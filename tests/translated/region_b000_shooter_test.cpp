// The roaming shooter (0xBD10-0xC03D with the height clamp at 0xC121) and the
// shared movement routines 0xBF16-0xBF67, run as translated on the fixture's
// ROM tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/translated/region_b000_support.h"

namespace tests::region_b000_shooter_test {

namespace {

using namespace b000;

constexpr uint16_t START_COUNTDOWN = 0xBD1C, RUN_COUNTDOWN = 0xBD29, RELEASE = 0xBD3E;
constexpr uint16_t SET_UP = 0xBD6B, SET_UP_KEEPING_X20 = 0xBD70, WAIT_TO_ACTIVATE = 0xBD9D;
constexpr uint16_t DISPATCH_BDEC = 0xBDEC, SET_UP_ROAMING = 0xBE04, ROAM_STEP = 0xBE3D;
constexpr uint16_t TURN = 0xBE9F, FIRE_CYCLE = 0xBEB4;
constexpr uint16_t PICK_RANDOM = 0xBF16, PICK_RANDOM_U = 0xBF19, SET_FRAME = 0xBF29, SET_FRAME_D = 0xBF3C;
constexpr uint16_t ADD_X = 0xBF43, ADD_X_B = 0xBF45, ADD_Y = 0xBF56;
constexpr uint16_t DISPATCH_BF68 = 0xBF68, SET_UP_ATTACK = 0xBF8D, CLAMP = 0xC121;
constexpr uint16_t AIM = 0x8E47;

class Shooter : public B000Fixture {};

TEST_F(Shooter, FinalCountdownLastsSixtyThreeCalls) {
  s8(-13, 2);
  s8(-12, 0);
  s8(-11, 5);
  call(START_COUNTDOWN);
  EXPECT_EQ(sounds_queued_this_run(), (std::vector<uint8_t>{0x1B, 0xFF}));
  EXPECT_EQ(f8(10), 63);
  EXPECT_EQ(f8(-12), 1);
  EXPECT_EQ(f8(-11), 0);
  int calls = 0;
  while (f8(-13) == 2 && calls < 100) {
    s8(-1, 4);
    s16(3, 0);
    s16(0, 0x1234);
    call(RUN_COUNTDOWN);
    calls++;
    EXPECT_EQ(f8(-1), 2);
    EXPECT_EQ(f16(3), 0xE878);
    EXPECT_EQ(f16(0), 0x1234);
  }
  EXPECT_EQ(calls, 63);
  EXPECT_EQ(f8(-13), 3);
  EXPECT_EQ(f8(-12), 0);
  EXPECT_EQ(f8(-11), 0);
}

TEST_F(Shooter, ReleaseRaisesKindFivesAllowanceAndCountsTheActiveDown) {
  const struct {
    uint8_t active, allowance, active_after, allowance_after;
  } cases[] = {{0, 3, 0, 4}, {3, 0xFF, 2, 0}};
  run(BUILD_POOLS);
  for (const auto& c : cases) {
    const uint8_t free_before = ram8(ram::pool_a_free);
    set_ram8(ram::state_byte_00b5, c.active);
    set_ram8(0x0035, c.allowance);
    set_ram8(0x003F, 7);
    s8(5, 15);
    s8(-16, 1);
    s8(-15, 1);
    s8(-13, 3);
    s8(-12, 1);
    s8(-11, 6);
    call(RELEASE);
    EXPECT_EQ(ram8(ram::state_byte_00b5), c.active_after);
    EXPECT_EQ(ram8(0x0035), c.allowance_after);
    EXPECT_EQ(ram8(0x003F), 7);  // its own kind's byte is not raised
    EXPECT_EQ(f8(-16), 0);
    EXPECT_EQ(f8(-15), 0);
    EXPECT_EQ(f8(-13), 0);
    EXPECT_EQ(f8(-12), 0);
    EXPECT_EQ(f8(-11), 6);
    EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
    EXPECT_EQ(last_freed_pool_a(), OBJ);
  }
}

TEST_F(Shooter, SetUpFacesByTheSignedSideAndReadsTheRankLevel) {
  const struct {
    uint16_t entry, x, player_x;
    uint8_t x20_after, side;
  } cases[] = {{SET_UP, 0x00F0, 0x0100, 4, 0},
               {SET_UP, 0x0100, 0x0100, 4, 1},
               {SET_UP_KEEPING_X20, 0x8000, 0x0100, 9, 0},
               {SET_UP_KEEPING_X20, 0x0200, 0x0100, 9, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    s8(20, 9);
    s8(31, 1);
    s8(14, 1);
    s8(-12, 0);
    s16(-10, c.x);
    set_ram16(ram::player_x, c.player_x);
    set_ram16(ram::effective_rank, 0x2F00);
    call(c.entry);
    EXPECT_EQ(f8(20), c.x20_after);
    EXPECT_EQ(f8(-2), c.side);
    EXPECT_EQ(f8(-1), 4);
    EXPECT_EQ(f8(31), 0);
    EXPECT_EQ(f8(14), 0);
    EXPECT_EQ(f8(17), 6);
    EXPECT_EQ(f8(28), 2);
    EXPECT_EQ(f8(-12), 1);
    EXPECT_EQ(f16(3), first_frame(0x4EA5));
  }
}

TEST_F(Shooter, ActivationWindowIncludesItsBoundsAndIsUnsigned) {
  const struct {
    uint16_t dx, dy;
    bool inside;
  } cases[] = {{256, 240, true}, {0, 0, true}, {257, 0, false}, {0, 241, false}, {0xFFFF, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx * 1000 + c.dy);
    set_ram16(ram::scroll_world_x, 0x0300);
    set_ram16(ram::scroll_world_y, 0x0100);
    s16(-10, uint16_t(0x0300 + c.dx));
    s16(-7, uint16_t(0x0100 + c.dy));
    s8(-14, 0);  // activates as soon as it is inside
    s8(-13, 0);
    s8(-12, 1);
    s8(-11, 3);
    s8(20, 7);
    call(WAIT_TO_ACTIVATE);
    EXPECT_EQ(f8(-16), c.inside ? 1 : 0x81);
    EXPECT_EQ(f8(-13), c.inside ? 1 : 0);
    EXPECT_EQ(f8(-12), c.inside ? 0 : 1);
    EXPECT_EQ(f8(-11), c.inside ? 0 : 3);
    EXPECT_EQ(f8(20), c.inside ? 4 : 7);
  }
}

TEST_F(Shooter, DelayedActivationCountsQualifyingFramesInsideOnly) {
  s16(-10, 0x0010);
  s16(-7, 0x0010);
  s8(-14, 1);
  s8(20, 4);
  s8(17, 6);
  int activated_at = -1;
  for (int k = 0; k < 12 && activated_at < 0; k++) {
    // Frames alternate: a qualifying low byte outside, then inside.
    const bool outside = k % 2 == 0;
    set_ram16(ram::scroll_world_x, outside ? 0x0400 : 0);
    set_ram8(uint16_t(ram::frame_counter + 1), 0x3F + 0x40 * uint8_t(k));
    call(WAIT_TO_ACTIVATE);
    EXPECT_EQ(f8(-16), outside ? 0x81 : 1);
    if (f8(-13) == 1) activated_at = k;
  }
  EXPECT_EQ(activated_at, 11);  // the sixth inside
  EXPECT_EQ(f8(20), 4);
  // X+20 = 1 activates at once.
  s8(-13, 0);
  s8(20, 1);
  s8(17, 6);
  set_ram8(uint16_t(ram::frame_counter + 1), 0);
  call(WAIT_TO_ACTIVATE);
  EXPECT_EQ(f8(-13), 1);
  EXPECT_EQ(f8(17), 6);
}

TEST_F(Shooter, RoamingTableCountsTheObjectThenSetsUpTheRoam) {
  set_ram8(ram::state_byte_00b5, 0xFF);
  s8(-11, 0);
  s8(-13, 1);
  call(DISPATCH_BDEC);
  EXPECT_EQ(ram8(ram::state_byte_00b5), 0);
  EXPECT_EQ(f8(-11), 1);
  EXPECT_EQ(f8(-13), 1);  // in view: not despawned
  // Far from the view the off-screen test despawns it.
  s8(-11, 0);
  s16(-10, 0x0800);
  call(DISPATCH_BDEC);
  EXPECT_EQ(f8(-13), 3);
  // The roam's set-up: the time by rank level, phase 0 with its length drawn.
  for (uint8_t level = 0; level < 4; level++) {
    seed_random({{level, 0x03}});
    s8(28, level);
    s8(16, 2);
    s8(29, 1);
    s8(15, 3);
    s8(18, 0x55);
    s8(-11, 1);
    s16(-10, 0x0100);
    set_ram16(ram::player_x, level < 2 ? 0x0100 : 0x00FF);
    call(SET_UP_ROAMING);
    EXPECT_EQ(f8(19), rom8(uint16_t(0xBE31 + level)));
    EXPECT_EQ(f8(16), 0);
    EXPECT_EQ(f8(27), 30);
    EXPECT_EQ(f8(26), rom8(uint16_t(0xBF21 + level)));
    EXPECT_EQ(f8(29), 0);
    EXPECT_EQ(f8(15), 0);
    EXPECT_EQ(f8(18), 0x55);
    EXPECT_EQ(f8(-2), level < 2 ? 1 : 0);
    EXPECT_EQ(f8(-11), 2);
  }
}

TEST_F(Shooter, TurnRestartsTheAnimationWhenTheSideChanges) {
  const struct {
    uint16_t x;
    uint8_t before, a, after, step;
  } cases[] = {{0x0100, 1, 1, 1, 3}, {0x0100, 0, 1, 1, 2}, {0x00FF, 1, 0, 0, 2}, {0x8000, 1, 1, 1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    s16(-10, c.x);
    s8(-2, c.before);
    s8(-11, 3);
    call(TURN);
    EXPECT_EQ(uint8_t(m6809.a), c.a);
    EXPECT_EQ(f8(-2), c.after);
    EXPECT_EQ(f8(-11), c.step);
  }
}

TEST_F(Shooter, RoamStepServesReturnAndTimedMovesFirst) {
  // Out of the view (left of it): the return move starts and is all it does.
  s8(19, 5);
  s8(-16, 0x81);
  s16(-10, 0x0100);
  s16(-7, 0x0080);
  set_ram16(ram::scroll_world_x, 0x0100 + 33);
  call(ROAM_STEP);
  EXPECT_EQ(f8(31), 1);
  EXPECT_EQ(f8(-16), 1);
  EXPECT_EQ(f8(19), 5);
  // In view with the player within 48 pixels: the timed move starts.
  set_ram16(ram::scroll_world_x, 0);
  s8(31, 0);
  s16(-10, 0x0100);
  set_ram16(ram::player_x, 0x0100 + 48);
  s8(-16, 0x81);
  call(ROAM_STEP);
  EXPECT_EQ(f8(31), 0);
  EXPECT_EQ(f8(14), 1);
  EXPECT_EQ(f8(19), 4);
  EXPECT_EQ(f8(-16), 1);
  s8(19, 1);
  s8(-12, 0);
  s8(-11, 3);
  call(ROAM_STEP);
  EXPECT_EQ(f8(19), 0);
  EXPECT_EQ(f8(-12), 1);
  EXPECT_EQ(f8(-11), 0);
}

TEST_F(Shooter, RoamStepDriftsAndKeepsAboveTheClampLine) {
  const struct {
    uint8_t frame;
    uint16_t y;
    uint8_t random, direction;
  } cases[] = {{0x7E, 0x0010, 2, 1}, {0x7F, 0x0010, 2, 2}, {0xFF, 0x0010, 6, 2}, {0x7F, 0x00C1, 2, 3},
               {0x7F, 0x00C0, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.frame) * 0x10000 + c.y);
    set_ram16(ram::player_y, 0x0080);
    set_ram16(ram::player_x, 0x0200);  // far: no timed move
    set_ram8(uint16_t(ram::frame_counter + 1), c.frame);
    seed_random({{c.random, 0x03}});
    s16(-7, c.y);
    s16(-10, 0x0100);
    s8(-2, 1);
    s8(15, 1);
    s8(16, 3);  // no fire phase
    s8(19, 9);
    s8(-11, 3);
    s8(-8, 0);
    s8(-5, 0);
    const uint32_t x = x24(), y = y24();
    call(ROAM_STEP);
    EXPECT_EQ(f8(15), c.direction);
    EXPECT_EQ(f8(19), 8);
    // One step of the direction's roaming speed along its axis (0x0BE97).
    const uint16_t step = rom16(uint16_t(0xBE97 + 2 * c.direction));
    EXPECT_EQ(x24(), c.direction < 2 ? stepped(x, step) : x);
    const uint16_t moved_y = uint16_t((c.direction < 2 ? y : stepped(y, step)) >> 8);
    // The clamp: with the view at the bottom y stays at or above 71.
    EXPECT_EQ(f16(-7), int16_t(moved_y) <= 71 ? 71 : moved_y);
  }
}

TEST_F(Shooter, FireCycleShootsPausesAndRestarts) {
  // Phase 0 on screen: a shot when X+18 runs out, the next interval drawn.
  run(BUILD_POOLS);
  const uint8_t free_before = ram8(ram::pool_c_free);
  seed_random({{2, 0x03}});
  s8(16, 0);
  s8(-15, 1);
  s8(18, 1);
  s8(26, 2);
  call(FIRE_CYCLE);
  EXPECT_EQ(ram8(ram::pool_c_free), free_before - 1);
  EXPECT_EQ(f8(18), rom8(0xBF27));
  EXPECT_EQ(f8(26), 1);
  // Off screen: X+18 keeps its count, X+26 runs out and phase 1 begins.
  s8(-15, 0);
  s8(18, 1);
  uint16_t state = ram16(ram::rng_state);
  call(FIRE_CYCLE);
  EXPECT_EQ(ram8(ram::pool_c_free), free_before - 1);
  EXPECT_EQ(ram16(ram::rng_state), state);
  EXPECT_EQ(f8(18), 1);
  EXPECT_EQ(f8(16), 1);
  // Phase 1: the pause animation restarted every frame with X-16 = 0x81.
  s8(27, 2);
  s8(-16, 1);
  call(FIRE_CYCLE);
  EXPECT_EQ(f16(3), first_frame(0x4EA5));
  EXPECT_EQ(f8(-16), 0x81);
  EXPECT_EQ(f8(16), 1);
  call(FIRE_CYCLE);
  EXPECT_EQ(f8(-16), 1);
  EXPECT_EQ(f8(16), 2);
  // Phase 2: back to phase 0, the first shot after 5 frames.
  seed_random({{3, 0x03}});
  call(FIRE_CYCLE);
  EXPECT_EQ(f16(3), first_frame(0x4E27));
  EXPECT_EQ(f8(16), 0);
  EXPECT_EQ(f8(27), 30);
  EXPECT_EQ(f8(26), rom8(0xBF24));
  EXPECT_EQ(f8(18), 5);
  // Any other phase: nothing.
  s8(16, 3);
  s16(3, 0x1111);
  state = ram16(ram::rng_state);
  call(FIRE_CYCLE);
  EXPECT_EQ(ram16(ram::rng_state), state);
  EXPECT_EQ(f16(3), 0x1111);
  EXPECT_EQ(f8(16), 3);
}

// --- Shared movement routines

TEST_F(Shooter, PickRandomTableByteDrawsOnceAndKeepsTheGivenTable) {
  const uint8_t table[4] = {0x00, 0x81, 0x22, 0x33};
  for (uint16_t k = 0; k < 4; k++) set_ram8(uint16_t(0x0700 + k), table[k]);
  for (uint8_t r : {0x00, 0x05, 0xFE}) {
    seed_random({{r, 0x03}});
    const uint16_t state = ram16(ram::rng_state);
    m6809.u = 0x0700;
    call(PICK_RANDOM_U);
    EXPECT_EQ(uint8_t(m6809.b), table[r & 3]);
    EXPECT_EQ(uint16_t(m6809.u), 0x0700);
    EXPECT_EQ((test_pack_cc() >> 3) & 1, table[r & 3] >> 7);
    EXPECT_EQ((test_pack_cc() >> 2) & 1, table[r & 3] == 0 ? 1 : 0);
    EXPECT_NE(ram16(ram::rng_state), state);  // one draw
    seed_random({{r, 0x03}});
    call(PICK_RANDOM);
    EXPECT_EQ(uint8_t(m6809.b), rom8(uint16_t(0xBF21 + (r & 3))));
    EXPECT_EQ(uint16_t(m6809.u), 0xBF21);
  }
}

TEST_F(Shooter, FrameByDirectionIndexTakesTheFirstWordForFiveToTwelve) {
  for (int index : {0, 4, 5, 12, 13, 255}) {
    SCOPED_TRACE(index);
    s8(-2, uint8_t(index));
    call(SET_FRAME);
    const uint16_t frame = rom16(index >= 5 && index <= 12 ? 0x4E87 : 0x4E89, 4);
    EXPECT_EQ(uint16_t(m6809.a << 8 | m6809.b), frame);
    EXPECT_EQ(f16(0), frame);
    EXPECT_EQ(f16(3), frame);
    EXPECT_EQ(f8(2), uint8_t(frame));
  }
  m6809.a = 0x12;
  m6809.b = 0x34;
  m6809.x = OBJ;
  run(SET_FRAME_D);
  EXPECT_EQ(f16(0), 0x1234);
  EXPECT_EQ(f8(2), 0x34);
}

TEST_F(Shooter, SignedStepsCarryIntoTheWholePart) {
  set_ram16(0x0700, 0x0180);
  set_ram16(0x0702, 0xFF80);
  // x: 0x0100.00 - 0.5 = 0x00FF.80 through the direction index.
  s16(-10, 0x0100);
  s8(-8, 0x00);
  s8(-2, 1);
  m6809.u = 0x0700;
  call(ADD_X);
  EXPECT_EQ(f16(-10), 0x00FF);
  EXPECT_EQ(f8(-8), 0x80);
  EXPECT_EQ(uint16_t(m6809.u), 0x0702);
  // x: 0x01FF.80 + 1.5 = 0x0201.00 with B given.
  s16(-10, 0x01FF);
  s8(-8, 0x80);
  m6809.u = 0x0700;
  m6809.x = OBJ;
  m6809.b = 0;
  run(ADD_X_B);
  EXPECT_EQ(f16(-10), 0x0201);
  EXPECT_EQ(f8(-8), 0x00);
  // y the same.
  s16(-7, 0x0100);
  s8(-5, 0x00);
  m6809.u = 0x0700;
  call(ADD_Y, 1);
  EXPECT_EQ(f16(-7), 0x00FF);
  EXPECT_EQ(f8(-5), 0x80);
}

TEST_F(Shooter, ClampActsOnlyNearTheBottomAndAddsTheLowByte) {
  const struct {
    uint16_t scroll_y, y, after;
  } cases[] = {{47, 0, 0}, {46, 0, 25}, {0, 71, 71}, {0, 72, 72}, {0, 10, 71}, {0, 0xFF00, 0xFF47}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scroll_y * 0x10000 + c.y);
    set_ram16(ram::scroll_world_y, c.scroll_y);
    s16(-7, c.y);
    s8(-5, 0x66);
    call(CLAMP);
    EXPECT_EQ(f16(-7), c.after);
    EXPECT_EQ(f8(-5), 0x66);
  }
}

// --- Attack runs

TEST_F(Shooter, AttackRunDispatchWaitsForReturnMovesAndSubState) {
  // Out of the view: the return move starts, nothing else.
  s16(-10, 0x0100);
  s16(-7, 0x0080);
  set_ram16(ram::scroll_world_x, 0x0100 + 33);
  s8(-13, 1);
  s8(-12, 1);
  s8(-11, 0);
  call(DISPATCH_BF68);
  EXPECT_EQ(f8(31), 1);
  EXPECT_EQ(f8(-11), 0);
  // In view with sub-state 0: nothing.
  set_ram16(ram::scroll_world_x, 0);
  s8(31, 0);
  s8(-12, 0);
  call(DISPATCH_BF68);
  EXPECT_EQ(f8(31), 0);
  EXPECT_EQ(f8(-11), 0);
  EXPECT_EQ(f8(-13), 1);
  // X-11 = 4 names an RTS in the fixture: then the off-screen test, which
  // keeps a record that the return move leaves alone.
  s8(-12, 1);
  s8(-11, 4);
  call(DISPATCH_BF68);
  EXPECT_EQ(f8(31), 0);
  EXPECT_EQ(f8(-13), 1);
  EXPECT_EQ(f8(-11), 4);
}

TEST_F(Shooter, AttackRunBelowThePlayerGoesStraightAlongTheAim) {
  s16(-10, 0x0140);  // 64 right of the player, 16 below: the aim 7 (up-left)
  s16(-7, 0x0070);
  s8(-11, 0);
  call(SET_UP_ATTACK);
  EXPECT_EQ(f8(-2), 7);
  EXPECT_EQ(f8(-11), 3);
  EXPECT_EQ(f16(12), 0x0100);
}

TEST_F(Shooter, AttackRunArcFromDistanceRankAndHeights) {
  // The aim toward the player (at 0x0100, 0x0080) only chooses between the
  // arcs: a level aim (low bits 0) takes the high one.
  const struct {
    const char* what;
    uint8_t aim, random, crouch;
    uint16_t x, y;
    uint8_t step, side, height, next;
    uint16_t base;
    uint8_t phase;
  } cases[] = {
      // 64 to the player at 2 pixels a frame: 32 frames, 0x7F00 / 32 = 0x03F8.
      {"arc, standing", 9, 1, 0, 0x0140, 0x00A0, 3, 0, 0x00, 1, 0x00A0, 0},
      {"arc, standing, below the height", 9, 3, 0, 0x0140, 0x00A0, 3, 0, 0x18, 1, 0x00A0, 0},
      {"arc, crouching, from the left", 15, 3, 1, 0x00C0, 0x00A0, 3, 1, 0x24, 1, 0x00A0, 0},
      // At the player's x: no distance, the second division by 0.
      {"no distance", 12, 0, 0, 0x0100, 0x00A0, 0xFF, 0, 0x10, 1, 0x00A0, 0},
      // A level aim: the high arc, even below the player.
      {"high arc", 8, 0, 0, 0x0140, 0x0071, 3, 0, 96, 2, 0x00D1, 0x80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seed_random({{c.random, 0x03}});
    set_ram8(0x051F, c.crouch);
    s16(-10, c.x);
    s16(-7, c.y);
    s8(28, 0);
    s8(29, 0);
    s8(-11, 0);
    call(AIM);
    EXPECT_EQ(m6809.b, c.aim);
    call(SET_UP_ATTACK);
    EXPECT_EQ(f16(12), 0x0100);
    EXPECT_EQ(f16(24), 0x4ED3);
    EXPECT_EQ(f8(21), c.step);
    EXPECT_EQ(f8(-2), c.side);
    EXPECT_EQ(f8(6), c.height);
    EXPECT_EQ(f16(7), c.base);
    EXPECT_EQ(f8(9), c.phase);
    EXPECT_EQ(f8(-11), c.next);
    EXPECT_EQ(f8(29), c.aim == 8 ? 1 : 0);
    EXPECT_EQ(f16(3), first_frame(0x4E87));
  }
}

TEST_F(Shooter, AttackRunDividendHasItsBytesExchanged) {
  // 0x0123 to the player: the dividend is 0x2301, / 0x0200 = 0x11, and
  // 0x7F00 / 0x11 = 0x0778.
  s16(-10, 0x0223);
  s16(-7, 0x00A0);
  s8(28, 0);
  call(SET_UP_ATTACK);
  EXPECT_EQ(ram16(0x0200), 0x0778);
  EXPECT_EQ(f8(21), 0x07);
}

}  // namespace

}  // namespace tests::region_b000_shooter_test
