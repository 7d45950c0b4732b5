// The swooping flyer (0xB4C8-0xBD0F), run as translated on the fixture ROM
// set's tables: its appearance and set-up, the main state and walking, the
// mode triggers, each flight mode, the spawn pause, roam, flash and the hit
// flash. The ground is written into the background, the weapons into their
// slots.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/translated/object_helpers_support.h"

namespace tests::flyer_test {

namespace {

// The flyer's routines.
constexpr uint16_t HANDLER = 0xB4C8;
constexpr uint16_t DECODE = 0xB4E6, BEGIN_EMERGENCE = 0xB505, WAIT_NEAR = 0xB51F, FINISH_EMERGENCE = 0xB542;
constexpr uint16_t SET_UP = 0xB5AE, MOVE_BY_SCRIPT = 0xB624;
constexpr uint16_t MAIN_STATE = 0xB650, WALK_MODE = 0xB67C, BEGIN_WALKING = 0xB69A, WALK_ON_GROUND = 0xB6B7;
constexpr uint16_t ADVANCE_SCRIPT = 0xB6D4, REACT = 0xB6E9, DISPATCH_HIT_FLASH = 0xB77B;
constexpr uint16_t MODE_2 = 0xB7B0, MODE_6 = 0xB7D1, MODE_1 = 0xB7EF, CHECK_DISTANCE = 0xB841;
constexpr uint16_t RUN_FLIGHT = 0xB876, FLY_ON_UNTIL_CLEAR = 0xB91B;
constexpr uint16_t BOB_AND_PROBE = 0xB947, SINK_AND_PROBE = 0xB96C, RESTART_WHEN_LOW = 0xB98D;
constexpr uint16_t SPAWN_PAUSE = 0xB9A4, ROAM = 0xBA1F, CHOOSE_ROAM = 0xBA31, FLASH = 0xBA9A;
constexpr uint16_t BOB_MODE = 0xBAF0, START_BOB = 0xBB13, SWOOP = 0xBBC7, CHECK_SWOOP_HEIGHT = 0xBBDB;
constexpr uint16_t CAPTURE = 0xBC2E;

constexpr uint16_t WEAPON = ram::weapon_slots + 16;  // the first weapon slot's X

class Flyer : public ObjectRecordFixture {
 protected:
  void SetUp() override {
    ObjectRecordFixture::SetUp();
    if (HasFatalFailure()) return;
    start_with_view_at(0x0100, 0x0000);
    set_ram16(ram::player_x, 0x0180);
    set_ram16(ram::player_y, 0x0040);
    set_ram16(ram::frame_counter, 0);
    set_ram8(ram::effective_rank, 0);
    set_ram8(ram::scratch_e0, 0);
  }
  // The kind handler once, as the pool_a loop calls it, and the frame's end.
  void frame() {
    call(HANDLER);
    set_ram16(ram::frame_counter, uint16_t(ram16(ram::frame_counter) + 1));
  }
  // The animation steps a call takes: the hold count set high first, so
  // that each step only counts it down.
  int animation_steps(uint16_t entry) {
    s8(2, 50);
    call(entry);
    return 50 - f8(2);
  }
  // A weapon on screen 9 pixels on the flyer's side of the player, at the
  // flyer's height: what the incoming-weapon test looks for.
  void put_incoming_weapon() {
    const uint16_t player = ram16(ram::player_x);
    s8(WEAPON, -15, 1);
    s16(WEAPON, -10, uint16_t(int16_t(f16(-10) - player) >= 0 ? player + 9 : player - 9));
    s16(WEAPON, -7, f16(-7));
  }
  static void remove_weapon() { s8(WEAPON, -15, 0); }
  // A flyer as set_up_flyer leaves it, walking at level `level`.
  void set_up(uint8_t level = 0) {
    s8(-14, uint8_t(level << 2 | 3));
    s8(-16, 1);
    s16(-10, 0x0150);
    s16(-7, 0x0040);
    call(DECODE);
    call(SET_UP);
    s8(-14, 0);  // as a placement parameter of 0 leaves it
  }
};

// --- Appearance and set-up

TEST_F(Flyer, ParameterGivesLevelAndWayOfAppearing) {
  const struct {
    uint8_t parameter, level, step;
  } cases[] = {{0x01, 0, 1}, {0x06, 1, 2}, {0x03, 0, 3}, {0x00, 0, 3}, {0xFC, 0x3F, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.parameter));
    s8(-14, c.parameter);
    s8(-11, 7);
    call(DECODE);
    EXPECT_EQ(f8(13), c.level);
    EXPECT_EQ(f8(-12), c.step);
    EXPECT_EQ(f8(-11), 7);
  }
}

// The emergence waits for the player within 48 above or below and 96 to
// either side (inclusive), or for X+30 = 0xFF.
TEST_F(Flyer, EmergenceWaitsForThePlayerNear) {
  const struct {
    int dx, dy;
    uint8_t x30;
    bool out;
  } cases[] = {{96, 48, 0, true},    {-96, -48, 0, true}, {97, 0, 0, false}, {-97, 0, 0, false},
               {0, 49, 0, false},    {0, -49, 0, false},  {0, 49, 0xFF, true}, {3000, 0, 0, false},
               {3000, 0, 0xFF, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx * 1000 + c.dy);
    s16(-10, uint16_t(0x0180 + c.dx));
    s16(-7, uint16_t(0x0040 + c.dy));
    s8(30, c.x30);
    s8(-11, 1);
    call(WAIT_NEAR);
    EXPECT_EQ(f8(-11), c.out ? 2 : 1);
  }
}

TEST_F(Flyer, EmergingFlyerComesOutAfterSixteenFrames) {
  for (bool near : {false, true}) {
    SCOPED_TRACE(near);
    s16(-10, near ? 0x0180 : 0x0300);
    s16(-7, 0x0040);
    s8(-11, 0);
    call(BEGIN_EMERGENCE);
    EXPECT_EQ(f8(-1), 3);
    EXPECT_EQ(f8(-2), 1);
    EXPECT_EQ(f16(3), 0x4BAC);  // started and shown at once: its hold taken
    EXPECT_EQ(f8(2), rom8(0x4BAC + 2, 4) & 0x7F);
    EXPECT_EQ(f8(30), 0);
    EXPECT_EQ(f8(31), 16);
    EXPECT_EQ(f8(-11), near ? 2 : 1);
  }
  s8(-12, 1);
  for (int k = 1; k <= 16; k++) {
    const int steps = animation_steps(FINISH_EMERGENCE);
    ASSERT_EQ(f8(-12), k == 16 ? 3 : 1) << k;
    EXPECT_EQ(steps, k == 16 ? 0 : 1);
  }
  EXPECT_EQ(f8(-11), 0);
}

// Blinking in: 240 frames with the shown frame swapped every 16, then the
// walking animation and 240 more, then solid.
TEST_F(Flyer, BlinkingInAlternatesTheFrameAndEndsSolid) {
  s8(-14, 0x06);
  s8(-16, 1);
  s16(0, 0x4CBF);
  s16(3, 0x1234);
  frame();  // decode
  EXPECT_EQ(f8(-12), 2);
  std::vector<uint16_t> shown;
  int frames = 0;
  while (f8(-11) < 2 && frames < 1000) {
    frame();
    frames++;
    EXPECT_EQ(f8(-16), 2);
    if (shown.empty() || shown.back() != f16(3)) shown.push_back(f16(3));
  }
  EXPECT_EQ(frames, 240);
  // The counter starts at 1: 15 frames of the old frame, then the blank
  // frame at 16, the flyer at 32, ...
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[0], 0x1234);
  EXPECT_EQ(shown[1], 0xA4AB);
  EXPECT_EQ(shown[2], 0x4CBF);
  frame();  // the end of the first blink: type 3, the walking animation
  EXPECT_EQ(f8(-11), 3);
  EXPECT_EQ(f16(16), 240);
  EXPECT_EQ(f16(3), first_frame(0x4CB3));
  for (int k = 0; k < 240; k++) frame();
  EXPECT_EQ(f8(-11), 4);
  frame();
  EXPECT_EQ(f8(-16), 1);
  EXPECT_EQ(f8(-12), 3);
  EXPECT_EQ(f8(-11), 0);
}

