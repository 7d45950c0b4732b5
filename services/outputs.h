// The files a command line asks for (--shot, --save-state, --record,
// --record-inputs) and whether each was made. A run that ends without one of
// them says why on stderr and ends with exit code 1 (3 when a fault of the
// translated program ended it, which the program says first); the writers
// note here how their file went, as it happens.
//
// Owns the notes below; main thread only.
#pragma once
#include <cstdint>

enum OutputState { OUTPUT_PENDING = 0, OUTPUT_MADE = 1, OUTPUT_FAILED = -1 };

extern int32_t shot_output;              // the --shot screenshot
extern int32_t save_state_output;        // the --save-state file
extern const char* record_inputs_path;   // the --record-inputs file's path, for its report

// Notes the --shot screenshot's outcome; a file that was not written is reported at once.
void outputs_shot_done(int written);
// At the stop, after the recording is closed: closes the --record-inputs file,
// reports on stderr every file asked for that was not made, and returns the
// exit code, 1 when one is missing, else 0. recording_failed: a --record
// recording was stopped by a failed write (it was reported then).
int outputs_finish(int recording_failed);
