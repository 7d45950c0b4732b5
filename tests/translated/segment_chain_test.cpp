// The segment chain of 0xD45C-0xDA20 (set-up, the head's entry and active
// phases and steering, the segments following and taking hits, the head's
// shot), run as translated on the fixture ROM set's tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/translated/d000_chain_support.h"

namespace tests::segment_chain_test {

namespace {

using namespace d000;

constexpr uint16_t CHAIN = 0xD45C;  // the chain's kind handler
constexpr uint16_t STEER = 0xD760;
constexpr uint16_t SHOOT = 0xD8C9;
constexpr uint16_t MOVE_SEGMENT = 0xD893;
constexpr uint16_t ENTRY_SCRIPT = 0xD6D1;
constexpr uint16_t ACTIVE_SCRIPT = 0x53D2;  // where the bank-4 word 0x53D0 points
constexpr uint16_t CORRECTION_DOWN = 0xD88B, CORRECTION_UP = 0xD88F;

class SegmentChain : public D000Fixture {
 protected:
  // A head as a spawner leaves it: active, kind 8, state 0, part 0.
  uint16_t place_head(uint16_t x, uint16_t y) {
    const uint16_t h = take_record();
    s8(h, -16, 1);
    s8(h, 5, 8);
    s16(h, -10, x);
    s16(h, -7, y);
    return h;
  }
  // The head's three set-up frames and each follower's first frame; the
  // records from the head to the tail.
  std::vector<uint16_t> build_chain(uint16_t x, uint16_t y) {
    const uint16_t h = place_head(x, y);
    for (int k = 0; k < 3; k++) call(CHAIN, h);
    std::vector<uint16_t> chain{h};
    for (uint16_t r = f16(h, 30); r != 0; r = f16(r, 30)) {
      chain.push_back(r);
      call(CHAIN, r);
    }
    return chain;
  }
  // One frame of the chain: every record's handler, head first.
  void chain_frame(const std::vector<uint16_t>& chain) {
    set_ram8(uint16_t(ram::frame_counter + 1), uint8_t(ram8(uint16_t(ram::frame_counter + 1)) + 1));
    for (uint16_t r : chain) {
      set_ram8(ram::scratch_e0, 5);
      m6809.b = f8(r, -12);
      call(CHAIN, r);
    }
  }
  // The head in its active phase at (x, y), its current move ending in this
  // call, its script at the active script's start.
  void set_steering(uint16_t h, uint16_t x, uint16_t y, uint8_t heading) {
    s16(h, -10, x);
    s16(h, -7, y);
    s8(h, 20, heading);
    s8(h, 10, 1);
    s16(h, 8, ACTIVE_SCRIPT);
    s8(h, 14, 0);
    s16(h, 25, y);
    set_ram8(ram::scratch_eb, 0xFF);  // no dive unless a test asks for one
  }
  // The hit that the weapon check gives: state 2, sub-state 0, served at once.
  void hit(uint16_t r) {
    s8(r, -13, 2);
    s8(r, -12, 0);
    m6809.b = 0;
    call(CHAIN, r);
  }
  void expect_move(uint16_t h, uint8_t frames, uint8_t direction, uint16_t script) {
    EXPECT_EQ(f8(h, 10), frames);
    EXPECT_EQ(f8(h, -2), direction);
    EXPECT_EQ(f16(h, 8), script);
  }
};

// --- Set-up

TEST_F(SegmentChain, HeadSetUpFacesThePlayerAndTakesTheEntryScript) {
  const struct {
    uint16_t player_x;
    uint8_t heading;
  } cases[] = {{0x0301, 0}, {0x0300, 1}, {0x02FF, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.player_x);
    set_ram16(ram::player_x, c.player_x);
    set_ram8(ram::effective_rank, 0x25);  // dive chance entry 2
    const uint16_t h = place_head(0x0300, 0x0080);
    for (int off : {16, 17, 19, 21, 22}) s8(h, off, 0xEE);
    call(CHAIN, h);
    EXPECT_EQ(f8(h, -1), 3);
    EXPECT_EQ(f8(h, 20), c.heading);
    EXPECT_EQ(f16(h, 0), b4(uint16_t(0x533C + 2 * c.heading)));
    EXPECT_EQ(f16(h, 3), f16(h, 0));
    EXPECT_EQ(f8(h, 2), 0);
    EXPECT_EQ(f16(h, -4), 0x5370);
    expect_move(h, rom8(ENTRY_SCRIPT), rom8(ENTRY_SCRIPT + 1), ENTRY_SCRIPT + 2);
    EXPECT_EQ(f8(h, 14), rom8(0xD4E9 + 2));
    EXPECT_EQ(f8(h, 16), 6);
    EXPECT_EQ(f8(h, 17) | f8(h, 19) | f8(h, 21) | f8(h, 22) | f8(h, 13), 0);
    EXPECT_EQ(f16(h, 25), 0x0080);
    EXPECT_EQ(f8(h, -13), 0);
    EXPECT_EQ(f8(h, -12), 1);
    EXPECT_EQ(f8(h, -11), 0);
  }
}

// The segments wait for eight free records; with exactly eight the chain takes
// them all. Every new record gets its place, links, part and number; what the
// set-up does not write keeps what the record held.
TEST_F(SegmentChain, SegmentsAreMadeBehindTheHeadOnceEightRecordsAreFree) {
  for (uint16_t k = 0; k < 40; k++) {
    const uint16_t r = uint16_t(0x0890 + 48 * k);
    s8(r, -8, 0xA5);
    s8(r, -5, 0x5A);
    s8(r, 6, 0x77);
  }
  set_ram16(ram::player_x, 0x0100);
  const uint16_t h = place_head(0x0300, 0x0080);
  call(CHAIN, h);
  const uint16_t stack = ram16(ram::pool_a_stack_ptr);
  set_ram8(ram::pool_a_free, 7);
  call(CHAIN, h);
  EXPECT_EQ(f8(h, -12), 1);
  EXPECT_EQ(ram8(ram::pool_a_free), 7);
  EXPECT_EQ(ram16(ram::pool_a_stack_ptr), stack);
  set_ram8(ram::pool_a_free, 8);
  call(CHAIN, h);
  EXPECT_EQ(f8(h, -12), 2);
  EXPECT_EQ(ram8(ram::pool_a_free), 0);
  EXPECT_EQ(f16(h, 28), 0);

  std::vector<uint16_t> chain{h};
  for (uint16_t r = f16(h, 30); r != 0 && chain.size() < 12; r = f16(r, 30)) chain.push_back(r);
  ASSERT_EQ(chain.size(), 9u);
  uint16_t x = 0x0300, y = 0x0080;
  for (size_t k = 1; k < 9; k++) {
    SCOPED_TRACE(k);
    const uint16_t r = chain[k];
    x = uint16_t(x + (k == 1 ? 20 : k == 8 ? 12 : 14));
    y = uint16_t(y + (k == 1 ? -3 : k == 8 ? 2 : 0));
    EXPECT_EQ(f16(r, -10), x);
    EXPECT_EQ(f16(r, -7), y);
    EXPECT_EQ(f8(r, -8), 0xA5);
    EXPECT_EQ(f8(r, -5), 0x5A);
    EXPECT_EQ(f8(r, 6), 0x77);
    EXPECT_EQ(f8(r, -16), 1);
    EXPECT_EQ(f8(r, -15), 0);
    EXPECT_EQ(f8(r, -14), k == 8 ? 2 : 1);
    EXPECT_EQ(f8(r, -13) | f8(r, -12) | f8(r, -11), 0);
    EXPECT_EQ(f8(r, 5), 8);
    EXPECT_EQ(f16(r, 28), chain[k - 1]);
    EXPECT_EQ(f16(r, 30), k == 8 ? 0 : chain[k + 1]);
  }
  call(CHAIN, h);  // numbering
  for (size_t k = 0; k < 9; k++) EXPECT_EQ(f8(chain[k], 27), 8 - k) << k;
  EXPECT_EQ(f8(h, -13), 1);
  EXPECT_EQ(f8(h, -12) | f8(h, -11), 0);

  // Each follower's first frame: its type, frames, velocities and state.
  for (size_t k = 1; k < 9; k++) {
    SCOPED_TRACE(k);
    const uint16_t r = chain[k];
    call(CHAIN, r);
    const bool tail = k == 8;
    EXPECT_EQ(f8(r, -1), tail ? 0 : 1);
    EXPECT_EQ(f8(r, 13), tail ? 2 : 1);
    EXPECT_EQ(f16(r, 0), rom16(tail ? 0xD613 : 0xD5CC));
    EXPECT_EQ(f16(r, 3), f16(r, 0));
    EXPECT_EQ(f16(r, -4), 0x5370);
    EXPECT_EQ(f8(r, -2), 8);  // right of the player
    EXPECT_EQ(f8(r, 6) | f8(r, 7) | f8(r, 24) | f8(r, 19) | f8(r, 21), 0);
    EXPECT_EQ(f8(r, 16), 1);
    EXPECT_EQ(f8(r, -13), 1);
    EXPECT_EQ(f8(r, -12) | f8(r, -11), 0);
  }
}

// --- The entry phase

// The head moves only when it takes a new entry and hands each entry down; at
// the end marker the chain is held, the active script is loaded, a wait is
// picked, and the wait runs down once in 16 frames while the player is near
// in height; then the holds are released.
TEST_F(SegmentChain, EntryScriptThenWaitForThePlayer) {
  set_ram16(ram::player_x, 0x0100);
  set_ram16(ram::player_y, 0x0000);
  const std::vector<uint16_t> chain = build_chain(0x0180, 0x0080);
  const uint16_t h = chain[0], first = chain[1];
  chain_frame(chain);  // hand-off of the first move, counted once by the follower
  EXPECT_EQ(f8(first, 7), rom8(ENTRY_SCRIPT) - 1);
  EXPECT_EQ(f8(first, 6), rom8(ENTRY_SCRIPT + 1));
  EXPECT_EQ(f8(first, 24), 1);
  EXPECT_EQ(f8(h, -11), 1);

  int entries = 1, frame = 0;
  uint16_t turn_taken_at = 0;
  while (f8(h, -11) == 1 && frame < 200) {
    const uint16_t hx = f16(h, -10), script = f16(h, 8);
    const uint8_t pending = f8(first, 24);
    chain_frame(chain);
    frame++;
    if (pending && !f8(first, 24) && !turn_taken_at) turn_taken_at = uint16_t(frame);
    if (f8(h, -11) != 1) break;
    if (f16(h, 8) != script) {
      entries++;
      EXPECT_NE(f16(h, -10), hx) << frame;
      EXPECT_EQ(f8(first, 7), f8(h, 10) - 1) << frame;  // counted once in the same frame
      EXPECT_EQ(f8(first, 6), f8(h, -2)) << frame;
    } else {
      EXPECT_EQ(f16(h, -10), hx) << frame;
    }
  }
  const int move_frames = rom8(ENTRY_SCRIPT);  // every entry of the fixture's script
  EXPECT_EQ(entries, 6);
  EXPECT_EQ(frame, 6 * move_frames);
  EXPECT_EQ(turn_taken_at, move_frames - 1);  // the first count falls in the hand-off frame
  for (uint16_t r : chain) EXPECT_EQ(f8(r, 19), 1);
  expect_move(h, rom8(ACTIVE_SCRIPT, 4), rom8(ACTIVE_SCRIPT + 1, 4), ACTIVE_SCRIPT + 2);

  // Held: nobody moves, pending turns wait.
  const uint16_t tail = chain[8], tail_x = f16(tail, -10);
  const uint8_t delay = f8(first, 7);
  set_ram8(ram::frame_counter + 1, 0x40);
  chain_frame(chain);  // the wait is picked: frame 0x41, scratch_e0 5
  EXPECT_EQ(f8(h, 17), rom8(0xD6F9 + ((0x41 + 5) & 3)));
  EXPECT_EQ(f8(h, -11), 3);
  chain_frame(chain);
  EXPECT_EQ(f8(h, -11), 3);  // not on screen
  s8(h, -15, 1);
  chain_frame(chain);
  EXPECT_EQ(f8(h, -11), 4);
  EXPECT_EQ(f16(tail, -10), tail_x);
  EXPECT_EQ(f8(first, 7), delay);

  // More than 32 pixels above the player: no count; then near: one count a
  // 16 frames until the release.
  s8(h, 17, 2);
  set_ram16(ram::player_y, uint16_t(f16(h, -7) - 33));
  for (int k = 0; k < 40; k++) chain_frame(chain);
  EXPECT_EQ(f8(h, 17), 2);
  set_ram16(ram::player_y, uint16_t(f16(h, -7) - 32));
  set_ram8(ram::state_byte_00b5, 3);
  int counted = 0;
  while (f8(h, -12) == 0 && counted < 100) {
    chain_frame(chain);
    counted++;
  }
  EXPECT_LE(counted, 32);
  EXPECT_GT(counted, 16);
  EXPECT_EQ(f8(h, -12), 1);
  EXPECT_EQ(f8(h, -11), 0);
  EXPECT_EQ(ram8(ram::state_byte_00b5), 4);
  for (uint16_t r : chain) EXPECT_EQ(f8(r, 19), 0);
}

// Every record leaves for removal on its own when it strays more than 640
// pixels right of or 384 left of (above or below) the view, except in areas 2
// and 3.
TEST_F(SegmentChain, FarRecordsGoToRemovalExceptInAreas2And3) {
  const std::vector<uint16_t> chain = build_chain(0x0400, 0x0080);
  const uint16_t tail = chain[8];
  s8(tail, 19, 1);  // held: only the range check acts
  const struct {
    int dx, dy;
    uint8_t area;
    bool removed;
  } cases[] = {{640, 0, 0, false}, {641, 0, 0, true},  {-384, 0, 0, false}, {-385, 0, 0, true},
               {0, 640, 0, false}, {0, -385, 0, true}, {641, 0, 2, false},  {-385, 900, 3, false},
               {641, 0, 5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx * 10000 + c.dy * 10 + c.area);
    set_ram16(ram::scroll_world_x, 0x1000);
    set_ram16(ram::scroll_world_y, 0x1000);
    s16(tail, -10, uint16_t(0x1000 + c.dx));
    s16(tail, -7, uint16_t(0x1000 + c.dy));
    set_ram8(ram::area, c.area);
    s8(tail, -13, 1);
    s8(tail, -12, 0);
    s8(tail, -11, 0);
    m6809.b = 0;
    call(CHAIN, tail);
    EXPECT_EQ(f8(tail, -13), c.removed ? 3 : 1);
  }
}

// --- The head's steering

TEST_F(SegmentChain, DiveAtThePlayerByChanceWhenFarEnoughAhead) {
  const std::vector<uint16_t> chain = build_chain(0x0400, 0x0080);
  const uint16_t h = chain[0];
  const struct {
    uint8_t random, chance, heading, area;
    int ahead;  // pixels from the head to the player in its heading
    uint16_t y, player_y;
    uint8_t aim;  // the direction toward the player
    int frames;   // the dive's frames, 0: no dive
  } cases[] = {
      {0x0B, 0x0B, 0, 0, 24, 0x0090, 0x0080, 15, 40}, {0x0C, 0x0B, 0, 0, 24, 0x0090, 0x0080, 15, 0},
      {0xF0, 0x00, 0, 0, 24, 0x0090, 0x0080, 15, 40}, {0x0B, 0x0B, 0, 0, 23, 0x0090, 0x0080, 15, 0},
      {0x0B, 0x0B, 1, 0, 24, 0x0090, 0x0080, 9, 40},  {0x0B, 0x0B, 1, 0, 23, 0x0090, 0x0080, 9, 0},
      {0x0B, 0x0B, 0, 0, 30, 0x0090, 0x0158, 4, 0},   {0x0B, 0x0B, 0, 5, 30, 0x0090, 0x0080, 15, 0},
      {0x0B, 0x0B, 0, 0, 30, 0x0060, 0x0080, 2, 18},  {0x0B, 0x0B, 0, 0, 30, 0x0061, 0x0080, 2, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.random) << " " << int(c.heading) << " " << c.ahead << " " << c.y);
    const uint16_t x = 0x0400;
    set_steering(h, x, c.y, c.heading);
    s16(h, 25, 0x0080);
    set_ram16(ram::player_x, uint16_t(c.heading ? x - c.ahead : x + c.ahead));
    set_ram16(ram::player_y, c.player_y);
    set_ram16(ram::scroll_world_y, 0);
    set_ram8(ram::scratch_eb, c.random);
    s8(h, 14, c.chance);
    set_ram8(ram::area, c.area);
    call(AIM, h);
    ASSERT_EQ(m6809.b, c.aim);
    call(STEER, h);
    if (c.frames) {
      expect_move(h, uint8_t(c.frames), c.aim, ACTIVE_SCRIPT);
    } else if (c.aim == 4) {  // straight up is no dive: the player far above asks for a rise
      expect_move(h, rom8(CORRECTION_UP), rom8(CORRECTION_UP + 1), ACTIVE_SCRIPT);
    } else {
      EXPECT_NE(f16(h, 8), ACTIVE_SCRIPT) << "the script's next entry or a correction";
    }
  }
}

// A head that has passed the player turns back outside the band -94..+93 (or
// beyond the area's right edge), takes the new heading's script by its height
// and the script's first entry.
TEST_F(SegmentChain, TurnBackAfterPassingThePlayer) {
  const std::vector<uint16_t> chain = build_chain(0x0400, 0x0080);
  const uint16_t h = chain[0];
  set_ram16(ram::area_bounds + 2, 0x0F00);
  set_ram16(ram::scroll_world_y, 0x0000);
  const struct {
    uint8_t heading;
    int passed_by;  // x - player_x
    uint16_t y;
    bool turns;
  } cases[] = {{0, 93, 0x0090, false}, {0, 94, 0x0090, true}, {0, 94, 0x0070, true}, {1, -94, 0x0090, false},
               {1, -95, 0x0090, true}, {1, 0, 0x0090, false}, {1, -95, 0x0070, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.heading) << " " << c.passed_by << " " << c.y);
    const uint16_t x = 0x0400;
    set_steering(h, x, c.y, c.heading);
    set_ram16(ram::player_x, uint16_t(x - c.passed_by));
    set_ram16(ram::player_y, c.y);
    call(STEER, h);
    if (!c.turns) {
      EXPECT_EQ(f8(h, 20), c.heading);
      expect_move(h, rom8(ACTIVE_SCRIPT, 4), rom8(ACTIVE_SCRIPT + 1, 4), ACTIVE_SCRIPT + 2);
      continue;
    }
    const uint8_t heading = c.heading ^ 1;
    EXPECT_EQ(f8(h, 20), heading);
    EXPECT_EQ(f16(h, 0), b4(uint16_t(0x533C + 2 * heading)));
    EXPECT_EQ(f16(h, 3), f16(h, 0));
    EXPECT_EQ(f8(h, 2), 0);
    const uint16_t scripts = c.heading ? 0x549A : 0x547C;
    const uint16_t script = b4(uint16_t(scripts + (c.y >= 0x0080 ? 2 : 0)));
    expect_move(h, rom8(script, 4), rom8(uint16_t(script + 1), 4), uint16_t(script + 2));
  }
  // At the area's right edge the head turns however near the player it is.
  set_ram16(ram::area_bounds + 2, 0x0300);
  set_steering(h, 0x0400, 0x0090, 0);
  set_ram16(ram::player_x, 0x03FF);
  call(STEER, h);
  EXPECT_EQ(f8(h, 20), 1);
  set_steering(h, 0x03FF, 0x0090, 0);
  set_ram16(ram::player_x, 0x03FE);
  call(STEER, h);
  EXPECT_EQ(f8(h, 20), 0);
}

