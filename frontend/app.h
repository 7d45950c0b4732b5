// The program: start (SDL, command line, settings file, ROM-set search, window,
// renderer, texture, audio device, controllers), the board run loop (one pass
// per board start, each handing control to the main CPU's dispatcher, which
// calls the front end back once a frame) and the stop sequence.
//
// The top layer of the front end: it alone calls the player features and the
// updater, at the points the frame callback's order gives; the state they all
// share is in services/run_state.h.
#pragma once
#include <SDL.h>

#include <cstddef>

#include "board/m6809.h"

struct Settings;

extern M6809Ops ops;  // the main CPU's hooks into the frame callback

// The program's exit codes, as the README lists them.
enum AppExitCode {
  APP_EXIT_OK = 0,
  APP_EXIT_FAILED = 1,  // SDL, the ROM set, or a file asked for that could not be read or made
  APP_EXIT_USAGE = 2,   // the command line was refused
  APP_EXIT_FAULT = 3,   // the translated program faulted and the run ended there
};

// app_parse_command_line's result when the run goes on.
constexpr int APP_RUN = -1;

// The whole program; returns its exit code.
int app_main(int argc, char** argv);
// Reads the options after the program's name into the run state's globals,
// then reads the input script and makes the input record it names; APP_RUN, or
// the exit code the program ends with: APP_EXIT_OK after --help or -h (the
// usage on stdout), else that of what was refused (the message is on stderr).
int app_parse_command_line(int argc, char** argv);
// The window's size at start for the settings' scale, panels and aspect.
void app_window_size(const Settings* s, int* width, int* height);
// Destroys the texture, the renderer and the window (and the presentation's own texture).
void app_close_window();
// Searches the ROM-set candidates in order into rom_set; program_folder ends in a
// separator, NULL when unknown. The paths tried go to looked_in. 1 when complete.
int app_find_rom_set(const char* rom_path, const char* program_folder, char* looked_in, size_t looked_in_size);
