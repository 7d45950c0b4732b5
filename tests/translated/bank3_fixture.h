// Test support of the bank-3 routines: the fixture's program ROM (the
// translator's code image with the fixture's tables and checksums, laid out as
// make-fixture-romset lays it), a board started in bank 3, and the text layer
// read back as text.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/m6809.h"
#include "tests/support/cpu_harness.h"
#include "tests/support/rom_image.h"
#include "tools/make_fixture_romset/fixture.h"

// The fixture's program ROM in a test image; false when a placement fails.
inline bool bank3_fixture_rom(TestRomImage* rom) {
  auto image = std::make_unique<FixtureImage>();
  std::memset(image.get(), 0, sizeof *image);
  romset_clear(&image->rom);
  std::memset(image->rom.main + 0x4000, 0xFF, sizeof image->rom.main - 0x4000);
  if (!fixture_place_code_image(image.get(), VF_BINARY_DIR "/generated/main_code.txt") ||
      !fixture_place_blocks(image.get()) || !fixture_fill_checksums(image.get()))
    return false;
  std::memcpy(rom->main.data(), image->rom.main, TEST_MAIN_SIZE);
  return true;
}

// The board started on the image with bank 3 in the window and DP = 0.
inline void bank3_start(const TestRomImage& rom) {
  test_board_start(rom);
  board_write(0x3E00, 3);
}

// The character codes of n cells from (row, column): 0x00-0x0F as hexadecimal
// digits, 0x20 and printable codes as themselves, anything else as '?'.
inline std::string text_at(int row, int column, int n) {
  std::string s;
  for (int k = 0; k < n; k++) {
    const uint8_t c = main_board.text_vram[32 * row + column + k];
    s += c < 0x10 ? "0123456789ABCDEF"[c] : (c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  return s;
}
// The attribute of a cell.
inline uint8_t attribute_at(int row, int column) { return main_board.text_vram[0x400 + 32 * row + column]; }
