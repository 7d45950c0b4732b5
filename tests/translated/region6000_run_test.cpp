// The board program run as a whole on the fixture's program ROM (the code
// image with the fixture's tables and checksums): from the power-on reset and
// the boot through the frame interrupts, the start-up and attract
// modes, a coin and a start press, to the game's first step, every routine
// as translated.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/region6000_support.h"

namespace tests::region6000_run_test {

namespace {

constexpr uint16_t COMMAND_HANDLERS = 0x6188;

// What the player does, by frame, and what the run saw.
struct Script {
  int64_t attract_from = -1, coin_at = -1, credit_screen_at = -1, start_at = -1, game_at = -1, game_start_at = -1;
};
Script script;

void on_frame(uint64_t frame) {
  const int64_t f = int64_t(frame);
  uint8_t pressed = 0;
  if (script.attract_from < 0 && ram8(ram::game_mode) == 1) script.attract_from = f;
  if (script.attract_from >= 0 && script.coin_at < 0 && f >= script.attract_from + 100) script.coin_at = f;
  if (script.coin_at >= 0 && f < script.coin_at + 3) pressed |= 0x40;  // coin 1 for three frames
  if (script.credit_screen_at < 0 && ram16(ram::credits) == 1 && ram8(ram::flow_step_1) == 4)
    script.credit_screen_at = f;
  if (script.credit_screen_at >= 0 && script.start_at < 0 && f >= script.credit_screen_at + 20) script.start_at = f;
  if (script.start_at >= 0 && f < script.start_at + 4) pressed |= 0x01;  // start 1
  if (script.game_at < 0 && ram8(ram::game_mode) == 2) script.game_at = f;
  if (script.game_at >= 0 && script.game_start_at < 0 && ram8(ram::flow_step_1) == 1) {
    script.game_start_at = f;
  }
  // The game start's jobs done: the command loop has cleared command_busy.
  if (script.game_start_at >= 0 && (ram8(ram::command_busy) == 0 || f > script.game_start_at + 100)) m6809_stop();
  main_board.system = uint8_t(~pressed);
}

TEST(Region6000Run, CoinAndStartReachTheGameStartStep) {
  auto rom = std::make_unique<TestRomImage>();
  ASSERT_TRUE(bank3_fixture_rom(rom.get()));
  clear_watches();
  script = {};
  test_board_start(*rom);
  main_board.dsw1 = 0xFF;  // every switch off: 1 coin 1 credit, no service mode
  main_board.dsw2 = 0xFF;
  main_board.system = main_board.p1 = main_board.p2 = 0xFF;
  std::set<uint16_t> handlers;
  for (uint16_t c = 0; c <= 0x10; c++) handlers.insert(uint16_t(rom->main_at(uint16_t(COMMAND_HANDLERS + 2 * c)) << 8 |
                                                                rom->main_at(uint16_t(COMMAND_HANDLERS + 2 * c + 1))));
  // Handlers in the window run in bank 3; the others in the fixed ROM.
  for (uint16_t h : handlers) watch_routine(h, std::to_string(h), h < 0x6000 ? 3 : -1);
  test_on_frame = on_frame;
  EXPECT_EQ(m6809_run(3000), 0);  // from the reset vector

  ASSERT_GE(script.attract_from, 0) << "no attract mode";
  // The boot's some 307 frames, then the start-up mode: two set-up frames,
  // 180 frames of the filled text layer, the jobs.
  EXPECT_GE(script.attract_from, 300 + 183);
  EXPECT_LE(script.attract_from, 312 + 190);
  ASSERT_GE(script.credit_screen_at, 0) << "the coin gave no credit";
  EXPECT_EQ(script.credit_screen_at, script.coin_at + 5);  // counted on the release
  ASSERT_GE(script.game_at, 0) << "the start was not taken";
  EXPECT_LE(script.game_at, script.start_at + 3);
  ASSERT_GE(script.game_start_at, 0) << "the game-start step did not run";
  EXPECT_EQ(ram16(ram::credits), 0);
  EXPECT_EQ(ram8(ram::game_running), 1);
  EXPECT_EQ(ram8(ram::two_player_game), 0);
  EXPECT_EQ(ram8(ram::lives), ram8(ram::starting_lives));
  EXPECT_NE(ram8(ram::starting_lives), 0);
  // The game start's jobs: the credit line, the text layer cleared, the score.
  const uint16_t credit_line = uint16_t(rom->main_at(COMMAND_HANDLERS + 8) << 8 | rom->main_at(COMMAND_HANDLERS + 9));
  const uint16_t clear = uint16_t(rom->main_at(COMMAND_HANDLERS) << 8 | rom->main_at(COMMAND_HANDLERS + 1));
  const uint16_t score = uint16_t(rom->main_at(COMMAND_HANDLERS + 24) << 8 | rom->main_at(COMMAND_HANDLERS + 25));
  // The handlers call one another (the text-line job is used by the others),
  // so the game start's jobs are found in their order among every call.
  size_t at = watched_calls.size();
  for (size_t i = 0; i < watched_calls.size(); i++)
    if (watched_calls[i].what == std::to_string(credit_line) && watched_calls[i].b == 4) at = i;
  ASSERT_LT(at, watched_calls.size()) << "no credit line job";
  for (uint16_t next : {clear, score}) {
    while (at < watched_calls.size() && watched_calls[at].what != std::to_string(next)) at++;
    ASSERT_LT(at, watched_calls.size()) << "no job " << next << " after the credit line";
  }
  EXPECT_EQ(text_at(0, 0, 32), std::string(32, ' ')) << "the text layer cleared";
  for (const TestEvent& e : test_events) EXPECT_NE(e.kind, TEST_FAULT) << e.message;
}

}  // namespace

}  // namespace tests::region6000_run_test