TEST_F(Flyer, SetUpFillsTheFieldsByRankAndPhase) {
  const struct {
    uint8_t rank, phase;
    uint16_t x;
    uint8_t facing, lifetime;
    uint16_t script, list2;
  } cases[] = {{0, 0, 0x0180, 1, 6, 0x4C23, 0x4BC2}, {0x28, 1, 0x017F, 0, 3, 0x4C2D, 0x4BC7},
               {0x3F, 3, 0x0181, 1, 2, 0x4C3F, 0x4BC7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.rank));
    set_ram8(ram::effective_rank, c.rank);
    set_ram16(ram::frame_counter, c.phase);
    set_ram8(ram::state_byte_00b5, 4);
    s16(-10, c.x);
    s8(-14, 0x07);
    call(DECODE);
    call(SET_UP);
    EXPECT_EQ(ram8(ram::state_byte_00b5), 5);
    EXPECT_EQ(f8(30), 3);
    EXPECT_EQ(f8(-1), 3);
    EXPECT_EQ(f8(-2), c.facing);
    EXPECT_EQ(f16(10), rom16(c.script, 4));
    EXPECT_EQ(f16(22), c.script + 2);
    EXPECT_EQ(f8(6), rom8(c.list2, 4));
    EXPECT_EQ(f16(24), c.list2 + 1);
    EXPECT_EQ(f8(9), c.lifetime);
    EXPECT_EQ(f8(13), 1);
    EXPECT_EQ(f16(3), first_frame(0x4CB3));
    EXPECT_EQ(f8(-13), 1);
    EXPECT_EQ(f8(-12), 0);
    EXPECT_EQ(f8(-11), 0);
  }
}

