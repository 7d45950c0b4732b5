// The picture buffers: the board's picture of this frame, the copies the menu
// and the message bar are drawn over, and the picture last shown, which the
// presentation's CRT look and the screenshot read.
#pragma once
#include "board/video.h"

extern FramePicture frame_buffer;    // the board's picture of this frame
extern FramePicture menu_picture;    // frame_buffer with the menu drawn over it
extern FramePicture banner_picture;  // the picture shown with the message bar over it
extern FramePicture shown_picture;   // what was last put on game_texture

// Puts a picture on game_texture, keeps it as shown_picture and presents it.
void picture_show(const FramePicture* picture);
