// The soak: the fixture game played headless and unpaced from reset by a
// random player driven by a seed, in each accuracy mode, with play handed on
// to every area of both loops as the program hands it on itself (practice's
// hand-on for the first loop; for the second, the loop counter and the area
// phase as the program's loop end leaves them, then the same hand-on), and to
// what the random player seldom reaches: a game over with a score that enters
// the high-score table (the score written as the program keeps it), the first
// loop's end, and the second loop's final scene with the ending after it (the
// last area's clear handed to the area-clear step).
//
// A run of a mode is a string of board starts ("games"), each with DIP
// switches of its own and a target to reach. Every input and RAM write of a
// game is logged as an input script's lines, so that a fault of the main or
// the sound CPU, or a hang, is written out as a script that the real program
// plays back (`vostrelan DIR --inputs FILE`); each script is played back in a
// child process of the real front end to see that it gives the same finding.
// At checkpoints spread over play a state is saved and played on twice, once
// on the fast paths and the widest host paths, once on the plain and portable
// paths, up to where the game itself ends, with the checks of play; their
// pictures, samples and end states must agree.
//
// Owns the options (`soak_options`), the tally (`soak_tally`) and the list of
// scripts written (`soak_playbacks`).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t SOAK_AREAS = 7;                       // the areas of a loop (AREA 1-7)
constexpr int32_t SOAK_AREA_TARGETS = 2 * SOAK_AREAS;   // target t: loop t / 7 + 1, AREA t % 7 + 1
// The targets after the areas: the scenes the random player seldom reaches.
enum SoakScene {
  SOAK_SCENE_HISCORE = SOAK_AREA_TARGETS,  // a game over whose score enters the high-score table
  SOAK_SCENE_LOOP_END,                     // the first loop's end
  SOAK_SCENE_ENDING,                       // the second loop's final scene and the ending
};
constexpr int32_t SOAK_TARGETS = SOAK_AREA_TARGETS + 3;

struct SoakOptions {
  uint64_t frames;              // frames a mode
  uint64_t seed;
  int32_t modes[2];             // ACCURACY_MAME and/or ACCURACY_BOARD
  int32_t mode_count;
  uint32_t targets;             // bit t: target t is played
  int32_t checkpoints;          // checkpoints a mode
  uint32_t checkpoint_frames;   // frames played on from a checkpoint's state, at most
  double slow_ms;               // a frame that takes longer is reported
  double hang_seconds;          // a frame that does not come in this long is a hang
  uint32_t hang_frames;         // frames without an interrupt, or without the command loop, that make a hang
  std::string out;              // the folder of scripts, states and the fixture set
  std::string rom;              // a ROM-set folder to play in place of a fixture set written here
  int32_t verify;               // the scripts are played back by the program
  // For the soak's own tests: a checkpoint's fast run is knocked off course,
  // and the frame callback stops for good at this frame of a mode (0: never).
  int32_t plant_difference;
  uint64_t plant_stall;
};

struct SoakTally {
  uint64_t frames;              // frames played (checkpoint runs not counted)
  uint64_t games;
  uint64_t play_frames;         // of them, frames in which an area was played
  uint32_t reached[2];          // per mode: bit t set when target t was played
  uint64_t faults, sound_faults, hangs;
  uint64_t slow_frames;
  double slowest_ms;
  uint64_t checkpoints, differences;
  uint64_t scripts_reproduced, scripts_not_reproduced, scripts_not_played;
  uint64_t longest_irq_gap;     // frames without an interrupt taken, at most
  uint64_t longest_loop_gap;    // frames without the main program back in its command loop, at most
  uint64_t late_interrupts;     // interrupts taken after their frame's blank (not counted before the first on time)
  uint64_t hiscore_entries, loop_ends, final_scenes, endings;
};

extern SoakOptions soak_options;
extern SoakTally soak_tally;

