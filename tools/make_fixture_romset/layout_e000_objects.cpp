// The fixture's tables for the object routines of 0xE001-0xE897: the state and
// step tables that stand between the routines (each names the handlers in the
// order the routines are written for), the pool_b kinds' tables, path scripts
// and velocities, the item tables and the animation sequences of bank 4, and
// the sprite frames around the bytes at 0xE864 that are also instructions.
#include "tools/make_fixture_romset/fixture.h"

namespace {

// Animation sequences of 3-byte entries {code, attributes, hold}; the last
// entry's hold has bit 7 set and a link word back to the start follows.
// `entries` entries from `code`, 6 frames each.
void fill_sequence(uint8_t* out, uint32_t length, uint32_t address, uint8_t code) {
  uint32_t entries = (length - 2) / 3;
  for (uint32_t k = 0; k < entries; k++) {
    out[3 * k] = static_cast<uint8_t>(code + k);
    out[3 * k + 1] = 0x00;
    out[3 * k + 2] = static_cast<uint8_t>(k + 1 == entries ? 0x86 : 0x06);
  }
  out[3 * entries] = static_cast<uint8_t>(address >> 8);
  out[3 * entries + 1] = static_cast<uint8_t>(address);
}
void fill_sequence_5c54(uint8_t* out, uint32_t length) { fill_sequence(out, length, 0x5C54, 0x40); }
void fill_sequence_5c7a(uint8_t* out, uint32_t length) { fill_sequence(out, length, 0x5C7A, 0x48); }
void fill_sequence_5ca0(uint8_t* out, uint32_t length) { fill_sequence(out, length, 0x5CA0, 0x50); }
void fill_sequence_5cde(uint8_t* out, uint32_t length) { fill_sequence(out, length, 0x5CDE, 0x58); }
void fill_sequence_5d43(uint8_t* out, uint32_t length) { fill_sequence(out, length, 0x5D43, 0x60); }
void fill_sequence_5d49(uint8_t* out, uint32_t length) { fill_sequence(out, length, 0x5D49, 0x68); }

// Item kinds 0-19: how each is collected (0 restores, 1-5 are weapons, 6-12 go
// by area, 13-19 by kind), its appearance after settling (its own sequence at
// 0x5B20, type 1) and whether it shows 0xE5B3 while riding (odd kinds).
constexpr uint32_t ITEM_KINDS = 20;
void fill_item_collectors(uint8_t* out, uint32_t) {
  for (uint32_t kind = 0; kind < ITEM_KINDS; kind++) {
    uint32_t routine = kind == 0 ? 0xE6E6 : kind <= 5 ? 0xE6FA : kind <= 12 ? 0xE70A : 0xE731;
    out[2 * kind] = static_cast<uint8_t>(routine >> 8);
    out[2 * kind + 1] = static_cast<uint8_t>(routine);
  }
}
void fill_item_appearances(uint8_t* out, uint32_t) {
  for (uint32_t kind = 0; kind < ITEM_KINDS; kind++) {
    out[3 * kind] = 0x5B;
    out[3 * kind + 1] = 0x20;
    out[3 * kind + 2] = 1;
  }
}
void fill_item_rides_shown(uint8_t* out, uint32_t) {
  for (uint32_t kind = 0; kind < ITEM_KINDS; kind++) out[kind] = static_cast<uint8_t>(kind & 1);
}
void fill_item_sequence(uint8_t* out, uint32_t length) { fill_sequence(out, length, 0x5B20, 0x70); }

// The sprite frames from 0xE860 (4 bytes each) other than the instruction
// bytes 0xE864-0xE870.
void fill_frames_e871(uint8_t* out, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) out[i] = static_cast<uint8_t>(0x78 + i);
}

}  // namespace

