// Checks of the board's composed picture: text read back from the picture's
// pixels through the character ROM, the text layer and the sprites whose
// pixels the ROMs give, made without the video code (the ROM bytes read as the
// board's encodings lay them out, not through video_decode_gfx), so that a
// fault in the decoding, the composition or the beam shows; and the picture
// the beam drew against the whole frame composed at once.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "board/board.h"
#include "board/video.h"

namespace picture_checks {

constexpr int TEXT_CLEAR_PEN = 3;
constexpr int SPRITE_CLEAR_PEN = 15;

// Pen of pixel (x, y) of a character: 16 bytes a character, two a row, pen
// bit 0 in a byte's high nibble and bit 1 in its low one, first pixel first.
inline int char_pen(const uint8_t* chars, int code, int x, int y) {
  const uint8_t b = chars[2 * (8 * code + y) + x / 4];
  const int m = x % 4;
  return (b >> (7 - m) & 1) | (b >> (3 - m) & 1) << 1;
}

// Pen of pixel (x, y) of a sprite: 64 bytes a sprite in each of two 64 KB
// halves (pen bits 0-1, then 2-3), laid out as the characters, the right half
// of a row 32 bytes on.
inline int sprite_pen(const uint8_t* sprites, int code, int x, int y) {
  const size_t at = size_t(64 * code + 2 * y + (x >= 8 ? 32 : 0) + (x / 4) % 2);
  const int m = x % 4;
  auto bits = [&](uint8_t b) { return (b >> (7 - m) & 1) | (b >> (3 - m) & 1) << 1; };
  return bits(sprites[at]) | bits(sprites[at + 0x10000]) << 2;
}

// The shape (a bit a pixel, row by row) of each printable character of the
// character ROM whose drawn pixels are all of one pen, to the character.
inline std::map<uint64_t, char> glyph_shapes(const uint8_t* chars) {
  std::map<uint64_t, char> shapes;
  for (int code = 0x21; code < 0x60; code++) {
    uint64_t shape = 0;
    int pens = 0;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        const int pen = char_pen(chars, code, x, y);
        if (pen == TEXT_CLEAR_PEN) continue;
        shape |= uint64_t(1) << (8 * y + x);
        pens |= 1 << pen;
      }
    if (shape && (pens & (pens - 1)) == 0) shapes.emplace(shape, char(code));
  }
  return shapes;
}

// n cells of text row `row` from `column` as the (upright) picture shows them:
// a cell reads as the character whose shape is exactly the pixels of one of
// its colours, and as a blank when there is none (no character shows there,
// or what lies under it has the colour of its stroke).
inline std::string picture_text(const FramePicture& picture, const BoardState& board, int row, int column, int n) {
  static std::map<uint64_t, char> shapes;
  static const uint8_t* shapes_of = nullptr;
  if (shapes_of != board.rom.chars) shapes = glyph_shapes(board.rom.chars), shapes_of = board.rom.chars;
  std::string text;
  for (int c = column; c < column + n; c++) {
    const int top = 8 * row - VIDEO_FIRST_LINE;
    if (top < 0 || top + 8 > FRAME_HEIGHT || c < 0 || c >= 32) {
      text += '?';
      continue;
    }
    std::map<uint32_t, uint64_t> by_colour;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) by_colour[picture.pixels[top + y][8 * c + x]] |= uint64_t(1) << (8 * y + x);
    char read = ' ';
    for (const auto& [colour, pixels] : by_colour) {
      const auto found = shapes.find(pixels);
      if (found != shapes.end()) read = found->second;
    }
    text += read;
  }
  return text;
}

// Whether the picture shows character `code` in text cell (row, column) as
// the cell's attribute colours and flips it: every pixel its character draws
// has its pen's colour (what lies under the clear pixels is not looked at).
inline bool cell_shows(const FramePicture& picture, const BoardState& board, int row, int column, int code) {
  const int attribute = board.text_vram[0x400 + 32 * row + column];
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      const int pen = char_pen(board.rom.chars, code, attribute & 0x10 ? 7 - x : x, attribute & 0x20 ? 7 - y : y);
      const int entry = PALETTE_TEXT_BASE + (attribute & 15) * 4 + pen;
      if (pen != TEXT_CLEAR_PEN && picture.pixels[8 * row - VIDEO_FIRST_LINE + y][8 * column + x] !=
                                       video_palette_colour(board.palette_rg[entry], board.palette_b[entry]))
        return false;
    }
  return true;
}

// `text` where the picture shows it from (row, column) on, with '?' in each
// cell that does not show its character (as cell_shows). Where the text's
// stroke has the colour of what lies under it the picture cannot be read
// (picture_text), but can still be held against the text.
inline std::string picture_shows(const FramePicture& picture, const BoardState& board, int row, int column,
                                 std::string text) {
  for (size_t k = 0; k < text.size(); k++)
    if (!cell_shows(picture, board, row, column + int(k), uint8_t(text[k]))) text[k] = '?';
  return text;
}

// The cells of the text layer (rows 2-29, the picture's) that the picture
// does not show (as cell_shows), each as "row,column".
inline std::string text_layer_not_shown(const FramePicture& picture, const BoardState& board) {
  std::string wrong;
  for (int row = VIDEO_FIRST_LINE / 8; row <= VIDEO_LAST_LINE / 8; row++)
    for (int column = 0; column < 32; column++) {
      const int cell = 32 * row + column;
      if (!cell_shows(picture, board, row, column, board.text_vram[cell] | (board.text_vram[0x400 + cell] >> 6) << 8))
        wrong += std::to_string(row) + "," + std::to_string(column) + " ";
    }
  return wrong;
}

