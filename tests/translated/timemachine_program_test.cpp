// The whole program on the fixture ROM set, run in a child process through
// app_main with the real translation: scripts and states give the same board
// again, replays are recorded, kept and played back, and practice is asked for.
// What the menu will ask for (a replay to play, a practice area) the child sets
// through the same globals, from a frame hook of the test's own.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/savestate.h"
#include "features/practice.h"
#include "features/replay.h"
#include "frontend/app.h"
#include "frontend/frame.h"
#include "platform/platform.h"
#include "services/run_state.h"
#include "tests/support/feature_board.h"
#include "support/program_child.h"
#include "tests/support/temp_folder.h"
#include "tests/support/spawn.h"

namespace tests::timemachine_program_test {

namespace {


// What the child does besides running the program.
struct Hooks {
  std::string replay;             // the replay chosen before the first board start ("" none)
  int64_t practice_frame = -1;    // at this frame of normal play, a practice request for practice_area
  int practice_area = 2;
  int64_t quit_in_preparation = -1;  // at this frame of a preparation, the window is closed
  int64_t load_frame = -1;           // at this frame the load key is pressed
  int64_t choose_frame = -1;         // at this frame `replay_later` is chosen (the board starts again)
  std::string replay_later;
  int64_t save_and_reset_frame = -1;  // at this frame the save key and the reset key together
};

Hooks child_hooks;
bool practice_asked = false;

void hooked_frame(uint64_t frame) {
  if (practice_area < 0 && !practice_asked && static_cast<int64_t>(frame) == child_hooks.practice_frame) {
    practice_request = child_hooks.practice_area;
    practice_asked = true;
  }
  if (static_cast<int64_t>(frame) == child_hooks.load_frame) load_requested = 1;
  if (static_cast<int64_t>(frame) == child_hooks.choose_frame) {
    std::snprintf(replay_to_play, sizeof replay_to_play, "%s", child_hooks.replay_later.c_str());
    reset_requested = 1;
    child_hooks.choose_frame = -1;
  }
  if (static_cast<int64_t>(frame) == child_hooks.save_and_reset_frame) {
    save_requested = 1;
    reset_requested = 1;
    child_hooks.save_and_reset_frame = -1;
  }
  if (practice_area >= 0 && static_cast<int64_t>(frame) == child_hooks.quit_in_preparation) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
  frame_run(frame);
}

// The hooks as the child is handed them: the numbers on a line, then the two replays' paths a line each.
std::string hooks_text(const Hooks& h) {
  std::ostringstream text;
  text << h.practice_frame << ' ' << h.practice_area << ' ' << h.quit_in_preparation << ' ' << h.load_frame << ' '
       << h.choose_frame << ' ' << h.save_and_reset_frame << '\n'
       << h.replay << '\n'
       << h.replay_later << '\n';
  return text.str();
}
const ProgramChildSetup* const hooked_setup = program_child_setup("time-machine-hooks", [](const std::string& handed) {
  std::istringstream text(handed);
  Hooks& h = child_hooks;
  text >> h.practice_frame >> h.practice_area >> h.quit_in_preparation >> h.load_frame >> h.choose_frame >>
      h.save_and_reset_frame;
  text.ignore();
  std::getline(text, h.replay);
  std::getline(text, h.replay_later);
  std::snprintf(replay_to_play, sizeof replay_to_play, "%s", h.replay.c_str());
  ops.on_frame = hooked_frame;
});

struct RunResult {
  int code;
  std::string out, err;
};

class TimeMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = folder.file("vostrelan.ini");
    ASSERT_EQ(spawn_wait({host_tool("make-fixture-romset"), folder.file("fix")}, nullptr, "/dev/null"), 0);
  }

  RunResult run(std::vector<std::string> args, const Hooks& hooks = Hooks()) {
    const int code = program_child_run(folder.path, args, hooked_setup, hooks_text(hooks));
    return {code, program_output(folder.file(".stdout")), program_output(folder.file(".stderr"))};
  }
  void write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(feature_write_file(folder.file(name), text.data(), text.size()));
  }
  static std::string ours(const std::string& err) { return program_child_own_lines(err); }
  // A state of the fixture board at a frame, into states/name.
  void save_into_states(const std::string& name, int frame) {
    platform_make_folder(folder.file("states").c_str());
    RunResult r = run({"--frames", std::to_string(frame + 1), "--save-state", std::to_string(frame), "states/" + name});
    ASSERT_EQ(r.code, 0) << r.err;
  }
  std::string frames_line(const RunResult& r) { return r.out.substr(0, r.out.find(" frames")); }

  TempFolder folder{"vf-timemachine"};
  std::string ini;
};

