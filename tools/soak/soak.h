// The soak: the fixture game played headless and unpaced from reset by a
// random player driven by a seed, in each accuracy mode, with play handed on
// to every area of both loops as the program hands it on itself (practice's
// hand-on for the first loop; for the second, the loop counter and the area
// phase as the program's loop end leaves them, then the same hand-on).
//
// A run of a mode is a string of board starts ("games"), each with DIP
// switches of its own and an area to reach. Every input and RAM write of a
// game is logged as an input script's lines, so that a fault of the main or
// the sound CPU, or a hang, is written out as a script that the real program
// plays back (`vostrelan DIR --inputs FILE`); each fault's script is played
// back in a child process of the real front end to see that it gives the
// same fault.
// At a few checkpoints in play a state is saved and played on twice, once on
// the fast paths and the widest host paths, once on the plain and portable
// paths; their pictures, samples and end states must agree.
//
// Owns the options (`soak_options`), the tally (`soak_tally`) and the list of
// scripts written (`soak_playbacks`).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t SOAK_AREAS = 7;       // the areas of a loop
constexpr int32_t SOAK_TARGETS = 2 * SOAK_AREAS;  // target t: loop t / 7, area t % 7

struct SoakOptions {
  uint64_t frames;              // frames a mode
  uint64_t seed;
  int32_t modes[2];             // ACCURACY_MAME and/or ACCURACY_BOARD
  int32_t mode_count;
  uint32_t targets;             // bit t: target t is played
  int32_t checkpoints;          // checkpoints a mode
  uint32_t checkpoint_frames;   // frames played on from a checkpoint's state
  double slow_ms;               // a frame that takes longer is reported
  double hang_seconds;          // a frame that does not come in this long is a hang
  uint32_t hang_frames;         // frames without an interrupt taken that make a hang
  std::string out;              // the folder of scripts, states and the fixture set
  std::string rom;              // a ROM-set folder to play in place of a fixture set written here
  int32_t verify;               // the scripts are played back by the program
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
  uint64_t scripts_reproduced, scripts_not_reproduced;
  uint64_t longest_irq_gap;     // frames between two interrupts taken, at most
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
};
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

// One game: a board start from reset up to its end frame or a fault.
struct SoakGame {
  SoakPlayer player;
  int32_t target;           // loop * SOAK_AREAS + area
  int32_t handed;           // play was handed on since the game's last start from attract
  uint8_t logged[3];        // system, p1, p2 as last logged
  uint64_t end_frame;       // the board start ends after this frame
  uint64_t last_irq_frame;  // frame of the last interrupt taken
  int32_t irq_seen;
};
typedef void (*SoakRamLogger)(uint64_t frame, uint16_t address, uint8_t value);
// The game's frame: the player's bytes into the board, and the hand-on to the
// target once the game plays (its RAM writes to logger, which may be NULL).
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
// Writes the log with a header saying what happened; the path, "" when not written.
std::string soak_write_script(const char* what, int32_t accuracy, uint64_t last_frame);
// Plays the script back in a child of the real front end up to last_frame +
// a few; 1 when its stderr holds `expect` (and, for a main-CPU fault, it ended
// with the fault's exit code 3).
int soak_verify_script(const std::string& script, int32_t accuracy, uint64_t last_frame, const char* expect,
                       int main_fault);
// A script written, and what its playback must say ("": not played back).
struct SoakPlayback {
  std::string script;
  int32_t accuracy;
  uint64_t last_frame;
  std::string expect;
  int32_t main_fault;
};
extern std::vector<SoakPlayback> soak_playbacks;
// The fixture's folder the scripts are played on.
extern std::string soak_rom_folder;

// --- soak_run.cpp: the runs of a mode.
// Plays `soak_options.frames` frames in a mode; what it found goes into soak_tally.
void soak_play_mode(int32_t accuracy);
// Reports a finding on stdout.
void soak_say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// --- soak_compare.cpp: the checkpoints.
// The state `image` of a game (its player and bookkeeping in `game`) played on
// soak_options.checkpoint_frames frames on both paths and compared; 1 when they agree.
int soak_compare_checkpoint(const std::vector<uint8_t>& image, const SoakGame& game, int32_t accuracy);

// --- soak_watchdog.cpp: a frame that never comes.
// Starts the thread that watches the frames' arrival; soak_heartbeat() once a
// frame. When none comes for soak_options.hang_seconds the thread writes the
// game's script (inside a checkpoint's runs, the game up to the checkpoint),
// reports the hang and ends the process with exit code 4.
void soak_watchdog_start();
void soak_watchdog_stop();
void soak_heartbeat(int32_t accuracy, uint64_t frame);
