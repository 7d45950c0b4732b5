#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>

#include "board/board.h"
#include "board/m6809.h"
#include "board/savestate.h"
#include "board/sound.h"
#include "board/timing.h"
#include "board/video.h"
#include "board/z80.h"
#include "features/practice.h"
#include "frontend/frame.h"
#include "ram_map.h"
#include "support/host_paths.h"
#include "support/whole_board.h"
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
// A checkpoint waits, once its frame has come, for an area played this many
// frames and up to CHECKPOINT_SETTLE_MORE more, so that checkpoints fall all
// over play and not on the areas' first frames.
constexpr uint32_t CHECKPOINT_SETTLE_LEAST = 30;
constexpr uint32_t CHECKPOINT_SETTLE_MORE = 1200;
constexpr uint8_t GAME_MODE_GAME = 2;
constexpr uint8_t FLOW_1_NAME_ENTRY = 3;  // flow_step_1 while the high-score name entry runs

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
  bool on_time;          // an interrupt was taken in its frame's blank since the board start
  bool late_said;        // a late one was reported in this game
  char fault[160];       // the fault as the program says it
  // The findings already reported in this game (their words and frames): a
  // checkpoint's runs meet first what the game then meets again.
  std::vector<std::pair<std::string, uint64_t>> reported;
  // Checkpoints: the mode's frame counts they wait for, and the one taken.
  std::vector<uint64_t> checkpoint_at;
  size_t next_checkpoint;
  uint32_t checkpoint_settle;
  bool checkpoint_taken;
  std::vector<uint8_t> checkpoint_state;
  SoakGame checkpoint_game;
};
Run run;

const char* mode_name(int32_t accuracy) { return accuracy == ACCURACY_BOARD ? "board" : "mame"; }

void drop_samples(const int16_t*, uint32_t) {}

int on_fault(const char* message, uint16_t pc) {
  run.faulted = true;
  app_fault_text(run.fault, sizeof run.fault, message, pc);
  return 0;
}

void on_irq(uint16_t pc, uint64_t cycle) {
  // A board start's first interrupt waits for the boot to unmask it, and the
  // one after it for the first's work: counted from the first on time.
  const bool late = soak_interrupt_late(cycle);
  if (late && run.on_time) {
    if (!run.late_said)
      soak_say("interrupt taken late: %s mode, frame %llu (the game's first)\n", mode_name(run.accuracy),
               static_cast<unsigned long long>(run.last_frame));
    run.late_said = true;
    soak_tally.late_interrupts++;
  }
  run.on_time |= !late;
  soak_hang_irq(&run.game.hang, pc, run.last_frame);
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
      soak_say("slow frame: %.1f ms, %s mode, frame %llu\n", ms, mode_name(run.accuracy),
               static_cast<unsigned long long>(run.last_frame));
    }
  }
  run.last_time = now;
  run.timed = true;
}

// What was played: the areas, and the scenes by the program's own marks (the
// name entry's step; the loop counter's steps at the loop end, the final
// scene's end and the ending's end), before this frame's hand-on.
void note_played() {
  const uint8_t* ram = main_board.ram;
  uint32_t& reached = soak_tally.reached[run.accuracy == ACCURACY_BOARD];
  SoakGame& game = run.game;
  if (practice_area_played(ram)) {
    soak_tally.play_frames++;
    if (ram[ram::loop_count] <= 1 && ram[ram::area] < SOAK_AREAS)
      reached |= 1u << (ram[ram::loop_count] * SOAK_AREAS + ram[ram::area]);
  }
  const bool entry = ram[ram::game_mode] == GAME_MODE_GAME && ram[ram::flow_step_1] == FLOW_1_NAME_ENTRY;
  if (entry && !game.in_entry) {
    soak_tally.hiscore_entries++;
    reached |= 1u << SOAK_SCENE_HISCORE;
  }
  game.in_entry = entry;
  const uint8_t was = game.last_loop_count, now = ram[ram::loop_count];
  if (was == 0 && now == 1) {
    soak_tally.loop_ends++;
    reached |= 1u << SOAK_SCENE_LOOP_END;
  } else if (was == 1 && now == 2) {
    soak_tally.final_scenes++;
  } else if (was == 2 && now == 0) {
    soak_tally.endings++;
    reached |= 1u << SOAK_SCENE_ENDING;
  }
}

// The checkpoint is due, and play has settled in its area.
bool checkpoint_due() {
  if (run.next_checkpoint >= run.checkpoint_at.size() || run.mode_frames < run.checkpoint_at[run.next_checkpoint])
    return false;
  if (run.checkpoint_settle == 0) run.checkpoint_settle = CHECKPOINT_SETTLE_LEAST + soak_below(&run.rng, CHECKPOINT_SETTLE_MORE);
  return practice_area_played(main_board.ram) && run.game.area_frames >= run.checkpoint_settle;
}

