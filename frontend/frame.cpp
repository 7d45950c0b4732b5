#include "frontend/frame.h"

#include <SDL.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "board/m6809.h"
#include "board/sound.h"
#include "board/timing.h"
#include "features/avi_recorder.h"
#include "features/hiscore.h"
#include "features/menu.h"
#include "features/panel.h"
#include "features/practice.h"
#include "features/replay.h"
#include "features/replay_events.h"
#include "features/replaylist.h"
#include "features/state_files.h"
#include "frontend/events.h"
#include "frontend/update_hooks.h"
#include "services/audio.h"
#include "services/input.h"
#include "services/message.h"
#include "services/pace.h"
#include "services/pictures.h"
#include "services/present.h"
#include "services/run_state.h"
#include "services/settings.h"

namespace {

// The --menu frame: the menu opens, the scripted keys go to it one by one, and
// the settings they changed are written.
void run_menu_keys() {
  replaylist_refresh();
  menu_open_pause();
  if (menu_keys) {
    char keys[512];
    std::snprintf(keys, sizeof keys, "%s", menu_keys);
    char* rest = nullptr;
    for (char* name = strtok_r(keys, ",", &rest); name; name = strtok_r(nullptr, ",", &rest)) {
      SDL_Event event;
      std::memset(&event, 0, sizeof event);
      event.type = SDL_KEYDOWN;
      event.key.keysym.scancode = SDL_GetScancodeFromName(name);
      menu_apply_action(&event);
    }
  }
  menu_write_settings();
}

// While an area is prepared practice shows the board's picture now and then,
// with the message bar over it.
void show_board_picture() { picture_show(frame_compose_picture(0)); }

// While paused the board's time stands still; events and the picture go on.
// The picture is kept for the wait: what happens during it (a menu's action, a
// state saved) must not be able to change it under the menu.
void wait_while_paused() {
  if ((paused || menu_shown) && board_picture != &frame_buffer) {
    frame_buffer = *board_picture;
    board_picture = &frame_buffer;
  }
  while ((paused || menu_shown) && !quit_requested && !reset_requested && !load_requested) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 50)) frame_handle_event(&event);
    frame_poll_updater();
    picture_show(frame_compose_picture(menu_shown));
    pace_deadline = 0;
  }
}

// A fault of the sound program stops only the sound CPU (until the next board
// start or state load): the player is told once, and the run goes on silent.
void report_sound_fault() {
  static int shown = 0;
  if (!sound_cpu_faulted()) {
    shown = 0;
    return;
  }
  if (shown) return;
  shown = 1;
  char text[MESSAGE_SIZE];
  app_sound_fault_text(text, sizeof text, z80_fault_pc);
  frame_show_message(text);
}

}  // namespace

void frame_hand_down_hooks() {
  practice_show_picture = show_board_picture;
  present_draw_margins = panel_draw_sides;
  present_title_recording = avi_title_recording;
}

// The picture to show: the board's own, the menu drawn over a copy of it when
// it is up, and the message bar over a copy of that while a message lasts. The
// board's picture stays as it was, so the wait can draw from it again.
const FramePicture* frame_compose_picture(int with_menu) {
  const FramePicture* picture = board_picture;
  if (with_menu) {
    std::memcpy(&menu_picture, board_picture, sizeof menu_picture);
    menu_draw(&menu_picture, &settings);
    picture = &menu_picture;
  }
  if (const char* message = message_showing()) {
    std::memcpy(&banner_picture, picture, sizeof banner_picture);
    menu_draw_banner(&banner_picture, message);
    picture = &banner_picture;
  }
  return picture;
}

void frame_on_irq(uint16_t pc, uint64_t cycle) {
  last_irq_frame = current_frame;
  irq_count++;
  irq_seen = 1;
}

void app_fault_text(char* out, size_t size, const char* message, uint16_t pc) {
  std::snprintf(out, size, "%s at %04X (bank %u)", message, pc, static_cast<unsigned>(main_board.rom_bank));
}

