// The carrier object and the wave object family of 0xA000-0xAFFF, run as
// translated on the fixture ROM set's tables: the carrier's cruise, U-turn,
// hold, release of its carried object and removal; the wave family's set-up,
// approach, wave motion, blinking entry, delay, swoop, walk-in, poses and
// closing states.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "tests/translated/object_helpers_support.h"

namespace tests::region_a000_objects_test {

namespace {

// The carrier.
constexpr uint16_t CARRIER = 0x9F41;  // its top-level dispatcher (kind 10)
constexpr uint16_t COUNT_TOWARD_U_TURN = 0xA07D;
constexpr uint16_t U_TURN = 0xA0B8;
constexpr uint16_t TURN_CARRIER = 0xA124;
constexpr uint16_t HOLD = 0xA16C;
constexpr uint16_t WAIT_TO_SPAWN = 0xA1F9, SPAWN_CARRIED = 0xA22E;
constexpr uint16_t DISCARD = 0xA267, ENTER_REMOVAL_A27D = 0xA27D, RELEASE_A285 = 0xA285;
// The wave family.
constexpr uint16_t WAVE = 0xA2C4;  // its top-level dispatcher (kind 11)
constexpr uint16_t ENTER_VIEW = 0xA367, ADVANCE_AT_PLAYER_X = 0xA3A0, APPLY_WAVE = 0xA3B8;
constexpr uint16_t PICK_NEXT_STATE = 0xA413, WAVE_UNTIL_TURN = 0xA43B;
constexpr uint16_t START_BLINK = 0xA48C, START_ON_SCREEN_WAIT = 0xA4D6, FRAME_FROM_SEQUENCE = 0xA4F6;
constexpr uint16_t START_SWOOP = 0xA527, SWOOP = 0xA54F;
constexpr uint16_t WALK_INTO_VIEW = 0xA5A9, PICK_POSE = 0xA5EF, HOLD_POSE = 0xA61F, DIRECTION_TO_PLAYER = 0xA67D;
constexpr uint16_t SET_DIRECTION_FRAME = 0xA6CF, SOUND_14_AND_RESTART = 0xA6F5, ENTER_REMOVAL = 0xA6FE;
constexpr uint16_t RELEASE = 0xA706;


class A000Objects : public ObjectRecordFixture {
 protected:
  void SetUp() override {
    ObjectRecordFixture::SetUp();
    if (HasFatalFailure()) return;
    start_with_view_at(0, 0);
    set_ram8(ram::frame_counter + 1, 0);
    set_ram8(ram::scratch_e0, 0);
  }
  // One call with X = the record (and Y = X + 16 for the spawn handlers).
  void call(uint16_t entry, uint16_t x = OBJ) {
    m6809.x = x;
    m6809.y = uint16_t(x + 16);
    run(entry);
  }
  // The top-level dispatchers take X-13 in A and X-12 in B themselves.
  void frame(uint16_t kind_handler, uint16_t x = OBJ) { call(kind_handler, x); }
  // The frame a pose or sequence script starts with.
  uint16_t seq(uint16_t table, int index) { return rom16(uint16_t(table + 2 * index), 4); }
  // A carrier in its U-turn mode at sub-state 0, s pixels right of the view.
  void start_turn(uint8_t direction, uint16_t velocity, uint8_t parity, int above, int s, uint16_t view) {
    clear_record();
    s8(OBJ, -13, 1);
    s8(OBJ, -12, 1);
    s8(OBJ, -2, direction);
    s16(OBJ, -4, velocity);
    s16(OBJ, -10, uint16_t(view + s));
    s16(OBJ, -7, uint16_t(0x0300 + above));
    set_ram16(ram::player_y, 0x0300);
    set_ram16(ram::scroll_world_x, view);
    set_ram8(ram::scratch_e0, parity);
  }
};

// --- The carrier

// In state 1 the modes' dispatcher leads to the cruise: the first frame makes
// the carrier active and starts its sequence; then it moves one step a frame.
// The sound comes once in 128 frames at the record's phase.
TEST_F(A000Objects, CarrierCruiseStartsThenMoves) {
  s8(OBJ, -13, 1);
  s8(OBJ, -16, 2);
  s8(OBJ, -2, 1);
  s16(OBJ, -4, 0x47A6);  // velocity table of rank band 0: direction 1 is +1 pixel
  s16(OBJ, -10, 0x0100);
  s16(OBJ, -7, 0x0080);
  set_ram16(ram::player_x, 0x0100);  // right under it: no spawn
  set_ram16(ram::player_y, 0x0040);
  set_ram8(ram::scratch_e0, 0x7F);
  set_ram8(ram::frame_counter + 1, 0x81);  // 0x7F + 0x81 = 0x100: the sound's frame
  frame(CARRIER);
  EXPECT_EQ(f8(OBJ, -16), 1);
  EXPECT_EQ(f8(OBJ, -11), 1);
  EXPECT_EQ(f16(OBJ, 3), rom16(0x476E + 2, 4));
  EXPECT_EQ(sound_requests(0x19), 1);
  EXPECT_EQ(f16(OBJ, -10), 0x0100);
  for (int k = 1; k <= 3; k++) {
    set_ram8(ram::frame_counter + 1, uint8_t(0x81 + k));
    frame(CARRIER);
    EXPECT_EQ(f16(OBJ, -10), 0x0100 + k);
    EXPECT_EQ(sound_requests(0x19), 0);
    EXPECT_EQ(f8(OBJ, -12), 0);
  }
}

// The U-turn count: once in 16 frames, within 255 pixels either side, the
// table byte by |dx| / 32 into X+8; its carry starts the U-turn and uses one
// of the turns left.
TEST_F(A000Objects, CarrierCountsTowardAUTurn) {
  const struct {
    uint8_t turns_left, phase, accumulator;
    int16_t dx;
    uint8_t want_accumulator, want_mode, want_turns;
  } cases[] = {
      {0, 0, 0xF0, 0, 0xF0, 0, 0},            // no turns left
      {3, 1, 0xF0, 0, 0xF0, 0, 3},            // not the 16th frame
      {3, 0, 0x00, 255, 0x08, 0, 3},          // |dx| 255: byte 7
      {3, 0, 0x00, -255, 0x08, 0, 3},
      {3, 0, 0x00, 256, 0x00, 0, 3},          // too far
      {3, 0, 0x00, -256, 0x00, 0, 3},
      {3, 0, 0x9F, 31, 0xFF, 0, 3},           // byte 0, no carry
      {3, 0, 0xA0, -31, 0x00, 1, 2},          // the carry
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx);
    clear_record();
    s8(OBJ, 6, c.turns_left);
    s8(OBJ, 8, c.accumulator);
    s8(OBJ, -11, 1);
    s16(OBJ, -10, uint16_t(0x0400 + c.dx));
    set_ram16(ram::player_x, 0x0400);
    set_ram8(ram::frame_counter + 1, uint8_t(0x20 + c.phase));
    set_ram8(ram::scratch_e0, 0x10);
    call(COUNT_TOWARD_U_TURN);
    EXPECT_EQ(f8(OBJ, 8), c.want_accumulator);
    EXPECT_EQ(f8(OBJ, -12), c.want_mode);
    EXPECT_EQ(f8(OBJ, -11), c.want_mode ? 0 : 1);
    EXPECT_EQ(f8(OBJ, 6), c.want_turns);
  }
}

// The spawn watch: one frame after the count's, with the player more than 16
// pixels to either side and lower, and fewer pool_c records in use than the
// rank band allows.
TEST_F(A000Objects, CarrierWatchesBeforeSpawning) {
  const struct {
    int16_t dx, dy;
    uint8_t pool_c_free, rank, phase;
    bool spawns;
  } cases[] = {
      {16, 40, 6, 0, 15, false},  {-16, 40, 6, 0, 15, false}, {17, 40, 6, 0, 15, true},
      {-17, 40, 6, 0, 15, true},  {40, 0, 6, 0, 15, false},   {40, -1, 6, 0, 15, false},
      {40, 1, 6, 0, 15, true},    {40, 40, 6, 0, 0, false},   {40, 40, 5, 0, 15, true},
      {40, 40, 4, 0, 15, false},  {40, 40, 1, 63, 15, true},  {40, 40, 0, 63, 15, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy << " " << int(c.pool_c_free));
    clear_record();
    s16(OBJ, -10, uint16_t(0x0400 + c.dx));
    s16(OBJ, -7, uint16_t(0x0080 + c.dy));
    set_ram16(ram::player_x, 0x0400);
    set_ram16(ram::player_y, 0x0080);
    set_ram8(ram::pool_c_free, c.pool_c_free);
    set_ram8(ram::effective_rank, c.rank);
    set_ram8(ram::frame_counter + 1, c.phase);
    call(WAIT_TO_SPAWN);
    EXPECT_EQ(f8(OBJ, 16), c.spawns ? 1 : 0);
  }
  // The limits by rank band are the fixture's: 2, 3, 4, 6 records in use.
  EXPECT_EQ(rom8(0xA22A), 2);
}

// The spawn: none while pool_c is full (the sub-state stays); else a kind-4
// pool_c record at the carrier's position, linked, and the hold mode. The
// fraction bytes are not written.
TEST_F(A000Objects, CarrierSpawnsAndLinksItsObject) {
  run(BUILD_POOLS);
  s8(OBJ, 16, 1);
  s16(OBJ, -10, 0x0456);
  s8(OBJ, -8, 0x11);
  s16(OBJ, -7, 0x00A0);
  s8(OBJ, -5, 0x22);
  const uint8_t free_before = ram8(ram::pool_c_free);
  set_ram8(ram::pool_c_free, 0);
  call(SPAWN_CARRIED);
  EXPECT_EQ(f8(OBJ, 16), 1);
  EXPECT_EQ(f8(OBJ, -12), 0);
  set_ram8(ram::pool_c_free, free_before);
  const uint16_t next = ram16(ram16(ram::pool_c_stack_ptr));
  set_ram8(uint16_t(next - 8), 0x77);  // the object's fraction bytes keep these
  set_ram8(uint16_t(next - 5), 0x66);
  call(SPAWN_CARRIED);
  EXPECT_EQ(f8(OBJ, 16), 0);
  EXPECT_EQ(f16(OBJ, 30), next);
  EXPECT_EQ(f8(OBJ, -12), 2);
  EXPECT_EQ(f8(OBJ, -11), 0);
  EXPECT_EQ(ram8(ram::pool_c_free), free_before - 1);
  EXPECT_EQ(f8(next, -16), 1);
  EXPECT_EQ(f8(next, -15), 0);
  EXPECT_EQ(f8(next, -13), 0);
  EXPECT_EQ(f8(next, -12), 0);
  EXPECT_EQ(f8(next, -11), 0);
  EXPECT_EQ(f8(next, 5), 4);
  EXPECT_EQ(f16(next, -10), 0x0456);
  EXPECT_EQ(f16(next, -7), 0x00A0);
  EXPECT_EQ(f8(next, -8), 0x77);
  EXPECT_EQ(f8(next, -5), 0x66);
}

// The U-turn: the turn's frame and the timing list by the record's parity;
// the side by the height above the player; eight steps of the direction,
// each after its timing byte (the first two from the list's first byte);
// then back to cruise, or at once another turn toward the near edge.
TEST_F(A000Objects, CarrierTurnsThroughEightDirections) {
  const struct {
    int16_t above;
    uint8_t direction, accumulator;
    uint8_t step;
  } sides[] = {
      {31, 1, 0, 0xFF},  {31, 9, 0, 0x01},   {32, 1, 0, 0x01},  {63, 4, 0, 0x01}, {64, 4, 0, 0x01},
      {64, 4, 0xE0, 0xFF}, {64, 5, 0xE0, 0x01}, {200, 9, 0, 0xFF},
  };
  for (const auto& c : sides) {
    SCOPED_TRACE(testing::Message() << c.above << " " << int(c.direction));
    clear_record();
    s8(OBJ, -12, 1);
    s8(OBJ, -2, c.direction);
    s8(OBJ, 10, c.accumulator);
    s16(OBJ, -7, uint16_t(0x0100 + c.above));
    set_ram16(ram::player_y, 0x0100);
    set_ram8(ram::scratch_e0, 3);  // odd: the list at 0x4982
    call(U_TURN);
    EXPECT_EQ(f16(OBJ, 3), rom16(uint16_t(0x4952 + 2 * c.direction), 4));
    EXPECT_EQ(f16(OBJ, 14), 0x4982);
    EXPECT_EQ(f8(OBJ, -11), 1);
    call(U_TURN);
    EXPECT_EQ(f8(OBJ, 12), c.step);
    EXPECT_EQ(f8(OBJ, 13), 8);
    EXPECT_EQ(f8(OBJ, 11), rom8(0x4982, 4));
    EXPECT_EQ(f16(OBJ, 14), 0x4982);
    EXPECT_EQ(f8(OBJ, -11), 2);
  }
  // The turn from direction 9 by +1 (the even list), through 16 to 1.
  clear_record();
  s8(OBJ, -12, 1);
  s8(OBJ, -2, 9);
  s8(OBJ, 6, 2);
  s16(OBJ, -4, 0x47A6);
  s16(OBJ, -10, 0x0060);
  s16(OBJ, -7, 0x0150);
  set_ram16(ram::player_y, 0x0100);  // 80 above, accumulator 0: the middle case
  set_ram16(ram::scroll_world_x, 0);
  set_ram8(ram::scratch_e0, 4);
  call(U_TURN);
  call(U_TURN);
  ASSERT_EQ(f8(OBJ, 12), 0xFF);
  std::vector<int> waits;
  std::vector<uint8_t> directions;
  int frames = 0;
  while (f8(OBJ, -11) == 2 && frames < 200) {
    const uint8_t before = f8(OBJ, -2);
    call(U_TURN);
    frames++;
    if (f8(OBJ, -2) != before) {
      waits.push_back(frames);
      directions.push_back(f8(OBJ, -2));
      frames = 0;
    }
  }
  const uint16_t list = 0x498A;
  EXPECT_EQ(waits, (std::vector<int>{rom8(list, 4), rom8(list, 4), rom8(list + 1, 4), rom8(list + 2, 4),
                                     rom8(list + 3, 4), rom8(list + 4, 4), rom8(list + 5, 4), rom8(list + 6, 4)}));
  EXPECT_EQ(directions, (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
  // Direction 1 in the left half of the view (brought there: the turn swept
  // the carrier toward larger x): back to cruise.
  set_ram16(ram::scroll_world_x, uint16_t(f16(OBJ, -10) - 128));
  call(U_TURN);
  EXPECT_EQ(f8(OBJ, -12), 0);
  EXPECT_EQ(f8(OBJ, -11), 0);
}

TEST_F(A000Objects, CarrierTurnEndsOrRestartsByItsHalfOfTheView) {
  const struct {
    uint16_t s;
    uint8_t direction;
    bool restarts;
  } cases[] = {{128, 9, true}, {128, 1, false}, {129, 1, true}, {129, 9, false}, {0, 9, true}, {0xFFFF, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.s << " " << int(c.direction));
    clear_record();
    s8(OBJ, -12, 1);
    s8(OBJ, -11, 3);
    s8(OBJ, -2, c.direction);
    set_ram16(ram::scroll_world_x, 0x0200);
    s16(OBJ, -10, uint16_t(0x0200 + c.s));
    call(U_TURN);
    EXPECT_EQ(f8(OBJ, -12), c.restarts ? 1 : 0);
    // A restart runs the turn's start at once, one sub-state on: the
    // unbounded index of the board program.
    EXPECT_EQ(f8(OBJ, -11), c.restarts ? 4 : 0);
  }
}

// A U-turn through the carrier's own dispatcher, set up as cruise leaves it
// (mode 1, sub-state 0) with the carrier where a turn may begin: within 255
// pixels of the player, who stands in the view, so from 255 left of the view
// to 255 right of it; the view follows the player meanwhile (here up to 5
// pixels a frame either way). The fixture's turn directions sweep the carrier
// toward larger x, so a turn begun in direction 1 ends right of the view's
// left half and goes back to cruise, and one begun in direction 9 ends there
// in direction 1 and restarts once: either way the carrier cruises on in
// direction 9. Every frame's sub-state names one of the four handlers, never
// the turn frames that follow the table at 0x4942.
TEST_F(A000Objects, CarrierTurnRestartsAtMostOnceWhereverItBegins) {
  const std::set<uint16_t> handlers = {0xA0C0, 0xA0DE, 0xA124, 0xA14D};
  std::set<uint16_t> velocity_tables;  // the carrier's, by rank band
  for (int k = 0; k < 8; k++) velocity_tables.insert(rom16(uint16_t(0x4796 + 2 * k), 4));
  for (uint8_t direction : {1, 9})
    for (uint16_t velocity : velocity_tables)
      for (uint8_t parity : {3, 4})        // the odd and the even timing list
        for (int above : {16, 200})        // the near and the middle case: both ways round
          for (int view_step : {-5, 0, 5})
            for (int s = -255; s <= 510; s += 51) {
              SCOPED_TRACE(testing::Message() << int(direction) << " " << std::hex << velocity << std::dec << " "
                                              << int(parity) << " " << above << " " << view_step << " " << s);
              uint16_t view = 0x1000;
              start_turn(direction, velocity, parity, above, s, view);
              int restarts = 0, frames = 0;
              while (f8(OBJ, -12) == 1 && frames++ < 600) {
                const uint8_t sub = f8(OBJ, -11);
                ASSERT_EQ(handlers.count(rom16(uint16_t(0x4942 + 2 * sub), 4)), 1u) << "sub-state " << int(sub);
                frame(CARRIER);
                if (sub % 3 == 0 && sub > 0 && f8(OBJ, -11) == sub + 1) restarts++;
                view = uint16_t(view + view_step);
                set_ram16(ram::scroll_world_x, view);
              }
              EXPECT_EQ(f8(OBJ, -12), 0);
              EXPECT_EQ(f8(OBJ, -11), 0);
              EXPECT_EQ(restarts, direction == 9 ? 1 : 0);
              EXPECT_EQ(f8(OBJ, -2), 9);
            }
}

// The table holds one restart. A second one, forced here by putting the view
// so that the restarted turn ends in direction 9 in the left half, runs the
// second restart's choice (the table's eighth word), then dispatches through
// the word after the table, the turn frame of direction 0: the board
// program's unbounded index, which ends the run with the fault at that frame.
TEST_F(A000Objects, CarrierSecondRestartRunsPastTheHandlersIntoTheTurnFrames) {
  start_turn(9, 0x47A6, 3, 200, 64, 0x1000);
  for (int frames = 0; f8(OBJ, -11) != 6 && frames < 300; frames++) frame(CARRIER);
  ASSERT_EQ(f8(OBJ, -11), 6);
  ASSERT_EQ(f8(OBJ, -2), 9);
  set_ram16(ram::scroll_world_x, uint16_t(f16(OBJ, -10) - 64));
  frame(CARRIER);
  EXPECT_EQ(f8(OBJ, -11), 7);
  frame(CARRIER);
  EXPECT_EQ(f8(OBJ, -11), 8);
  EXPECT_EQ(f8(OBJ, 13), 8);  // the choice made
  m6809.x = OBJ;
  test_events.clear();
  EXPECT_FALSE(test_run_to_sentinel(CARRIER).sentinel);
  ASSERT_FALSE(test_events.empty());
  EXPECT_EQ(test_events.back().kind, TEST_FAULT);
  EXPECT_EQ(test_events.back().pc, rom16(0x4952, 4));
}

TEST_F(A000Objects, CarrierTurnStepWrapsWithinSixteenDirections) {
  const struct {
    uint8_t direction, step, want;
  } cases[] = {{16, 0x01, 1}, {1, 0xFF, 16}, {0, 0x01, 1}, {0, 0xFF, 1}, {5, 0x01, 6}, {5, 0xFF, 4}};
  for (const auto& c : cases) {
    clear_record();
    s16(OBJ, -4, 0x47A6);
    s8(OBJ, -2, c.direction);
    s8(OBJ, 12, c.step);
    s8(OBJ, 11, 1);
    s8(OBJ, 13, 8);
    s16(OBJ, 14, 0x4982);
    call(TURN_CARRIER);
    EXPECT_EQ(f8(OBJ, -2), c.want) << int(c.direction);
    EXPECT_EQ(f16(OBJ, 14), 0x4983);
    EXPECT_EQ(f8(OBJ, 11), rom8(0x4982, 4));
  }
}

// The hold: the first pose by the player's side for the rank's time, the
// second pose for 10 frames, the release of the carried object (state 1),
// 10 frames without animation, then cruise.
TEST_F(A000Objects, CarrierHoldsThenReleasesItsObject) {
  for (const bool right_of_player : {false, true}) {
    SCOPED_TRACE(right_of_player);
    clear_record();
    const uint16_t carried = 0x13D0;
    clear_record(carried);
    s8(carried, -13, 0);
    s8(carried, -11, 5);
    s8(OBJ, -12, 2);
    s16(OBJ, 30, carried);
    s16(OBJ, -10, right_of_player ? 0x0301 : 0x0300);
    set_ram16(ram::player_x, 0x0300);
    set_ram8(ram::effective_rank, 0x20);  // byte 4 of the hold times
    call(HOLD);
    const uint16_t first = right_of_player ? 0x478C : 0x4782;
    EXPECT_EQ(f16(OBJ, 0), first);
    EXPECT_EQ(f16(OBJ, 3), first);
    EXPECT_EQ(f8(OBJ, 2), 0);
    const uint8_t hold = rom8(0xA19E + 4);
    EXPECT_EQ(f8(OBJ, 9), hold);
    int frames = 0;
    while (f8(OBJ, -11) == 1 && frames < 300) {
      call(HOLD);
      frames++;
    }
    EXPECT_EQ(frames, hold);
    const uint16_t second = right_of_player ? 0x49A0 : 0x4992;
    EXPECT_EQ(f16(OBJ, 3), second);
    EXPECT_EQ(f8(OBJ, 9), 10);
    for (int k = 1; k < 10; k++) call(HOLD);
    EXPECT_EQ(f8(carried, -13), 0);
    call(HOLD);
    EXPECT_EQ(f8(carried, -13), 1);
    EXPECT_EQ(f8(carried, -12), 0);
    EXPECT_EQ(f8(carried, -11), 0);
    EXPECT_EQ(f16(OBJ, 30), 0);
    EXPECT_EQ(f8(OBJ, -11), 3);
    const uint16_t shown = f16(OBJ, 3);
    for (int k = 1; k < 10; k++) call(HOLD);
    EXPECT_EQ(f8(OBJ, -12), 2);
    EXPECT_EQ(f16(OBJ, 3), shown);  // no animation in the last wait
    call(HOLD);
    EXPECT_EQ(f8(OBJ, -12), 0);
    EXPECT_EQ(f8(OBJ, -11), 0);
  }
}

// A hold time of 0 is 256 frames; a release without a link writes into the
// ROM, which keeps its bytes.
TEST_F(A000Objects, CarrierHoldEdges) {
  s8(OBJ, -12, 2);
  set_ram8(ram::effective_rank, 63);
  call(HOLD);
  EXPECT_EQ(f8(OBJ, 9), 0);
  int frames = 0;
  while (f8(OBJ, -11) == 1 && frames < 300) {
    call(HOLD);
    frames++;
  }
  EXPECT_EQ(frames, 256);
  const uint8_t rom_before[3] = {rom8(0xFFF3), rom8(0xFFF4), rom8(0xFFF5)};
  s8(OBJ, 9, 1);
  call(HOLD);
  EXPECT_EQ(f8(OBJ, -11), 3);
  for (int k = 0; k < 3; k++) EXPECT_EQ(board_read(uint16_t(0xFFF3 + k)), rom_before[k]);
}

// Removal: the hit's steps (the carried object to its removal state with
// sound 0x1B, the carrier to its removal state) and the release, which gives
// the kind's allowance back and frees the record but keeps the link.
TEST_F(A000Objects, CarrierRemoval) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked);
    const uint16_t x = take_pool_a_record();
    const uint16_t carried = 0x13F0;
    clear_record(carried);
    s8(carried, -11, 5);
    s8(x, 5, 10);
    s8(x, -16, 1);
    s8(x, -13, 2);
    s16(x, 30, linked ? carried : 0);
    call(DISCARD, x);
    EXPECT_EQ(sound_requests(0x1B), 1);
    EXPECT_EQ(f8(x, -12), 1);
    EXPECT_EQ(f8(x, -11), 0);
    EXPECT_EQ(f16(x, 30), 0);
    EXPECT_EQ(f8(carried, -13), linked ? 3 : 0);
    EXPECT_EQ(f8(carried, -11), 5);
    call(ENTER_REMOVAL_A27D, x);
    EXPECT_EQ(f8(x, -13), 3);
    EXPECT_EQ(f8(x, -12), 0);
    EXPECT_EQ(f8(x, -11), 0);
    s16(x, 30, linked ? carried : 0);
    s8(x, -11, 7);
    set_ram8(ram::area_rank_params + 10, 0xFF);
    const uint8_t free_before = ram8(ram::pool_a_free);
    s8(carried, -13, 1);
    call(RELEASE_A285, x);
    EXPECT_EQ(ram8(ram::area_rank_params + 10), 0);
    EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
    EXPECT_EQ(f8(x, -16), 0);
    EXPECT_EQ(f8(x, -13), 0);
    EXPECT_EQ(f8(x, -11), 0);
    EXPECT_EQ(f16(x, 30), linked ? carried : 0);
    EXPECT_EQ(f8(carried, -13), linked ? 3 : 1);
  }
}