// --- Main state and walking

TEST_F(Flyer, LeavingTheViewVerticallyEndsTheFlyer) {
  const struct {
    int dy;
    bool ends;
  } cases[] = {{-64, false}, {320, false}, {-65, true}, {321, true}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dy);
    set_up();
    set_ram16(ram::scroll_world_y, 0x0204);
    s16(-7, uint16_t(0x0204 + c.dy));
    s8(-11, 1);
    put_ground_under(OBJ, 2, true, -2);  // standing: the walk's probe keeps y
    m6809.b = 0;
    call(MAIN_STATE);
    EXPECT_EQ(f8(-13), c.ends ? 3 : 1);
  }
}

TEST_F(Flyer, WalkingFollowsTheScriptAndTheGround) {
  set_up();
  s16(-10, 0x0180);
  s16(-7, 0x0044);
  call(BEGIN_WALKING);  // x equal to player_x: facing 1
  EXPECT_EQ(f8(-2), 1);
  EXPECT_EQ(f16(-4), 0xB64C);
  EXPECT_EQ(f8(-11), 1);
  // One step of the script: {0, 0x30}, then {1, 0x30}; x moves +0.5 a frame.
  s16(10, 0x0001);
  s16(22, 0x4C25);
  s8(-8, 0);
  put_ground_under(OBJ, 2, true, -2);
  call(WALK_ON_GROUND);
  EXPECT_EQ(f16(10), 0x0130);
  EXPECT_EQ(f16(22), 0x4C27);
  EXPECT_EQ(f16(-10), 0x017F);  // step 1: -0.5
  EXPECT_EQ(f8(-8), 0x80);
  EXPECT_EQ(f16(-7), 0x0044);  // down 2, back up by the probe's 2
  EXPECT_EQ(f8(-12), 0);
  clear_ground();
  call(WALK_ON_GROUND);
  EXPECT_EQ(f16(-7), 0x0042);
  EXPECT_EQ(f8(-12), 1);
  EXPECT_EQ(f8(-11), 0);
}

TEST_F(Flyer, MovementScriptGoesOnAtItsContinuation) {
  // At the script's zero word the pointer after it is taken, and its first
  // word is used without a second test.
  s8(11, 1);
  s16(22, 0x4C29);
  call(ADVANCE_SCRIPT);
  EXPECT_EQ(f16(10), 0x0030);
  EXPECT_EQ(f16(22), 0x4C25);
  // A frames byte of 0 lasts 256 calls.
  s8(11, 0);
  for (int k = 0; k < 255; k++) call(ADVANCE_SCRIPT);
  EXPECT_EQ(f16(22), 0x4C25);
  call(ADVANCE_SCRIPT);
  EXPECT_EQ(f16(22), 0x4C27);
}

TEST_F(Flyer, ScriptStepMovesUnlessFlashingOrStanding) {
  const struct {
    uint8_t flash, step;
    uint16_t x;
    uint8_t fraction;
    int animated;
  } cases[] = {{0, 0, 0x014F, 0xC0, 1}, {0, 1, 0x014E, 0xC0, 1}, {1, 0, 0x014F, 0x40, 1}, {0, 0xFF, 0x014F, 0x40, 0},
               {1, 0xFF, 0x014F, 0x40, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.flash) * 256 + c.step);
    s16(-10, 0x014F);
    s8(-8, 0x40);
    s16(-4, 0xB64C);
    s8(-14, c.flash);
    s8(10, c.step);
    const int steps = animation_steps(MOVE_BY_SCRIPT);
    EXPECT_EQ(f16(-10), c.x);
    EXPECT_EQ(f8(-8), c.fraction);
    EXPECT_EQ(steps, c.animated);
  }
}

