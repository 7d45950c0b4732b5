// The frame callback and the board's other hooks. The main CPU's runtime calls
// `frame_run` at every frame boundary (the start of line 240), from inside the
// instruction that crossed it; in one call the front end catches the sound up,
// makes and shows the picture, handles events and the pause, reads the inputs
// for the next frame, logs input changes and paces the run to real time.
// Everything runs on the main thread, nested in the dispatcher.
//
// The frame callback alone calls the player features and the updater, in the
// order of its steps; the frame state it shares with them is in
// services/run_state.h, the pictures in services/pictures.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "board/board.h"
#include "board/video.h"

// M6809Ops on_frame: the per-frame driver.
void frame_run(uint64_t frame);
// M6809Ops on_irq: counts the interrupt for the lag statistics.
void frame_on_irq(uint16_t pc, uint64_t cycle);
// M6809Ops on_fault: the fault's error box and stderr line; returns the box's result.
int app_report_fault(const char* message, uint16_t pc);
// A message box titled with the program's name (SDL's flags, parent or
// nullptr); a negative result where none was shown, also where the run has no
// display to show one on.
int app_message_box(uint32_t flags, const char* text, struct SDL_Window* parent);
// The words the program reports a main-CPU fault with ("MESSAGE at PC (bank
// B)", the board's bank as it stands), and the sound CPU's stop, into `out`:
// the one place they are made, for the program and for what looks for them.
void app_fault_text(char* out, size_t size, const char* message, uint16_t pc);
void app_sound_fault_text(char* out, size_t size, uint16_t pc);
// BoardState on_sound_latch: hands the write to the sound board at its time.
void app_on_sound_latch(BoardState* board, uint8_t value);
// BoardState on_control_latch: line 1 is the sound CPU's reset line.
void app_on_control_latch(BoardState* board, int line, int bit, uint8_t latch);
// The sound board's block sink: to the audio output and the recording (dropped while an area is prepared).
void app_on_sound_block(const int16_t* samples, uint32_t count);
// The board's picture with the menu (when with_menu) and the message bar drawn
// over copies of it; the board's picture itself stays as it was.
const FramePicture* frame_compose_picture(int with_menu);
// Hands the layers below what they call back: practice's picture, the side
// panels beside the presented picture, the recording's name in the title.
void frame_hand_down_hooks();
// Writes the input bytes that changed since the last call to record_file.
void frame_log_inputs(uint64_t frame);
