// Replay recording and playback in process: the rules that start and end a
// recording frame by frame (the safe point run as the runtime would run it),
// the kept names, and a playback's start and end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/m6809.h"
#include "board/savestate.h"
#include "board/timing.h"
#include "features/hiscore.h"
#include "features/menu.h"
#include "features/replay.h"
#include "features/replay_events.h"
#include "features/replaylist.h"
#include "features/state_files.h"
#include "frontend/frame.h"
#include "platform/platform.h"
#include "ram_map.h"
#include "services/message.h"
#include "services/run_state.h"
#include "services/settings.h"
#include "tests/support/feature_board.h"

namespace tests::replay_test {

namespace {

constexpr uint16_t MARK = 0x0200;  // a RAM byte the tests mark the board with

class Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    feature_board_start(folder, ACCURACY_MAME);
    irq_seen = 1;
    main_board.ram[ram::game_running] = 0;
  }
  void TearDown() override { feature_board_start(folder, ACCURACY_MAME); }

  // One frame's rules with these inputs, then the safe point they asked for at
  // frame + 1 and the frame interrupt that a running board takes after them
  // (none during the boot).
  void frame(uint8_t system, uint8_t game_running, bool interrupt = true) {
    current_frame++;
    main_board.system = system;
    main_board.ram[ram::game_running] = game_running;
    replay_frame_rules(current_frame);
    if (replay_start_at_safe_point) {
      M6809Snapshot snapshot;
      m6809_state_save(&snapshot);
      snapshot.frame = current_frame + 1;
      m6809_state_load(&snapshot);
      frame_on_safe_point(0x6ABC);
    }
    if (interrupt) frame_on_irq(0x6ABC, 0);
  }
  std::string part() {
    if (record_file) std::fflush(record_file);
    return feature_read_file(std::string(replay_base) + ".part");
  }
  std::string replays() { return folder.file("replays"); }
  void press(SDL_Scancode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = key;
    menu_apply_action(&event);
  }

  TempFolder folder{"vf-replay"};
};

TEST_F(Replay, CoinAgainBeforeTheGameBeginsTheRecordingAgain) {
  main_board.ram[MARK] = 1;
  frame(0xBF, 0);  // coin 1
  ASSERT_NE(replay_base[0], 0);
  EXPECT_EQ(replay_start_frame, 2u);
  frame(0xFF, 0);
  main_board.ram[MARK] = 2;
  frame(0x7F, 0);  // coin 2, still before the game: the recording starts again from here
  std::string base = replay_base;
  EXPECT_EQ(part(), "# vostrelan replay (MAME mode)\n# from the state beside it, as the game began (frame 4)\n");
  std::string state = feature_read_file(base + ".state");
  ASSERT_EQ(state.size(), savestate_size());
  EXPECT_EQ(static_cast<uint8_t>(state[SAVESTATE_BOARD_OFFSET + MARK]), 2);
  EXPECT_EQ(savestate_frame(reinterpret_cast<const uint8_t*>(state.data())), 4u);
  frame(0xFF, 0);
  frame(0xFE, 0);  // start: a recording runs already
  EXPECT_EQ(replay_start_frame, 4u);
  frame(0xFF, 1);  // the game runs
  EXPECT_EQ(replay_game_started, 1);
  frame(0xBF, 1);  // a coin during the game begins nothing
  EXPECT_EQ(replay_start_frame, 4u);
  EXPECT_EQ(replay_start_at_safe_point, 0);
  frame(0xFF, 0);  // game over: the board waits in the menu for the player's choice
  EXPECT_EQ(record_file, nullptr);
  EXPECT_EQ(replay_awaiting_decision, 1);
  EXPECT_EQ(menu_shown, 1);
  EXPECT_EQ(menu_screen, MENU_SCREEN_GAME_OVER);
  EXPECT_EQ(feature_read_file(base + ".part"),
            "# vostrelan replay (MAME mode)\n# from the state beside it, as the game began (frame 4)\n# end 8\n");
  frame(0xBF, 0);  // awaiting the decision: no new recording
  EXPECT_EQ(std::string(replay_base), base);
  press(SDL_SCANCODE_BACKSPACE);  // no way out but a choice
  EXPECT_EQ(menu_shown, 1);
  press(SDL_SCANCODE_DOWN);
  press(SDL_SCANCODE_RETURN);  // LET IT GO
  EXPECT_EQ(menu_shown, 0);
  EXPECT_EQ(replay_awaiting_decision, 0);
  EXPECT_TRUE(feature_list_folder(replays()).empty());
}

