// The fixture's tables for the object routines of 0xA008-0xAFBF: the homing
// flyer's state and routine tables, animation scripts, velocity tables and
// aim records; the object scripts; the point lists of the point-placed
// object; the hovering wave object's tables; and bank 2's spawn patterns of
// the two slots (12: the flyer, 13: an object placed at a point of the lists
// that then hovers on the wave).
//
// Animation scripts here are frames of 3 bytes {2 picture bytes, the next
// frame's timer}; a timer with bit 7 set ends the script with the word of the
// frame it goes back to.
#include <cmath>

#include "tools/make_fixture_romset/fixture.h"

namespace {

void put_word(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value >> 8);
  out[1] = static_cast<uint8_t>(value);
}

// A looping script at `address`: two frames of 6 and 10 frames where there
// is room, else one frame held for 10.
void put_loop(uint8_t* out, uint32_t address, uint32_t room, uint8_t picture) {
  if (room >= 8) {
    const uint8_t frames[6] = {0xB0, picture, 0x06, 0xB0, static_cast<uint8_t>(picture + 1), 0x8A};
    for (int i = 0; i < 6; i++) out[i] = frames[i];
    put_word(out + 6, address);
  } else {
    const uint8_t frame[3] = {0xB0, picture, 0x8A};
    for (int i = 0; i < 3; i++) out[i] = frame[i];
    put_word(out + 3, address);
  }
}

// The flyer's scripts (0xA839-0xA8EC), one at each address its routines and
// the table 0xA829 start.
void fill_flyer_scripts(uint8_t* out, uint32_t length) {
  static const uint32_t starts[] = {0xA839, 0xA84D, 0xA861, 0xA893, 0xA899, 0xA8A7, 0xA8AD, 0xA8BB, 0xA8ED};
  for (uint32_t i = 0; i < length; i++) out[i] = 0;
  for (uint32_t s = 0; s + 1 < sizeof starts / sizeof starts[0]; s++)
    put_loop(out + (starts[s] - 0xA839), starts[s], starts[s + 1] - starts[s], static_cast<uint8_t>(0x10 + 2 * s));
}

// A velocity table of `rows` directions of a 16-step compass (0 toward larger
// x, 4 upward: y grows upward), `speed` in 1/256 pixel a frame.
void put_compass(uint8_t* out, uint32_t rows, double speed) {
  const double pi = std::acos(-1.0);
  for (uint32_t d = 0; d < rows; d++) {
    put_word(out + 4 * d, static_cast<uint16_t>(std::lround(speed * std::cos(pi * d / 8.0))));
    put_word(out + 4 * d + 2, static_cast<uint16_t>(std::lround(speed * std::sin(pi * d / 8.0))));
  }
}

// The emergence tables (rows by X-2: rising to the right, to the left,
// straight up), slow then faster; the travel tables 0xA905 (1.5 pixels a
// frame) and 0xA945 (2), and the first leg of a pass 0xA985 (1).
void fill_flyer_velocities(uint8_t* out, uint32_t length) {
  static const int16_t emergence[2][6] = {{0x0040, 0x00C0, -0x0040, 0x00C0, 0x0000, 0x00C0},
                                          {0x00C0, 0x0080, -0x00C0, 0x0080, 0x0000, 0x0100}};
  for (uint32_t i = 0; i < length; i++) out[i] = 0;
  for (int t = 0; t < 2; t++)
    for (int w = 0; w < 6; w++) put_word(out + 12 * t + 2 * w, static_cast<uint16_t>(emergence[t][w]));
  put_compass(out + (0xA905 - 0xA8ED), 16, 384);
  put_compass(out + (0xA945 - 0xA8ED), 16, 512);
  put_compass(out + (0xA985 - 0xA8ED), 16, 256);
}

// Aim records {turn mode, direction, target} by the compass code toward the
// player: the flyer starts two steps off the player's quarter and steps
// toward it (mode 0 up, 1 down); then the four records the words name.
void fill_aim_records(uint8_t* out, uint32_t length) {
  static const uint32_t RECORDS = 0xAC46;
  static const uint8_t records[4][3] = {{0, 0, 2}, {1, 8, 6}, {0, 8, 10}, {1, 0, 14}};
  for (uint32_t i = 0; i < length; i++) out[i] = 0;
  for (uint32_t code = 0; code < 16; code++) put_word(out + 2 * code, RECORDS + 3 * (code / 4));
  for (uint32_t r = 0; r < 4; r++)
    for (uint32_t b = 0; b < 3; b++) out[RECORDS - 0xAC26 + 3 * r + b] = records[r][b];
}

