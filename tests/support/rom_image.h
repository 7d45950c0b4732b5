// A ROM-set image built in memory for tests: the five regions the board reads,
// laid out as the loaded ROM set lays them out, with helpers to place code and
// vectors at CPU addresses.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "board/romset.h"

constexpr uint32_t TEST_MAIN_SIZE = 0x18000;
constexpr uint32_t TEST_SOUND_SIZE = 0x10000;
constexpr uint32_t TEST_CHARS_SIZE = 0x4000;
constexpr uint32_t TEST_TILES_SIZE = 0x18000;
constexpr uint32_t TEST_SPRITES_SIZE = 0x20000;

struct TestRomImage {
  std::vector<uint8_t> main = std::vector<uint8_t>(TEST_MAIN_SIZE, 0);
  std::vector<uint8_t> sound = std::vector<uint8_t>(TEST_SOUND_SIZE, 0);
  std::vector<uint8_t> chars = std::vector<uint8_t>(TEST_CHARS_SIZE, 0);
  std::vector<uint8_t> tiles = std::vector<uint8_t>(TEST_TILES_SIZE, 0);
  // A cleared ROM set's sprite region reads 0xFF where no file lies.
  std::vector<uint8_t> sprites = std::vector<uint8_t>(TEST_SPRITES_SIZE, 0xFF);

  // Pointers into this image, as romset_regions gives them for the real one.
  RomRegions regions() const;
  // Main-image byte seen at a CPU address: the fixed ROM 0x6000-0xFFFF, or the
  // window 0x4000-0x5FFF under bank 0-4 (bank -1 outside the window).
  uint8_t& main_at(uint16_t address, int bank = -1);
  // Writes bytes from a CPU address on (see main_at).
  void put(uint16_t address, std::initializer_list<uint8_t> bytes, int bank = -1);
  // Writes a big-endian word, as the board program's tables and vectors hold them.
  void put_word(uint16_t address, uint16_t value, int bank = -1);
  void set_reset_vector(uint16_t pc) { put_word(0xFFFE, pc); }
  void set_irq_vector(uint16_t pc) { put_word(0xFFF8, pc); }
};

// Main-image offset of a CPU address under a bank (bank -1: fixed ROM).
uint32_t test_main_offset(uint16_t address, int bank);