TEST_F(TimeMachine, AScriptGivesTheSameBoardAgainAlsoFromAStateInTheMiddle) {
  write("script.inp", "2 p1 fe\n3 m0150 11\n4 system fd\n6 m0151 22\n7 p1 ff\n9 m0150 33\n");
  auto script_run = [&](const char* frame, const char* path, std::vector<std::string> extra) {
    std::vector<std::string> args = {"--frames", "12", "--inputs", "script.inp", "--save-state", frame, path};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return r;
  };
  script_run("10", "one.state", {});
  script_run("10", "two.state", {});
  script_run("5", "mid.state", {});
  RunResult resumed = script_run("10", "resumed.state", {"--load-state", "mid.state", "--record-inputs", "rec.inp"});
  std::string one = feature_read_file(folder.file("one.state"));
  ASSERT_EQ(one.size(), savestate_size());
  EXPECT_TRUE(one == feature_read_file(folder.file("two.state")));
  EXPECT_TRUE(one == feature_read_file(folder.file("resumed.state")));
  EXPECT_EQ(ours(resumed.err), "vostrelan: STATE LOADED\nvostrelan: STATE SAVED\n");
  // The events before the state's frame are its past: only the later ones are applied; the
  // record notes the input bytes the state holds, as changes from the released ones of a board start.
  EXPECT_EQ(feature_read_file(folder.file("rec.inp")),
            "# vostrelan --record-inputs (MAME mode)\n0 dsw1 df\n0 dsw2 fb\n"
            "6 m0151 22\n6 system fd\n6 p1 fe\n7 p1 ff\n9 m0150 33\n");
}

TEST_F(TimeMachine, AGameIsRecordedKeptAndPlayedBack) {
  // A start press with no coin, then the game's running flag up and down through RAM lines. The
  // controls are released before the end: after it the player's live (released) controls take over.
  write("game.inp", "350 system fe\n353 system ff\n360 m0028 01\n362 p1 fb\n365 p1 ff\n370 m0028 00\n");
  RunResult rec = run({"--frames", "380", "--inputs", "game.inp", "--keep-replays", "--save-state", "375", "rec.state"});
  EXPECT_EQ(rec.code, 0) << rec.err;
  EXPECT_EQ(ours(rec.err), "vostrelan: REPLAY KEPT\nvostrelan: STATE SAVED\n");
  std::vector<std::string> files = feature_list_folder(folder.file("replays"));
  ASSERT_EQ(files.size(), 2u);
  std::string name = files[0].substr(0, files[0].size() - 4);
  EXPECT_EQ(files[0], name + ".inp");
  EXPECT_EQ(files[1], name + ".state");
  EXPECT_EQ(name.substr(15), "-mame-0000");
  EXPECT_EQ(feature_read_file(folder.file("replays/" + files[0])),
            "# vostrelan replay (MAME mode)\n# from the state beside it, as the game began (frame 351)\n"
            "353 system ff\n360 m0028 01\n362 p1 fb\n365 p1 ff\n370 m0028 00\n# end 370\n");
  std::string start = feature_read_file(folder.file("replays/" + files[1]));
  ASSERT_EQ(start.size(), savestate_size());
  EXPECT_EQ(savestate_frame(reinterpret_cast<const uint8_t*>(start.data())), 351u);

  Hooks play;
  play.replay = folder.file("replays/" + name);
  RunResult back = run({"--frames", "380", "--save-state", "375", "back.state"}, play);
  EXPECT_EQ(back.code, 0) << back.err;
  EXPECT_EQ(ours(back.err), "vostrelan: REPLAY\nvostrelan: REPLAY OVER: YOUR GAME\nvostrelan: STATE SAVED\n");
  EXPECT_TRUE(feature_read_file(folder.file("back.state")) == feature_read_file(folder.file("rec.state")));
  EXPECT_EQ(feature_list_folder(folder.file("replays")).size(), 2u);  // playing records nothing

  play.replay = folder.file("replays/none");
  RunResult none = run({"--frames", "3"}, play);
  EXPECT_EQ(ours(none.err), "vostrelan: NO SUCH REPLAY\n");
  EXPECT_EQ(frames_line(none), "3");

  // A replay whose state is damaged does not play: the board starts as if none had been chosen.
  ASSERT_TRUE(feature_write_file(folder.file("replays/" + files[1]), "x", 1));
  play.replay = folder.file("replays/" + name);
  RunResult damaged = run({"--frames", "3"}, play);
  EXPECT_EQ(ours(damaged.err), "vostrelan: NOT A SAVE STATE\n");
  EXPECT_EQ(frames_line(damaged), "3");
}

