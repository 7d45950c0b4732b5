// Practice in process: the request (a kept state loads at once, else the board
// is prepared), the preparation's schedule, its quit, and the area reached:
// the practice state saved at the next safe point and a replay begun from it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "board/m6809.h"
#include "board/savestate.h"
#include "board/timing.h"
#include "features/practice.h"
#include "features/replay.h"
#include "features/state_files.h"
#include "frontend/app.h"
#include "frontend/frame.h"
#include "ram_map.h"
#include "services/message.h"
#include "services/pace.h"
#include "services/pictures.h"
#include "services/run_state.h"
#include "services/settings.h"
#include "tests/support/feature_board.h"
#include "tests/support/sdl_window.h"

namespace {

class Practice : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_hand_down_hooks();
    feature_board_start(folder, ACCURACY_MAME);
  }
  void TearDown() override {
    feature_board_start(folder, ACCURACY_MAME);
    app_close_window();
  }
  TempFolder folder{"vf-practice"};
};

TEST_F(Practice, StateNamesCarryTheAreaTheModeAndTheDipSwitches) {
  struct Case {
    int32_t accuracy;
    uint8_t dsw1, dsw2;
    int area;
    const char* name;
  } cases[] = {
      {ACCURACY_MAME, 0xDF, 0xFB, 2, "states/practice-3-mame-dffb.state"},
      {ACCURACY_MAME, 0x5F, 0xFB, 2, "states/practice-3-mame-5ffb.state"},
      {ACCURACY_BOARD, 0x05, 0x0A, 5, "states/practice-6-board-050a.state"},
  };
  for (const Case& c : cases) {
    main_board.accuracy = c.accuracy;
    main_board.dsw1 = c.dsw1;
    main_board.dsw2 = c.dsw2;
    char path[STATE_PATH_SIZE];
    practice_state_path(path, sizeof path, c.area);
    EXPECT_EQ(std::string(path), folder.file(c.name));
  }
}

TEST_F(Practice, AFirstRequestPreparesASecondLoadsTheKeptState) {
  practice_request = 2;
  menu_frame = 40;
  playback_on = 1;  // a playback ends first
  practice_serve_request();
  EXPECT_STREQ(message_text, "PREPARING AREA 3");
  EXPECT_EQ(practice_area, 2);
  EXPECT_EQ(practice_request, -1);
  EXPECT_EQ(menu_frame, -1);
  EXPECT_EQ(reset_requested, 1);
  EXPECT_EQ(playback_on, 0);

  // A kept state that is refused is prepared again.
  state_make_folder();
  char path[STATE_PATH_SIZE];
  practice_state_path(path, sizeof path, 2);
  ASSERT_TRUE(feature_write_file(path, "damaged", 7));
  feature_board_start(folder, ACCURACY_MAME);
  practice_request = 2;
  practice_serve_request();
  EXPECT_EQ(practice_area, 2);
  EXPECT_EQ(reset_requested, 1);

  main_board.ram[ram::area] = 2;
  std::vector<uint8_t> image = feature_board_image(0x6200, 1500);
  ASSERT_TRUE(feature_write_file(path, image.data(), image.size()));
  feature_board_start(folder, ACCURACY_MAME);
  practice_request = 2;
  practice_serve_request();
  EXPECT_STREQ(message_text, "PRACTICE: AREA 3");
  EXPECT_EQ(practice_area, -1);
  EXPECT_EQ(reset_requested, 0);
  EXPECT_EQ(main_board.ram[ram::area], 2);
  EXPECT_EQ(current_frame, 1499u);
  EXPECT_NE(replay_base[0], 0);  // play goes on recorded from the practice state
}

TEST_F(Practice, PreparationPutsInACoinAndStartThenTheArea) {
  practice_area = 4;
  struct Case {
    uint64_t frame;
    uint8_t system;
  } cases[] = {{1299, 0xFF}, {1300, 0xBF}, {1305, 0xBF}, {1306, 0xFF},
               {1399, 0xFF}, {1400, 0xFE}, {1405, 0xFE}, {1406, 0xFF}};
  for (const Case& c : cases) {
    main_board.system = main_board.p1 = main_board.p2 = 0x00;
    practice_prepare_frame(c.frame);
    EXPECT_EQ(main_board.system, c.system) << c.frame;
    EXPECT_EQ(main_board.p1, 0xFF) << c.frame;
    EXPECT_EQ(main_board.p2, 0xFF) << c.frame;
  }
  main_board.ram[ram::area] = 0;
  practice_prepare_frame(1409);
  EXPECT_EQ(main_board.ram[ram::area], 0);
  ASSERT_TRUE(test_open_main_window(256, 224));
  frame_show_message("PREPARING AREA 5");
  practice_prepare_frame(1410);  // also a picture frame, with the message bar over a copy
  EXPECT_EQ(main_board.ram[ram::area], 4);
  EXPECT_EQ(shown_picture.pixels[214][60], 0x203070u);
  EXPECT_NE(board_picture->pixels[214][60], 0x203070u);
  // The area is reached only once the program plays it after the write.
  main_board.ram[ram::area_phase] = 0;
  practice_prepare_frame(1411);
  EXPECT_EQ(practice_area, 4);
  main_board.ram[ram::area_phase] = 1;
  main_board.ram[ram::area] = 3;
  practice_prepare_frame(1412);
  EXPECT_EQ(practice_area, 4);

  main_board.ram[ram::area] = 4;
  main_board.ram[0x0300] = 0x77;
  pace_deadline = 1234;
  practice_prepare_frame(1413);
  EXPECT_EQ(practice_area, -1);
  EXPECT_EQ(pace_deadline, 0u);
  EXPECT_STREQ(message_text, "PRACTICE: AREA 5");
  EXPECT_EQ(save_at_safe_point, 1);
  // The runtime's safe point: the state is saved without a message of its own, and a replay begins from it.
  M6809Snapshot snapshot;
  m6809_state_save(&snapshot);
  snapshot.frame = 1414;
  m6809_state_load(&snapshot);
  frame_on_safe_point(0x6456);
  EXPECT_STREQ(message_text, "PRACTICE: AREA 5");
  std::string state = feature_read_file(folder.file("states/practice-5-mame-dffb.state"));
  ASSERT_EQ(state.size(), savestate_size());
  EXPECT_EQ(static_cast<uint8_t>(state[SAVESTATE_BOARD_OFFSET + 0x0300]), 0x77);
  EXPECT_EQ(state_pending_path, nullptr);
  EXPECT_EQ(practice_save, 0);
  ASSERT_NE(replay_base[0], 0);
  EXPECT_EQ(feature_read_file(std::string(replay_base) + ".state"), state);
  std::fflush(record_file);
  EXPECT_EQ(feature_read_file(std::string(replay_base) + ".part"),
            "# vostrelan replay (MAME mode)\n# from a loaded state beside it (frame 1414)\n");
}

// While preparing only a quit is taken, at the frames that show a picture.
TEST_F(Practice, OnlyAQuitEndsThePreparation) {
  ASSERT_TRUE(test_open_main_window(256, 224));
  practice_area = 1;
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_F5;  // the save key
  SDL_PushEvent(&key);
  practice_prepare_frame(60);
  EXPECT_EQ(save_requested, 0);
  EXPECT_EQ(practice_area, 1);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  practice_prepare_frame(61);  // not a picture frame: the event waits
  EXPECT_EQ(quit_requested, 0);
  practice_prepare_frame(90);
  EXPECT_EQ(quit_requested, 1);
  EXPECT_EQ(practice_area, -1);
}

}  // namespace