TEST_F(Replay, KeptFromTheGameOverMenuAndChosenFromTheReplays) {
  frame(0xFE, 0);
  std::string base = replay_base;
  ASSERT_EQ(replay_start_frame, 2u);
  current_frame = 58;
  frame(0xFF, 1);
  frame(0xFF, 0);  // over at frame 60: frames 2-60 are 59, just under a second
  ASSERT_EQ(menu_screen, MENU_SCREEN_GAME_OVER);
  current_frame++;  // the board waits in the menu in the frame after
  press(SDL_SCANCODE_RETURN);  // KEEP REPLAY, selected as the screen opens
  EXPECT_EQ(menu_shown, 0);
  EXPECT_STREQ(message_text, "REPLAY KEPT");
  std::string name = base.substr(base.rfind('/') + 1) + "-0000";
  EXPECT_EQ(feature_list_folder(replays()), (std::vector<std::string>{name + ".inp", name + ".state"}));

  replaylist_refresh();
  menu_open_replays(0);
  menu_shown = 1;
  reset_requested = 0;
  press(SDL_SCANCODE_RETURN);  // play it
  EXPECT_EQ(menu_shown, 0);
  EXPECT_EQ(std::string(replay_to_play), replays() + "/" + name);
  EXPECT_EQ(reset_requested, 1);
  EXPECT_EQ(menu_frame, -1);
  reset_requested = 0;
  replay_to_play[0] = 0;
}

TEST_F(Replay, AGameOverUnderKeepReplaysKeepsItWithoutAsking) {
  keep_replays_option = 1;
  frame(0xFE, 0);  // start with free play, no coin
  std::string base = replay_base;
  ASSERT_FALSE(base.empty());
  frame(0xFF, 1);
  frame(0xFF, 0);
  EXPECT_EQ(replay_base[0], 0);
  EXPECT_EQ(replay_awaiting_decision, 0);
  EXPECT_STREQ(message_text, "REPLAY KEPT");
  std::string name = base.substr(base.rfind('/') + 1);
  EXPECT_EQ(feature_list_folder(replays()), (std::vector<std::string>{name + "-0000.inp", name + "-0000.state"}));
  // The name: date, time, mode and seconds, joined by hyphens.
  EXPECT_EQ(name.size(), std::string("20261214-162541-mame").size());
  EXPECT_EQ(name.substr(8, 1) + name.substr(15), "--mame");
}

// A state saved during the boot holds the RAM test's last pattern in
// game_running until the start-up clears RAM and then takes its first frame
// interrupt: that clear ends no game, and the game played after it does.
TEST_F(Replay, AStateFromTheBootHasNoGameToEndUntilOneBegins) {
  keep_replays_option = 1;  // a game over keeps the replay at once
  main_board.ram[ram::game_running] = 0xFF;
  std::vector<uint8_t> image = feature_board_image(0x5570, 250);
  std::string path = folder.file("boot.state");
  ASSERT_TRUE(feature_write_file(path, image.data(), image.size()));
  ASSERT_EQ(state_load_file(path.c_str(), 0, nullptr), 1);
  ASSERT_NE(replay_base[0], 0);  // a recording begins from the loaded state
  std::string base = replay_base;
  frame(0xFF, 0xFF, false);
  frame(0xFF, 0xFF, false);
  frame(0xFF, 0);  // the start-up's clear, then its first interrupt
  frame(0xFF, 0);
  EXPECT_EQ(replay_game_started, 0);
  EXPECT_EQ(replay_awaiting_decision, 0);
  EXPECT_EQ(std::string(replay_base), base);
  EXPECT_EQ(feature_list_folder(replays()).size(), 2u);  // the .part and .state of the recording
  frame(0xFE, 0);
  frame(0xFF, 1);
  frame(0xFF, 0);
  EXPECT_STREQ(message_text, "REPLAY KEPT");
  std::string name = base.substr(base.rfind('/') + 1) + "-0000";
  EXPECT_EQ(feature_list_folder(replays()), (std::vector<std::string>{name + ".inp", name + ".state"}));
}

