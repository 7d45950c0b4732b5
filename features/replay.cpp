#include "features/replay.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/board.h"
#include "board/m6809.h"
#include "board/savestate.h"
#include "board/timing.h"
#include "features/hiscore.h"
#include "features/menu.h"
#include "features/replay_events.h"
#include "features/replaylist.h"
#include "features/state_files.h"
#include "platform/platform.h"
#include "ram_map.h"
#include "services/audio.h"
#include "services/message.h"
#include "services/run_state.h"
#include "services/settings.h"

char replay_base[REPLAY_PATH_SIZE];
uint64_t replay_start_frame = 0;
int32_t replay_game_started = 0;
int32_t sync_logged_inputs = 0;
int32_t replay_awaiting_decision = 0;

char replay_to_play[REPLAY_PATH_SIZE];
char replay_state_path[REPLAY_PATH_SIZE];
int32_t playback_on = 0;
int32_t playback_end_frame = -1;
int32_t saved_accuracy_override = -1;
int32_t saved_dsw_overrides[2] = {-1, -1};

namespace {

constexpr uint8_t COIN_BITS = 0xC0;   // coin 1 is bit 6, coin 2 bit 7
constexpr uint8_t START_BITS = 0x03;  // start 1 is bit 0, start 2 bit 1
constexpr uint64_t NOT_ENDED = UINT64_MAX;

// The frame of the recording's "# end" line. The GAME OVER menu is answered a
// frame later, and the kept length is the recording's own, however it is kept.
uint64_t recording_end_frame = NOT_ENDED;
// A line of the record did not reach the disk (it is full, say): the record is
// not the game. Why, as an errno value (the first failure's); 0 while whole.
int record_incomplete = 0;
// The frame interrupts taken when the recording began. Its game must be seen
// running by a board that has taken one since: a state saved during the boot
// holds the RAM test's pattern in game_running until the start-up clears RAM,
// and no interrupt is taken before that clear, which is no game over.
uint64_t irq_count_at_start = 0;

// The input log goes on from the board's bytes as they are now.
void take_board_inputs_as_logged() {
  logged_inputs[0] = main_board.system;
  logged_inputs[1] = main_board.p1;
  logged_inputs[2] = main_board.p2;
}

// Notes that a line of the record was not written, and why (errno just after the failure).
void note_incomplete() {
  const int reason = platform_write_error(nullptr);
  if (!record_incomplete) record_incomplete = reason ? reason : EIO;
}

// Closes the record, noting whether every line of it was written.
void close_record() {
  if (!record_file) return;
  if (std::ferror(record_file)) note_incomplete();
  if (std::fclose(record_file) != 0) note_incomplete();
  record_file = nullptr;
}

// base + suffix into out; 0 when it does not fit (a cut path would name another file).
int path_with(char* out, size_t size, const char* base, const char* suffix) {
  int n = std::snprintf(out, size, "%s%s", base, suffix);
  return n > 0 && static_cast<size_t>(n) < size;
}

// The kept names: base + "-SSSS" + extension.
int kept_path(char* out, size_t size, unsigned seconds, const char* extension) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "-%04u%s", seconds, extension);
  return path_with(out, size, replay_base, suffix);
}

void remove_recording_files() {
  char path[REPLAY_PATH_SIZE + 8];
  if (path_with(path, sizeof path, replay_base, ".part")) platform_delete_file(path);
  if (path_with(path, sizeof path, replay_base, ".state")) platform_delete_file(path);
}

// "<settings folder>replays/<local time>-<mode>", the folder made; 0 when the path does not fit.
int form_base() {
  char folder[REPLAY_PATH_SIZE];
  replaylist_folder(folder, sizeof folder);
  platform_make_folder(folder);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  char stamp[32] = "";
  if (platform_local_time(now, &local)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  int n = std::snprintf(replay_base, sizeof replay_base, "%s/%s-%s", folder, stamp, state_mode_name());
  // Room is left for the longest suffix, "-SSSS.state".
  return n > 0 && static_cast<size_t>(n) + 12 < sizeof replay_base;
}

// The start state beside the record: a copy of the loaded file, or the running board at pc.
int write_start_state(const char* path, const char* state_file, int pc) {
  if (state_file) return state_copy_file(state_file, path);
  return state_write_board(path, static_cast<uint16_t>(pc));
}

// A game that will not be recorded is said, as a state or a high score not saved is:
// the player would otherwise look for it in the replays after the game.
void report_not_recorded(const char* path, int reason) {
  char detail[REPLAY_PATH_SIZE + 100];
  const char* cause = message_write_cause(path, reason, detail, sizeof detail);
  frame_show_failure("REPLAY NOT RECORDED", cause, detail);
}

}  // namespace

