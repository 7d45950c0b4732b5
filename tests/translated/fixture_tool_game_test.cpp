// The fixture set as a player writes it, `make-fixture-romset DIR` with no
// code image named, run from a folder that is not the build's: the real loader
// takes it, and the game it holds runs from the power-on reset through attract
// mode, a coin, a start and the game that follows, 20,000 frames in process and
// unpaced, in both accuracy modes, without a fault.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/temp_folder.h"
#include "tests/translated/coin_start_script.h"
#include "tests/translated/fixture_set_files.h"
#include "tests/support/spawn.h"

namespace tests::fixture_tool_game_test {

namespace {

constexpr uint64_t FRAMES = 20000;

CoinStart begun;
int64_t game = -1;     // the first frame in game mode
int64_t last = -1;     // the last frame the run reached

void on_frame(uint64_t frame) {
  const int64_t f = int64_t(frame);
  main_board.system = uint8_t(~coin_start_presses(begun, f));
  if (game < 0 && begun.start >= 0 && ram8(ram::game_mode) == 2) game = f;
  last = f;
}

TEST(FixtureToolGame, TheOneArgumentSetPlaysWithoutAFault) {
  TempFolder folder("vf-fixture-tool-game");
  ASSERT_EQ(spawn_wait({host_tool("make-fixture-romset"), "set"}, folder.path), 0);
  const std::unique_ptr<TestRomImage> set = fixture_set_read(folder.file("set"));
  ASSERT_TRUE(set) << "the set written was not read whole";
  for (int32_t accuracy : {ACCURACY_MAME, ACCURACY_BOARD}) {
    SCOPED_TRACE(accuracy == ACCURACY_MAME ? "mame" : "board");
    begun = {};
    game = last = -1;
    coin_start_board(*set, accuracy, on_frame);
    m6809_run(FRAMES);
    for (const TestEvent& e : test_events)
      ASSERT_NE(e.kind, TEST_FAULT) << e.message << " at " << std::hex << e.pc << " (frame " << std::dec << last << ")";
    EXPECT_GE(begun.credit, 0) << "the coin gave no credit";
    EXPECT_GE(game, 0) << "the start began no game";
    EXPECT_GE(last, int64_t(FRAMES) - 1) << "the run ended early";
  }
}

}  // namespace

}  // namespace tests::fixture_tool_game_test
