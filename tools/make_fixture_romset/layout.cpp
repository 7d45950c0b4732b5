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

// Sprite palette records {16 red/green bytes, 16 blue bytes}: record s in the
// hue s, pen 0 brightest.
void fill_sprite_palette_records(uint8_t* out, uint32_t length) {
  for (uint32_t s = 0; s < length / 32; s++)
    for (uint32_t pen = 0; pen < 16; pen++) {
      const uint8_t* hue = FIXTURE_HUES[s % 16];
      uint32_t level = 15 - pen;
      out[32 * s + pen] = static_cast<uint8_t>((hue[0] * level / 15) << 4 | hue[1] * level / 15);
      out[32 * s + 16 + pen] = static_cast<uint8_t>((hue[2] * level / 15) << 4);
    }
}

// The map screen's palette: 64 words {blue, red/green}, four hues of 16 pens.
void fill_map_palette(uint8_t* out, uint32_t) {
  for (uint32_t entry = 0; entry < 64; entry++) {
    const uint8_t* hue = FIXTURE_HUES[4 + entry / 16];
    uint32_t level = 15 - entry % 16;
    out[2 * entry] = static_cast<uint8_t>((hue[2] * level / 15) << 4);
    out[2 * entry + 1] = static_cast<uint8_t>((hue[0] * level / 15) << 4 | hue[1] * level / 15);
  }
}

// The map picture: columns of {tile code, attribute} ended by a code of 0, the
// picture by a second 0: eight columns of a staircase, tile codes that show
// their own index.
void fill_map_picture(uint8_t* out, uint32_t length) {
  uint32_t at = 0;
  for (uint32_t column = 0; column < 8; column++) {
    for (uint32_t cell = 0; cell <= column; cell++) {
      out[at++] = static_cast<uint8_t>(0x10 + 8 * column + cell);
      out[at++] = static_cast<uint8_t>(column & 3);
    }
    out[at++] = 0;
  }
  out[at++] = 0;
  while (at < length) out[at++] = 0;
}

// Background pages: the area map (bank 2 0x4000, one page number a cell, two
// rows of 32), page maps (bank 0, 64 block numbers a page) and block records
// (bank 1, 8 bytes: four tile codes, then their attributes).
void fill_area_map(uint8_t* out, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) out[i] = static_cast<uint8_t>(i % 4);
}

void fill_page_maps(uint8_t* out, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) out[i] = static_cast<uint8_t>((i / 64 * 3 + i) % 16);
}

