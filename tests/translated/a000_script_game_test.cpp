// A game on the fixture's program ROM in which the homing flyers (slot 12)
// and the point-placed hovering objects (slot 13) appear, run in process
// without pacing from the power-on reset: a coin, a start and no further
// input. Every routine the game passes through is the translation's own.
//
// The fixture names the two slots in spawn lists 2 and 4, the lists of row
// 0's blocks from x 0x400 on, past area 0's targets; in each life the script
// restarts the spawn list reader on list 4 and then on list 2, as entering
// those blocks would. The first life's time is let run out at once, so that
// every life watched begins at the area's start; the player stands still
// until the objects end each life.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/coin_start_script.h"
#include "tests/translated/region6000_support.h"

namespace tests::a000_script_game_test {

namespace {

constexpr uint16_t READER = 0x0670;  // the spawn list reader's record + 16
constexpr uint8_t FLYER = 12, HOVERER = 13, SHOT = 8;

inline uint16_t pool_a_x(int n) { return uint16_t(ram::pool_a + 16 + 48 * n); }
inline uint16_t pool_c_x(int n) { return uint16_t(ram::pool_c + 16 + 32 * n); }

struct Seen {
  CoinStart begun;
  int64_t game = -1, life_start = -1;
  uint8_t life = 0xFF;
  bool was_play = false;
  std::set<int> flyer_substates;    // X-12 of active flyers in state 1
  std::set<int> flyer_variants;     // X+28
  int flyers = 0, flyers_gone = 0;  // records taken by and given back from slot 12
  int shots = 0;                    // pool_c records of kind 8 seen new
  int placed = 0, hovering_up = 0, hovering_down = 0, hoverers_gone = 0, off_wave = 0;
  uint8_t kind_of[40] = {};
  uint8_t sub_of[40] = {};
  uint8_t shot_seen[6] = {};
};
Seen seen;

void on_frame(uint64_t frame) {
  const int64_t f = int64_t(frame);
  main_board.system = uint8_t(~coin_start_presses(seen.begun, f));
  if (seen.game < 0 && ram8(ram::game_mode) == 2) seen.game = f;
  if (seen.game < 0) return;
  const bool play = ram8(ram::game_mode) == 2 && ram8(ram::flow_step_1) == 1 && ram8(ram::flow_step_2) == 1;
  const uint8_t lives = ram8(ram::lives);
  if (play && lives == 3 && ram16(ram::area_time) > 1) set_ram16(ram::area_time, 1);
  if (play && lives < 3 && lives != seen.life) {
    seen.life = lives;
    seen.life_start = f;
  }
  if (ram8(ram::game_mode) == 1 || f - seen.game > 20000) m6809_stop();
  if (seen.life_start < 0) return;
  const int64_t t = f - seen.life_start;
  if (t == 30 || t == 40) {
    set_ram8(READER, t == 30 ? 4 : 2);
    set_ram8(uint16_t(READER - 16), 1);
    set_ram16(uint16_t(READER - 13), 0);
  }
  for (int n = 0; n < 40; n++) {
    const uint16_t x = pool_a_x(n);
    const uint8_t kind = ram8(uint16_t(x + 5));
    const bool active = ram8(uint16_t(x - 16)) != 0;
    if (!active) {
      // A record given back during play (not by the area's restart).
      if (play && seen.was_play && seen.kind_of[n] == FLYER) seen.flyers_gone++;
      if (play && seen.was_play && seen.kind_of[n] == HOVERER) seen.hoverers_gone++;
      seen.kind_of[n] = 0;
      continue;
    }
    if (seen.kind_of[n] != kind) {
      if (kind == FLYER) seen.flyers++;
      seen.kind_of[n] = kind;
    }
    const uint8_t state = ram8(uint16_t(x - 13)), sub = ram8(uint16_t(x - 12));
    if (kind == FLYER && state == 1) {
      seen.flyer_substates.insert(sub);
      seen.flyer_variants.insert(ram8(uint16_t(x + 28)));
    }
    if (kind == HOVERER && state == 0 && sub == 1) seen.placed++;
    if (kind == HOVERER && state == 1 && (sub == 1 || sub == 2)) {
      // y rides the wave above the base line in sub-state 1, below it in 2.
      const int offset = int(ram16(uint16_t(x - 7))) - int(ram16(uint16_t(x + 7)));
      if (sub == 1) seen.hovering_up++;
      if (sub == 2) seen.hovering_down++;
      // (The frame a half-wave ends keeps its last offset under the new sub-state.)
      const int signed_offset = sub == 1 ? offset : -offset;
      if (offset > 49 || offset < -49 || (sub == seen.sub_of[n] && signed_offset < 0)) seen.off_wave++;
    }
    seen.sub_of[n] = sub;
  }
  for (int n = 0; n < 6; n++) {
    const uint16_t y = pool_c_x(n);
    const bool shot = ram8(uint16_t(y - 16)) != 0 && ram8(uint16_t(y + 5)) == SHOT;
    if (shot && !seen.shot_seen[n]) seen.shots++;
    seen.shot_seen[n] = shot;
  }
  seen.was_play = play;
}

TEST(A000ScriptGame, FlyersAndHoveringObjectsGoThroughTheirStates) {
  auto rom = std::make_unique<TestRomImage>();
  seen = {};
  ASSERT_TRUE(coin_start_game(*rom, ACCURACY_MAME, on_frame, 400000));
  ASSERT_GE(seen.game, 0) << "no game";
  // Three flyers of each set of spawns, one per variant, through their
  // emergence and passes; a turn only after a shot. (The passes find the
  // standing player: each life ends soon after they begin.)
  EXPECT_GE(seen.flyers, 3);
  EXPECT_TRUE(seen.flyer_substates.count(0) && seen.flyer_substates.count(1));
  EXPECT_EQ(seen.flyer_variants, (std::set<int>{0, 1, 2}));
  if (seen.flyer_substates.count(2)) {
    EXPECT_GE(seen.shots, 1);
  }
  // Objects placed at points of the lists, then up and down half-waves
  // within 49 pixels of their base line, and released once out of view.
  EXPECT_GE(seen.placed, 1);
  EXPECT_GT(seen.hovering_up, 0);
  EXPECT_GT(seen.hovering_down, 0);
  EXPECT_EQ(seen.off_wave, 0);
  EXPECT_GE(seen.hoverers_gone, 1);
  EXPECT_EQ(ram8(ram::game_mode), 1) << "no game over";
}

}  // namespace

}  // namespace tests::a000_script_game_test