// 0xAE07-0xAE75: two object scripts {type, frames, frame word} ending in an
// entry with bit 7 set, then four point lists of five points each, 128
// pixels apart along x from 0x0040, at heights between 0x00A4 and 0x00B4 (a
// view at area 0's start shows two of them, high enough above its floor that
// the wave keeps clear of the standing player).
constexpr uint32_t SCRIPT_A = 0xAE07, SCRIPT_B = 0xAE15, POINT_LISTS = 0xAE1B, LIST_SIZE = 1 + 5 * 4;
void fill_scripts_and_points(uint8_t* out, uint32_t length) {
  static const uint8_t scripts[] = {0x01, 0x08, 0xA8, 0x39, 0x02, 0x08, 0xA8, 0x4D, 0x01, 0x10, 0xA8, 0x61, 0x80, 0x00,
                                    0x02, 0x20, 0xA8, 0x93, 0x80, 0x00};
  for (uint32_t i = 0; i < length; i++) out[i] = 0;
  for (uint32_t i = 0; i < sizeof scripts; i++) out[i] = scripts[i];
  for (uint32_t list = 0; list < 4; list++) {
    uint8_t* at = out + (POINT_LISTS - SCRIPT_A) + LIST_SIZE * list;
    at[0] = 5;
    for (uint32_t p = 0; p < 5; p++) {
      put_word(at + 1 + 4 * p, 0x0040 + 0x0080 * (5 * list + p));
      put_word(at + 3 + 4 * p, 0x00A4 + 0x0004 * p);
    }
  }
}

// The list table (0xADF3, ten words): the four lists twice, then the first.
void fill_point_list_table(uint8_t* out, uint32_t) {
  for (uint32_t w = 0; w < 10; w++) put_word(out + 2 * w, POINT_LISTS + LIST_SIZE * (w < 8 ? w % 4 : 0));
}

// The object script table (0xA025): the two scripts in turn by X-2.
void fill_object_script_table(uint8_t* out, uint32_t) {
  for (uint32_t w = 0; w < 10; w++) put_word(out + 2 * w, w % 2 ? SCRIPT_B : SCRIPT_A);
}

// The hovering object's two sequences (0xAEB5, 0xAEBD) and their table.
void fill_hovering_sequences(uint8_t* out, uint32_t) {
  put_word(out, 0xAEB5);
  put_word(out + 2, 0xAEBD);
  put_loop(out + 4, 0xAEB5, 8, 0x30);
  put_loop(out + 12, 0xAEBD, 8, 0x32);
}

// The hovering object's velocity tables by rank level (0xAEC9 names them,
// 0xAED1-0xAEF0): two rows alike, drifting left faster with the rank.
void fill_hovering_velocities(uint8_t* out, uint32_t) {
  for (uint32_t rank = 0; rank < 4; rank++) {
    put_word(out + 2 * rank, 0xAED1 + 8 * rank);
    for (uint32_t row = 0; row < 2; row++) {
      put_word(out + 8 + 8 * rank + 4 * row, static_cast<uint16_t>(-(0x0180 + 0x0040 * static_cast<int>(rank))));
      put_word(out + 8 + 8 * rank + 4 * row + 2, 0);
    }
  }
}

}  // namespace

