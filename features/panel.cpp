/*
 * Measures how the board runs and shows the result in panels beside the picture.
 * panel_update_stats fills panel_info once a frame from the lag record, the palette-flash counter
 * and the clock. panel_draw_sides adds what is known only when drawing, such as the menu's help
 * and key names, then has the pixel buffers painted and copied to the screen through textures. The
 * textures are made at the first draw, and after panel_release a later draw makes them again.
 */
#include "features/panel.h"

#include <cstring>

#include "board/board.h"
#include "features/menu.h"
#include "services/pace.h"
#include "services/present.h"
#include "services/run_state.h"
#include "services/settings.h"

PanelInfo panel_info;
PanelSources panel_sources = {nullptr, nullptr, nullptr};
uint32_t last_flash_count = 0;
uint64_t fps_window_start = 0;
int32_t fps_window_frames = 0;
PanelPixels panel_pixels_left, panel_pixels_right;
SDL_Texture* panel_texture_left = nullptr;
SDL_Texture* panel_texture_right = nullptr;

// The ring index in panel_update_stats wraps at one constant while the run state defines the
// other, so they must stay equal.
static_assert(LAG_WINDOW_FRAMES == LAG_WINDOW_SIZE);

namespace {

// The window keys whose first binding the KEYS box names, in its order.
constexpr WindowKey KEYS_SHOWN[PANEL_KEY_COUNT] = {WINDOW_KEY_MENU,       WINDOW_KEY_PAUSE,      WINDOW_KEY_SAVE_STATE,
                                                   WINDOW_KEY_LOAD_STATE, WINDOW_KEY_STATE_SLOT, WINDOW_KEY_RESET,
                                                   WINDOW_KEY_RECORD};

void name_key(char out[PANEL_KEY_NAME_SIZE], int32_t scancode) {
  out[0] = 0;
  // Scancode 0 marks an empty binding; the empty name makes the KEYS box show "-".
  if (scancode == 0) return;
  menu_copy_upper(out, PANEL_KEY_NAME_SIZE, SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode)));
}

// The texture of one panel, made on first use.
SDL_Texture* panel_texture(SDL_Texture** texture) {
  // If creation fails the pointer stays null, so the next draw tries again.
  if (!*texture) {
    *texture = SDL_CreateTexture(main_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, PANEL_WIDTH,
                                 PANEL_HEIGHT);
    if (*texture) SDL_SetTextureScaleMode(*texture, SDL_ScaleModeLinear);
  }
  return *texture;
}

void show_panel(SDL_Texture** texture, const PanelPixels* pixels, const SDL_Rect* where) {
  SDL_Texture* t = panel_texture(texture);
  // In a very low window the scaled size can reach zero or less, and then nothing is copied.
  if (!t || where->w <= 0 || where->h <= 0) return;
  SDL_UpdateTexture(t, nullptr, pixels->pixels, sizeof pixels->pixels[0]);
  SDL_RenderCopy(main_renderer, t, nullptr, where);
}

}  // namespace

void panel_update_stats(uint64_t frame) {
  // No interrupt was taken while the previous frame ran.
  int lag = irq_seen && frame != 0 && last_irq_frame + 1 < frame;
  // With frame 10 and last_irq_frame 8, frame 9 took no interrupt: 8 + 1 < 10 counts one. With
  // last_irq_frame 9 it does not. Until irq_seen is set nothing counts.
  if (lag) panel_info.frames_lost++;
  lag_window[frame % LAG_WINDOW_FRAMES] = lag;
  uint32_t lost = 0;
  for (int k = 0; k < LAG_WINDOW_FRAMES; k++) {
    // The slot after the current one is the oldest. At frame 125 the newest flag is in slot 5, so
    // k = 0 reads slot 6 and k = 59 reads slot 5.
    int32_t flag = lag_window[(frame + 1 + k) % LAG_WINDOW_FRAMES];
    panel_info.lag_history[k] = static_cast<uint8_t>(flag);
    lost += static_cast<uint32_t>(flag);
  }
  panel_info.lost_last_60 = lost;

  // Adds one per frame however many flashes the frame had, because only a change of the counter is
  // tested.
  if (main_board.palette_flashes != last_flash_count) panel_info.palette_flash_frames++;
  last_flash_count = main_board.palette_flashes;

  panel_info.board_mode = main_board.accuracy == ACCURACY_BOARD;
  panel_info.p1 = main_board.p1;
  panel_info.p2 = main_board.p2;
  panel_info.system = main_board.system;

  uint64_t now = pace_clock.counter();
  // 0 means that no window has begun; the first call starts it.
  if (fps_window_start == 0) fps_window_start = now;
  fps_window_frames++;
  double seconds = static_cast<double>(now - fps_window_start) / static_cast<double>(pace_clock.frequency());
  // The rate is averaged over at least a second: 61 frames in 1.02 seconds give about 59.8.
  if (seconds >= 1.0) {
    panel_info.fps = fps_window_frames / seconds;
    fps_window_frames = 0;
    fps_window_start = now;
  }
}