// --- Triggers and the hit flash

TEST_F(Flyer, TimerListsSwitchTheModes) {
  set_up();
  // Mode 2: tested before the count, so 2 fires on the third call; the list
  // goes on at its zero byte's pointer.
  s8(6, 2);
  s16(24, 0x4BC3);  // the list's second count, then its end
  s8(-12, 0);
  for (int k = 1; k <= 3; k++) {
    call(MODE_2);
    ASSERT_EQ(f8(-12), k == 3 ? 2 : 0) << k;
  }
  EXPECT_EQ(f8(12), 0);
  EXPECT_EQ(f8(6), 0xC0);
  EXPECT_EQ(f16(24), 0x4BC4);
  call(MODE_2);
  call(MODE_2);  // wait: 0xC0 counts first
  EXPECT_EQ(f8(6), 0xBE);
  // Modes 2 and 6 in the same frame: X+12 gets 2 and the flyer ends in 6.
  s8(-12, 0);
  s8(6, 0);
  s8(7, 1);
  call(MODE_2);
  call(MODE_6);
  EXPECT_EQ(f8(-12), 6);
  EXPECT_EQ(f8(12), 2);
  EXPECT_EQ(f8(7), rom8(0x4BF7, 4));
  // Mode 1 counts only on frames whose low byte AND 7 is 1.
  s8(-12, 0);
  s8(12, 0x55);
  s8(8, 2);
  s16(28, 0x4C0A);  // 0x30, then the end
  int fired = -1;
  for (int f = 0; f < 20 && fired < 0; f++) {
    set_ram16(ram::frame_counter, uint16_t(f));
    call(MODE_1);
    if (f8(-12) == 1) fired = f;
  }
  EXPECT_EQ(fired, 9);
  EXPECT_EQ(f8(12), 0x55);
  EXPECT_EQ(f8(8), 0x30);
}

TEST_F(Flyer, PlayerDistanceWindowAndSide) {
  // Level 0, rank 0: the flyer walks while 16 <= |dx| <= 160.
  const struct {
    int dx;
    uint8_t side;
    bool walks;
  } cases[] = {{16, 0, true}, {160, 0, true}, {15, 0, false}, {161, 0, false}, {-16, 1, true}, {-160, 1, true},
               {-161, 1, false}, {0, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx);
    s16(-10, uint16_t(0x0180 - c.dx));
    s8(13, 0);
    s8(-12, 0);
    s8(-11, 1);
    call(CHECK_DISTANCE);
    EXPECT_EQ(f8(14), c.side);
    EXPECT_EQ(f8(15), uint8_t(c.dx < 0 ? -c.dx : c.dx));
    EXPECT_EQ(f8(-12), c.walks ? 0 : 3);
    EXPECT_EQ(f8(-11), c.walks ? 1 : 0);
  }
}

// The watch box by rank and level: the flyer must be farther from the player
// than the box's width less its offset; a weapon then coming on the flyer's
// side at its height sends it to mode 5.
TEST_F(Flyer, IncomingWeaponSendsTheFlyerToMode5) {
  const struct {
    uint8_t rank, level;
    uint16_t box;
  } cases[] = {{0x00, 0, 0xB742}, {0x10, 1, 0xB74E}, {0x3F, 0, 0xB75A}};
  for (const auto& c : cases) {
    const int edge = rom16(uint16_t(c.box + 2)) - rom16(c.box);
    for (int past : {0, 1}) {
      SCOPED_TRACE(c.rank * 2 + past);
      set_ram8(ram::effective_rank, c.rank);
      s8(13, c.level);
      s8(-12, 0);
      s8(-11, 1);
      s8(12, 3);
      s16(-10, uint16_t(ram16(ram::player_x) + edge + past));
      put_incoming_weapon();
      call(REACT);
      EXPECT_EQ(f8(-12), past ? 5 : 0);
      EXPECT_EQ(f8(-11), past ? 0 : 1);
      EXPECT_EQ(f8(12), past ? 0 : 3);
    }
  }
  // No weapon: nothing, however far.
  s16(-10, 0x0300);
  remove_weapon();
  s8(-12, 0);
  call(REACT);
  EXPECT_EQ(f8(-12), 0);
}

