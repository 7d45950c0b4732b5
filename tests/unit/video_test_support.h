// Set-up shared by the video tests: a clean board in a chosen accuracy mode,
// glyphs drawn straight into decoded_gfx, and a random but reproducible board.
#pragma once
#include <cstddef>
#include <cstring>
#include <random>

#include "board/board.h"
#include "board/video.h"

// Glyphs that draw nothing: characters all pen 3, sprites all pen 15, tiles all pen 0.
inline void video_test_blank_glyphs() {
  std::memset(decoded_gfx.chars, 3, sizeof decoded_gfx.chars);
  std::memset(decoded_gfx.tiles, 0, sizeof decoded_gfx.tiles);
  std::memset(decoded_gfx.sprites, 15, sizeof decoded_gfx.sprites);
}

// A reset board (empty video RAM, grey palette) with the screen upright and blank glyphs.
inline void video_test_board(int32_t accuracy) {
  main_board.accuracy = accuracy;
  board_reset(nullptr);
  main_board.control_latch = 1;
  video_test_blank_glyphs();
}

// Every layer busy: random glyphs, video RAM, sprites, scroll and palette,
// over a board that is already reset.
inline void video_test_fill_random(uint32_t seed, bool upright) {
  std::mt19937 rng(seed);
  auto fill = [&](uint8_t* p, size_t n, int modulo) {
    for (size_t i = 0; i < n; i++) p[i] = static_cast<uint8_t>(rng() % modulo);
  };
  fill(&decoded_gfx.chars[0][0][0], sizeof decoded_gfx.chars, 4);
  fill(&decoded_gfx.tiles[0][0][0], sizeof decoded_gfx.tiles, 8);
  fill(&decoded_gfx.sprites[0][0][0], sizeof decoded_gfx.sprites, 16);
  fill(main_board.text_vram, sizeof main_board.text_vram, 256);
  fill(main_board.bg_vram, sizeof main_board.bg_vram, 256);
  fill(main_board.sprite_buffer, sizeof main_board.sprite_buffer, 256);
  fill(main_board.palette_rg, 256, 256);
  fill(main_board.palette_b, 256, 256);
  // Keep much of the text layer clear so that the layers below show.
  for (int i = 0; i < 0x400; i++)
    if (rng() % 2) main_board.text_vram[i] = 0, main_board.text_vram[0x400 + i] = 0;
  std::memset(decoded_gfx.chars[0], 3, sizeof decoded_gfx.chars[0]);
  main_board.bg_scroll_x = static_cast<uint16_t>(rng());
  main_board.bg_scroll_y = static_cast<uint16_t>(rng());
  main_board.control_latch = upright ? 1 : 0;
}

inline void video_test_random_board(uint32_t seed, int32_t accuracy, bool upright) {
  video_test_board(accuracy);
  video_test_fill_random(seed, upright);
}

// The whole-frame composition of the board as it stands (sprites drawn as the
// board's accuracy mode says), in colours.
inline void video_test_frame_picture(FramePicture* out) {
  video_compose_frame(video_state.pens);
  for (int r = 0; r < FRAME_HEIGHT; r++)
    for (int x = 0; x < FRAME_WIDTH; x++) out->pixels[r][x] = video_palette_colour(video_state.pens[r][x]);
}
