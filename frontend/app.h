// The program: start (SDL, command line, settings file, ROM-set search, window,
// renderer, texture, audio device, controllers), the board run loop (one pass
// per board start, each handing control to the main CPU's dispatcher, which
// calls the front end back once a frame) and the stop sequence.
//
// Owns the command-line state and the run state that the frame callback, the
// window keys and the presentation share: all file-level globals, written on
// the main thread only. Texts given on the command line point into the
// argument vector and live as long as the program.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <cstdio>

#include "board/m6809.h"

struct Settings;

constexpr const char* APP_TITLE = "Vostrelan Ferrow v0.1.1";
constexpr const char* APP_VERSION = "0.1.1";
constexpr int APP_PATH_SIZE = 1024;

// Command-line state.
extern char settings_path[APP_PATH_SIZE];  // its folder part is the folder of every user file
extern int32_t frames_option;              // --frames: the frame at which the run quits; -1 none
extern int32_t shot_frame;                 // --shot frame, -1 none
extern const char* shot_path;              // --shot BMP path
extern int32_t hidden_option;              // --hidden
extern int32_t menu_frame;                 // --menu frame, -1 none
extern const char* menu_keys;              // --menu-keys
extern const char* record_avi_path;        // --record
extern int32_t save_state_frame;           // --save-state frame, -1 none
extern const char* save_path;              // --save-state path
extern const char* load_state_path;        // --load-state; cleared after its load
extern int32_t drop_option;                // --drop
extern const char* drop_shot_path;         // --drop-shot
extern const char* update_test_repo;       // --update-test repository
extern const char* update_test_version;    // --update-test version
extern int32_t keep_replays_option;        // --keep-replays
extern int32_t high_scores_option;         // --high-scores
extern int32_t record_inputs_on;           // --record-inputs
extern FILE* record_file;                  // the --record-inputs file (or a replay being recorded)
extern int32_t accuracy_override;          // 0 mame, 1 board, -1 the setting
extern int32_t dsw1_override, dsw2_override;  // -1: the settings' bytes
extern const char* rom_path_argument;      // the positional ROM-set path, NULL when none

// Run state.
extern int32_t reset_requested, quit_requested;
extern int32_t paused, menu_shown;
extern double speed_factor;  // 1.0, or the display's refresh / FRAME_RATE_HZ under display sync
extern int32_t display_sync_on;
extern int32_t audio_on;
extern uint8_t prev_system;  // the system byte of the previous frame
extern int32_t restart_after_update;
extern SDL_Window* main_window;
extern SDL_Renderer* main_renderer;
extern SDL_Texture* game_texture;  // 256 x 224 ARGB8888, streaming
extern M6809Ops ops;

// What reading the command line came to.
enum CommandLineResult { COMMAND_LINE_OK = 0, COMMAND_LINE_EXIT = 2 };

// Length of settings_path's folder part with its last "/" or "\\"; 0 when it has neither.
int settings_folder_length();
// The whole program; returns its exit code 0, 1 or 2.
int app_main(int argc, char** argv);
// Reads the options after the program's name into the globals above (the
// message of a failure is already on stderr); COMMAND_LINE_OK or COMMAND_LINE_EXIT.
int app_parse_command_line(int argc, char** argv);
// The window's size at start for the settings' scale, panels and aspect.
void app_window_size(const Settings* s, int* width, int* height);
// Destroys the texture, the renderer and the window (and the presentation's own texture).
void app_close_window();
// Searches the ROM-set candidates in order into rom_set; program_folder ends in a
// separator, NULL when unknown. The paths tried go to looked_in. 1 when complete.
int app_find_rom_set(const char* rom_path, const char* program_folder, char* looked_in, size_t looked_in_size);