// A hit (state 2, as the weapon check leaves it) takes a carrier through the
// fixture's removal steps, one frame each: its object dropped, its removal
// state, its release.
TEST_F(A000Objects, CarrierHitEndsInThreeFrames) {
  const uint16_t x = take_pool_a_record();
  const uint16_t carried = 0x1410;
  clear_record(carried);
  s8(x, 5, 10);
  s8(x, -16, 2);
  s8(x, -13, 2);
  s16(x, 30, carried);
  const uint8_t free_before = ram8(ram::pool_a_free);
  frame(CARRIER, x);
  EXPECT_EQ(sound_requests(0x1B), 1);
  EXPECT_EQ(f8(carried, -13), 3);
  frame(CARRIER, x);
  EXPECT_EQ(f8(x, -13), 3);
  frame(CARRIER, x);
  EXPECT_EQ(f8(x, -16), 0);
  EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
}

// --- The wave family

TEST_F(A000Objects, WaveSetUpByVariant) {
  const struct {
    uint8_t variant;
    int16_t x;
    uint8_t type, lock, direction;
    uint16_t sequences, velocity;
    bool level_base;
  } cases[] = {
      {0, 0x0100, 2, 0, 1, 0x49AE, 0x4B0C, false}, {2, 0x0300, 2, 0, 0, 0x49AE, 0x4B0C, false},
      {3, 0x0200, 0, 1, 0, 0x49EE, 0x4B1C, false}, {4, 0x0100, 0, 1, 1, 0x49F2, 0x4B1C, true},
      {5, -0x0100, 0, 1, 1, 0x49EE, 0x4B1C, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.variant));
    clear_record();
    s8(OBJ, -14, c.variant);
    s16(OBJ, -10, uint16_t(c.x));
    s16(OBJ, -7, 0x0070);
    s8(OBJ, 9, 0x55);
    set_ram16(ram::player_x, 0x0200);
    set_ram16(ram::player_y, 0x0030);
    set_ram8(ram::effective_rank, 0x25);  // band 2
    frame(WAVE);
    EXPECT_EQ(f16(OBJ, 28), rom16(0x4B84 + 4, 4));
    EXPECT_EQ(f16(OBJ, 6), c.level_base ? 0x0040 : 0x0070);
    EXPECT_EQ(f8(OBJ, 12), 16);
    EXPECT_EQ(f16(OBJ, 9), 0);
    EXPECT_EQ(f8(OBJ, -2), c.direction);
    EXPECT_EQ(f8(OBJ, -1), c.type);
    EXPECT_EQ(f8(OBJ, 16), c.lock);
    EXPECT_EQ(f16(OBJ, -4), c.velocity);
    EXPECT_EQ(f16(OBJ, 3), seq(c.sequences, c.direction));
    EXPECT_EQ(f8(OBJ, -13), 1);
    EXPECT_EQ(f8(OBJ, -12), 0);
  }
}