// clang-format off
const FixtureBlock fixture_blocks_a000_script[] = {
    {"object script table", FIXTURE_MAIN, 0xA025, nullptr, 20, fill_object_script_table},
    // The homing flyer: states 0 set-up by variant, 1 the update, 2 and 3
    // the release; the table of 0xA734 leads the point-placed object (see
    // 0xAE7E) through its search and on to hovering.
    {"flyer states", FIXTURE_MAIN, 0xA71E, "A726A9C5AF91AF91", 0, nullptr},
    {"flyer variants", FIXTURE_MAIN, 0xA72E, "A740A773A796", 0, nullptr},
    {"placed object: search, then hover", FIXTURE_MAIN, 0xA73C, "AD48AE86", 0, nullptr},
    // Pass animations by turn mode: without the shot, with it.
    {"flyer pass scripts", FIXTURE_MAIN, 0xA829, "A893A8A7A861A861" "A8BBA8ADA899A899", 0, nullptr},
    {"flyer scripts", FIXTURE_MAIN, 0xA839, nullptr, 0xA8ED - 0xA839, fill_flyer_scripts},
    {"flyer velocity tables", FIXTURE_MAIN, 0xA8ED, nullptr, 0xA9C5 - 0xA8ED, fill_flyer_velocities},
    {"flyer sub-states", FIXTURE_MAIN, 0xA9E1, "A9E9AA49AAC0AB4D", 0, nullptr},
    {"flyer emergence steps", FIXTURE_MAIN, 0xA9F1, "A9F5A9FF", 0, nullptr},
    // Turn modes 0 and 1 step the direction up and down; 2 and 3 keep it.
    {"flyer steering", FIXTURE_MAIN, 0xAA41, "AB6EAB83AC87AC87", 0, nullptr},
    {"flyer pass steps", FIXTURE_MAIN, 0xAA51, "AA59AA87AA9FAAAD", 0, nullptr},
    {"flyer turn steps", FIXTURE_MAIN, 0xAAC8, "AAD0AB06AB21AB36", 0, nullptr},
    {"flyer exit steps", FIXTURE_MAIN, 0xAB55, "AB59AA38", 0, nullptr},
    {"flyer exit directions", FIXTURE_MAIN, 0xAB6A, "04040404", 0, nullptr},
    {"flyer first-leg timer bases", FIXTURE_MAIN, 0xABB9, "30282018", 0, nullptr},
    {"flyer emergence shot selectors", FIXTURE_MAIN, 0xABBD, "00010001000100010001000100010001", 0, nullptr},
    {"flyer aim records", FIXTURE_MAIN, 0xAC26, nullptr, 0xAC52 - 0xAC26, fill_aim_records},
    // Level with the player: straight toward it, no steering.
    {"flyer aim records level", FIXTURE_MAIN, 0xAC52, "020000" "020808", 0, nullptr},
    // The point-placed object: at release the record is freed; its search.
    {"placed object releases", FIXTURE_MAIN, 0xAD21, "AD38AD27AD30", 0, nullptr},
    {"placed object steps", FIXTURE_MAIN, 0xAD50, "AD54AD8C", 0, nullptr},
    {"point list table", FIXTURE_MAIN, 0xADF3, nullptr, 20, fill_point_list_table},
    {"object scripts and point lists", FIXTURE_MAIN, 0xAE07, nullptr, 0xAE76 - 0xAE07, fill_scripts_and_points},
    // Slot 13's objects: state 0 searches for a point and sets up the hover
    // (through 0xA734), 1 hovers, 3 is released.
    {"hovering states", FIXTURE_MAIN, 0xAE7E, "A734AEF1AF91AD1B", 0, nullptr},
    {"hovering sequences", FIXTURE_MAIN, 0xAEB1, nullptr, 20, fill_hovering_sequences},
    {"hovering velocity tables", FIXTURE_MAIN, 0xAEC9, nullptr, 40, fill_hovering_velocities},
    {"hovering wave routines", FIXTURE_MAIN, 0xAF03, "AF09AF2DAF75", 0, nullptr},
    {"hovering releases", FIXTURE_MAIN, 0xAF97, "AFAEAF9DAFA6", 0, nullptr},

    // Bank 2: slot 12's pattern (three flyers rising from the view's bottom,
    // one of each variant) and slot 13's (one object, placed by its lists).
    {"slots 12 and 13 pattern tables", FIXTURE_BANK2, 0x5900, "59105940", 0, nullptr},
    {"slot 12 pattern", FIXTURE_BANK2, 0x5910,
     "03" "00C000200220" "004000200020" "008000200120", 0, nullptr},
    {"slot 13 pattern", FIXTURE_BANK2, 0x5940, "01" "008000800040", 0, nullptr},
};
// clang-format on
const size_t fixture_block_count_a000_script = sizeof fixture_blocks_a000_script / sizeof fixture_blocks_a000_script[0];
