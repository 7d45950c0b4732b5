// The swooping flyer in a whole game on the fixture's program ROM, run in
// process from the power-on reset with no stand-in: a coin, a start, and the
// player left standing. Once the play runs, the script starts spawn slot 0 in
// RAM as the spawn-list reader would for a list that names it, and gives the
// pool_a records of kind 0 (slot 0's spawns, and the first pool_a record the
// opening leaves with kind 0) the flyer's own kind 23, so that the run does not
// depend on which of the two the kind table leads to the flyer; their records
// are then read from RAM frame by frame as they go through their states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/coin_start_script.h"
#include "tests/translated/region6000_support.h"

namespace tests::flyer_game_test {

namespace {

constexpr uint16_t READER = 0x0670;   // spawn_list_reader + 16
constexpr uint16_t SLOT_0 = 0x0690;   // spawn slot 0's record + 16
constexpr uint16_t POOL_A = 0x0890;   // the first pool_a record + 16
constexpr uint16_t WEAPON_TEST = 0xB6F8;
constexpr uint8_t FLYER_KIND = 23;

bool has_translation(uint16_t pc) {
  for (uint32_t i = 0; i < m6809_entry_count; i++)
    if (m6809_entry_table[i].bank == -1 && m6809_entry_table[i].pc == pc) return true;
  return false;
}

struct Seen {
  CoinStart begun;
  int64_t game = -1, play = -1, slot_started = -1, set_up = -1;
  int made = 0;                          // records given kind 23
  std::set<std::pair<int, int>> states;  // of the flyers
  std::set<int> appearance_steps;        // X-12 while X-13 is 0
  bool blinked = false;                  // a record with status 2 coming in
};
Seen seen;
std::set<uint16_t> placed;

void start_slot_0() {
  // What activate_next_spawn_slot writes for an entry {slot 0, pattern 0,
  // flags 0}: the reader's list number and step, active, state 0.
  const uint8_t list = ram8(READER), step = ram8(READER + 1);
  set_ram8(SLOT_0 - 4, 0);
  set_ram8(SLOT_0 + 4, list);
  set_ram16(SLOT_0, uint16_t(int16_t(int8_t(step))));
  set_ram8(SLOT_0 + 2, 0);
  set_ram8(SLOT_0 + 3, 0);
  set_ram16(SLOT_0 - 13, 0);
  set_ram8(SLOT_0 - 16, 1);
}

void on_frame(uint64_t frame) {
  const int64_t f = int64_t(frame);
  main_board.system = uint8_t(~coin_start_presses(seen.begun, f));
  const uint8_t mode = ram8(ram::game_mode);
  if (seen.game < 0 && mode == 2) seen.game = f;
  if (seen.game < 0) return;
  if (seen.play < 0 && ram16(ram::player_x) != 0) seen.play = f;
  if (seen.play < 0) return;
  if (seen.slot_started < 0 && f >= seen.play + 30) {
    start_slot_0();
    seen.slot_started = f;
  }
  for (int k = 0; k < 40; k++) {
    const uint16_t x = uint16_t(POOL_A + 48 * k);
    if (ram8(uint16_t(x - 16)) == 0) continue;
    if (ram8(uint16_t(x + 5)) == 0) {
      set_ram8(uint16_t(x + 5), FLYER_KIND);
      seen.made++;
    }
    if (ram8(uint16_t(x + 5)) != FLYER_KIND) continue;
    const int top = ram8(uint16_t(x - 13)), mid = ram8(uint16_t(x - 12));
    seen.states.insert({top, mid});
    if (top == 0) seen.appearance_steps.insert(mid);
    if (top == 1 && seen.set_up < 0) seen.set_up = f;
    // The fixture's view climbs away from the height slot 0 places at: once
    // set up, each flyer is put 64 right of the player, 128 up in the view.
    if (top == 1 && placed.insert(x).second) {
      set_ram16(uint16_t(x - 10), uint16_t(ram16(ram::player_x) + 64));
      set_ram16(uint16_t(x - 7), uint16_t(ram16(ram::scroll_world_y) + 128));
    }
    if (ram8(uint16_t(x - 16)) == 2 && top == 0) seen.blinked = true;
  }
  if (seen.set_up >= 0 && f >= seen.set_up + 3000) m6809_stop();
}

TEST(FlyerGame, SlotZeroPlacesFlyersThatComeIntoPlayAndChangeModes) {
  if (!has_translation(WEAPON_TEST)) GTEST_SKIP() << "the walking flyer needs the incoming-weapon test at 0xB6F8";
  auto rom = std::make_unique<TestRomImage>();
  seen = {};
  placed.clear();
  ASSERT_TRUE(coin_start_game(*rom, ACCURACY_MAME, on_frame, 200000));
  ASSERT_GE(seen.game, 0) << "no game";
  ASSERT_GE(seen.slot_started, 0) << "the play never ran";
  ASSERT_GE(seen.set_up, 0) << "no flyer set up";
  // The opening's kind-0 record and slot 0's spawns (two at a time, more
  // once the first are gone).
  EXPECT_GE(seen.made, 3);
  // The appearance: decoding (0), the emergence (1, waiting for the player),
  // blinking in (2, with the record's status 2) and the set-up (3).
  EXPECT_EQ(seen.appearance_steps, (std::set<int>{0, 1, 2, 3}));
  EXPECT_TRUE(seen.blinked);
  // After the set-up the flyers walk (mode 0) and change to other modes
  // (on the fixture: the flight where the ground ends, the spawn pause and
  // the swoop by their timers).
  int modes = 0;
  for (const auto& s : seen.states) modes += s.first == 1;
  EXPECT_TRUE(seen.states.count({1, 0}));
  EXPECT_GE(modes, 3) << testing::PrintToString(seen.states);
}

}  // namespace

}  // namespace tests::flyer_game_test
