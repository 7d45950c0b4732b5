/*
 * Draws the current picture into the window, takes the screenshots that are due and keeps the
 * window title. picture_show fills game_texture and shown_picture, then calls present_frame, which
 * works out the destination rectangle, draws by one of the CRT, linear, nearest or two-step paths,
 * lets the margin hook draw, reads back screenshots and presents. The two-step and CRT paths keep
 * their textures between frames and rebuild them when the size changes. present_release frees both
 * and must run while the renderer still exists, since destroying a renderer frees its textures
 * too.
 */
#include "services/present.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "services/crt.h"
#include "services/outputs.h"
#include "services/pictures.h"
#include "services/run_state.h"
#include "services/settings.h"

// Optional hook, called after the picture is drawn and before screenshots are read, so what it
// draws appears in them.
void (*present_draw_margins)(SDL_Rect picture, int w, int h) = nullptr;
const char* (*present_title_recording)() = nullptr;

SDL_Window* main_window = nullptr;
SDL_Renderer* main_renderer = nullptr;
SDL_Texture* game_texture = nullptr;
SDL_Texture* present_sharp_texture = nullptr;
int present_sharp_width = 0, present_sharp_height = 0;
SDL_Texture* present_crt_texture = nullptr;
uint32_t* present_crt_pixels = nullptr;
int present_crt_width = 0, present_crt_height = 0;

namespace {

// Gives the next multiple at or above value: 1000 with a multiple of 256 becomes 1255 / 256 * 256
// = 1024.
int round_up(int value, int multiple) { return (value + multiple - 1) / multiple * multiple; }

// The sharp path for sizes that are not whole multiples: each axis is first
// enlarged by its own whole factor with nearest scaling, and the last step is a
// small linear reduction, so pixels stay crisp without uneven widths.
void draw_sharp_scaled(const SDL_Rect& dest, int e, int d) {
  if (!present_sharp_texture || present_sharp_width != e || present_sharp_height != d) {
    // This also drops the CRT buffers and zeroes the stored sizes; if the creation below fails,
    // the texture stays null and the next frame tries again.
    present_release();
    present_sharp_texture =
        SDL_CreateTexture(main_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, e, d);
    if (!present_sharp_texture) return;
    SDL_SetTextureScaleMode(present_sharp_texture, SDL_ScaleModeLinear);
    present_sharp_width = e;
    present_sharp_height = d;
  }
  SDL_SetTextureScaleMode(game_texture, SDL_ScaleModeNearest);
  SDL_SetRenderTarget(main_renderer, present_sharp_texture);
  SDL_RenderCopy(main_renderer, game_texture, nullptr, nullptr);
  // The window must be the target again before the second copy, which would otherwise draw the
  // texture onto itself.
  SDL_SetRenderTarget(main_renderer, nullptr);
  SDL_RenderCopy(main_renderer, present_sharp_texture, nullptr, &dest);
}

void release_crt() {
  if (present_crt_texture) SDL_DestroyTexture(present_crt_texture);
  std::free(present_crt_pixels);
  present_crt_texture = nullptr;
  present_crt_pixels = nullptr;
  present_crt_width = present_crt_height = 0;
}

// The CRT look is rendered at the picture's size on screen, but at most 1440
// lines high; the renderer stretches it the rest of the way.
void draw_crt(const SDL_Rect& dest) {
  int width = dest.w, height = dest.h;
  if (height > 1440) {
    // The width is scaled while height still holds the old value: 2560 x 1920 becomes 1920 x 1440.
    width = width * 1440 / height;
    height = 1440;
  }
  if (width != present_crt_width || height != present_crt_height) {
    release_crt();
    // Kept even when making them fails, so that the attempt is repeated only when the size changes.
    present_crt_width = width;
    present_crt_height = height;
    if (width < 1 || height < 1) return;
    present_crt_texture =
        SDL_CreateTexture(main_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (present_crt_texture) SDL_SetTextureScaleMode(present_crt_texture, SDL_ScaleModeLinear);
    present_crt_pixels = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(width) * height * 4));
  }
  if (!present_crt_texture || !present_crt_pixels) return;
  // Filters the pixels in shown_picture, not game_texture, so that copy has to be up to date
  // before present_frame runs.
  crt_filter(&shown_picture.pixels[0][0], PICTURE_WIDTH, PICTURE_HEIGHT, present_crt_pixels, width, height,
             settings.crt);
  SDL_UpdateTexture(present_crt_texture, nullptr, present_crt_pixels, width * 4);
  SDL_RenderCopy(main_renderer, present_crt_texture, nullptr, &dest);
}

}  // namespace

