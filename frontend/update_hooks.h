// The front end's side of the updater: the clean-up of the last update's old
// files and the look-up at start, the poll of each frame that installs a
// downloaded update and quits, and the start of the new program at the end.
#pragma once

// The run of the new program started from the staging to finish an install
// (argv[1] is UPDATER_FINISH_OPTION): no window and no board; its exit code.
int app_finish_update(char** argv);
// At start, once the ROM set is there: clean-up, then the look-up when wanted.
// 0 when the start handed an install to its finishing program: the run ends at once.
int app_start_updater();
// The clean-up of the last update in the program's folder (its path with the
// trailing separator); what it could not set right is said on the bar and stderr.
void app_settle_update(const char* folder);
// In the pause wait and once each frame: writes a new failure to stderr, installs a ready update and asks to quit.
void frame_poll_updater();
// In the stop sequence: starts the updated program with the same arguments when one was installed.
void app_restart_updated(char** argv);
