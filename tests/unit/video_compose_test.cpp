// Composition of the three layers: priorities, clipping, scrolling, flips, the
// flipped screen and the palette, through both the line and the frame paths.
#include <gtest/gtest.h>

#include "tests/unit/video_test_support.h"

namespace tests::video_compose_test {

namespace {

// The background map is stored column by column, so the cell is column * 32 + row, with codes in
// the first 0x400 bytes and attributes in the second. Code bits 8 and 9 move to attribute bits 6
// and 7: code 0x241 with attribute 3 is stored as 0x41 and 0x83. Pass attr with its top two bits
// clear, since they are ORed together.
void set_tile(int column, int row, int code, uint8_t attr) {
  main_board.bg_vram[column * 32 + row] = static_cast<uint8_t>(code);
  main_board.bg_vram[0x400 + column * 32 + row] = static_cast<uint8_t>(attr | (code >> 8) << 6);
}

// The text map is stored row by row, the other way round from set_tile, and the arguments come in
// that order too: row first, then column.
void set_text(int row, int column, int code, uint8_t attr) {
  main_board.text_vram[row * 32 + column] = static_cast<uint8_t>(code);
  main_board.text_vram[0x400 + row * 32 + column] = static_cast<uint8_t>(attr | (code >> 8) << 6);
}

// A sprite takes four bytes in the order code, attribute, y, x. The tests use attribute bit 0 as
// the ninth bit of x, bits 2 and 3 as flips, and bits 4 and 5 as colour; the code's top bits go
// into bits 6 and 7.
void set_sprite(int i, int code, uint8_t attr, uint8_t y, uint8_t x) {
  uint8_t* r = main_board.sprite_buffer + 4 * i;
  r[0] = static_cast<uint8_t>(code);
  r[1] = static_cast<uint8_t>(attr | (code >> 8) << 6);
  r[2] = y;
  r[3] = x;
}

// Quadrant glyphs: pen 0 top left, 1 top right, 2 bottom left, 3 bottom right.
int quadrant(int x, int y, int size) { return (x >= size / 2) | (y >= size / 2) << 1; }

// The value of one upright pixel by both composition paths, which must agree.
int composed(int line, int x) {
  // The line must be a visible one, from VIDEO_FIRST_LINE on, because the frame row is found by
  // subtracting it. The screen must be upright as well, or the frame holds the pixel elsewhere.
  // Each call overwrites video_state.pens.
  uint8_t row[256];
  video_compose_line(line, row);
  video_compose_frame(video_state.pens);
  EXPECT_EQ(row[x], video_state.pens[line - VIDEO_FIRST_LINE][x]) << "line " << line << " x " << x;
  return row[x];
}

// The expected value is a palette index: the background starts at 0 with 8 pens a colour, sprites
// at 64 with 16, and text at 128 with 4.
struct PriorityCase {
  const char* name;
  int tile_pen;
  bool priority;
  bool sprite;
  bool text;
  int expected;
};

TEST(VideoCompose, LayerPriorities) {
  // Line 100, pixel 40: tile column 2 row 6, sprite 1 (colour 1, pen 3 = 83),
  // text cell row 12 column 5 (colour 2, pen 0 = 136); the tile has colour 3.
  const PriorityCase cases[] = {
      {"priority pen 6 stays behind a sprite", 6, true, true, false, 83},
      {"priority pen 5 covers a sprite", 5, true, true, false, 3 * 8 + 5},
      {"priority pen 0 stays behind a sprite", 0, true, true, false, 83},
      {"ordinary tile behind a sprite", 5, false, true, false, 83},
      {"priority pen 6 without a sprite", 6, true, false, false, 3 * 8 + 6},
      {"text pen 0 covers priority tile and sprite", 5, true, true, true, 136},
      {"text pen 0 covers a sprite", 6, false, true, true, 136},
  };
  for (const PriorityCase& c : cases) {
    SCOPED_TRACE(c.name);
    video_test_board(ACCURACY_MAME);
    std::memset(decoded_gfx.tiles[4], c.tile_pen, sizeof decoded_gfx.tiles[4]);
    // Attribute bit 3 gives the tile priority and the low three bits are its colour, so pen 5 of
    // colour 3 comes out as 29.
    set_tile(2, 6, 4, static_cast<uint8_t>(3 | (c.priority ? 0x08 : 0)));
    std::memset(decoded_gfx.sprites[1], 3, sizeof decoded_gfx.sprites[1]);
    if (c.sprite) set_sprite(1, 1, 0x10, 96, 32);
    std::memset(decoded_gfx.chars[1], 0, sizeof decoded_gfx.chars[1]);
    if (c.text) set_text(12, 5, 1, 2);
    EXPECT_EQ(composed(100, 40), c.expected);
  }
}

TEST(VideoCompose, LowerSpriteCoversHigherAndOnlyDrawnSpritesShow) {
  for (int32_t mode : {ACCURACY_MAME, ACCURACY_BOARD}) {
    video_test_board(mode);
    std::memset(decoded_gfx.sprites[1], 1, sizeof decoded_gfx.sprites[1]);
    std::memset(decoded_gfx.sprites[2], 2, sizeof decoded_gfx.sprites[2]);
    // Both sprites fill the same square with different pens, so the pixel tells which one won:
    // sprite 0 gives 65, sprite 1 would give 66.
    set_sprite(0, 1, 0x00, 50, 100);
    set_sprite(1, 2, 0x00, 50, 100);
    EXPECT_EQ(composed(55, 105), 64 + 1);
    // Sprites 96-127 are drawn only in mame accuracy.
    set_sprite(100, 2, 0x30, 150, 20);
    // The sprite has colour 3, hence 64 + 48 + 2 = 114. In board accuracy the empty background
    // shows through as 0.
    EXPECT_EQ(composed(160, 30), mode == ACCURACY_MAME ? 64 + 48 + 2 : 0);
  }
}

TEST(VideoCompose, SpriteClippingAndXHighBit) {
  struct Case {
    uint8_t x;
    bool high_bit;
    int start;  // first pixel of column 0
  };
  // The high bit takes 256 off x: 250 becomes -6, so columns 6-15 land on pixels 0-9, and 8
  // becomes -248, wholly off the left edge. Without it, x 250 shows six columns and the rest is
  // cut.
  const Case cases[] = {{250, false, 250}, {8, true, -248}, {250, true, -6}, {0, false, 0}, {240, false, 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << int(c.x) << " high bit " << c.high_bit);
    video_test_board(ACCURACY_MAME);
    // The modulo keeps clear of pen 15, which is transparent; column 15 gets pen 0, which a sprite
    // does draw.
    for (int r = 0; r < 16; r++)
      for (int x = 0; x < 16; x++) decoded_gfx.sprites[3][r][x] = static_cast<uint8_t>(x % 15);
    set_sprite(0, 3, c.high_bit ? 0x01 : 0x00, 60, c.x);
    uint8_t line[256];
    video_compose_line(62, line);
    // The whole line is checked, so a sprite that wrapped to the other edge would fail here too.
    for (int p = 0; p < 256; p++) {
      int column = p - c.start;
      ASSERT_EQ(line[p], column >= 0 && column < 16 ? 64 + column % 15 : 0) << "pixel " << p;
    }
  }
}

TEST(VideoCompose, SpriteLinesDoNotWrap) {
  video_test_board(ACCURACY_MAME);
  for (int r = 0; r < 16; r++) std::memset(decoded_gfx.sprites[3][r], r % 15, 16);
  set_sprite(0, 3, 0x00, 250, 100);
  set_sprite(1, 3, 0x00, 8, 40);  // rows 8-15 fall on the first visible lines
  uint8_t line[256];
  for (int l = 250; l <= 255; l++) {
    video_compose_line(l, line);
    EXPECT_EQ(line[100], 64 + (l - 250)) << l;
  }
  // If the sprite wrapped, its rows 6-15 would appear on exactly these ten lines.
  for (int l = 0; l < 10; l++) {
    video_compose_line(l, line);
    EXPECT_EQ(line[100], 0) << l;
  }
  EXPECT_EQ(composed(16, 40), 64 + 8);
  EXPECT_EQ(composed(23, 40), 64 + 0);  // row 15
  EXPECT_EQ(composed(24, 40), 0);
}

TEST(VideoCompose, BackgroundScrollWrapsTheMap) {
  video_test_board(ACCURACY_MAME);
  // Tile code = map row, pens = tile column / 2, colour = map column AND 7.
  for (int code = 0; code < 32; code++)
    for (int r = 0; r < 16; r++)
      for (int x = 0; x < 16; x++) decoded_gfx.tiles[code][r][x] = static_cast<uint8_t>(x / 2);
  for (int column = 0; column < 32; column++)
    for (int row = 0; row < 32; row++) set_tile(column, row, row, static_cast<uint8_t>(column & 7));
  // The map is 512 pixels each way. Scroll x 504 starts the line in column 31 at tile pixel 8, and
  // scroll y wraps: (0xFFF8 + 16) AND 511 is 8.
  main_board.bg_scroll_x = 0x1F8;
  main_board.bg_scroll_y = 0xFFF8;
  uint8_t line[256];
  video_compose_line(16, line);  // map y = 8: row 0
  // Pixels 0-7: the last 8 columns of map column 31; then column 0 from its start.
  for (int p = 0; p < 8; p++) EXPECT_EQ(line[p], 7 * 8 + (8 + p) / 2) << p;
  for (int p = 8; p < 24; p++) EXPECT_EQ(line[p], (p - 8) / 2) << p;
  EXPECT_EQ(line[24], 1 * 8 + 0);
  for (int l : {16, 23, 24, 7}) {
    decoded_gfx.tiles[(((0xFFF8 + l) & 511) >> 4)][((0xFFF8 + l) & 15)][8] = 7;
    video_compose_line(l, line);
    EXPECT_EQ(line[0], 7 * 8 + 7) << "line " << l;
    decoded_gfx.tiles[(((0xFFF8 + l) & 511) >> 4)][((0xFFF8 + l) & 15)][8] = 4;
  }
}

TEST(VideoCompose, GlyphFlips) {
  struct Case {
    const char* layer;
    uint8_t hflip, vflip;
  };
  const Case cases[] = {{"text", 0x10, 0x20}, {"tile", 0x10, 0x20}, {"sprite", 0x04, 0x08}};
  for (const Case& c : cases)
    for (int flips = 0; flips < 4; flips++) {
      bool h = flips & 1, v = flips & 2;
      SCOPED_TRACE(testing::Message() << c.layer << " h " << h << " v " << v);
      video_test_board(ACCURACY_MAME);
      uint8_t attr = static_cast<uint8_t>((h ? c.hflip : 0) | (v ? c.vflip : 0));
      int size = 16, base = 0, left = 32, top = 64;
      std::string layer = c.layer;
      if (layer == "text") {
        size = 8, base = 128, left = 40, top = 64;
        for (int y = 0; y < 8; y++)
          for (int x = 0; x < 8; x++) decoded_gfx.chars[9][y][x] = static_cast<uint8_t>(quadrant(x, y, 8));
        set_text(top / 8, left / 8, 9, attr);
      } else if (layer == "tile") {
        for (int y = 0; y < 16; y++)
          for (int x = 0; x < 16; x++) decoded_gfx.tiles[9][y][x] = static_cast<uint8_t>(quadrant(x, y, 16));
        set_tile(left / 16, top / 16, 9, attr);
      } else {
        base = 64;
        for (int y = 0; y < 16; y++)
          for (int x = 0; x < 16; x++) decoded_gfx.sprites[9][y][x] = static_cast<uint8_t>(quadrant(x, y, 16));
        set_sprite(0, 9, attr, static_cast<uint8_t>(top), static_cast<uint8_t>(left));
      }
      uint8_t line[256];
      for (int y = 0; y < size; y++) {
        video_compose_line(top + y, line);
        for (int x = 0; x < size; x++) {
          // A flip reads the glyph from its far side: with the horizontal flip, x 0 of a 16-pixel
          // glyph reads column 15, so pen 1 appears where pen 0 was.
          int pen = quadrant(h ? size - 1 - x : x, v ? size - 1 - y : y, size);
          // Text pen 3 is transparent and shows the background's 0, while pen 3 of a tile or
          // sprite is drawn.
          int expected = (layer == "text" && pen == 3) ? 0 : base + pen;
          ASSERT_EQ(line[left + x], expected) << "x " << x << " y " << y;
        }
      }
    }
}

TEST(VideoCompose, FlippedScreenTurnsThePictureHalfRound) {
  video_test_board(ACCURACY_MAME);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) decoded_gfx.chars[5][y][x] = static_cast<uint8_t>(quadrant(x, y, 8));
  set_text(2, 0, 5, 0x00);  // top left of the upright picture
  main_board.control_latch = 0;
  video_compose_frame(video_state.pens);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      int pen = quadrant(x, y, 8);
      EXPECT_EQ(video_state.pens[223 - y][255 - x], pen == 3 ? 0 : 128 + pen) << x << "," << y;
      EXPECT_EQ(video_state.pens[y][x], 0);
    }
}

