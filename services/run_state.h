// The run's shared state: the command line's options and the run flags and
// frame counters that the frame callback, the player features and the services
// all read and set. Plain globals, written on the main thread only. Texts given
// on the command line point into the argument vector and live as long as the
// program; reading the command line at the start sets the options.
#pragma once
#include <cstdint>
#include <cstdio>

#include "vostrelan_version.h"

constexpr const char* APP_TITLE = "Vostrelan Ferrow v" VOSTRELAN_VERSION;
constexpr const char* APP_VERSION = VOSTRELAN_VERSION;

// Command-line state.
extern int32_t frames_option;              // --frames: the frame at which the run quits; -1 none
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

// Frame state: the frame counters, the lag record and the requests served at
// the end of a frame.
constexpr int LAG_WINDOW_SIZE = 60;

extern uint64_t current_frame;  // the frame frame_run was last called with
extern uint64_t irq_count;      // VBLANK interrupts taken since the board start
extern uint64_t last_irq_frame;  // the frame of the last one
extern int32_t irq_seen;         // one was taken since the board start or a state load
extern int32_t lag_window[LAG_WINDOW_SIZE];  // lag flags by frame modulo 60
extern int32_t save_requested, load_requested;
extern uint8_t logged_inputs[3];  // system, p1, p2 as last written to record_file