TEST_F(Replay, NothingIsRecordedWhereNoRecordingMayBegin) {
  struct Case {
    const char* what;
    void (*set)();
    bool records;
  } cases[] = {
      {"keep_replays off", [] { settings.keep_replays = 0; }, false},
      {"an input script", [] { replay_read_events("/dev/null", nullptr, 0); }, false},
      {"a script with --keep-replays",
       [] {
         replay_read_events("/dev/null", nullptr, 0);
         keep_replays_option = 1;
       },
       true},
      {"--record-inputs", [] { record_inputs_on = 1; }, false},
      {"a playback", [] { playback_on = 1; }, false},
      {"no interrupt taken yet", [] { irq_seen = 0; }, false},
      {"a game running", [] { main_board.ram[ram::game_running] = 1; }, false},
  };
  for (const Case& c : cases) {
    SetUp();
    c.set();
    frame(0xBF, main_board.ram[ram::game_running]);
    EXPECT_EQ(replay_base[0] != 0, c.records) << c.what;
    EXPECT_EQ(feature_list_folder(replays()).size(), c.records ? 2u : 0u) << c.what;
    TearDown();
  }
}

TEST_F(Replay, KeptNamesCarryTheWholeSeconds) {
  struct Case {
    uint64_t start, end;
    unsigned seconds;
  } cases[] = {{1000, 6366, 89}, {1000, 6367, 90}, {0, 58, 0}, {0, 59, 1}};
  platform_make_folder(replays().c_str());
  for (const Case& c : cases) {
    EXPECT_EQ(replay_seconds(c.start, c.end), c.seconds) << c.end;
    std::string base = replays() + "/r" + std::to_string(c.end);
    ASSERT_TRUE(feature_write_file(base + ".part", "lines", 5));
    ASSERT_TRUE(feature_write_file(base + ".state", "state", 5));
    std::snprintf(replay_base, sizeof replay_base, "%s", base.c_str());
    replay_start_frame = c.start;
    current_frame = c.end;
    replay_awaiting_decision = 1;
    replay_keep();
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%04u", c.seconds);
    EXPECT_EQ(feature_read_file(base + suffix + ".inp"), "lines") << c.end;
    EXPECT_EQ(feature_read_file(base + suffix + ".state"), "state") << c.end;
    EXPECT_STREQ(message_text, "REPLAY KEPT");
    EXPECT_EQ(replay_base[0], 0);
    EXPECT_EQ(replay_awaiting_decision, 0);
  }
}

// A rename that fails is said, and what was recorded stays under its recording names.
TEST_F(Replay, AKeepThatFailsSaysSoAndLosesNothing) {
  platform_make_folder(replays().c_str());
  std::string base = replays() + "/r";
  ASSERT_TRUE(feature_write_file(base + ".part", "lines", 5));
  ASSERT_TRUE(feature_write_file(base + ".state", "state", 5));
  platform_make_folder((base + "-0089.inp").c_str());  // the record cannot be renamed over a folder
  platform_make_folder((base + "-0089.inp/x").c_str());
  std::snprintf(replay_base, sizeof replay_base, "%s", base.c_str());
  replay_start_frame = 1000;
  current_frame = 6366;
  replay_keep();
  EXPECT_STREQ(message_text, "REPLAY NOT KEPT");
  EXPECT_EQ(feature_read_file(base + ".part"), "lines");
  EXPECT_EQ(feature_read_file(base + ".state"), "state");
  EXPECT_EQ(feature_read_file(base + "-0089.state"), "");
}