void app_sound_fault_text(char* out, size_t size, uint16_t pc) {
  std::snprintf(out, size, "SOUND STOPPED: FAULT AT %04X", static_cast<unsigned>(pc));
}

int app_report_fault(const char* message, uint16_t pc) {
  char where[192], text[256];
  app_fault_text(where, sizeof where, message, pc);
  std::snprintf(text, sizeof text, "The program went where the translation has no code:\n%s", where);
  std::fprintf(stderr, "vostrelan: %s\n", text);
  return app_message_box(SDL_MESSAGEBOX_ERROR, text, main_window);
}

int app_message_box(uint32_t flags, const char* text, SDL_Window* parent) {
  // SDL's dummy and offscreen drivers run without a display, as scripted and
  // headless runs do: nobody is there to close a box, and Windows would show
  // it anyway and wait for ever.
  // Before SDL starts (or after it ended) the driver asked for is the one a run would take.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) return -1;
  return SDL_ShowSimpleMessageBox(flags, APP_TITLE, text, parent);
}

void app_on_sound_latch(BoardState* board, uint8_t value) { sound_latch_write(m6809.cycles * 2, value); }

void app_on_control_latch(BoardState* board, int line, int bit, uint8_t latch) {
  if (line == 1) sound_set_reset_line(m6809.cycles * 2, bit);
}

void app_on_sound_block(const int16_t* samples, uint32_t count) {
  if (practice_area >= 0) return;
  audio_push_samples(samples, count);
  avi_push_samples(samples, count);
}

void frame_log_inputs(uint64_t frame) {
  static const char* const names[3] = {"system", "p1", "p2"};
  const uint8_t bytes[3] = {main_board.system, main_board.p1, main_board.p2};
  for (int k = 0; k < 3; k++) {
    if (bytes[k] == logged_inputs[k]) continue;
    replay_write_input_line(frame, names[k], bytes[k]);
    logged_inputs[k] = bytes[k];
  }
}

void frame_run(uint64_t frame) {
  current_frame = frame;
  panel_update_stats(frame);
  if (frames_option >= 0 && frame >= static_cast<uint64_t>(frames_option)) quit_requested = 1;
  sound_sync(frame * Z80_CYCLES_PER_FRAME + Z80_VBLANK_CYCLE);
  report_sound_fault();
  if (practice_area >= 0) {  // unpaced and unheard until the area is reached
    practice_prepare_frame(frame);
    return;
  }
  if (audio_on) audio_update(speed_factor);
  board_picture = video_frame_picture();
  avi_add_frame(board_picture);  // preparation frames have returned above: they are not recorded
  int menu_keys_frame = menu_frame >= 0 && static_cast<int32_t>(static_cast<uint32_t>(frame)) == menu_frame;
  if (menu_keys_frame) run_menu_keys();
  picture_show(frame_compose_picture(menu_keys_frame || menu_shown));
  SDL_Event event;
  while (SDL_PollEvent(&event)) frame_handle_event(&event);
  wait_while_paused();
  frame_poll_updater();
  if (quit_requested || reset_requested) {
    paused = 0;
    menu_shown = 0;
    audio_pause(0);
    present_update_title();
    m6809_stop_after_frame();
  }
  replay_sync_logged_inputs();
  replay_check_playback_end(frame);
  if (input_events) {
    replay_apply_events(frame);
  } else {
    input_read_live();
  }
  replay_frame_rules(frame);
  // A played replay's RAM follows its start state and its own lines alone, as
  // does a script's, unless --high-scores asks for the table.
  if (settings.keep_high_scores && (!input_events || high_scores_option)) {
    if (hiscore_reinstall) hiscore_after_state_load(main_board.ram, frame, replay_log_ram_write);
    hiscore_frame(main_board.ram, frame, replay_log_ram_write);  // into the record: a replay installs the same table
  }
  hiscore_reinstall = 0;
  frame_log_inputs(frame);
  pace_frame();
  state_serve_save_request(frame);
  if (practice_request >= 0)
    practice_serve_request();  // a load that works does not come back
  else
    state_serve_load_request();
}
