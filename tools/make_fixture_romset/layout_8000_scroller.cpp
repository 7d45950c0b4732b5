// The fixture's tables of the scrolling view: the block-map page's rows below
// the areas' (bank 2), the block settings behind them, and the two words naming the RAM
// words that hold the column and row strips' start cells.
#include "tools/make_fixture_romset/fixture.h"

namespace {

// Block-map page (bank 2 0x4000, 16 block rows of 32): between the areas'
// rows 0-10 and row 15 (layout_areas.cpp), every two block rows the pattern of
// blocks 0-3 moves one column, so that a view there meets other blocks above
// and below as well as to the sides.
constexpr uint32_t FIRST_CELL = 11 * 32;
void fill_block_map(uint8_t* out, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) {
    const uint32_t cell = FIRST_CELL + i;
    out[i] = static_cast<uint8_t>((cell % 32 + cell / 64) % 4);
  }
}

}  // namespace

// Block settings (bank 2 0x4300, 4 bytes per block of the page, the view
// cells the spawning reads) of the rows below the areas' and of row 15: no
// byte 0, the sprite palette's colours as the background palette, no sound,
// list 0.
void fill_block_settings(uint8_t* out, uint32_t length) {
  for (uint32_t i = 0; i < length; i += 4) {
    out[i] = 0;
    out[i + 1] = 2;
    out[i + 2] = 0;
    out[i + 3] = 0;
  }
}

// clang-format off
const FixtureBlock fixture_blocks_8000_scroller[] = {
    {"block map rows 11-14", FIXTURE_BANK2, 0x4000 + FIRST_CELL, nullptr, 4 * 32, fill_block_map},
    {"block settings of rows 11-14", FIXTURE_BANK2, 0x4300 + 4 * FIRST_CELL, nullptr, 4 * 4 * 32, fill_block_settings},
    // Right and left column strips start at the current column words, top and
    // bottom row strips at the current row words.
    {"column strip words", FIXTURE_MAIN, 0x84D6, "00C000C4", 0, nullptr},
    {"row strip words", FIXTURE_MAIN, 0x8951, "00C800CC", 0, nullptr},
};
// clang-format on
const size_t fixture_block_count_8000_scroller =
    sizeof fixture_blocks_8000_scroller / sizeof fixture_blocks_8000_scroller[0];
