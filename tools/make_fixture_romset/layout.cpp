// The layout of the fixture's ROM data: every stretch of data the fixture puts
// into the program ROMs, and the place in each file that takes its CRC patch.
// Each region's work adds the ROM tables its routines read to fixture_blocks.
#include <cstdio>
#include <cstring>

#include "tools/make_fixture_romset/fixture.h"

namespace {

// 16 colours of the text layer and 4 of the sprites, as 4-bit red, green, blue.
constexpr uint8_t FIXTURE_HUES[16][3] = {
    {15, 15, 15}, {15, 3, 3},  {3, 15, 3},  {4, 8, 15},  {15, 15, 3}, {3, 15, 15}, {15, 3, 15}, {15, 9, 2},
    {15, 9, 12},  {9, 15, 9},  {9, 12, 15}, {10, 10, 10}, {10, 6, 3}, {9, 4, 15},  {2, 10, 10}, {14, 12, 4}};

// A palette copy as the board program keeps it: the red/green bytes of its 64
// entries, then their blue bytes (high nibble). `pens` entries per colour;
// pen 0 brightest, the last pen (transparent on its layer) black.
void fill_palette(uint8_t* out, uint32_t pens) {
  for (uint32_t entry = 0; entry < 64; entry++) {
    const uint8_t* hue = FIXTURE_HUES[entry / pens];
    uint32_t pen = entry % pens;
    uint32_t level = pens - 1 - pen;  // 0 for the last pen
    uint8_t c[3];
    for (int k = 0; k < 3; k++) c[k] = static_cast<uint8_t>(hue[k] * level / (pens - 1));
    out[entry] = static_cast<uint8_t>(c[0] << 4 | c[1]);
    out[64 + entry] = static_cast<uint8_t>(c[2] << 4);
  }
}

void fill_text_palette(uint8_t* out, uint32_t) { fill_palette(out, 4); }
void fill_sprite_palette(uint8_t* out, uint32_t) { fill_palette(out, 16); }

}  // namespace

// clang-format off
const FixtureBlock fixture_blocks[] = {
    // The 6809 vectors.
    {"reset vector: power_on_reset", FIXTURE_MAIN, 0xFFFE, "6000", 0, nullptr},
    {"IRQ vector: handle_frame_interrupt", FIXTURE_MAIN, 0xFFF8, "65C4", 0, nullptr},
    // The ROM checksum routine that the boot copies to 0x1A00 and runs there.
    {"ram_routine image", FIXTURE_BANK3, 0x560C,
     "108E5FF0860497E48E400096E4B73E00CE5FFF81032603CE5FEFDFE2CC0000DDE0E6804FD3E0DDE0"
     "9CE223F5C603F73E00EEA11193E0260F0AE42ACCC615BD489B8603B73E0039C616BD489B20FE", 0, nullptr},
    // Palettes the start-up copies from bank 4.
    {"text palette", FIXTURE_BANK4, 0x4000, nullptr, 128, fill_text_palette},
    {"sprite palette", FIXTURE_BANK4, 0x4080, nullptr, 128, fill_sprite_palette},
};
// clang-format on
const size_t fixture_block_count = sizeof fixture_blocks / sizeof fixture_blocks[0];

// The program ROMs take 4 patch bytes and their 4 complements: a byte and its
// complement add up to 255, so the boot's additive checksums do not depend on
// the patch and the checksum table can be made before the CRCs are set. The
// graphics files are decoded whole; their patch lands in the last character,
// tile or sprite of the file, which the fixture's program never shows.
const FixturePatch fixture_patches[ROM_FILE_COUNT] = {
    {0x1FF8, 1, "rw04g.bin: bank 4 0x5FF8-0x5FFF, the end of bank 4, after its palettes"},
    {0x7F00, 1, "rw03g.bin: 0xFF00-0xFF07, between the last code (0xFE6C) and the vectors"},
    {0x7FE8, 1, "rw05g.bin: bank 3 0x5FE8-0x5FEF, under the checksum table, after the code"},
    {0x7FFC, 0, "tz2.bin: sound 0x7FFC-0x7FFF, the end of the ROM, far above program and data"},
    {0x3FFC, 0, "tz1.bin: character 1023, rows 6-7"},
    {0x3FFC, 0, "tz11.bin: tile 511, plane 0, rows 12-15 of pixels 8-15"},
    {0x3FFC, 0, "tz10.bin: tile 1023, plane 0, rows 12-15 of pixels 8-15"},
    {0x3FFC, 0, "tz9.bin: tile 511, plane 1, rows 12-15 of pixels 8-15"},
    {0x3FFC, 0, "tz8.bin: tile 1023, plane 1, rows 12-15 of pixels 8-15"},
    {0x3FFC, 0, "tz7.bin: tile 511, plane 2, rows 12-15 of pixels 8-15"},
    {0x3FFC, 0, "tz6.bin: tile 1023, plane 2, rows 12-15 of pixels 8-15"},
    {0x3FFC, 0, "tzv13.n4: sprite 255, pen bits 0-1, rows 14-15 of pixels 8-15"},
    {0x3FFC, 0, "tz16.bin: sprite 511, pen bits 0-1, rows 14-15 of pixels 8-15"},
    {0x3FFC, 0, "tz15.bin: sprite 767, pen bits 0-1, rows 14-15 of pixels 8-15"},
    {0x3FFC, 0, "tzv16.l4: sprite 255, pen bits 2-3, rows 14-15 of pixels 8-15"},
    {0x3FFC, 0, "tz13.bin: sprite 511, pen bits 2-3, rows 14-15 of pixels 8-15"},
    {0x3FFC, 0, "tz12.bin: sprite 767, pen bits 2-3, rows 14-15 of pixels 8-15"},
    {0x00FC, 0, "tbp24s10.14k: the last 4 bytes (nothing reads the PROMs)"},
    {0x00FC, 0, "63s141.2e: the last 4 bytes (nothing reads the PROMs)"},
};

