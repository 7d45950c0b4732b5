// Composition: the three layers into palette entries ("pens" of the whole
// picture), one line or span at a time for the beam, or the whole frame at once.
// Layer order, back to front: background, sprites, priority background, text.
#include <algorithm>
#include <cstring>

#include "board/board.h"
#include "board/video.h"

VideoState video_state;

namespace {

constexpr uint8_t NO_FRONT = 255;  // no priority background value at this pixel
constexpr uint8_t SPRITE_CLEAR_PEN = 15;
constexpr uint8_t TEXT_CLEAR_PEN = 3;

int sprites_drawn() {
  return main_board.accuracy == ACCURACY_BOARD ? SPRITES_DRAWN_BOARD : SPRITES_DRAWN_MAME;
}

// Background pixels x0 .. x1 - 1 of line: ordinary values into line, priority
// values into front. A priority tile only comes forward where its pen is
// neither 0 nor 6; those two pens stay behind the sprites.
void background_span(int line, int x0, int x1, uint8_t* __restrict out, uint8_t* __restrict front) {
  const BoardState& b = main_board;
  int sy = (b.bg_scroll_y + line) & 511;
  int map_row = sy >> 4;
  int tile_y = sy & 15;
  int j = x0;
  while (j < x1) {
    int sx = (b.bg_scroll_x + j) & 511;
    int tile_x = sx & 15;
    int n = std::min(16 - tile_x, x1 - j);
    int index = (sx >> 4) * 32 + map_row;  // the map is column-major
    uint8_t attr = b.bg_vram[0x400 + index];
    int code = b.bg_vram[index] | (attr >> 6) << 8;
    const uint8_t* pens = decoded_gfx.tiles[code][(attr & 0x20) ? 15 - tile_y : tile_y];
    int colour = PALETTE_BG_BASE + (attr & 7) * 8;
    bool hflip = attr & 0x10;
    uint8_t tile_row[16];
    for (int k = 0; k < 16; k++) tile_row[k] = pens[hflip ? 15 - k : k];
    const uint8_t* src = tile_row + tile_x;
    if (attr & 0x08) {
      for (int k = 0; k < n; k++) {
        uint8_t pen = src[k];
        uint8_t value = static_cast<uint8_t>(colour + pen);
        uint8_t forward = static_cast<uint8_t>(-(pen != 0 && pen != 6));
        front[j + k] = static_cast<uint8_t>((value & forward) | (NO_FRONT & ~forward));
        out[j + k] = static_cast<uint8_t>(value & ~forward);
      }
    } else {
      for (int k = 0; k < n; k++) out[j + k] = static_cast<uint8_t>(colour + src[k]);
      std::memset(front + j, NO_FRONT, n);
    }
    j += n;
  }
}

}  // namespace

void video_sprite_row(const uint8_t* record, int row, int x0, int x1, uint8_t* out) {
  uint8_t attr = record[1];
  int code = record[0] | (attr >> 6) << 8;
  int x = record[3] - ((attr & 1) ? 256 : 0);
  const uint8_t* pens = decoded_gfx.sprites[code][(attr & 0x08) ? 15 - row : row];
  int colour = PALETTE_SPRITE_BASE + ((attr >> 4) & 3) * 16;
  bool hflip = attr & 0x04;
  int start = std::max(x, x0);
  int end = std::min(x + 16, x1);
  for (int p = start; p < end; p++) {
    int column = p - x;
    uint8_t pen = pens[hflip ? 15 - column : column];
    uint8_t clear = static_cast<uint8_t>(-(pen == SPRITE_CLEAR_PEN));
    out[p] = static_cast<uint8_t>((out[p] & clear) | ((colour + pen) & ~clear));
  }
}

