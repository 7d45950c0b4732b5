// The layout of the fixture's ROM data: every stretch of data the fixture puts
// into the program ROMs, and the place in each file that takes its CRC patch.
// Each region's work adds the ROM tables its routines read, in a block list of
// its own file registered in fixture_block_lists.
#include <cmath>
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

// --- Bank 3: the text routines' messages and the screens' tables.

// One segment of a message: the cell it starts at, its attribute, its text.
struct MessageSegment {
  uint8_t row, column, attribute;
  const char* text;
};
struct FixtureMessage {
  uint8_t number;
  MessageSegment segments[6];
};

// Texts of our own for the messages the boot, the status display and the
// screens print. Message numbers not listed point at an empty message.
// clang-format off
constexpr FixtureMessage FIXTURE_MESSAGES[] = {
    {0x00, {{2, 12, 1, "HI SCORE"}}},
    {0x01, {{2, 2, 1, "1UP"}}},
    {0x02, {{2, 22, 1, "2UP"}}},
    {0x03, {{29, 2, 2, "CREDIT"}}},
    {0x04, {{29, 2, 2, "FREE PLAY"}}},
    {0x0D, {{14, 4, 3, "1ST BONUS"}}},
    {0x0E, {{16, 4, 3, "2ND BONUS"}}},
    {0x0F, {{18, 4, 3, "AND EVERY"}}},
    {0x10, {{4, 11, 4, "BEST TEN"}}},
    {0x11, {{10, 4, 2, "RAM OK"}}},
    {0x12, {{10, 4, 1, "RAM ERROR"}}},
    {0x13, {{10, 4, 1, "TEXT RAM ERROR"}}},
    {0x14, {{12, 4, 2, "ROM CHECK"}}},
    {0x15, {{14, 4, 2, "ROM OK"}}},
    {0x16, {{14, 4, 1, "ROM ERROR"}}},
    {0x17, {{7, 1, 5, "LIVES"}, {8, 1, 5, "DIFFICULTY"}}},
    {0x18, {{2, 1, 5, "SLOT A"}, {2, 10, 5, "COINS"}, {2, 17, 5, "CREDITS"},
            {3, 1, 5, "SLOT B"}, {3, 10, 5, "COINS"}, {3, 17, 5, "CREDITS"}}},
    {0x19, {{2, 1, 5, "FREE PLAY"}}},
    {0x1A, {{6, 1, 5, "DEMO SOUNDS ON "}}},
    {0x1B, {{6, 1, 5, "DEMO SOUNDS OFF"}}},
    {0x1C, {{9, 1, 5, "UPRIGHT "}}},
    {0x1D, {{9, 1, 5, "COCKTAIL"}}},
    {0x1E, {{20, 1, 5, "SWITCHES"}}},
    {0x1F, {{22, 1, 5, "OUTPUTS"}}},
    {0x20, {{24, 1, 5, "SOUND"}}},
    {0x26, {{4, 2, 11, "TIME"}}},
    {0x28, {{11, 1, 3, "BONUS"}}},
    {0x29, {{12, 1, 3, "BONUS"}}},
    {0x2A, {{13, 1, 3, "EVERY"}}},
    {0x2B, {{29, 10, 4, "SERVICE"}}},
    // The ending's three messages.
    {0x2D, {{12, 8, 4, "ALL AREAS CLEAR"}}},
    {0x2F, {{14, 8, 4, "THE FIGURE IS BACK"}}},
    {0x30, {{16, 8, 4, "THANK YOU"}}},
};
// clang-format on

constexpr uint16_t MESSAGE_TABLE = 0x48DD;  // 64 word pointers, then the records
constexpr uint32_t MESSAGE_COUNT = 64;

