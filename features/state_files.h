// Save-state files: their names under the settings folder's states/, saving
// the whole board at the main CPU's next instruction boundary (the only moment
// its resume program counter is known), loading a file back into the board,
// and the messages of both.
//
// Owns the safe-point flags, the pending practice save and the image of the
// last state loaded; the image format is the board's (board/savestate.h).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t STATE_PATH_SIZE = 1300;

extern int32_t save_at_safe_point;          // frame_on_safe_point must save a state
extern int32_t replay_start_at_safe_point;  // frame_on_safe_point must begin a replay recording
extern const char* state_pending_path;      // explicit path of the pending save; NULL = the slot's file
extern int32_t practice_save;               // the pending save is a practice state
extern char practice_path[STATE_PATH_SIZE]; // the practice state's path while its save is pending
extern uint8_t* loaded_state_image;         // the last image loaded, kept until the next load

// The one-shot safe-point callback: saves when a save is pending, then begins a
// replay recording when one is pending.
void frame_on_safe_point(uint16_t pc);
// Forgets the work waiting for the safe point: the runtime drops its callback at
// a board start and at a state load, and the work must not run at a later one.
void state_drop_safe_point_work();
// Saves the board, resuming at pc, to state_pending_path or else the current slot's file; shows the message.
int state_save_file(uint16_t pc);
// Loads a state file into the board (slot 0: a file, not a slot; message NULL:
// the usual one). 1 when loaded; in a running board a load does not return.
// A file that is missing or refused only shows why, and nothing changes.
int state_load_file(const char* path, int slot, const char* message);
// "board" or "mame", the board's current mode as file names carry it.
const char* state_mode_name();
// "<settings folder>states/vostrelan-<slot>-<board|mame>.state" in the board's current mode.
void state_slot_path(char* out, size_t size, int slot);
// "<settings folder>states/practice-<area+1>-<board|mame>-<dsw1><dsw2>.state".
void practice_state_path(char* out, size_t size, int area);
// Makes the folder states/ in the settings folder; a failure shows in the save that follows.
void state_make_folder();
// Copies a file in 64 KiB pieces through a temporary name; 1 when all of it
// arrived, else 0 with errno telling why.
int state_copy_file(const char* from, const char* to);
// The running board, resuming at pc, as a state file at path (through
// platform_write_file); 1 when written, else 0 with errno telling why.
int state_write_board(const char* path, uint16_t pc);
// The frame callback's end-of-frame step: asks for a save at the --save-state frame or on request.
void state_serve_save_request(uint64_t frame);
// The frame callback's last step: a slot load asked for by the key (or the menu).
void state_serve_load_request();
