// A whole game on the fixture's program ROM, run in process without pacing
// from the power-on reset: a coin, a start and no further input. The player
// stands until each life's area time runs out; the loss steps end every life,
// the high-score qualification and name entry of the banked window run, the
// continue is counted down and the board returns to attract mode. Every routine
// the game passes through is the translation's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/coin_start_script.h"
#include "tests/translated/region6000_support.h"

namespace tests::whole_game_test {

namespace {

// What the script saw, by frame.
struct Seen {
  CoinStart begun;
  int64_t game = -1, qualification = -1, name_entry = -1, continue_offer = -1, game_over = -1;
  std::vector<uint8_t> lives;  // lives after each change during the game
};
Seen seen;

void on_frame(uint64_t frame) {
  const int64_t f = int64_t(frame);
  const uint8_t pressed = coin_start_presses(seen.begun, f);
  const uint8_t mode = ram8(ram::game_mode);
  if (seen.game < 0 && mode == 2) {
    seen.game = f;
    // A kept table of the front end's with every score 0: even a game
    // without points takes a place, and the name entry runs.
    for (uint16_t k = 0; k < 10; k++)
      for (uint16_t b = 0; b < 4; b++) set_ram8(uint16_t(ram::hiscore_entries + 7 * k + b), 0);
  }
  if (seen.game >= 0 && seen.game_over < 0) {
    if (seen.lives.empty() || seen.lives.back() != ram8(ram::lives)) seen.lives.push_back(ram8(ram::lives));
    if (seen.qualification < 0 && ram8(ram::flow_step_1) == 2) seen.qualification = f;
    if (seen.name_entry < 0 && ram8(ram::flow_step_1) == 3) seen.name_entry = f;
    if (seen.continue_offer < 0 && ram8(ram::flow_step_1) == 4) seen.continue_offer = f;
    if (mode == 1) {
      seen.game_over = f;
      m6809_stop();
    }
  }
  main_board.system = uint8_t(~pressed);
}

TEST(WholeGame, CoinStartAndNoInputLeadBackToAttract) {
  auto rom = std::make_unique<TestRomImage>();
  seen = {};
  ASSERT_TRUE(coin_start_game(*rom, ACCURACY_MAME, on_frame, 400000))
      << "game from frame " << seen.game << ", lives " << int(ram8(ram::lives));
  ASSERT_GE(seen.game, 0) << "no game";
  ASSERT_GE(seen.game_over, 0) << "no game over, lives " << testing::PrintToString(seen.lives);
  // Every life ends by the area time-out and the loss steps; then the
  // qualification, the name entry, the continue offer, in that order.
  EXPECT_EQ(seen.lives, (std::vector<uint8_t>{0, ram8(ram::starting_lives), 2, 1, 0}));
  EXPECT_EQ(ram8(ram::starting_lives), 3);
  EXPECT_GT(seen.qualification, seen.game);
  EXPECT_GT(seen.name_entry, seen.qualification);
  EXPECT_GT(seen.continue_offer, seen.name_entry);
  // The ten-count runs out (576 to 639 frames) between the offer's texts and
  // its closing steps.
  EXPECT_GE(seen.game_over - seen.continue_offer, 5 + 576 + 3);
  EXPECT_LE(seen.game_over - seen.continue_offer, 5 + 640 + 3);
  EXPECT_EQ(ram8(ram::game_mode), 1);
  EXPECT_EQ(ram8(ram::flow_step_1), 0);
  EXPECT_EQ(ram16(ram::credits), 0);
  // The game's place at the top of the table, with the name the entry gave.
  const uint16_t top = ram16(ram::hiscore_table);
  EXPECT_EQ(ram8(uint16_t(top + 4)), 'V');
  EXPECT_EQ(ram8(uint16_t(top + 5)), 'F');
  EXPECT_EQ(ram8(uint16_t(top + 6)), 'R');
}

}  // namespace

}  // namespace tests::whole_game_test