// The wave: y from the base by the table byte at the phase's high byte,
// doubled and scaled by the amplitude; a phase carry takes amplitude and
// speed from the tables and flips the swing's sign. Speeds and amplitudes are
// read in the bank selected on entry, then bank 4 is written for the wave
// table (bank_shadow stays).
TEST_F(A000Objects, WaveMotion) {
  const struct {
    uint16_t phase;
    uint8_t speed_index, lock, period, amplitude, bank;
  } cases[] = {
      {0x4000, 1, 0, 0, 16, 4}, {0x4000, 1, 1, 1, 16, 4}, {0xFF00, 0, 0, 0, 16, 4},
      {0xFB00, 2, 0, 0xFF, 40, 4}, {0xC000, 3, 0, 0, 16, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.phase << " bank " << int(c.bank));
    clear_record();
    s16(OBJ, 6, 0x0100);
    s16(OBJ, 9, c.phase);
    s8(OBJ, 13, c.speed_index);
    s8(OBJ, 16, c.lock);
    s8(OBJ, 8, c.period);
    s8(OBJ, 12, c.amplitude);
    set_ram8(ram::scratch_e0, 0x21);
    main_board.rom_bank = c.bank;
    const uint8_t shadow = ram8(ram::bank_shadow);
    call(APPLY_WAVE);
    EXPECT_EQ(main_board.rom_bank, 4);
    EXPECT_EQ(ram8(ram::bank_shadow), shadow);
    const uint32_t sum = c.phase + rom16(uint16_t(0x4B74 + (c.lock ? 0 : 2 * c.speed_index)), c.bank);
    EXPECT_EQ(f16(OBJ, 9), uint16_t(sum));
    const uint8_t period = uint8_t(c.period + (sum > 0xFFFF ? 1 : 0));
    EXPECT_EQ(f8(OBJ, 8), period);
    uint8_t amplitude = c.amplitude;
    if (sum > 0xFFFF) {
      const uint8_t i = uint8_t((period + 0x21) & 0x0F);
      amplitude = rom8(uint16_t(0x4B64 + i), c.bank);
      EXPECT_EQ(f8(OBJ, 12), amplitude);
      EXPECT_EQ(f8(OBJ, 13), i & 7);
    } else {
      EXPECT_EQ(f8(OBJ, 13), c.speed_index);
    }
    const int8_t t = int8_t(rom8(uint16_t(0x4140 + (uint16_t(sum) >> 8)), 4));
    const uint8_t m = uint8_t((t < 0 ? -t : t) * 2);
    const uint16_t offset = uint16_t((amplitude * m) >> 8);
    const bool minus = ((t < 0 ? 1 : 0) ^ period) & 1;
    EXPECT_EQ(f16(OBJ, -7), uint16_t(minus ? 0x0100 - offset : 0x0100 + offset));
    EXPECT_EQ(ram16(ram::scratch_e4), offset);
  }
}

