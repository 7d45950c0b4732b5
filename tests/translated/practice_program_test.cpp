// Practice of every area of the first loop on the fixture set, asked for from
// the pause menu (--menu with --menu-keys) by the whole program, run through
// app_main in a child process whose frames are not paced. The first request
// prepares the area from a fresh board and keeps its state: the state is read
// back and must stand at the start of the area's play in a new game. The
// second request loads that state at once, and the game plays on from it. A
// preparation whose game never begins gives up at its bound: the board starts
// again as a reset starts it, the bar says so, and the run goes on to its end.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "board/board.h"
#include "board/savestate.h"
#include "features/practice.h"
#include "frontend/app.h"
#include "frontend/frame.h"
#include "ram_map.h"
#include "services/message.h"
#include "services/pace.h"
#include "services/run_state.h"
#include "tests/support/feature_board.h"
#include "support/program_child.h"
#include "tests/support/temp_folder.h"
#include "tests/support/spawn.h"
#include "tests/translated/fixture_set_files.h"

namespace tests::practice_program_test {

namespace {

constexpr uint64_t PLAYED_ON = 400;  // frames played from the loaded practice state

// The fixture's areas: the view cell each area's play begins on.
constexpr uint16_t START_VIEW[PRACTICE_AREAS] = {0x000, 0x020, 0x041, 0x060, 0x080, 0x0A0, 0x15C};

// What the child does besides running the program.
struct Hooks {
  bool end_when_prepared = false;  // the run ends in the frame after a preparation has reached its area
  bool no_credit = false;          // the credits are taken away every frame: no game can begin
  bool tell_bar = false;           // the frame after a preparation writes the message bar's text to stdout
};
Hooks child_hooks;
bool was_preparing = false;

void hooked_frame(uint64_t frame) {
  if (child_hooks.no_credit) main_board.ram[ram::credits] = main_board.ram[ram::credits + 1] = 0;
  if (child_hooks.end_when_prepared && was_preparing && practice_area < 0) quit_requested = 1;
  if (child_hooks.tell_bar && was_preparing && practice_area < 0)
    std::printf("after the preparation, frame %llu: %s\n", static_cast<unsigned long long>(frame),
                SDL_GetPerformanceCounter() < message_until ? message_text : "");
  was_preparing = practice_area >= 0;
  frame_run(frame);
}

// The hooks as the child is handed them: "0" or "1" for each.
std::string hooks_text(const Hooks& h) {
  return std::string{char('0' + h.end_when_prepared), char('0' + h.no_credit), char('0' + h.tell_bar)};
}
const ProgramChildSetup* const hooked_setup = program_child_setup("practice-hooks", [](const std::string& handed) {
  child_hooks = {handed.at(0) == '1', handed.at(1) == '1', handed.at(2) == '1'};
  pace_clock = {program_child_racing_counter, program_child_racing_frequency, program_child_no_delay};
  ops.on_frame = hooked_frame;
});

struct RunResult {
  int code;
  std::string out, err;
};

// The keys that choose AREA area+1 from the pause menu.
std::string practice_keys(int area) {
  std::string keys = "Down,Down,Down,Return";
  for (int k = 0; k < area; k++) keys += ",Down";
  return keys + ",Return";
}

class PracticeRun : public ::testing::Test {
 protected:
  void SetUp() override { rom = fixture_set_from_files(folder.file("fix")); }

  RunResult run(std::vector<std::string> args, const Hooks& hooks) {
    const int code = program_child_run(folder.path, args, hooked_setup, hooks_text(hooks));
    return {code, program_output(folder.file(".stdout")), program_output(folder.file(".stderr"))};
  }
  static std::string ours(const std::string& err) { return program_child_own_lines(err); }
  static uint8_t ram_of(const std::string& state, uint16_t address) {
    return static_cast<uint8_t>(state[SAVESTATE_BOARD_OFFSET + address]);
  }