// A reset during a playback, or a replay chosen then that is not there, ends
// that playback: the board starts again in the settings' mode and DIP
// switches, not in the played replay's.
TEST_F(TimeMachine, AResetOrAMissingReplayDuringAPlaybackEndsIt) {
  platform_make_folder(folder.file("replays").c_str());
  write("replays/b-0001.inp", "# vostrelan replay (board mode)\n0 dsw1 12\n2 p1 fe\n# end 100\n");
  struct Case {
    const char* what;
    std::string chosen;  // "": the reset key alone
    const char* said;
  } cases[] = {
      {"reset", "", "vostrelan: STATE SAVED\n"},
      {"missing replay", folder.file("replays/none"), "vostrelan: NO SUCH REPLAY\nvostrelan: STATE SAVED\n"},
  };
  for (const Case& c : cases) {
    Hooks hooks;
    hooks.replay = folder.file("replays/b-0001");
    hooks.choose_frame = 5;
    hooks.replay_later = c.chosen;
    RunResult r = run({"--frames", "12", "--save-state", "8", "after.state"}, hooks);
    EXPECT_EQ(ours(r.err), c.said) << c.what;
    std::string state = feature_read_file(folder.file("after.state"));
    ASSERT_EQ(state.size(), savestate_size()) << c.what;
    SaveStateHeader header;
    std::memcpy(&header, state.data(), sizeof header);
    EXPECT_EQ(header.accuracy, 0u) << c.what;  // mame, the setting
    BoardState board;
    std::memcpy(&board, state.data() + SAVESTATE_BOARD_OFFSET, sizeof board);
    EXPECT_EQ(board.dsw1, 0xDF) << c.what;  // the setting's, not the replay's 0x12
  }
}

// A save asked for in the frame that ends a board pass (with a reset) is made
// at that frame's safe point, before the board starts again; it does not come
// back at the next pass's safe point, which here begins a recording.
TEST_F(TimeMachine, ASaveAskedForAsTheBoardStartsAgainIsTakenBeforeIt) {
  write("start.inp", "352 system fe\n353 system ff\n");
  Hooks hooks;
  hooks.save_and_reset_frame = 5;
  RunResult r = run({"--frames", "356", "--inputs", "start.inp", "--keep-replays"}, hooks);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ours(r.err), "vostrelan: STATE 1 SAVED\n");
  std::vector<std::string> states = feature_list_folder(folder.file("states"));
  ASSERT_EQ(states.size(), 1u);
  std::string state = feature_read_file(folder.file("states/" + states[0]));
  ASSERT_EQ(state.size(), savestate_size());
  SaveStateHeader header;
  std::memcpy(&header, state.data(), sizeof header);
  EXPECT_EQ(header.frame, 6u);  // the frame after the one that asked, as every save
  struct stat st;
  EXPECT_EQ(stat(folder.file("replays").c_str(), &st), 0);  // the recording did begin
}

// The load key in a running board: the board goes on from the slot's state, once.
TEST_F(TimeMachine, TheLoadKeyLoadsTheCurrentSlotInARunningBoard) {
  save_into_states("vostrelan-1-mame.state", 30);
  Hooks key;
  key.load_frame = 3;
  RunResult load = run({"--frames", "36", "--save-state", "34", "loaded.state"}, key);
  EXPECT_EQ(ours(load.err), "vostrelan: STATE 1 LOADED\nvostrelan: STATE SAVED\n");
  EXPECT_EQ(frames_line(load), "36");
  RunResult plain = run({"--frames", "36", "--save-state", "34", "plain.state"});
  EXPECT_TRUE(feature_read_file(folder.file("loaded.state")) == feature_read_file(folder.file("plain.state")));
  // In board mode the slot of that mode is empty.
  RunResult board = run({"--frames", "5", "--accuracy", "board"}, key);
  EXPECT_EQ(ours(board.err), "vostrelan: NO STATE IN SLOT 1\n");
}

