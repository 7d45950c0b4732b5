// Shared by the tests of the region 0x6000 routines: the fixture's program
// ROM, RAM access by the RAM map's names, watched routines, the command ring
// read back and a uniform ground for the background probe.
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
#include "tests/translated/bank3_fixture.h"

// The fixture's program ROM: the code image with the fixture's tables, as the
// translated routines read their own tables and data from it.
inline std::unique_ptr<TestRomImage> fixture_rom() {
  auto rom = std::make_unique<TestRomImage>();
  if (!bank3_fixture_rom(rom.get())) return nullptr;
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

// Watched routines: a watched entry logs each time it is entered, with the
// bank selected and the registers it was given, and then runs as translated,
// so the test sees the order of the calls on top of their real effects.
struct WatchedCall {
  std::string what;
  uint8_t bank;
  uint8_t a = 0, b = 0;
  uint16_t x = 0, u = 0;
  uint16_t return_pc = 0;  // the word on top of S: the caller's return address
};
inline std::vector<WatchedCall> watched_calls;
struct WatchedRoutine {
  int bank;  // -1: not banked
  uint16_t pc;
  std::string what;
  M6809Routine routine;
};
inline std::vector<WatchedRoutine> watched_routines;

inline uint16_t run_watched(uint16_t pc) {
  for (const WatchedRoutine& w : watched_routines)
    if (w.pc == pc && (w.bank < 0 || w.bank == main_board.rom_bank)) {
      const uint16_t s = uint16_t(m6809.s);
      watched_calls.push_back({w.what, main_board.rom_bank, uint8_t(m6809.a), uint8_t(m6809.b), uint16_t(m6809.x),
                               uint16_t(m6809.u), s < 0x1FFF ? ram16(s) : uint16_t(0)});
      return w.routine(pc);
    }
  return pc;  // not reached: run_watched is only put where a watch was set
}
// Watches the translated routine at pc (after test_board_start); fails the
// test when nothing is translated there.
inline void watch_routine(uint16_t pc, std::string what, int bank = -1) {
  const M6809Routine routine = bank < 0 ? m6809_dispatch[pc] : m6809_bank_dispatch[bank][pc - 0x4000];
  if (routine == nullptr || routine == run_watched) {
    ADD_FAILURE() << "no translated routine to watch at " << std::hex << pc;
    return;
  }
  watched_routines.push_back({bank, pc, std::move(what), routine});
  test_add_routine(bank, pc, run_watched);
}
inline void clear_watches() {
  watched_routines.clear();
  watched_calls.clear();
}
// The names of the watched calls so far.
inline std::vector<std::string> watched_names() {
  std::vector<std::string> names;
  for (const WatchedCall& c : watched_calls) names.push_back(c.what);
  return names;
}

// A test of region 0x6000 routines: a fresh image of the fixture's ROM data
// and no watches.
class Region6000Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    rom = fixture_rom();
    ASSERT_TRUE(rom);
    clear_watches();
  }
  uint8_t rom8(uint16_t address, int bank = -1) { return rom->main_at(address, bank); }
  uint16_t rom16(uint16_t address, int bank = -1) {
    return uint16_t(rom8(address, bank) << 8 | rom8(uint16_t(address + 1), bank));
  }
  std::unique_ptr<TestRomImage> rom;
};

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
// The sound queue's bytes from `at` up to the write pointer, around the ring.
inline std::vector<uint8_t> sound_queue_from(uint16_t at) {
  std::vector<uint8_t> bytes;
  for (; at != ram16(ram::sound_queue_write_ptr);
       at = uint16_t(at + 1 == ram::sound_queue_end ? ram::sound_queue : at + 1))
    bytes.push_back(ram8(at));
  return bytes;
}
// Ground for the background probe: every background cell holds code 1, whose
// ground height in bank 4's table (a signed byte; 0: no ground) is `height`.
// The probe answers for a point whose row in its 16-pixel cell is r with
// C = 1 and B = height - r when that does not borrow.
constexpr uint16_t GROUND_HEIGHTS = 0x448E;
constexpr uint16_t PROBE_POINTS = 0x8C09;  // by object type: the probe point's x and y offsets
inline void set_uniform_ground(TestRomImage& rom, uint8_t height) {
  rom.main_at(GROUND_HEIGHTS + 1, 4) = height;
  for (uint16_t cell = 0; cell < 0x400; cell++) main_board.bg_vram[cell] = 1, main_board.bg_vram[0x400 + cell] = 0;
}
// The row in its cell of the probe point of an object of `type` at y.
inline uint8_t probe_row(TestRomImage& rom, uint8_t type, uint16_t y) {
  const uint16_t at = uint16_t(PROBE_POINTS + 4 * type + 2);
  return uint8_t((y - uint16_t(rom.main_at(at) << 8 | rom.main_at(uint16_t(at + 1)))) & 0x0F);
}