// clang-format off
const FixtureBlock fixture_blocks_e000_objects[] = {
    // The pool_a shooter: sub-state pairs, the three variants' steps, byte 1
    // of the frame copy, the animation entries, the wreck's sub-states (the
    // third unused one the RTS of show_pool_a_wreck).
    {"shooter sub-state pairs", FIXTURE_MAIN, 0xE012, "0100010001000100", 0, nullptr},
    {"low-firing steps", FIXTURE_MAIN, 0xE022, "E02CE033E061E070E093", 0, nullptr},
    {"frame copy byte 1", FIXTURE_MAIN, 0xE05C, "2122232425", 0, nullptr},
    {"shooter animation", FIXTURE_MAIN, 0xE0BC,
     "304142" "314344" "324546" "334748" "34494A" "354B4C" "364D4E" "374F50", 0, nullptr},
    {"high-firing steps", FIXTURE_MAIN, 0xE132, "E02CE033E13CE14BE093", 0, nullptr},
    {"double-firing steps", FIXTURE_MAIN, 0xE179, "E02CE033E183E198E093", 0, nullptr},
    {"wreck sub-states", FIXTURE_MAIN, 0xE1C9, "E1CFE1DCE1F0", 0, nullptr},
    // pool_b: states, sub-states of state 1, and the kinds' routines: 0 a
    // touch item, 1 and 5 a platform on its path, 2 the solid block, 3 the
    // platform that moves once stood on, 4 by variant.
    {"pool_b states", FIXTURE_MAIN, 0xE265, "E26DE2A8E536E54F", 0, nullptr},
    {"pool_b running sub-states", FIXTURE_MAIN, 0xE2AE, "E2B4E2CAE2D2", 0, nullptr},
    {"pool_b kind routines", FIXTURE_MAIN, 0xE2E4, "E2F0E3CAE453E3F1E3E5E3CA", 0, nullptr},
    {"touch item steps", FIXTURE_MAIN, 0xE2F8, "E2FCE307", 0, nullptr},
    {"touch actions", FIXTURE_MAIN, 0xE342, "E34AE36DE390E390", 0, nullptr},
    {"collected displays", FIXTURE_MAIN, 0xE3C2, "E8780800" "E87C0800", 0, nullptr},
    {"variant routines", FIXTURE_MAIN, 0xE3ED, "E34AE36D", 0, nullptr},
    {"stood-on steps", FIXTURE_MAIN, 0xE3F9, "E3FDE408", 0, nullptr},
    {"solid block steps", FIXTURE_MAIN, 0xE45B, "E45FE464", 0, nullptr},
    {"solid block's unused byte", FIXTURE_MAIN, 0xE480, "12", 0, nullptr},
    {"pool_b removal sub-states", FIXTURE_MAIN, 0xE53C, "E540E546", 0, nullptr},
    // The item records.
    {"item states", FIXTURE_MAIN, 0xE583, "E58BE5B8E76AE783", 0, nullptr},
    {"riding frame", FIXTURE_MAIN, 0xE5B3, "2000" "88E5B3", 0, nullptr},
    {"item sub-states", FIXTURE_MAIN, 0xE5C6, "E5CEE624E678E6AB", 0, nullptr},
    {"riding steps", FIXTURE_MAIN, 0xE5F0, "E5F4E613", 0, nullptr},
    {"falling steps", FIXTURE_MAIN, 0xE62C, "E630E63F", 0, nullptr},
    {"settling steps", FIXTURE_MAIN, 0xE680, "E684E68A", 0, nullptr},
    {"items by kind", FIXTURE_MAIN, 0xE74E,
     "E8800800" "E8900800" "E8940800" "E8780800" "E87C0800" "E8800800" "E8900800", 0, nullptr},
    {"collected item sub-states", FIXTURE_MAIN, 0xE770, "E774E77A", 0, nullptr},
    // Animation steps.
    {"side animation steps", FIXTURE_MAIN, 0xE7AB, "E7AFE7FD", 0, nullptr},
    {"long animation steps", FIXTURE_MAIN, 0xE7D6, "E7DAE7FD", 0, nullptr},
    {"animation count steps", FIXTURE_MAIN, 0xE7F7, "E7AFE7FDE7EE", 0, nullptr},
    {"two-sequence steps", FIXTURE_MAIN, 0xE820, "E826E83BE855", 0, nullptr},
    {"frame 0xE860", FIXTURE_MAIN, 0xE860, "70007000", 0, nullptr},
    {"frames 0xE871-0xE897", FIXTURE_MAIN, 0xE871, nullptr, 0xE898 - 0xE871, fill_frames_e871},
    // Bank 4: pool_b kinds 0-5 all type 1, one animation, one velocity table
    // {dx, dy} (right, left, down, up at 1 pixel a frame) and one path for
    // every variant: 32 frames right, 32 left, again.
    {"pool_b kind types", FIXTURE_BANK4, 0x5821, "010101010101", 0, nullptr},
    {"pool_b kind animations", FIXTURE_BANK4, 0x5827, "583358335833583358335833", 0, nullptr},
    {"pool_b animation lists", FIXTURE_BANK4, 0x5833, "5850585058505850", 0, nullptr},
    {"pool_b animation", FIXTURE_BANK4, 0x5850, "1000" "845850", 0, nullptr},
    {"pool_b kind velocities", FIXTURE_BANK4, 0x589A, "58A658A658A658A658A658A6", 0, nullptr},
    {"pool_b velocity lists", FIXTURE_BANK4, 0x58A6, "58B058B058B058B0", 0, nullptr},
    {"pool_b velocities", FIXTURE_BANK4, 0x58B0, "01000000" "FF000000" "0000FF00" "00000100", 0, nullptr},
    {"pool_b kind paths", FIXTURE_BANK4, 0x5970, "597C597C597C597C597C597C", 0, nullptr},
    {"pool_b path lists", FIXTURE_BANK4, 0x597C, "5990599059905990", 0, nullptr},
    {"pool_b path", FIXTURE_BANK4, 0x5990, "0020" "01A0" "5990", 0, nullptr},
    // Items: 16 pixels above the carrier of any kind.
    {"item offsets", FIXTURE_BANK4, 0x5A9C, nullptr, 32, [](uint8_t* out, uint32_t length) {
       for (uint32_t i = 0; i < length; i += 2) { out[i] = 0x00; out[i + 1] = 0x10; }
     }},
    {"item rides shown", FIXTURE_BANK4, 0x5ABC, nullptr, ITEM_KINDS, fill_item_rides_shown},
    {"item appearances", FIXTURE_BANK4, 0x5AD0, nullptr, 3 * ITEM_KINDS, fill_item_appearances},
    {"item sequence", FIXTURE_BANK4, 0x5B20, nullptr, 8, fill_item_sequence},
    {"item collectors", FIXTURE_BANK4, 0x5C20, nullptr, 2 * ITEM_KINDS, fill_item_collectors},
    {"items by area", FIXTURE_BANK4, 0x5C48, "E8780800" "E87C0800" "E8800800", 0, nullptr},
    {"sequence 0x5C54", FIXTURE_BANK4, 0x5C54, nullptr, 0x5C7A - 0x5C54, fill_sequence_5c54},
    {"sequence 0x5C7A", FIXTURE_BANK4, 0x5C7A, nullptr, 0x5CA0 - 0x5C7A, fill_sequence_5c7a},
    {"sequence 0x5CA0", FIXTURE_BANK4, 0x5CA0, nullptr, 0x5CDE - 0x5CA0, fill_sequence_5ca0},
    {"sequence 0x5CDE", FIXTURE_BANK4, 0x5CDE, nullptr, 26, fill_sequence_5cde},
    {"sequence 0x5D43", FIXTURE_BANK4, 0x5D43, nullptr, 5, fill_sequence_5d43},
    {"sequence 0x5D49", FIXTURE_BANK4, 0x5D49, nullptr, 26, fill_sequence_5d49},
};
// clang-format on
const size_t fixture_block_count_e000_objects = sizeof fixture_blocks_e000_objects / sizeof fixture_blocks_e000_objects[0];