uint8_t* fixture_locate(FixtureImage* image, FixtureSpace space, uint32_t address, uint32_t length,
                        uint8_t** claimed) {
  uint64_t end = static_cast<uint64_t>(address) + length;
  uint32_t offset;
  switch (space) {
    case FIXTURE_MAIN:
      if (address < 0x6000 || end > 0x10000) return nullptr;
      offset = address;
      break;
    case FIXTURE_BANK0:
    case FIXTURE_BANK1:
    case FIXTURE_BANK2:
    case FIXTURE_BANK3:
      if (address < 0x4000 || end > 0x6000) return nullptr;
      offset = 0x10000 + (space - FIXTURE_BANK0) * 0x2000 + (address - 0x4000);
      break;
    case FIXTURE_BANK4:
      if (address < 0x4000 || end > 0x6000) return nullptr;
      offset = address;
      break;
    case FIXTURE_RAM:
      // The boot copies bank 3 0x560C-0x5659 to 0x1A00-0x1A4D.
      if (address < 0x1A00 || end > 0x1A4E) return nullptr;
      return fixture_locate(image, FIXTURE_BANK3, 0x560C + (address - 0x1A00), length, claimed);
    case FIXTURE_SOUND:
      if (end > 0x8000) return nullptr;
      *claimed = image->sound_claimed + address;
      return image->rom.sound + address;
    default:
      return nullptr;
  }
  *claimed = image->main_claimed + offset;
  return image->rom.main + offset;
}

int fixture_place(FixtureImage* image, FixtureSpace space, uint32_t address, const uint8_t* bytes,
                  uint32_t length, const char* what) {
  uint8_t* claimed;
  uint8_t* at = fixture_locate(image, space, address, length, &claimed);
  if (!at) {
    std::fprintf(stderr, "make-fixture-romset: %s at %04X (%u bytes) lies outside its space\n", what, address,
                 length);
    return 0;
  }
  for (uint32_t i = 0; i < length; i++) {
    if (claimed[i] && at[i] != bytes[i]) {
      std::fprintf(stderr, "make-fixture-romset: %s at %04X disagrees with what is already there (%02X, not %02X)\n",
                   what, address + i, at[i], bytes[i]);
      return 0;
    }
    at[i] = bytes[i];
    claimed[i] = 1;
  }
  return 1;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

int fixture_place_blocks(FixtureImage* image) {
  for (size_t b = 0; b < fixture_block_count; b++) {
    const FixtureBlock& block = fixture_blocks[b];
    uint8_t bytes[0x2000];
    uint32_t length = block.length;
    if (block.hex) {
      size_t digits = std::strlen(block.hex);
      if (digits % 2 || digits / 2 > sizeof bytes) return 0;
      length = static_cast<uint32_t>(digits / 2);
      for (uint32_t i = 0; i < length; i++) {
        int hi = hex_value(block.hex[2 * i]), lo = hex_value(block.hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return 0;
        bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
      }
    } else {
      if (length > sizeof bytes) return 0;
      block.fill(bytes, length);
    }
    if (!fixture_place(image, block.space, block.address, bytes, length, block.what)) return 0;
  }
  return 1;
}

namespace {

uint16_t sum_bytes(const uint8_t* p, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n; i++) sum += p[i];
  return static_cast<uint16_t>(sum);
}

}  // namespace

int fixture_fill_checksums(FixtureImage* image) {
  // The boot's rom_checksum_table (bank 3 0x5FF0): banks 4, 3, 2, 1, 0, then the
  // fixed ROM 0x6000-0x7FFF, 0x8000-0xBFFF, 0xC000-0xFFFF, high byte first.
  // Bank 3's sum stops at 0x5FEF, short of the table itself.
  const uint8_t* m = image->rom.main;
  uint16_t sums[8] = {
      sum_bytes(m + 0x4000, 0x2000), sum_bytes(m + 0x16000, 0x1FF0), sum_bytes(m + 0x14000, 0x2000),
      sum_bytes(m + 0x12000, 0x2000), sum_bytes(m + 0x10000, 0x2000), sum_bytes(m + 0x6000, 0x2000),
      sum_bytes(m + 0x8000, 0x4000), sum_bytes(m + 0xC000, 0x4000)};
  uint8_t table[16];
  for (int i = 0; i < 8; i++) {
    table[2 * i] = static_cast<uint8_t>(sums[i] >> 8);
    table[2 * i + 1] = static_cast<uint8_t>(sums[i]);
  }
  return fixture_place(image, FIXTURE_BANK3, 0x5FF0, table, 16, "rom_checksum_table");
}
