// Graphics decoding against ROM images written from the documented layouts,
// in which every glyph's pens spell out its own index.
#include <gtest/gtest.h>

#include <vector>

#include "tests/unit/video_test_support.h"

namespace tests::video_gfx_test {

namespace {

// Bit k of a region is bit 7 - (k mod 8) of byte k div 8.
void put_bit(std::vector<uint8_t>& rom, size_t byte, int bit_from_msb, int value) {
  uint8_t mask = static_cast<uint8_t>(0x80 >> bit_from_msb);
  rom[byte] = static_cast<uint8_t>(value ? rom[byte] | mask : rom[byte] & ~mask);
}

// Pen of glyph i at (x, y): a mix of the glyph's index and the pixel's place,
// so that a swapped plane, half, row or bit order shows as wrong pens.
int index_pen(int i, int x, int y, int width, int bits) {
  uint32_t h = static_cast<uint32_t>((i * 16 + y) * width + x) * 0x9E3779B1u;
  h ^= h >> 15;
  h *= 0x85EBCA77u;
  h ^= h >> 13;
  return static_cast<int>(h & ((1u << bits) - 1));
}

std::vector<uint8_t> char_rom() {
  std::vector<uint8_t> rom(0x4000);
  for (int i = 0; i < 1024; i++)
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        int pen = index_pen(i, x, y, 8, 2);
        size_t byte = 2 * (8 * i + y) + x / 4;
        put_bit(rom, byte, x % 4, pen & 1);
        put_bit(rom, byte, 4 + x % 4, pen >> 1);
      }
  return rom;
}

std::vector<uint8_t> tile_rom() {
  std::vector<uint8_t> rom(0x18000);
  for (int i = 0; i < 1024; i++)
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) {
        int pen = index_pen(i, x, y, 16, 3);
        for (int q = 0; q < 3; q++) put_bit(rom, q * 0x8000 + 32 * i + (x / 8) * 16 + y, x % 8, (pen >> q) & 1);
      }
  return rom;
}

std::vector<uint8_t> sprite_rom() {
  std::vector<uint8_t> rom(0x20000);
  const size_t quarter_offset[4] = {0, 1, 32, 33};  // pixels 0-3, 4-7, 8-11, 12-15
  for (int i = 0; i < 1024; i++)
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) {
        int pen = index_pen(i, x, y, 16, 4);
        size_t byte = 64 * i + 2 * y + quarter_offset[x / 4];
        int m = x % 4;
        put_bit(rom, byte, m, pen & 1);
        put_bit(rom, byte, 4 + m, (pen >> 1) & 1);
        put_bit(rom, 0x10000 + byte, m, (pen >> 2) & 1);
        put_bit(rom, 0x10000 + byte, 4 + m, pen >> 3);
      }
  return rom;
}

TEST(VideoGfx, EveryGlyphDecodesToItsOwnIndexPattern) {
  std::vector<uint8_t> chars = char_rom(), tiles = tile_rom(), sprites = sprite_rom();
  video_test_board(ACCURACY_MAME);
  main_board.rom = RomRegions{nullptr, nullptr, chars.data(), tiles.data(), sprites.data()};
  video_decode_gfx();
  int wrong = 0;
  for (int i = 0; i < 1024; i++) {
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) wrong += decoded_gfx.chars[i][y][x] != index_pen(i, x, y, 8, 2);
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) {
        wrong += decoded_gfx.tiles[i][y][x] != index_pen(i, x, y, 16, 3);
        wrong += decoded_gfx.sprites[i][y][x] != index_pen(i, x, y, 16, 4);
      }
  }
  EXPECT_EQ(wrong, 0);
  // The character lookup keeps only the code's low 10 bits.
  EXPECT_EQ(video_char_pixel(0x4041, 5, 3), index_pen(0x041, 5, 3, 8, 2));
  EXPECT_EQ(video_char_pixel(0x4041, 13, 11), index_pen(0x041, 5, 3, 8, 2));
}

TEST(VideoGfx, ErasedSpriteRomIsTransparentAndAbsentRegionsAreKept) {
  std::vector<uint8_t> sprites(0x20000, 0xFF);
  video_test_board(ACCURACY_MAME);
  decoded_gfx.chars[7][1][2] = 2;
  decoded_gfx.tiles[9][3][4] = 5;
  main_board.rom = RomRegions{nullptr, nullptr, nullptr, nullptr, sprites.data()};
  std::memset(decoded_gfx.sprites, 0, sizeof decoded_gfx.sprites);
  video_decode_gfx();
  for (int i : {0, 767, 768, 1023}) EXPECT_EQ(decoded_gfx.sprites[i][15][15], 15) << i;
  EXPECT_EQ(decoded_gfx.chars[7][1][2], 2);
  EXPECT_EQ(decoded_gfx.tiles[9][3][4], 5);
}

}  // namespace

}  // namespace tests::video_gfx_test
