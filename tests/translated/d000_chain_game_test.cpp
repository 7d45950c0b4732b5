// The fixture's game meets the objects of 0xD000-0xDFFF: from the power-on
// reset, a coin and a start, the program runs in process with no stand-in.
// Once the play has settled, the script does what the fixture's play would
// take too long for: it starts the spawn list that a view cell of list 3
// names (as the spawn-list reader does when the view steps into such a cell),
// which brings the segment chain (slot 8) with the area's targets, and 30
// frames later list 4, whose slot 9 brings two facing shooters;
// it places one record of kind 16 (the type changer) and one of kind 17 (the
// twin countdowns) as a spawner would, since no spawner of the fixture makes
// them; and it holds the player's position, so that the chain finds the
// player level with it. The test then reads the records from RAM frame by
// frame.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/coin_start_script.h"
#include "tests/translated/region6000_support.h"

namespace tests::d000_chain_game_test {

namespace {

constexpr uint16_t SPAWN_LIST_READER = 0x0670;  // + 16
constexpr uint16_t PLAYER = ram::player_object + 16;
constexpr uint16_t POOL_A_FIRST = 0x0890, POOL_C_FIRST = 0x13D0;

struct Seen {
  CoinStart begun;
  int64_t game = -1, play = -1, inject = -1, end = -1;
  int64_t still_since = 0;
  uint16_t view_x = 0, view_y = 0;
  uint8_t lives_at_play = 0;
  std::set<std::pair<int, int>> head_states;  // {state, sub-state} of the chain's head
  size_t most_chain_records = 0;
  bool chain_shot = false, shooter_fired = false, shooter_projectile = false;
  std::set<int> shooter_sub_states, changer_types, twin_flags;
  bool twin_cycle_done = false;
  uint16_t changer = 0, twin = 0;
};
Seen seen;

uint8_t f8(uint16_t x, int off) { return ram8(uint16_t(x + off)); }

// A record from the pool_a free stack, as allocate_pool_a_record gives it,
// set up as a spawner sets up its object.
uint16_t place_object(uint8_t kind, uint16_t x, uint16_t y) {
  const uint16_t top = ram16(ram::pool_a_stack_ptr), r = ram16(top);
  set_ram16(ram::pool_a_stack_ptr, uint16_t(top + 2));
  set_ram8(ram::pool_a_free, uint8_t(ram8(ram::pool_a_free) - 1));
  for (uint16_t a = uint16_t(r - 16); a < r + 32; a++) set_ram8(a, 0);
  set_ram8(uint16_t(r - 16), 1);
  set_ram8(uint16_t(r + 5), kind);
  set_ram16(uint16_t(r - 10), x);
  set_ram16(uint16_t(r - 7), y);
  return r;
}

// The spawn-list reader started on `list`, as a view step into a cell naming it starts it.
void start_spawn_list(uint8_t list) {
  set_ram8(SPAWN_LIST_READER, list);
  set_ram8(SPAWN_LIST_READER + 1, 1);
  set_ram8(uint16_t(SPAWN_LIST_READER - 16), 1);
  set_ram8(uint16_t(SPAWN_LIST_READER - 13), 0);
  set_ram8(uint16_t(SPAWN_LIST_READER - 12), 0);
}

void observe() {
  size_t chain = 0;
  for (uint16_t x = POOL_A_FIRST; x < POOL_A_FIRST + 40 * 48; x += 48) {
    if (!f8(x, -16)) continue;
    const uint8_t kind = f8(x, 5);
    if (kind == 8) {
      chain++;
      if (f8(x, 27) == 8 || (f8(x, -13) == 0 && f8(x, -14) == 0)) seen.head_states.insert({f8(x, -13), f8(x, -12)});
    }
    if (kind == 9) {
      seen.shooter_sub_states.insert(f8(x, -12));
      if (f8(x, -12) == 2 && f8(x, -11) == 1) seen.shooter_fired = true;
    }
  }
  seen.most_chain_records = std::max(seen.most_chain_records, chain);
  for (uint16_t c = POOL_C_FIRST; c < POOL_C_FIRST + 6 * 32; c += 32) {
    if (!f8(c, -16)) continue;
    if (f8(c, 5) == 9) seen.chain_shot = true;
    if (f8(c, 5) == 6) seen.shooter_projectile = true;
  }
  if (seen.changer && f8(seen.changer, 5) == 16 && f8(seen.changer, -13) == 1)
    seen.changer_types.insert(f8(seen.changer, -1));
  if (seen.twin && f8(seen.twin, 5) == 17 && f8(seen.twin, -11) == 3) {
    seen.twin_cycle_done = true;
    seen.twin_flags.insert(f8(seen.twin, 12));
  }
}

void on_frame(uint64_t frame) {
  const int64_t f = int64_t(frame);
  const uint8_t pressed = coin_start_presses(seen.begun, f);
  const uint8_t mode = ram8(ram::game_mode);
  if (seen.game < 0 && mode == 2) seen.game = f;
  if (seen.game >= 0 && seen.play < 0 && ram8(ram::flow_step_2) == 1) seen.play = f;
  main_board.system = uint8_t(~pressed);
  if (seen.play < 0) return;
  const uint16_t view_x = ram16(ram::scroll_world_x), view_y = ram16(ram::scroll_world_y);
  if (seen.inject < 0) {
    // The play's first moments place the view and move it (the player falls
    // to the ground); the script waits until it has stood still, away from
    // the area's start, for 60 frames.
    if (view_x != seen.view_x || view_y != seen.view_y || view_x == 0) seen.still_since = f;
    seen.view_x = view_x;
    seen.view_y = view_y;
    if (f - seen.still_since < 60) return;
    seen.inject = f;
    seen.lives_at_play = ram8(ram::lives);
    start_spawn_list(3);
    seen.changer = place_object(16, uint16_t(view_x + 0x80), uint16_t(view_y + 0x60));
    seen.twin = place_object(17, uint16_t(view_x + 0xA0), uint16_t(view_y + 0x60));
  }
  if (f == seen.inject + 30) start_spawn_list(4);
  set_ram16(uint16_t(PLAYER - 10), uint16_t(seen.view_x + 0x40));
  set_ram16(uint16_t(PLAYER - 7), uint16_t(seen.view_y + 0x70));
  observe();
  if (f - seen.inject >= 1200 || ram8(ram::lives) != seen.lives_at_play) {
    seen.end = f - seen.inject;
    m6809_stop();
  }
}

TEST(D000ObjectsGame, TheGameMeetsTheChainAndTheStationaryObjects) {
  auto rom = std::make_unique<TestRomImage>();
  seen = {};
  ASSERT_TRUE(coin_start_game(*rom, ACCURACY_MAME, on_frame, 20000));
  ASSERT_GE(seen.play, 0) << "no play";
  ASSERT_GE(seen.inject, 0) << "the view never stood still";
  ASSERT_GE(seen.end, 0);
  // The chain: the head's three set-up steps, its entry phase and its active
  // phase, nine records at once, and its shot.
  EXPECT_EQ(seen.most_chain_records, 9u);
  for (const auto& s : std::set<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}})
    EXPECT_TRUE(seen.head_states.count(s)) << s.first << "/" << s.second;
  // The shooters wait, face the player, count down, fire; their projectile.
  EXPECT_EQ(seen.shooter_sub_states, (std::set<int>{0, 1, 2}));
  EXPECT_TRUE(seen.shooter_fired);
  EXPECT_TRUE(seen.shooter_projectile);
  // The type changer goes through the types of its lists.
  EXPECT_GE(seen.changer_types.size(), 2u);
  // The twin countdowns complete a cycle with a flag raised.
  EXPECT_TRUE(seen.twin_cycle_done);
  EXPECT_FALSE(seen.twin_flags.count(0));
  EXPECT_EQ(f8(seen.twin, -16), 0x81);
  RecordProperty("chain_shot", seen.chain_shot ? "yes" : "no");
  RecordProperty("frames_observed", int(seen.end));
}

}  // namespace

}  // namespace tests::d000_chain_game_test
