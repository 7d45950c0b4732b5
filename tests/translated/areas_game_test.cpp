// The fixture's areas 1-6, each played in a game on the fixture's program ROM,
// in process from the power-on reset: a coin and a start (with the switches'
// seven lives), then, when the opening's play begins in area 0, the script
// writes the area byte and starts the area over from its start steps (the
// flow levels 0, as the area advance leaves them). From there the script on
// the controls (area_zero_script.h) plays: right through the area's blocks to
// its targets' block, throwing and jumping as the objects come.
//
// Each area stands on its own block row with a floor all along, names its own
// spawn list in its blocks and list 6 in its third block: the test reads from
// RAM the view the area starts on, the player standing on its floor, the
// object families (pool_a kinds) that come on, and the area's targets counted
// down. Over areas 0-6 every family comes on: area 0's throwers, patrollers
// and blinking shooters are the area clear game's (area_clear_game_test.cpp).
// Beside them, a check of the areas' rank rows: how many objects they let live.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <algorithm>
#include <set>
#include <string>

#include "board/board.h"
#include "board/m6809.h"
#include "board/timing.h"
#include "tests/translated/area_zero_script.h"
#include "tests/translated/bank3_fixture.h"
#include "tests/translated/coin_start_script.h"
#include "tests/translated/region6000_support.h"