  TempFolder folder{"vf-practice-program"};
  std::unique_ptr<TestRomImage> rom;
};

// A mode ("mame" or "board") and an area 0-6.
class PracticeProgram : public PracticeRun, public ::testing::WithParamInterface<std::tuple<const char*, int>> {};

TEST_P(PracticeProgram, TheAreaIsPreparedFromTheMenuThenLoadedAtOnceAndPlayed) {
  const std::string mode = std::get<0>(GetParam());
  const int area = std::get<1>(GetParam());
  ASSERT_TRUE(rom) << "the fixture set was not written or not read";
  const std::vector<std::string> ask = {"--accuracy", mode, "--menu", "5", "--menu-keys", practice_keys(area)};
  const std::string name = "AREA " + std::to_string(area + 1);

  Hooks prepare_hooks;
  prepare_hooks.end_when_prepared = true;
  std::vector<std::string> args = ask;
  args.insert(args.end(), {"--frames", "30000"});  // a backstop only: the run ends after the preparation
  RunResult prepared = run(args, prepare_hooks);
  ASSERT_EQ(prepared.code, 0) << prepared.err;
  ASSERT_EQ(ours(prepared.err), "vostrelan: PREPARING " + name + "\nvostrelan: PRACTICE: " + name + "\n");
  const std::string state =
      feature_read_file(folder.file("states/practice-" + std::to_string(area + 1) + "-" + mode + "-dffb.state"));
  ASSERT_EQ(state.size(), savestate_size());

  // A new game at the start of the area's play: the first loop after the
  // opening, the area set up afresh (its view, every target and the whole
  // time) and no life lost.
  EXPECT_EQ(ram_of(state, ram::game_mode), 2);
  EXPECT_EQ(ram_of(state, ram::flow_step_1), 1);
  EXPECT_EQ(ram_of(state, ram::flow_step_2), 1);
  EXPECT_EQ(ram_of(state, ram::area), area);
  EXPECT_EQ(ram_of(state, ram::area_phase), 2);
  EXPECT_EQ(ram_of(state, ram::loop_count), 0);
  EXPECT_EQ(ram_of(state, ram::player_dead), 0);
  EXPECT_EQ(ram_of(state, ram::lives), ram_of(state, ram::starting_lives));
  EXPECT_EQ(ram_of(state, ram::view_cell_index) << 8 | ram_of(state, ram::view_cell_index + 1), START_VIEW[area]);
  EXPECT_EQ(ram_of(state, ram::area_targets_left), rom->main_at(uint16_t(0x6ED1 + area)));
  EXPECT_EQ(ram_of(state, ram::area_time) << 8 | ram_of(state, ram::area_time + 1),
            rom->main_at(uint16_t(0x6EB5 + 2 * area)) << 8 | rom->main_at(uint16_t(0x6EB6 + 2 * area)));

  // Asked for again: loaded at once, and played on without a fault.
  const uint64_t from = savestate_frame(reinterpret_cast<const uint8_t*>(state.data()));
  const uint64_t end = from + PLAYED_ON;
  args = ask;
  args.insert(args.end(), {"--frames", std::to_string(end), "--save-state", std::to_string(end - 1), "end.state"});
  RunResult loaded = run(args, Hooks());
  ASSERT_EQ(loaded.code, 0) << loaded.err;
  EXPECT_EQ(ours(loaded.err), "vostrelan: PRACTICE: " + name + "\nvostrelan: STATE SAVED\n");
  EXPECT_EQ(loaded.out.substr(0, loaded.out.find(" frames")), std::to_string(end));
  const std::string played = feature_read_file(folder.file("end.state"));
  ASSERT_EQ(played.size(), savestate_size());
  EXPECT_EQ(ram_of(played, ram::game_mode), 2);
  EXPECT_EQ(ram_of(played, ram::flow_step_1), 1);
  EXPECT_EQ(ram_of(played, ram::area), area);
}

INSTANTIATE_TEST_SUITE_P(FirstLoop, PracticeProgram,
                         ::testing::Combine(::testing::Values("mame", "board"), ::testing::Range(0, PRACTICE_AREAS)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, int>>& p) {
                           return std::string(std::get<0>(p.param)) + "Area" + std::to_string(std::get<1>(p.param) + 1);
                         });

// A board on which no game begins (every coin's credit taken away) never
// plays the area: the preparation gives up at its bound without a practice
// state, the board starts afresh as after a reset with the message on the
// bar, and the run goes on until its own end: its --frames of that new start.
TEST_F(PracticeRun, APreparationThatCannotReachItsAreaGivesUpAndTheBoardStartsAgain) {
  ASSERT_TRUE(rom) << "the fixture set was not written or not read";
  Hooks hooks;
  hooks.no_credit = true;
  hooks.tell_bar = true;
  const uint64_t end = PRACTICE_GIVE_UP_FRAME + 200;  // past the bound, which the preparation's start counts to
  RunResult r = run({"--menu", "5", "--menu-keys", practice_keys(1), "--frames", std::to_string(end), "--save-state",
                     std::to_string(end - 1), "end.state"},
                    hooks);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ours(r.err), "vostrelan: PREPARING AREA 2\nvostrelan: PRACTICE: AREA 2 NOT REACHED\n"
                         "vostrelan: STATE SAVED\n");
  EXPECT_EQ(r.out.substr(0, r.out.find(" frames")),
            "after the preparation, frame 0: PRACTICE: AREA 2 NOT REACHED\n" + std::to_string(end));
  const std::string played = feature_read_file(folder.file("end.state"));
  ASSERT_EQ(played.size(), savestate_size());
  EXPECT_EQ(savestate_frame(reinterpret_cast<const uint8_t*>(played.data())), end);  // saved as the frame ends
  EXPECT_NE(ram_of(played, ram::game_mode), 2);
  EXPECT_EQ(feature_list_folder(folder.file("states")).size(), 0u);
}

// With the dearest coinage the preparation's coins still make a credit and
// the game begins.
TEST_F(PracticeRun, FourCoinsACreditStillBeginTheGame) {
  ASSERT_TRUE(rom) << "the fixture set was not written or not read";
  const std::string ini = "[game]\ncoinage = 4 coins 1 credit\n";
  ASSERT_TRUE(feature_write_file(folder.file("vostrelan.ini"), ini.data(), ini.size()));
  Hooks hooks;
  hooks.end_when_prepared = true;
  RunResult r = run({"--menu", "5", "--menu-keys", practice_keys(1), "--frames", "30000"}, hooks);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ours(r.err), "vostrelan: PREPARING AREA 2\nvostrelan: PRACTICE: AREA 2\n");
  EXPECT_EQ(feature_list_folder(folder.file("states")).size(), 1u);
}

}  // namespace

}  // namespace tests::practice_program_test
