// The carrier and the wave objects in a game on the fixture's program ROM,
// run in process from the power-on reset with a coin and a start, every
// routine the translation's own. The fixture's spawn list 5 starts slot 10
// (a carrier) and slot 11 (one wave object of each variant); its cells lie
// far to the right of the area's start, so once play runs the script does
// what load_area_settings does when the view steps into such a cell: it
// hands the spawn-list reader list 5. The objects' records are then read
// from RAM every frame.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/coin_start_script.h"
#include "tests/translated/region6000_support.h"

namespace tests::a000_objects_game_test {

namespace {

constexpr uint16_t READER = 0x0670;  // spawn_list_reader + 16
constexpr uint16_t POOL_A_X = 0x0890;
constexpr int PLAY_FRAMES = 2400;

// Per kind and variant, the state bytes seen.
using States = std::set<std::tuple<int, int, int>>;
struct Seen {
  CoinStart script;
  int64_t list_5 = -1, end = -1;
  States carrier, wave[6];
  int carriers = 0, carried_spawned = 0, carrier_records_freed = 0;
  uint16_t carrier_at = 0;
};
Seen seen;

void watch_objects() {
  bool carrier_alive = false;
  for (int i = 0; i < 40; i++) {
    const uint16_t x = uint16_t(POOL_A_X + 48 * i);
    if (ram8(uint16_t(x - 16)) == 0) continue;
    const uint8_t kind = ram8(uint16_t(x + 5));
    const auto state = std::make_tuple(int(ram8(uint16_t(x - 13))), int(ram8(uint16_t(x - 12))),
                                       int(ram8(uint16_t(x - 11))));
    if (kind == 10) {
      seen.carrier.insert(state);
      carrier_alive = true;
      if (seen.carrier_at != x) seen.carriers++;
      seen.carrier_at = x;
      if (ram16(uint16_t(x + 30)) != 0 && std::get<1>(state) == 2 && std::get<2>(state) == 0) seen.carried_spawned++;
    } else if (kind == 11) {
      const uint8_t variant = ram8(uint16_t(x - 14));
      if (variant < 6) seen.wave[variant].insert(state);
    }
  }
  if (!carrier_alive && seen.carrier_at) {
    seen.carrier_records_freed++;
    seen.carrier_at = 0;
  }
}

// Play runs: list 1's slots have placed an object.
bool list_1_spawned() {
  for (int i = 0; i < 40; i++) {
    const uint16_t x = uint16_t(POOL_A_X + 48 * i);
    if (ram8(uint16_t(x - 16)) != 0 && (ram8(uint16_t(x + 5)) == 3 || ram8(uint16_t(x + 5)) == 4)) return true;
  }
  return false;
}

void on_frame(uint64_t frame) {
  const int64_t f = int64_t(frame);
  const uint8_t pressed = coin_start_presses(seen.script, f);
  const uint8_t mode = ram8(ram::game_mode);
  // Play: the reader has run list 1 of the start cell. From then on the view
  // counts as standing in list 5's cells: whenever the reader holds another
  // list (the start cell's again after a lost life, or a cell the view steps
  // into), it is handed list 5 as load_area_settings hands it a cell's list.
  if (seen.list_5 < 0 && mode == 2 && ram8(READER) == 1 && list_1_spawned()) seen.list_5 = f;
  if (seen.list_5 >= 0 && ram8(READER) != 5) {
    set_ram8(READER, 5);
    set_ram8(uint16_t(READER + 1), 1);
    set_ram8(uint16_t(READER - 16), 1);
    set_ram8(uint16_t(READER - 13), 0);
    set_ram8(uint16_t(READER - 12), 0);
  }
  if (seen.list_5 >= 0) {
    watch_objects();
    if (f >= seen.list_5 + PLAY_FRAMES) {
      seen.end = f;
      m6809_stop();
    }
  }
  main_board.system = uint8_t(~pressed);
}

bool saw(const States& states, int top, int middle, int sub) { return states.count({top, middle, sub}) > 0; }
bool saw_middle(const States& states, int top, int middle) {
  for (const auto& s : states)
    if (std::get<0>(s) == top && std::get<1>(s) == middle) return true;
  return false;
}

TEST(A000ObjectsGame, CarriersAndWaveObjectsGoThroughTheirStates) {
  auto rom = std::make_unique<TestRomImage>();
  seen = {};
  ASSERT_TRUE(coin_start_game(*rom, ACCURACY_MAME, on_frame, 20000)) << "list 5 from frame " << seen.list_5;
  ASSERT_GE(seen.list_5, 0) << "no play";
  ASSERT_GE(seen.end, 0) << "the run ended early";

  // The carrier: set up and brought into view (state 0), cruising (state 1,
  // mode 0), its object spawned and held (mode 2 through its four steps),
  // back to cruise, out of the view and released.
  EXPECT_GE(seen.carriers, 1);
  EXPECT_TRUE(saw_middle(seen.carrier, 0, 1));
  EXPECT_TRUE(saw(seen.carrier, 1, 0, 1));
  EXPECT_GE(seen.carried_spawned, 1);
  for (int sub = 0; sub < 4; sub++) EXPECT_TRUE(saw(seen.carrier, 1, 2, sub)) << sub;
  EXPECT_GE(seen.carrier_records_freed, 1);

  // Variant 0: in at double speed, then the wave toward the player's x; the
  // fixture's view runs ahead of the standing player, so the object leaves
  // the view first and ends in the removal state.
  EXPECT_TRUE(saw(seen.wave[0], 1, 0, 0));
  EXPECT_TRUE(saw(seen.wave[0], 1, 1, 0));
  EXPECT_TRUE(saw(seen.wave[0], 3, 0, 0));
  // Variant 1: the blink, then the walk toward the player.
  EXPECT_TRUE(saw(seen.wave[1], 1, 0, 1));
  EXPECT_TRUE(saw(seen.wave[1], 1, 1, 1));
  // Variant 2: the delay on screen, the swoop, the wave move.
  EXPECT_TRUE(saw(seen.wave[2], 1, 0, 1));
  EXPECT_TRUE(saw(seen.wave[2], 1, 2, 1));
  EXPECT_TRUE(saw(seen.wave[2], 1, 3, 1));
  // Variant 3: the walk-in, then poses held facing the player.
  EXPECT_TRUE(saw(seen.wave[3], 1, 0, 0));
  EXPECT_TRUE(saw(seen.wave[3], 1, 1, 2));
  // Variant 4: the walk-in, then the wave walk at the player's height.
  EXPECT_TRUE(saw(seen.wave[4], 1, 1, 1));
  // Variant 5: the walk-in, then the walk toward the player.
  EXPECT_TRUE(saw(seen.wave[5], 1, 1, 1));
}

}  // namespace

}  // namespace tests::a000_objects_game_test
