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
  if (frame >= PRACTICE_COIN_FRAME && frame < PRACTICE_COIN_FRAME + HELD_FRAMES) main_board.system = SYSTEM_COIN1_HELD;
  if (frame >= PRACTICE_START_FRAME && frame < PRACTICE_START_FRAME + HELD_FRAMES)
    main_board.system = SYSTEM_START1_HELD;
  uint8_t area = static_cast<uint8_t>(practice_area);
  if (frame == PRACTICE_AREA_FRAME) main_board.ram[ram::area] = area;
  if (frame % PRACTICE_PICTURE_EVERY == 0) {
    take_events();
    board_picture = video_frame_picture();
    if (practice_show_picture) practice_show_picture();
  }
  if (quit_requested) {
    practice_area = -1;
    m6809_stop_after_frame();
    return;
  }
  if (frame > PRACTICE_AREA_FRAME && main_board.ram[ram::area_phase] == 1 && main_board.ram[ram::area] == area)
    area_reached();
}
