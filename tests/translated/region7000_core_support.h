// Shared by the tests of the object-side routines of 0x7000-0x7FFF (and the
// pieces they hold at 0x8CA4, 0x8ED7 and 0xF782-0xF7BE): the fixture's program
// ROM with the code image, object records by X and the sound queue read back;
// the other region tests that read the sound queue use it too.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/region6000_support.h"

// A test of these routines: the fixture's program ROM (code image, tables,
// checksums), the board started with DP = 0 and bank 4 selected, no watches.
class Region7000CoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    rom = std::make_unique<TestRomImage>();
    ASSERT_TRUE(bank3_fixture_rom(rom.get()));
    clear_watches();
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
inline std::vector<uint8_t> queued_sounds() { return sound_queue_from(ram16(ram::sound_queue_read_ptr)); }
// The sound queue's unsent bytes, taken off as sent (the read pointer moved on).
inline std::vector<uint8_t> take_queued_sounds() {
  std::vector<uint8_t> bytes = queued_sounds();
  set_ram16(ram::sound_queue_read_ptr, ram16(ram::sound_queue_write_ptr));
  return bytes;
}
// An empty sound queue at `at`, with sounds let through (a game running).
inline void reset_sound_queue(uint16_t at = ram::sound_queue) {
  set_ram16(ram::sound_queue_write_ptr, at);
  set_ram16(ram::sound_queue_read_ptr, at);
  set_ram8(ram::game_running, 1);
}