TEST_F(A000Objects, WaveEntersTheViewAtDoubleSpeed) {
  const struct {
    int16_t s;
    bool inside;
  } cases[] = {{0, true}, {224, true}, {225, false}, {-1, false}, {-20, false}};
  for (const auto& c : cases) {
    clear_record();
    set_ram16(ram::scroll_world_x, 0x0300);
    s16(OBJ, -10, uint16_t(0x0300 + 16 + c.s));
    s16(OBJ, -4, 0x4B0C);
    s8(OBJ, -2, 1);
    call(ENTER_VIEW);
    EXPECT_EQ(f8(OBJ, -12), c.inside ? 1 : 0) << c.s;
    EXPECT_EQ(f16(OBJ, -10), uint16_t(0x0300 + 16 + c.s + (c.inside ? 0 : 3))) << c.s;
  }
}

// Arrival at the player's x, unsigned, in the direction of travel; the set-up's
// side test is signed.
TEST_F(A000Objects, WaveArrivesAtThePlayersX) {
  const struct {
    uint8_t direction;
    uint16_t x, player_x;
    bool arrives;
  } cases[] = {{1, 0x0200, 0x0200, true}, {1, 0x01FF, 0x0200, false}, {0, 0x0200, 0x0200, true},
               {0, 0x0201, 0x0200, false}, {1, 0x8000, 0x0200, true},  {0, 0x8000, 0x0200, false}};
  for (const auto& c : cases) {
    clear_record();
    s8(OBJ, -2, c.direction);
    s16(OBJ, -10, c.x);
    set_ram16(ram::player_x, c.player_x);
    call(ADVANCE_AT_PLAYER_X);
    EXPECT_EQ(f8(OBJ, -11), c.arrives ? 1 : 0) << std::hex << c.x;
  }
}