// --- soak_player.cpp: the random player.
struct SoakPlayer {
  uint64_t rng;
  uint32_t coin_left, start_left, service_left;  // frames the press is still held
  uint8_t coin_bit, start_bit;
  uint32_t direction_left[2], attack_left[2], jump_left[2];
  uint8_t direction[2];
  // How the system switches go: as in play, few coins (a game over is not
  // continued), or eager (coins, starts and the service switch through a scene).
  int32_t switches;
};
enum { SOAK_SWITCHES_PLAY, SOAK_SWITCHES_FEW_COINS, SOAK_SWITCHES_EAGER };
uint64_t soak_random(uint64_t* rng);
// A number from 0 to n - 1.
uint32_t soak_below(uint64_t* rng, uint32_t n);
void soak_player_start(SoakPlayer* player, uint64_t seed);
// This frame's input bytes (active low) from the board's RAM as it stands.
void soak_player_frame(SoakPlayer* player, const uint8_t* ram, uint8_t* system, uint8_t* p1, uint8_t* p2);
// dsw1's bit 6 low puts the program in its service mode at its start, where it
// stays: such a board start never plays.
constexpr uint8_t SOAK_DSW1_SERVICE_OFF = 0x40;
// DIP switches for a board start; the service-mode switch now and then.
void soak_pick_dip_switches(uint64_t* rng, uint8_t* dsw1, uint8_t* dsw2);

// --- soak_hang.cpp: a hang seen by the program's own signs of a frame done.
// The program does each frame's work in its frame interrupt and hands longer
// work to its main program's command loop, which takes the commands from its
// queue and idles in its poll till the next interrupt: a frame is done when
// an interrupt is taken, and the main program is back when an interrupt finds
// it in that loop with its queue empty or finds that it has taken a command
// since the last one.
// Counted from the board start.
struct SoakHangWatch {
  uint64_t irq_frame;   // frame of the last interrupt taken (the board start's before any)
  uint64_t loop_frame;  // frame of the last interrupt that found the main program back
  uint16_t read_ptr;    // the command queue's read pointer at the last interrupt
};
void soak_hang_start(SoakHangWatch* watch, uint64_t frame);
// An interrupt taken at `pc` in (after the callback of) frame `frame`.
void soak_hang_irq(SoakHangWatch* watch, uint16_t pc, uint64_t frame);
// 1 with the hang's words in `what` when more than `bound` frames have gone by
// without either sign; the same words for the same hang in the soak and in a playback.
int soak_hang_check(const SoakHangWatch* watch, uint64_t frame, uint32_t bound, char* what, size_t size);
// 1 when an interrupt reported at `cycle` (the runtime's on_irq: 15 cycles
// into its acceptance) was taken after the blank it was raised in had ended:
// the work of the interrupt before ran past its frame and that blank (the
// program masks the interrupt nowhere else once it has started). In board
// mode such an interrupt's sprite copy halts the CPU to the picture's end,
// and the next one is raised during the halt: the precursor of a hang.
int soak_interrupt_late(uint64_t cycle);

// One game: a board start from reset up to its end frame or a finding.
struct SoakGame {
  SoakPlayer player;
  int32_t target;           // an area target (loop * SOAK_AREAS + area) or a SoakScene
  uint8_t area;             // the area (0-6) its play is handed on to
  int32_t handed;           // play was handed on since the game's last start from attract
  int32_t scene_handed;     // the target's scene was handed on
  uint32_t scene_wait;      // frames of play before the scene is handed on
  uint8_t logged[3];        // system, p1, p2 as last logged
  uint64_t end_frame;       // the board start ends after this frame
  SoakHangWatch hang;
  int32_t sound_reported;   // the sound CPU's fault was reported
  uint32_t area_frames;     // frames the current area has been played
  uint8_t played_area;      // the area byte of the frame before
  uint8_t last_loop_count;  // as the frame before left it, after the hand-on's writes
  int32_t in_entry;         // the high-score name entry is on
};
typedef void (*SoakRamLogger)(uint64_t frame, uint16_t address, uint8_t value);
// Sets a game up for `target`, its random choices from `rng`.
void soak_game_start(SoakGame* game, int32_t target, uint64_t end_frame, uint64_t* rng);
// The game's frame: the player's bytes into the board, the hand-on to the
// target once the game plays and its scene after, and the input changes
// logged (RAM writes to logger, input lines to the script's log, when logger
// is not NULL).
void soak_game_frame(SoakGame* game, uint64_t frame, SoakRamLogger logger);

