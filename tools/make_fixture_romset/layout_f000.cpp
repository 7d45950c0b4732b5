// The fixture's tables of the fixed ROM 0xF000-0xFE6C: the collision boxes
// and hit counts of the hit checks, and the pool_c objects' state and kind
// tables, animations and velocities. Boxes are plain rectangles around an
// object's position; every pool_c kind starts, moves and animates, and a hit
// object leaves the next frame.
#include <cstring>

#include "tools/make_fixture_romset/fixture.h"

namespace {

// A HitBox: x offset, x extent, y offset, y extent, big-endian words. The axis
// test passes for a difference from -offset to extent - offset.
void put_box(uint8_t* out, uint16_t x_offset, uint16_t x_extent, uint16_t y_offset, uint16_t y_extent) {
  const uint16_t words[4] = {x_offset, x_extent, y_offset, y_extent};
  for (int i = 0; i < 4; i++) {
    out[2 * i] = static_cast<uint8_t>(words[i] >> 8);
    out[2 * i + 1] = static_cast<uint8_t>(words[i]);
  }
}
void put_word(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value >> 8);
  out[1] = static_cast<uint8_t>(value);
}

// pool_a_hit_boxes (0xF0B4): every type names one list at 0xF0CA of 19
// standing boxes (the object within 12 pixels across, 32 below to 16 above
// the player); the crouching list 0x98 further holds lower boxes (32 below to
// level with the player).
constexpr uint32_t POOL_A_LISTS = 0xF0CA;
void fill_pool_a_boxes(uint8_t* out, uint32_t length) {
  std::memset(out, 0, length);
  for (uint32_t type = 0; type < 11; type++) put_word(out + 2 * type, POOL_A_LISTS);
  const uint32_t first = POOL_A_LISTS - 0xF0B4;
  for (uint32_t at = first; at + 8 <= length; at += 8)
    put_box(out + at, 12, 24, 32, at < first + 0x98 ? 48 : 32);
}

// weapon_hit_counts (0xF3AE), 5 rows of 12 kinds: kind 2 takes no hits from
// any weapon, the others 1 to 3 by weapon and kind.
void fill_weapon_hit_counts(uint8_t* out, uint32_t) {
  for (uint32_t weapon = 0; weapon < 5; weapon++)
    for (uint32_t kind = 0; kind < 12; kind++)
      out[12 * weapon + kind] = static_cast<uint8_t>(kind == 2 ? 0 : 1 + (kind + weapon) % 3);
}

// weapon_box_lists (0xF3EA): five words naming one list of 12 boxes after
// them, 16 pixels each way.
constexpr uint32_t WEAPON_BOXES = 0xF3F4;
void fill_weapon_boxes(uint8_t* out, uint32_t) {
  for (uint32_t weapon = 0; weapon < 5; weapon++) put_word(out + 2 * weapon, WEAPON_BOXES);
  for (uint32_t kind = 0; kind < 12; kind++) put_box(out + 10 + 8 * kind, 16, 32, 16, 32);
}

// pool_c_player_boxes (0xF4FE): 16 standing boxes (8 pixels across, 24 below
// to 16 above the player), then 16 crouching ones (24 below to level).
void fill_pool_c_player_boxes(uint8_t* out, uint32_t) {
  for (uint32_t kind = 0; kind < 32; kind++) put_box(out + 8 * kind, 8, 16, 24, kind < 16 ? 40 : 24);
}

// pool_b_hit_boxes (0xF67E): 16 pixels each way for every kind.
void fill_pool_b_boxes(uint8_t* out, uint32_t) {
  for (uint32_t kind = 0; kind < 8; kind++) put_box(out + 8 * kind, 16, 32, 16, 32);
}

// pool_c_animation_tables (0xFCA9) and what they name: the kinds started by
// direction name a table of 16 direction words that all name one two-frame
// sequence; the kinds with a fixed sequence name another sequence itself.
// A frame is {code, attributes, frames shown}; bit 7 of the count ends the
// sequence and the word after it names its start.
constexpr uint16_t DIRECTION_TABLE = 0xFCC1, SEQUENCE_A = 0xFCE1, SEQUENCE_B = 0xFCE9;
// The start routine of each kind, as the kind table 0xFBEC names it.
constexpr uint16_t POOL_C_STARTS[12] = {0xFC04, 0xFC04, 0xFC28, 0xFC11, 0xFC21, 0xFC04,
                                        0xFC11, 0xFC91, 0xFC73, 0xFC04, 0xFC04, 0xFC89};