unsigned replay_seconds(uint64_t start_frame, uint64_t end_frame) {
  if (end_frame + 1 < start_frame) return 0;
  return static_cast<unsigned>(static_cast<double>(end_frame + 1 - start_frame) / FRAME_RATE_HZ);
}

void replay_discard() {
  if (!replay_base[0]) return;
  close_record();
  remove_recording_files();
  replay_base[0] = 0;
  replay_awaiting_decision = 0;
  recording_end_frame = NOT_ENDED;
  record_incomplete = 0;
}

int replay_begin_recording(const char* state_file, uint64_t start_frame, int pc) {
  replay_discard();
  if (record_inputs_on || !settings.keep_replays || playback_on || (input_events && !keep_replays_option)) return 0;
  char part[REPLAY_PATH_SIZE + 8], state[REPLAY_PATH_SIZE + 8];
  if (!form_base() || !path_with(part, sizeof part, replay_base, ".part") ||
      !path_with(state, sizeof state, replay_base, ".state")) {
    report_not_recorded(replay_base, ENAMETOOLONG);
    replay_base[0] = 0;
    return 0;
  }
  const char* failed = state;
  if (write_start_state(state, state_file, pc)) {
    failed = part;
    record_file = platform_open_file(part, "wb");
    if (record_file) platform_mark_in_use(record_file);  // another instance's start leaves it alone
  }
  if (!record_file) {
    int reason = errno;
    remove_recording_files();
    report_not_recorded(failed, reason);
    replay_base[0] = 0;
    return 0;
  }
  std::fprintf(record_file, "# vostrelan replay (%s mode)\n# %s (frame %" PRIu64 ")\n",
               main_board.accuracy == ACCURACY_BOARD ? "board" : "MAME",
               state_file ? "from a loaded state beside it" : "from the state beside it, as the game began",
               start_frame);
  sync_logged_inputs = 1;
  replay_start_frame = start_frame;
  replay_game_started = 0;
  irq_count_at_start = irq_count;
  return 1;
}

void replay_keep() {
  if (!replay_base[0]) return;
  // On the disk before it takes its kept name, which may replace an earlier replay's.
  if (record_file && !platform_sync_file(record_file)) note_incomplete();
  close_record();  // kept before its end: what was recorded so far
  if (record_incomplete) {
    char detail[REPLAY_PATH_SIZE + 100];
    const char* cause = message_write_cause(replay_base, record_incomplete, detail, sizeof detail);
    replay_discard();  // a record with lines missing would play another game
    frame_show_failure("REPLAY NOT KEPT", cause, detail);
    return;
  }
  unsigned seconds =
      replay_seconds(replay_start_frame, recording_end_frame != NOT_ENDED ? recording_end_frame : current_frame);
  recording_end_frame = NOT_ENDED;
  char part[REPLAY_PATH_SIZE + 8], state[REPLAY_PATH_SIZE + 8];
  char kept_inp[REPLAY_PATH_SIZE + 16], kept_state[REPLAY_PATH_SIZE + 16];
  int ok = path_with(part, sizeof part, replay_base, ".part") && path_with(state, sizeof state, replay_base, ".state") &&
           kept_path(kept_inp, sizeof kept_inp, seconds, ".inp") &&
           kept_path(kept_state, sizeof kept_state, seconds, ".state");
  // The state moves first: a kept record never stands without the state it starts from.
  int reason = ok ? 0 : ENAMETOOLONG;
  ok = ok && platform_replace_file(state, kept_state);
  if (!ok && !reason) reason = errno;
  if (ok && !platform_replace_file(part, kept_inp)) {
    reason = errno;
    platform_replace_file(kept_state, state);
    ok = 0;
  }
  // When a rename fails the files stay under their recording names: nothing recorded is lost.
  if (ok) {
    frame_show_message("REPLAY KEPT");
  } else {
    char detail[REPLAY_PATH_SIZE + 100];
    const char* cause = message_write_cause(kept_inp, reason, detail, sizeof detail);
    frame_show_failure("REPLAY NOT KEPT", cause, detail);
  }
  replay_base[0] = 0;
  replay_awaiting_decision = 0;
}

void replay_ask_decision() {
  // The board waits in the menu until the player chooses.
  replay_awaiting_decision = 1;
  menu_open_game_over();
  menu_shown = 1;
  audio_pause(1);
}