namespace {

// Sprites from the last drawn down to sprite 0, so that a lower-numbered one covers a higher one.
void sprites_span(int line, int x0, int x1, uint8_t* out) {
  for (int s = sprites_drawn() - 1; s >= 0; s--) {
    const uint8_t* record = main_board.sprite_buffer + 4 * s;
    int row = line - record[2];  // no wrap past line 255
    if (row >= 0 && row <= 15) video_sprite_row(record, row, x0, x1, out);
  }
}

// The priority background over the sprites, then the text layer over everything.
void front_and_text_span(int line, int x0, int x1, uint8_t* __restrict out, const uint8_t* __restrict front) {
  // Branch-free selects, as which layer wins changes from pixel to pixel; a
  // whole line gets a fixed count that the compiler turns into vector code.
  auto apply = [&](int a, int b) {
    for (int j = a; j < b; j++) {
      uint8_t behind = static_cast<uint8_t>(-(front[j] == NO_FRONT));
      out[j] = static_cast<uint8_t>((out[j] & behind) | (front[j] & ~behind));
    }
  };
  if (x0 == 0 && x1 == 256)
    apply(0, 256);
  else
    apply(x0, x1);
  const BoardState& b = main_board;
  int cell_row = line >> 3;
  int char_y = line & 7;
  int j = x0;
  while (j < x1) {
    int char_x = j & 7;
    int n = std::min(8 - char_x, x1 - j);
    int index = cell_row * 32 + (j >> 3);
    uint8_t attr = b.text_vram[0x400 + index];
    int code = b.text_vram[index] | (attr >> 6) << 8;
    const uint8_t* pens = decoded_gfx.chars[code][(attr & 0x20) ? 7 - char_y : char_y];
    int colour = PALETTE_TEXT_BASE + (attr & 15) * 4;
    bool hflip = attr & 0x10;
    for (int k = 0; k < n; k++, j++) {
      int px = char_x + k;
      uint8_t pen = pens[hflip ? 7 - px : px];
      uint8_t clear = static_cast<uint8_t>(-(pen == TEXT_CLEAR_PEN));
      out[j] = static_cast<uint8_t>((out[j] & clear) | ((colour + pen) & ~clear));
    }
  }
}

}  // namespace

uint32_t video_palette_colour(int entry) {
  return video_palette_colour(main_board.palette_rg[entry & 255], main_board.palette_b[entry & 255]);
}

void video_compose_span(int line, int x0, int x1, uint8_t out[256]) {
  x0 = std::max(x0, 0);
  x1 = std::min(x1, 256);
  if (x0 >= x1) return;
  line &= 255;
  uint8_t front[256];
  background_span(line, x0, x1, out, front);
  sprites_span(line, x0, x1, out);
  front_and_text_span(line, x0, x1, out, front);
}

void video_compose_line(int line, uint8_t out[256]) { video_compose_span(line, 0, 256, out); }

void video_compose_frame(uint8_t out[FRAME_HEIGHT][FRAME_WIDTH]) {
  VideoState& v = video_state;
  for (int line = VIDEO_FIRST_LINE; line <= VIDEO_LAST_LINE; line++)
    background_span(line, 0, 256, v.back[line], v.front[line]);
  // Sprite by sprite over the lines each one covers, in the same back-to-front order as a line.
  for (int s = sprites_drawn() - 1; s >= 0; s--) {
    const uint8_t* record = main_board.sprite_buffer + 4 * s;
    int y = record[2];
    int first = std::max(y, VIDEO_FIRST_LINE);
    int last = std::min(y + 15, VIDEO_LAST_LINE);
    for (int line = first; line <= last; line++) video_sprite_row(record, line - y, 0, 256, v.back[line]);
  }
  for (int line = VIDEO_FIRST_LINE; line <= VIDEO_LAST_LINE; line++)
    front_and_text_span(line, 0, 256, v.back[line], v.front[line]);

  bool upright = main_board.control_latch & 1;
  for (int r = 0; r < FRAME_HEIGHT; r++) {
    if (upright) {
      std::memcpy(out[r], v.back[VIDEO_FIRST_LINE + r], FRAME_WIDTH);
    } else {
      // Flipped: the picture turned by 180 degrees.
      const uint8_t* src = v.back[VIDEO_LAST_LINE - r];
      for (int x = 0; x < FRAME_WIDTH; x++) out[r][x] = src[255 - x];
    }
  }
}