// The message table and its records: {cell word, attribute, codes}, 0x2F
// before each further segment, 0x00 at the end.
void fill_messages(uint8_t* out, uint32_t length) {
  std::memset(out, 0xFF, length);
  auto point = [&](uint32_t number, uint32_t offset) {
    out[2 * number] = static_cast<uint8_t>((MESSAGE_TABLE + offset) >> 8);
    out[2 * number + 1] = static_cast<uint8_t>(MESSAGE_TABLE + offset);
  };
  // The empty message every unlisted number points at: a head and the end.
  uint32_t at = 2 * MESSAGE_COUNT;
  for (uint32_t n = 0; n < MESSAGE_COUNT; n++) point(n, at);
  const uint8_t empty[] = {0x23, 0xE0, 0x00, 0x00};
  std::memcpy(out + at, empty, sizeof empty);
  at += sizeof empty;
  for (const FixtureMessage& m : FIXTURE_MESSAGES) {
    point(m.number, at);
    for (size_t k = 0; k < 6 && m.segments[k].text; k++) {
      const MessageSegment& seg = m.segments[k];
      if (k > 0) out[at++] = 0x2F;
      const uint16_t cell = static_cast<uint16_t>(0x2000 + 32 * seg.row + seg.column);
      out[at++] = static_cast<uint8_t>(cell >> 8);
      out[at++] = static_cast<uint8_t>(cell);
      out[at++] = seg.attribute;
      for (const char* c = seg.text; *c; c++) out[at++] = static_cast<uint8_t>(*c);
    }
    out[at++] = 0x00;
  }
}

// bit_weight_table: bit k of a 16-bit number weighs 2^k, as 3 bytes of BCD.
void fill_bit_weights(uint8_t* out, uint32_t) {
  for (uint32_t k = 0; k < 16; k++) {
    uint32_t value = 1u << k, bcd = 0;
    for (int shift = 0; value; shift += 4, value /= 10) bcd |= (value % 10) << shift;
    out[3 * k] = static_cast<uint8_t>(bcd >> 16);
    out[3 * k + 1] = static_cast<uint8_t>(bcd >> 8);
    out[3 * k + 2] = static_cast<uint8_t>(bcd);
  }
}

// char_picture: 7 rows of 21 codes of the second character bank, in order.
void fill_char_picture(uint8_t* out, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) out[i] = static_cast<uint8_t>(0x40 + i);
}

// points_table: 64 words, code k pointing just past points value k mod 3
// (100, 500 and 1000, four bytes of BCD each, after the table).
void fill_points(uint8_t* out, uint32_t) {
  constexpr uint16_t TABLE = 0x5492, VALUES = TABLE + 128;
  const uint8_t values[3][4] = {{0x00, 0x00, 0x01, 0x00}, {0x00, 0x00, 0x05, 0x00}, {0x00, 0x00, 0x10, 0x00}};
  for (uint32_t k = 0; k < 64; k++) {
    const uint16_t past = static_cast<uint16_t>(VALUES + 4 * (k % 3) + 4);
    out[2 * k] = static_cast<uint8_t>(past >> 8);
    out[2 * k + 1] = static_cast<uint8_t>(past);
  }
  std::memcpy(out + 128, values, sizeof values);
}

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

// Background pages: page maps (bank 0, 64 block numbers a page) and block
// records (bank 1, 8 bytes: four tile codes, then their attributes) of the
// blocks 0-3; the areas' own blocks follow them (layout_areas.cpp).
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