// --- soak_script.cpp: the game's log as an input script (the log is guarded:
// the watchdog writes it from its own thread).
struct SoakLine {
  uint64_t frame;
  char name[8];
  uint8_t value;
};
// Starts the log of a board start with its DIP switches.
void soak_log_start(uint8_t dsw1, uint8_t dsw2);
void soak_log_line(uint64_t frame, const char* name, uint8_t value);
// A RAM write handed to the program, as practice's logger.
void soak_log_ram(uint64_t frame, uint16_t address, uint8_t value);
// The log's length now, and the log cut back to such a length (a checkpoint's
// runs log their frames after the game's and go back to it).
size_t soak_log_mark();
void soak_log_rewind(size_t mark);
// Writes the log with a header saying what happened; the path, "" when not written.
std::string soak_write_script(const char* what, int32_t accuracy, uint64_t last_frame);

// A script written, and what its playback must show.
enum SoakFindingKind { SOAK_MAIN_FAULT, SOAK_SOUND_FAULT, SOAK_HANG };
struct SoakPlayback {
  std::string script;
  int32_t accuracy;
  uint64_t last_frame;
  int32_t kind;
  std::string expect;  // the words of the finding, as the program or the playback's hang check says them
  std::string why_not;  // not empty: why it is not played back
};
extern std::vector<SoakPlayback> soak_playbacks;
// Plays the script back in a child of the real front end up to last_frame + a
// few frames, the soak's hang check watching; 1 when it shows the same finding
// (a main-CPU fault: the program's words and its exit code; a sound fault:
// the program's words; a hang: the check's words at the same frame).
int soak_verify_script(const SoakPlayback& playback);
// The fixture's folder the scripts are played on.
extern std::string soak_rom_folder;

// --- soak_run.cpp: the runs of a mode.
// Plays `soak_options.frames` frames in a mode; what it found goes into soak_tally.
void soak_play_mode(int32_t accuracy);
// Reports a finding on stdout.
void soak_say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A finding of the game or of a checkpoint's run (`pass` names the run; NULL:
// the game's own): counted, written as a script and kept for its playback,
// unless the same finding at the same frame was already reported in this game.
void soak_found(int32_t kind, const char* what, const char* expect, int32_t accuracy, uint64_t frame,
                const SoakGame& game, const char* pass);
// The checks every frame of play gets, the game's and a checkpoint run's
// alike: the sound CPU caught up to the frame and its fault, the hang watch.
// 0 when the run must stop (a hang).
int soak_check_frame(SoakGame* game, int32_t accuracy, uint64_t frame, const char* pass);
// "loop 1 AREA 3", "the high-score entry", ...: a target as the report names it.
const char* soak_target_name(int32_t target, char* out, size_t size);

// --- soak_compare.cpp: the checkpoints.
// The state `image` of a game (its player and bookkeeping in `game`) played on
// up to soak_options.checkpoint_frames frames, never past the game's end, on
// both paths and compared; 1 when they agree.
int soak_compare_checkpoint(const std::vector<uint8_t>& image, const SoakGame& game, int32_t accuracy);

// --- soak_watchdog.cpp: a frame that never comes.
// Starts the thread that watches the frames' arrival; soak_heartbeat() once a
// frame. When none comes for soak_options.hang_seconds the thread writes the
// game's script (inside a checkpoint's runs, up to the run's last frame),
// reports the hang and where the evidence is, and ends the process with exit code 4.
void soak_watchdog_start();
void soak_watchdog_stop();
void soak_heartbeat(int32_t accuracy, uint64_t frame);
// The last line of every report: where the evidence is kept, or that nothing was found.
void soak_say_evidence(bool found);
