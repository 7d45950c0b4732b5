// Loading a state file into the board: the refusals with their messages (and
// that a refused file changes nothing), and what a load that works resets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/savestate.h"
#include "board/timing.h"
#include "features/hiscore.h"
#include "features/replay.h"
#include "features/replay_events.h"
#include "features/state_files.h"
#include "services/message.h"
#include "services/run_state.h"
#include "services/settings.h"
#include "tests/support/feature_board.h"

namespace tests::state_load_test {

namespace {

class StateLoad : public ::testing::Test {
 protected:
  void SetUp() override { feature_board_start(folder, ACCURACY_MAME); }
  void TearDown() override { feature_board_start(folder, ACCURACY_MAME); }  // closes a recording in the folder

  // A script of events at these frames (p1 takes the frame's low byte).
  void load_script(const std::vector<int>& frames) {
    std::string text;
    for (int f : frames) text += std::to_string(f) + " p1 " + std::to_string(f % 10) + "\n";
    ASSERT_TRUE(feature_write_file(folder.file("script.inp"), text.data(), text.size()));
    replay_clear_events();
    ASSERT_EQ(replay_read_events(folder.file("script.inp").c_str(), nullptr, 0), 1);
  }

  TempFolder folder{"vf-state-load"};
};

TEST_F(StateLoad, RefusedFilesShowWhyAndChangeNothing) {
  feature_board_start(folder, ACCURACY_BOARD);
  std::vector<uint8_t> board_image = feature_board_image(0x6100, 40);
  feature_board_start(folder, ACCURACY_MAME);
  std::vector<uint8_t> image = feature_board_image(0x6100, 40);
  std::vector<uint8_t> longer = image, shorter = image;
  longer.push_back(0);
  shorter.pop_back();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;  // empty: no file at all
    int slot;
    int32_t board_accuracy;
    const char* message;
    const char* why;  // what the stderr line adds after the message (PATH: the file's)
    const char* asked = nullptr;  // the message a load that works would show (a replay's)
  } cases[] = {
      {"missing slot", {}, 3, ACCURACY_MAME, "NO STATE IN SLOT 3", ""},
      {"missing file", {}, 0, ACCURACY_MAME, "NO STATE FILE", ": PATH: No such file or directory"},
      {"one byte longer", longer, 0, ACCURACY_MAME, "A DAMAGED STATE", ""},
      {"one byte shorter", shorter, 2, ACCURACY_MAME, "A DAMAGED STATE", ""},
      {"a replay's state cut short", shorter, 0, ACCURACY_MAME, "A DAMAGED STATE", "", "REPLAY"},
      {"under 64 bytes", std::vector<uint8_t>(image.begin(), image.begin() + 63), 0, ACCURACY_MAME,
       "NOT A SAVE STATE", ""},
      {"board mode into mame", board_image, 0, ACCURACY_MAME, "A STATE FROM BOARD MODE",
       ": load it with --accuracy board"},
      {"mame mode into board", image, 0, ACCURACY_BOARD, "A STATE FROM MAME MODE", ": load it with --accuracy mame"},
  };
  for (const Case& c : cases) {
    feature_board_start(folder, c.board_accuracy);
    std::string path = folder.file("x.state");
    std::remove(path.c_str());
    if (!c.bytes.empty()) {
      ASSERT_TRUE(feature_write_file(path, c.bytes.data(), c.bytes.size()));
    }
    load_script({10, 50, 60});
    input_event_next = 1;
    current_frame = last_irq_frame = 77;
    lag_window[5] = 1;
    main_board.ram[0x0100] = 0x99;
    uint8_t* kept_image = loaded_state_image;
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_load_file(path.c_str(), c.slot, c.asked), 0) << c.what;
    std::string why = c.why;
    char shown[1000];
    message_path(shown, sizeof shown, path.c_str());  // with the system's separator
    if (size_t at = why.find("PATH"); at != std::string::npos) why.replace(at, 4, shown);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vostrelan: " + std::string(c.message) + why + "\n")
        << c.what;
    EXPECT_STREQ(message_text, c.message) << c.what;
    EXPECT_EQ(current_frame, 77u) << c.what;
    EXPECT_EQ(last_irq_frame, 77u) << c.what;
    EXPECT_EQ(lag_window[5], 1) << c.what;
    EXPECT_EQ(input_event_next, 1) << c.what;
    EXPECT_EQ(irq_seen, 0) << c.what;
    EXPECT_EQ(hiscore_reinstall, 0) << c.what;
    EXPECT_EQ(main_board.ram[0x0100], 0x99) << c.what;
    EXPECT_EQ(loaded_state_image, kept_image) << c.what;
    EXPECT_TRUE(feature_list_folder(folder.file("replays")).empty()) << c.what;
  }
}