// Demo input streams (bank 2): records {controls, frames}; stream s walks right
// and jumps, attacks, climbs or crouches in its own rhythm, 32 records each.
void fill_demo_streams(uint8_t* out, uint32_t length) {
  static const uint8_t MOVES[5] = {0x01, 0x21, 0x11, 0x08, 0x04};  // right, right+jump, right+attack, up, down
  for (uint32_t r = 0; r < length / 2; r++) {
    uint32_t stream = r / 32;
    out[2 * r] = (r + stream) % 3 == 0 ? MOVES[(r / 3 + stream) % 5] : 0x01;
    out[2 * r + 1] = static_cast<uint8_t>(4 + (r * 7 + stream * 5) % 20);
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
    // Bank 3: messages, number and status tables, screens' data.
    {"message_table and messages", FIXTURE_BANK3, 0x48DD, nullptr, 0x5022 - 0x48DD, fill_messages},
    {"bit_weight_table", FIXTURE_BANK3, 0x50B1, nullptr, 48, fill_bit_weights},
    {"life_icon_codes", FIXTURE_BANK3, 0x5174, "8C8D8E8F", 0, nullptr},
    {"char_picture", FIXTURE_BANK3, 0x51A3, nullptr, 147, fill_char_picture},
    // Per weapon four pens: red/green bytes, then blue bytes.
    {"weapon_colour_table", FIXTURE_BANK3, 0x5236,
     "FFF0F00F" "FFF0F000" "F80F08F0" "F0F00F00" "0FFF00F0" "F0F0FF00" "FF0F0FF0" "00F0F000" "888F0F80" "80F0F000",
     0, nullptr},
    {"weapon_box_codes", FIXTURE_BANK3, 0x52D0, "90919293" "94202095" "96202097" "98999A9B", 0, nullptr},
    {"weapon_icon_table", FIXTURE_BANK3, 0x52E0, "A0A1A2A3" "A4A5A6A7" "A8A9AAAB" "ACADAEAF" "B0B1B2B3", 0, nullptr},
    {"bonus_line_cells", FIXTURE_BANK3, 0x537C, "21D022102250", 0, nullptr},
    {"coinage_words", FIXTURE_BANK3, 0x53D4, "434F494E40" "504C415940", 0, nullptr},  // COIN, PLAY
    {"points_table and values", FIXTURE_BANK3, 0x5492, nullptr, 0x551E - 0x5492, fill_points},
    // Service mode: steps 0 and 1; screens 0-2; the first screen's steps.
    {"service_step_table", FIXTURE_BANK3, 0x5679, "567D5690", 0, nullptr},
    {"service_screen_table", FIXTURE_BANK3, 0x56CD, "56D3591359FB", 0, nullptr},
    {"service_screen0_steps", FIXTURE_BANK3, 0x56DB, "571156E7573A56E757475747", 0, nullptr},
    // The service tests' bonus-life cells (rows 11-13, column 8); the second
    // and third screens' steps (set-up, wait, job, wait, then the per-frame step).
    {"bonus_cells", FIXTURE_BANK3, 0x5841, "2168218821A8", 0, nullptr},
    {"crosshatch_steps", FIXTURE_BANK3, 0x591B, "592756E7593E56E759B359B3", 0, nullptr},
    {"sprite_test_steps", FIXTURE_BANK3, 0x5A03, "5A1156E75A1D56E75A2A5A685A68", 0, nullptr},
    // High-score qualification and name entry: the step tables, the opening and
    // closing routines by not_top (sound requests of region 0x7000), the heading
    // "INITIALS" at row 18, column 8, the grid's first cell and last row (digits,
    // the space, delete and end codes) and the default initials "VFR".
    {"qualification_steps", FIXTURE_BANK3, 0x5AD1, "5AD75AEC5B09", 0, nullptr},
    {"name_entry_steps", FIXTURE_BANK3, 0x5B84, "5B885B9E", 0, nullptr},
    {"name_entry_substeps", FIXTURE_BANK3, 0x5BA6, "5BB25BE15BEC5C185C2E5C45", 0, nullptr},
    {"name_entry_opening", FIXTURE_BANK3, 0x5C05, "77A3779E", 0, nullptr},
    {"name_entry_closing", FIXTURE_BANK3, 0x5C09, "77C377C8", 0, nullptr},
    {"name_heading", FIXTURE_BANK3, 0x5C0D, "08" "2248" "494E495449414C53", 0, nullptr},
    {"grid_first_cell and grid_last_row", FIXTURE_BANK3, 0x5CBA, "20C4" "30313233343536373839401E1F", 0, nullptr},
    {"default_name", FIXTURE_BANK3, 0x5E39, "03564652", 0, nullptr},
    // Sprite palette records 0-1 that the sprite palette task loads by groups
    // (the frame-phase banks below select bank 4 for it).
    {"sprite palette records", FIXTURE_BANK4, 0x4100, nullptr, 64, fill_sprite_palette_records},

    // command_handlers: the bank-3 handler of each main-loop command 0x00-0x10.
    // The game's own jobs fix some of them: every area set-up posts 0x07 and
    // 0x08, an extra life 0x07 (the reserve lives), a weapon collected 0x0800
    // and the timed special state 0x0801 at its start and 0x0800 at its end,
    // which is the weapon box's parameter (0 the box with the weapon, other
    // the box alone). A screen's text there would be drawn over play.
    {"command_handlers", FIXTURE_MAIN, 0x6188,
     "4800"    // 0x00 clear_text_layer
     "485C"    // 0x01 bank3_routine_485c: blank rows
     "489B"    // 0x02 print_message
     "5022"    // 0x03 bank3_routine_5022: number colour
     "511E"    // 0x04 bank3_routine_511e: the credit line
     "513B"    // 0x05 bank3_routine_513b: the reserve lives
     "62AB"    // 0x06 routine_62ab: the map's pages around area_data_ptr
     "513B"    // 0x07 bank3_routine_513b: the reserve lives
     "527A"    // 0x08 bank3_routine_527a: the weapon box
     "5382"    // 0x09 bank3_routine_5382: the coinage line
     "53DE"    // 0x0A bank3_routine_53de: the high-score table
     "5180"    // 0x0B bank3_routine_5180: the picture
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

    // Background pages: block sets of pages 0-3 (bank 2 0x4200), page maps of
    // pages 0-3 and 16 block records from 0x4000 (pages 0-1) and 0x4080
    // (pages 2-3). The areas' rows of the map are layout_areas.cpp's.
    {"block-set table", FIXTURE_BANK2, 0x4200, "4000400040804080", 0, nullptr},
    {"page maps", FIXTURE_BANK0, 0x4000, nullptr, 256, fill_page_maps},
    {"block records", FIXTURE_BANK1, 0x4000, nullptr, 256, fill_block_records},

    // The start-up mode's steps and the attract mode's steps with their
    // sub-steps. The demo's two hand-overs to other regions' steps (entry 2 of
    // the set-up, sub-step 3 of the demo) go to advance_flow_step_2 here, which
    // moves flow_step_2 on the same way.
    {"start-up steps", FIXTURE_MAIN, 0x6857, "685F6883689D68BC", 0, nullptr},
    {"attract steps", FIXTURE_MAIN, 0x695A, "69EB69FC6A4D6A8D6B60", 0, nullptr},
    {"first screen steps", FIXTURE_MAIN, 0x6A04, "6A086A40", 0, nullptr},
    {"second screen steps", FIXTURE_MAIN, 0x6A55, "6A5B6A686A80", 0, nullptr},
    {"demo steps", FIXTURE_MAIN, 0x6A95, "6A9F6B166B2C6FC66B4B", 0, nullptr},
    {"demo set-up steps", FIXTURE_MAIN, 0x6AA7, "6AAD6AFA6FC6", 0, nullptr},
    {"demo_input_table", FIXTURE_MAIN, 0x6AF2, "4D004D404D804DC0", 0, nullptr},
    {"demo input streams", FIXTURE_BANK2, 0x4D00, nullptr, 256, fill_demo_streams},
    {"credit screen steps", FIXTURE_MAIN, 0x6B68, "6B6E6B906BF8", 0, nullptr},
    {"credit_screen_areas", FIXTURE_MAIN, 0x6B88, "4000400B40164021", 0, nullptr},
    // The area set-up (the areas' bounds, starts, targets and objects are
    // layout_areas.cpp's): table_6dfb, times (BCD) and checkpoint times by area.
    {"table_6dfb", FIXTURE_MAIN, 0x6DFB, "05" "0102030405060708090A0B0C0D0E0F101112", 0, nullptr},
    {"area_time_table", FIXTURE_MAIN, 0x6EB5, "0300030002500250020002000150", 0, nullptr},
    {"area_time_checkpoint_table", FIXTURE_MAIN, 0x6EC3, "0200020001500150013001300100", 0, nullptr},
    // The game's flow: the game start, then the second level's dispatcher;
    // steps 2 and 3 are the high-score qualification and name entry of bank 3,
    // step 4 the continue offer and the game over.
    // The second level: area start, play, area clear, lost life. At a game's
    // start (area_phase 0) the third level clears the actors, sets area 0 up
    // and runs the opening's first stage itself (0x78CE: the step at 0x6FBF
    // would move the second level on to play); area_phase 1 then switches to
    // area 0's table at the same step, whose third word re-places the objects
    // and clears the fourth level the stage leaves at 2, followed by the
    // timer, the message and the second stage, which begins play. Area 0's
    // own start is its set-up and run_opening_scene_step (area_phase 2: the
    // first area's view, then play); the other areas' start at 0xFE70: set-up
    // and scroll-in, the 300-frame timer, the player's message that begins
    // play.
    {"game steps", FIXTURE_MAIN, 0x6F30, "6F3A6F545AC55B757669", 0, nullptr},
    {"game level-2 steps", FIXTURE_MAIN, 0x6F5C, "6F6470F3711F75D2", 0, nullptr},
    {"area_step_tables", FIXTURE_MAIN, 0x6F78, "6F8CFE70FE70FE70FE70FE70FE70", 0, nullptr},
    {"area_opening_steps", FIXTURE_MAIN, 0x6F86, "6F9870A378CE" "70A3707C70A36FD6703C707C", 0, nullptr},
    {"area start steps", FIXTURE_MAIN, 0xFE70, "70A36FD67009", 0, nullptr},

};
// clang-format on
const size_t fixture_block_count = sizeof fixture_blocks / sizeof fixture_blocks[0];

const FixtureBlockList fixture_block_lists[] = {
    {fixture_blocks, fixture_block_count},
    {fixture_blocks_7000_objects, fixture_block_count_7000_objects},
    {fixture_blocks_8000_objects, fixture_block_count_8000_objects},
    {fixture_blocks_7000_flow, fixture_block_count_7000_flow},
    {fixture_blocks_8000_scroller, fixture_block_count_8000_scroller},
    {fixture_blocks_f000, fixture_block_count_f000},
    {fixture_blocks_endings_and_hits, fixture_block_count_endings_and_hits},
    {fixture_blocks_9000_player, fixture_block_count_9000_player},
    {fixture_blocks_e000_updates, fixture_block_count_e000_updates},
    {fixture_blocks_7000_opening, fixture_block_count_7000_opening},
    {fixture_blocks_e000_objects, fixture_block_count_e000_objects},
    {fixture_blocks_c000, fixture_block_count_c000},
    {fixture_blocks_d000, fixture_block_count_d000},
    {fixture_blocks_d000_chain, fixture_block_count_d000_chain},
    {fixture_blocks_a000, fixture_block_count_a000},
    {fixture_blocks_b000, fixture_block_count_b000},
    {fixture_blocks_a000_script, fixture_block_count_a000_script},
    {fixture_blocks_b000_flyer, fixture_block_count_b000_flyer},
    {fixture_blocks_c000_thrower, fixture_block_count_c000_thrower},
    {fixture_blocks_areas, fixture_block_count_areas},
    {fixture_blocks_sound, fixture_block_count_sound},
};
const size_t fixture_block_list_count = sizeof fixture_block_lists / sizeof fixture_block_lists[0];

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

int32_t fixture_hex_bytes(const char* hex, uint8_t* out, size_t capacity) {
  size_t digits = std::strlen(hex);
  if (digits % 2 || digits / 2 > capacity) return -1;
  for (size_t i = 0; i < digits / 2; i++) {
    int hi = hex_value(hex[2 * i]), lo = hex_value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return -1;
    if (out) out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return static_cast<int32_t>(digits / 2);
}

namespace {

int place_block(FixtureImage* image, const FixtureBlock& block) {
  uint8_t bytes[0x2000];
  uint32_t length = block.length;
  if (block.hex) {
    int32_t n = fixture_hex_bytes(block.hex, bytes, sizeof bytes);
    if (n < 0) return 0;
    length = static_cast<uint32_t>(n);
  } else {
    if (length > sizeof bytes) return 0;
    block.fill(bytes, length);
  }
  return fixture_place(image, block.space, block.address, bytes, length, block.what);
}

}  // namespace

int fixture_place_blocks(FixtureImage* image) {
  for (size_t l = 0; l < fixture_block_list_count; l++)
    for (size_t b = 0; b < fixture_block_lists[l].count; b++)
      if (!place_block(image, fixture_block_lists[l].blocks[b])) return 0;
  return 1;
}

namespace {

uint16_t sum_bytes(const uint8_t* p, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n; i++) sum += p[i];
  return static_cast<uint16_t>(sum);
}

}  // namespace

void fixture_fill_direction_velocities(uint8_t* out, uint32_t length, uint16_t speed) {
  const double pi = std::acos(-1.0);
  for (uint32_t d = 0; d < length / 4; d++) {
    const long x = std::lround(speed * std::cos(pi * d / 8.0)), y = std::lround(speed * std::sin(pi * d / 8.0));
    const uint16_t wx = static_cast<uint16_t>(x), wy = static_cast<uint16_t>(y);
    out[4 * d + 0] = static_cast<uint8_t>(wx >> 8);
    out[4 * d + 1] = static_cast<uint8_t>(wx);
    out[4 * d + 2] = static_cast<uint8_t>(wy >> 8);
    out[4 * d + 3] = static_cast<uint8_t>(wy);
  }
}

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
