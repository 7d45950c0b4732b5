#include "features/state_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/m6809.h"
#include "board/savestate.h"
#include "board/timing.h"
#include "features/hiscore.h"
#include "features/menu.h"
#include "features/replay.h"
#include "features/replay_events.h"
#include "platform/platform.h"
#include "services/message.h"
#include "services/outputs.h"
#include "services/run_state.h"
#include "services/settings.h"

int32_t save_at_safe_point = 0;
int32_t replay_start_at_safe_point = 0;
const char* state_pending_path = nullptr;
int32_t practice_save = 0;
char practice_path[STATE_PATH_SIZE];
uint8_t* loaded_state_image = nullptr;

namespace {

// Room for any path handed in (the drop window's copies run longer than a state's) and ".tmp".
constexpr size_t TEMP_PATH_SIZE = 2 * STATE_PATH_SIZE;

// The frame number the main CPU's runtime stands at.
uint64_t runtime_frame() {
  M6809Snapshot snapshot;
  m6809_state_save(&snapshot);
  return snapshot.frame;
}

// The first event at or after frame: the events before a loaded state are its past.
int32_t first_event_from(uint64_t frame) {
  int32_t k = 0;
  while (k < input_event_count && (input_events[k].frame < 0 || static_cast<uint64_t>(input_events[k].frame) < frame))
    k++;
  return k;
}

}  // namespace

const char* state_mode_name() { return main_board.accuracy == ACCURACY_BOARD ? "board" : "mame"; }

void state_slot_path(char* out, size_t size, int slot) {
  std::snprintf(out, size, "%.*sstates/vostrelan-%d-%s.state", settings_folder_length(), settings_path, slot,
                state_mode_name());
}

void practice_state_path(char* out, size_t size, int area) {
  std::snprintf(out, size, "%.*sstates/practice-%d-%s-%02x%02x.state", settings_folder_length(),
                settings_path, area + 1, state_mode_name(), main_board.dsw1, main_board.dsw2);
}

void state_make_folder() {
  char folder[STATE_PATH_SIZE];
  std::snprintf(folder, sizeof folder, "%.*sstates", settings_folder_length(), settings_path);
  platform_make_folder(folder);
}

int state_write_board(const char* path, uint16_t pc) {
  uint8_t* image = static_cast<uint8_t*>(std::malloc(savestate_size()));
  if (!image) return 0;
  savestate_save(image, pc);
  int ok = platform_write_file(path, image, savestate_size());
  int reason = errno;
  std::free(image);
  errno = reason;
  return ok;
}

int state_copy_file(const char* from, const char* to) {
  FILE* in = platform_open_file(from, "rb");
  if (!in) return 0;
  char temp[TEMP_PATH_SIZE];
  FILE* out = platform_open_temporary(temp, sizeof temp, to);
  if (!out) {
    std::fclose(in);
    return 0;
  }
  static uint8_t piece[65536];
  int ok = 1;
  size_t n;
  while (ok && (n = std::fread(piece, 1, sizeof piece, in)) > 0) ok = std::fwrite(piece, 1, n, out) == n;
  ok = !std::ferror(in) && ok;
  int reason = errno;
  std::fclose(in);
  errno = reason;
  return platform_finish_temporary(out, temp, to, ok);
}

int state_save_file(uint16_t pc) {
  char slot_path[STATE_PATH_SIZE];
  const char* path = state_pending_path;
  if (!path) {
    state_make_folder();
    state_slot_path(slot_path, sizeof slot_path, settings.state_slot);
    path = slot_path;
  }
  int ok = state_write_board(path, pc);
  int reason = errno;
  if (state_pending_path && state_pending_path == save_path) save_state_output = ok ? OUTPUT_MADE : OUTPUT_FAILED;
  char text[64];
  if (state_pending_path)
    std::snprintf(text, sizeof text, "%s", ok ? "STATE SAVED" : "STATE NOT SAVED");
  else
    std::snprintf(text, sizeof text, ok ? "STATE %d SAVED" : "STATE %d NOT SAVED", settings.state_slot);
  if (!ok) {
    char detail[STATE_PATH_SIZE + 100];
    const char* cause = message_write_cause(path, reason, detail, sizeof detail);
    frame_show_failure(text, cause, detail);
  } else if (!practice_save) {  // a practice save that worked says nothing: practice has shown its own message
    frame_show_message(text);
  }
  if (practice_save && ok) replay_begin_recording(path, runtime_frame(), -1);
  state_pending_path = nullptr;
  practice_save = 0;
  return ok;
}