void fill_pool_c_starts(uint8_t* out, uint32_t) {
  for (uint32_t kind = 0; kind < 12; kind++) put_word(out + 2 * kind, POOL_C_STARTS[kind]);
}
void fill_pool_c_animations(uint8_t* out, uint32_t length) {
  std::memset(out, 0, length);
  for (uint32_t kind = 0; kind < 12; kind++) {
    const uint16_t start = POOL_C_STARTS[kind];
    const bool fixed = start == 0xFC11 || start == 0xFC21 || start == 0xFC91;
    put_word(out + 2 * kind, fixed ? SEQUENCE_B : DIRECTION_TABLE);
  }
  for (uint32_t d = 0; d < 16; d++) put_word(out + (DIRECTION_TABLE - 0xFCA9) + 2 * d, SEQUENCE_A);
  const uint8_t sequence_a[] = {0x10, 0x00, 0x08, 0x11, 0x00, 0x88, SEQUENCE_A >> 8, SEQUENCE_A & 0xFF};
  const uint8_t sequence_b[] = {0x12, 0x10, 0x06, 0x13, 0x10, 0x86, SEQUENCE_B >> 8, SEQUENCE_B & 0xFF};
  std::memcpy(out + (SEQUENCE_A - 0xFCA9), sequence_a, sizeof sequence_a);
  std::memcpy(out + (SEQUENCE_B - 0xFCA9), sequence_b, sizeof sequence_b);
}

// pool_c_velocity_tables (bank 4 0x5F11): every kind but 0, 8 and 9 names one
// table of 16 directions {dx, dy} (8.8 pixels a frame, two pixels on a circle
// from the right counter-clockwise); kinds 0 and 9, the shots of the area
// targets and of the chain, one of four pixels, so that they leave the view
// sooner (each live shot probes or moves in the frame interrupt); kind 8 names
// a list of four such tables, one a variant, moving one to four pixels a frame.
constexpr uint16_t VELOCITIES = 0x5F29, VARIANT_LIST = 0x5F69, VARIANT_TABLES = 0x5F71, FAST_VELOCITIES = 0x5FB1;
// 256 x cos(22.5 degrees x d) for d = 0-15.
constexpr int16_t COSINE_16[16] = {256, 237, 181, 98, 0, -98, -181, -237, -256, -237, -181, -98, 0, 98, 181, 237};
void put_velocity_table(uint8_t* out, int speed) {
  for (int d = 0; d < 16; d++) {
    put_word(out + 4 * d, static_cast<uint16_t>(speed * COSINE_16[d]));
    put_word(out + 4 * d + 2, static_cast<uint16_t>(speed * COSINE_16[(d + 12) % 16]));
  }
}
void fill_pool_c_velocities(uint8_t* out, uint32_t) {
  for (uint32_t kind = 0; kind < 12; kind++)
    put_word(out + 2 * kind, kind == 8 ? VARIANT_LIST : kind == 0 || kind == 9 ? FAST_VELOCITIES : VELOCITIES);
  put_velocity_table(out + (VELOCITIES - 0x5F11), 2);
  for (int variant = 0; variant < 4; variant++) put_word(out + (VARIANT_LIST - 0x5F11) + 2 * variant, VARIANT_TABLES);
  put_velocity_table(out + (VARIANT_TABLES - 0x5F11), 1);
  put_velocity_table(out + (FAST_VELOCITIES - 0x5F11), 4);
}

}  // namespace

// clang-format off
const FixtureBlock fixture_blocks_f000[] = {
    {"pool_a_hit_boxes and their lists", FIXTURE_MAIN, 0xF0B4, nullptr, 0xF32A - 0xF0B4, fill_pool_a_boxes},
    {"weapon_hit_counts", FIXTURE_MAIN, 0xF3AE, nullptr, 60, fill_weapon_hit_counts},
    {"weapon_box_lists and their list", FIXTURE_MAIN, 0xF3EA, nullptr, 10 + 12 * 8, fill_weapon_boxes},
    {"pool_c_player_boxes", FIXTURE_MAIN, 0xF4FE, nullptr, 256, fill_pool_c_player_boxes},
    // Weapons pass pool_b kind 2 by (kind 5 reads the first byte of kind 0's box: 0).
    {"pool_b weapon kinds", FIXTURE_MAIN, 0xF679, "0101000101", 0, nullptr},
    {"pool_b_hit_boxes", FIXTURE_MAIN, 0xF67E, nullptr, 64, fill_pool_b_boxes},
    // States: 0 the kind's start, 1 the kind's movement, 2 (hit) on to 3, 3 removal.
    {"pool_c_state_handlers", FIXTURE_MAIN, 0xFBDC, "FBE4FDDFFE26FE29", 0, nullptr},
    {"pool_c_kind_table_fbec: starts", FIXTURE_MAIN, 0xFBEC, nullptr, 24, fill_pool_c_starts},
    {"pool_c_animation_tables and sequences", FIXTURE_MAIN, 0xFCA9, nullptr, 0xFCF1 - 0xFCA9, fill_pool_c_animations},
    // Movement: even kinds move and animate, odd kinds move until they meet the background.
    {"pool_c_kind_table_fde7: movement", FIXTURE_MAIN, 0xFDE7,
     "FE1AFDFFFE1AFDFFFE1AFDFFFE1AFDFFFE1AFDFFFE1AFDFF", 0, nullptr},
    {"pool_c_velocity_tables", FIXTURE_BANK4, 0x5F11, nullptr, 0x5FF1 - 0x5F11, fill_pool_c_velocities},
};
// clang-format on
const size_t fixture_block_count_f000 = sizeof fixture_blocks_f000 / sizeof fixture_blocks_f000[0];
