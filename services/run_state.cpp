/*
 * Gives the run's shared options, flags and counters their storage and starting values; no code
 * here changes them. A frame number or override starts at -1 because 0 is itself a usable value,
 * and a path or text starts null until one is given.
 */
#include "services/run_state.h"

int32_t frames_option = -1;
int32_t hidden_option = 0;
int32_t menu_frame = -1;
const char* menu_keys = nullptr;
const char* record_avi_path = nullptr;
int32_t save_state_frame = -1;
const char* save_path = nullptr;
const char* load_state_path = nullptr;
int32_t drop_option = 0;
const char* drop_shot_path = nullptr;
const char* update_test_repo = nullptr;
const char* update_test_version = nullptr;
int32_t keep_replays_option = 0;
int32_t high_scores_option = 0;
int32_t record_inputs_on = 0;
FILE* record_file = nullptr;
int32_t accuracy_override = -1;
int32_t dsw1_override = -1, dsw2_override = -1;
const char* rom_path_argument = nullptr;

int32_t reset_requested = 0, quit_requested = 0;
int32_t paused = 0, menu_shown = 0;
double speed_factor = 1.0;
int32_t display_sync_on = 0;
int32_t audio_on = 0;
uint8_t prev_system = 0xFF;
int32_t restart_after_update = 0;

uint64_t current_frame = 0;
uint64_t irq_count = 0;
uint64_t last_irq_frame = 0;
int32_t irq_seen = 0;
// Being a global, the array starts as zeros, so no slot holds a lag flag at first.
int32_t lag_window[LAG_WINDOW_SIZE];
int32_t save_requested = 0, load_requested = 0;
uint8_t logged_inputs[3] = {0xFF, 0xFF, 0xFF};