// The frame-rate window and the lag history are left running.
void panel_board_start() {
  panel_info.frames_lost = 0;
  panel_info.palette_flash_frames = 0;
  last_flash_count = 0;
}

int panel_place(SDL_Rect picture, int w, int h, SDL_Rect* left, SDL_Rect* right) {
  int left_margin = picture.x;
  int right_margin = w - picture.w - picture.x;
  if (left_margin < PANEL_MIN_MARGIN || right_margin < PANEL_MIN_MARGIN) return 0;
  // One scale from the left margin serves both panels, so they always match.
  int pad = left_margin / 16 * 2 + 4;
  // A left margin of 132 gives pad = 132 / 16 * 2 + 4 = 20, and (132 - 20) / 112 = 1, so the panel
  // is drawn at its own size.
  double scale = static_cast<double>(left_margin - pad) / PANEL_WIDTH;
  // In a low window the height is the tighter limit, and the scale is cut to fit it.
  if (scale * PANEL_HEIGHT > h - pad) scale = static_cast<double>(h - pad) / PANEL_HEIGHT;
  int pw = static_cast<int>(scale * PANEL_WIDTH);
  int ph = static_cast<int>(scale * PANEL_HEIGHT);
  int y = (h - ph) / 2;
  *left = SDL_Rect{(left_margin - pw) / 2, y, pw, ph};
  *right = SDL_Rect{picture.x + picture.w + (right_margin - pw) / 2, y, pw, ph};
  return 1;
}

void panel_draw_sides(SDL_Rect picture, int w, int h) {
  SDL_Rect left, right;
  // left and right are filled in only when panel_place returns 1, so nothing below may run
  // otherwise.
  if (!settings.panels || !panel_place(picture, w, h, &left, &right)) return;
  PanelInfo* info = &panel_info;
  // menu_frame is the frame at which --menu opens the menu, before menu_shown is set.
  if (menu_shown || menu_frame == static_cast<int32_t>(current_frame)) {
    info->menu_shown = 1;
    // Cleared first so that no text from an earlier frame remains if there is no source; the
    // drawing code has a substitute for null.
    info->menu_title = nullptr;
    info->menu_help = nullptr;
    if (panel_sources.menu_help) panel_sources.menu_help(&info->menu_title, &info->menu_help);
  } else {
    info->menu_shown = 0;
  }
  info->paused = paused != 0;
  info->panels_debug = settings.panels_debug;
  info->replay = panel_sources.replay_playing && panel_sources.replay_playing();
  info->recording = panel_sources.recording && panel_sources.recording();
  info->state_slot = settings.state_slot;
  for (int k = 0; k < PANEL_KEY_COUNT; k++) name_key(info->key_names[k], settings.keys[KEY_ROW_WINDOW + KEYS_SHOWN[k]][0]);
  panel_draw_both(&panel_pixels_left, &panel_pixels_right, info);
  show_panel(&panel_texture_left, &panel_pixels_left, &left);
  show_panel(&panel_texture_right, &panel_pixels_right, &right);
}

void panel_release() {
  if (panel_texture_left) SDL_DestroyTexture(panel_texture_left);
  if (panel_texture_right) SDL_DestroyTexture(panel_texture_right);
  // Cleared so that a second release does nothing.
  panel_texture_left = panel_texture_right = nullptr;
}
