// What the last picture was made from, so that the next one makes again only
// what changed: in mame accuracy the composed lines and the coloured picture of
// the last frame, with the video RAM, sprites, palette, scroll and flip they
// came from; in both modes the palette's colours, kept for as long as the
// palette stays as it is. Everything is compared with the board as it stands,
// so a change made any way at all (the bus, a state load, a test) is seen.
#include <algorithm>
#include <cstring>

#include "board/board.h"
#include "board/video.h"

namespace {

constexpr int TEXT_ROW_BYTES = 32;
constexpr int SPRITE_RECORD = 4;
constexpr int SPRITE_LINES = 16;

struct ColourCache {
  int32_t valid;
  uint32_t generation;  // counts the palettes the colours were made from
  uint8_t palette_rg[256], palette_b[256];
  uint32_t colours[256];
};

struct MameFrameCache {
  int32_t valid;
  uint8_t text_vram[0x800];
  uint8_t bg_vram[0x800];
  uint8_t sprites[SPRITES_DRAWN_MAME * SPRITE_RECORD];
  uint16_t scroll_x, scroll_y;
  uint8_t control_latch;
  int32_t sprite_count;
  uint32_t colour_generation;
  uint8_t lines[256][256];  // composed lines VIDEO_FIRST_LINE .. VIDEO_LAST_LINE
  FramePicture picture;
};

// The inputs of the board-mode rows as they were last seen, each with a
// version number that changes whenever they are seen to have changed. The
// numbers come from one counter and are never given twice.
struct InputVersions {
  uint32_t last;
  int32_t known;  // 0: the next look takes new versions of everything
  uint8_t bg_vram[0x800];
  uint16_t scroll_x, scroll_y;
  uint32_t background;
  uint8_t text[32][2 * TEXT_ROW_BYTES];
  int32_t text_known[32];
  uint32_t text_version[32];
  // By composed line: the records of the sprites that cover it, in the order
  // they are drawn (all that a line's sprite pixels come from).
  uint8_t line_sprites[256][SPRITES_DRAWN_MAME * SPRITE_RECORD];
  uint32_t line_sprite_bytes[256];
  int32_t line_sprites_known[256];
  uint32_t line_sprite_version[256];
};

ColourCache colour_cache;
MameFrameCache mame_cache;
InputVersions versions;

// A new version of `kept` when `now` differs from it (or nothing is known), taken into `kept`.
uint32_t version_of(uint8_t* kept, const uint8_t* now, size_t size, int32_t known, uint32_t* version) {
  if (!known || std::memcmp(kept, now, size) != 0) {
    std::memcpy(kept, now, size);
    *version = ++versions.last;
  }
  return *version;
}

void mark_sprite_lines(const uint8_t* record, bool dirty[256]) {
  int y = record[2];
  for (int line = y; line < std::min(y + SPRITE_LINES, 256); line++) dirty[line] = true;
}

// One row of the picture from its composed line: flipped rows show the line mirrored.
void colour_row(const uint8_t* pens, bool upright, const uint32_t* colours, uint32_t* row) {
  if (upright) {
    for (int x = 0; x < FRAME_WIDTH; x++) row[x] = colours[pens[x]];
  } else {
    for (int x = 0; x < FRAME_WIDTH; x++) row[x] = colours[pens[255 - x]];
  }
}

}  // namespace

const uint32_t* video_colours() {
  ColourCache& c = colour_cache;
  const BoardState& b = main_board;
  if (c.valid && std::memcmp(c.palette_rg, b.palette_rg, 256) == 0 && std::memcmp(c.palette_b, b.palette_b, 256) == 0)
    return c.colours;
  std::memcpy(c.palette_rg, b.palette_rg, 256);
  std::memcpy(c.palette_b, b.palette_b, 256);
  for (int e = 0; e < 256; e++) c.colours[e] = video_palette_colour(b.palette_rg[e], b.palette_b[e]);
  c.valid = 1;
  c.generation++;
  return c.colours;
}

void video_forget_pictures() {
  colour_cache.valid = 0;
  mame_cache.valid = 0;
  versions.known = 0;
  for (int32_t& known : versions.text_known) known = 0;
  for (int32_t& known : versions.line_sprites_known) known = 0;
}