// Not passed: the height decides between the script's next entry and the
// two fixed corrections, which leave the script where it was.
TEST_F(SegmentChain, HeightCorrectionsAndTheScriptsNextEntry) {
  const std::vector<uint16_t> chain = build_chain(0x0400, 0x0080);
  const uint16_t h = chain[0];
  const struct {
    uint8_t area;
    int above;       // y - player_y
    int home_above;  // home y - player_y
    uint16_t correction;
  } cases[] = {{0, 0, 0, 0},          {0, 159, 0, 0},         {0, 160, 0, CORRECTION_DOWN}, {0, -1, 0, CORRECTION_UP},
               {5, 93, 0, 0},         {5, -94, 0, 0},         {5, 94, 0, CORRECTION_DOWN},  {5, -95, 0, CORRECTION_UP},
               {5, 10, 257, CORRECTION_UP}, {5, -10, 257, CORRECTION_DOWN}, {5, 0, 256, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.area) << " " << c.above << " " << c.home_above);
    for (uint8_t heading : {0, 1}) {
      set_steering(h, 0x0400, uint16_t(0x0400 + c.above), heading);
      s16(h, 25, uint16_t(0x0400 + c.home_above));
      set_ram16(ram::player_x, heading ? 0x0300 : 0x0500);  // ahead, not passed
      set_ram16(ram::player_y, 0x0400);
      set_ram8(ram::area, c.area);
      call(STEER, h);
      if (c.correction) {
        const uint16_t entry = uint16_t(c.correction + 2 * heading);
        expect_move(h, rom8(entry), rom8(uint16_t(entry + 1)), ACTIVE_SCRIPT);
      } else {
        expect_move(h, rom8(ACTIVE_SCRIPT, 4), rom8(ACTIVE_SCRIPT + 1, 4), ACTIVE_SCRIPT + 2);
      }
    }
  }
  // A jump entry: its frames without bit 7, the script going on at its word.
  const uint16_t jump = ACTIVE_SCRIPT + 8;
  ASSERT_TRUE(rom8(jump, 4) & 0x80);
  set_steering(h, 0x0400, 0x0400, 0);
  set_ram16(ram::player_x, 0x0500);
  set_ram8(ram::area, 0);
  s16(h, 8, jump);
  call(STEER, h);
  expect_move(h, rom8(jump, 4) & 0x7F, rom8(jump + 1, 4), b4(jump + 2));
}

