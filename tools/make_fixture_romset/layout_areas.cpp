// The fixture's playable areas 0-6: areas 0-5 are the block map's rows 0-5
// (area k's view starting at column 0 of row k), area 6 the last four blocks
// of row 10 (columns 28-31), where the opening sends the figure that the final
// scene brings back (x 0x1FF3, y 0x0A4E). Every block of rows 0-10 is the same
// flat floor with the sky above it, so that the way from the start to the exit
// and the exit point beyond the right bound are all ground, and so that the
// pages the opening draws around its map positions (0x4000, then 0x415F; the
// main loop's command 6) give the player the floor that area 0's view then
// streams in. The area set-up's tables (view bounds, start and checkpoint
// entries, target counts, start objects, rank rows) and the spawn lists of the
// rows' cells lie here too.
//
// Geometry: a block is 256 x 256 world pixels, 8 x 8 metatiles (bottom row
// first), a metatile 2 x 2 tiles of 16 pixels. The floor is one row of tiles
// (code 0x1F: ground to the top of its cell, no wall) at y 0x30-0x3F of the
// block, so its surface is at y 0x3F; every other tile is empty (codes
// 0x00-0x0F, which hold no property).
//
// Each area's view stays on its own row (vertical bounds both the row), starts
// at the area's first block with the player at x 0x80 of it (or, after the
// opening, where the opening leaves him: x 0x5D, y 0x50 in area 0's first
// block), and may move right three blocks (area 0 four); the area clear's
// exit lies at the right bound less 48 and its exit point 37 right of the
// bound, both on the floor. The area's third block names list 6, the blinking
// shooters that are the area's targets; the area's other blocks name the
// area's own spawn list, so that over one game every object family comes on:
//   area 0: list 1 (thrower, patroller)
//   area 1: list 2 (riser, area target object, homing flyer)
//   area 2: list 3 (its targets, chain)
//   area 3: list 4 (patroller, riser, hovering object, facing shooter)
//   area 4: list 5 (carrier, wave)
//   area 5: list 0 (hopper, roaming shooter)
//   area 6: list 7 (swooping flyer, emerger); its start objects: the type
//           changer (kind 16) and the twin countdown (kind 17)
// Row 0 keeps, right of the area's blocks, the lists the attract demo's streams
// meet (list 1 + column / 4 below column 16, list 5 from there).
//
// Area 2 is the exception: an arena of one block (column 1 of row 2), its view
// bounds both that block, so the view never scrolls there, and its list
// brings its targets and the segment chain at the area's start. The program
// never removes the chain in areas 2 and 3, and the chain's nine records
// alone take a fifth of a frame in the frame interrupt: with the view
// scrolling a column in, a random player's weapons and the shots about, the
// interrupt ran past the frame and its blank (see the frame interrupt's check
// in areas_game_test.cpp).
// The exit test (the player right of the right bound less 48) holds at once
// in the arena; its exit point lies left of the start.
#include "tools/make_fixture_romset/fixture.h"

namespace {

constexpr uint32_t AREAS = 7;
constexpr uint32_t ARENA = 2;                // the area of one block, its view still
constexpr uint32_t ROWS = 11;               // the block map's rows 0-10
constexpr uint32_t AREA_BLOCK = 4;          // the block number of every block of the areas' rows
constexpr uint32_t METATILE_SET = 0x4100;   // bank 1
constexpr uint8_t GROUND_TOP = 0, GROUND_FILL = 1, SKY = 2;  // metatile numbers
constexpr uint32_t TARGETS_COLUMN = 2;      // the block column naming list 6
constexpr uint8_t TARGETS_LIST = 6;
constexpr uint8_t AREA_LISTS[AREAS] = {1, 2, 3, 4, 5, 0, 7};
constexpr uint32_t POOL_B_VARIANTS = 4;     // the pool_b kinds' path, animation and velocity lists' length

// Metatiles {codes of the left column bottom, top; right column bottom, top;
// their attributes}: the floor (its top tiles solid, code 0x1F; its bottom
// tiles and the metatile under it empty, code 0x00: the second probe cell two
// rows under a weapon thrown just over the floor finds no ground), and the sky.
void fill_metatiles(uint8_t* out, uint32_t length) {
  for (uint32_t m = 0; m < length / 8; m++)
    for (uint32_t cell = 0; cell < 4; cell++) {
      out[8 * m + cell] = static_cast<uint8_t>(m == GROUND_TOP ? (cell % 2 ? 0x1F : 0x00) : m == GROUND_FILL ? 0x00 : 0x08);
      out[8 * m + 4 + cell] = static_cast<uint8_t>(1 + m);
    }
}

// The areas' block (bank 0, 64 bytes, byte 8 x column + row from the bottom):
// the floor under the sky.
void fill_block_layout(uint8_t* out, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) {
    const uint32_t row = i % 8;
    out[i] = static_cast<uint8_t>(row == 0 ? GROUND_FILL : row == 1 ? GROUND_TOP : SKY);
  }
}

