// Shared by the tests of the object routines: the fixture's ROM data, the
// effects of the real callees read back (the sound queue, the pools, the
// background the probes read, the random generator's state), and a recorder
// for a test's own handlers at PCs where nothing is translated, which notes
// each call with the registers it was given.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "tests/translated/region6000_support.h"

// One call that reached a recording handler.
struct HelperCall {
  uint16_t pc, x, u;
  uint8_t a, b, e0, bank;
};
inline std::vector<HelperCall> helper_calls;
// The C flag a recording handler returns, by its PC (C = 0 when not listed).
inline std::map<uint16_t, int> stand_in_carry;
// Extra work a recording handler does before it returns, by its PC.
inline std::map<uint16_t, void (*)()> stand_in_effect;

inline uint16_t record_helper_call(uint16_t pc) {
  helper_calls.push_back({pc, uint16_t(m6809.x), uint16_t(m6809.u), uint8_t(m6809.a), uint8_t(m6809.b),
                          ram8(ram::scratch_e0), main_board.rom_bank});
  auto effect = stand_in_effect.find(pc);
  if (effect != stand_in_effect.end()) effect->second();
  auto carry = stand_in_carry.find(pc);
  m6809.c = carry == stand_in_carry.end() ? 0 : uint32_t(carry->second);
  return test_cpu_rts();
}
// The PCs of the recorded calls, in order.
inline std::vector<uint16_t> called_pcs() {
  std::vector<uint16_t> pcs;
  for (const auto& c : helper_calls) pcs.push_back(c.pc);
  return pcs;
}

// Routines the tests run or name.
constexpr uint16_t BUILD_POOLS = 0x6DA4;  // the area start's pool set-up
constexpr uint16_t ALLOCATE_POOL_A = 0x8C5F;
constexpr uint16_t STEP_ANIMATION = 0x8ED7;
constexpr uint16_t NEXT_RANDOM = 0x68F9;
constexpr uint16_t LOCATE_CELL = 0x8C35;

// The sound commands queued since the last run began (a request that repeats
// its command queues it and 0xFF).
inline std::vector<uint8_t> sounds_queued_this_run() { return sound_queue_from(ram::sound_queue); }
// How often a command was requested since the last run began.
inline int sound_requests(uint8_t command) {
  const std::vector<uint8_t> queued = sounds_queued_this_run();
  return int(std::count(queued.begin(), queued.end(), command));
}

// A test of these routines: the fixture's ROM data, the board started on it
// with bank 4 in the window (as the play frame selects it), sound requests
// queued (demo sounds on), the recording handlers in place at the given PCs
// (the test's own, where nothing is translated).
class ObjectHelpersFixture : public Region6000Fixture {
 protected:
  void SetUp() override {
    Region6000Fixture::SetUp();
    helper_calls.clear();
    stand_in_carry.clear();
    stand_in_effect.clear();
  }
  void start(const std::vector<uint16_t>& handlers) {
    test_board_start(*rom);
    main_board.rom_bank = 4;
    for (uint16_t pc : handlers) test_add_routine(-1, pc, record_helper_call);
    set_ram8(ram::demo_sounds_on, 1);
  }
  // Ground in the background cell under a record's probe point (the type's
  // offsets at 0x8C09), its surface the given pixels above the point (what
  // the ground probe then answers in B with C = 1), or filling the cell
  // (above < 0). The rest of the background is cleared. The tile code is the
  // first whose ground height fits, found in the fixture's height table.
  // With row, the whole row of cells holds that ground; dy moves the point.
  void put_ground_under(uint16_t x, int above = -1, bool row = false, int dy = 0) {
    clear_ground();
    const uint16_t point = uint16_t(0x8C09 + 4 * ram8(uint16_t(x - 1)));
    set_ram16(ram::scratch_ec, uint16_t(ram16(uint16_t(x - 10)) - rom16(point)));
    set_ram16(ram::scratch_ee, uint16_t(ram16(uint16_t(x - 7)) + dy - rom16(uint16_t(point + 2))));
    run(LOCATE_CELL);
    const uint16_t cell = uint16_t(m6809.y - ram::bg_codes);
    const int height = above < 0 ? 15 : int(m6809.b) + above;
    for (int code = 0; code < 256; code++)
      if (rom8(uint16_t(0x448E + int8_t(code)), 4) == height) {
        for (int column = 0; column < 32; column++) {
          if (!row && column != cell / 32) continue;
          main_board.bg_vram[32 * column + cell % 32] = uint8_t(code);
          main_board.bg_vram[32 * column + cell % 32 + 0x400] = 0;
        }
        return;
      }
    FAIL() << "no tile of ground height " << height;
  }
  static void clear_ground() {
    std::fill(std::begin(main_board.bg_vram), std::end(main_board.bg_vram), uint8_t{0});
  }
  // Puts the random generator in a state from which its next calls give the
  // bytes wanted (in the bits of each mask), found by running the generator
  // itself.
  struct RandomDraw {
    RandomDraw(uint8_t v, uint8_t m = 0xFF) : value(v), mask(m) {}
    uint8_t value, mask;
  };
  void seed_random(const std::vector<RandomDraw>& wanted) {
    for (uint32_t state = 0; state < 0x10000; state++) {
      set_ram16(ram::rng_state, uint16_t(state));
      bool all = true;
      for (size_t k = 0; all && k < wanted.size(); k++) {
        ASSERT_TRUE(test_run_to_sentinel(NEXT_RANDOM).sentinel);
        all = (uint8_t(m6809.b) & wanted[k].mask) == (wanted[k].value & wanted[k].mask);
      }
      if (all) {
        set_ram16(ram::rng_state, uint16_t(state));
        return;
      }
    }
    FAIL() << "the generator never gives these bytes in a row";
  }
  // The bytes the generator's next calls will give; its state is kept.
  std::vector<uint8_t> upcoming_random(size_t count) {
    const uint16_t state = ram16(ram::rng_state);
    std::vector<uint8_t> bytes;
    for (size_t k = 0; k < count; k++) {
      EXPECT_TRUE(test_run_to_sentinel(NEXT_RANDOM).sentinel);
      bytes.push_back(uint8_t(m6809.b));
    }
    set_ram16(ram::rng_state, state);
    return bytes;
  }
  // Whether the ground probe (or a cell look-up) ran since the mark: it
  // leaves its point in scratch_ec/scratch_ee.
  static void mark_probe() { set_ram16(ram::scratch_ee, 0xBEEF); }
  static bool probed() { return ram16(ram::scratch_ee) != 0xBEEF; }
  // Runs a routine from its entry to its return, on an empty sound queue and
  // command ring (so that take_sounds and take_posted_commands give what
  // this run queued).
  void run(uint16_t entry) {
    helper_calls.clear();
    set_ram16(ram::sound_queue_write_ptr, ram::sound_queue);
    set_ram16(ram::sound_queue_read_ptr, ram::sound_queue);
    clear_command_ring();
    ASSERT_TRUE(test_run_to_sentinel(entry).sentinel) << std::hex << entry;
  }
};