// The walking frame runs every trigger in order and the lifetime last.
TEST_F(Flyer, WalkModeRunsEveryTriggerAndTheLifetimeLast) {
  set_up();
  s16(-10, 0x0150);  // 48 from the player: inside the window
  s8(-11, 1);
  s8(6, 5);
  s8(7, 5);
  s8(8, 5);
  s8(9, 1);
  put_ground_under(OBJ, -1, true, -2);
  set_ram16(ram::frame_counter, 0x1F);
  call(WALK_MODE);
  EXPECT_EQ(f8(-12), 4);  // the lifetime ran out, level 0
  EXPECT_EQ(f8(6), 4);
  EXPECT_EQ(f8(7), 4);
  // A weapon in the same frame is overridden by the lifetime.
  s8(-12, 0);
  s8(9, 1);
  put_incoming_weapon();
  call(WALK_MODE);
  EXPECT_EQ(f8(-12), 4);
  EXPECT_EQ(f8(12), 0);
  // Level 1 has no lifetime.
  s8(-12, 0);
  s8(13, 1);
  s8(9, 1);
  call(WALK_MODE);
  EXPECT_EQ(f8(-12), 5);
  EXPECT_EQ(f8(9), 1);
}

TEST_F(Flyer, HitFlashShowsItsFrameUntilTheTimerRunsOut) {
  const struct {
    uint8_t type, level, facing;
    uint16_t frame;
  } cases[] = {{3, 0, 0, 0x4C6B}, {3, 0, 1, 0x4C6E}, {3, 1, 1, 0x4C6B}, {9, 0, 0, 0x4C71}, {9, 1, 0, 0x4C74}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type * 100 + c.level * 10 + c.facing);
    s8(-1, c.type);
    s8(13, c.level);
    s8(-2, c.facing);
    s8(-14, 1);
    call(DISPATCH_HIT_FLASH);
    EXPECT_EQ(f16(3), c.frame);
    EXPECT_EQ(f8(2), 5);
    EXPECT_EQ(f8(-14), 2);
    EXPECT_EQ(sounds_queued_this_run(), (std::vector<uint8_t>{0x1A, 0xFF}));
    for (uint8_t timer = 5; timer > 0; timer--) {
      s8(2, timer);
      call(DISPATCH_HIT_FLASH);
      EXPECT_EQ(f8(-14), 2);
    }
    s8(2, 0);
    call(DISPATCH_HIT_FLASH);
    EXPECT_EQ(f8(-14), 0);
  }
}

// --- The first flight

TEST_F(Flyer, TakeOffRisesOnTheWaveForTwentyOneSteps) {
  set_up();
  s16(-10, 0x0180);  // equal to player_x: facing 0
  s8(-2, 1);
  s8(-12, 1);
  s8(-11, 0);
  set_ram16(ram::frame_counter, 2);
  set_ram8(ram::scratch_e0, 3);
  call(RUN_FLIGHT);
  EXPECT_EQ(f8(-2), 0);
  EXPECT_EQ(f16(-4), 0x4C9B);
  EXPECT_EQ(f8(20), rom8(0xB8A7 + 5));
  EXPECT_EQ(f16(18), 0x0040);
  EXPECT_EQ(f8(-1), 9);
  EXPECT_EQ(f8(10), 0);
  EXPECT_EQ(f16(3), first_frame(0x4CB7));
  EXPECT_EQ(f8(-11), 1);
  int steps = 1;
  while (f8(-11) == 1 && steps < 50) {
    const uint8_t phase = f8(8);
    main_board.rom_bank = 0;  // the wave's own bank write selects bank 4
    call(RUN_FLIGHT);
    EXPECT_EQ(main_board.rom_bank, 4);
    steps++;
    const uint8_t w = uint8_t(2 * rom8(uint16_t(0x4140 + phase), 4));
    EXPECT_EQ(f16(-7), 0x0040 + (f8(20) * w >> 8)) << steps;
  }
  EXPECT_EQ(steps, 21);
  EXPECT_EQ(f8(8), 0x80);
  EXPECT_EQ(f8(-11), 2);
}

