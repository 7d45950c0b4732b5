// Practice in process: the request (a kept state loads at once, else the board
// is prepared), the preparation's schedule, its quit and its bound, and the
// area reached: the practice state saved at the next safe point and a replay
// begun from it.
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

namespace tests::practice_test {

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

// A game in its play step, in an area (area_phase 2, as the opening leaves it).
void play_in_area(uint8_t area) {
  uint8_t* ram = main_board.ram;
  ram[ram::game_mode] = 2;
  ram[ram::flow_step_1] = ram[ram::flow_step_2] = 1;
  ram[ram::flow_step_3] = 3;
  ram[ram::flow_step_4] = 2;
  ram[ram::area_phase] = 2;
  ram[ram::area] = area;
}

TEST_F(Practice, PreparationPutsInCoinsAndStartThenHandsOnTheArea) {
  practice_area = 4;
  // A further coin only while the coins have made no credit (a coinage of
  // two, three or four coins a credit), four at the most.
  struct Case {
    uint64_t frame;
    uint8_t credits;
    uint8_t system;
  } cases[] = {{1299, 0, 0xFF}, {1300, 0, 0xBF}, {1305, 1, 0xBF}, {1306, 0, 0xFF}, {1320, 0, 0xBF},
               {1320, 1, 0xFF},  {1365, 0, 0xBF}, {1366, 0, 0xFF}, {1380, 0, 0xFF}, {1399, 0, 0xFF},
               {1400, 1, 0xFE},  {1405, 1, 0xFE}, {1406, 1, 0xFF}};
  for (const Case& c : cases) {
    main_board.system = main_board.p1 = main_board.p2 = 0x00;
    main_board.ram[ram::credits + 1] = c.credits;
    practice_prepare_frame(c.frame);
    EXPECT_EQ(main_board.system, c.system) << c.frame;
    EXPECT_EQ(main_board.p1, 0xFF) << c.frame;
    EXPECT_EQ(main_board.p2, 0xFF) << c.frame;
  }
  // Until an area is played the game's start and its opening run untouched
  // (the opening clears the area byte after the game has begun).
  struct NotPlayed {
    uint8_t game_mode, flow_step_1, flow_step_2, area_phase;
    const char* what;
  } not_played[] = {
      {1, 1, 1, 2, "attract mode"},
      {2, 1, 0, 0, "the opening's first stage"},
      {2, 1, 0, 1, "the opening's second stage"},
      {2, 1, 1, 0, "play before the opening"},
      {2, 2, 1, 2, "the continue offer"},
  };
  for (const NotPlayed& c : not_played) {
    play_in_area(0);
    main_board.ram[ram::game_mode] = c.game_mode;
    main_board.ram[ram::flow_step_1] = c.flow_step_1;
    main_board.ram[ram::flow_step_2] = c.flow_step_2;
    main_board.ram[ram::area_phase] = c.area_phase;
    practice_prepare_frame(1500);
    EXPECT_EQ(main_board.ram[ram::area], 0) << c.what;
    EXPECT_EQ(main_board.ram[ram::flow_step_2], c.flow_step_2) << c.what;
    EXPECT_EQ(practice_area, 4) << c.what;
  }
  // The first area's play: the wanted area goes to the area-start step, as the
  // program's own area advance hands on the next area.
  play_in_area(0);
  practice_prepare_frame(2534);
  EXPECT_EQ(main_board.ram[ram::area], 4);
  EXPECT_EQ(main_board.ram[ram::flow_step_2], 0);
  EXPECT_EQ(main_board.ram[ram::flow_step_3], 0);
  EXPECT_EQ(main_board.ram[ram::flow_step_4], 0);
  EXPECT_EQ(practice_area, 4);
  EXPECT_EQ(save_at_safe_point, 0);
  // Its start steps run (a picture frame, with the message bar over a copy).
  ASSERT_TRUE(test_open_main_window(256, 224));
  frame_show_message("PREPARING AREA 5");
  main_board.ram[ram::flow_step_3] = 1;
  practice_prepare_frame(2550);
  EXPECT_EQ(practice_area, 4);
  EXPECT_EQ(main_board.ram[ram::flow_step_3], 1);
  EXPECT_EQ(shown_picture.pixels[214][60], 0x203070u);
  EXPECT_NE(board_picture->pixels[214][60], 0x203070u);

  // Its play: the area is reached.
  play_in_area(4);
  main_board.ram[0x0300] = 0x77;
  pace_deadline = 1234;
  practice_prepare_frame(2881);
  EXPECT_EQ(practice_area, -1);
  EXPECT_EQ(main_board.ram[ram::flow_step_2], 1);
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
TEST_F(Practice, OnlyAQuitIsTakenWhilePreparing) {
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

// A board whose game never plays the area (here it never leaves attract mode)
// does not keep the preparation running for ever: it gives up, and the board
// starts again as a reset starts it; the program goes on.
TEST_F(Practice, APreparationThatNeverReachesItsAreaGivesUp) {
  practice_area = 2;
  main_board.ram[ram::game_mode] = 1;
  practice_prepare_frame(PRACTICE_GIVE_UP_FRAME - 1);
  EXPECT_EQ(practice_area, 2);
  EXPECT_EQ(reset_requested, 0);
  practice_prepare_frame(PRACTICE_GIVE_UP_FRAME);
  EXPECT_EQ(practice_area, -1);
  EXPECT_EQ(quit_requested, 0);
  EXPECT_EQ(reset_requested, 1);
  EXPECT_STREQ(message_text, "PRACTICE: AREA 3 NOT REACHED");
  EXPECT_EQ(save_at_safe_point, 0);
}

}  // namespace

}  // namespace tests::practice_test
