// Shared by the tests of the region 0x6000 routines: a ROM image holding the
// fixture ROM set's tables, RAM access by the RAM map's names, and stand-ins
// for the routines of other regions that keep those routines' contracts.
#pragma once
#include <gtest/gtest.h>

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

// A test of region 0x6000 routines: a fresh image of the fixture's ROM data
// and an empty stand-in log.
class Region6000Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    rom = fixture_rom();
    ASSERT_TRUE(rom);
    stand_in_calls.clear();
  }
  uint8_t rom8(uint16_t address, int bank = -1) { return rom->main_at(address, bank); }
  uint16_t rom16(uint16_t address, int bank = -1) {
    return uint16_t(rom8(address, bank) << 8 | rom8(uint16_t(address + 1), bank));
  }
  std::unique_ptr<TestRomImage> rom;
};

// hide_all_sprites (0x68DF): 0xF8 into 0x1E00-0x1F7F; A = 0xF8, B = 0, X = Y = 0xF8F8.
inline uint16_t stand_in_hide_all_sprites(uint16_t) {
  for (uint16_t a = ram::sprite_ram; a < ram::sprite_ram + 0x180; a++) test_cpu_write(1, a, 0xF8);
  m6809.a = 0xF8;
  m6809.b = 0;
  m6809.x = m6809.y = 0xF8F8;
  m6809.z = 1;
  return stand_in_return("hide_all_sprites");
}

// The allocators of the three pools (0x8C5F, 0x8C78, 0x8C91): pull the record's
// X from the pool's free stack into Y, C = 1 with B = 0xFF when the pool is
// empty (pool_c never tests).
struct PoolRegisters {
  uint16_t free_count, stack_ptr;
  bool tests_empty;
};
inline uint16_t stand_in_allocate(const PoolRegisters& pool) {
  if (pool.tests_empty && test_cpu_read(4, pool.free_count) == 0) {
    m6809.b = 0xFF;
    m6809.c = 1;
    return test_cpu_rts();
  }
  uint16_t u = uint16_t(test_cpu_read(4, pool.stack_ptr) << 8 | test_cpu_read(1, uint16_t(pool.stack_ptr + 1)));
  m6809.y = uint16_t(test_cpu_read(4, u) << 8 | test_cpu_read(1, uint16_t(u + 1)));
  u = uint16_t(u + 2);
  test_cpu_write(4, pool.stack_ptr, uint8_t(u >> 8));
  test_cpu_write(1, uint16_t(pool.stack_ptr + 1), uint8_t(u));
  test_cpu_write(4, pool.free_count, uint8_t(test_cpu_read(1, pool.free_count) - 1));
  m6809.u = u;
  m6809.a = 0;
  m6809.c = 0;
  return test_cpu_rts();
}
inline uint16_t stand_in_allocate_pool_a(uint16_t) {
  return stand_in_allocate({ram::pool_a_free, ram::pool_a_stack_ptr, true});
}
inline uint16_t stand_in_allocate_pool_b(uint16_t) {
  return stand_in_allocate({ram::pool_b_free, ram::pool_b_stack_ptr, true});
}

// load_area_settings (0x8DE7): only its bank is relied on here (bank 2 left selected).
inline uint16_t stand_in_load_area_settings(uint16_t) {
  stand_in_calls.push_back({"load_area_settings", main_board.rom_bank});
  test_cpu_write(5, ram::bank_select, 2);
  return test_cpu_rts();
}

// clear_palette_copy (0x70D5): bg_palette_copy and bg_palette_dirty = 0.
inline uint16_t stand_in_clear_palette_copy(uint16_t) {
  test_cpu_write(4, ram::bg_palette_dirty, 0);
  for (uint16_t a = ram::bg_palette_copy; a < ram::sprite_palette_copy; a++) test_cpu_write(1, a, 0);
  m6809.a = m6809.b = 0;
  return stand_in_return("clear_palette_copy");
}

// dispatch_state_7f03 (0x7F03): the scroll object's set-up done at once (C = 1).
inline uint16_t stand_in_scroll_state_done(uint16_t) {
  m6809.c = 1;
  return test_cpu_rts();
}
// The routines of other regions that the set-up and the attract mode call,
// by their PCs; the ones without a stand-in above only record the call.
inline uint16_t stand_in_step_animation(uint16_t) { return stand_in_return("step_animation"); }
inline void add_area_stand_ins() {
  test_add_routine(-1, 0x8C5F, stand_in_allocate_pool_a);
  test_add_routine(-1, 0x8C78, stand_in_allocate_pool_b);
  test_add_routine(-1, 0x8DE7, stand_in_load_area_settings);
  test_add_routine(-1, 0x70D5, stand_in_clear_palette_copy);
  test_add_routine(-1, 0x8ED7, stand_in_step_animation);
}

// The commands posted since the last call, taken off the ring the way the
// command loop does (0xFFFF written back).
inline std::vector<uint16_t> take_posted_commands() {
  std::vector<uint16_t> taken;
  uint16_t at = ram16(ram::command_queue_read_ptr);
  while (ram8(at) < 0x80) {
    taken.push_back(ram16(at));
    set_ram16(at, 0xFFFF);
    at = uint16_t(at + 2 == ram::command_queue_end ? ram::command_queue : at + 2);
  }
  set_ram16(ram::command_queue_read_ptr, at);
  return taken;
}
// An empty command ring with both pointers at its start.
inline void clear_command_ring() {
  for (uint16_t a = ram::command_queue; a < ram::command_queue_end; a += 2) set_ram16(a, 0xFFFF);
  set_ram16(ram::command_queue_write_ptr, ram::command_queue);
  set_ram16(ram::command_queue_read_ptr, ram::command_queue);
}
