#include "frontend/app.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "board/board.h"
#include "board/romset.h"
#include "board/savestate.h"
#include "board/sound.h"
#include "board/timing.h"
#include "board/video.h"
#include "features/avi_recorder.h"
#include "features/hiscore.h"
#include "features/leftovers.h"
#include "features/menu.h"
#include "features/panel.h"
#include "features/replay.h"
#include "features/replay_events.h"
#include "features/romwindow.h"
#include "features/state_files.h"
#include "frontend/frame.h"
#include "frontend/update_hooks.h"
#include "updater/updater.h"
#include "platform/file_info.h"
#include "platform/path_parts.h"
#include "platform/write_access.h"
#include "services/audio.h"
#include "services/input.h"
#include "services/message.h"
#include "services/outputs.h"
#include "services/present.h"
#include "services/run_state.h"
#include "services/settings.h"

M6809Ops ops = {frame_run, frame_on_irq, app_report_fault};

namespace {

// The --load-state file was refused: the run ends before its first frame.
int load_state_refused = 0;
// The last board pass was ended by a fault of the translated program, not by a
// quit: the run did not do what it was started for.
int pass_faulted = 0;

// A message box; where none can be shown (no display) the text goes to stderr instead.
void message_box(Uint32 flags, const char* text, SDL_Window* parent) {
  if (app_message_box(flags, text, parent) != 0) std::fprintf(stderr, "vostrelan: %s\n", text);
}

void append_bounded(char* out, size_t size, const char* text) {
  size_t used = std::strlen(out);
  if (used + 1 < size) std::snprintf(out + used, size - used, "%s", text);
}

// Said once at the start: a folder that cannot be written keeps nothing the
// player does (the settings, states, replays, recordings, high scores, and
// when it is the program's own folder, a ROM set dropped on the window, which
// goes into its rom folder), and each of those says so again when it fails.
// Told with the settings' report (lines rejected, the file not written or not
// read, reason the system's answer then) when there is one.
void report_settings_folder(const char* report, int reason, const char* program_folder) {
  char folder[SETTINGS_PATH_SIZE], shown[SETTINGS_PATH_SIZE], text[3000] = "";
  int length = settings_folder_length();
  // Named without its last separator, as a folder is, but for a root ("/", "C:\").
  if (length > 1 && !(length == 3 && settings_path[1] == ':')) length--;
  std::snprintf(folder, sizeof folder, "%.*s", length, settings_path);
  if (platform_folder_writable(folder) == PLATFORM_READ_ONLY) {
    message_path(shown, sizeof shown, folder[0] ? folder : ".");
    int programs = program_folder && platform_same_file(folder[0] ? folder : ".", program_folder);
    // In lines: a message box is as wide as its longest line.
    std::snprintf(text, sizeof text,
                  "The folder %s cannot be written:\nthe settings, save states, replays, recordings%s high scores%s\n"
                  "cannot be kept there.\n\nKeep the program in a folder of your own that you can write\n(not in "
                  "Program Files).",
                  shown, programs ? "," : " and", programs ? "\nand a ROM set dropped on its window" : "");
    if (report == SETTINGS_NOT_WRITTEN) report = nullptr;  // the folder is why
  }
  if (report) {
    append_bounded(text, sizeof text, text[0] ? "\n\n" : "");
    char line[2400], detail[1400];
    if (report == SETTINGS_NOT_WRITTEN || report == SETTINGS_NOT_READ) {
      // Said as the menu's bar says a settings file not written, the detail on a line of its own.
      const int written = report == SETTINGS_NOT_WRITTEN;
      const char* cause = written ? message_write_cause(settings_path, reason, detail, sizeof detail)
                                  : message_read_cause(settings_path, reason, detail, sizeof detail);
      std::snprintf(line, sizeof line, "SETTINGS NOT %s: %s\n%s.\n%s", written ? "WRITTEN" : "READ", cause, detail,
                    written ? "Every setting keeps its default, and a change made in the menu is not kept."
                            : "Every setting keeps its default, and the file is left as it is.");
    } else {
      message_path(shown, sizeof shown, settings_path);
      std::snprintf(line, sizeof line, "%s:\n%s.\nThe file is left as it is.", shown, settings_report_why);
    }
    append_bounded(text, sizeof text, line);
  }
  if (text[0]) message_box(SDL_MESSAGEBOX_WARNING, text, nullptr);
}

// A dropped folder that completed the ROM set becomes the settings' ROM-set
// path, kept whole and absolute: a folder named from the working folder would
// be looked for in another at the next start, and a cut one would name another
// folder.
int keep_dropped_folder(const char* dropped, const char** cause, char* detail, size_t size) {
  char folder[sizeof settings.rom];
  if (!platform_absolute_path(dropped, folder, sizeof folder)) {
    char shown[1100];
    message_path(shown, sizeof shown, dropped);
    std::snprintf(detail, size, "%s: its whole path is too long for the settings", shown);
    *cause = "PATH TOO LONG";
    return 0;
  }
  // Its separators at the end dropped, but a root's own ("C:" alone is the
  // drive's working folder, not its root).
  size_t root = platform_root_length(folder, std::strlen(folder));
  for (size_t n = std::strlen(folder); n > root && platform_is_separator(folder[n - 1]);) folder[--n] = 0;
  std::memcpy(settings.rom, folder, sizeof folder);
  if (!settings_save(&settings, settings_path)) return 1;
  int reason = errno;
  *cause = message_write_cause(settings_path, reason, detail, size);
  return 0;
}

int ends_in_build_bin(const char* folder) {
  size_t n = std::strlen(folder);
  if (n < 10) return 0;
  const char* tail = folder + n - 10;
  return strncasecmp(tail, "build\\bin\\", 10) == 0 || strncasecmp(tail, "build/bin/", 10) == 0;
}

// The list broken over lines no wider than the box's first line: a message box
// is as wide as its longest line, and the list of 19 names is wider than a screen.
constexpr size_t MISSING_LIST_WIDTH = 64;

// Nothing found: the whole list. Some found: the set is incomplete, and each
// missing file is named with the zip it belongs in, so that the player knows
// which of the two to look at.
void report_missing_rom_set(const char* looked_in) {
  char names[1100];  // every name marked as refused (some 480 characters), the unreadable zips, the zips' names
  char found[120];
  int missing = romset_missing(&rom_set, nullptr, 0);
  if (missing == ROM_FILE_COUNT) {
    char list[1000];
    romset_missing_list(&rom_set, list, sizeof list, MISSING_LIST_WIDTH);
    std::snprintf(found, sizeof found, "was not found: MAME's vostrelap.zip and its parent tzv.zip");
    std::snprintf(names, sizeof names, "Missing: %s", list);
  } else {
    romset_missing_by_zip(&rom_set, names, sizeof names, MISSING_LIST_WIDTH);
    std::snprintf(found, sizeof found, "is incomplete: %d of its %d files were found", ROM_FILE_COUNT - missing,
                  ROM_FILE_COUNT);
  }
  char text[4000];
  std::snprintf(text, sizeof text,
                "The game's ROM set %s.\n\n%s\n\n"
                "Looked for in:\n%s\nPut them beside the program or in its rom folder, or name the folder or zip in "
                "vostrelan.ini ([files] rom).",
                found, names, looked_in);
  message_box(SDL_MESSAGEBOX_ERROR, text, nullptr);
}

int open_window() {
  int width = 0, height = 0;
  app_window_size(&settings, &width, &height);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (shot_count > 0 || hidden_option)
    flags |= SDL_WINDOW_HIDDEN;
  else if (settings.fullscreen)
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  main_window = SDL_CreateWindow(APP_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!main_window) return 0;
  if (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) SDL_ShowCursor(0);
  Uint32 renderer_flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
  if (settings.vsync) renderer_flags |= SDL_RENDERER_PRESENTVSYNC;
  main_renderer = SDL_CreateRenderer(main_window, -1, renderer_flags);
  if (!main_renderer) main_renderer = SDL_CreateRenderer(main_window, -1, 0);
  if (!main_renderer) return 0;
  game_texture = SDL_CreateTexture(main_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, PICTURE_WIDTH,
                                   PICTURE_HEIGHT);
  return game_texture != nullptr;
}

void set_display_sync() {
  SDL_DisplayMode mode;
  if (settings.sync == SYNC_DISPLAY && settings.vsync && SDL_GetWindowDisplayMode(main_window, &mode) == 0 &&
      mode.refresh_rate >= 57 && mode.refresh_rate <= 62) {
    display_sync_on = 1;
    speed_factor = mode.refresh_rate / FRAME_RATE_HZ;
  }
}

// One board start: reset, hooks, CPU initialised, then the dispatcher runs
// until the frame callback stops it or a fault ends the run.
void run_board_pass() {
  reset_requested = 0;
  pass_faulted = 0;
  input_event_next = 0;  // a script starts again from its first event at every board start
  // A reset ends a playback, and so does a chosen replay that is not there.
  if (!replay_to_play[0] || !replay_begin_playback()) replay_end_playback();
  RomRegions regions;
  romset_regions(&regions, &rom_set);
  board_reset(&regions);
  int32_t mode = accuracy_override >= 0 ? accuracy_override : settings.accuracy;
  main_board.accuracy = mode != 0 ? ACCURACY_BOARD : ACCURACY_MAME;
  logged_inputs[0] = logged_inputs[1] = logged_inputs[2] = 0xFF;
  main_board.dsw1 = dsw1_override >= 0 ? static_cast<uint8_t>(dsw1_override) : settings.dsw1;
  main_board.dsw2 = dsw2_override >= 0 ? static_cast<uint8_t>(dsw2_override) : settings.dsw2;
  if (record_file && record_inputs_on)
    std::fprintf(record_file, "# vostrelan --record-inputs (%s mode)\n0 dsw1 %02x\n0 dsw2 %02x\n",
                 main_board.accuracy == ACCURACY_BOARD ? "board" : "MAME", main_board.dsw1, main_board.dsw2);
  video_decode_gfx();
  hiscore_rearm();
  sound_board.block_sink = app_on_sound_block;
  sound_reset(regions.sound, main_board.accuracy == ACCURACY_MAME);
  main_board.on_sound_latch = app_on_sound_latch;
  main_board.on_control_latch = app_on_control_latch;
  std::memset(lag_window, 0, sizeof lag_window);
  irq_count = 0;
  irq_seen = 0;
  last_irq_frame = 0;
  panel_board_start();
  m6809_init(&ops);
  state_drop_safe_point_work();  // a save or recording asked for in the last frame of a run never came
  replay_discard();  // a board start drops the game being recorded
  prev_system = 0xFF;
  if (playback_on && replay_state_path[0] && !state_load_file(replay_state_path, 0, "REPLAY")) {
    // A replay whose state is refused does not play: the board starts as if none had been chosen.
    replay_end_playback();
    reset_requested = 1;
    return;
  }
  if (load_state_path) {
    load_state_refused = !state_load_file(load_state_path, 0, nullptr);  // says why
    load_state_path = nullptr;  // only the first board start loads it
    if (load_state_refused) return;
  }
  pass_faulted = m6809_run(~0ULL) < 0;
}

int quit_with(int code) {
  if (record_file) std::fclose(record_file);
  record_file = nullptr;
  replay_clear_events();
  input_close_all_pads();
  audio_close();
  app_close_window();
  SDL_Quit();
  return code;
}

}  // namespace

