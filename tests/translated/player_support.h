// Shared by the tests of the player's logic, the weapons and the mover of
// 0x9000-0x9FFF: the fixture's ROM data, the board running the whole
// translation, and the world the real probes read: tiles written into the
// background layer and pool_b platforms.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/translated/region7000_core_support.h"

// The player's record and the weapon slots (X values).
constexpr uint16_t PLAYER = ram::player_object + 16;
constexpr uint16_t SLOT0 = ram::weapon_slots + 16;
// The first pool_b record, where the tests put a platform.
constexpr uint16_t PLATFORM = ram::pool_b + 16;

inline uint8_t x8(uint16_t x, int offset) { return ram8(uint16_t(x + offset)); }
inline uint16_t x16(uint16_t x, int offset) { return ram16(uint16_t(x + offset)); }
inline uint32_t x24(uint16_t x, int offset) { return uint32_t(x16(x, offset)) << 8 | x8(x, offset + 2); }
inline void set_x8(uint16_t x, int offset, uint8_t v) { set_ram8(uint16_t(x + offset), v); }
inline void set_x16(uint16_t x, int offset, uint16_t v) { set_ram16(uint16_t(x + offset), v); }
inline void set_x24(uint16_t x, int offset, uint32_t v) {
  set_x16(x, offset, uint16_t(v >> 8));
  set_x8(x, offset + 2, uint8_t(v));
}

// The background layer in world coordinates: 16-pixel cells, 32 columns of 32
// cells, each column counted down from the top as y rises, the whole layer
// repeating every 512 pixels both ways.
inline uint16_t cell_offset(uint16_t x, uint16_t y) {
  return uint16_t(32 * ((x >> 4) & 31) + ((15 - (y >> 4)) & 31));
}
inline void put_tile(uint16_t x, uint16_t y, uint8_t code, uint8_t attribute = 0) {
  main_board.bg_vram[cell_offset(x, y)] = code;
  main_board.bg_vram[0x400 + cell_offset(x, y)] = attribute;
}
inline uint8_t tile_at(uint16_t x, uint16_t y) { return main_board.bg_vram[cell_offset(x, y)]; }
inline void clear_background() { std::fill(std::begin(main_board.bg_vram), std::end(main_board.bg_vram), uint8_t{0}); }
// Solid ground across the layer whose surface is `top` (a cell's top row, y
// AND 15 = 15), four cells deep: the fixture's code 0x1F is ground of height 15.
inline void lay_ground(uint16_t top) {
  for (uint16_t x = 0; x < 512; x += 16)
    for (uint16_t depth = 0; depth < 64; depth += 16) put_tile(x, uint16_t(top - depth), 0x1F);
}
// A wall the right-side probe meets from world x `start` on (codes 0x20-0x2F:
// the wall starts at the low nibble), and one the left-side probe meets up to
// world x `end` (0x40-0x4F: it ends at the low nibble), each a single cell in
// the row of `y`.
inline void put_wall_starting(uint16_t start, uint16_t y) { put_tile(start, y, uint8_t(0x20 | (start & 15))); }
inline void put_wall_ending(uint16_t end, uint16_t y) { put_tile(end, y, uint8_t(0x40 | (end & 15))); }
// A platform in the first pool_b record whose top (its y plus the box's y
// offset of 8) is `top`, centred on x; kind 2 does not carry the player, 1 does.
inline void put_platform(uint16_t x, uint16_t top, uint8_t kind = 2) {
  for (uint16_t a = ram::pool_b; a < ram::pool_b + 32; a++) set_ram8(a, 0);
  set_x8(PLATFORM, -16, 1);
  set_x8(PLATFORM, -15, 1);
  set_x8(PLATFORM, 5, kind);
  set_x16(PLATFORM, -10, x);
  set_x16(PLATFORM, -7, uint16_t(top - 8));
}

// The sound commands queued since the last call (taken off the queue).
inline std::vector<uint8_t> take_sounds() {
  std::vector<uint8_t> sounds = queued_sounds();
  set_ram16(ram::sound_queue_read_ptr, ram16(ram::sound_queue_write_ptr));
  return sounds;
}

// A test of these routines: the fixture's ROM data, the board started on it
// with bank 4 in the window, an empty background and pool_b, an empty sound
// queue with sounds let through.
class PlayerFixture : public Region6000Fixture {
 protected:
  void SetUp() override {
    Region6000Fixture::SetUp();
    if (HasFatalFailure()) return;
    test_board_start(*rom);
    main_board.rom_bank = 4;
    clear_background();
    for (uint16_t a = ram::pool_b; a < ram::pool_b + 30 * 32; a++) set_ram8(a, 0);
    reset_sound_queue();
  }
  // Runs a routine from its entry to its return.
  void run(uint16_t entry, uint16_t x = PLAYER) {
    m6809.x = x;
    ASSERT_TRUE(test_run_to_sentinel(entry).sentinel) << std::hex << entry;
    for (const TestEvent& e : test_events) ASSERT_NE(e.kind, TEST_FAULT) << e.message;
  }
  // Controls held in this frame and the last.
  void hold(uint8_t controls) {
    set_ram8(ram::player_controls, controls);
    set_ram8(ram::player_controls_prev, controls);
  }
  // A player standing at (x, y), facing right, animation set 0.
  void place_player(uint16_t x, uint16_t y) {
    for (uint16_t a = ram::player_object; a < ram::player_object + 48; a++) set_ram8(a, 0);
    set_x8(PLAYER, -16, 1);
    set_x8(PLAYER, -13, 1);
    set_x16(PLAYER, -10, x);
    set_x16(PLAYER, -7, y);
    set_x16(PLAYER, -4, 0x93B6);
    set_x8(PLAYER, -1, 3);
    set_x8(PLAYER, 14, 1);
    for (int k = 0; k < 8; k++) set_x8(PLAYER, 6 + k, rom8(uint16_t(0x93C2 + k)));
  }
  // The animation's hold count set to `count`: step_animation counts it down
  // by one when it runs, so that a count of count - 1 afterwards shows a step.
  void set_animation_hold(uint8_t count) { set_x8(PLAYER, 2, count); }
};