namespace tests::areas_game_test {

namespace {

constexpr int64_t AREA_FRAMES = 6000;  // frames of the area watched

struct Seen {
  CoinStart begun;
  uint8_t area = 0;
  int64_t switched = -1, play = -1, next = -1;
  uint16_t start_view = 0;          // view_cell_index when the area's play began
  bool on_floor = false;            // the player stood at the floor's height
  std::set<uint8_t> kinds;          // pool_a kinds on while the area was played
  uint8_t targets_first = 0, targets_least = 0xFF;
  area_zero::Script script;
};
Seen seen;

void on_frame(uint64_t frame) {
  const int64_t f = int64_t(frame);
  main_board.dsw2 = 0xFC;  // seven lives
  const uint8_t pressed = coin_start_presses(seen.begun, f);
  uint8_t held = 0;
  const bool play = ram8(ram::game_mode) == 2 && ram8(ram::flow_step_1) == 1 && ram8(ram::flow_step_2) == 1;
  if (seen.switched < 0 && play) {
    seen.switched = f;
    set_ram8(ram::area, seen.area);
    set_ram8(ram::flow_step_2, 0);
    set_ram8(ram::flow_step_3, 0);
    set_ram8(ram::flow_step_4, 0);
  } else if (seen.switched >= 0 && ram8(ram::game_mode) == 2 && ram8(ram::area) == seen.area) {
    if (play) {
      if (seen.play < 0) {
        seen.play = f;
        seen.start_view = ram16(ram::view_cell_index);
        seen.targets_first = ram8(ram::area_targets_left);
      }
      if (seen.script.begun < 0) seen.script = {f, -1, 0};
      held = area_zero::play_targets(seen.script, f);
      const uint16_t row_floor = uint16_t((seen.start_view >> 5) * 0x100 + 0x3F);
      if (ram8(area_zero::PLAYER - 13) == 1 && ram16(area_zero::PLAYER - 7) == row_floor) seen.on_floor = true;
      for (int n = 0; n < 40; n++) {
        const uint16_t x = uint16_t(ram::pool_a + 16 + 48 * n);
        if (ram8(uint16_t(x - 16))) seen.kinds.insert(ram8(uint16_t(x + 5)));
      }
      seen.targets_least = std::min(seen.targets_least, ram8(ram::area_targets_left));
    } else {
      seen.script = {};
      if (ram8(ram::flow_step_1) == 1 && ram8(ram::flow_step_2) == 2) held = area_zero::play_area_clear();
    }
  }
  if (seen.switched >= 0 && seen.next < 0 && ram8(ram::area) != seen.area) seen.next = f;
  if (seen.next >= 0 || (seen.play >= 0 && f > seen.play + AREA_FRAMES) || (seen.switched >= 0 && ram8(ram::game_mode) == 1))
    m6809_stop();
  main_board.system = uint8_t(~pressed);
  main_board.p1 = uint8_t(~held);
}

class AreasGame : public ::testing::TestWithParam<uint8_t> {};

// The area's start block, its families by kind.
struct AreaCase {
  uint16_t start;
  std::set<uint8_t> families;
};
const AreaCase AREAS[7] = {
    {0x000, {3, 4}},         // thrower, patroller
    {0x020, {5, 6, 12}},     // riser, area target object, homing flyer
    {0x041, {1, 8}},         // its targets, chain (one block, the view still)
    {0x060, {4, 5, 9, 13}},  // patroller, riser, facing shooter, hovering object
    {0x080, {10, 11}},       // carrier, wave
    {0x0A0, {2, 15}},        // hopper, roaming shooter
    {0x15C, {0, 14, 16, 17}},  // swooping flyer, emerger, type changer, twin countdown
};

TEST_P(AreasGame, TheAreaStartsOnItsFloorAndItsFamiliesComeOn) {
  const uint8_t area = GetParam();
  auto rom = std::make_unique<TestRomImage>();
  seen = {};
  seen.area = area;
  ASSERT_TRUE(coin_start_game(*rom, ACCURACY_MAME, on_frame, 60000));
  ASSERT_GE(seen.play, 0) << "the area's play never began";
  EXPECT_EQ(seen.start_view, AREAS[area].start);
  EXPECT_TRUE(seen.on_floor) << "the player never stood on the area's floor";
  for (uint8_t kind : AREAS[area].families) EXPECT_TRUE(seen.kinds.count(kind)) << "kind " << int(kind);
  EXPECT_EQ(seen.targets_first, rom->main_at(uint16_t(0x6ED1 + area)));
  EXPECT_LT(seen.targets_least, seen.targets_first) << "no target counted down";
}

// The frame interrupt's work while the area is played in board mode: from the
// interrupt's acceptance to the handler's last bank select (it gives the
// interrupted code its bank back before the RTI; the only bank select made
// with the IRQ masked). Work that runs on past the next frame's blank makes
// that frame's interrupt wait for the visible lines, where its sprite copy
// halts the CPU to the picture's end; the interrupt after it is raised during
// the halt and waits in turn, and from then on the main program can get no
// cycles at all. So every area's crowd, as the script plays it, must leave a tenth
// of the frame to spare (a random player's weapons and shots add up to a
// tenth more): area 2 with the segment chain (nine records, never removed
// there) and the view scrolling took 95% of the frame under the script, and
// past the whole frame under a random player.
struct InterruptWork {
  uint64_t taken = 0, ended = 0;  // cycles of the last acceptance and of its bank select
  bool counted = false;           // the last interrupt came in the area's play
  uint64_t longest = 0, interrupts = 0;
};
InterruptWork work;

void note_bank_select(uint64_t cycle, uint16_t address, uint8_t, int is_write) {
  if (is_write && address == ram::bank_select && m6809.i) work.ended = cycle;
}

void note_interrupt(uint16_t, uint64_t cycle) {
  if (work.counted && work.ended > work.taken) {
    work.longest = std::max(work.longest, work.ended - work.taken);
    work.interrupts++;
  }
  work.taken = cycle;
  work.counted = seen.play >= 0 && ram8(ram::area) == seen.area && ram8(ram::game_mode) == 2;
}

void on_board_frame(uint64_t frame) {
  test_on_irq = note_interrupt;
  on_frame(frame);
}

class AreaInterrupts : public ::testing::TestWithParam<uint8_t> {};

TEST_P(AreaInterrupts, TheFrameInterruptLeavesATenthOfTheFrameToSpare) {
  const uint8_t area = GetParam();
  auto rom = std::make_unique<TestRomImage>();
  seen = {};
  seen.area = area;
  work = {};
  board_bus_observer = note_bank_select;
  const ::testing::AssertionResult played = coin_start_game(*rom, ACCURACY_BOARD, on_board_frame, 60000);
  board_bus_observer = nullptr;
  ASSERT_TRUE(played);
  ASSERT_GE(seen.play, 0) << "the area's play never began";
  EXPECT_GT(work.interrupts, 1000u);
  EXPECT_LE(work.longest, M6809_CYCLES_PER_FRAME * 9 / 10) << "area " << int(area);
}

INSTANTIATE_TEST_SUITE_P(Areas, AreaInterrupts, ::testing::Values(0, 1, 2, 3, 4, 5, 6),
                         [](const ::testing::TestParamInfo<uint8_t>& a) { return "Area" + std::to_string(a.param); });

// Every live object of pool_a adds to the frame interrupt's work, and the
// rank rows' allowances are what bound them: with all 40 records live (area
// 0's two families once allowed 16 r + i of a slot in row r) the interrupt
// took the whole frame, and in board mode a sprite copy on the visible lines
// then held the CPU to the next one, and the main program got no cycles.
// Each area's own list and its targets' list 6, with its start objects, must
// leave at least half the pool free in every row.
TEST(AreaAllowances, NoRowLetsAnAreaFillHalfOfPoolA) {
  const std::unique_ptr<TestRomImage> rom = fixture_rom();
  ASSERT_TRUE(rom);
  auto rom8 = [&](uint16_t address, int bank) { return rom->main_at(address, bank); };
  auto rom16 = [&](uint16_t address, int bank) { return uint16_t(rom8(address, bank) << 8 | rom8(uint16_t(address + 1), bank)); };
  constexpr uint16_t FIRST_LISTS = 0xEA84, LISTS = 0x4FE0, OBJECT_LISTS = 0x4B00, RANK_ROWS = 0x4240;
  constexpr uint8_t TARGETS_LIST = 6;
  for (uint8_t area = 0; area < 7; area++) {
    std::set<uint8_t> slots;
    for (uint8_t list : {rom8(uint16_t(FIRST_LISTS + area), -1), TARGETS_LIST}) {
      const uint16_t entries = rom16(uint16_t(LISTS + 2 * list), 2);
      for (uint8_t n = 0; n < rom8(entries, 2); n++) slots.insert(rom8(uint16_t(entries + 1 + 2 * n), 2) >> 4);
    }
    ASSERT_FALSE(slots.empty());
    const uint8_t start_objects = rom8(rom16(uint16_t(OBJECT_LISTS + 4 * area), 2), 2);
    const uint16_t rows = rom16(uint16_t(RANK_ROWS + 2 * area), 4);
    for (uint16_t row = 0; row < 4; row++) {
      uint32_t live = start_objects;
      for (uint8_t slot : slots) live += rom8(uint16_t(rows + 16 * row + slot), 4);
      EXPECT_LE(live, 20u) << "area " << int(area) << " row " << row;
    }
  }
}

// A pool_b start object's path script (its kind's list, entry by its
// parameter) lies in bank 4 and links back within a few entries: a path read
// past its list walks through RAM a word a move, and in board mode its read
// of the sprite copy's address halts the CPU in the middle of the frame
// interrupt.
TEST(AreaStartObjects, EveryPoolBPathLinksBackInBankFour) {
  const std::unique_ptr<TestRomImage> rom = fixture_rom();
  ASSERT_TRUE(rom);
  auto rom16 = [&](uint16_t address) { return uint16_t(rom->main_at(address, 4) << 8 | rom->main_at(uint16_t(address + 1), 4)); };
  constexpr uint16_t OBJECT_LISTS = 0x4B00, KIND_PATHS = 0x5970;
  for (uint8_t area = 0; area < 7; area++) {
    const uint16_t list = uint16_t(rom->main_at(uint16_t(OBJECT_LISTS + 4 * area + 2), 2) << 8 |
                                   rom->main_at(uint16_t(OBJECT_LISTS + 4 * area + 3), 2));
    for (uint8_t n = 0; n < rom->main_at(list, 2); n++) {
      const uint8_t kind = rom->main_at(uint16_t(list + 1 + 6 * n), 2), variant = rom->main_at(uint16_t(list + 2 + 6 * n), 2);
      uint16_t at = rom16(uint16_t(rom16(uint16_t(KIND_PATHS + 2 * kind)) + 2 * variant));
      bool linked = false;
      for (int step = 0; step < 16 && !linked && at >= 0x4000 && at < 0x5FFE; step++, at = uint16_t(at + 2))
        linked = (rom16(at) & 0x80) != 0;
      EXPECT_TRUE(linked) << "area " << int(area) << " object " << int(n) << " (kind " << int(kind) << ", variant " << int(variant) << ")";
      if (linked) {
        EXPECT_TRUE(rom16(at) >= 0x4000 && rom16(at) < 0x6000) << "area " << int(area) << " object " << int(n);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Areas, AreasGame, ::testing::Values(1, 2, 3, 4, 5, 6),
                         [](const ::testing::TestParamInfo<uint8_t>& a) { return "Area" + std::to_string(a.param); });

}  // namespace

}  // namespace tests::areas_game_test