// The area whose cells a block-map row holds (rows 6-9: none).
uint32_t row_area(uint32_t row) { return row < 6 ? row : 6; }

// The block map's rows 0-10: the areas' block everywhere.
void fill_area_rows(uint8_t* out, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) out[i] = AREA_BLOCK;
}

// The spawn list a cell of rows 0-10 names (byte 3 of its settings).
uint8_t area_cell_list(uint32_t row, uint32_t column) {
  const uint32_t first = row == 10 ? 28 : 0;
  if (row > 5 && row < 10) return 0;
  if (column == first + TARGETS_COLUMN) return TARGETS_LIST;
  if (row == 0 && column >= 4) return static_cast<uint8_t>(column < 16 ? 1 + column / 4 : 5);
  return AREA_LISTS[row_area(row)];
}

// Block settings of rows 0-10 (bank 2 0x4300, 4 bytes a cell): no byte 0,
// the sprite palette's colours as the background palette, no sound, the list.
void fill_area_settings(uint8_t* out, uint32_t length) {
  for (uint32_t i = 0; i < length; i += 4) {
    const uint32_t cell = i / 4;
    out[i] = 0;
    out[i + 1] = 2;
    out[i + 2] = 0;
    out[i + 3] = area_cell_list(cell / 32, cell % 32);
  }
}


// Start objects by area (bank 2 0x4B00): four bytes an area naming its pool_a
// list and its pool_b list, then the lists {count, entries of {kind byte,
// parameter byte, x word, y word}} (a count of 0 would place 256). Area 6
// places the type changer and the twin countdown on its floor; the other
// areas two records of kind 7 (the arena of area 2 one), whose handler does
// nothing, at the top of the area's row, out of the player's reach. Area 0
// places four pool_b objects (a touch item in the start's view, a platform on
// its path, the solid block, a platform that moves once stood on), the others
// two of kinds 0 and 1 in their own row (area 2's far right of its arena,
// never in range). A pool_b object's parameter is its variant, which picks its path,
// animation and velocities from lists of four (layout_e000_objects.cpp): the
// areas take variants 0-3 in turn. A variant past the lists read the filler
// 0xFFFF as its path, which the platform then walked through RAM one word a
// move, up to the sprite copy's address, whose read in board mode halts the
// CPU to the end of the picture in the middle of the frame interrupt.
void fill_area_object_lists(uint8_t* out, uint32_t length) {
  uint32_t at = 4 * AREAS;
  auto entry = [&](uint32_t kind, uint32_t parameter, uint32_t x, uint32_t y) {
    const uint8_t bytes[6] = {static_cast<uint8_t>(kind), static_cast<uint8_t>(parameter), static_cast<uint8_t>(x >> 8),
                              static_cast<uint8_t>(x), static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(y)};
    for (uint8_t b : bytes) out[at++] = b;
  };
  for (uint32_t area = 0; area < AREAS; area++) {
    const uint32_t row_y = 0x100 * (area == 6 ? 10 : area), first_x = area == 6 ? 0x1C00 : 0;
    const uint32_t pool_a = 0x4B00 + at;
    out[4 * area] = static_cast<uint8_t>(pool_a >> 8);
    out[4 * area + 1] = static_cast<uint8_t>(pool_a);
    if (area == 6) {
      out[at++] = 2;
      entry(16, 0, first_x + 0x2C0, row_y + 0x40);
      entry(17, 0, first_x + 0x340, row_y + 0x40);
    } else {
      const bool arena = area == ARENA;
      out[at++] = arena ? 1 : 2;
      entry(7, 0, first_x + 0x100, row_y + 0xF0);
      if (!arena) entry(7, 1, first_x + 0x200, row_y + 0xF0);
    }
    const uint32_t pool_b = 0x4B00 + at;
    out[4 * area + 2] = static_cast<uint8_t>(pool_b >> 8);
    out[4 * area + 3] = static_cast<uint8_t>(pool_b);
    const uint32_t count = area == 0 ? 4 : 2;
    out[at++] = static_cast<uint8_t>(count);
    for (uint32_t n = 0; n < count; n++)
      entry(n, area % POOL_B_VARIANTS, first_x + 0x0100 * n + (area == 0 ? 0x80 : area == ARENA ? 0xC00 : 0x100 + 0x20 * area), row_y + 0x0080 + 0x10 * n);
  }
  while (at < length) out[at++] = 0;
}