// A new direction goes to the record behind with a delay of 10 unless it
// already moves that way; a lone head steers without handing anything down.
TEST_F(SegmentChain, NewDirectionsAreHandedDownUnlessAlreadyTaken) {
  const std::vector<uint16_t> chain = build_chain(0x0400, 0x0080);
  const uint16_t h = chain[0], behind = chain[1];
  set_ram16(ram::player_y, 0x0400);
  set_ram16(ram::player_x, 0x0500);
  for (uint8_t behind_direction : {uint8_t(rom8(ACTIVE_SCRIPT + 1, 4)), uint8_t(3)}) {
    set_steering(h, 0x0400, 0x0400, 0);
    s8(behind, -2, behind_direction);
    s8(behind, 6, 0x0F);
    s8(behind, 7, 0x33);
    s8(behind, 24, 1);
    call(STEER, h);
    const bool handed = behind_direction != f8(h, -2);
    EXPECT_EQ(f8(behind, 6), handed ? f8(h, -2) : 0x0F);
    EXPECT_EQ(f8(behind, 7), handed ? 10 : 0x33);
    EXPECT_EQ(f8(behind, 24), 1);
  }
  s16(h, 30, 0);
  set_steering(h, 0x0400, 0x0400, 0);
  call(STEER, h);
  EXPECT_EQ(f8(h, -2), rom8(ACTIVE_SCRIPT + 1, 4));
  // Mid-move the count runs down and nothing else changes.
  s8(h, 10, 5);
  call(STEER, h);
  EXPECT_EQ(f8(h, 10), 4);
  EXPECT_EQ(f16(h, 8), ACTIVE_SCRIPT + 2);
}

