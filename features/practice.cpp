#include "features/practice.h"

#include <SDL.h>

#include <cstdio>

#include "board/board.h"
#include "board/m6809.h"
#include "board/video.h"
#include "features/replay.h"
#include "features/state_files.h"
#include "platform/platform.h"
#include "ram_map.h"
#include "services/input.h"
#include "services/message.h"
#include "services/pace.h"
#include "services/pictures.h"
#include "services/run_state.h"

void (*practice_show_picture)() = nullptr;

int32_t practice_request = -1;
int32_t practice_area = -1;

namespace {

constexpr uint8_t SYSTEM_COIN1_HELD = 0xBF;
constexpr uint8_t SYSTEM_START1_HELD = 0xFE;
constexpr uint64_t HELD_FRAMES = 6;
constexpr uint8_t GAME_MODE_GAME = 2;
constexpr uint8_t FLOW_1_GAME = 1;  // flow_step_1 while a game is played (before any continue or game over)
constexpr uint8_t FLOW_2_PLAY = 1;  // flow_step_2 while an area is played

// The first coin is held its six frames whatever it makes; each further one
// only while no credit shows, so a coinage of one coin a credit gets one coin.
bool coin_held(uint64_t frame) {
  if (frame < PRACTICE_COIN_FRAME) return false;
  const uint64_t since = frame - PRACTICE_COIN_FRAME;
  if (since >= PRACTICE_COIN_EVERY * PRACTICE_COINS_AT_MOST || since % PRACTICE_COIN_EVERY >= HELD_FRAMES) return false;
  return since < PRACTICE_COIN_EVERY || (main_board.ram[ram::credits] | main_board.ram[ram::credits + 1]) == 0;
}

void end_preparation() {
  practice_area = -1;
  m6809_stop_after_frame();
}

// Only a quit counts while an area is prepared; every other event is dropped.
void take_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event))
    if (event.type == SDL_QUIT) quit_requested = 1;
}

void area_reached() {
  state_make_folder();
  practice_state_path(practice_path, sizeof practice_path, practice_area);
  state_pending_path = practice_path;
  practice_save = 1;
  save_at_safe_point = 1;
  m6809_request_safe_point(frame_on_safe_point);
  char text[MESSAGE_SIZE];
  std::snprintf(text, sizeof text, "PRACTICE: AREA %d", practice_area + 1);
  frame_show_message(text);
  practice_area = -1;
  pace_deadline = 0;
  input_read_live();
}

}  // namespace

// An area is played after the opening scene. The area byte alone cannot say
// when: the game's start and the opening's first stage each clear it, and
// area_phase is 1 only while the opening's second stage runs (the opening
// leaves 2 for the rest of the first loop), so the play step is what counts.
int practice_area_played(const uint8_t* ram) {
  return ram[ram::game_mode] == GAME_MODE_GAME && ram[ram::flow_step_1] == FLOW_1_GAME &&
         ram[ram::flow_step_2] == FLOW_2_PLAY && ram[ram::area_phase] != 0;
}

// What the program's own area advance does: the area byte, then the three
// lower flow levels back to the area-start step, which sets the area up
// (view, objects, time, targets) and begins its play.
void practice_hand_on_area(uint8_t* ram, uint64_t frame, uint8_t area, PracticeRamLogger logger) {
  static const uint16_t flow_steps[] = {ram::flow_step_2, ram::flow_step_3, ram::flow_step_4};
  ram[ram::area] = area;
  if (logger) logger(frame, ram::area, area);
  for (uint16_t address : flow_steps) {
    ram[address] = 0;
    if (logger) logger(frame, address, 0);
  }
}

void practice_serve_request() {
  if (practice_request < 0) return;
  int area = practice_request;
  replay_end_playback();
  practice_request = -1;
  menu_frame = -1;
  char path[STATE_PATH_SIZE];
  practice_state_path(path, sizeof path, area);
  char text[MESSAGE_SIZE];
  std::snprintf(text, sizeof text, "PRACTICE: AREA %d", area + 1);
  // In a running board a load that works does not come back.
  if (platform_file_exists(path) && state_load_file(path, 0, text)) return;
  std::snprintf(text, sizeof text, "PREPARING AREA %d", area + 1);
  frame_show_message(text);
  practice_area = area;
  reset_requested = 1;
  m6809_stop_after_frame();
}

void practice_prepare_frame(uint64_t frame) {
  main_board.system = main_board.p1 = main_board.p2 = 0xFF;
  if (coin_held(frame)) main_board.system = SYSTEM_COIN1_HELD;
  if (frame >= PRACTICE_START_FRAME && frame < PRACTICE_START_FRAME + HELD_FRAMES)
    main_board.system = SYSTEM_START1_HELD;
  uint8_t area = static_cast<uint8_t>(practice_area);
  if (frame % PRACTICE_PICTURE_EVERY == 0) {
    take_events();
    board_picture = video_frame_picture();
    if (practice_show_picture) practice_show_picture();
  }
  if (quit_requested) {
    end_preparation();
    return;
  }
  if (practice_area_played(main_board.ram)) {
    if (main_board.ram[ram::area] == area) {
      area_reached();
      return;
    }
    practice_hand_on_area(main_board.ram, frame, area, nullptr);
  }
  if (frame >= PRACTICE_GIVE_UP_FRAME) {
    // The player who asked for the area is left with a board that runs: it
    // starts again as a reset starts it, and the bar says why.
    char text[MESSAGE_SIZE];
    std::snprintf(text, sizeof text, "PRACTICE: AREA %d NOT REACHED", practice_area + 1);
    frame_show_message(text);
    reset_requested = 1;
    pace_deadline = 0;
    end_preparation();
  }
}
