// The roaming shooter and the emerger in the fixture's game, run in process
// from the power-on reset with no stand-in: a coin, a start, and the fixture's
// play. The roaming shooter comes from spawn list 0, the list of the
// fixture's later blocks: when each life's play begins the script hands the
// spawn-list reader list 0, as the view's step into such a block would, and
// holds left, so that the player stands at the view's left edge, away from the
// objects (a roaming shooter near the player moves instead of firing). Each
// frame the script reads the pool_a records of their kinds and keeps the
// states they went through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/coin_start_script.h"
#include "tests/translated/region6000_support.h"

namespace tests::b000_objects_game_test {

namespace {

constexpr uint8_t EMERGER = 14, SHOOTER = 15;

uint16_t pool_a_x(int n) { return uint16_t(ram::pool_a + 16 + 48 * n); }

constexpr uint16_t READER = 0x0670;  // spawn_list_reader + 16

struct Script {
  CoinStart start;
  int64_t game = -1;
  bool in_play = false;  // the last frame was one of play
  int64_t frames_in_game = 0;
  void (*in_game)(int64_t frame) = nullptr;  // extra work once the game runs
  bool (*done)() = nullptr;                  // stops the run
};
Script script;

void on_frame(uint64_t frame) {
  const int64_t f = int64_t(frame);
  main_board.system = uint8_t(~coin_start_presses(script.start, f));
  const uint8_t mode = ram8(ram::game_mode);
  if (script.game < 0 && mode == 2) script.game = f;
  if (script.game >= 0 && mode == 2) {
    const bool play = ram8(ram::flow_step_1) == 1 && ram8(ram::flow_step_2) == 1;
    if (play && !script.in_play) {
      set_ram8(READER, 0);
      set_ram8(READER + 1, 0);
      set_ram8(READER - 16, 1);
      set_ram16(READER - 13, 0);
    }
    script.in_play = play;
    main_board.p1 = uint8_t(~(play ? 0x02 : 0x00));  // left, to the view's edge, away from the objects
    script.frames_in_game++;
    if (script.in_game) script.in_game(f);
  }
  if ((script.done && script.done()) || (script.game >= 0 && mode != 2)) m6809_stop();
}

// Runs the game from power-on until the script is done or the game ends.
void run_game() {
  auto rom = std::make_unique<TestRomImage>();
  ASSERT_TRUE(coin_start_game(*rom, ACCURACY_MAME, on_frame, 200000)) << "game from frame " << script.game;
  ASSERT_GE(script.game, 0) << "no game";
}

// The roaming shooters' states {X-13, X-12, X-11}, their fire phases while
// roaming, the frames of phase 1 with X-16 = 0x81, their shots in pool_c.
std::set<std::tuple<int, int, int>> shooter_states;
std::set<int> fire_phases;
int pause_frames_hidden = 0, shot_frames = 0;
std::set<uint16_t> shooter_records;
// One shooter the script hits, and what its end looked like.
uint16_t hit_shooter = 0;
int64_t hit_at = -1, released_at = -1;
std::set<int> countdown_values;  // X+10 in the frames of the countdown
uint8_t allowance_before = 0, active_before = 0, allowance_after = 0, active_after = 0;

void watch_shooters(int64_t f) {
  for (int n = 0; n < 40; n++) {
    const uint16_t x = pool_a_x(n);
    if (ram8(uint16_t(x - 16)) == 0 || ram8(uint16_t(x + 5)) != SHOOTER) continue;
    shooter_records.insert(x);
    const uint8_t top = ram8(uint16_t(x - 13)), middle = ram8(uint16_t(x - 12)), step = ram8(uint16_t(x - 11));
    shooter_states.insert({top, middle, step});
    if (top == 1 && middle == 0 && step == 3) {
      fire_phases.insert(ram8(uint16_t(x + 16)));
      if (ram8(uint16_t(x + 16)) == 1 && ram8(uint16_t(x - 16)) == 0x81) pause_frames_hidden++;
    }
    if (x == hit_shooter && top == 2 && middle == 1) countdown_values.insert(ram8(uint16_t(x + 10)));
  }
  for (uint16_t y = 0x13D0; y < 0x13D0 + 6 * 32; y += 32)
    if (ram8(uint16_t(y - 16)) && ram8(uint16_t(y + 5)) == 11) shot_frames++;
  // The fixture's player has no weapon that reaches the shooters: after 3000
  // frames of play the script hits one as the weapons' hit check does
  // (status doubled, X-13 = 2, X-12 = X-11 = 0).
  if (hit_at < 0 && script.frames_in_game >= 3000) {
    for (uint16_t x : shooter_records)
      if (ram8(uint16_t(x - 16)) == 1 && ram8(uint16_t(x + 5)) == SHOOTER && ram8(uint16_t(x - 13)) == 1) {
        hit_shooter = x;
        break;
      }
    if (hit_shooter) {
      hit_at = f;
      allowance_before = ram8(0x0035);
      active_before = ram8(ram::state_byte_00b5);
      set_ram8(uint16_t(hit_shooter - 16), 2);
      set_ram8(uint16_t(hit_shooter - 13), 2);
      set_ram8(uint16_t(hit_shooter - 12), 0);
      set_ram8(uint16_t(hit_shooter - 11), 0);
    }
  }
  if (hit_at >= 0 && released_at < 0 && ram8(uint16_t(hit_shooter - 16)) == 0) {
    released_at = f;
    allowance_after = ram8(0x0035);
    active_after = ram8(ram::state_byte_00b5);
  }
}

TEST(B000ObjectsGame, RoamingShootersActivateRoamFireAttackAndEnd) {
  script = {};
  script.in_game = watch_shooters;
  script.done = [] { return released_at >= 0 && script.frames_in_game > 3200; };
  run_game();
  // List 0 (its cell's list after the start cell's) spawns one a section;
  // it is set up, activates at once inside its window, counts itself, roams
  // with its fire cycle and sets up attack runs whose arcs take it back to
  // roaming.
  EXPECT_GE(shooter_records.size(), 1u);
  for (const auto& s : {std::tuple{0, 0, 0}, std::tuple{0, 1, 0}, std::tuple{1, 0, 0}, std::tuple{1, 0, 1},
                        std::tuple{1, 0, 2}, std::tuple{1, 0, 3}, std::tuple{1, 1, 0}, std::tuple{1, 1, 1}})
    EXPECT_TRUE(shooter_states.count(s)) << std::get<0>(s) << " " << std::get<1>(s) << " " << std::get<2>(s);
  EXPECT_EQ(fire_phases, (std::set<int>{0, 1, 2}));
  EXPECT_GT(pause_frames_hidden, 0);
  EXPECT_GT(shot_frames, 0);
  // The hit one: the final countdown, then the release.
  ASSERT_GE(hit_at, 0);
  ASSERT_GE(released_at, 0);
  // The countdown's 63 frames, each seen once its frame ran (play frames
  // only: the count is by calls, not by board frames).
  std::set<int> all;
  for (int v = 1; v <= 63; v++) all.insert(v);
  EXPECT_EQ(countdown_values, all);
  EXPECT_GE(released_at - hit_at, 1 + 63 + 1);
  EXPECT_EQ(allowance_after, uint8_t(allowance_before + 1));
  EXPECT_EQ(active_after, uint8_t(active_before - 1));
}

// Slot 14's record in the spawn slots (0x0680, 32 bytes each, X = + 16).
constexpr uint16_t EMERGER_SLOT = 0x0690 + 32 * EMERGER;
uint16_t emerger = 0;
int64_t emerger_started_at = -1, emerger_set_up_at = -1;
uint8_t emerger_first_state[3] = {0xFF, 0xFF, 0xFF};

void start_emergers(int64_t f) {
  // The fixture's spawn lists do not start slot 14 yet (see below): after
  // 600 frames of play the script starts it as the spawn-list reader would,
  // with pattern 0 and no flags.
  if (emerger_started_at < 0 && script.frames_in_game >= 600) {
    emerger_started_at = f;
    set_ram8(uint16_t(EMERGER_SLOT + 2), 0);
    set_ram8(uint16_t(EMERGER_SLOT + 3), 0);
    set_ram8(uint16_t(EMERGER_SLOT - 4), 0);
    set_ram8(uint16_t(EMERGER_SLOT + 4), ram8(0x0670));  // the reader's list
    for (int k = 11; k <= 13; k++) set_ram8(uint16_t(EMERGER_SLOT - k), 0);
    set_ram8(uint16_t(EMERGER_SLOT - 16), 1);
  }
  for (int n = 0; n < 40 && !emerger; n++) {
    const uint16_t x = pool_a_x(n);
    if (ram8(uint16_t(x - 16)) && ram8(uint16_t(x + 5)) == EMERGER) {
      emerger = x;
      for (int k = 0; k < 3; k++) emerger_first_state[k] = ram8(uint16_t(x - 13 + k));
    }
  }
  if (emerger && emerger_set_up_at < 0 && ram8(uint16_t(emerger - 13)) == 1) emerger_set_up_at = f;
}

// The set-up frame: the record's first state and what the set-up wrote.
TEST(B000ObjectsGame, EmergerIsSpawnedAndSetUp) {
  script = {};
  emerger = 0;
  emerger_started_at = emerger_set_up_at = -1;
  script.in_game = start_emergers;
  script.done = [] { return emerger_set_up_at >= 0; };
  run_game();
  ASSERT_NE(emerger, 0);
  EXPECT_EQ(emerger_first_state[0], 0);  // spawned in the state the set-up serves
  ASSERT_GE(emerger_set_up_at, 0);
  EXPECT_EQ(ram8(uint16_t(emerger + 5)), EMERGER);
  EXPECT_EQ(ram8(uint16_t(emerger - 16)), 2);  // hidden from the hit checks
  EXPECT_EQ(ram8(uint16_t(emerger - 12)), 4);  // the emergence
  EXPECT_EQ(ram8(uint16_t(emerger - 11)), 0);
  EXPECT_EQ(ram16(uint16_t(emerger + 3)), 0xB127);
  EXPECT_EQ(ram8(uint16_t(emerger + 18)), 10);
  EXPECT_EQ(ram16(uint16_t(emerger - 4)), 0xB0AA);
  EXPECT_EQ(ram16(uint16_t(emerger + 30)), 600);  // rank level 0
}

// After the set-up: the movements the first emerger goes through while
// its record lives, in order of first appearance.
std::vector<uint8_t> emerger_modes;
int64_t emerger_gone_at = -1;
uint8_t emerger_status_seen = 0;  // bit n: status n seen in the emergence

void follow_emerger(int64_t f) {
  start_emergers(f);
  if (!emerger || emerger_set_up_at < 0 || emerger_gone_at >= 0) return;
  if (ram8(uint16_t(emerger - 16)) == 0 || ram8(uint16_t(emerger + 5)) != EMERGER) {
    emerger_gone_at = f;
    return;
  }
  const uint8_t mode = ram8(uint16_t(emerger - 12));
  if (std::find(emerger_modes.begin(), emerger_modes.end(), mode) == emerger_modes.end())
    emerger_modes.push_back(mode);
  if (mode == 4) emerger_status_seen |= uint8_t(1u << (ram8(uint16_t(emerger - 16)) & 7));
}

TEST(B000ObjectsGame, EmergerComesOutAndMovesOnTheGround) {
  script = {};
  emerger = 0;
  emerger_started_at = emerger_set_up_at = emerger_gone_at = -1;
  emerger_modes.clear();
  emerger_status_seen = 0;
  script.in_game = follow_emerger;
  script.done = [] { return emerger_gone_at >= 0 || (emerger_set_up_at >= 0 && script.frames_in_game > 6000); };
  run_game();
  ASSERT_GE(emerger_set_up_at, 0);
  ASSERT_FALSE(emerger_modes.empty());
  EXPECT_EQ(emerger_modes.front(), 4);  // the emergence first
  EXPECT_TRUE(emerger_status_seen & (1u << 2)) << "hidden while it comes out";
  // Out of the background it walks, then advances (the fixture's order of
  // movements), and its record ends within the run.
  ASSERT_GE(emerger_modes.size(), 3u);
  EXPECT_EQ(emerger_modes[1], 0);
  EXPECT_EQ(emerger_modes[2], 2);
  for (uint8_t mode : emerger_modes) EXPECT_LE(mode, 5);
  EXPECT_GT(emerger_gone_at, emerger_set_up_at);
}

}  // namespace

}  // namespace tests::b000_objects_game_test
