#include "features/state_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/m6809.h"
#include "board/savestate.h"
#include "board/timing.h"
#include "frontend/app.h"
#include "frontend/events.h"
#include "frontend/frame.h"
#include "frontend/settings.h"
#include "platform/platform.h"

int32_t save_at_safe_point = 0;
const char* state_pending_path = nullptr;

namespace {

const char* mode_name() { return main_board.accuracy == ACCURACY_BOARD ? "board" : "mame"; }

// A crash while writing leaves at most the temporary file, never a part of the file under its name.
int temporary_name(char* out, size_t size, const char* path) {
  int n = std::snprintf(out, size, "%s.tmp", path);
  return n > 0 && static_cast<size_t>(n) < size;
}

}  // namespace

void state_slot_path(char* out, size_t size, int slot) {
  std::snprintf(out, size, "%.*sstates/vostrelan-%d-%s.state", settings_folder_length(), settings_path, slot,
                mode_name());
}

void practice_state_path(char* out, size_t size, int area) {
  std::snprintf(out, size, "%.*sstates/practice-%d-%s-%02x%02x.state", settings_folder_length(), settings_path,
                area + 1, mode_name(), main_board.dsw1, main_board.dsw2);
}

void state_make_folder() {
  char folder[STATE_PATH_SIZE];
  std::snprintf(folder, sizeof folder, "%.*sstates", settings_folder_length(), settings_path);
  platform_make_folder(folder);
}

int state_write_file(const char* path, const uint8_t* bytes, size_t size) {
  char temp[STATE_PATH_SIZE + 8];
  if (!temporary_name(temp, sizeof temp, path)) return 0;
  FILE* f = std::fopen(temp, "wb");
  if (!f) return 0;
  int ok = std::fwrite(bytes, 1, size, f) == size;
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = platform_replace_file(temp, path);
  if (!ok) platform_delete_file(temp);
  return ok;
}

int state_copy_file(const char* from, const char* to) {
  FILE* in = std::fopen(from, "rb");
  if (!in) return 0;
  char temp[STATE_PATH_SIZE + 8];
  FILE* out = temporary_name(temp, sizeof temp, to) ? std::fopen(temp, "wb") : nullptr;
  if (!out) {
    std::fclose(in);
    return 0;
  }
  static uint8_t piece[65536];
  int ok = 1;
  size_t n;
  while (ok && (n = std::fread(piece, 1, sizeof piece, in)) > 0) ok = std::fwrite(piece, 1, n, out) == n;
  ok = !std::ferror(in) && ok;
  std::fclose(in);
  ok = (std::fclose(out) == 0) && ok;
  if (ok) ok = platform_replace_file(temp, to);
  if (!ok) platform_delete_file(temp);
  return ok;
}

int state_save_file(uint16_t pc) {
  char slot_path[STATE_PATH_SIZE];
  const char* path = state_pending_path;
  if (!path) {
    state_make_folder();
    state_slot_path(slot_path, sizeof slot_path, settings.state_slot);
    path = slot_path;
  }
  size_t size = savestate_size();
  uint8_t* image = static_cast<uint8_t*>(std::malloc(size));
  int ok = 0;
  if (image) {
    savestate_save(image, pc);
    ok = state_write_file(path, image, size);
  }
  std::free(image);
  char text[64];
  if (state_pending_path)
    std::snprintf(text, sizeof text, "%s", ok ? "STATE SAVED" : "STATE NOT SAVED");
  else
    std::snprintf(text, sizeof text, ok ? "STATE %d SAVED" : "STATE %d NOT SAVED", settings.state_slot);
  frame_show_message(text);
  state_pending_path = nullptr;
  return ok;
}

void frame_on_safe_point(uint16_t pc) {
  if (save_at_safe_point) {
    save_at_safe_point = 0;
    state_save_file(pc);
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
