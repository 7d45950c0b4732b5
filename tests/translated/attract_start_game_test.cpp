// A game started from each attract screen leaves no text of the screen over
// play. The whole program on the fixture set, in process and unpaced, in both
// accuracy modes, with the benchmark's player: a coin while the demo plays
// (which jumps to the credit screen and starts the attract cycle again), then
// the start pressed some frames into one screen of that cycle, and in play
// right held, a jump every 64 frames and a throw every 16. Through the
// game's areas the text layer between the status lines stays blank and the
// picture shows the text layer as it stands.
//
// The game's own text jobs are the commands it posts in play: each area's
// set-up posts the reserve lives and the weapon box, a weapon collected and
// the timed special state the weapon box again. Those commands are held to
// the status lines on their own too, through the command loop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/video.h"
#include "tests/support/temp_folder.h"
#include "tests/translated/coin_start_script.h"
#include "tests/translated/fixture_set_files.h"
#include "tests/translated/picture_checks.h"
#include "tests/translated/region6000_support.h"

namespace {

constexpr int64_t COIN_FRAME = 1300;  // during the first demo
constexpr int64_t PLAY_FRAMES = 2000;  // run after the start: the opening and play
// The text rows between the score lines (rows 2-5) and the status boxes at
// the bottom (rows 26-29): the play field.
constexpr int FIRST_FIELD_ROW = 6, LAST_FIELD_ROW = 25;
constexpr uint16_t RUN_COMMAND_LOOP = 0x617F;

std::string field_row(int row) { return text_at(row, 0, 32); }
const std::string BLANK_ROW(32, ' ');

// Where the start is pressed: `into` frames after the attract cycle that the
// coin begins reached the screen `step` (flow_step_1).
struct StartCase {
  const char* screen;
  uint8_t step;
  int into;
};
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.screen; }

// On the fixture set the coin's credit screen runs from about frame 1305 to
// 1546, the first screen (the high-score table) from 1548 to 1788, the
// information screen from 1789 to 2090, the demo's set-up and scroll-in from
// 2091 to 2130 and its play from 2131 to about 3030. The credit screen's case
// is the benchmark's: the start at frame 1340.
constexpr StartCase CASES[] = {
    {"the credit screen as it is posted", 4, 2},
    {"the credit screen", 4, 35},
    {"the first screen", 1, 120},
    {"the information screen", 2, 150},
    {"the demo's scroll-in", 3, 10},
    {"the demo's play", 3, 400},
};

struct Run {
  StartCase start;
  bool coined = false;
  int last_step = -1;
  int64_t step_since = 0, start_at = -1, game_at = -1, areas_at = -1;
  uint8_t step_at_press = 0xFF;
  // The first frame in the game's areas whose text layer held something in
  // the play field, and what.
  int64_t field_written_at = -1;
  std::string field_written;
  int steady_checked = 0;   // frames of the areas whose picture was held against the text layer
  std::string not_shown;    // the first such picture's cells that did not show it
};
Run run;
FramePicture picture;

void on_frame(uint64_t frame) {
  const int64_t f = int64_t(frame);
  video_frame_out(&picture);
  const bool steady = main_board.accuracy != ACCURACY_BOARD || !picture_checks::written_under_beam;
  picture_checks::written_under_beam = false;
  const uint8_t mode = ram8(ram::game_mode), step = ram8(ram::flow_step_1);

  uint8_t system = 0, player = 0;
  if (f >= COIN_FRAME && f < COIN_FRAME + 3) system |= 0x40;
  if (mode == 1 && f >= COIN_FRAME) {
    if (step != run.last_step) run.last_step = step, run.step_since = f;
    if (step == 4) run.coined = true;  // the cycle begins at the coin's credit screen
    if (run.coined && run.start_at < 0 && step == run.start.step && f - run.step_since == run.start.into) {
      run.start_at = f;
      run.step_at_press = step;
    }
  }
  if (run.start_at >= 0 && f < run.start_at + 4) system |= 0x01;
  if (run.start_at >= 0 && f > run.start_at + 4) {
    player |= 0x01;
    if (f % 64 < 4) player |= 0x20;
    if (f % 16 < 2) player |= 0x10;
  }
  main_board.system = uint8_t(~system);
  main_board.p1 = uint8_t(~player);

  if (mode == 2 && run.game_at < 0) run.game_at = f;
  // The game's areas: from the frame after the game start's text jobs were
  // done (the start step waits for them) to the end of the run.
  if (mode == 2 && step == 1) {
    if (run.areas_at < 0) run.areas_at = f;
    for (int row = FIRST_FIELD_ROW; row <= LAST_FIELD_ROW && run.field_written_at < 0; row++)
      if (field_row(row) != BLANK_ROW) {
        run.field_written_at = f;
        run.field_written = "row " + std::to_string(row) + " [" + field_row(row) + "]";
      }
    if (steady) {
      const std::string wrong = picture_checks::text_layer_not_shown(picture, main_board);
      if (!wrong.empty() && run.not_shown.empty()) run.not_shown = "frame " + std::to_string(f) + ": " + wrong;
      run.steady_checked++;
    }
  }
  if (run.start_at >= 0 && f >= run.start_at + PLAY_FRAMES) m6809_stop_after_frame();
}

