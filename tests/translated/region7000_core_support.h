// Shared by the tests of the object-side routines of 0x7000-0x7FFF (and the
// pieces they hold at 0x8CA4, 0x8ED7 and 0xF782-0xF7BE): the fixture's program
// ROM with the code image, object records by X, and stand-ins for the routines
// of later regions, registered in one place.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/region6000_support.h"

// A test of these routines: the fixture's program ROM (code image, tables,
// checksums), the board started with DP = 0 and bank 4 selected, the stand-in
// log empty.
class Region7000CoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    rom = std::make_unique<TestRomImage>();
    ASSERT_TRUE(bank3_fixture_rom(rom.get()));
    stand_in_calls.clear();
    posted_commands.clear();
  }
  void start() {
    test_board_start(*rom);
    board_write(ram::bank_select, 4);
  }
  uint8_t rom8(uint16_t address, int bank = -1) { return rom->main_at(address, bank); }
  uint16_t rom16(uint16_t address, int bank = -1) {
    return uint16_t(rom8(address, bank) << 8 | rom8(uint16_t(address + 1), bank));
  }
  // Runs the routine at `entry` as a JSR would and expects it back at the sentinel.
  void call(uint16_t entry) {
    const TestRunResult run = test_run_to_sentinel(entry, 50);
    ASSERT_TRUE(run.sentinel) << "routine " << std::hex << entry << " did not return";
    for (const TestEvent& e : test_events) ASSERT_NE(e.kind, TEST_FAULT) << e.message;
  }
  std::unique_ptr<TestRomImage> rom;
};

// Object record fields by X (record + 16).
inline uint8_t field8(uint16_t x, int offset) { return ram8(uint16_t(x + offset)); }
inline uint16_t field16(uint16_t x, int offset) { return ram16(uint16_t(x + offset)); }
inline void set_field8(uint16_t x, int offset, uint8_t v) { set_ram8(uint16_t(x + offset), v); }
inline void set_field16(uint16_t x, int offset, uint16_t v) { set_ram16(uint16_t(x + offset), v); }

// The sound queue's unsent bytes, oldest first.
inline std::vector<uint8_t> queued_sounds() {
  std::vector<uint8_t> bytes;
  for (uint16_t at = ram16(ram::sound_queue_read_ptr); at != ram16(ram::sound_queue_write_ptr);
       at = uint16_t(at + 1 == ram::sound_queue_end ? ram::sound_queue : at + 1))
    bytes.push_back(ram8(at));
  return bytes;
}
// An empty sound queue at `at`, with sounds let through (a game running).
inline void reset_sound_queue(uint16_t at = ram::sound_queue) {
  set_ram16(ram::sound_queue_write_ptr, at);
  set_ram16(ram::sound_queue_read_ptr, at);
  set_ram8(ram::game_running, 1);
}

// Stand-ins for routines of regions 0x8000-0xFE6C, by PC. Each records its
// call and keeps the contract its callers here rely on.
inline uint16_t stand_in_named(uint16_t pc) {
  char what[16];
  std::snprintf(what, sizeof what, "%04X", pc);
  return stand_in_return(what);
}
// add_to_object_x (0x92DA) / add_to_object_y (0x91DE): the signed 8.8 word at
// U added to x (X-9..X-8) or y (X-6..X-5), its sign and the carry into.
inline void add_word_to_position(int low) {
  const uint16_t x = uint16_t(m6809.x), u = uint16_t(m6809.u);
  const uint16_t step = uint16_t(test_cpu_read(5, u) << 8 | test_cpu_read(1, uint16_t(u + 1)));
  const uint32_t old = uint32_t(ram8(uint16_t(x + low - 1))) << 16 | ram16(uint16_t(x + low));
  const uint32_t sum = old + uint32_t(int32_t(int16_t(step)));
  test_cpu_write(4, uint16_t(x + low - 1), uint8_t(sum >> 16));
  test_cpu_write(1, uint16_t(x + low), uint8_t(sum >> 8));
  test_cpu_write(1, uint16_t(x + low + 1), uint8_t(sum));
}
inline uint16_t stand_in_add_to_object_x(uint16_t pc) {
  add_word_to_position(-9);
  return stand_in_named(pc);
}
inline uint16_t stand_in_add_to_object_y(uint16_t pc) {
  add_word_to_position(-6);
  return stand_in_named(pc);
}
// turn_right_and_pick_animation (0x9895): facing 1 and one animation entry of
// the set state_byte_00ac selects, shown at once.
constexpr uint16_t STAND_IN_FACING_ENTRY[2] = {0x7422, 0x7430};
inline uint16_t stand_in_turn_right(uint16_t pc) {
  const uint16_t x = uint16_t(m6809.x);
  const uint16_t entry = STAND_IN_FACING_ENTRY[ram8(ram::state_byte_00ac) & 1];
  set_field8(x, 14, 1);
  set_field16(x, 0, entry);
  set_field16(x, 3, entry);
  set_field8(x, 2, 0);
  return stand_in_named(pc);
}
// probe_background_at_object (0x8B0A): ground under the object when its y is
// at or below probe_ground_y, B = how far; C = 0 above it.
inline uint16_t probe_ground_y = 0;
inline uint16_t stand_in_probe(uint16_t pc) {
  const uint16_t y = field16(uint16_t(m6809.x), -7);
  m6809.c = y <= probe_ground_y;
  m6809.b = m6809.c ? uint8_t(probe_ground_y - y) : 0;
  if (!m6809.c) m6809.a = 0;
  return stand_in_named(pc);
}

inline void add_region7000_core_stand_ins() {
  test_add_routine(-1, 0x9895, stand_in_turn_right);
  test_add_routine(-1, 0x92DA, stand_in_add_to_object_x);
  test_add_routine(-1, 0x91DE, stand_in_add_to_object_y);
  test_add_routine(-1, 0x8B0A, stand_in_probe);
  test_add_routine(-1, 0x6909, stand_in_post_command);
  // Called in order by update_all_objects, and the scroller's column, row and follow steps.
  for (uint16_t pc : {0x8F0E, 0x9ACE, 0x9F0C, 0xFBB3, 0xE1FC, 0xE55A, 0x8001, 0x8527, 0x8033, 0x82BA, 0xF6E4})
    test_add_routine(-1, pc, stand_in_named);
}
