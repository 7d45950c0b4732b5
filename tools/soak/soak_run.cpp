#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>

#include "board/board.h"
#include "board/m6809.h"
#include "board/savestate.h"
#include "board/sound.h"
#include "board/timing.h"
#include "board/video.h"
#include "board/z80.h"
#include "features/practice.h"
#include "ram_map.h"
#include "tests/support/host_paths.h"
#include "tests/support/whole_board.h"
#include "tools/soak/soak.h"

SoakOptions soak_options;
SoakTally soak_tally;
std::vector<SoakPlayback> soak_playbacks;

namespace {

// A game lasts this many frames and up to GAME_FRAMES_MORE more: the player
// reaches its area in some 1500-3000, and play goes on from there. In a short
// soak each target's game has its share of the frames, but never under
// GAME_FRAMES_LEAST.
constexpr uint64_t GAME_FRAMES = 6000;
constexpr uint32_t GAME_FRAMES_MORE = 10000;
constexpr uint64_t GAME_FRAMES_LEAST = 4000;
// A board start in service mode plays nothing: it is short, and its target
// waits for the next board start.
constexpr uint64_t SERVICE_MODE_FRAMES = 1500;

using Clock = std::chrono::steady_clock;

struct Run {
  int32_t accuracy;
  SoakGame game;
  uint64_t rng;         // the games' DIP switches, targets and players
  uint32_t next_target;
  uint64_t mode_frames;  // frames of this mode played so far
  uint64_t last_frame;   // of the last frame callback
  Clock::time_point last_time;
  bool timed;            // last_time belongs to the frame before
  bool faulted;
  char fault[160];       // "MESSAGE at PC (bank B)", as the program says it
  bool sound_reported;
  // Checkpoints: the mode's frame counts they wait for, and the one taken.
  std::vector<uint64_t> checkpoint_at;
  size_t next_checkpoint;
  bool checkpoint_taken;
  std::vector<uint8_t> checkpoint_state;
  SoakGame checkpoint_game;
};
Run run;

void drop_samples(const int16_t*, uint32_t) {}

int on_fault(const char* message, uint16_t pc) {
  run.faulted = true;
  std::snprintf(run.fault, sizeof run.fault, "%s at %04X (bank %u)", message, pc,
                static_cast<unsigned>(main_board.rom_bank));
  return 0;
}

void on_irq(uint16_t, uint64_t) {
  run.game.last_irq_frame = run.last_frame;
  run.game.irq_seen = 1;
}

// A finding's script, and its playback for later (after the runs, when no
// watchdog waits for frames).
void write_finding(const char* what, const char* expect, int main_fault) {
  const std::string path = soak_write_script(what, run.accuracy, run.last_frame);
  soak_say("FOUND %s: %s mode, frame %llu, target %d.%d; script %s\n", what,
           run.accuracy == ACCURACY_BOARD ? "board" : "mame", static_cast<unsigned long long>(run.last_frame),
           run.game.target / SOAK_AREAS + 1, run.game.target % SOAK_AREAS, path.c_str());
  if (!path.empty()) soak_playbacks.push_back({path, run.accuracy, run.last_frame, expect ? expect : "", main_fault});
}

void take_checkpoint(uint16_t pc) {
  run.checkpoint_state.assign(savestate_size(), 0);
  savestate_save(run.checkpoint_state.data(), pc);
  run.checkpoint_game = run.game;
  run.checkpoint_taken = true;
  m6809_stop();
}

void time_frame() {
  const Clock::time_point now = Clock::now();
  if (run.timed) {
    const double ms = std::chrono::duration<double, std::milli>(now - run.last_time).count();
    if (ms > soak_tally.slowest_ms) soak_tally.slowest_ms = ms;
    if (ms > soak_options.slow_ms) {
      soak_tally.slow_frames++;
      soak_say("slow frame: %.1f ms, %s mode, frame %llu\n", ms, run.accuracy == ACCURACY_BOARD ? "board" : "mame",
               static_cast<unsigned long long>(run.last_frame));
    }
  }
  run.last_time = now;
  run.timed = true;
}

void log_inputs(uint64_t frame) {
  static const char* const names[3] = {"system", "p1", "p2"};
  const uint8_t bytes[3] = {main_board.system, main_board.p1, main_board.p2};
  for (int k = 0; k < 3; k++) {
    if (bytes[k] == run.game.logged[k]) continue;
    soak_log_line(frame, names[k], bytes[k]);
    run.game.logged[k] = bytes[k];
  }
}

void note_area_played() {
  const uint8_t* ram = main_board.ram;
  if (!practice_area_played(ram)) return;
  soak_tally.play_frames++;
  if (ram[ram::loop_count] > 1 || ram[ram::area] >= SOAK_AREAS) return;
  soak_tally.reached[run.accuracy == ACCURACY_BOARD] |= 1u << (ram[ram::loop_count] * SOAK_AREAS + ram[ram::area]);
}

void on_frame(uint64_t frame) {
  run.last_frame = frame;
  soak_heartbeat(run.accuracy, frame);
  time_frame();
  sound_sync(frame * Z80_CYCLES_PER_FRAME + Z80_VBLANK_CYCLE);
  if (sound_cpu_faulted() && !run.sound_reported) {
    run.sound_reported = true;
    soak_tally.sound_faults++;
    char what[64], expect[64];
    std::snprintf(what, sizeof what, "sound CPU fault at %04X", static_cast<unsigned>(z80_fault_pc));
    std::snprintf(expect, sizeof expect, "SOUND STOPPED: FAULT AT %04X", static_cast<unsigned>(z80_fault_pc));
    write_finding(what, expect, 0);
  }
  video_frame_picture();
  if (run.game.irq_seen) {
    const uint64_t gap = frame - run.game.last_irq_frame;
    if (gap > soak_tally.longest_irq_gap) soak_tally.longest_irq_gap = gap;
    if (gap > soak_options.hang_frames) {
      soak_tally.hangs++;
      char what[96];
      std::snprintf(what, sizeof what, "hang: no interrupt taken for %llu frames", static_cast<unsigned long long>(gap));
      write_finding(what, nullptr, 0);
      m6809_stop();
    }
  }
  soak_game_frame(&run.game, frame, soak_log_ram);
  log_inputs(frame);
  note_area_played();
  soak_tally.frames++;
  run.mode_frames++;
  if (frame >= run.game.end_frame) {
    m6809_stop_after_frame();
  } else if (run.next_checkpoint < run.checkpoint_at.size() && run.mode_frames >= run.checkpoint_at[run.next_checkpoint] &&
             practice_area_played(main_board.ram)) {
    run.next_checkpoint++;
    m6809_request_safe_point(take_checkpoint);
  }
}

const M6809Ops RUN_OPS = {on_frame, on_irq, on_fault};

// The board as the program starts it, on the paths the program picks.
void start_board() {
  board_fast_paths = 1;
  host_paths_default();
  whole_board_start(run.accuracy, &RUN_OPS, drop_samples);
}

void play_game(const std::vector<int32_t>& targets) {
  uint8_t dsw1 = 0xFF, dsw2 = 0xFF;
  soak_pick_dip_switches(&run.rng, &dsw1, &dsw2);
  run.game = SoakGame{};
  soak_player_start(&run.game.player, soak_random(&run.rng));
  const bool service_mode = !(dsw1 & SOAK_DSW1_SERVICE_OFF);
  run.game.target = targets[(service_mode ? run.next_target : run.next_target++) % targets.size()];
  run.game.logged[0] = run.game.logged[1] = run.game.logged[2] = 0xFF;
  const uint64_t left = soak_options.frames - run.mode_frames;
  uint64_t length = GAME_FRAMES + soak_below(&run.rng, GAME_FRAMES_MORE);
  const uint64_t share = std::max(soak_options.frames / targets.size(), GAME_FRAMES_LEAST);
  length = std::min(length, service_mode ? SERVICE_MODE_FRAMES : share);
  run.game.end_frame = (length < left ? length : left) - 1;
  run.faulted = run.sound_reported = run.checkpoint_taken = run.timed = false;
  soak_tally.games++;
  start_board();
  main_board.dsw1 = dsw1;
  main_board.dsw2 = dsw2;
  main_board.system = main_board.p1 = main_board.p2 = 0xFF;
  soak_log_start(dsw1, dsw2);
  int result = m6809_run(~0ULL);
  while (result == 0 && run.checkpoint_taken) {
    run.checkpoint_taken = false;
    soak_tally.checkpoints++;
    if (!soak_compare_checkpoint(run.checkpoint_state, run.checkpoint_game, run.accuracy)) soak_tally.differences++;
    // The game goes on from the checkpoint's state as the program would have
    // played it on without one.
    start_board();
    savestate_load(run.checkpoint_state.data());
    run.game = run.checkpoint_game;
    run.timed = false;
    result = m6809_run(~0ULL);
  }
  if (result < 0 && run.faulted) {
    soak_tally.faults++;
    char what[192];
    std::snprintf(what, sizeof what, "main CPU fault: %s", run.fault);
    write_finding(what, run.fault, 1);
  }
}

}  // namespace

void soak_say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

void soak_play_mode(int32_t accuracy) {
  std::vector<int32_t> targets;
  for (int32_t t = 0; t < SOAK_TARGETS; t++)
    if (soak_options.targets & (1u << t)) targets.push_back(t);
  run = Run{};
  run.accuracy = accuracy;
  run.rng = soak_options.seed ^ (accuracy == ACCURACY_BOARD ? 0xB0A8D : 0);
  const uint64_t n = static_cast<uint64_t>(soak_options.checkpoints);
  for (uint64_t k = 1; k <= n; k++) run.checkpoint_at.push_back(soak_options.frames * k / (n + 1));
  while (run.mode_frames + 1 < soak_options.frames) play_game(targets);
}
