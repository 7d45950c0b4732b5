// Graphics of our own making. Characters: the ASCII codes the board program and
// the menus use show their letter in a 3 x 5 font (0x00-0x0F the hexadecimal
// digits, as the program writes numbers), 0x20 is blank, every other code shows
// its own index as two hex digits on a grey box with its bank (bits 9-8) as
// dots on the bottom row. Tiles and sprites show their 10-bit index as three
// hex digits inside a frame whose pen varies with the index.
#include <cstring>

#include "tools/make_fixture_romset/fixture.h"

namespace {

struct Glyph {
  char c;
  const char* rows[5];
};

// clang-format off
constexpr Glyph FONT[] = {
    {'0', {"###", "#.#", "#.#", "#.#", "###"}}, {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', {"###", "..#", "###", "#..", "###"}}, {'3', {"###", "..#", ".##", "..#", "###"}},
    {'4', {"#.#", "#.#", "###", "..#", "..#"}}, {'5', {"###", "#..", "###", "..#", "###"}},
    {'6', {"###", "#..", "###", "#.#", "###"}}, {'7', {"###", "..#", "..#", ".#.", ".#."}},
    {'8', {"###", "#.#", "###", "#.#", "###"}}, {'9', {"###", "#.#", "###", "..#", "###"}},
    {'A', {".#.", "#.#", "###", "#.#", "#.#"}}, {'B', {"##.", "#.#", "##.", "#.#", "##."}},
    {'C', {".##", "#..", "#..", "#..", ".##"}}, {'D', {"##.", "#.#", "#.#", "#.#", "##."}},
    {'E', {"###", "#..", "##.", "#..", "###"}}, {'F', {"###", "#..", "##.", "#..", "#.."}},
    {'G', {".##", "#..", "#.#", "#.#", ".##"}}, {'H', {"#.#", "#.#", "###", "#.#", "#.#"}},
    {'I', {"###", ".#.", ".#.", ".#.", "###"}}, {'J', {"..#", "..#", "..#", "#.#", ".#."}},
    {'K', {"#.#", "#.#", "##.", "#.#", "#.#"}}, {'L', {"#..", "#..", "#..", "#..", "###"}},
    {'M', {"#.#", "###", "###", "#.#", "#.#"}}, {'N', {"##.", "#.#", "#.#", "#.#", "#.#"}},
    {'O', {".#.", "#.#", "#.#", "#.#", ".#."}}, {'P', {"##.", "#.#", "##.", "#..", "#.."}},
    {'Q', {".#.", "#.#", "#.#", "##.", ".##"}}, {'R', {"##.", "#.#", "##.", "#.#", "#.#"}},
    {'S', {".##", "#..", ".#.", "..#", "##."}}, {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
    {'U', {"#.#", "#.#", "#.#", "#.#", "###"}}, {'V', {"#.#", "#.#", "#.#", "#.#", ".#."}},
    {'W', {"#.#", "#.#", "###", "###", "#.#"}}, {'X', {"#.#", "#.#", ".#.", "#.#", "#.#"}},
    {'Y', {"#.#", "#.#", ".#.", ".#.", ".#."}}, {'Z', {"###", "..#", ".#.", "#..", "###"}},
    {'!', {".#.", ".#.", ".#.", "...", ".#."}}, {'"', {"#.#", "#.#", "...", "...", "..."}},
    {'#', {"#.#", "###", "#.#", "###", "#.#"}}, {'$', {".##", "##.", ".#.", ".##", "##."}},
    {'%', {"#.#", "..#", ".#.", "#..", "#.#"}}, {'&', {".#.", "#.#", ".#.", "#.#", ".##"}},
    {'\'', {".#.", ".#.", "...", "...", "..."}}, {'(', {"..#", ".#.", ".#.", ".#.", "..#"}},
    {')', {"#..", ".#.", ".#.", ".#.", "#.."}}, {'*', {"...", "#.#", ".#.", "#.#", "..."}},
    {'+', {"...", ".#.", "###", ".#.", "..."}}, {',', {"...", "...", "...", ".#.", "#.."}},
    {'-', {"...", "...", "###", "...", "..."}}, {'.', {"...", "...", "...", "...", ".#."}},
    {'/', {"..#", "..#", ".#.", "#..", "#.."}}, {':', {"...", ".#.", "...", ".#.", "..."}},
    {';', {"...", ".#.", "...", ".#.", "#.."}}, {'<', {"..#", ".#.", "#..", ".#.", "..#"}},
    {'=', {"...", "###", "...", "###", "..."}}, {'>', {"#..", ".#.", "..#", ".#.", "#.."}},
    {'?', {"###", "..#", ".#.", "...", ".#."}}, {'@', {"###", "#.#", "###", "#..", "###"}},
    {'[', {"##.", "#..", "#..", "#..", "##."}}, {'\\', {"#..", "#..", ".#.", "..#", "..#"}},
    {']', {".##", "..#", "..#", "..#", ".##"}}, {'^', {".#.", "#.#", "...", "...", "..."}},
    {'_', {"...", "...", "...", "...", "###"}},
};
// clang-format on

const Glyph* find_glyph(char c) {
  for (const Glyph& g : FONT)
    if (g.c == c) return &g;
  return nullptr;
}

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// A picture of up to 16 x 16 pens, drawn first and then encoded.
struct Picture {
  uint8_t pen[16][16];
};

void fill(Picture* p, uint8_t pen) { std::memset(p->pen, pen, sizeof p->pen); }

void draw_glyph(Picture* p, char c, int x, int y, uint8_t pen) {
  const Glyph* g = find_glyph(c);
  if (!g) return;
  for (int r = 0; r < 5; r++)
    for (int k = 0; k < 3; k++)
      if (g->rows[r][k] == '#') p->pen[y + r][x + k] = pen;
}

void frame(Picture* p, int size, uint8_t pen) {
  for (int i = 0; i < size; i++) p->pen[0][i] = p->pen[size - 1][i] = p->pen[i][0] = p->pen[i][size - 1] = pen;
}

// Text pens: 3 transparent; 0 the stroke (the menus draw pen 0 brightest).
Picture character_picture(int code) {
  Picture p;
  fill(&p, 3);
  int low = code & 0xFF;
  char c = 0;
  if (code < 0x100) {
    if (low < 0x10) c = HEX_DIGITS[low];
    else if (low >= 0x21 && low <= 0x5F) c = static_cast<char>(low);
    else if (low >= 0x61 && low <= 0x7A) c = static_cast<char>(low - 0x20);
  }
  if (low == 0x20 && code < 0x100) return p;
  if (c && find_glyph(c)) {
    draw_glyph(&p, c, 2, 1, 0);
    return p;
  }
  for (int y = 0; y < 7; y++)
    for (int x = 0; x < 8; x++) p.pen[y][x] = 2;
  draw_glyph(&p, HEX_DIGITS[low >> 4], 0, 1, 0);
  draw_glyph(&p, HEX_DIGITS[low & 15], 4, 1, 0);
  for (int b = 0; b < (code >> 8); b++) p.pen[7][1 + 2 * b] = 1;
  return p;
}

void draw_index(Picture* p, int index, uint8_t pen) {
  draw_glyph(p, HEX_DIGITS[index >> 8 & 15], 2, 5, pen);
  draw_glyph(p, HEX_DIGITS[index >> 4 & 15], 6, 5, pen);
  draw_glyph(p, HEX_DIGITS[index & 15], 10, 5, pen);
}

// Tile pens 0-7: background 0, a frame of pen 1-6, the index in pen 7.
Picture tile_picture(int index) {
  Picture p;
  fill(&p, 0);
  frame(&p, 16, static_cast<uint8_t>(1 + index % 6));
  draw_index(&p, index, 7);
  return p;
}

// Sprite pens 0-15: 15 transparent; a frame of pen 1-13, the index in pen 0.
Picture sprite_picture(int index) {
  Picture p;
  fill(&p, 15);
  frame(&p, 16, static_cast<uint8_t>(1 + index % 13));
  draw_index(&p, index, 0);
  return p;
}

void set_bit(uint8_t* byte, int bit, int on) {
  if (on) *byte |= static_cast<uint8_t>(1 << bit);
}

// The board's encodings: the most significant bit of a byte is its first pixel.
void encode_character(uint8_t* chars, int i, const Picture& p) {
  for (int r = 0; r < 8; r++) {
    uint8_t* row = chars + 2 * (8 * i + r);
    row[0] = row[1] = 0;
    for (int x = 0; x < 8; x++) {
      uint8_t* b = row + x / 4;
      int m = x % 4;
      set_bit(b, 7 - m, p.pen[r][x] & 1);
      set_bit(b, 3 - m, p.pen[r][x] >> 1 & 1);
    }
  }
}

void encode_tile(uint8_t* tiles, int i, const Picture& p) {
  for (int q = 0; q < 3; q++)
    for (int r = 0; r < 16; r++) {
      uint8_t* left = tiles + q * 0x8000 + 32 * i + r;
      uint8_t* right = left + 16;
      *left = *right = 0;
      for (int x = 0; x < 16; x++) set_bit(x < 8 ? left : right, 7 - x % 8, p.pen[r][x] >> q & 1);
    }
}

void encode_sprite(uint8_t* sprites, int i, const Picture& p) {
  for (int half = 0; half < 2; half++)
    for (int r = 0; r < 16; r++)
      for (int x = 0; x < 16; x++) {
        static constexpr int GROUP_OFFSET[4] = {0, 1, 32, 33};
        uint8_t* b = sprites + half * 0x10000 + 64 * i + 2 * r + GROUP_OFFSET[x / 4];
        if (x % 4 == 0) *b = 0;
        int m = x % 4;
        uint8_t pen = p.pen[r][x];
        set_bit(b, 7 - m, pen >> (2 * half) & 1);
        set_bit(b, 3 - m, pen >> (2 * half + 1) & 1);
      }
}

}  // namespace

void fixture_draw_graphics(RomSetImage* rom) {
  for (int i = 0; i < 1024; i++) encode_character(rom->chars, i, character_picture(i));
  for (int i = 0; i < 1024; i++) encode_tile(rom->tiles, i, tile_picture(i));
  // Sprites 768-1023 lie in the region's gaps, which no file fills.
  for (int i = 0; i < 768; i++) encode_sprite(rom->sprites, i, sprite_picture(i));
}

void fixture_fill_proms(RomSetImage* rom) {
  for (int i = 0; i < 0x100; i++) {
    rom->proms[i] = static_cast<uint8_t>(i & 0x0F);
    rom->proms[0x100 + i] = static_cast<uint8_t>(i >> 4);
  }
}