void on_frame(uint64_t frame) {
  run.last_frame = frame;
  soak_heartbeat(run.accuracy, frame);
  if (soak_options.plant_stall && run.mode_frames + 1 == soak_options.plant_stall)
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  time_frame();
  video_frame_picture();
  if (!soak_check_frame(&run.game, run.accuracy, frame, nullptr)) m6809_stop();
  note_played();
  soak_game_frame(&run.game, frame, soak_log_ram);
  soak_tally.frames++;
  run.mode_frames++;
  if (frame >= run.game.end_frame) {
    m6809_stop_after_frame();
  } else if (checkpoint_due()) {
    run.next_checkpoint++;
    run.checkpoint_settle = 0;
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
  const bool service_mode = !(dsw1 & SOAK_DSW1_SERVICE_OFF);
  const int32_t target = targets[(service_mode ? run.next_target : run.next_target++) % targets.size()];
  const uint64_t left = soak_options.frames - run.mode_frames;
  uint64_t length = GAME_FRAMES + soak_below(&run.rng, GAME_FRAMES_MORE);
  const uint64_t share = std::max(soak_options.frames / targets.size(), GAME_FRAMES_LEAST);
  length = std::min(length, service_mode ? SERVICE_MODE_FRAMES : share);
  soak_game_start(&run.game, target, (length < left ? length : left) - 1, &run.rng);
  run.faulted = run.checkpoint_taken = run.timed = run.on_time = run.late_said = false;
  run.reported.clear();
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
    char what[192];
    std::snprintf(what, sizeof what, "main CPU fault: %s", run.fault);
    // The fault comes in the frame after the last frame callback.
    soak_found(SOAK_MAIN_FAULT, what, run.fault, run.accuracy, run.last_frame, run.game, nullptr);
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

const char* soak_target_name(int32_t target, char* out, size_t size) {
  if (target == SOAK_SCENE_HISCORE) std::snprintf(out, size, "the high-score entry");
  else if (target == SOAK_SCENE_LOOP_END) std::snprintf(out, size, "the loop end");
  else if (target == SOAK_SCENE_ENDING) std::snprintf(out, size, "the final scene and the ending");
  else std::snprintf(out, size, "loop %d AREA %d", target / SOAK_AREAS + 1, target % SOAK_AREAS + 1);
  return out;
}

void soak_found(int32_t kind, const char* what, const char* expect, int32_t accuracy, uint64_t frame,
                const SoakGame& game, const char* pass) {
  for (const auto& seen : run.reported)
    if (seen.first == what && seen.second == frame) return;
  run.reported.emplace_back(what, frame);
  (kind == SOAK_MAIN_FAULT ? soak_tally.faults : kind == SOAK_SOUND_FAULT ? soak_tally.sound_faults : soak_tally.hangs)++;
  std::string headed = what;
  if (pass) headed += std::string(" (in a checkpoint's run on the ") + pass + ")";
  const std::string path = soak_write_script(headed.c_str(), accuracy, frame);
  char target[48];
  soak_say("FOUND %s: %s mode, frame %llu, playing for %s; script %s\n", headed.c_str(), mode_name(accuracy),
           static_cast<unsigned long long>(frame), soak_target_name(game.target, target, sizeof target),
           path.empty() ? "NOT WRITTEN" : path.c_str());
  if (path.empty()) return;
  SoakPlayback playback{path, accuracy, frame, kind, expect, ""};
  // The program runs the fast paths: what only the plain ones meet is not
  // its to show.
  if (pass && std::string(pass).find("plain") == 0) playback.why_not = "met on the plain paths, which the program does not run";
  soak_playbacks.push_back(playback);
}

int soak_check_frame(SoakGame* game, int32_t accuracy, uint64_t frame, const char* pass) {
  sound_sync(frame * Z80_CYCLES_PER_FRAME + Z80_VBLANK_CYCLE);
  if (sound_cpu_faulted() && !game->sound_reported) {
    game->sound_reported = 1;
    char what[64], expect[64];
    std::snprintf(what, sizeof what, "sound CPU fault at %04X", static_cast<unsigned>(z80_fault_pc));
    app_sound_fault_text(expect, sizeof expect, z80_fault_pc);
    soak_found(SOAK_SOUND_FAULT, what, expect, accuracy, frame, *game, pass);
  }
  if (!pass) {
    soak_tally.longest_irq_gap = std::max(soak_tally.longest_irq_gap, frame - game->hang.irq_frame);
    soak_tally.longest_loop_gap = std::max(soak_tally.longest_loop_gap, frame - game->hang.loop_frame);
  }
  char what[160];
  if (!soak_hang_check(&game->hang, frame, soak_options.hang_frames, what, sizeof what)) return 1;
  soak_found(SOAK_HANG, what, what, accuracy, frame, *game, pass);
  return 0;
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
