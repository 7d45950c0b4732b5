// The frame callback and the board's other hooks. The main CPU's runtime calls
// `frame_run` at every frame boundary (the start of line 240), from inside the
// instruction that crossed it; in one call the front end catches the sound up,
// makes and shows the picture, handles events and the pause, reads the inputs
// for the next frame, logs input changes and paces the run to real time.
// Everything runs on the main thread, nested in the dispatcher.
//
// Owns the frame pictures, the pacing deadline, the lag statistics, the
// requests served at the end of a frame and the input log.
#pragma once
#include <cstdint>

#include "board/board.h"
#include "board/video.h"

constexpr int LAG_WINDOW_SIZE = 60;

extern uint64_t current_frame;  // the frame frame_run was last called with
extern FramePicture frame_buffer;   // the board's picture of this frame
extern FramePicture menu_picture;    // frame_buffer with the menu drawn over it
extern FramePicture banner_picture;  // the picture shown with the message bar over it
extern FramePicture shown_picture;  // what was last put on game_texture
extern uint64_t pace_deadline;      // end of the last paced frame; 0 = resynchronise
extern uint64_t irq_count;          // VBLANK interrupts taken since the board start
extern uint64_t last_irq_frame;     // the frame of the last one
extern int32_t irq_seen;            // one was taken since the board start or a state load
extern int32_t lag_window[LAG_WINDOW_SIZE];  // lag flags by frame modulo 60
extern int32_t save_requested, load_requested;
extern int32_t practice_request;  // -1 none, else the area 0-5 asked for
extern int32_t practice_area;     // -1 none, else the area being prepared
extern uint8_t logged_inputs[3];  // system, p1, p2 as last written to record_file

// The clock the pacing reads and waits with; SDL's performance counter by default.
struct PaceClock {
  uint64_t (*counter)();
  uint64_t (*frequency)();
  void (*delay)(uint32_t ms);
};
extern PaceClock pace_clock;

// M6809Ops on_frame: the per-frame driver.
void frame_run(uint64_t frame);
// M6809Ops on_irq: counts the interrupt for the lag statistics.
void frame_on_irq(uint16_t pc, uint64_t cycle);
// M6809Ops on_fault: the fault's error box and stderr line; returns the box's result.
int app_report_fault(const char* message, uint16_t pc);
// BoardState on_sound_latch: hands the write to the sound board at its time.
void app_on_sound_latch(BoardState* board, uint8_t value);
// BoardState on_control_latch: line 1 is the sound CPU's reset line.
void app_on_control_latch(BoardState* board, int line, int bit, uint8_t latch);
// The sound board's sample sink: to the audio output (dropped while an area is prepared).
void app_on_sound_sample(int16_t sample);
// The board's picture with the menu (when with_menu) and the message bar drawn
// over copies of it; the board's picture itself stays as it was.
const FramePicture* frame_compose_picture(int with_menu);
// Puts a picture on game_texture, keeps it as shown_picture and presents it.
void frame_show_picture(const FramePicture* picture);
// Holds the frame to 59.637 frames a second (or 1.05 x the display's refresh under display sync).
void frame_pace();
// Writes the input bytes that changed since the last call to record_file.
void frame_log_inputs(uint64_t frame);