VideoRowKey video_row_key(int line) {
  InputVersions& v = versions;
  const BoardState& b = main_board;
  const int sprite_count = b.accuracy == ACCURACY_BOARD ? SPRITES_DRAWN_BOARD : SPRITES_DRAWN_MAME;
  const int32_t known = v.known && v.scroll_x == b.bg_scroll_x && v.scroll_y == b.bg_scroll_y;
  v.scroll_x = b.bg_scroll_x;
  v.scroll_y = b.bg_scroll_y;
  VideoRowKey key{};
  key.background = version_of(v.bg_vram, b.bg_vram, sizeof v.bg_vram, known, &v.background);
  v.known = 1;
  // The line's sprites: a sprite moving elsewhere leaves the line as it was.
  const int composed = line & 255;
  uint8_t covering[SPRITES_DRAWN_MAME * SPRITE_RECORD];
  uint32_t bytes = 0;
  for (int s = sprite_count - 1; s >= 0; s--) {
    const uint8_t* record = b.sprite_buffer + SPRITE_RECORD * s;
    int row = composed - record[2];
    if (row < 0 || row >= SPRITE_LINES) continue;
    std::memcpy(covering + bytes, record, SPRITE_RECORD);
    bytes += SPRITE_RECORD;
  }
  const int32_t line_known = v.line_sprites_known[composed] && v.line_sprite_bytes[composed] == bytes;
  v.line_sprite_bytes[composed] = bytes;
  key.sprites = version_of(v.line_sprites[composed], covering, bytes, line_known, &v.line_sprite_version[composed]);
  v.line_sprites_known[composed] = 1;
  // A text row: its codes, then its attributes.
  int row = (line & 255) >> 3;
  uint8_t text[2 * TEXT_ROW_BYTES];
  std::memcpy(text, b.text_vram + row * TEXT_ROW_BYTES, TEXT_ROW_BYTES);
  std::memcpy(text + TEXT_ROW_BYTES, b.text_vram + 0x400 + row * TEXT_ROW_BYTES, TEXT_ROW_BYTES);
  key.text = version_of(v.text[row], text, sizeof text, v.text_known[row], &v.text_version[row]);
  v.text_known[row] = 1;
  video_colours();
  key.colours = colour_cache.generation;
  key.upright = b.control_latch & 1;
  key.drawn = 1;
  return key;
}

void video_mame_frame_out(FramePicture* out) {
  MameFrameCache& c = mame_cache;
  const BoardState& b = main_board;
  const int sprite_count = main_board.accuracy == ACCURACY_BOARD ? SPRITES_DRAWN_BOARD : SPRITES_DRAWN_MAME;
  const size_t sprite_bytes = size_t(sprite_count) * SPRITE_RECORD;
  const bool upright = b.control_latch & 1;
  // A new background or scroll moves every line.
  bool all = !c.valid || c.scroll_x != b.bg_scroll_x || c.scroll_y != b.bg_scroll_y ||
             c.sprite_count != sprite_count || std::memcmp(c.bg_vram, b.bg_vram, sizeof c.bg_vram) != 0;
  bool recolour_all = all || ((c.control_latch ^ b.control_latch) & 1);
  const uint32_t* colours = video_colours();
  if (colour_cache.generation != c.colour_generation) recolour_all = true;
  bool dirty[256] = {};
  if (!all) {
    for (int row = VIDEO_FIRST_LINE / 8; row <= VIDEO_LAST_LINE / 8; row++) {
      size_t at = size_t(row) * TEXT_ROW_BYTES;
      if (std::memcmp(c.text_vram + at, b.text_vram + at, TEXT_ROW_BYTES) != 0 ||
          std::memcmp(c.text_vram + 0x400 + at, b.text_vram + 0x400 + at, TEXT_ROW_BYTES) != 0)
        std::fill(dirty + row * 8, dirty + row * 8 + 8, true);
    }
    if (std::memcmp(c.sprites, b.sprite_buffer, sprite_bytes) != 0) {
      for (size_t at = 0; at < sprite_bytes; at += SPRITE_RECORD) {
        if (std::memcmp(c.sprites + at, b.sprite_buffer + at, SPRITE_RECORD) == 0) continue;
        mark_sprite_lines(c.sprites + at, dirty);
        mark_sprite_lines(b.sprite_buffer + at, dirty);
      }
    }
  }
  for (int line = VIDEO_FIRST_LINE; line <= VIDEO_LAST_LINE; line++) {
    if (all || dirty[line]) video_compose_line(line, c.lines[line]);
  }
  for (int r = 0; r < FRAME_HEIGHT; r++) {
    int line = upright ? VIDEO_FIRST_LINE + r : VIDEO_LAST_LINE - r;
    if (recolour_all || dirty[line]) colour_row(c.lines[line], upright, colours, c.picture.pixels[r]);
  }
  std::memcpy(c.text_vram, b.text_vram, sizeof c.text_vram);
  std::memcpy(c.bg_vram, b.bg_vram, sizeof c.bg_vram);
  std::memcpy(c.sprites, b.sprite_buffer, sprite_bytes);
  c.scroll_x = b.bg_scroll_x;
  c.scroll_y = b.bg_scroll_y;
  c.control_latch = b.control_latch;
  c.sprite_count = sprite_count;
  c.colour_generation = colour_cache.generation;
  c.valid = 1;
  if (out != &c.picture) *out = c.picture;
}