// The record last given back to pool_a's free stack (the next one out).
inline uint16_t last_freed_pool_a() { return ram16(ram16(ram::pool_a_stack_ptr)); }

// The first pool_a record's X, where the tests of one object's routines put
// the object.
constexpr uint16_t OBJ = 0x0890;

// A record's 48 bytes cleared, from 16 before its X.
inline void clear_record(uint16_t x = OBJ) {
  for (uint16_t a = uint16_t(x - 16); a < x + 32; a++) set_ram8(a, 0);
}

// A test of one object's routines: its record's fields by offset from X (of
// OBJ, or of the record given), a call with X = OBJ, and a record taken.
class ObjectRecordFixture : public ObjectHelpersFixture {
 protected:
  static uint8_t f8(int off) { return ram8(uint16_t(OBJ + off)); }
  static uint16_t f16(int off) { return ram16(uint16_t(OBJ + off)); }
  static void s8(int off, uint8_t v) { set_ram8(uint16_t(OBJ + off), v); }
  static void s16(int off, uint16_t v) { set_ram16(uint16_t(OBJ + off), v); }
  static uint8_t f8(uint16_t x, int off) { return ram8(uint16_t(x + off)); }
  static uint16_t f16(uint16_t x, int off) { return ram16(uint16_t(x + off)); }
  static void s8(uint16_t x, int off, uint8_t v) { set_ram8(uint16_t(x + off), v); }
  static void s16(uint16_t x, int off, uint16_t v) { set_ram16(uint16_t(x + off), v); }
  void call(uint16_t entry) {
    m6809.x = OBJ;
    run(entry);
  }
  // The board started, the record cleared, the view at the given world place.
  void start_with_view_at(uint16_t view_x, uint16_t view_y) {
    start({});
    clear_record();
    set_ram16(ram::scroll_world_x, view_x);
    set_ram16(ram::scroll_world_y, view_y);
  }
  // The record's 24-bit positions (pixels and fraction), and one moved by a
  // table's signed 8.8 step.
  static uint32_t x24() { return uint32_t(f16(-10)) << 8 | f8(-8); }
  static uint32_t y24() { return uint32_t(f16(-7)) << 8 | f8(-5); }
  static uint32_t stepped(uint32_t position, uint16_t step) {
    return (position + uint32_t(int32_t(int16_t(step)))) & 0xFFFFFF;
  }
  // The first frame of a sequence table's sequence for the record's facing
  // (tables below 0x6000 in bank 4): what a started animation shows at once.
  uint16_t first_frame(uint16_t table) {
    return rom16(uint16_t(table + 2 * f8(-2)), table < 0x6000 ? 4 : -1);
  }
  // A record as the pool_a loop gives it out: the pools built, one taken, its
  // bytes cleared.
  uint16_t take_pool_a_record() {
    run(BUILD_POOLS);
    run(ALLOCATE_POOL_A);
    const uint16_t x = uint16_t(m6809.y);
    clear_record(x);
    return x;
  }
};