void replay_log_ram_write(uint64_t frame, uint16_t address, uint8_t value) {
  replay_write_ram_line(frame, address, value);
}

int replay_begin_playback() {
  char inp[REPLAY_PATH_SIZE + 8];
  int fits = path_with(inp, sizeof inp, replay_to_play, ".inp") &&
             path_with(replay_state_path, sizeof replay_state_path, replay_to_play, ".state");
  replay_to_play[0] = 0;
  FILE* f = fits ? platform_open_file(inp, "rb") : nullptr;
  if (!f) {
    replay_state_path[0] = 0;
    frame_show_message("NO SUCH REPLAY");
    return 0;
  }
  int board_mode = 0;
  long long end_frame = -1;
  // Read line by line as the events are, so that no piece of a long line is taken for a comment of its own.
  ReplayLine line;
  while (replay_read_line(f, &line)) {
    if (line.text[0] != '#') continue;
    if (std::strstr(line.text, "(board mode)")) board_mode = 1;
    long long n;
    // The width keeps a shared file's overlong number from overflowing the conversion.
    if (std::sscanf(line.text, "# end %18lld", &n) == 1) end_frame = n;
  }
  std::fclose(f);
  if (!platform_file_exists(replay_state_path)) replay_state_path[0] = 0;  // plays from the power-on
  replay_discard();
  if (!playback_on) {
    saved_accuracy_override = accuracy_override;
    saved_dsw_overrides[0] = dsw1_override;
    saved_dsw_overrides[1] = dsw2_override;
  }
  replay_clear_events();
  char why[REPLAY_WHY_SIZE], shown[MESSAGE_SIZE];
  int read = replay_read_events(inp, why, sizeof why, shown, sizeof shown);
  if (read <= 0) {
    // A line it could not take would make it play another game than the one kept.
    replay_state_path[0] = 0;
    if (read < 0)
      frame_show_failure("REPLAY REFUSED", shown, why);
    else
      frame_show_message("NO SUCH REPLAY");
    return 0;
  }
  accuracy_override = board_mode ? 1 : 0;
  if (end_frame > INT32_MAX) end_frame = INT32_MAX;
  if (end_frame >= 0)
    playback_end_frame = static_cast<int32_t>(end_frame);
  else
    playback_end_frame = input_event_count > 0 ? input_events[input_event_count - 1].frame : 0;
  playback_on = 1;
  return 1;
}

void replay_end_playback() {
  if (!playback_on) return;
  playback_on = 0;
  replay_clear_events();
  accuracy_override = saved_accuracy_override;
  dsw1_override = saved_dsw_overrides[0];
  dsw2_override = saved_dsw_overrides[1];
  take_board_inputs_as_logged();
}

int replay_playing() { return playback_on; }

void replay_sync_logged_inputs() {
  if (!sync_logged_inputs) return;
  take_board_inputs_as_logged();
  sync_logged_inputs = 0;
}

void replay_check_playback_end(uint64_t frame) {
  if (!playback_on || input_event_next < input_event_count) return;
  if (playback_end_frame >= 0 && frame <= static_cast<uint64_t>(playback_end_frame)) return;
  replay_end_playback();
  // The watch was off while the replay played; it takes up the handed-over game
  // as it does a loaded one, so that the player's scores from here on are kept.
  hiscore_reinstall = 1;
  frame_show_message("REPLAY OVER: YOUR GAME");
}

void replay_frame_rules(uint64_t frame) {
  uint8_t pressed = static_cast<uint8_t>(~main_board.system & prev_system);
  prev_system = main_board.system;
  uint8_t game_running = main_board.ram[ram::game_running];
  if (irq_seen && game_running == 0 && !playback_on && !replay_awaiting_decision) {
    int restart_at_coin = (pressed & COIN_BITS) && (!replay_base[0] || !replay_game_started);
    int start_pressed = (pressed & START_BITS) && !replay_base[0];
    if (restart_at_coin || start_pressed) {
      replay_start_at_safe_point = 1;
      m6809_request_safe_point(frame_on_safe_point);
    }
  }
  if (!replay_base[0] || replay_awaiting_decision || !irq_seen) return;
  if (game_running != 0) {
    if (irq_count > irq_count_at_start) replay_game_started = 1;
  } else if (replay_game_started) {
    replay_write_end_line(frame);
    recording_end_frame = frame;
    close_record();
    replay_awaiting_decision = 1;
    if (keep_replays_option)
      replay_keep();
    else
      replay_ask_decision();
  }
}
