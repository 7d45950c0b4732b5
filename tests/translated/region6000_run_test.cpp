// The board program run as a whole on the fixture's program ROM (the code
// image with the fixture's tables and checksums): from the power-on reset and
// the boot through the frame interrupts, the start-up and attract
// modes, a coin and a start press, to the game's first step. The bank-3 text
// jobs and the routines of other regions are stood in for by routines that
// keep their contracts.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/region6000_support.h"

namespace {

constexpr uint16_t COMMAND_HANDLERS = 0x6188;

struct Job {
  uint16_t handler;
  uint8_t parameter;
};
std::vector<Job> jobs;

// A bank-3 text job: done at once; clears command_busy as its last act.
uint16_t text_job(uint16_t pc) {
  jobs.push_back({pc, uint8_t(m6809.b)});
  test_cpu_write(4, ram::command_busy, 0);
  return test_cpu_rts();
}
uint16_t just_return(uint16_t) { return test_cpu_rts(); }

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
  if (script.game_at >= 0 && ram8(ram::flow_step_1) == 1) {
    script.game_start_at = f;
    m6809_stop();
  }
  main_board.system = uint8_t(~pressed);
}

TEST(Region6000Run, CoinAndStartReachTheGameStartStep) {
  auto rom = std::make_unique<TestRomImage>();
  ASSERT_TRUE(bank3_fixture_rom(rom.get()));
  stand_in_calls.clear();
  jobs.clear();
  script = {};
  test_board_start(*rom);
  main_board.dsw1 = 0xFF;  // every switch off: 1 coin 1 credit, no service mode
  main_board.dsw2 = 0xFF;
  main_board.system = main_board.p1 = main_board.p2 = 0xFF;
  std::set<uint16_t> handlers;
  for (uint16_t c = 0; c <= 0x10; c++) handlers.insert(uint16_t(rom->main_at(uint16_t(COMMAND_HANDLERS + 2 * c)) << 8 |
                                                                rom->main_at(uint16_t(COMMAND_HANDLERS + 2 * c + 1))));
  for (uint16_t h : handlers) test_add_routine(3, h, text_job);
  add_area_stand_ins();
  test_add_routine(-1, 0x7F03, stand_in_scroll_state_done);                   // dispatch_state_7f03
  for (uint16_t pc : {uint16_t{0x70F3}, uint16_t{0x78C9}, uint16_t{0x789C}, uint16_t{0x78CE}})
    test_add_routine(-1, pc, just_return);  // run_play_frame, the sound requests, dispatch_state_78ce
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
  ASSERT_GE(jobs.size(), 3u);
  const Job* last = &jobs[jobs.size() - 3];
  EXPECT_EQ(last[0].handler, credit_line);
  EXPECT_EQ(last[0].parameter, 4);
  EXPECT_EQ(last[1].handler, clear);
  EXPECT_EQ(last[2].handler, score);
  for (const TestEvent& e : test_events) EXPECT_NE(e.kind, TEST_FAULT) << e.message;
}

}  // namespace
