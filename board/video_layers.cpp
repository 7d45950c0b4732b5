// The layers the fast paths compose lines from: the whole 512 x 512
// background map drawn once into two planes (what shows behind the sprites,
// and the priority values in front of them), the text layer's pens, and the
// sprites sorted by the lines they cover. A line is then a copy out of the
// planes, its own sprites and two byte selects, instead of tile by tile and a
// look at every sprite record.
//
// The layers follow the board by comparison with copies of what they were
// drawn from, so that a change made any way at all (the bus, a state load, a
// test) is seen; only the tiles, text rows and lines that changed are drawn
// again. The comparison is made once a look (video_look): whoever may have
// changed the board since the last one starts a new look.
#include <algorithm>
#include <cstring>

#include "board/board.h"
#include "board/video.h"

namespace {

constexpr uint8_t NO_FRONT = 255;  // no priority background value at this pixel
constexpr uint8_t NO_TEXT = 0;     // text clear here (text entries are 128 and up)
constexpr int SPRITE_RECORD = 4;
constexpr int SPRITE_LINES = 16;
constexpr int TEXT_ROW_BYTES = 32;
constexpr int PLANE_WIDTH = 512 + 256;

struct VideoLayers {
  uint32_t look;      // the look the layers were last compared in
  uint32_t compared;  // the look they were compared in
  uint32_t last;      // the last version given (never given twice)
  int32_t known;      // 0: nothing is kept; everything is drawn again
  // The background map and its planes, by map line and map pixel.
  uint8_t bg_vram[0x800];
  uint16_t scroll_x, scroll_y;
  uint32_t background;  // version of the map and scroll
  // Each map line is followed by its first 256 pixels again, so that any
  // scrolled line is 256 bytes in a row.
  uint8_t back[512][PLANE_WIDTH];
  uint8_t front[512][PLANE_WIDTH];
  // The text layer by composed line and pixel.
  uint8_t text_vram[0x800];
  uint32_t text_version[32];
  uint8_t text[256][256];
  // The sprite records, and by composed line the sprites that cover it in the
  // order they are drawn.
  int32_t sprite_count;
  uint8_t sprites[SPRITES_DRAWN_MAME * SPRITE_RECORD];
  uint8_t line_count[256];
  uint8_t line_sprites[256][SPRITES_DRAWN_MAME];
  uint32_t line_version[256];
};

VideoLayers layers;

// Map tile `tile` (column * 32 + row) into both planes, pixel for pixel as the
// tile-by-tile composition draws it.
void draw_tile(int tile) {
  const uint8_t* vram = main_board.bg_vram;
  uint8_t attr = vram[0x400 + tile];
  int code = vram[tile] | (attr >> 6) << 8;
  uint8_t colour = static_cast<uint8_t>(PALETTE_BG_BASE + (attr & 7) * 8);
  bool hflip = attr & 0x10, vflip = attr & 0x20, priority = attr & 0x08;
  int x0 = (tile >> 5) * 16, y0 = (tile & 31) * 16;
  for (int r = 0; r < 16; r++) {
    const uint8_t* pens = decoded_gfx.tiles[code][vflip ? 15 - r : r];
    uint8_t* back = layers.back[y0 + r] + x0;
    uint8_t* front = layers.front[y0 + r] + x0;
    for (int k = 0; k < 16; k++) {
      uint8_t pen = pens[hflip ? 15 - k : k];
      uint8_t value = static_cast<uint8_t>(colour + pen);
      bool forward = priority && pen != 0 && pen != 6;
      back[k] = forward ? 0 : value;
      front[k] = forward ? value : NO_FRONT;
    }
    if (x0 < 256) {
      std::memcpy(back + 512, back, 16);
      std::memcpy(front + 512, front, 16);
    }
  }
}

// Text row `row` (8 composed lines) from the video RAM.
void draw_text_row(int row) {
  const uint8_t* vram = main_board.text_vram;
  for (int column = 0; column < 32; column++) {
    int index = row * TEXT_ROW_BYTES + column;
    uint8_t attr = vram[0x400 + index];
    int code = vram[index] | (attr >> 6) << 8;
    uint8_t colour = static_cast<uint8_t>(PALETTE_TEXT_BASE + (attr & 15) * 4);
    bool hflip = attr & 0x10, vflip = attr & 0x20;
    for (int y = 0; y < 8; y++) {
      const uint8_t* pens = decoded_gfx.chars[code][vflip ? 7 - y : y];
      uint8_t* out = layers.text[row * 8 + y] + column * 8;
      for (int k = 0; k < 8; k++) {
        uint8_t pen = pens[hflip ? 7 - k : k];
        out[k] = pen == 3 ? NO_TEXT : static_cast<uint8_t>(colour + pen);
      }
    }
  }
}

void update_background() {
  VideoLayers& l = layers;
  const BoardState& b = main_board;
  bool scrolled = l.scroll_x != b.bg_scroll_x || l.scroll_y != b.bg_scroll_y;
  bool changed = !l.known || std::memcmp(l.bg_vram, b.bg_vram, sizeof l.bg_vram) != 0;
  if (changed) {
    for (int tile = 0; tile < 0x400; tile++) {
      if (l.known && l.bg_vram[tile] == b.bg_vram[tile] && l.bg_vram[0x400 + tile] == b.bg_vram[0x400 + tile])
        continue;
      draw_tile(tile);
    }
    std::memcpy(l.bg_vram, b.bg_vram, sizeof l.bg_vram);
  }
  if (changed || scrolled || !l.known) l.background = ++l.last;
  l.scroll_x = b.bg_scroll_x;
  l.scroll_y = b.bg_scroll_y;
}

void update_text() {
  VideoLayers& l = layers;
  const uint8_t* vram = main_board.text_vram;
  if (l.known && std::memcmp(l.text_vram, vram, sizeof l.text_vram) == 0) return;
  for (int row = 0; row < 32; row++) {
    size_t at = size_t(row) * TEXT_ROW_BYTES;
    if (l.known && std::memcmp(l.text_vram + at, vram + at, TEXT_ROW_BYTES) == 0 &&
        std::memcmp(l.text_vram + 0x400 + at, vram + 0x400 + at, TEXT_ROW_BYTES) == 0)
      continue;
    draw_text_row(row);
    l.text_version[row] = ++l.last;
  }
  std::memcpy(l.text_vram, vram, sizeof l.text_vram);
}

void mark_lines(const uint8_t* record, bool changed[256]) {
  int y = record[2];
  for (int line = y; line < std::min(y + SPRITE_LINES, 256); line++) changed[line] = true;
}

// A line's version changes whenever a record that covers it, before or after, changed.
void update_sprites() {
  VideoLayers& l = layers;
  const BoardState& b = main_board;
  const int count = b.accuracy == ACCURACY_BOARD ? SPRITES_DRAWN_BOARD : SPRITES_DRAWN_MAME;
  const size_t bytes = size_t(count) * SPRITE_RECORD;
  bool all = !l.known || l.sprite_count != count;
  if (!all && std::memcmp(l.sprites, b.sprite_buffer, bytes) == 0) return;
  bool changed[256] = {};
  if (!all) {
    for (size_t at = 0; at < bytes; at += SPRITE_RECORD) {
      if (std::memcmp(l.sprites + at, b.sprite_buffer + at, SPRITE_RECORD) == 0) continue;
      mark_lines(l.sprites + at, changed);
      mark_lines(b.sprite_buffer + at, changed);
    }
  }
  std::memcpy(l.sprites, b.sprite_buffer, bytes);
  l.sprite_count = count;
  std::memset(l.line_count, 0, sizeof l.line_count);
  for (int s = count - 1; s >= 0; s--) {
    int y = l.sprites[SPRITE_RECORD * s + 2];
    for (int line = y; line < std::min(y + SPRITE_LINES, 256); line++)
      l.line_sprites[line][l.line_count[line]++] = static_cast<uint8_t>(s);
  }
  for (int line = 0; line < 256; line++)
    if (all || changed[line]) l.line_version[line] = ++l.last;
}

// Pixels over the background: a priority background value where there is one,
// and over that the text where it is not clear. Masks rather than branches, as
// which layer wins changes from pixel to pixel; the fixed count is vector code.
void merge_front_and_text(uint8_t* __restrict out, const uint8_t* __restrict front, const uint8_t* __restrict text) {
  for (int x = 0; x < 256; x++) {
    uint8_t behind = static_cast<uint8_t>(-(front[x] == NO_FRONT));
    uint8_t pen = static_cast<uint8_t>((out[x] & behind) | (front[x] & ~behind));
    uint8_t clear = static_cast<uint8_t>(-(text[x] == NO_TEXT));
    out[x] = static_cast<uint8_t>((pen & clear) | (text[x] & ~clear));
  }
}

// A sprite's row drawn whole where it lies wholly on the line (the common
// case): its 16 pens in screen order first, so that the masked draw has a
// fixed count the compiler turns into vector code; clipped rows as the
// composition draws them.
void sprite_row_on_line(const uint8_t* record, int row, uint8_t* out) {
  uint8_t attr = record[1];
  int x = record[3] - ((attr & 1) ? 256 : 0);
  if (x < 0 || x > 256 - 16) {
    video_sprite_row(record, row, 0, 256, out);
    return;
  }
  int code = record[0] | (attr >> 6) << 8;
  const uint8_t* pens = decoded_gfx.sprites[code][(attr & 0x08) ? 15 - row : row];
  uint8_t colour = static_cast<uint8_t>(PALETTE_SPRITE_BASE + ((attr >> 4) & 3) * 16);
  uint8_t shown[16];
  if (attr & 0x04) {
    for (int k = 0; k < 16; k++) shown[k] = pens[15 - k];
  } else {
    std::memcpy(shown, pens, sizeof shown);
  }
  uint8_t* at = out + x;
  for (int k = 0; k < 16; k++) {
    uint8_t clear = static_cast<uint8_t>(-(shown[k] == 15));
    at[k] = static_cast<uint8_t>((at[k] & clear) | ((colour + shown[k]) & ~clear));
  }
}

}  // namespace

void video_look() { layers.look++; }

void video_layers_update() {
  VideoLayers& l = layers;
  if (l.known && l.compared == l.look) return;
  update_background();
  update_text();
  update_sprites();
  video_colours();
  l.known = 1;
  l.compared = l.look;
}

void video_layers_forget() {
  layers.known = 0;
  layers.look++;
}

VideoLineInputs video_line_inputs(int line) {
  const VideoLayers& l = layers;
  line &= 255;
  return {l.background, l.text_version[line >> 3], l.line_version[line]};
}

void video_layers_line(int line, uint8_t out[256]) {
  const VideoLayers& l = layers;
  line &= 255;
  const int sy = (l.scroll_y + line) & 511, sx = l.scroll_x & 511;
  std::memcpy(out, l.back[sy] + sx, 256);
  for (int k = 0; k < l.line_count[line]; k++) {
    const uint8_t* record = l.sprites + SPRITE_RECORD * l.line_sprites[line][k];
    sprite_row_on_line(record, line - record[2], out);
  }
  merge_front_and_text(out, l.front[sy] + sx, l.text[line]);
}
