// Shared by the tests of the region 0x6000 routines: a ROM image holding the
// fixture ROM set's tables, RAM access by the RAM map's names, and stand-ins
// for the routines of other regions that keep those routines' contracts.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/m6809.h"
#include "ram_map.h"
#include "tests/support/cpu_harness.h"
#include "tests/support/rom_image.h"
#include "tools/make_fixture_romset/fixture.h"

// The fixture's ROM data (no code: the routines are the translation).
inline std::unique_ptr<TestRomImage> fixture_rom() {
  auto image = std::make_unique<FixtureImage>();
  std::fill(std::begin(image->rom.main), std::end(image->rom.main), uint8_t{0});
  if (!fixture_place_blocks(image.get())) return nullptr;
  auto rom = std::make_unique<TestRomImage>();
  rom->main.assign(image->rom.main, image->rom.main + sizeof image->rom.main);
  return rom;
}

inline uint8_t ram8(uint16_t address) {
  return address < 0x1E00 ? main_board.ram[address] : main_board.sprite_ram[address - 0x1E00];
}
inline uint16_t ram16(uint16_t address) { return uint16_t(ram8(address) << 8 | ram8(uint16_t(address + 1))); }
inline void set_ram8(uint16_t address, uint8_t value) {
  if (address < 0x1E00) main_board.ram[address] = value;
  else main_board.sprite_ram[address - 0x1E00] = value;
}
inline void set_ram16(uint16_t address, uint16_t value) {
  set_ram8(address, uint8_t(value >> 8));
  set_ram8(uint16_t(address + 1), uint8_t(value));
}

// What the stand-ins saw, in call order.
struct StandInCall {
  std::string what;
  uint8_t bank;  // the bank register at the call
};
inline std::vector<StandInCall> stand_in_calls;

inline uint16_t stand_in_return(const char* what) {
  stand_in_calls.push_back({what, main_board.rom_bank});
  return test_cpu_rts();
}

// hide_all_sprites (0x68DF): 0xF8 into 0x1E00-0x1F7F; A = 0xF8, B = 0, X = Y = 0xF8F8.
inline uint16_t stand_in_hide_all_sprites(uint16_t) {
  for (uint16_t a = ram::sprite_ram; a < ram::sprite_ram + 0x180; a++) test_cpu_write(1, a, 0xF8);
  m6809.a = 0xF8;
  m6809.b = 0;
  m6809.x = m6809.y = 0xF8F8;
  m6809.z = 1;
  return stand_in_return("hide_all_sprites");
}

// post_command (0x6909): D at the write pointer, which moves on by 2 and wraps
// from 0x0140 to 0x0100; D kept, Y = the new write pointer.
inline uint16_t stand_in_post_command(uint16_t) {
  uint16_t at = uint16_t(test_cpu_read(5, ram::command_queue_write_ptr) << 8 |
                         test_cpu_read(1, ram::command_queue_write_ptr + 1));
  test_cpu_write(3, at, uint8_t(m6809.a));
  test_cpu_write(1, uint16_t(at + 1), uint8_t(m6809.b));
  at = uint16_t(at + 2 == ram::command_queue_end ? ram::command_queue : at + 2);
  test_cpu_write(4, ram::command_queue_write_ptr, uint8_t(at >> 8));
  test_cpu_write(1, ram::command_queue_write_ptr + 1, uint8_t(at));
  m6809.y = at;
  return stand_in_return("post_command");
}
