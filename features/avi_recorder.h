// AVI recorder: writes what the board shows and sounds into an AVI file (see
// avi_writer.h): one frame for every emulated frame, as the board rendered it
// (before the menu, the message and the CRT look), and the board's 125000 Hz
// sound converted to 48000 Hz by a resampler of its own, written right after
// the frame during which it was made. A recording begins with --record or the
// record key and ends with that key or at the program's end; it goes on across
// board resets, state loads and replays. Main thread only: the frame callback
// adds pictures, the sample sink adds sound.
//
// Owns the one recording (file, indexes, resampler, buffers) and `avi_name`.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "board/video.h"

constexpr int32_t AVI_MAX_SAMPLES_PER_FRAME = 4096;  // taken from the resampler at each frame
constexpr int32_t AVI_NAME_SIZE = 1100;

// The recording's file name without its folder, for the title and the messages.
extern char avi_name[AVI_NAME_SIZE];
// A recording of this run was stopped because a write failed (a full disk, say).
extern int32_t avi_write_failed;

// Makes the file and resets the recorder's resampler; 1 when made, 0 when the
// file cannot be opened for writing. Only while no recording is open.
int avi_open(const char* path);
// Appends the picture and the sound made since the last frame; nothing while
// closed. A write that fails stops the recording (as avi_stop_recording does,
// with the message of the failure); the file keeps the frames that reached it.
void avi_add_frame(const FramePicture* picture);
// Takes `count` board samples at 125000 Hz; nothing while closed.
void avi_push_samples(const int16_t* samples, uint32_t count);
// Finishes and closes the file (sound still inside the resampler is left out);
// 0 when a write failed and the file was finished with fewer frames, else 1.
int avi_close();
// Video frames written so far.
uint32_t avi_frame_count();
// 1 while a file is open.
int avi_is_recording();
// The open recording's name for the window title; NULL while none is open.
const char* avi_title_recording();
// Opens a recording with its stderr line and refreshes the window title; 1 when
// it was opened, else 0 after the message of what kept it from being made.
int avi_start_recording(const char* path);
// Closes an open recording with its stderr line and refreshes the window title.
void avi_stop_recording();
// The record key: stops an open recording, else starts one named by avi_recording_name for now.
void avi_toggle_recording();
// "<settings folder>vostrelan-<%Y%m%d-%H%M%S>-<board|mame>.avi"; the folder is
// settings_file up to its last slash or backslash (nothing when it has neither).
void avi_recording_name(char* out, size_t size, const char* settings_file, const std::tm* local, int32_t accuracy);
