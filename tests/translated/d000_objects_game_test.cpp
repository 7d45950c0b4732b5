// The whole program on the fixture set from power-on, in process and without
// stand-ins: a coin, a start and no further input. So that the objects are
// followed undisturbed on area 0's floor, the player is kept out of the
// collision tests (status 2, as blinking objects keep themselves out), and
// the opening's object record, which plays on as a swooping flyer (kind 0)
// and counts itself in the tally that holds slot 5 back, is taken out of play.
// Area 0's first spawn list starts slot 4 (the patrolling object, kind 4),
// whose pattern places it far right of the view: the script moves each one
// that waits there onto the floor inside the view, as a longer walk would
// bring the view to it. After slot 4's two waves the script gives the
// spawn-list reader list 2 (slots 5 and 6: the riser, kind 5, and the area
// target object, kind 6), as the view's step into its cell would. The test
// reads the objects' records from pool_a every frame and keeps the states they
// go through, each record's in order (a record taken again keeps its last
// object's states apart).
#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/coin_start_script.h"
#include "tests/translated/region6000_support.h"

namespace tests::d000_objects_game_test {

namespace {

constexpr uint16_t READER = 0x0670;  // spawn_list_reader + 16
constexpr uint8_t PATROLLER = 4, RISER = 5, TARGET = 6;

struct State {
  uint8_t state, mode, step;
  bool operator<(const State& o) const {
    return std::tie(state, mode, step) < std::tie(o.state, o.mode, o.step);
  }
  bool operator==(const State& o) const { return state == o.state && mode == o.mode && step == o.step; }
};

// What the script saw.
struct Seen {
  CoinStart script;
  int64_t game = -1, play = -1;
  int64_t target_moved_in = -1, target_moved_out = -1, area_clear = -1;
  uint16_t target = 0;                              // the record moved into the view
  std::map<uint16_t, std::vector<State>> history;   // by record, the kind-4..6 states in order
  std::map<uint16_t, uint8_t> kind_of;
  std::vector<std::pair<uint8_t, std::vector<State>>> past;  // {kind, states} of records since used again
  std::set<uint16_t> moved_patrollers;
  std::set<uint8_t> rise_types;
  int target_shots = 0, registered_frames = 0;
  uint8_t shots_seen = 0;
};
Seen seen;

uint16_t record(int n) { return uint16_t(ram::pool_a + 16 + 48 * n); }

void follow_objects() {
  for (int n = 0; n < 40; n++) {
    const uint16_t x = record(n);
    const uint8_t kind = ram8(uint16_t(x + 5));
    if (!ram8(uint16_t(x - 16)) || kind < PATROLLER || kind > TARGET) continue;
    const State now{ram8(uint16_t(x - 13)), ram8(uint16_t(x - 12)), ram8(uint16_t(x - 11))};
    std::vector<State>& h = seen.history[x];
    if (seen.kind_of[x] != kind && !h.empty()) {  // a record used again: its last object's states kept
      seen.past.push_back({seen.kind_of[x], h});
      h.clear();
    }
    seen.kind_of[x] = kind;
    if (h.empty() || !(h.back() == now)) h.push_back(now);
    if (kind == RISER && now.state == 0 && now.mode == 1) seen.rise_types.insert(ram8(uint16_t(x - 1)));
  }
  // The area target object's projectiles: pool_c records of kind 10.
  uint8_t shots = 0;
  for (uint16_t y = 0x13D0; y < 0x13D0 + 6 * 32; y += 32)
    if (ram8(uint16_t(y - 16)) && ram8(uint16_t(y + 5)) == 10) shots |= uint8_t(1 << ((y - 0x13D0) / 32));
  for (int b = 0; b < 6; b++)
    if ((shots & ~seen.shots_seen) & (1 << b)) seen.target_shots++;
  seen.shots_seen = shots;
  if (ram8(ram::target_object_active)) seen.registered_frames++;
}

void on_frame(uint64_t frame) {
  const int64_t f = int64_t(frame);
  main_board.system = uint8_t(~coin_start_presses(seen.script, f));
  if (seen.game < 0 && ram8(ram::game_mode) == 2) seen.game = f;
  if (seen.game < 0) return;
  if (seen.play < 0 && ram8(ram::flow_step_2) == 1) seen.play = f;
  if (seen.play < 0) return;
  follow_objects();
  const bool play = ram8(ram::flow_step_1) == 1 && ram8(ram::flow_step_2) == 1;
  if (play && ram8(ram::player_object) == 1) set_ram8(ram::player_object, 2);
  if (play && ram8(0x0880) && ram8(0x0895) == 0) set_ram8(0x0880, 0);
  for (int n = 0; n < 40; n++) {
    const uint16_t x = record(n);
    if (ram8(uint16_t(x - 16)) && ram8(uint16_t(x + 5)) == PATROLLER && ram16(uint16_t(x - 13)) == 0x0001 &&
        seen.moved_patrollers.insert(x).second) {
      set_ram16(uint16_t(x - 10), uint16_t(ram16(ram::scroll_world_x) + 0xC0 + 0x10 * (n % 4)));
      set_ram16(uint16_t(x - 7), uint16_t(ram16(ram::scroll_world_y) + 0x40));
    }
  }
  // List 2 starts slots 5 and 6 once slot 4's second wave is out.
  if (f == seen.play + 200) {
    set_ram8(READER, 2);
    set_ram8(READER + 1, 0);
    set_ram8(READER - 16, 1);
    set_ram8(READER - 13, 0);
    set_ram8(READER - 12, 0);
  }
  // Slot 6 places its objects at the player's height, which in the fixture's
  // area lies outside the view: once the view has come to rest, the first one
  // that waits is moved into it, and the area is left with this one target to
  // go.
  if (seen.target_moved_in < 0 && f > seen.play + 600) {
    for (int n = 0; n < 40; n++) {
      const uint16_t x = record(n);
      if (ram8(uint16_t(x - 16)) && ram8(uint16_t(x + 5)) == TARGET && ram16(uint16_t(x - 13)) == 0x0001) {
        set_ram16(uint16_t(x - 10), uint16_t(ram16(ram::scroll_world_x) + 0xA0));
        set_ram16(uint16_t(x - 7), uint16_t(ram16(ram::scroll_world_y) + 0x60));
        set_ram8(ram::area_targets_left, 1);
        seen.target = x;
        seen.target_moved_in = f;
        break;
      }
    }
  }
  // After a while of patrolling, on a walking frame, it is moved far above
  // the view (the patrol clamps only x): the walk's off-screen test removes it.
  if (seen.target_moved_in >= 0 && seen.target_moved_out < 0 && f > seen.target_moved_in + 3000 &&
      ram16(uint16_t(seen.target - 13)) == 0x0101) {
    set_ram16(uint16_t(seen.target - 7), uint16_t(ram16(ram::scroll_world_y) + 0x200));
    seen.target_moved_out = f;
  }
  if (seen.area_clear < 0 && ram8(ram::flow_step_2) == 2) {
    seen.area_clear = f;
    m6809_stop();
  }
}

bool went_through(const std::vector<State>& h, const std::vector<State>& path) {
  size_t at = 0;
  for (const State& s : h)
    if (at < path.size() && s == path[at]) at++;
  return at == path.size();
}

TEST(D000ObjectsGame, TheFixtureGameMeetsThePatrollerTheRiserAndTheTarget) {
  auto rom = std::make_unique<TestRomImage>();
  seen = {};
  ASSERT_TRUE(coin_start_game(*rom, ACCURACY_MAME, on_frame, 20000)) << "play from frame " << seen.play;
  ASSERT_GE(seen.play, 0) << "no play";

  int patrollers = 0, walked_legs = 0, risers = 0, risen = 0, sunk = 0;
  std::vector<std::pair<uint8_t, std::vector<State>>> objects = seen.past;
  for (const auto& [x, h] : seen.history) objects.push_back({seen.kind_of[x], h});
  for (const auto& [kind, h] : objects) {
    if (kind == PATROLLER) {
      patrollers++;
      // Set-up, waiting, then on screen the walk: start, walk, pause.
      EXPECT_TRUE(went_through(h, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}));
      if (went_through(h, {{1, 0, 0}, {1, 0, 1}})) walked_legs++;
    } else if (kind == RISER) {
      risers++;
      // The set-up (dropping in and falling when placed above the floor),
      // then either the wait and the rise or (with a start parameter) active
      // at once.
      EXPECT_TRUE(went_through(h, {{0, 0, 0}, {1, 0, 0}}));
      if (went_through(h, {{0, 0, 2}, {0, 0, 3}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}})) risen++;
      if (went_through(h, {{1, 1, 0}, {1, 1, 1}, {3, 0, 0}})) sunk++;
    }
  }
  EXPECT_EQ(patrollers, 4) << "two waves of two from slot 4";
  EXPECT_GE(walked_legs, 1);
  EXPECT_GE(risers, 2);
  EXPECT_GE(risen, 1);
  EXPECT_GE(sunk, 1);
  // The rise shows the types of its list.
  EXPECT_TRUE(seen.rise_types.count(1) && seen.rise_types.count(2) && seen.rise_types.count(3));

  // The area target object: registered at its set-up, waking in the view,
  // walking and pausing, shooting; removed when it left the view, which
  // counted the area's last target and moved the game flow on.
  ASSERT_GE(seen.target_moved_in, 0) << "no area target object";
  ASSERT_GE(seen.target_moved_out, 0);
  ASSERT_GE(seen.area_clear, 0);
  EXPECT_LE(seen.area_clear - seen.target_moved_out, 2);
  EXPECT_TRUE(went_through(seen.history[seen.target],
                           {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 0, 0}, {1, 1, 0}, {3, 0, 0}}));
  EXPECT_GE(seen.target_shots, 3);
  EXPECT_EQ(ram8(ram::area_targets_left), 0);
  // Its record is free, or already taken by the next object slot 6 spawns.
  EXPECT_TRUE(ram8(uint16_t(seen.target - 16)) == 0 || ram8(uint16_t(seen.target - 13)) == 0);
  EXPECT_GT(seen.registered_frames, 3000);
}

}  // namespace

}  // namespace tests::d000_objects_game_test