// The wave's handlers: the random pick, and the turn after the duration.
TEST_F(A000Objects, WaveTurnsAfterItsDurationAndPicksItsNextState) {
  for (const uint8_t draw : {0x10, 0x11}) {
    clear_record();
    s8(OBJ, -12, 1);
    s8(OBJ, -11, 3);
    seed_random({draw});
    set_ram8(ram::scratch_e0, 2);
    call(PICK_NEXT_STATE);
    EXPECT_EQ(f8(OBJ, -12), draw & 1 ? 1 : 2);
    EXPECT_EQ(f8(OBJ, -11), draw & 1 ? 4 : 0);
  }
  for (const uint8_t duration : {3, 0}) {
    clear_record();
    s8(OBJ, 15, duration);
    s8(OBJ, -2, 1);
    s16(OBJ, -4, 0x4B0C);
    s16(OBJ, -10, 0x0080);
    s16(OBJ, 6, 0x0080);
    int calls = 0;
    while (f8(OBJ, -11) == 0 && calls < 300) {
      call(WAVE_UNTIL_TURN);
      calls++;
    }
    EXPECT_EQ(calls, duration ? duration : 256);
    EXPECT_EQ(f8(OBJ, -2), 0);
    EXPECT_EQ(f16(OBJ, -4), 0x4B14);
    EXPECT_EQ(f16(OBJ, 3), seq(0x49AE, 0));
  }
}