TEST_F(Flyer, FlightHandlersAndTheirEdges) {
  // On past the player until more than 80 away.
  for (int dx : {80, -80, 81, -81}) {
    SCOPED_TRACE(dx);
    s16(-4, 0x4C9B);
    s8(10, 0xFF);
    s16(-10, uint16_t(0x0180 + dx));
    s8(-11, 3);
    call(FLY_ON_UNTIL_CLEAR);
    EXPECT_EQ(f8(-11), dx == 80 || dx == -80 ? 3 : 4);
  }
  // Low in the view: back home and a new take-off.
  for (int dy : {48, 49, -1}) {
    SCOPED_TRACE(dy);
    set_ram16(ram::scroll_world_y, 0x0100);
    s16(-7, uint16_t(0x0100 + dy));
    s16(18, 0x0155);
    s8(-12, 5);
    call(RESTART_WHEN_LOW);
    EXPECT_EQ(f8(-12), dy == 49 ? 5 : 1);
    EXPECT_EQ(f16(-7), dy == 49 ? 0x0131 : 0x0155);
  }
  // Bobbing probes only when the phase wraps (16 frames from 0x80).
  s8(8, 0x80);
  s8(20, 0x20);
  s16(18, 0x0100);
  s16(28, 0x4C09);
  s16(-7, 0x0100);
  put_ground_under(OBJ, -1, true);
  s8(-12, 1);
  s8(-11, 5);
  int probes = 0, frames = 0;
  while (f8(-12) == 1 && frames < 40) {
    set_ram16(ram::scratch_ee, 0xBEEF);  // the probe leaves its point here
    call(BOB_AND_PROBE);
    frames++;
    probes += ram16(ram::scratch_ee) != 0xBEEF;
  }
  EXPECT_EQ(frames, 16);
  EXPECT_EQ(probes, 1);
  EXPECT_EQ(f8(-12), 0);
  EXPECT_EQ(f8(8), rom8(0x4C09, 4));
  EXPECT_EQ(f16(28), 0x4C09);
  // Sinking: 4 pixels a frame, the fraction kept; ground lands it.
  s8(-12, 1);
  s8(-11, 6);
  s16(-7, 0x0102);
  s8(-5, 0x33);
  clear_ground();
  call(SINK_AND_PROBE);
  EXPECT_EQ(f16(-7), 0x00FE);
  EXPECT_EQ(f8(-5), 0x33);
  put_ground_under(OBJ, 3, true, -4);  // 3 above the point after the next sink
  call(SINK_AND_PROBE);
  EXPECT_EQ(f16(-7), 0x00FD);
  EXPECT_EQ(f8(-12), 0);
  EXPECT_EQ(f8(-11), 0);
}

// --- The swoop

TEST_F(Flyer, SwoopHeightTestAndCapture) {
  for (int dy : {16, 17, -1}) {
    SCOPED_TRACE(dy);
    s16(-7, uint16_t(0x0040 + dy));
    s8(-2, 1);
    s8(13, 0);
    s8(-11, 0);
    call(CHECK_SWOOP_HEIGHT);
    EXPECT_EQ(f8(10), 1);
    EXPECT_EQ(f8(-11), dy == 17 ? 3 : 1);
    if (dy != 17) {
      EXPECT_EQ(f16(-4), 0x4CAB);
    }
  }
  const struct {
    int dx;
    bool captured;
    uint8_t facing, amplitude;
  } cases[] = {{127, true, 1, 127}, {-127, true, 0, 127}, {128, false, 1, 0}, {-128, false, 0, 0}, {0, true, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx);
    s16(-10, uint16_t(0x0180 + c.dx));
    s16(-7, 0x0020);  // 32 below the player
    s8(-12, 6);
    s8(-11, 3);
    s8(8, 0x11);
    call(CAPTURE);
    EXPECT_EQ(f8(-2), c.facing);
    if (c.captured) {
      EXPECT_EQ(f8(21), c.amplitude);
      EXPECT_EQ(f8(20), 32);
      EXPECT_EQ(f16(16), 0x0180);
      EXPECT_EQ(f16(18), 0x0040);
      EXPECT_EQ(f8(8), 0);
      EXPECT_EQ(f8(-11), 4);
    } else {
      EXPECT_EQ(f8(-12), 5);
      EXPECT_EQ(f8(-11), 3);
      EXPECT_EQ(f8(8), 0x80);
    }
  }
}

