// Save-state files: their names under the settings folder's states/, saving
// the whole board at the main CPU's next instruction boundary (the only moment
// its resume program counter is known), and the messages of a save.
//
// Owns the pending-save flag; the image itself is the board's (board/savestate.h).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t STATE_PATH_SIZE = 1300;

extern int32_t save_at_safe_point;      // frame_on_safe_point must save a state
extern const char* state_pending_path;  // explicit path of the pending save; NULL = the slot's file

// The one-shot safe-point callback: saves when a save is pending.
void frame_on_safe_point(uint16_t pc);
// Saves the board, resuming at pc, to state_pending_path or else the current slot's file; shows the message.
int state_save_file(uint16_t pc);
// "<settings folder>states/vostrelan-<slot>-<board|mame>.state" in the board's current mode.
void state_slot_path(char* out, size_t size, int slot);
// "<settings folder>states/practice-<area+1>-<board|mame>-<dsw1><dsw2>.state".
void practice_state_path(char* out, size_t size, int area);
// Makes the folder states/ in the settings folder; a failure shows in the save that follows.
void state_make_folder();
// Copies a file in 64 KiB pieces through a temporary name; 1 when all of it arrived.
int state_copy_file(const char* from, const char* to);
// Writes bytes to path through a temporary name renamed over it; 1 when all was written.
int state_write_file(const char* path, const uint8_t* bytes, size_t size);
// The frame callback's end-of-frame step: asks for a save at the --save-state frame or on request.
void state_serve_save_request(uint64_t frame);