void fill_block_records(uint8_t* out, uint32_t length) {
  for (uint32_t block = 0; block < length / 8; block++)
    for (uint32_t cell = 0; cell < 4; cell++) {
      out[8 * block + cell] = static_cast<uint8_t>(4 * block + cell);
      out[8 * block + 4 + cell] = static_cast<uint8_t>(block / 8);
    }
}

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
    // Sprite palette records 0-3 that the sprite palette task loads by groups
    // (the frame-phase banks below select bank 4 for it).
    {"sprite palette records", FIXTURE_BANK4, 0x4100, nullptr, 128, fill_sprite_palette_records},

    // command_handlers: the bank-3 handler of each main-loop command 0x00-0x10.
    {"command_handlers", FIXTURE_MAIN, 0x6188,
     "4800"    // 0x00 clear_text_layer
     "485C"    // 0x01 bank3_routine_485c: blank rows
     "489B"    // 0x02 print_message
     "5022"    // 0x03 bank3_routine_5022: number colour
     "511E"    // 0x04 bank3_routine_511e: the credit line
     "513B"    // 0x05 bank3_routine_513b: the reserve lives
     "527A"    // 0x06 bank3_routine_527a: the weapon box
     "5180"    // 0x07 bank3_routine_5180: the picture
     "5336"    // 0x08 bank3_routine_5336: the bonus-life lines
     "5382"    // 0x09 bank3_routine_5382: the coinage line
     "53DE"    // 0x0A bank3_routine_53de: the high-score table
     "5180"    // 0x0B the picture again
     "542F"    // 0x0C bank3_routine_542f: score
     "52F4"    // 0x0D bank3_routine_52f4: the area time
     "551E"    // 0x0E bank3_routine_551e: background cleared
     "594B"    // 0x0F bank3_routine_594b: the crosshatch
     "53DE",   // 0x10 the high-score table
     0, nullptr},
    // default_initials: ten names in the fixture characters' ASCII codes.
    {"default_initials", FIXTURE_MAIN, 0x61AA, "564652545A414D454B4F524C5041584A554E4B4954424F534C4545524159", 0,
     nullptr},
    // The DIP tables: lives by setting, the bonus-life settings {repeat flag,
    // BCD thresholds} and their pointers, coinage {coins, credits} as the
    // options name them (entry 15, free play, counts 1 for 1), difficulty.
    {"lives_table", FIXTURE_MAIN, 0x61C8, "03040507", 0, nullptr},
    {"bonus_life_settings", FIXTURE_MAIN, 0x61CC, "61D461DD61E661EF", 0, nullptr},
    {"bonus-life entries", FIXTURE_MAIN, 0x61D4,
     "01" "00020000" "00070000"   // 20k 70k every 70k
     "01" "00030000" "00080000"   // 30k 80k every 80k
     "00" "00020000" "00080000"   // 20k and 80k only
     "00" "00030000" "00080000",  // 30k and 80k only
     0, nullptr},
    {"coinage_table", FIXTURE_MAIN, 0x6208, "0101010201030104010501060107020102030205030103020304040104030101", 0,
     nullptr},
    {"difficulty_table", FIXTURE_MAIN, 0x6228, "08001018", 0, nullptr},

    // The map screen: its state table (set-up, blink, scroll, late marker,
    // wait for the command, end), the marker positions {y, x} by area for
    // checkpoint_reached 0 (0x6485) and 1 (0x651F, after the picture), the
    // picture and its palette.
    {"map screen states", FIXTURE_MAIN, 0x639E, "63B364246430644963AC6455", 0, nullptr},
    {"map_marker_positions", FIXTURE_MAIN, 0x6481, "6485651F", 0, nullptr},
    {"map marker positions, checkpoint 0", FIXTURE_MAIN, 0x6485,
     "9020" "8830" "8040" "7850" "7060" "6870" "6080", 0, nullptr},
    {"map picture", FIXTURE_MAIN, 0x64A1, nullptr, 0x651F - 0x64A1, fill_map_picture},
    {"map marker positions, checkpoint 1", FIXTURE_MAIN, 0x651F,
     "9028" "8838" "8048" "7858" "7068" "6878" "6088", 0, nullptr},
    {"map_palette", FIXTURE_MAIN, 0x653C, nullptr, 128, fill_map_palette},

    // game_mode_handlers: modes 0-3 (the service mode's handler lies in bank 3).
    {"game_mode_handlers", FIXTURE_MAIN, 0x65BC, "684F694D6F225671", 0, nullptr},
    // The frame-phase tasks: background and sprite palettes with bank 4 (their
    // palette data), the text palette to 0xC0-0xFF and 0x80-0xBF.
    {"frame_phase_banks", FIXTURE_MAIN, 0x660D, "04040303", 0, nullptr},
    {"frame_phase_tasks", FIXTURE_MAIN, 0x6611, "661966936716671C", 0, nullptr},

    // Background pages: block sets of pages 0-3 (bank 2 0x4200), the area map's
    // first two rows, page maps of pages 0-3 and 16 block records from 0x4000
    // (pages 0-1) and 0x4080 (pages 2-3).
    {"area map", FIXTURE_BANK2, 0x4000, nullptr, 64, fill_area_map},
    {"block-set table", FIXTURE_BANK2, 0x4200, "4000400040804080", 0, nullptr},
    {"page maps", FIXTURE_BANK0, 0x4000, nullptr, 256, fill_page_maps},
    {"block records", FIXTURE_BANK1, 0x4000, nullptr, 256, fill_block_records},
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