// The dive takes 43 frames about the point and turns; the climb-out 43 more
// on the other side and ends in the second flight at sub-state 3.
TEST_F(Flyer, SwoopDivesAboutThePointAndClimbsOutOpposite) {
  s16(-10, 0x01C0);  // 64 right of the player, 48 above
  s16(-7, 0x0070);
  s8(-2, 0);
  s8(-12, 6);
  s8(-11, 3);
  s8(13, 0);
  main_board.rom_bank = 4;
  call(SWOOP);
  ASSERT_EQ(f8(-11), 4);
  EXPECT_EQ(f8(-2), 1);
  int dive = 0;
  while (f8(-11) == 4 && dive < 100) {
    const uint8_t phase = f8(8);
    call(SWOOP);
    dive++;
    const uint8_t w = uint8_t(2 * rom8(uint16_t(0x41C0 + phase), 4));
    if (f8(-11) == 4) {
      EXPECT_EQ(f16(-7), 0x0040 + (48 * w >> 8)) << dive;
      EXPECT_EQ(f16(-10), 0x0180 + (64 * w >> 8)) << dive;
      EXPECT_EQ(ram8(ram::scratch_e1), w);
    }
  }
  EXPECT_EQ(dive, 43);
  EXPECT_EQ(f8(8), 126);
  EXPECT_EQ(f8(10), 1);
  EXPECT_EQ(f8(-2), 0);
  EXPECT_EQ(f8(-1), 9);
  EXPECT_EQ(f8(21), 128 - 64);
  int climb = 0;
  while (f8(-12) == 6 && climb < 100) {
    const uint8_t phase = f8(8);
    call(SWOOP);
    climb++;
    const uint8_t w = uint8_t(2 * rom8(uint16_t(0x41C0 + phase), 4));
    EXPECT_EQ(f16(-10), uint16_t(0x0180 - (64 * w >> 8))) << climb;
  }
  EXPECT_EQ(climb, 43);
  EXPECT_EQ(f8(-12), 5);
  EXPECT_EQ(f8(-11), 3);
  EXPECT_EQ(f8(8), 0x80);
}

// --- The second flight

TEST_F(Flyer, SecondFlightWatchesWeaponsThroughItsHandlerTable) {
  set_up();
  // A threat with the weapon close: straight to sub-state 4; else a flight.
  for (uint8_t distance : {15, 16}) {
    SCOPED_TRACE(int(distance));
    s8(12, 5);
    s8(15, distance);
    s8(-12, 5);
    s8(-11, 0);
    call(START_BOB);
    EXPECT_EQ(f8(-11), distance == 15 ? 4 : 1);
  }
  EXPECT_EQ(f16(-4), 0x4CA7);
  // Hovering (sub-state 3) tests the weapons with U = the handler table (as a
  // box: 0xBB13 - 0xBB53, the flyer farther than 64 pixels right).
  s8(6, 9);
  s8(7, 9);
  s8(12, 0);
  set_ram16(ram::frame_counter, 9);
  s16(-10, 0x0180 + 64);
  put_incoming_weapon();
  s8(-11, 3);
  call(BOB_MODE);
  EXPECT_EQ(f8(-11), 3);
  EXPECT_EQ(f8(12), 0);
  s8(6, 9);
  s8(7, 9);
  set_ram16(ram::frame_counter, 0);
  s16(-10, 0x0180 + 65);
  put_incoming_weapon();
  call(BOB_MODE);
  EXPECT_EQ(f8(12), 5);
  EXPECT_EQ(f8(-11), 0);
  EXPECT_EQ(f8(6), 9);  // the timers run only at sub-states 2 and 3
  // Without a weapon: on to bobbing every eighth frame, the timers counting.
  remove_weapon();
  s8(-11, 3);
  set_ram16(ram::frame_counter, 8);
  call(BOB_MODE);
  EXPECT_EQ(f8(-11), 4);
  EXPECT_EQ(f8(6), 9);
  s8(-11, 3);
  set_ram16(ram::frame_counter, 9);
  call(BOB_MODE);
  EXPECT_EQ(f8(-11), 3);
  EXPECT_EQ(f8(6), 8);
  EXPECT_EQ(f8(7), 8);
}

// --- Spawn pause, roam and flash