// The blink: 30 frames from the start's own, the blink frame on odd frames.
TEST_F(A000Objects, WaveBlinksInForThirtyFrames) {
  s8(OBJ, -12, 0);
  s16(OBJ, 0, 0x49B2);
  call(START_BLINK);
  EXPECT_EQ(f8(OBJ, 11), 29);
  EXPECT_EQ(f16(OBJ, 3), 0x49B2);
  int frames = 1;
  while (f8(OBJ, -12) == 0 && frames < 100) {
    set_ram8(ram::frame_counter + 1, uint8_t(frames));
    call(0xA492);
    EXPECT_EQ(f16(OBJ, 3), frames & 1 ? 0xA4AB : 0x49B2);
    frames++;
  }
  EXPECT_EQ(frames, 30);
  EXPECT_EQ(f8(OBJ, -11), 0);
}

// The delay counts only on-screen frames; then the middle state 1.
TEST_F(A000Objects, WaveWaitsOnScreen) {
  s16(OBJ, 28, 0x4A60);
  s8(OBJ, -15, 1);
  seed_random({0xFB});  // index 3
  call(START_ON_SCREEN_WAIT);
  const uint8_t delay = rom8(0x4A63, 4);
  EXPECT_EQ(f8(OBJ, 15), delay - 1);
  EXPECT_EQ(f8(OBJ, -11), 1);
  s8(OBJ, -15, 0);
  for (int k = 0; k < 5; k++) call(0xA4DB);
  EXPECT_EQ(f8(OBJ, 15), delay - 1);
  s8(OBJ, -15, 1);
  for (int k = 1; k < delay; k++) call(0xA4DB);
  EXPECT_EQ(f8(OBJ, -12), 1);
  EXPECT_EQ(f8(OBJ, -11), 0);
  // The frame from the sequence: 4 bytes in, shown at once.
  clear_record();
  s8(OBJ, -2, 1);
  call(FRAME_FROM_SEQUENCE);
  EXPECT_EQ(f16(OBJ, 3), seq(0x49AE, 1) + 4);
  EXPECT_EQ(f16(OBJ, 0), seq(0x49AE, 1) + 4);
  EXPECT_EQ(f8(OBJ, -12), 1);
}

