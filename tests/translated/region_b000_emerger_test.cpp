// The emerger (its table jumps and move set-up at 0xAFC0, the rest from
// 0xB00D) and the incoming-weapon test, run as translated on the fixture's
// ROM tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/bus_trace.h"
#include "tests/translated/region_b000_support.h"

namespace tests::region_b000_emerger_test {

namespace {

using namespace b000;

constexpr uint16_t DISPATCH_AFC0 = 0xAFC0, SET_UP_MOVE = 0xAFEA;
constexpr uint16_t ANIMATE_IN_VIEW = 0xB00D, START_LIFE_TIMER = 0xB023, SET_UP = 0xB066;
constexpr uint16_t ACTIVE_STATE = 0xB0B2, COUNT_LIFE = 0xB0BF;
constexpr uint16_t WALK_STATE = 0xB0F0, BEGIN_WALK = 0xB13D, WALK = 0xB158;
constexpr uint16_t ADVANCE_STATE = 0xB183, BEGIN_ADVANCE = 0xB1C6, ADVANCE = 0xB1DA;
constexpr uint16_t BEGIN_HOP = 0xB1F9, HOP = 0xB21B, ARC_HEIGHT = 0xB230;
constexpr uint16_t BEGIN_ARC = 0xB255, ARC = 0xB25D, DROP = 0xB27C;
constexpr uint16_t BEGIN_EMERGENCE = 0xB2AC, TILE_SCRIPT = 0xB2D1, WAIT_AND_AIM = 0xB337;
constexpr uint16_t BEGIN_FLIGHT = 0xB38A, FLY_WITHOUT_SCRIPT = 0xB398;
constexpr uint16_t ACCELERATE_A = 0xB3BF, ACCELERATE_B = 0xB3DE, STRAIGHT = 0xB3FD;
constexpr uint16_t SOUND_THEN_STATE_1 = 0xB489, DESPAWN = 0xB492, FREE = 0xB49A;
constexpr uint16_t WEAPON_TEST_BY_RANK = 0xB4AA, WEAPON_TEST = 0xB6F8;

class Emerger : public B000Fixture {
 protected:
  // The animation steps a call takes: the hold count set high first, so
  // that each step only counts it down.
  int animation_steps(uint16_t entry) {
    s8(2, 50);
    call(entry);
    return 50 - f8(2);
  }
  // A velocity table of our own in RAM: {dx, dy} 8.8 words by direction.
  static constexpr uint16_t VELOCITIES = 0x0700;
  void put_velocity(uint8_t direction, uint16_t dx, uint16_t dy) {
    s16(-4, VELOCITIES);
    set_ram16(uint16_t(VELOCITIES + 4 * direction), dx);
    set_ram16(uint16_t(VELOCITIES + 4 * direction + 2), dy);
  }
};

// --- Set-up and the active frame

TEST_F(Emerger, MoveSetUpAimsAtThePlayerSignedAndPreparesTheArc) {
  const struct {
    uint16_t x, player_x;
    uint8_t side;
  } cases[] = {{0x00F0, 0x0100, 0}, {0x0100, 0x0100, 1}, {0x0110, 0x0100, 1}, {0x0100, 0x8000, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    s16(-10, c.x);
    s16(-7, 0x1234);
    s8(-1, 3);
    s8(-12, 7);
    s16(9, 0xFFFF);
    s8(8, 0xFF);
    set_ram16(ram::player_x, c.player_x);
    call(SET_UP_MOVE);
    EXPECT_EQ(f8(-2), c.side);
    EXPECT_EQ(f16(6), 0x1234);
    EXPECT_EQ(f8(12), 16);
    EXPECT_EQ(f8(8), 0);
    EXPECT_EQ(f16(9), 0);
    EXPECT_EQ(f8(-1), 0);
    EXPECT_EQ(f16(-4), 0xB0AA);
    EXPECT_EQ(f8(-12), 8);
    EXPECT_EQ(f16(3), first_frame(0xB107));  // the walk's sequence started
  }
}

TEST_F(Emerger, SetUpHidesTheRecordFromHitsAndStartsTheEmergence) {
  for (uint8_t variant : {0, 2}) {
    SCOPED_TRACE(int(variant));
    s8(-16, 1);
    s8(-14, variant);
    s8(-13, 0);
    s16(-7, 0x0145);
    set_ram16(ram::player_y, 0x0305);  // low bytes 0x45 - 0x05 = 0x40
    set_ram16(ram::effective_rank, 0x2000);
    set_ram16(ram::scroll_world_y, 0x0100);
    s8(-15, 0x55);
    call(SET_UP);
    EXPECT_EQ(f8(-16), 2);
    EXPECT_EQ(f8(-13), 1);
    EXPECT_EQ(f8(-12), variant == 2 ? 5 : 4);
    EXPECT_EQ(f8(-11), 0);
    EXPECT_EQ(f8(16), 8);
    EXPECT_EQ(f8(17), 8);
    EXPECT_EQ(f8(18), 10);
    EXPECT_EQ(f16(0), 0xB127);
    EXPECT_EQ(f16(3), 0xB127);
    EXPECT_EQ(f8(2), 0);
    EXPECT_EQ(f16(30), 400);  // rank level 2
    EXPECT_EQ(f16(6), 0x0145);
    EXPECT_EQ(f8(-15), 1);  // refreshed: in the view
    EXPECT_EQ(f16(-4), 0xB0AA);  // the move's set-up ran
  }
}

TEST_F(Emerger, TheTopLevelJumpLeavesTheSubStateInB) {
  // X-13 = 1: the active frame with the sub-state from B; 4 is the emergence,
  // which waits while the object is off screen, and the despawn tests follow:
  // the on-screen flag clear despawns it.
  s8(-16, 2);
  s8(-13, 1);
  s8(-12, 4);
  s8(-11, 0);
  s16(30, 100);
  call(DISPATCH_AFC0);
  EXPECT_EQ(f8(-13), 3);
  EXPECT_EQ(f16(30), 99);
  EXPECT_EQ(f8(-11), 0);
  // In view with the flag set it stays; far from the view it is despawned.
  for (uint16_t x : {uint16_t(0x0100), uint16_t(0x0300)}) {
    s8(-15, 1);
    s16(-10, x);
    s16(-13, 0x0104);
    s8(-11, 1);
    s8(21, 5);  // a tile step still showing
    call(DISPATCH_AFC0);
    EXPECT_EQ(f8(-13), x == 0x0100 ? 1 : 3) << x;
  }
}

TEST_F(Emerger, LifeTimerRestartsTheRecordAsTheRisersVariant) {
  s16(30, 1);
  s8(5, 14);
  s8(-13, 1);
  s8(-12, 3);
  s8(-11, 1);
  call(COUNT_LIFE);
  EXPECT_EQ(f16(30), 0);
  EXPECT_EQ(f8(5), 5);
  EXPECT_EQ(f8(-14), 2);
  EXPECT_EQ(f8(-13), 0);
  EXPECT_EQ(f8(-12), 0);
  EXPECT_EQ(f8(-11), 0);
  // A timer of 0 wraps instead.
  s8(5, 14);
  s8(-13, 1);
  call(COUNT_LIFE);
  EXPECT_EQ(f16(30), 0xFFFF);
  EXPECT_EQ(f8(5), 14);
  EXPECT_EQ(f8(-13), 1);
}

TEST_F(Emerger, ActiveFrameRunsTheSubStateThenTheDespawnTests) {
  // Sub-state 0, the walk, with its count running out; the on-screen flag
  // clear despawns the record, and the life timer's end replaces that state.
  s8(-13, 1);
  s8(-11, 1);
  s8(13, 1);
  s16(30, 1);
  set_ram8(ram::scratch_e4, 0xAA);
  call(ACTIVE_STATE, 0);
  EXPECT_NE(ram8(ram::scratch_e4), 0xAA);  // the walk's weapon test ran
  EXPECT_EQ(f8(13), 0);                     // and its count
  EXPECT_EQ(f8(-13), 0);
  EXPECT_EQ(f8(5), 5);
  // Without the timer's end the despawn stands.
  s8(-13, 1);
  s8(-12, 0);
  s8(-11, 1);
  s8(13, 1);
  s16(30, 9);
  call(ACTIVE_STATE, 0);
  EXPECT_EQ(f8(-13), 3);
}

TEST_F(Emerger, AnimatesOnlyInsideTheViewBand) {
  const struct {
    uint16_t screen_x;
    bool inside;
  } cases[] = {{16, true}, {240, true}, {15, false}, {241, false}, {0xFFF0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen_x);
    set_ram16(ram::scroll_world_x, 0x0200);
    s16(-10, uint16_t(0x0200 + c.screen_x));
    s8(-13, 1);
    s8(-12, 5);
    set_ram16(ram::effective_rank, 0x3000);
    s16(30, 0);
    EXPECT_EQ(animation_steps(ANIMATE_IN_VIEW), c.inside ? 1 : 0);
    EXPECT_EQ(f8(-13), c.inside ? 1 : 2);
    EXPECT_EQ(f8(-12), c.inside ? 5 : 0);
    EXPECT_EQ(f16(30), c.inside ? 0 : 300);
  }
}

TEST_F(Emerger, LifeTimerByBitsFourAndFiveOfTheRank) {
  const uint16_t timers[4] = {600, 500, 400, 300};
  for (uint8_t rank : {0x00, 0x0F, 0x10, 0x2F, 0x30, 0x3F, 0x4F}) {
    SCOPED_TRACE(int(rank));
    set_ram16(ram::effective_rank, uint16_t(rank << 8));
    s8(-13, 0);
    s8(-12, 4);
    call(START_LIFE_TIMER);
    EXPECT_EQ(f16(30), timers[(rank & 0x30) >> 4]);
    EXPECT_EQ(f8(-13), 1);
    EXPECT_EQ(f8(-12), 0);
  }
}

// --- Out of the background and the flight

TEST_F(Emerger, EmergenceWaitsForTheScreenThenWritesItsScriptInOrder) {
  s8(-15, 0);
  s8(-11, 0);
  mark_probe();
  call(BEGIN_EMERGENCE);
  EXPECT_TRUE(sounds_queued_this_run().empty());
  EXPECT_EQ(ram16(ram::scratch_ee), 0xBEEF);  // no cell looked up
  EXPECT_EQ(f8(-11), 0);

  s8(-15, 1);
  s16(-10, 0x0123);  // in the cell at 0x2A40
  s16(-7, 0x00F5);
  call(BEGIN_EMERGENCE);
  EXPECT_EQ(ram16(ram::scratch_ec), 0x0123);
  EXPECT_EQ(ram16(ram::scratch_ee), 0x00F5);
  EXPECT_EQ(f16(24), 0x2A20);
  EXPECT_EQ(f16(22), 0xB30F);
  EXPECT_EQ(f8(21), 0);
  EXPECT_EQ(f8(-11), 1);
  EXPECT_EQ(sounds_queued_this_run(), (std::vector<uint8_t>{0x12, 0xFF}));

  // Step 0 (hold 8): attributes, first row, attributes, second row.
  {
    BusTraceScope scope;
    call(TILE_SCRIPT);
  }
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  for (const auto& a : bus_trace)
    if (a.is_write && a.address >= 0x2800 && a.address < 0x3000) writes.push_back({a.address, a.value});
  EXPECT_EQ(writes, (std::vector<std::pair<uint16_t, uint8_t>>{{0x2E20, 0x87},
                                                               {0x2E21, 0x87},
                                                               {0x2A20, 0x01},
                                                               {0x2A21, 0x02},
                                                               {0x2E40, 0x87},
                                                               {0x2E41, 0x87},
                                                               {0x2A40, 0x03},
                                                               {0x2A41, 0x04}}));
  EXPECT_EQ(f8(21), 7);
  EXPECT_EQ(f16(22), 0xB314);
  // The step shows for 8 calls in all; the script's last step (bit 7) moves
  // the sub-state on when its hold ends.
  int calls = 1;
  while (f8(-11) == 1 && calls < 100) {
    call(TILE_SCRIPT);
    calls++;
  }
  EXPECT_EQ(calls, 32);
  EXPECT_EQ(f8(-11), 2);
  EXPECT_EQ(f16(22), 0xB323);
}

TEST_F(Emerger, AScriptHoldOfZeroShowsTheStepTwoHundredFiftySixCalls) {
  // A step in RAM: tiles, then a hold byte of 0x80 (the last step, count 0).
  const uint8_t step[5] = {0x11, 0x12, 0x13, 0x14, 0x80};
  for (uint16_t k = 0; k < 5; k++) set_ram8(uint16_t(0x0700 + k), step[k]);
  s16(22, 0x0700);
  s16(24, 0x2A20);
  s8(21, 0);
  s8(-11, 1);
  int calls = 0;
  while (f8(-11) == 1 && calls < 300) {
    call(TILE_SCRIPT);
    calls++;
  }
  EXPECT_EQ(calls, 256);
  EXPECT_EQ(f16(22), 0x0705);
}

TEST_F(Emerger, WaitAndAimChoosesSideAndSpeedWithInclusiveBounds) {
  const struct {
    uint16_t x, player_x;
    uint8_t selector, far;
  } cases[] = {{0x00F6, 0x0100, 2, 0}, {0x010A, 0x0100, 2, 0}, {0x00F5, 0x0100, 0, 0}, {0x010B, 0x0100, 1, 0},
               {0x00C0, 0x0100, 0, 0}, {0x0140, 0x0100, 1, 0}, {0x00BF, 0x0100, 0, 1}, {0x0141, 0x0100, 1, 1},
               {0xFFFC, 0x0004, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    s8(18, 1);
    s8(-16, 2);
    s8(-11, 2);
    s16(-10, c.x);
    set_ram16(ram::player_x, c.player_x);
    call(WAIT_AND_AIM);
    EXPECT_EQ(f8(15), c.selector);
    EXPECT_EQ(f8(20), c.far);
    EXPECT_EQ(f8(-2), 0);
    EXPECT_EQ(f8(-16), 1);
    EXPECT_EQ(f8(-1), 2);
    EXPECT_EQ(f16(3), 0xB12F);
    EXPECT_EQ(f8(2), rom8(0xB12F + 2) & 0x7F);  // stepped once: the first entry's hold
    EXPECT_EQ(f8(-11), 3);
  }
  // Before the wait ends only the animation runs.
  s8(18, 5);
  s8(-11, 2);
  s16(3, 0x1111);
  EXPECT_EQ(animation_steps(WAIT_AND_AIM), 1);
  EXPECT_EQ(f8(18), 4);
  EXPECT_EQ(f8(-11), 2);
  EXPECT_EQ(f16(3), 0x1111);
}

TEST_F(Emerger, FlightAcceleratesUntilTheProbeHitsThenLands) {
  s8(15, 1);  // right of the player: the second chooser
  s8(20, 1);  // far
  s8(16, 2);
  s8(17, 2);
  s8(-2, 4);
  s8(-11, 3);
  s16(-10, 0x0100);
  s16(-7, 0x0100);
  s8(-15, 1);
  mark_probe();
  s8(2, 50);
  call(BEGIN_FLIGHT);
  EXPECT_EQ(f16(22), 0xB328);  // step 4 written
  EXPECT_EQ(f8(-11), 4);
  EXPECT_EQ(f8(16), 1);
  EXPECT_EQ(f16(-4), 0xB455);
  // The probe found nothing; the move by the table's direction 4, the
  // animation step; in view: no despawn.
  EXPECT_TRUE(probed());
  EXPECT_EQ(f16(-10), uint16_t(0x0100 + int8_t(rom8(0xB455 + 16))));
  EXPECT_EQ(f16(-7), uint16_t(0x0100 + int8_t(rom8(0xB455 + 18))));
  EXPECT_EQ(f8(2), 49);
  EXPECT_EQ(f8(-13), 0);
  for (int k = 0; k < 5; k++) call(FLY_WITHOUT_SCRIPT);
  EXPECT_EQ(f8(-2), 5);  // never above 5
  EXPECT_EQ(f8(22), 0xB3);
  // A hit lands it: ready to walk toward the player, its height kept.
  put_ground_under(OBJ, -1, true);  // probed before the move
  const uint16_t y = f16(-7);
  call(FLY_WITHOUT_SCRIPT);
  EXPECT_EQ(f8(-12), 0);
  EXPECT_EQ(f8(-11), 0);
  EXPECT_EQ(f8(-1), 0);
  EXPECT_EQ(f16(-4), 0xB0AA);
  EXPECT_EQ(f16(6), y);
  EXPECT_EQ(f16(3), first_frame(0xB107));
}

TEST_F(Emerger, AccelerationPeriodOfZeroIsTwoHundredFiftySixFrames) {
  for (uint16_t entry : {ACCELERATE_A, ACCELERATE_B}) {
    s8(16, 0);
    s8(17, 0);
    s8(-2, 0);
    s8(20, 0);
    int frames = 0;
    while (f8(-2) == 0 && frames < 300) {
      call(entry);
      frames++;
    }
    EXPECT_EQ(frames, 256);
    EXPECT_EQ(f16(-4), entry == ACCELERATE_A ? 0xB40D : 0xB43D);
  }
  s8(-2, 3);
  call(STRAIGHT);
  EXPECT_EQ(f8(-2), 0);
  EXPECT_EQ(f16(-4), 0xB46D);
}

// --- On the ground

TEST_F(Emerger, WalkKeepsToTheSurfaceAndEndsOnItsCount) {
  seed_random({{0x02, 0x03}});  // count 0xB139 + 2 = 0x30
  s16(-10, 0x0080);
  s16(-7, 0x0104);
  put_ground_under(OBJ, 1, true, -1);
  s8(-11, 0);
  call(BEGIN_WALK);
  EXPECT_EQ(f8(-2), 0);
  EXPECT_EQ(f8(13), 0x2F);
  EXPECT_EQ(f8(-11), 1);
  EXPECT_EQ(f8(-1), 0);
  // A hit lifts the object by B after y -= 1; two animation steps a frame.
  for (int b : {3, 0}) {
    s16(-7, 0x0104);
    put_ground_under(OBJ, b, true, -1);
    EXPECT_EQ(animation_steps(WALK), 2);
    EXPECT_EQ(f16(-7), uint16_t(0x0104 - 1 + b));
  }
  // No ground: on to the sub-state 2.
  clear_ground();
  s8(-12, 0);
  call(WALK);
  EXPECT_EQ(f8(-12), 2);
  EXPECT_EQ(f8(-11), 0);
  // The count's end wins: no move and no probe that frame.
  s8(-12, 0);
  s8(-11, 1);
  s8(13, 1);
  const uint16_t x = f16(-10), y = f16(-7);
  mark_probe();
  EXPECT_EQ(animation_steps(WALK), 1);
  EXPECT_FALSE(probed());
  EXPECT_EQ(f16(-10), x);
  EXPECT_EQ(f16(-7), y);
  EXPECT_EQ(f8(-12), 2);
}

TEST_F(Emerger, AWeaponOverridesTheMovementsSubState) {
  // A weapon on screen 9 left of the player, at the object's height; the
  // object far left of the player (outside every watch box).
  s16(-10, 0x0020);
  s16(-7, 0x0080);
  s16(-4, 0x0700);  // no move: a table of zeros
  const uint16_t weapon = 0x0540;
  set_ram8(uint16_t(weapon - 15), 1);
  set_ram16(uint16_t(weapon - 10), 0x0100 - 9);
  set_ram16(uint16_t(weapon - 7), 0x0080);
  s8(-11, 1);
  s8(13, 1);
  call(WALK_STATE);
  EXPECT_EQ(f8(-12), 2);
  s8(-12, 0);
  s8(-11, 1);
  s8(13, 5);
  call(ADVANCE_STATE);
  EXPECT_EQ(f8(-12), 3);
  EXPECT_EQ(f8(13), 4);
  set_ram8(uint16_t(weapon - 15), 0);  // gone: the advance goes on
  s8(-12, 0);
  s8(-11, 1);
  s8(13, 5);
  call(ADVANCE_STATE);
  EXPECT_EQ(f8(-12), 0);
  EXPECT_EQ(f8(13), 4);
}

TEST_F(Emerger, AdvanceMovesUntilItsCountEnds) {
  seed_random({{0x03, 0x03}});  // 0x28
  s8(-2, 1);
  s8(-1, 2);
  put_velocity(1, 0x0180, 0xFF00);  // 1.5 right, 1 down
  s16(-10, 0x0100);
  s16(-7, 0x0100);
  call(BEGIN_ADVANCE);
  EXPECT_EQ(f8(13), 0x27);
  EXPECT_EQ(f8(-2), 1);
  EXPECT_EQ(f8(-1), 2);
  EXPECT_EQ(f16(-10), 0x0101);
  EXPECT_EQ(f8(-8), 0x80);
  EXPECT_EQ(f16(-7), 0x00FF);
  s8(13, 1);
  call(ADVANCE);
  EXPECT_EQ(f16(-10), 0x0101);
  EXPECT_EQ(f16(-7), 0x00FF);
  EXPECT_EQ(f8(-12), 3);
  EXPECT_EQ(f8(-11), 0);
}

TEST_F(Emerger, HopLastsThirtyTwoCallsAlongTheWaveTable) {
  seed_random({{0x01, 0x01}});  // height 0x40
  s16(-7, 0x0200);
  s16(9, 0x1234);
  s8(8, 9);
  call(BEGIN_HOP);
  EXPECT_EQ(f8(-1), 2);
  EXPECT_EQ(f8(12), 0x40);
  EXPECT_EQ(f16(6), 0x0200);
  int calls = 1;
  while (f8(-12) != 1 && calls < 40) {
    // The height of each frame: base + (0x40 x 2 x table byte) >> 8.
    const uint8_t phase = f8(9);
    const uint8_t entry = rom8(uint16_t(0x4140 + phase), 4);
    EXPECT_EQ(f16(-7), uint16_t(0x0200 + ((0x40 * uint8_t(2 * entry)) >> 8))) << int(phase);
    call(HOP);
    calls++;
  }
  EXPECT_EQ(calls, 32);
  EXPECT_EQ(f16(9), 0x8000);
}

TEST_F(Emerger, ArcHeightTakesThePhaseUnsignedAndNegatesTheTableByte) {
  // Table bytes of our own at phases 0x10 and 0x90 (0x90 would lie before the
  // table if the index were signed): base + (amplitude x 2|entry| mod 256) >> 8.
  const struct {
    uint8_t entry;
    uint8_t height;
  } cases[] = {{0x00, 0}, {0x40, 0x40}, {0x7F, 0x7F}, {0x80, 0}, {0xC0, 0x40}, {0xFF, 0x01}};
  for (uint8_t phase : {uint8_t{0x10}, uint8_t{0x90}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(int(phase) * 256 + c.entry);
      rom->put(uint16_t(0x4140 + phase), {c.entry}, 4);
      start({});
      clear_record();
      s16(6, 0x0100);
      s8(12, 0x80);
      s8(-5, 0x55);
      m6809.a = phase;
      call(ARC_HEIGHT);
      EXPECT_EQ(f16(-7), 0x0100 + c.height);
      EXPECT_EQ(f8(-5), 0x55);
    }
  }
}

TEST_F(Emerger, ArcFromTheHopsEndLastsThirtyTwoCallsThenDrops) {
  s16(9, 0x8000);
  s16(6, 0x0300);
  s8(12, 0x20);
  s8(-11, 0);
  call(BEGIN_ARC);
  EXPECT_EQ(f8(-11), 1);
  int calls = 1;
  while (f8(-11) == 1 && calls < 40) {
    call(ARC);
    calls++;
  }
  EXPECT_EQ(calls, 32);
  EXPECT_EQ(f16(9), 0x0000);
  EXPECT_EQ(f8(-11), 2);
  // The drop: 2 down a frame until the probe hits, then on the ground.
  s16(-7, 0x0300);
  call(DROP);
  EXPECT_EQ(f16(-7), 0x02FE);
  EXPECT_EQ(f8(-11), 2);
  put_ground_under(OBJ, 3, true, -2);  // 3 above the point after the next drop
  s8(-12, 1);
  call(DROP);
  EXPECT_EQ(f16(-7), 0x02FF);
  EXPECT_EQ(f8(-12), 0);
  EXPECT_EQ(f8(-11), 0);
}

// --- The end

TEST_F(Emerger, EndOfLifeSoundDespawnAndRelease) {
  s8(-12, 0);
  s8(-11, 4);
  call(SOUND_THEN_STATE_1);
  EXPECT_EQ(sounds_queued_this_run(), (std::vector<uint8_t>{0x14, 0xFF}));
  EXPECT_EQ(f8(-12), 1);
  EXPECT_EQ(f8(-11), 0);
  s8(-11, 7);
  call(DESPAWN);
  EXPECT_EQ(f8(-13), 3);
  EXPECT_EQ(f8(-12), 0);
  EXPECT_EQ(f8(-11), 0);
  run(BUILD_POOLS);
  const uint8_t free_before = ram8(ram::pool_a_free);
  for (uint8_t a = 0x30; a < 0x40; a++) set_ram8(a, 0xFF);
  s8(5, 14);
  s8(-16, 2);
  s8(-15, 1);
  s8(-11, 9);
  call(FREE);
  EXPECT_EQ(ram8(0x003E), 0x00);  // 0xFF + 1 wraps
  EXPECT_EQ(ram8(0x003D), 0xFF);
  EXPECT_EQ(f8(-16), 0);
  EXPECT_EQ(f8(-15), 0);
  EXPECT_EQ(f8(-13), 0);
  EXPECT_EQ(f8(-12), 0);
  EXPECT_EQ(f8(-11), 9);
  EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
  EXPECT_EQ(last_freed_pool_a(), OBJ);
}

// --- The incoming-weapon test

struct Weapon {
  uint8_t on_screen;
  uint16_t x, y;
};

class WeaponTest : public Emerger {
 protected:
  void put_weapon(int slot, const Weapon& w) {
    const uint16_t y = uint16_t(0x0540 + 64 * slot);
    set_ram8(uint16_t(y - 15), w.on_screen);
    set_ram16(uint16_t(y - 10), w.x);
    set_ram16(uint16_t(y - 7), w.y);
  }
  // Runs the test with the watch box {offset, width} in RAM.
  void test_with_box(uint16_t offset, uint16_t width) {
    set_ram16(0x0700, offset);
    set_ram16(0x0702, width);
    m6809.x = OBJ;
    m6809.u = 0x0700;
    m6809.y = 0x1234;
    run(WEAPON_TEST);
  }
};

TEST_F(WeaponTest, AnswersForTheWeaponsAroundThePlayer) {
  // Object at x 0x0200, y 0x0080; player at 0x0100 (the object is right of it).
  const struct {
    const char* what;
    Weapon w;
    int carry;
    uint8_t x15;
  } cases[] = {
      {"off screen", {0, 0x0120, 0x0080}, 0, 0xAA},
      {"8 from the player", {1, 0x0108, 0x0080}, 0, 0xAA},
      {"9 from the player", {1, 0x0109, 0x0080}, 1, 0},
      {"8 left of the player", {1, 0x00F8, 0x0080}, 0, 0xAA},
      {"9 left: the other side", {1, 0x00F7, 0x0080}, 0, 0},
      {"28 above the object", {1, 0x0140, 0x009C}, 1, 0},
      {"29 above", {1, 0x0140, 0x009D}, 0, 0xAA},
      {"15 below", {1, 0x0140, 0x0071}, 1, 0},
      {"16 below", {1, 0x0140, 0x0070}, 0, 0xAA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint16_t a = 0x0530; a < 0x0630; a++) set_ram8(a, 0);
    put_weapon(2, c.w);
    s16(-10, 0x0200);
    s16(-7, 0x0080);
    s8(15, 0xAA);
    test_with_box(0, 0x10);
    EXPECT_EQ(int(test_pack_cc() & 1), c.carry);
    EXPECT_EQ(uint8_t(m6809.a), c.carry ? 0xFF : 0);
    EXPECT_EQ(f8(15), c.x15);
    EXPECT_EQ(uint16_t(m6809.y), c.carry ? 0x05C0 : 0x0640);
    EXPECT_EQ(ram8(ram::scratch_e4), 0x01);
  }
}

TEST_F(WeaponTest, NearPlayerOrTheFirstQualifyingSlotEndsTheSearch) {
  s16(-10, 0x0100);  // at the player's x: counts as right of it
  s16(-7, 0x0080);
  put_weapon(1, {1, 0x0150, 0x0080});
  put_weapon(3, {1, 0x0160, 0x0080});
  s8(15, 0xAA);
  test_with_box(0x10, 0x20);  // x - player_x + 16 = 16 <= 32: near
  EXPECT_EQ(int(test_pack_cc() & 1), 0);
  EXPECT_EQ(uint8_t(m6809.a), 0);
  EXPECT_EQ(uint16_t(m6809.y), 0x1234);
  EXPECT_EQ(f8(15), 0xAA);
  test_with_box(0x10, 0x0F);
  EXPECT_EQ(int(test_pack_cc() & 1), 1);
  EXPECT_EQ(uint16_t(m6809.y), 0x0580);
}

TEST_F(WeaponTest, ByRankChoosesTheWatchBox) {
  // Object 20 right of the player: inside the boxes of rank levels 0-1
  // (32, 24), outside those of 2-3 (16, 8).
  s16(-10, 0x0114);
  s16(-7, 0x0080);
  put_weapon(0, {1, 0x0140, 0x0080});
  for (uint8_t level = 0; level < 4; level++) {
    set_ram16(ram::effective_rank, uint16_t((level << 4 | 0x0F) << 8));
    m6809.x = OBJ;
    run(WEAPON_TEST_BY_RANK);
    EXPECT_EQ(int(test_pack_cc() & 1), level >= 2 ? 1 : 0) << int(level);
    EXPECT_EQ(uint16_t(m6809.u), 0xB4B8 + 4 * level);
  }
}

}  // namespace

}  // namespace tests::region_b000_emerger_test