int state_load_file(const char* path, int slot, const char* message) {
  char text[64];
  FILE* file = platform_open_file(path, "rb");
  if (!file) {
    int reason = errno;
    // A file named on the command line (or a replay's) is named on the stderr
    // line: the bar has no room for its path. A slot says which it is.
    char why[STATE_PATH_SIZE + 100] = "";
    if (reason != ENOENT) {
      // There may be a file, which could not be read: the cause says why (a name too long, a file locked).
      if (slot != 0)
        std::snprintf(text, sizeof text, "STATE %d NOT LOADED", slot);
      else
        std::snprintf(text, sizeof text, "STATE NOT LOADED");
      frame_show_failure(text, message_read_cause(path, reason, why, sizeof why), why);
      return 0;
    }
    if (slot != 0) {
      std::snprintf(text, sizeof text, "NO STATE IN SLOT %d", slot);
    } else {
      std::snprintf(text, sizeof text, "NO STATE FILE");
      char shown[STATE_PATH_SIZE];
      message_path(shown, sizeof shown, path);
      std::snprintf(why, sizeof why, "%s: %s", shown, std::strerror(reason));
    }
    frame_show_message_because(text, why);
    return 0;
  }
  // One byte more than an image holds, so that a longer file is refused by its size.
  size_t capacity = savestate_size() + 1;
  uint8_t* image = static_cast<uint8_t*>(std::malloc(capacity));
  size_t size = image ? std::fread(image, 1, capacity, file) : 0;
  std::fclose(file);
  const char* reason = image ? savestate_validate(image, size) : "no memory";
  if (reason) {
    menu_copy_upper(text, sizeof text, reason);
    // The player who meets a state of the other mode is told how to reach it.
    const char* why = reason == SAVESTATE_FROM_BOARD_MODE  ? "load it with --accuracy board"
                      : reason == SAVESTATE_FROM_MAME_MODE ? "load it with --accuracy mame"
                                                           : nullptr;
    frame_show_message_because(text, why);
    std::free(image);
    return 0;
  }
  uint64_t frame = savestate_frame(image);
  // The lag statistics go on as if the frame before the state had taken its interrupt.
  current_frame = last_irq_frame = frame > 0 ? frame - 1 : 0;
  std::memset(lag_window, 0, sizeof lag_window);
  input_event_next = input_events ? first_event_from(frame) : 0;
  if (message) {
    frame_show_message(message);
  } else {
    if (slot != 0)
      std::snprintf(text, sizeof text, "STATE %d LOADED", slot);
    else
      std::snprintf(text, sizeof text, "STATE LOADED");
    frame_show_message(text);
  }
  hiscore_reinstall = 1;
  irq_seen = 1;  // the replay start rule counts the loaded board as having taken its interrupt
  replay_begin_recording(path, frame, -1);
  // In a running board the load below does not come back, so the image is kept, not freed.
  std::free(loaded_state_image);
  loaded_state_image = image;
  state_drop_safe_point_work();  // the load takes the runtime's safe point with it
  savestate_load(image);
  return 1;
}

void state_drop_safe_point_work() {
  save_at_safe_point = 0;
  replay_start_at_safe_point = 0;
  state_pending_path = nullptr;
  practice_save = 0;
}

void frame_on_safe_point(uint16_t pc) {
  if (save_at_safe_point) {
    save_at_safe_point = 0;
    state_save_file(pc);
  }
  if (replay_start_at_safe_point) {
    replay_start_at_safe_point = 0;
    replay_begin_recording(nullptr, runtime_frame(), pc);
  }
}

void state_serve_save_request(uint64_t frame) {
  int at_frame = save_state_frame >= 0 && frame == static_cast<uint64_t>(save_state_frame);
  if (!at_frame && !save_requested) return;
  if (at_frame) save_state_frame = -1;
  save_requested = 0;
  state_pending_path = at_frame ? save_path : nullptr;  // a key's save goes to the slot
  save_at_safe_point = 1;
  m6809_request_safe_point(frame_on_safe_point);
}

void state_serve_load_request() {
  if (!load_requested) return;
  load_requested = 0;
  menu_frame = -1;
  replay_end_playback();
  char path[STATE_PATH_SIZE];
  state_slot_path(path, sizeof path, settings.state_slot);
  state_load_file(path, settings.state_slot, nullptr);
}
