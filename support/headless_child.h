// The start of a child process that runs the program headless: in its folder,
// with SDL's dummy drivers and no display (message boxes fall back to stderr),
// its stdout and stderr into files.
#pragma once

// Returns 0 when the child could not enter the folder (it should then _exit).
int headless_child_enter(const char* folder, const char* stdout_path, const char* stderr_path);