// The swoop: a random amplitude (draws 13-15 turn), the base that far below,
// the phase from 0x8000 in steps of 0x300 to its carry on the 43rd call.
TEST_F(A000Objects, WaveSwoops) {
  for (const uint8_t draw : {12, 13}) {
    clear_record();
    s8(OBJ, -2, 1);
    s16(OBJ, -7, 0x0090);
    seed_random({uint8_t(0xF0 | draw)});
    call(START_SWOOP);
    const uint8_t amplitude = rom8(uint16_t(0xA517 + draw));
    EXPECT_EQ(f8(OBJ, 12), amplitude);
    EXPECT_EQ(f8(OBJ, -2), draw == 13 ? 0 : 1);
    EXPECT_EQ(f16(OBJ, 9), 0x8000);
    EXPECT_EQ(f16(OBJ, 6), uint16_t(0x0090 + int8_t(uint8_t(-amplitude))));
  }
  s16(OBJ, -4, 0x4B0C);
  s16(OBJ, -10, 0x0080);
  set_ram16(ram::scroll_world_x, 0);
  int calls = 0;
  while (f8(OBJ, -12) != 3 && calls < 100) {
    call(SWOOP);
    calls++;
    const uint8_t m = uint8_t(rom8(uint16_t(0x4140 + f8(OBJ, 9)), 4) * 2);
    EXPECT_EQ(f16(OBJ, -7), uint16_t(f16(OBJ, 6) + ((f8(OBJ, 12) * m) >> 8)));
  }
  EXPECT_EQ(calls, 43);
  EXPECT_EQ(f16(OBJ, 9), 0x0100);
  EXPECT_EQ(f8(OBJ, -11), 0);
}

TEST_F(A000Objects, WaveWalksIntoView) {
  const struct {
    int16_t d;
    bool arrives;
  } cases[] = {{15, false}, {16, true}, {272, true}, {273, false}, {-16, false},
               {-17, true}, {-32, true}, {-33, false}, {-1, false}};
  for (const auto& c : cases) {
    clear_record();
    set_ram16(ram::scroll_world_x, 0x0400);
    s16(OBJ, -10, uint16_t(0x0400 + c.d));
    s16(OBJ, -4, 0x4B1C);
    s8(OBJ, -2, 1);
    call(WALK_INTO_VIEW);
    EXPECT_EQ(f8(OBJ, -12), c.arrives ? 1 : 0) << c.d;
    EXPECT_EQ(f16(OBJ, -10), uint16_t(0x0400 + c.d + (c.arrives ? 0 : 2))) << c.d;
  }
}