void app_window_size(const Settings* s, int* width, int* height) {
  *height = s->scale * PICTURE_HEIGHT;
  // Wide enough for the side panels when they are on.
  double r = s->panels ? 16.0 / 9.0 : s->aspect == ASPECT_PIXELS ? 8.0 / 7.0 : 4.0 / 3.0;
  *width = static_cast<int>(std::lround(*height * r));
}

void app_close_window() {
  present_release();
  panel_release();
  if (game_texture) SDL_DestroyTexture(game_texture);
  if (main_renderer) SDL_DestroyRenderer(main_renderer);
  if (main_window) SDL_DestroyWindow(main_window);
  game_texture = nullptr;
  main_renderer = nullptr;
  main_window = nullptr;
}

int app_find_rom_set(const char* rom_path, const char* program_folder, char* looked_in, size_t looked_in_size) {
  char built[3][1100];
  const char* candidates[7];
  int count = 0;
  if (rom_path && rom_path[0]) candidates[count++] = rom_path;
  if (settings.rom[0]) candidates[count++] = settings.rom;
  if (program_folder) {
    std::snprintf(built[0], sizeof built[0], "%s.", program_folder);
    std::snprintf(built[1], sizeof built[1], "%srom", program_folder);
    candidates[count++] = built[0];
    candidates[count++] = built[1];
    if (ends_in_build_bin(program_folder)) {
      std::snprintf(built[2], sizeof built[2], "%s../../rom", program_folder);
      candidates[count++] = built[2];
    }
  }
  candidates[count++] = ".";
  candidates[count++] = "rom";
  romset_clear(&rom_set);
  if (looked_in_size > 0) looked_in[0] = 0;
  for (int k = 0; k < count && romset_missing(&rom_set, nullptr, 0) > 0; k++) {
    char path[1200];
    std::snprintf(path, sizeof path, "%s", candidates[k]);
    // A zip named alone is the set's own vostrelap.zip as often as not, its
    // parent tzv.zip lying beside it: the folder it lies in is looked in next.
    char folder[1200];
    int beside = romset_folder_of_file(path, folder, sizeof folder);
    const char* places[2] = {path, beside ? folder : nullptr};
    for (const char* place : places) {
      if (!place || romset_missing(&rom_set, nullptr, 0) == 0) continue;
      romset_load_path(&rom_set, place);
      char line[1300], shown[1200];
      message_path(shown, sizeof shown, place);
      std::snprintf(line, sizeof line, "  %s\n", shown);
      append_bounded(looked_in, looked_in_size, line);
    }
  }
  return romset_missing(&rom_set, nullptr, 0) == 0;
}