TEST_F(StateLoad, ALoadGoesOnFromTheStatesFrame) {
  main_board.ram[0x0100] = 0x42;
  std::vector<uint8_t> image = feature_board_image(0x6123, 50);
  state_make_folder();
  char slot_path[STATE_PATH_SIZE];
  state_slot_path(slot_path, sizeof slot_path, 2);
  EXPECT_EQ(std::string(slot_path), folder.file("states/vostrelan-2-mame.state"));
  ASSERT_TRUE(feature_write_file(slot_path, image.data(), image.size()));
  struct Case {
    int slot;
    const char* message;
    const char* shown;
  } cases[] = {
      {2, nullptr, "STATE 2 LOADED"},
      {0, nullptr, "STATE LOADED"},
      {0, "REPLAY", "REPLAY"},
  };
  for (const Case& c : cases) {
    feature_board_start(folder, ACCURACY_MAME);
    // The events before the state's frame are its past; the first at frame 50 or later is next.
    load_script({10, 49, 50, 60});
    lag_window[7] = 1;
    // Work waiting for the safe point goes with the runtime's callback, which the load drops.
    save_at_safe_point = replay_start_at_safe_point = practice_save = 1;
    state_pending_path = "pending.state";
    ASSERT_EQ(state_load_file(slot_path, c.slot, c.message), 1) << c.shown;
    EXPECT_EQ(save_at_safe_point, 0);
    EXPECT_EQ(replay_start_at_safe_point, 0);
    EXPECT_EQ(practice_save, 0);
    EXPECT_EQ(state_pending_path, nullptr);
    EXPECT_STREQ(message_text, c.shown);
    EXPECT_EQ(current_frame, 49u);
    EXPECT_EQ(last_irq_frame, 49u);
    EXPECT_EQ(lag_window[7], 0);
    EXPECT_EQ(input_event_next, 2);
    EXPECT_EQ(irq_seen, 1);
    EXPECT_EQ(hiscore_reinstall, 1);
    EXPECT_EQ(main_board.ram[0x0100], 0x42);
    ASSERT_NE(loaded_state_image, nullptr);
    EXPECT_EQ(std::memcmp(loaded_state_image, image.data(), image.size()), 0);
  }
  // Without a script, a replay begins from the loaded state: a copy of its file beside the record.
  feature_board_start(folder, ACCURACY_MAME);
  ASSERT_EQ(state_load_file(slot_path, 2, nullptr), 1);
  EXPECT_EQ(input_event_next, 0);
  ASSERT_NE(replay_base[0], 0);
  std::string base = replay_base;
  EXPECT_EQ(feature_read_file(base + ".state"), std::string(image.begin(), image.end()));
  std::fflush(record_file);
  EXPECT_EQ(feature_read_file(base + ".part"),
            "# vostrelan replay (MAME mode)\n# from a loaded state beside it (frame 50)\n");
  EXPECT_EQ(sync_logged_inputs, 1);
  EXPECT_EQ(replay_start_frame, 50u);
}

// The load key's request: the current slot of the current mode, and a playback ends first.
TEST_F(StateLoad, LoadRequestTakesTheCurrentSlot) {
  settings.state_slot = 5;
  load_requested = 1;
  menu_frame = 12;
  playback_on = 1;
  accuracy_override = 1;
  saved_accuracy_override = -1;
  state_serve_load_request();
  EXPECT_EQ(load_requested, 0);
  EXPECT_EQ(menu_frame, -1);
  EXPECT_EQ(playback_on, 0);
  EXPECT_EQ(accuracy_override, -1);
  EXPECT_STREQ(message_text, "NO STATE IN SLOT 5");
}

}  // namespace

}  // namespace tests::state_load_test