// --- The segments' following movement

// A turn is taken after its delay and goes on to the next record: 7 frames
// for a middle segment, 6 for the tail; held records neither turn nor move;
// a delay of 0 wraps to 256.
TEST_F(SegmentChain, TurnsTravelDownTheChain) {
  const std::vector<uint16_t> chain = build_chain(0x0400, 0x0080);
  const uint16_t seg = chain[6], next = chain[7], tail = chain[8];
  auto position = [](uint16_t r) {
    uint64_t p = 0;
    for (int off = -10; off <= -5; off++) p = p << 8 | ram8(uint16_t(r + off));
    return p;
  };
  s8(seg, -2, 0);
  s8(seg, 6, 4);
  s8(seg, 7, 3);
  s8(seg, 24, 1);
  for (int k = 1; k <= 3; k++) {
    const uint64_t before = position(seg);
    call(MOVE_SEGMENT, seg);
    EXPECT_EQ(f8(seg, -2), k == 3 ? 4 : 0);
    EXPECT_NE(position(seg), before);  // moved every frame
  }
  EXPECT_EQ(f8(seg, 24), 0);
  EXPECT_EQ(f8(next, 6), 4);
  EXPECT_EQ(f8(next, 7), 7);
  EXPECT_EQ(f8(next, 24), 1);
  for (int k = 0; k < 7; k++) call(MOVE_SEGMENT, next);
  EXPECT_EQ(f8(next, -2), 4);
  EXPECT_EQ(f8(tail, 7), 6);
  // Held: no count, no move.
  s8(tail, 19, 1);
  const uint16_t tail_x = f16(tail, -10), tail_y = f16(tail, -7);
  call(MOVE_SEGMENT, tail);
  EXPECT_EQ(f8(tail, 7), 6);
  EXPECT_EQ(f16(tail, -10), tail_x);
  EXPECT_EQ(f16(tail, -7), tail_y);
  s8(tail, 19, 0);
  for (int k = 0; k < 6; k++) call(MOVE_SEGMENT, tail);
  EXPECT_EQ(f8(tail, -2), 4);
  EXPECT_EQ(f8(tail, 24), 0);
  // Delay 0 handed on: the turn comes 256 frames later.
  s8(tail, 6, 9);
  s8(tail, 7, 0);
  s8(tail, 24, 1);
  for (int k = 0; k < 255; k++) call(MOVE_SEGMENT, tail);
  EXPECT_EQ(f8(tail, -2), 4);
  call(MOVE_SEGMENT, tail);
  EXPECT_EQ(f8(tail, -2), 9);
}

