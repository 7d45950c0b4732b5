// The picture buffers: the board's picture of this frame and a kept copy, the copies the menu
// and the message bar are drawn over, and the picture last shown, which the
// presentation's CRT look and the screenshot read.
#pragma once
#include <SDL.h>

#include "board/video.h"

// The board's picture of this frame: the video's own (video_frame_picture),
// read while the frame lasts, or frame_buffer where it has to outlive it.
extern const FramePicture* board_picture;
extern FramePicture frame_buffer;    // a kept copy of the board's picture
extern FramePicture menu_picture;    // frame_buffer with the menu drawn over it
extern FramePicture banner_picture;  // the picture shown with the message bar over it
extern FramePicture shown_picture;   // what was last put on game_texture

// Writes the surface as a BMP file through a temporary file renamed over path,
// so that a full disk leaves nothing under its name; 1 when written.
int picture_write_bmp(SDL_Surface* surface, const char* path);
// Puts a picture on game_texture, keeps it as shown_picture and presents it.
void picture_show(const FramePicture* picture);
