#include "services/pictures.h"

#include <SDL.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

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

int picture_write_bmp(SDL_Surface* surface, const char* path) {
  // Made whole in memory first: SDL writes a file in place as it goes.
  size_t room = static_cast<size_t>(surface->pitch) * surface->h + 1024;  // the pixels and any BMP header
  unsigned char* bytes = static_cast<unsigned char*>(std::malloc(room));
  if (!bytes) {
    errno = ENOMEM;
    return 0;
  }
  SDL_RWops* memory = SDL_RWFromMem(bytes, static_cast<int>(room));
  int written = 0;
  errno = ENOMEM;  // the picture did not fit in memory
  if (memory) {
    Sint64 size = SDL_SaveBMP_RW(surface, memory, 0) == 0 ? SDL_RWtell(memory) : -1;
    SDL_RWclose(memory);
    written = size > 0 && platform_write_file(path, bytes, static_cast<size_t>(size));
  }
  const int reason = errno;
  std::free(bytes);
  errno = reason;  // why it was not written, for the report
  return written;
}