TEST(VideoCompose, PaletteColours) {
  struct Case {
    uint8_t rg, b;
    uint32_t colour;
  };
  // Red and green are the two halves of the first byte, and blue is the high half of the second,
  // whose low half is ignored. A half byte is doubled up: 0x5A and 0xC3 give 55, AA and CC.
  const Case cases[] = {{0x55, 0x55, 0x555555}, {0x5A, 0xC3, 0x55AACC}, {0xF0, 0x0F, 0xFF0000}, {0x0F, 0xF0, 0x00FFFF}};
  for (const Case& c : cases) {
    video_test_board(ACCURACY_MAME);
    main_board.palette_rg[200] = c.rg;
    main_board.palette_b[200] = c.b;
    EXPECT_EQ(video_palette_colour(200), c.colour);
  }
}

TEST(VideoCompose, MameFrameOutUsesThePaletteAtTheEnd) {
  video_test_board(ACCURACY_MAME);
  for (int r = 0; r < 16; r++)
    for (int x = 0; x < 16; x++) decoded_gfx.tiles[0][r][x] = static_cast<uint8_t>(x % 8);
  FramePicture out;
  video_frame_out(&out);
  // The power-on palette: pen p is grey level p mod 4.
  const uint32_t grey[4] = {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
  for (int x = 0; x < 16; x++) EXPECT_EQ(out.pixels[0][x], grey[x % 4]) << x;
  // The glyphs and video RAM stay as they were, so only the new palette entry can turn column 2
  // into 0x112233.
  main_board.palette_rg[2] = 0x12;
  main_board.palette_b[2] = 0x30;
  video_frame_out(&out);
  for (int r : {0, 111, 223}) EXPECT_EQ(out.pixels[r][2], 0x112233u);
}

}  // namespace

}  // namespace tests::video_compose_test
