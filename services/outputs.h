// The files a command line asks for (--shot, --save-state, --record,
// --record-inputs, --drop-shot) and whether each was made. A run that ends
// without one of them says why on stderr and ends with exit code 1 (3 when a
// fault of the translated program ended it, which the program says first); the
// writers note here how their file went, as it happens.
//
// Owns the notes below and the list of screenshots; main thread only.
#pragma once
#include <cstdint>

enum OutputState { OUTPUT_PENDING = 0, OUTPUT_MADE = 1, OUTPUT_FAILED = -1 };

// The screenshots one command line may ask for (--shot given again and again).
constexpr int SHOT_MAX = 8;

// One --shot: the window at the end of `frame` into the BMP file `path`.
struct ShotRequest {
  int32_t frame;
  const char* path;
  int32_t state;  // OutputState
};

extern ShotRequest shots[SHOT_MAX];      // in the order given
extern int32_t shot_count;               // 0: no --shot
extern int32_t save_state_output;        // the --save-state file
extern int32_t drop_shot_output;         // the --drop-shot screenshot of the ROM-set window
extern const char* record_inputs_path;   // the --record-inputs file's path, for its report

// Says on stderr (and the bar) that the file at path, asked for as what
// ("SCREENSHOT NOT WRITTEN"), was not written, with the cause of the system's
// reason (an errno value).
void outputs_report_not_written(const char* what, const char* path, int reason);
// Adds a screenshot to take at frame; 0 when SHOT_MAX are asked for already.
int outputs_add_shot(int32_t frame, const char* path);
// Forgets every screenshot asked for.
void outputs_clear_shots();
// The first screenshot asked for at frame and not taken yet, or -1.
int outputs_next_due_shot(uint64_t frame);
// 1 while a screenshot asked for has not been taken: the run goes on to it.
int outputs_shots_pending();
// Notes the outcome of screenshot k; a file that was not written is reported at
// once with its cause, errno telling why.
void outputs_shot_done(int k, int written);
// At the stop, after the recording is closed: closes the --record-inputs file,
// reports on stderr every file asked for that was not made, and returns the
// exit code, 1 when one is missing, else 0. recording_failed: a --record
// recording was stopped by a failed write (it was reported then).
int outputs_finish(int recording_failed);