// A state saved during the boot screens: RAM still holds the boot's patterns,
// game_running among them. The start-up's clear after the load ends no game;
// the game played later is recorded from the loaded state and ends at its own end.
TEST_F(TimeMachine, AStateFromTheBootEndsNoGameBeforeOneIsPlayed) {
  save_into_states("boot.state", 300);
  write("game.inp", "350 system fe\n353 system ff\n360 m0028 01\n370 m0028 00\n");
  RunResult r = run({"--frames", "380", "--load-state", "states/boot.state", "--inputs", "game.inp", "--keep-replays"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ours(r.err), "vostrelan: STATE LOADED\nvostrelan: REPLAY KEPT\n");
  std::vector<std::string> files = feature_list_folder(folder.file("replays"));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].substr(15), "-mame-0001.inp");  // frames 301-370
  std::string record = feature_read_file(folder.file("replays/" + files[0]));
  EXPECT_EQ(record.substr(0, record.find('\n', record.find('\n') + 1) + 1),
            "# vostrelan replay (MAME mode)\n# from a loaded state beside it (frame 301)\n");
  EXPECT_EQ(record.substr(record.size() - 10), "# end 370\n");
}

// A loaded state begins a recording, except where none may begin.
TEST_F(TimeMachine, NoRecordingWhereTheSettingOrAScriptForbidsIt) {
  RunResult r = run({"--frames", "6", "--save-state", "5", "s.state"});
  ASSERT_EQ(r.code, 0) << r.err;
  write("empty.inp", "# nothing\n");
  struct Case {
    const char* what;
    const char* settings;
    std::vector<std::string> args;
    bool records;
  } cases[] = {
      {"keep_replays off", "[game]\nkeep_replays = false\n", {}, false},
      {"a script without --keep-replays", "", {"--inputs", "empty.inp"}, false},
      {"--record-inputs", "", {"--record-inputs", "rec.inp"}, false},
      {"a script with --keep-replays", "", {"--inputs", "empty.inp", "--keep-replays"}, true},
  };
  for (const Case& c : cases) {
    write("vostrelan.ini", c.settings);
    std::vector<std::string> args = {"--frames", "8", "--load-state", "s.state"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run_result = run(args);
    EXPECT_EQ(run_result.code, 0) << c.what << run_result.err;
    // An unfinished recording is dropped at the program's end; its folder shows that one began.
    EXPECT_EQ(feature_list_folder(folder.file("replays")).size(), 0u) << c.what;
    EXPECT_EQ(std::filesystem::exists(folder.file("replays")), c.records) << c.what;
    EXPECT_TRUE(temp_folder_remove(folder.file("replays")));
  }
}

TEST_F(TimeMachine, PracticeIsPreparedOnceThenLoadedAtOnce) {
  // The first request: the board starts again to prepare; closing the window ends it within 30 frames.
  Hooks first;
  first.practice_frame = 4;
  first.quit_in_preparation = 100;
  RunResult prepare = run({"--frames", "2000"}, first);
  EXPECT_EQ(prepare.code, 0) << prepare.err;
  EXPECT_EQ(ours(prepare.err), "vostrelan: PREPARING AREA 3\n");
  int last = std::atoi(frames_line(prepare).c_str());
  EXPECT_GT(last, 100);
  EXPECT_LE(last, 130);

  // A kept state for the area (its name carries the mode and the DIP bytes): the request loads it at once.
  save_into_states("practice-3-mame-dffb.state", 8);
  Hooks second;
  second.practice_frame = 3;
  RunResult load = run({"--frames", "12", "--save-state", "11", "after.state"}, second);
  EXPECT_EQ(ours(load.err), "vostrelan: PRACTICE: AREA 3\nvostrelan: STATE SAVED\n");
  // Other DIP switches have their own practice state: this one is prepared.
  write("vostrelan.ini", "[game]\nlives = 5\n");
  RunResult other = run({"--frames", "12"}, second);
  EXPECT_NE(ours(other.err).find("vostrelan: PREPARING AREA 3\n"), std::string::npos) << other.err;
}

}  // namespace

}  // namespace tests::timemachine_program_test
