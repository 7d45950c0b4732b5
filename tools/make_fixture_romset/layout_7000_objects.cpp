// The fixture's tables of region 0x7000's object side: the animation lengths
// and on-screen boxes by type, the sprite offsets and writers, the area clear's
// drop object and area-end texts, and the view's speed entries. Contents of our
// own; words no text gives point at an RTS (0x73CF, 0xF782).
#include "tools/make_fixture_romset/fixture.h"

namespace {

// Every type's animation entries are 3 bytes: {code, attributes, hold byte}.
constexpr uint32_t TYPE_COUNT = 11;

// on_screen_box_table: {x offset, width, y offset, height} by type: the
// 256 x 224 view with a 16-pixel margin, each type one pixel taller and lower
// than the one before, so that a wrong index shows.
void fill_on_screen_boxes(uint8_t* out, uint32_t) {
  for (uint32_t t = 0; t < TYPE_COUNT; t++) {
    const uint16_t words[4] = {0x0010, 0x0120, static_cast<uint16_t>(0x0010 + t), static_cast<uint16_t>(0x0100 + t)};
    for (uint32_t k = 0; k < 4; k++) {
      out[8 * t + 2 * k] = static_cast<uint8_t>(words[k] >> 8);
      out[8 * t + 2 * k + 1] = static_cast<uint8_t>(words[k]);
    }
  }
}

// Sprite offsets by type: x = 2t - 8 (signed), y = 16 + t.
void fill_sprite_offsets(uint8_t* out, uint32_t) {
  for (uint32_t t = 0; t < TYPE_COUNT; t++) {
    out[2 * t] = static_cast<uint8_t>(2 * t - 8);
    out[2 * t + 1] = static_cast<uint8_t>(16 + t);
  }
}

// Sprite writers: type t the t-th writer in address order (1x1, 1x2, 2x1,
// 2x2, 3x3, 3x1, 4x4, 4x1, 1x3, 3x2, 1x4).
void fill_sprite_writers(uint8_t* out, uint32_t) {
  constexpr uint16_t WRITERS[] = {0xF7EC, 0xF806, 0xF82E, 0xF85D, 0xF8A1, 0xF936, 0xF97A, 0xFA7D, 0xFAD7, 0xFB09, 0xFB76};
  static_assert(sizeof WRITERS / sizeof WRITERS[0] == TYPE_COUNT);
  for (uint32_t t = 0; t < TYPE_COUNT; t++) {
    const uint16_t writer = WRITERS[t];
    out[2 * t] = static_cast<uint8_t>(writer >> 8);
    out[2 * t + 1] = static_cast<uint8_t>(writer);
  }
}

}  // namespace

// clang-format off
const FixtureBlock fixture_blocks_7000_objects[] = {
    // The walk-off's pose: one entry that links to itself.
    {"walk-off pose", FIXTURE_MAIN, 0x7374, "300080" "7374", 0, nullptr},
    // The area clear's fourth level: its sixth step and the drop object's
    // landed state do nothing.
    {"area clear level-4 steps, word 5", FIXTURE_MAIN, 0x73BF, "73CF", 0, nullptr},
    {"drop object states, word 3", FIXTURE_MAIN, 0x73E8, "73CF", 0, nullptr},
    // The drop object: start y by area (0xC0 up in the area's own block row,
    // so that it falls onto that row's floor), a held chain of four entries
    // and a falling chain of three, both looping; the fall step (2 pixels
    // down).
    {"drop object start y", FIXTURE_MAIN, 0x7416, "00C001C002C003C004C005C0", 0, nullptr},
    {"drop object held chain", FIXTURE_MAIN, 0x7422, "200003" "210003" "220003" "230083" "7422", 0, nullptr},
    {"drop object falling chain", FIXTURE_MAIN, 0x7430, "240101" "250101" "260181" "7430", 0, nullptr},
    {"drop object fall step", FIXTURE_MAIN, 0x7479, "FE00", 0, nullptr},
    // The area-end texts: the block's cell + 4 by area, "AREA n" / "CLEAR",
    // the score command with the area as parameter, the two block halves and
    // area 0's colours.
    {"text block addresses", FIXTURE_MAIN, 0x7492, "215221722192" "21B221D221F2", 0, nullptr},
    {"area-end texts", FIXTURE_MAIN, 0x755A,
     "4152454131434C454152" "4152454132434C454152" "4152454133434C454152"
     "4152454134434C454152" "4152454135434C454152" "4152454136434C454152", 0, nullptr},
    {"area-end commands", FIXTURE_MAIN, 0x7596, "0C000C010C020C030C040C05", 0, nullptr},
    {"text block halves", FIXTURE_MAIN, 0x75A2, "75AB75B875C5", 0, nullptr},
    {"text block colours, area 0", FIXTURE_MAIN, 0x75A8, "000506", 0, nullptr},
    {"text block half data", FIXTURE_MAIN, 0x75AB,
     "01" "202020202020202020202020"
     "02" "808182838485868788898A8B"
     "03" "909192939495969798999A9B", 0, nullptr},
    // The view's vertical speed entries {up step, down step}: 1, 2 and 4 pixels.
    {"view speed entries", FIXTURE_MAIN, 0x7FAD, "0100FF00" "0200FE00" "0400FC00", 0, nullptr},
    // Per type: on-screen boxes, animation entry lengths.
    {"on_screen_box_table", FIXTURE_MAIN, 0x8CCA, nullptr, 8 * TYPE_COUNT, fill_on_screen_boxes},
    {"animation_entry_length_table", FIXTURE_MAIN, 0x8EC3, "0303030303030303030303", 0, nullptr},
    // Sprite offsets and writers by type.
    {"sprite offsets", FIXTURE_MAIN, 0xF7C0, nullptr, 2 * TYPE_COUNT, fill_sprite_offsets},
    {"sprite_writer_table", FIXTURE_MAIN, 0xF7D6, nullptr, 2 * TYPE_COUNT, fill_sprite_writers},
};
// clang-format on
const size_t fixture_block_count_7000_objects = sizeof fixture_blocks_7000_objects / sizeof fixture_blocks_7000_objects[0];