// --- Hits

// A hit on a middle segment removes the tail instead and the hit segment moves
// on in the same frame; the segment in front of the tail becomes the tail.
TEST_F(SegmentChain, HitsShortenTheChainFromTheTail) {
  std::vector<uint16_t> chain = build_chain(0x0400, 0x0080);
  // Hit number 5 (chain[3]): the tail chain[8] goes, chain[7] becomes the tail.
  const uint16_t hit_segment = chain[3];
  s8(hit_segment, -16, 2);  // as the weapon check leaves it
  s8(hit_segment, -11, 7);
  s8(hit_segment, 16, 9);
  const uint16_t hx = f16(hit_segment, -10);
  hit(hit_segment);
  EXPECT_EQ(f8(hit_segment, -13), 1);
  EXPECT_EQ(f8(hit_segment, -12), 0);
  EXPECT_EQ(f8(hit_segment, -11), 7);
  EXPECT_EQ(f8(hit_segment, -16), 1);
  EXPECT_EQ(f8(hit_segment, 16), 1);
  EXPECT_EQ(f8(hit_segment, 27), 5);
  EXPECT_NE(f16(hit_segment, -10), hx);  // moved in the frame of the hit
  EXPECT_EQ(f8(chain[8], -13), 2);
  EXPECT_EQ(f8(chain[8], -12), 4);
  EXPECT_EQ(f8(chain[8], -16), 2);
  EXPECT_EQ(f8(chain[7], 27), 0);
  EXPECT_EQ(f16(chain[7], 30), 0);
  // Hits on the tail until only the head is left: it keeps its number 8.
  for (size_t last = 7; last >= 1; last--) {
    const uint16_t t = chain[last];
    hit(t);
    EXPECT_EQ(f8(t, -13), 2);
    EXPECT_EQ(f8(t, -12), 4);
    EXPECT_EQ(f16(chain[last - 1], 30), 0);
    EXPECT_EQ(f8(chain[last - 1], 27), last == 1 ? 8 : 0);
  }
}

