// Graphics decoding: the character, tile and sprite ROMs into one pen a byte.
// Every region is read most significant bit first.
#include "board/board.h"
#include "board/video.h"

DecodedGfx decoded_gfx;

namespace {

constexpr int TILE_PLANE_SIZE = 0x8000;
constexpr int SPRITE_HALF_SIZE = 0x10000;

// Bit 7 - n of a byte.
inline int msb_bit(uint8_t byte, int n) { return (byte >> (7 - n)) & 1; }

// Characters: 16 bytes each, two bytes a row; in each byte a pixel's pen bit 0
// sits in the high nibble and bit 1 in the low nibble.
void decode_chars(const uint8_t* rom) {
  for (int i = 0; i < 1024; i++)
    for (int r = 0; r < 8; r++)
      for (int x = 0; x < 8; x++) {
        uint8_t b = rom[2 * (8 * i + r) + x / 4];
        int m = x % 4;
        decoded_gfx.chars[i][r][x] = static_cast<uint8_t>(msb_bit(b, m) | msb_bit(b, 4 + m) << 1);
      }
}

// Tiles: three planes of 32 KB, each plane one pen bit; the left and right
// halves of a row are 16 bytes apart.
void decode_tiles(const uint8_t* rom) {
  for (int i = 0; i < 1024; i++)
    for (int r = 0; r < 16; r++)
      for (int x = 0; x < 16; x++) {
        int offset = 32 * i + (x < 8 ? 0 : 16) + r;
        int pen = 0;
        for (int q = 0; q < 3; q++) pen |= msb_bit(rom[q * TILE_PLANE_SIZE + offset], x % 8) << q;
        decoded_gfx.tiles[i][r][x] = static_cast<uint8_t>(pen);
      }
}

// Sprites: two halves of 64 KB (pen bits 0-1, then 2-3), four pixels a byte
// laid out like the characters; the right half of a row is 32 bytes on.
void decode_sprites(const uint8_t* rom) {
  for (int i = 0; i < 1024; i++)
    for (int r = 0; r < 16; r++)
      for (int x = 0; x < 16; x++) {
        int offset = 64 * i + 2 * r + (x >= 8 ? 32 : 0) + (x / 4) % 2;
        uint8_t lo = rom[offset];
        uint8_t hi = rom[SPRITE_HALF_SIZE + offset];
        int m = x % 4;
        decoded_gfx.sprites[i][r][x] = static_cast<uint8_t>(
            msb_bit(lo, m) | msb_bit(lo, 4 + m) << 1 | msb_bit(hi, m) << 2 | msb_bit(hi, 4 + m) << 3);
      }
}

}  // namespace

void video_decode_gfx() {
  const RomRegions& rom = main_board.rom;
  if (rom.chars) decode_chars(rom.chars);
  if (rom.tiles) decode_tiles(rom.tiles);
  if (rom.sprites) decode_sprites(rom.sprites);
  video_forget_pictures();
}

uint8_t video_char_pixel(uint32_t code, int x, int y) {
  return decoded_gfx.chars[code & 0x3FF][y & 7][x & 7];
}
