// The whole program on the fixture's program ROM, run in process without
// pacing from the power-on reset: a coin and a start, then the game's first
// area. Its start cell's list spawns slot 3's three throwers (pool_a kind 3,
// spawn parameters 0, 1 and 2) far right of the view, where they wait; the
// script moves them into the view, as the view's move to them would. Their
// records are read from RAM every frame and the modes they pass through are
// collected. No routine is stood in for; the script also keeps the area's
// target count up and hits one thrower as a weapon would.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/coin_start_script.h"
#include "tests/translated/region6000_support.h"

namespace tests::thrower_game_test {

namespace {

constexpr uint8_t THROWER_KIND = 3;
constexpr int GAME_FRAMES = 2400;

struct Seen {
  CoinStart begun;
  int64_t game = -1, play = -1, hit = -1;
  bool moved_in = false;
  std::set<uint16_t> modes;     // state << 8 | mode of every active thrower
  std::set<int> kinds;          // thrower_kind in the active state
  std::set<int> leap_variants;  // motion_variant while leaping
  int throwers = 0, projectiles = 0, removed = 0, most_at_once = 0, collapsed = 0;
  uint16_t hit_record = 0;
};
Seen seen;
uint8_t pool_c_free_before;
std::map<uint16_t, uint8_t> active_before;  // record -> its X-16 last frame
std::map<uint16_t, uint8_t> state_before;   // record -> its X-13 last frame

void watch_throwers(int64_t f) {
  int now = 0;
  for (int n = 0; n < 40; n++) {
    const uint16_t x = uint16_t(ram::pool_a + 16 + 48 * n);
    const uint8_t active = ram8(uint16_t(x - 16));
    const bool thrower = ram8(uint16_t(x + 5)) == THROWER_KIND;
    const uint8_t before = active_before[x], state_then = state_before[x];
    active_before[x] = active;
    state_before[x] = ram8(uint16_t(x - 13));
    // The removal frees the record; a spawn may take it again at once.
    if (x == seen.hit_record && before && state_then == 3 && (!active || ram8(uint16_t(x - 13)) != 3)) seen.removed++;
    if (!thrower || !active) continue;
    if (!before) seen.throwers++;
    now++;
    const uint8_t state = ram8(uint16_t(x - 13)), mode = ram8(uint16_t(x - 12));
    seen.modes.insert(uint16_t(state << 8 | mode));
    if (state == 1) seen.kinds.insert(ram8(uint16_t(x + 18)));
    if (state == 2 && ram8(uint16_t(x - 1)) == 2 && ram16(uint16_t(x + 3)) == 0xE87C) seen.collapsed++;
    if (state == 1 && mode == 2 && ram8(uint16_t(x - 11)) >= 1 && ram8(uint16_t(x - 11)) <= 4)
      seen.leap_variants.insert(ram8(uint16_t(x + 19)));
    // A walking thrower, once a leap was seen, is hit as a player's weapon
    // would hit it (the fixture's pool_a parity handlers make no weapon
    // check): its status shifted, the defeated state.
    if (seen.hit < 0 && state == 1 && mode == 1 && seen.modes.count(0x0102)) {
      seen.hit = f;
      seen.hit_record = x;
      set_ram8(uint16_t(x - 16), uint8_t(active << 1));
      set_ram8(uint16_t(x - 13), 2);
      set_ram8(uint16_t(x - 12), 0);
      set_ram8(uint16_t(x - 11), 0);
    }
  }
  seen.most_at_once = std::max(seen.most_at_once, now);
  if (ram8(ram::pool_c_free) < pool_c_free_before) {
    for (uint16_t y = ram::pool_c + 16; y < ram::pool_c + 16 + 6 * 32; y += 32)
      if (ram8(uint16_t(y - 16)) && ram8(uint16_t(y + 5)) == 1) {
        seen.projectiles++;
        break;
      }
  }
  pool_c_free_before = ram8(ram::pool_c_free);
}

// The throwers that wait for the view (state 0, activation).
int waiting_throwers() {
  int n = 0;
  for (int k = 0; k < 40; k++) {
    const uint16_t x = uint16_t(ram::pool_a + 16 + 48 * k);
    n += ram8(uint16_t(x - 16)) && ram8(uint16_t(x + 5)) == THROWER_KIND && ram16(uint16_t(x - 13)) == 0x0001;
  }
  return n;
}

void on_frame(uint64_t frame) {
  const int64_t f = int64_t(frame);
  const uint8_t pressed = coin_start_presses(seen.begun, f);
  if (seen.game < 0 && ram8(ram::game_mode) == 2) seen.game = f;
  if (seen.game >= 0) {
    // Each removal counts one of the area's targets down, and the view's
    // scroll takes the throwers out of it one by one: the script keeps the
    // count up so that the area goes on while they are watched.
    set_ram8(ram::area_targets_left, 9);
    if (seen.play < 0 && ram8(ram::flow_step_2) == 1) seen.play = f;
    // The throwers wait far right of the view: once it has come to rest (600
    // frames into the play), the script moves them into it, apart and right
    // of the player, who stands where the opening left him.
    if (seen.play >= 0 && f >= seen.play + 600 && !seen.moved_in && waiting_throwers() == 3) {
      static const uint16_t DX[3] = {0xC8, 0xE8, 0xA8}, DY[3] = {0x60, 0x40, 0xB0};
      int k = 0;
      for (int n = 0; n < 40; n++) {
        const uint16_t x = uint16_t(ram::pool_a + 16 + 48 * n);
        if (!ram8(uint16_t(x - 16)) || ram8(uint16_t(x + 5)) != THROWER_KIND) continue;
        set_ram16(uint16_t(x - 10), uint16_t(ram16(ram::scroll_world_x) + DX[k]));
        set_ram16(uint16_t(x - 7), uint16_t(ram16(ram::scroll_world_y) + DY[k]));
        k++;
      }
      seen.moved_in = true;
    }
    watch_throwers(f);
    if (f >= seen.game + GAME_FRAMES) m6809_stop();
  }
  main_board.system = uint8_t(~pressed);
}

TEST(ThrowerGame, TheFirstAreaShowsTheThrowersThroughTheirModes) {
  auto rom = std::make_unique<TestRomImage>();
  seen = {};
  active_before.clear();
  state_before.clear();
  pool_c_free_before = 0;
  ASSERT_TRUE(coin_start_game(*rom, ACCURACY_MAME, on_frame, 40000));
  ASSERT_GE(seen.game, 0) << "no game";
  std::string modes;
  for (uint16_t m : seen.modes) modes += " " + std::to_string(m >> 8) + "." + std::to_string(m & 0xFF);
  SCOPED_TRACE("modes seen:" + modes);
  // The three of the start cell's list, and the later waves.
  EXPECT_GE(seen.throwers, 3);
  EXPECT_EQ(seen.most_at_once, 3);
  // Set-up and activation, the appear mode, the walk, the leap, the dash,
  // the advance or retreat, the throw, the collapse and the removal.
  for (uint16_t m : {0x0000, 0x0001, 0x0100, 0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0201, 0x0300})
    EXPECT_TRUE(seen.modes.count(m)) << std::hex << m;
  // Spawn parameters 0, 1 and 2: the kind-1 thrower starts with its special
  // leap toward lower x (variant 16) and walks on as kind 0.
  EXPECT_EQ(seen.kinds, (std::set<int>{0, 1, 2}));
  EXPECT_TRUE(seen.leap_variants.count(16));
  EXPECT_GE(seen.projectiles, 1);
  ASSERT_GE(seen.hit, 0);
  EXPECT_EQ(seen.collapsed, 62);  // the 63rd frame asks for the removal
  EXPECT_GE(seen.removed, 1);
}

}  // namespace

}  // namespace tests::thrower_game_test