TEST_F(SegmentChain, HitOnTheHeadDestroysEverySegment) {
  const std::vector<uint16_t> chain = build_chain(0x0400, 0x0080);
  const uint16_t h = chain[0];
  hit(h);
  EXPECT_EQ(f8(h, -13), 2);
  EXPECT_EQ(f8(h, -12), 1);
  for (size_t k = 1; k < 9; k++) {
    EXPECT_EQ(f8(chain[k], -13), 2) << k;
    EXPECT_EQ(f8(chain[k], -12), 4) << k;
    EXPECT_EQ(f8(chain[k], -16), 2) << k;
    EXPECT_EQ(f16(chain[k], 30), k == 8 ? 0 : chain[k + 1]) << k;  // links left
  }
  // A lone head: only itself.
  const uint16_t lone = place_head(0x0500, 0x0080);
  s8(lone, 27, 8);
  hit(lone);
  EXPECT_EQ(f8(lone, -12), 1);
}

// The head's death: sound 0x0F, 63 calls of its remains, the command 0x0C09,
// removal; its freeing lowers the active count (not below 0) and counts an
// area target except in area 5. Another segment dies with sound 0x1B, its own
// remains and no count.
TEST_F(SegmentChain, DeathsShowRemainsAndTheHeadCountsATarget) {
  const struct {
    bool head;
    uint8_t area, active;
  } cases[] = {{true, 0, 2}, {true, 5, 2}, {true, 0, 0}, {false, 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.head << " " << int(c.area) << " " << int(c.active));
    const uint16_t r = take_record();
    s8(r, -16, 2);
    s8(r, -15, 1);
    s8(r, 5, 8);
    s8(r, -13, 2);
    s8(r, -12, c.head ? 1 : 4);
    set_ram8(ram::area, c.area);
    set_ram8(ram::state_byte_00b5, c.active);
    set_ram8(ram::area_targets_left, TARGETS);
    m6809.b = f8(r, -12);
    call(CHAIN, r);
    EXPECT_EQ(sounds_queued_this_run(), (std::vector<uint8_t>{uint8_t(c.head ? 0x0F : 0x1B), 0xFF}));
    EXPECT_EQ(f8(r, 11), c.head ? 1 : 0);
    EXPECT_EQ(f8(r, 10), 63);
    int posts = 0;
    for (int k = 1; k <= 63; k++) {
      m6809.b = f8(r, -12);
      call(CHAIN, r);
      ASSERT_EQ(f8(r, -13), k == 63 ? 3 : 2) << k;
      EXPECT_EQ(f8(r, -1), 2);
      EXPECT_EQ(f16(r, 3), c.head ? 0xE878 : 0xE864);
      for (uint16_t command : take_posted_commands()) {
        posts++;
        EXPECT_EQ(command, 0x0C09);
      }
    }
    EXPECT_EQ(posts, c.head ? 1 : 0);
    const uint8_t free_before = ram8(ram::pool_a_free);
    m6809.b = 0;
    call(CHAIN, r);
    EXPECT_EQ(f8(r, -16) | f8(r, -15) | f8(r, -13) | f8(r, -12) | f8(r, -11), 0);
    EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
    EXPECT_EQ(ram8(ram::state_byte_00b5), c.head && c.active ? c.active - 1 : c.active);
    EXPECT_EQ(ram8(ram::area_targets_left), c.head && c.area != 5 ? TARGETS - 1 : TARGETS);
  }
}

