/*
 * Puts the board, the sound, the CPU and the front end's globals into one known state, so that a
 * test does not inherit recordings, requests or overrides from the one before it in the same
 * process. feature_board_image then builds save states from that live board, so
 * feature_board_start has to come first. The remaining functions read, write and list the files
 * that the features leave behind.
 */
#include "tests/support/feature_board.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "board/board.h"
#include "board/m6809.h"
#include "board/savestate.h"
#include "board/sound.h"
#include "board/timing.h"
#include "board/video.h"
#include "features/hiscore.h"
#include "features/practice.h"
#include "features/replay.h"
#include "features/replay_events.h"
#include "features/state_files.h"
#include "services/message.h"
#include "services/run_state.h"
#include "services/settings.h"
#include "tests/support/rom_image.h"

void feature_board_start(const TempFolder& folder, int32_t accuracy) {
  // Static, so that the image outlives this call while the board goes on using it.
  static TestRomImage rom;
  rom.main[0x1234] = 0x5A;  // a ROM set of its own: states name the set they were taken with
  RomRegions regions = rom.regions();
  board_reset(&regions);
  main_board.accuracy = accuracy;
  sound_reset(regions.sound, accuracy == ACCURACY_MAME);
  m6809_init(nullptr);
  settings_set_defaults(&settings);
  main_board.dsw1 = settings.dsw1;
  main_board.dsw2 = settings.dsw2;
  video_decode_gfx();
  std::snprintf(settings_path, sizeof settings_path, "%s/vostrelan.ini", folder.path);
  // What a board start and the command line leave.
  replay_discard();
  // Closed before the pointer is cleared, or the handle would be lost.
  if (record_file) std::fclose(record_file);
  record_file = nullptr;
  replay_clear_events();
  playback_on = replay_awaiting_decision = replay_game_started = sync_logged_inputs = 0;
  replay_to_play[0] = replay_state_path[0] = 0;
  replay_start_at_safe_point = save_at_safe_point = practice_save = 0;
  state_pending_path = nullptr;
  record_inputs_on = keep_replays_option = high_scores_option = 0;
  accuracy_override = dsw1_override = dsw2_override = -1;
  current_frame = last_irq_frame = 0;
  irq_seen = hiscore_reinstall = 0;
  reset_requested = quit_requested = load_requested = save_requested = 0;
  practice_request = practice_area = -1;
  menu_frame = -1;
  prev_system = 0xFF;
  logged_inputs[0] = logged_inputs[1] = logged_inputs[2] = 0xFF;
  message_text[0] = 0;
}

// Moves the live CPU as well as making an image: its clock is loaded with a time 1000 cycles
// before the boundary of the given frame, so that frame number, boundary and cycle count agree.
// The sound is brought to the same time before the save, which would otherwise hold the two sides
// at different times.
std::vector<uint8_t> feature_board_image(uint16_t pc, uint64_t frame) {
  M6809Snapshot snapshot;
  m6809_state_save(&snapshot);
  snapshot.frame = frame;
  snapshot.frame_boundary = M6809_VBLANK_CYCLE + frame * M6809_CYCLES_PER_FRAME;
  snapshot.cycles = snapshot.frame_boundary - 1000;
  m6809_state_load(&snapshot);
  sound_sync(snapshot.cycles * 2);  // the sound side where it stands at that time
  std::vector<uint8_t> image(savestate_size());
  savestate_save(image.data(), pc);
  return image;
}

// An empty file and one that cannot be opened both give "".
std::string feature_read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool feature_write_file(const std::string& path, const void* bytes, size_t size) {
  std::ofstream f(path, std::ios::binary);
  f.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  return static_cast<bool>(f);
}

std::vector<std::string> feature_list_folder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a missing folder gives an empty list instead of an exception. Subfolders
  // are listed too, and the sort is needed because the iterator's order is unspecified.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