int app_main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], UPDATER_FINISH_OPTION) == 0) return app_finish_update(argv);
  // Started by a finishing program that could not finish: the option goes, the run says why at its start.
  if (argc > 1 && std::strcmp(argv[1], UPDATER_UNFINISHED_OPTION) == 0) {
    updater_hand_over_refused = 1;
    argv[1] = argv[0];
    argv++;
    argc--;
  }
  updater_arguments = argv;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "vostrelan: %s\n", SDL_GetError());
    return 1;
  }
  frame_hand_down_hooks();
  char* base = SDL_GetBasePath();
  std::snprintf(settings_path, sizeof settings_path, "%svostrelan.ini", base ? base : "");
  int ended = app_parse_command_line(argc, argv);
  if (ended != APP_RUN) {
    SDL_free(base);
    return quit_with(ended);
  }

  settings_set_defaults(&settings);
  int created = 0;
  const char* report = settings_load(&settings, settings_path, &created);
  const int reason = errno;
  report_settings_folder(report && !created ? report : nullptr, reason, base);

  char looked_in[2048];
  int found = app_find_rom_set(rom_path_argument, base, looked_in, sizeof looked_in);
  int window_shown = 0;
  if (!found && (drop_option || (shot_count == 0 && !hidden_option && frames_option < 0))) {
    char rom_folder[1300];
    std::snprintf(rom_folder, sizeof rom_folder, "%srom", base ? base : "");
    char dropped_folder[1100];
    window_shown = 1;
    romwindow_keep_folder = keep_dropped_folder;
    romwindow_run(&rom_set, rom_folder, dropped_folder, sizeof dropped_folder);
    found = romset_missing(&rom_set, nullptr, 0) == 0;
  }
  SDL_free(base);
  if (!found) {
    if (window_shown) {
      char names[1000];
      romset_missing_list(&rom_set, names, sizeof names, 0);
      std::fprintf(stderr, "vostrelan: the ROM set's window closed: %s missing\n", names);
    } else {
      report_missing_rom_set(looked_in);
    }
    return quit_with(APP_EXIT_FAILED);
  }
  leftovers_remove();  // what a killed run left half way
  if (!app_start_updater()) return quit_with(APP_EXIT_OK);

  // The high-score file lives in the settings folder.
  char hiscore_file[1300];
  std::snprintf(hiscore_file, sizeof hiscore_file, "%.*svostrelan.hi", settings_folder_length(), settings_path);
  hiscore_load(hiscore_file);
  panel_sources.replay_playing = replay_playing;
  panel_sources.recording = avi_is_recording;

  if (!open_window()) {
    std::fprintf(stderr, "vostrelan: %s\n", SDL_GetError());
    return quit_with(APP_EXIT_FAILED);
  }
  set_display_sync();
  panel_sources.menu_help = menu_long_help;
  audio_on = settings.sound && audio_open(settings.volume, settings.latency);
  for (int i = 0; i < SDL_NumJoysticks(); i++) input_open_pad(i);
  if (record_avi_path && !avi_start_recording(record_avi_path)) {
    // The run was started to record: it ends, and a player with no console sees why in a box.
    app_message_box(SDL_MESSAGEBOX_ERROR, message_last_failure(), main_window);
    return quit_with(APP_EXIT_FAILED);
  }
  uint64_t start = SDL_GetPerformanceCounter();

  do {
    run_board_pass();
  } while (reset_requested && !quit_requested && !load_state_refused);

  if (!load_state_refused && (frames_option >= 0 || shot_count > 0)) {
    double seconds = static_cast<double>(SDL_GetPerformanceCounter() - start) / SDL_GetPerformanceFrequency();
    std::printf("%llu frames in %.3f s\n", static_cast<unsigned long long>(current_frame), seconds);
    audio_report_stats();
    std::fflush(stdout);
  }
  avi_stop_recording();
  replay_discard();
  // All the program keeps is written before an updated program starts: the new
  // one reads the high scores at its start, and a table written after that
  // would be written over by its own, losing the score just made.
  hiscore_flush();
  // The input record's lines are pushed out too (its failure is told as the run ends).
  if (record_file) std::fflush(record_file);
  app_restart_updated(argv);
  // A run that never began has said why; the files it would have made are not missed.
  if (load_state_refused) return quit_with(APP_EXIT_FAILED);
  // The files a faulted run did not reach are still named, but the fault is what ended it.
  int missing = outputs_finish(avi_write_failed);
  return quit_with(pass_faulted ? APP_EXIT_FAULT : missing ? APP_EXIT_FAILED : APP_EXIT_OK);
}