// --- The head's shot

TEST_F(SegmentChain, HeadShootsSidewaysWhenThePlayerIsLevel) {
  const std::vector<uint16_t> chain = build_chain(0x0400, 0x0080);
  const uint16_t h = chain[0];
  for (uint16_t c = 0x13D0; c < 0x13D0 + 6 * 32; c += 32) {
    set_ram8(uint16_t(c - 8), 0xA5);
    set_ram8(uint16_t(c - 5), 0x5A);
  }
  const struct {
    int below;  // y - player_y
    uint8_t frame, random, pool_c;
    bool shot;
  } cases[] = {{72, 0x1F, 4, 6, true},  {-72, 0x3F, 0, 6, true}, {73, 0x1F, 4, 6, false}, {-73, 0x1F, 4, 6, false},
               {0, 0x1E, 4, 6, false},  {0, 0x1F, 5, 6, false},  {0, 0x1F, 4, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.below << " " << int(c.frame) << " " << int(c.random) << " " << int(c.pool_c));
    for (uint8_t heading : {0, 1}) {
      run(BUILD_POOLS);
      set_ram8(ram::pool_c_free, c.pool_c);
      s8(h, 20, heading);
      s8(h, 21, 0);
      s16(h, 0, 0x1111);
      set_ram16(ram::player_y, uint16_t(0x0080 - c.below));
      set_ram8(ram::frame_counter + 1, c.frame);
      set_ram8(ram::scratch_eb, c.random);
      call(SHOOT, h);
      if (!c.shot) {
        EXPECT_EQ(f8(h, 21), 0);
        EXPECT_EQ(f16(h, 0), 0x1111);
        EXPECT_EQ(ram8(ram::pool_c_free), c.pool_c);
        continue;
      }
      EXPECT_EQ(ram8(ram::pool_c_free), 5);
      const uint16_t y = 0x13D0 + 5 * 32;  // the first record out
      EXPECT_EQ(f8(y, -16), 1);
      EXPECT_EQ(f8(y, -15) | f8(y, -13) | f8(y, -12) | f8(y, -11), 0);
      EXPECT_EQ(f16(y, -10), heading ? 0x0400 - 10 : 0x0400 + 10);
      EXPECT_EQ(f16(y, -7), 0x0080 - 5);
      EXPECT_EQ(f8(y, -8), 0xA5);
      EXPECT_EQ(f8(y, -5), 0x5A);
      EXPECT_EQ(f8(y, -2), heading);
      EXPECT_EQ(f8(y, 5), 9);
      EXPECT_EQ(f16(h, 0), b4(uint16_t(0x53B0 + 2 * heading)));
      EXPECT_EQ(f16(h, 3), f16(h, 0));
      EXPECT_EQ(f8(h, 21), 1);
      EXPECT_EQ(f8(h, 22), 9);
      // The pose for 9 more calls, no second shot; then standing again.
      set_ram8(ram::frame_counter + 1, 0x1F);
      set_ram8(ram::scratch_eb, 0);
      for (int k = 1; k <= 9; k++) {
        call(SHOOT, h);
        EXPECT_EQ(f8(h, 21), k == 9 ? 0 : 1) << k;
      }
      EXPECT_EQ(ram8(ram::pool_c_free), 5);
      EXPECT_EQ(f16(h, 0), b4(uint16_t(0x533C + 2 * heading)));
      EXPECT_EQ(f16(h, 3), f16(h, 0));
      EXPECT_EQ(f8(h, 2), 0);
    }
  }
}

