// The fixture's tables for the object helpers and the per-frame loops of
// 0x8000-0x9FFF: the tile property tables of the background probes, pool_a's
// handler tables, the per-type tables and the player's state tables.
#include "tools/make_fixture_romset/fixture.h"

namespace {

// Tile property tables (bank 4, 256 bytes each, indexed by the tile code as a
// signed byte from 0x448E, 0x458E, 0x468E). A code holds ground when its bit 4
// is set, a wall on the right when bit 5 is, on the left when bit 6 is; the
// property is the code's low nibble for codes 0x00-0x7F and 15 minus it for
// 0x80-0xFF, so that a reading by an unsigned index finds another value.
uint8_t tile_property(uint32_t table, uint32_t code) {
  if (!(code & (0x10u << table))) return 0;
  return static_cast<uint8_t>(code < 0x80 ? code & 0x0F : 15 - (code & 0x0F));
}
void fill_tile_properties(uint8_t* out, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) {
    uint32_t table = i / 256, at = i % 256;
    out[i] = tile_property(table, (at + 0x80) & 0xFF);  // 0x440E holds code 0x80
  }
}

// The type-change table: eleven words by old type naming rows of y adjustments
// by new type, the rows overlapping in one ramp so that the adjustment is
// 2 x (new type - old type); the rest is 0.
void fill_type_change_rows(uint8_t* out, uint32_t length) {
  constexpr uint32_t TABLE = 0x8D38, RAMP = TABLE + 22;
  for (uint32_t type = 0; type < 11; type++) {
    uint32_t row = RAMP + 10 - type;
    out[2 * type] = static_cast<uint8_t>(row >> 8);
    out[2 * type + 1] = static_cast<uint8_t>(row);
  }
  for (uint32_t k = 0; k < 21; k++) out[22 + k] = static_cast<uint8_t>(2 * (static_cast<int>(k) - 10));
  for (uint32_t i = 22 + 21; i < length; i++) out[i] = 0;
}

// Aiming: direction codes of a 16-step compass (0 right, 4 up, 8 left, 12 down);
// the class gives the angle a from level (0 level, 1 shallow, 2 diagonal,
// 3 rising, 4 steep), the quadrant turns it: a, 8 - a, 16 - a, 8 + a.
void fill_aim_tables(uint8_t* out, uint32_t length) {
  static const uint8_t angle_by_table[5] = {1, 0, 3, 4, 2};  // 0x8EAF, 0x8EB3, 0x8EB7, 0x8EBB, 0x8EBF
  for (uint32_t t = 0; t < length / 4; t++) {
    uint32_t a = angle_by_table[t];
    out[4 * t + 0] = static_cast<uint8_t>(a);
    out[4 * t + 1] = static_cast<uint8_t>(8 - a);
    out[4 * t + 2] = static_cast<uint8_t>((16 - a) & 15);
    out[4 * t + 3] = static_cast<uint8_t>(8 + a);
  }
}

}  // namespace

// clang-format off
const FixtureBlock fixture_blocks_8000_objects[] = {
    {"tile property tables", FIXTURE_BANK4, 0x440E, nullptr, 3 * 256, fill_tile_properties},
    // pool_a's frame-parity and kind handlers: the thrown weapons are checked
    // against every object on even frames; kind 0 (slot 0's spawns) is the
    // swooping flyer as kind 23 is, kind 1 the blinking shooter, kind 2 the
    // hopping object; kinds without a family of their own name the RTS of
    // change_object_type.
    {"pool_a parity handlers", FIXTURE_BANK4, 0x470E, "EEA68D37", 0, nullptr},
    // One word a kind, kinds 0-15 (a spawn slot's objects take the slot's
    // number as their kind).
    {"pool_a kind handlers", FIXTURE_BANK4, 0x4712,
     /* kind 0 */ "B4C8"
     /* kind 1 */ "C256"
     /* kind 2 */ "CB2F"
     /* kind 3 */ "C39D"
     /* kind 4 */ "CE20"
     /* kind 5 */ "D221"
     /* kind 6 */ "DA21"
     /* kind 7 */ "8D37"
     /* kind 8 */ "D45C"
     /* kind 9 */ "DDF8"
     /* kind 10 */ "9F41"
     /* kind 11 */ "A2C4"
     /* kind 12 */ "A716"
     /* kind 13 */ "AE76"
     /* kind 14 */ "AFC0"
     /* kind 15 */ "BD4F",
     0, nullptr},
    // Per type 0-10: the step to the second ground cell (one column right for
    // the player, type 3; two rows down for the others) and an unread word; the
    // probe point's offsets (the player's 8 left of its x, at its y).
    {"second_cell_steps", FIXTURE_MAIN, 0x8BDD,
     "00010000" "00010000" "00010000" "00100000" "00010000" "00010000" "00010000" "00010000"
     "00010000" "00010000" "00010000", 0, nullptr},
    {"probe_points", FIXTURE_MAIN, 0x8C09,
     "00000000" "00000000" "00000000" "00080000" "00000000" "00000000" "00000000" "00000000"
     "00000000" "00000000" "00000000", 0, nullptr},
    {"type_change_rows", FIXTURE_MAIN, 0x8D38, nullptr, 0x8DC5 - 0x8D38, fill_type_change_rows},
    {"aim tables", FIXTURE_MAIN, 0x8EAF, nullptr, 20, fill_aim_tables},
    // The player's states: set-up, on foot, the jump, the hit, the special
    // state on the ground and in the air.
    {"player_state_table", FIXTURE_MAIN, 0x8F2A, "8F368FD393CA995F930E937D", 0, nullptr},
    {"throw phases", FIXTURE_MAIN, 0x8F98, "8F9C8FBF", 0, nullptr},
    // On foot: the ground, the fall.
    {"on-foot handlers", FIXTURE_MAIN, 0x8FDB, "8FDF9055", 0, nullptr},
    // Platforms: kinds 1 and 3 carry the player; boxes {x offset, x span,
    // y offset, y span} of kinds 1-7, 32 to 64 pixels wide.
    {"platform_carries", FIXTURE_MAIN, 0x9EB2, "000100010000", 0, nullptr},
    {"platform_boxes", FIXTURE_MAIN, 0x9EB8,
     "10200810" "18300810" "20400C10" "10200410" "18300410" "20400410" "10200810", 0, nullptr},
};
// clang-format on
const size_t fixture_block_count_8000_objects =
    sizeof fixture_blocks_8000_objects / sizeof fixture_blocks_8000_objects[0];