class AttractStart : public ::testing::TestWithParam<std::tuple<int32_t, StartCase>> {};

TEST_P(AttractStart, LeavesNoTextOfTheScreenOverPlay) {
  const auto [accuracy, start] = GetParam();
  TempFolder folder("vf-attract-start");
  const std::unique_ptr<TestRomImage> rom = fixture_set_from_files(folder.file("fix"));
  ASSERT_TRUE(rom) << "the fixture set was not written or not read";
  run = {};
  run.start = start;
  coin_start_board(*rom, accuracy, on_frame);
  video_decode_gfx();
  if (accuracy == ACCURACY_BOARD) board_bus_observer = picture_checks::watch_beam_writes;
  m6809_run(COIN_FRAME + 4000 + PLAY_FRAMES);
  board_bus_observer = nullptr;
  for (const TestEvent& e : test_events) ASSERT_NE(e.kind, TEST_FAULT) << e.message << " at " << std::hex << e.pc;

  ASSERT_GE(run.start_at, 0) << "the screen was never reached";
  EXPECT_EQ(run.step_at_press, start.step);
  ASSERT_GE(run.game_at, 0) << "no game started";
  EXPECT_LE(run.game_at, run.start_at + 2);
  ASSERT_GE(run.areas_at, 0) << "the game's areas never began";
  EXPECT_EQ(run.field_written_at, -1) << "from frame " << run.field_written_at << ": " << run.field_written;
  EXPECT_GT(run.steady_checked, 100);
  EXPECT_EQ(run.not_shown, "");
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<int32_t, StartCase>>& info) {
  std::string name = std::get<0>(info.param) == ACCURACY_BOARD ? "Board_" : "Mame_";
  const StartCase& c = std::get<1>(info.param);
  name += "Step" + std::to_string(c.step) + "At" + std::to_string(c.into);
  return name;
}
INSTANTIATE_TEST_SUITE_P(Screens, AttractStart,
                         ::testing::Combine(::testing::Values(ACCURACY_MAME, ACCURACY_BOARD),
                                            ::testing::ValuesIn(CASES)),
                         case_name);

// The game's own text jobs, each through the command loop on a blank text
// layer: what they draw stays in the status lines.
struct GameCommand {
  const char* what;
  uint16_t command;
};
void PrintTo(const GameCommand& c, std::ostream* out) { *out << c.what; }
constexpr GameCommand GAME_COMMANDS[] = {
    {"the reserve lives (area set-up, extra life)", 0x0700},
    {"the weapon box with the weapon (area set-up, weapon collected, special state's end)", 0x0800},
    {"the weapon box alone (special state's start)", 0x0801},
    {"the area time", 0x0D00},
};

class GameTextJob : public ::testing::TestWithParam<GameCommand> {};

TEST_P(GameTextJob, DrawsOnlyInTheStatusLines) {
  const std::unique_ptr<TestRomImage> rom = fixture_rom();
  ASSERT_TRUE(rom);
  test_board_start(*rom);
  std::fill(main_board.text_vram, main_board.text_vram + 0x400, uint8_t{0x20});
  std::fill(main_board.text_vram + 0x400, main_board.text_vram + 0x800, uint8_t{0});
  set_ram8(ram::lives, 5);
  set_ram8(ram::weapon, 2);
  set_ram16(ram::area_time, 125);
  for (uint16_t a = ram::command_queue; a < ram::command_queue_end; a += 2) set_ram16(a, 0xFFFF);
  set_ram16(ram::command_queue, GetParam().command);
  set_ram16(ram::command_queue_read_ptr, ram::command_queue);
  const std::vector<uint8_t> before(main_board.text_vram, main_board.text_vram + 0x800);
  EXPECT_EQ(test_run_from(RUN_COMMAND_LOOP, 2).result, 0);  // interrupts masked: the loop alone

  EXPECT_EQ(ram16(ram::command_queue), 0xFFFF) << "the command was not taken";
  int drawn = 0;
  for (int cell = 0; cell < 0x400; cell++) {
    if (main_board.text_vram[cell] == before[size_t(cell)] &&
        main_board.text_vram[0x400 + cell] == before[size_t(0x400 + cell)])
      continue;
    drawn++;
    const int row = cell / 32;
    EXPECT_TRUE(row < FIRST_FIELD_ROW || row > LAST_FIELD_ROW) << "row " << row << ", column " << cell % 32;
  }
  EXPECT_GT(drawn, 0) << "nothing drawn";
}
INSTANTIATE_TEST_SUITE_P(Commands, GameTextJob, ::testing::ValuesIn(GAME_COMMANDS));

}  // namespace