// The active frame: once in 128 frames the special frame and sound 0x21, then
// the steering, the shot and one step of movement.
TEST_F(SegmentChain, ActiveFrameAnimatesSteersShootsAndMoves) {
  const std::vector<uint16_t> chain = build_chain(0x0400, 0x0080);
  const uint16_t h = chain[0];
  s8(h, -12, 1);
  s8(h, -11, 0);
  s8(h, 10, 20);
  s8(h, -2, 0);  // toward larger x
  seed_random({0x77});
  set_ram16(ram::scroll_world_x, 0x0380);
  set_ram16(ram::player_y, 0x0400);  // far above: no shot
  set_ram8(ram::frame_counter + 1, 0x7F);
  const uint16_t x = f16(h, -10);
  m6809.b = 1;
  call(CHAIN, h);
  EXPECT_EQ(ram8(ram::scratch_eb), 0x77);
  EXPECT_EQ(f8(h, 10), 19);
  EXPECT_EQ(f16(h, -10), x + 1);
  EXPECT_EQ(sounds_queued_this_run(), (std::vector<uint8_t>{0x21, 0xFF}));
  EXPECT_EQ(f16(h, 3), b4(uint16_t(0x5340 + 2 * f8(h, 20))));
  EXPECT_EQ(f8(h, 2), 9);  // 10, then one count of the animation step
  set_ram8(ram::frame_counter + 1, 0x80);
  call(CHAIN, h);
  EXPECT_EQ(sounds_queued_this_run(), std::vector<uint8_t>{});
}

}  // namespace

}  // namespace tests::segment_chain_test
