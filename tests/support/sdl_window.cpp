/*
 * Makes the window, the renderer and the texture in that order, as each needs the one before; the
 * first failure returns 0 and leaves what was already made in the globals.
 */
#include "tests/support/sdl_window.h"

#include <SDL.h>

#include "services/present.h"
#include "services/run_state.h"

int test_open_main_window(int width, int height) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 0;
  main_window = SDL_CreateWindow(APP_TITLE, 0, 0, width, height, SDL_WINDOW_HIDDEN);
  if (!main_window) return 0;
  main_renderer = SDL_CreateRenderer(main_window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  if (!main_renderer) return 0;
  game_texture = SDL_CreateTexture(main_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 256, 224);
  return game_texture != nullptr;
}