// Poses: a random pose from the facing's list (variant 3 its own lists) for a
// random time; the pose's end or the player changing sides picks again; a
// sound once in 64 frames; the delay's end restarts the state.
TEST_F(A000Objects, WavePosesFacingThePlayer) {
  for (const uint8_t variant : {0, 3}) {
    clear_record();
    s8(OBJ, -14, variant);
    s8(OBJ, -2, 1);
    s8(OBJ, -11, 1);
    seed_random({2, 5});
    call(PICK_POSE);
    const uint16_t list = rom16(uint16_t((variant == 3 ? 0xA5E1 : 0xA5DD) + 2));
    const uint16_t pose = rom16(uint16_t(list + 2 * rom8(0xA650 + 2)), 4);
    EXPECT_EQ(f16(OBJ, 0), pose);
    EXPECT_EQ(f16(OBJ, 3), pose);
    EXPECT_EQ(f8(OBJ, 14), rom8(0xA648 + 5));
    EXPECT_EQ(f8(OBJ, -11), 2);
  }
  // The facing from the aim: codes 4-12 give 0.
  s16(OBJ, -10, 0x0100);
  s16(OBJ, -7, 0x0080);
  set_ram16(ram::player_x, 0x0180);
  set_ram16(ram::player_y, 0x0080);
  call(DIRECTION_TO_PLAYER);
  const uint8_t code = uint8_t(m6809.b);
  EXPECT_EQ(uint8_t(m6809.a), code < 4 || code > 12 ? 1 : 0);
  const uint8_t facing = uint8_t(m6809.a);
  // Hold: the sound on frames with the low six bits 0; the delay's end.
  s8(OBJ, -2, facing);
  s8(OBJ, -11, 2);
  s8(OBJ, 14, 100);
  s8(OBJ, 15, 3);
  set_ram8(ram::frame_counter + 1, 0x40);
  call(HOLD_POSE);
  EXPECT_EQ(sound_requests(0x24), 1);
  EXPECT_EQ(f8(OBJ, 15), 2);
  set_ram8(ram::frame_counter + 1, 0x41);
  call(HOLD_POSE);
  EXPECT_EQ(sound_requests(0x24), 0);
  call(HOLD_POSE);
  EXPECT_EQ(f8(OBJ, -12), 1);
  EXPECT_EQ(f8(OBJ, -11), 0);
  // The player on the other side: a new pose, the delay not counted.
  s8(OBJ, -12, 0);
  s8(OBJ, -11, 2);
  s8(OBJ, 15, 9);
  s8(OBJ, -2, uint8_t(facing ^ 1));
  call(HOLD_POSE);
  EXPECT_EQ(f8(OBJ, -2), facing);
  EXPECT_EQ(f8(OBJ, -11), 1);
  EXPECT_EQ(f8(OBJ, 15), 9);
  // The pose's end.
  s8(OBJ, -11, 2);
  s8(OBJ, 14, 1);
  call(HOLD_POSE);
  EXPECT_EQ(f8(OBJ, -11), 1);
  EXPECT_EQ(f8(OBJ, 15), 9);
}

TEST_F(A000Objects, WaveDirectionFrameIsTheListsFourth) {
  for (const uint8_t variant : {1, 3}) {
    for (const uint8_t facing : {0, 1}) {
      clear_record();
      s8(OBJ, -14, variant);
      s8(OBJ, -2, facing);
      s8(OBJ, 2, 7);
      call(SET_DIRECTION_FRAME);
      const uint16_t list = rom16(uint16_t((variant == 3 ? 0xA5E1 : 0xA5DD) + 2 * facing));
      EXPECT_EQ(f16(OBJ, 0), rom16(uint16_t(list + 6), 4));
      EXPECT_EQ(f16(OBJ, 3), rom16(uint16_t(list + 6), 4));
      EXPECT_EQ(f8(OBJ, 2), 0);
    }
  }
}

// The closing states: the sound and restart, the removal state, the release
// (the kind's count wraps; X-11 stays).
TEST_F(A000Objects, WaveClosingStates) {
  s8(OBJ, -12, 4);
  s8(OBJ, -11, 2);
  call(SOUND_14_AND_RESTART);
  EXPECT_EQ(sound_requests(0x14), 1);
  EXPECT_EQ(f8(OBJ, -12), 1);
  EXPECT_EQ(f8(OBJ, -11), 0);
  call(ENTER_REMOVAL);
  EXPECT_EQ(f8(OBJ, -13), 3);
  EXPECT_EQ(f8(OBJ, -12), 0);
  const uint16_t x = take_pool_a_record();
  s8(x, 5, 11);
  s8(x, -16, 1);
  s8(x, -15, 1);
  s8(x, -13, 3);
  s8(x, -11, 6);
  set_ram8(ram::area_rank_params + 11, 0xFF);
  const uint8_t free_before = ram8(ram::pool_a_free);
  call(RELEASE, x);
  EXPECT_EQ(ram8(ram::area_rank_params + 11), 0);
  EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
  EXPECT_EQ(f8(x, -16), 0);
  EXPECT_EQ(f8(x, -15), 0);
  EXPECT_EQ(f8(x, -13), 0);
  EXPECT_EQ(f8(x, -11), 6);
}

// A hit (state 2, as the weapon check leaves it) takes a wave object through
// the sound, the removal state and the release, one frame each.
TEST_F(A000Objects, WaveHitEndsInThreeFrames) {
  const uint16_t x = take_pool_a_record();
  s8(x, 5, 11);
  s8(x, -16, 2);
  s8(x, -13, 2);
  const uint8_t free_before = ram8(ram::pool_a_free);
  frame(WAVE, x);
  EXPECT_EQ(sound_requests(0x14), 1);
  frame(WAVE, x);
  EXPECT_EQ(f8(x, -13), 3);
  frame(WAVE, x);
  EXPECT_EQ(f8(x, -16), 0);
  EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
}

}  // namespace

}  // namespace tests::region_a000_objects_test