// A record whose lines did not all reach the disk would play another game: it is not kept.
TEST_F(Replay, ARecordThatWasNotWrittenWholeIsNotKept) {
  keep_replays_option = 1;
  frame(0xFE, 0);
  ASSERT_NE(record_file, nullptr);
  std::fclose(record_file);
  record_file = std::fopen("/dev/full", "w");  // every write fails: a full disk
  ASSERT_NE(record_file, nullptr);
  frame(0xFF, 1);
  frame(0xFF, 0);
  EXPECT_STREQ(message_text, "REPLAY NOT KEPT: DISK FULL");  // the write's own reason, not a guess
  EXPECT_EQ(record_file, nullptr);
  EXPECT_EQ(replay_base[0], 0);
  EXPECT_TRUE(feature_list_folder(replays()).empty());
}

TEST_F(Replay, PlaybackTakesTheReplaysModeAndGivesTheOverridesBack) {
  platform_make_folder(replays().c_str());
  std::string base = replays() + "/r";
  std::string lines = "# vostrelan replay (board mode)\n# from the state beside it, as the game began (frame 4)\n"
                      "6 system fe\n9 p1 f7\n# end 30\n";
  ASSERT_TRUE(feature_write_file(base + "-0001.inp", lines.data(), lines.size()));
  ASSERT_TRUE(feature_write_file(base + "-0001.state", "s", 1));
  dsw1_override = 0x12;
  std::snprintf(replay_to_play, sizeof replay_to_play, "%s-0001", base.c_str());
  ASSERT_EQ(replay_begin_playback(), 1);
  EXPECT_EQ(replay_to_play[0], 0);
  EXPECT_EQ(std::string(replay_state_path), base + "-0001.state");
  EXPECT_EQ(replay_playing(), 1);
  EXPECT_EQ(accuracy_override, 1);
  EXPECT_EQ(playback_end_frame, 30);
  EXPECT_EQ(input_event_count, 2);
  EXPECT_EQ(replay_begin_recording(nullptr, 5, 0x6000), 0);  // no recording during a playback
  input_event_next = input_event_count;
  main_board.system = 0xFE;
  replay_check_playback_end(30);
  EXPECT_EQ(playback_on, 1);
  EXPECT_EQ(hiscore_reinstall, 0);
  replay_check_playback_end(31);
  EXPECT_EQ(playback_on, 0);
  EXPECT_STREQ(message_text, "REPLAY OVER: YOUR GAME");
  EXPECT_EQ(hiscore_reinstall, 1);  // the high-score watch takes up the handed-over game this frame
  EXPECT_EQ(accuracy_override, -1);
  EXPECT_EQ(dsw1_override, 0x12);
  EXPECT_EQ(input_events, nullptr);
  EXPECT_EQ(logged_inputs[0], 0xFE);

  // Without an end line the last event ends it; without its state it plays from the power-on.
  lines = "# vostrelan replay (MAME mode)\n6 system fe\n9 p1 f7\n";
  ASSERT_TRUE(feature_write_file(base + "-0002.inp", lines.data(), lines.size()));
  std::snprintf(replay_to_play, sizeof replay_to_play, "%s-0002", base.c_str());
  ASSERT_EQ(replay_begin_playback(), 1);
  EXPECT_EQ(accuracy_override, 0);
  EXPECT_EQ(playback_end_frame, 9);
  EXPECT_EQ(replay_state_path[0], 0);
  replay_end_playback();
  EXPECT_EQ(accuracy_override, -1);

  // A shared file's end frame beyond any number: held, not overflowed.
  lines = "# end 123456789012345678901234567890\n6 system fe\n";
  ASSERT_TRUE(feature_write_file(base + "-0004.inp", lines.data(), lines.size()));
  std::snprintf(replay_to_play, sizeof replay_to_play, "%s-0004", base.c_str());
  ASSERT_EQ(replay_begin_playback(), 1);
  EXPECT_EQ(playback_end_frame, INT32_MAX);
  replay_end_playback();

  std::snprintf(replay_to_play, sizeof replay_to_play, "%s-0003", base.c_str());
  EXPECT_EQ(replay_begin_playback(), 0);
  EXPECT_STREQ(message_text, "NO SUCH REPLAY");
  EXPECT_EQ(playback_on, 0);
  EXPECT_EQ(accuracy_override, -1);

  // A line it cannot take: it would play another game, so it does not play.
  lines = "# vostrelan replay (board mode)\n9 p1 f7\n6 system fe\n";
  ASSERT_TRUE(feature_write_file(base + "-0005.inp", lines.data(), lines.size()));
  std::snprintf(replay_to_play, sizeof replay_to_play, "%s-0005", base.c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(replay_begin_playback(), 0);
  char shown[REPLAY_PATH_SIZE];
  message_path(shown, sizeof shown, base.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vostrelan: REPLAY REFUSED: LINE 3: FRAMES OUT OF ORDER: " + std::string(shown) +
                "-0005.inp:3: frame 6 comes after frame 9 of line 2: lines go in frame order\n");
  // The bar: what failed, then why, as the player without a console sees them.
  EXPECT_STREQ(message_text, "REPLAY REFUSED");
  EXPECT_STREQ(message_then, "LINE 3: FRAMES OUT OF ORDER");
  EXPECT_EQ(playback_on, 0);
  EXPECT_EQ(accuracy_override, -1);
  EXPECT_EQ(input_events, nullptr);
}

// A NUL byte is no line's end: the replay that holds one is refused at its line,
// shown on the bar as every refusal is; and a long comment is one line, no piece
// of it read as a comment of its own.
TEST_F(Replay, PlaybackReadsLinesWholeAndRefusesANulByte) {
  platform_make_folder(replays().c_str());
  std::string base = replays() + "/r-0001";
  std::string lines = "# vostrelan replay (MAME mode)\n6 system fe\n9 p1" + std::string(1, '\0') + " f7\n# end 30\n";
  ASSERT_TRUE(feature_write_file(base + ".inp", lines.data(), lines.size()));
  std::snprintf(replay_to_play, sizeof replay_to_play, "%s", base.c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(replay_begin_playback(), 0);
  char shown[REPLAY_PATH_SIZE];
  message_path(shown, sizeof shown, base.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "vostrelan: REPLAY REFUSED: LINE 3: A NUL BYTE: " +
                                                       std::string(shown) +
                                                       ".inp:3: a NUL byte at character 5 of the line\n");
  EXPECT_STREQ(message_text, "REPLAY REFUSED");
  EXPECT_STREQ(message_then, "LINE 3: A NUL BYTE");
  EXPECT_EQ(playback_on, 0);
  EXPECT_EQ(input_events, nullptr);

  // The comment's tail past the reader's width reads "# end 5": not an end line.
  lines = "# " + std::string(REPLAY_LINE_MAX - 2, 'x') + "# end 5\n6 system fe\n9 p1 f7\n";
  ASSERT_TRUE(feature_write_file(base + ".inp", lines.data(), lines.size()));
  std::snprintf(replay_to_play, sizeof replay_to_play, "%s", base.c_str());
  ASSERT_EQ(replay_begin_playback(), 1);
  EXPECT_EQ(playback_end_frame, 9);
  replay_end_playback();
}

}  // namespace

}  // namespace tests::replay_test
