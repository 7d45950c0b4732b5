/*
 * Turns CPU addresses into offsets in the main ROM image, so that tests can write code and tables
 * where the CPU will see them. Both put helpers go through main_at, and an address without ROM
 * ends the test program.
 */
#include "tests/support/rom_image.h"

#include <cstdio>
#include <cstdlib>

uint32_t test_main_offset(uint16_t address, int bank) {
  bool in_window = address >= 0x4000 && address < 0x6000;
  if (!in_window && address >= 0x6000 && bank < 0) return address;
  if (in_window && bank == 4) return address;
  // The banks lie one after another from 0x10000: address 0x4123 in bank 2 gives 0x14123.
  if (in_window && bank >= 0 && bank < 4) return 0x10000 + uint32_t(bank) * 0x2000 + (address - 0x4000);
  std::fprintf(stderr, "test ROM image: no ROM at %04X in bank %d\n", address, bank);
  std::abort();
}

RomRegions TestRomImage::regions() const {
  return RomRegions{main.data(), sound.data(), chars.data(), tiles.data(), sprites.data()};
}

uint8_t& TestRomImage::main_at(uint16_t address, int bank) {
  return main[test_main_offset(address, bank)];
}

void TestRomImage::put(uint16_t address, std::initializer_list<uint8_t> bytes, int bank) {
  for (uint8_t byte : bytes) main_at(address++, bank) = byte;
}

void TestRomImage::put_word(uint16_t address, uint16_t value, int bank) {
  put(address, {uint8_t(value >> 8), uint8_t(value)}, bank);
}
