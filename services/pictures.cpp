#include "services/pictures.h"

#include <SDL.h>

#include <cstring>

#include "services/present.h"

FramePicture frame_buffer;
const FramePicture* board_picture = &frame_buffer;
FramePicture menu_picture;
FramePicture banner_picture;
FramePicture shown_picture;

void picture_show(const FramePicture* picture) {
  SDL_UpdateTexture(game_texture, nullptr, picture->pixels, sizeof picture->pixels[0]);
  if (picture != &shown_picture) std::memcpy(&shown_picture, picture, sizeof shown_picture);
  present_frame();
}
