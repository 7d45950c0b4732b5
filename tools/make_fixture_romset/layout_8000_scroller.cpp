// The fixture's tables of the scrolling view: the whole first block-map page
// (bank 2), the block settings behind it, and the two words naming the RAM
// words that hold the column and row strips' start cells.
#include "tools/make_fixture_romset/fixture.h"

namespace {

// Block-map page (bank 2 0x4000, 16 block rows of 32): every two block rows
// the pattern of blocks 0-3 moves one column, so that the view meets other
// blocks above and below as well as to the sides. The first 64 bytes are the
// background pages' area map.
void fill_block_map(uint8_t* out, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) {
    const uint32_t cell = 0x40 + i;
    out[i] = static_cast<uint8_t>((cell % 32 + cell / 64) % 4);
  }
}

// Block settings (bank 2 0x4300, 4 bytes per block of the page, the view
// cells the spawning reads): no byte 0, the sprite palette's colours as the
// background palette, no sound; byte 3 the cell's spawn list: in the first
// three rows cells 0-3 list 1, 4-7 list 2, 8-11 list 3, 12-15 list 4, the rest
// list 5 (empty); list 0 elsewhere. The cell left of area 0's start (0x20,
// which the attract demo's view, always moving right, never reaches) names
// list 6, the area's targets.
void fill_block_settings(uint8_t* out, uint32_t length) {
  for (uint32_t i = 0; i < length; i += 4) {
    const uint32_t cell = i / 4, column = cell % 32;
    out[i] = 0;
    out[i + 1] = 2;
    out[i + 2] = 0;
    out[i + 3] = static_cast<uint8_t>(cell == 0x20         ? 6
                                      : cell >= 3 * 32     ? 0
                                      : column < 16        ? 1 + column / 4
                                                           : 5);
  }
}

}  // namespace

// clang-format off
const FixtureBlock fixture_blocks_8000_scroller[] = {
    {"block map rows 2-15", FIXTURE_BANK2, 0x4040, nullptr, 0x200 - 0x40, fill_block_map},
    {"block settings", FIXTURE_BANK2, 0x4300, nullptr, 4 * 0x200, fill_block_settings},
    // Right and left column strips start at the current column words, top and
    // bottom row strips at the current row words.
    {"column strip words", FIXTURE_MAIN, 0x84D6, "00C000C4", 0, nullptr},
    {"row strip words", FIXTURE_MAIN, 0x8951, "00C800CC", 0, nullptr},
};
// clang-format on
const size_t fixture_block_count_8000_scroller =
    sizeof fixture_blocks_8000_scroller / sizeof fixture_blocks_8000_scroller[0];