// Rank parameters (bank 4 0x4240): seven words naming each area's four rows of
// 16 bytes, one byte a spawn slot (its allowance), the rows right after them
// (up to 0x440D, where the tile property tables begin). Area 0's row 0, the
// one the attract demo plays, allows slot i i objects at a time (slot 0 two):
// the demo's waves; its rows 1-3 allow r + 1 of every slot (slot 0 two), so
// the rows still differ. The other areas allow one object of a slot at a time
// in every row.
//
// An allowance bounds the live objects of its slot, and every live object adds
// to the frame interrupt's work: area 0 once allowed 16 r + i in row r, which
// let its two families fill all 40 records of pool_a at a rank of 0x10 or
// more, and the interrupt then took the whole frame and starved the main
// program.
void fill_area_rank_params(uint8_t* out, uint32_t length) {
  for (uint32_t area = 0; area < AREAS; area++) {
    uint32_t address = 0x4240 + 2 * AREAS + 64 * area;
    out[2 * area] = static_cast<uint8_t>(address >> 8);
    out[2 * area + 1] = static_cast<uint8_t>(address);
  }
  for (uint32_t i = 2 * AREAS; i < length; i++) {
    const uint32_t k = i - 2 * AREAS, area = k / 64, row = k / 16 % 4, slot = k % 16;
    out[i] = static_cast<uint8_t>(area != 0 ? 1 : slot == 0 ? 2 : row == 0 ? slot : row + 1);
  }
}

}  // namespace

// clang-format off
const FixtureBlock fixture_blocks_areas[] = {
    {"area metatiles", FIXTURE_BANK1, METATILE_SET, nullptr, 8 * (SKY + 1), fill_metatiles},
    {"area block layout", FIXTURE_BANK0, 0x4000 + 64 * AREA_BLOCK, nullptr, 64, fill_block_layout},
    {"area block's metatile set", FIXTURE_BANK2, 0x4200 + 2 * AREA_BLOCK, "4100", 0, nullptr},
    // From block column 0 of block row 0 the left column fetch steps past the
    // map (row 15's last block + 1): the block number it reads there is the
    // block-set table's first byte, 0x40; block 0x40 is the areas' block too.
    {"block 0x40 layout", FIXTURE_BANK0, 0x4000 + 64 * 0x40, nullptr, 64, fill_block_layout},
    {"block 0x40 metatile set", FIXTURE_BANK2, 0x4200 + 2 * 0x40, "4100", 0, nullptr},
    {"block map rows 0-10", FIXTURE_BANK2, 0x4000, nullptr, 32 * ROWS, fill_area_rows},
    {"block settings of rows 0-10", FIXTURE_BANK2, 0x4300, nullptr, 4 * 32 * ROWS, fill_area_settings},
    // Row 15, the row below area 0's (the map's rows wrap), is the areas'
    // block too, with list 0: so is what the column fetches read around area
    // 0's start block, whose left fetch from block column 0 steps into the
    // next row or past the map.
    {"block map row 15", FIXTURE_BANK2, 0x4000 + 15 * 32, nullptr, 32, fill_area_rows},
    {"block settings of row 15", FIXTURE_BANK2, 0x4300 + 4 * 15 * 32, nullptr, 4 * 32, fill_block_settings},
    // The area set-up: view bounds {left, right, top, bottom} (high bytes; area
    // 2 one block), the start and checkpoint entries {view cell + 0x4000, x, y},
    // and the targets (the three shooters of list 6, in area 2 of list 3).
    {"area_bounds_table", FIXTURE_MAIN, 0x6CAC,
     "00040300" "00030101" "01010202" "00030303" "00030404" "00030505" "1C1F0A0A", 0, nullptr},
    {"area_start_tables", FIXTURE_MAIN, 0x6CEA, "6CEE6D0A", 0, nullptr},
    {"area starts", FIXTURE_MAIN, 0x6CEE,
     "40008050" "40208050" "40418050" "40608050" "40808050" "40A08050" "415C8050", 0, nullptr},
    {"area checkpoints", FIXTURE_MAIN, 0x6D0A,
     "40018050" "40218050" "40418050" "40618050" "40818050" "40A18050" "415D8050", 0, nullptr},
    {"area_target_counts", FIXTURE_MAIN, 0x6ED1, "03030303030303", 0, nullptr},
    {"area_object_lists", FIXTURE_BANK2, 0x4B00, nullptr, 384, fill_area_object_lists},
    {"area_rank_param_table", FIXTURE_BANK4, 0x4240, nullptr, 2 * AREAS + AREAS * 64, fill_area_rank_params},
    // List 7, area 6's: the swooping flyer (slot 0, whose objects take kind 0)
    // and the emerger (slot 14).
    {"spawn list 7", FIXTURE_BANK2, 0x4FEE, "5030", 0, nullptr},
    {"list 7: slots 0 and 14", FIXTURE_BANK2, 0x5030, "02" "0000" "E000", 0, nullptr},
};
// clang-format on
const size_t fixture_block_count_areas = sizeof fixture_blocks_areas / sizeof fixture_blocks_areas[0];