// Whether anything the picture is made of (video RAM, palette, scroll, the
// sprite DMA, the control latch) was written while the beam drew the visible
// lines: a board-mode picture shows the board as the frame's end left it only
// when nothing was. Watched with watch_beam_writes as the bus observer.
inline bool written_under_beam = false;
inline void watch_beam_writes(uint64_t cycle, uint16_t address, uint8_t, int is_write) {
  constexpr uint16_t SPRITE_DMA = 0x3C00, SOUND_LATCH = 0x3A00, BANK_REGISTER = 0x3E00;
  const bool picture = address >= 0x2000 && address < BANK_REGISTER && (address < 0x3000 || address >= 0x3800) &&
                       address != SOUND_LATCH;
  if (!picture || (!is_write && address != SPRITE_DMA)) return;
  const uint64_t line = cycle * PIXEL_CLOCKS_PER_CYCLE / PIXEL_CLOCKS_PER_LINE % VIDEO_LINES;
  if (line >= VIDEO_FIRST_LINE && line <= VIDEO_LAST_LINE) written_under_beam = true;
}

// Whether the picture is the whole-frame composition of the board as it
// stands (what mame accuracy shows of it), coloured by its palette.
inline bool whole_frame_composition(const FramePicture& picture) {
  static uint8_t entries[FRAME_HEIGHT][FRAME_WIDTH];
  video_compose_frame(entries);
  // The palette's colours looked up once, not by a call a pixel: the
  // whole-game cases make this check on most of their frames.
  uint32_t colours[256];
  for (int e = 0; e < 256; e++) colours[e] = video_palette_colour(e);
  for (int y = 0; y < FRAME_HEIGHT; y++)
    for (int x = 0; x < FRAME_WIDTH; x++)
      if (picture.pixels[y][x] != colours[entries[y][x]]) return false;
  return true;
}

// The sprites' pixels against the picture: every pixel of an entry of the
// drawn list that no lower entry, no drawn text pixel and no priority tile
// covers shows its pen's colour. Counts the pixels checked and those wrong,
// of every entry or (only >= 0) of one.
struct SpriteCount {
  int checked = 0, wrong = 0;
};
inline SpriteCount sprite_pixels(const FramePicture& picture, const BoardState& board, int drawn, int only = -1) {
  SpriteCount count;
  static const uint8_t* owner[FRAME_HEIGHT][FRAME_WIDTH];  // the entry whose pixel shows, by pixel
  for (auto& row : owner)
    for (const uint8_t*& e : row) e = nullptr;
  for (int s = drawn - 1; s >= 0; s--) {
    const uint8_t* e = board.sprite_buffer + 4 * s;
    const int x0 = e[3] - (e[1] & 1 ? 256 : 0), code = e[0] | (e[1] >> 6) << 8;
    for (int row = 0; row < 16; row++)
      for (int column = 0; column < 16; column++) {
        const int y = e[2] + row - VIDEO_FIRST_LINE, x = x0 + column;
        if (y < 0 || y >= FRAME_HEIGHT || x < 0 || x >= FRAME_WIDTH) continue;
        const int pen = sprite_pen(board.rom.sprites, code, e[1] & 0x04 ? 15 - column : column,
                                   e[1] & 0x08 ? 15 - row : row);
        if (pen != SPRITE_CLEAR_PEN) owner[y][x] = e;
      }
  }
  for (int y = 0; y < FRAME_HEIGHT; y++)
    for (int x = 0; x < FRAME_WIDTH; x++) {
      const uint8_t* e = owner[y][x];
      if (!e || (only >= 0 && e != board.sprite_buffer + 4 * only)) continue;
      const int line = y + VIDEO_FIRST_LINE;
      const int cell = 32 * (line >> 3) + (x >> 3), text_attribute = board.text_vram[0x400 + cell];
      const int text_code = board.text_vram[cell] | (text_attribute >> 6) << 8;
      const int tx = text_attribute & 0x10 ? 7 - (x & 7) : x & 7;
      const int ty = text_attribute & 0x20 ? 7 - (line & 7) : line & 7;
      if (char_pen(board.rom.chars, text_code, tx, ty) != TEXT_CLEAR_PEN) continue;
      const int sx = (board.bg_scroll_x + x) & 511, sy = (board.bg_scroll_y + line) & 511;
      if (board.bg_vram[0x400 + 32 * (sx >> 4) + (sy >> 4)] & 0x08) continue;
      const int column = x - (e[3] - (e[1] & 1 ? 256 : 0)), row = line - e[2];
      const int pen = sprite_pen(board.rom.sprites, e[0] | (e[1] >> 6) << 8, e[1] & 0x04 ? 15 - column : column,
                                 e[1] & 0x08 ? 15 - row : row);
      const int entry = PALETTE_SPRITE_BASE + (e[1] >> 4 & 3) * 16 + pen;
      count.checked++;
      if (picture.pixels[y][x] != video_palette_colour(board.palette_rg[entry], board.palette_b[entry])) count.wrong++;
    }
  return count;
}

}  // namespace picture_checks