// Centres the picture in a w x h window. Fitting 4:3 into 1920 x 1080 compares 1080 with 1920 /
// (4/3) = 1440; the height is the limit, so the result is 1440 x 1080 at x = 240.
SDL_Rect present_dest_rect(int w, int h, int scaling, int aspect) {
  if (scaling == SCALING_STRETCH) return SDL_Rect{0, 0, w, h};
  double r = aspect == ASPECT_PIXELS ? 8.0 / 7.0 : 4.0 / 3.0;
  int width = 0, height = 0;
  if (scaling == SCALING_INTEGER) {
    // Starts from the tallest whole multiple and steps down until the width, corrected for the
    // aspect, fits as well; height stays 0 if none does.
    for (int n = h / PICTURE_HEIGHT; n >= 1; n--) {
      int m = PICTURE_HEIGHT * n;
      int mw = static_cast<int>(std::lround(m * r));
      if (mw <= w) {
        width = mw;
        height = m;
        break;
      }
    }
  }
  if (height == 0) {  // fit, or integer with no whole multiple that fits
    if (h >= w / r) {
      width = w;
      height = static_cast<int>(std::lround(w / r));
    } else {
      height = h;
      width = static_cast<int>(std::lround(h * r));
    }
  }
  return SDL_Rect{(w - width) / 2, (h - height) / 2, width, height};
}

int present_save_screenshot(SDL_Renderer* renderer, const char* path) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) return 0;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) {
    errno = ENOMEM;
    return 0;
  }
  int written = 0;
  // Set before the read so that a failed read leaves this reason; picture_write_bmp replaces it
  // when it fails itself.
  errno = ENODEV;  // the picture could not be read back
  if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch) == 0)
    written = picture_write_bmp(surface, path);
  const int reason = errno;
  SDL_FreeSurface(surface);
  errno = reason;  // why it was not written, for the report
  return written;
}

void present_frame() {
  int shot_due = outputs_next_due_shot(current_frame) >= 0;
  Uint32 flags = SDL_GetWindowFlags(main_window);
  // A hidden or minimised window is not drawn, except when a screenshot is due, which needs the
  // frame rendered to read it back.
  if (!shot_due && (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED))) return;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(main_renderer, &w, &h);
  SDL_Rect dest = present_dest_rect(w, h, settings.scaling, settings.aspect);
  SDL_SetRenderDrawColor(main_renderer, 0, 0, 0, 255);
  SDL_RenderClear(main_renderer);
  if (settings.crt != CRT_OFF) {
    draw_crt(dest);
  } else if (settings.smooth) {
    SDL_SetTextureScaleMode(game_texture, SDL_ScaleModeLinear);
    SDL_RenderCopy(main_renderer, game_texture, nullptr, &dest);
  } else {
    int e = round_up(dest.w, PICTURE_WIDTH), d = round_up(dest.h, PICTURE_HEIGHT);
    if (dest.w == e && dest.h == d) {
      SDL_SetTextureScaleMode(game_texture, SDL_ScaleModeNearest);
      SDL_RenderCopy(main_renderer, game_texture, nullptr, &dest);
    } else {
      draw_sharp_scaled(dest, e, d);
    }
  }
  if (present_draw_margins) present_draw_margins(dest, w, h);
  if (shot_due) {
    // Several screenshots may ask for the same frame. The loop ends because outputs_shot_done
    // marks each one made or failed, so it is no longer found as due. This has to come before
    // SDL_RenderPresent, after which the back buffer's contents are not defined.
    for (int k; (k = outputs_next_due_shot(current_frame)) >= 0;)
      outputs_shot_done(k, present_save_screenshot(main_renderer, shots[k].path));
    // The run ends with its last screenshot, whether or not the files were written.
    if (!outputs_shots_pending()) quit_requested = 1;
  }
  SDL_RenderPresent(main_renderer);
}

// Zeroing the sizes along with the pointers makes the next frame that needs a buffer build it
// afresh, so this can be called at any point between frames.
void present_release() {
  if (present_sharp_texture) SDL_DestroyTexture(present_sharp_texture);
  present_sharp_texture = nullptr;
  present_sharp_width = present_sharp_height = 0;
  release_crt();
}

void present_toggle_fullscreen() {
  settings.fullscreen = !settings.fullscreen;
  SDL_SetWindowFullscreen(main_window, settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_ShowCursor(settings.fullscreen ? 0 : 1);
}

void present_update_title() {
  char title[1300];
  std::snprintf(title, sizeof title, "%s%s", APP_TITLE, paused ? " (paused)" : "");
  const char* recording = present_title_recording ? present_title_recording() : nullptr;
  if (recording) {
    size_t n = std::strlen(title);
    // Appends after the text already there, with only the remaining room as the limit, so a long
    // recording name is cut instead of overrunning title.
    std::snprintf(title + n, sizeof title - n, " (recording: %s)", recording);
  }
  if (main_window) SDL_SetWindowTitle(main_window, title);
}