TEST_F(Flyer, SpawnPauseSpawnsAShotAndReturnsToTheSavedMode) {
  run(BUILD_POOLS);
  set_up();
  s16(-10, 0x0123);
  s16(-7, 0x0045);
  s8(-12, 2);
  s8(-11, 0);
  s8(12, 1);  // interrupted the first flight
  const uint8_t free_before = ram8(ram::pool_c_free);
  int frames = 0;
  bool spawned = false, tried_full = false;
  while (f8(-12) == 2 && frames < 40) {
    if (f8(-11) == 2 && !tried_full) {  // pool_c full for a frame: it waits
      tried_full = true;
      EXPECT_EQ(frames, 6);
      set_ram8(ram::pool_c_free, 0);
      call(SPAWN_PAUSE);
      EXPECT_EQ(f8(-11), 2);
      EXPECT_TRUE(sounds_queued_this_run().empty());
      set_ram8(ram::pool_c_free, free_before);
    }
    call(SPAWN_PAUSE);
    frames++;
    if (sound_requests(0x23)) spawned = true;
  }
  EXPECT_TRUE(spawned);
  EXPECT_EQ(frames, 6 + 1 + 6);
  EXPECT_EQ(ram8(ram::pool_c_free), free_before - 1);
  bool found = false;
  for (uint16_t r = 0x13D0; r < 0x13D0 + 6 * 32; r += 32) {
    if (ram8(uint16_t(r + 5)) != 7) continue;
    found = true;
    EXPECT_EQ(ram8(uint16_t(r - 16)), 1);
    EXPECT_EQ(ram8(uint16_t(r - 15)), 0);
    EXPECT_EQ(ram16(uint16_t(r - 10)), 0x0123);
    EXPECT_EQ(ram16(uint16_t(r - 7)), 0x0045);
    EXPECT_EQ(ram8(uint16_t(r - 13)) | ram8(uint16_t(r - 12)) | ram8(uint16_t(r - 11)), 0);
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(f8(-12), 1);
  EXPECT_EQ(f8(-11), 2);
  EXPECT_EQ(f8(6), rom8(f16(24), 4));
}

TEST_F(Flyer, RoamPicksItsStepByDistanceAndSide) {
  const struct {
    int dx;
    uint8_t side, step;
  } cases[] = {{-80, 1, 0}, {79, 1, 0}, {-81, 1, 1}, {80, 1, 1}, {79, 0, 1}, {80, 0, 0}, {80, 7, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx * 10 + c.side);
    s16(-10, uint16_t(0x0180 - c.dx));
    s8(14, c.side);
    s8(13, 0);
    s8(-11, 0);
    set_ram16(ram::frame_counter, 6);
    set_ram8(ram::scratch_e0, 1);
    call(CHOOSE_ROAM);
    EXPECT_EQ(f8(10), c.step);
    EXPECT_EQ(f8(15), rom8(0xBA66 + 7));
    EXPECT_EQ(f16(-4), 0x4CA3);
    EXPECT_EQ(f8(-11), 1);
  }
  // The roam runs its duration, faces the player and walks again.
  s8(15, 3);
  s8(10, 0xFF);  // standing: x stays at player_x
  s8(6, 50);
  s16(-10, 0x0180);
  s8(-12, 3);
  int frames = 0;
  while (f8(-12) == 3 && frames < 10) {
    call(ROAM);
    frames++;
  }
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(f8(-11), 0);
  EXPECT_EQ(f8(-2), 1);
  EXPECT_EQ(f16(3), first_frame(0x4CB3));
  EXPECT_EQ(f8(6), 47);
}

TEST_F(Flyer, FlashBlinksTwiceAndLevelsUp) {
  s8(-16, 1);
  s8(-12, 4);
  s8(-11, 0);
  s8(13, 0);
  s16(0, 0x4CBF);
  int frames = 0, restarts = 0;
  std::vector<uint16_t> shown;
  for (; f8(-12) == 4 && frames < 400; frames++) {
    set_ram16(ram::frame_counter, uint16_t(frames));
    const uint16_t before = f16(0);
    call(FLASH);
    restarts += f16(0) != before && f16(3) == first_frame(0x4C97);
    if (f8(-12) == 4) {
      EXPECT_EQ(f8(-16), 2);
    }
    if (frames % 4 == 0 && frames < 40) shown.push_back(f16(3));
  }
  // Ten swaps a phase on frames 0, 4, 8, ...: the restart at frame 36, the
  // level-up at frame 76.
  EXPECT_EQ(frames, 77);
  EXPECT_EQ(shown.front(), 0xA4AB);
  EXPECT_EQ(shown[1], 0x4CBF);
  EXPECT_EQ(f8(-16), 1);
  EXPECT_EQ(f8(-11), 0);
  EXPECT_EQ(f8(13), 1);
  EXPECT_EQ(restarts, 1);
}

}  // namespace

}  // namespace tests::flyer_test
