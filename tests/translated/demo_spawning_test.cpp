// The whole program on the fixture's program ROM from the reset vector through
// the start-up and attract modes into the demo's play: the update sequence of
// each play frame reads area 0's start cell's spawn list and its slots fill
// pool_a in waves. Routines of regions not translated yet are stood in for:
// load_area_settings keeps its contract with the spawn-list reader; the view
// follow, the other object loops, the collision checks, the drawing and the
// player's routines only return (the view stays in its start cell).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/region6000_support.h"

namespace {

constexpr uint16_t READER = 0x0670;  // spawn_list_reader + 16

// load_area_settings (0x8DE7): bank 2 left selected, B at X+6, and the reader
// restarted on the list of the view's cell (byte 3 of its area-cell entry).
uint16_t stand_in_load_area_settings_for_reader(uint16_t) {
  test_cpu_write(5, ram::bank_select, 2);
  const uint8_t step = uint8_t(m6809.b);
  test_cpu_write(1, uint16_t(m6809.x + 6), step);
  const uint16_t cell = uint16_t(0x4300 + 4 * ram16(ram::view_cell_index));
  test_cpu_write(1, READER, test_cpu_read(1, uint16_t(cell + 3)));
  test_cpu_write(1, READER + 1, step);
  test_cpu_write(1, READER - 16, 1);
  test_cpu_write(1, READER - 13, 0);
  test_cpu_write(1, READER - 12, 0);
  return test_cpu_rts();
}

// The frames in which pool_a lost free records, and how many.
struct Spawn {
  uint64_t frame;
  int count;
};
std::vector<Spawn> spawns;
int free_before = -1;
// Slot 3's objects walk off from where they spawn: their x from the view's
// left edge in the frame each appears.
std::vector<uint16_t> slot3_dx;
uint8_t status_before[40];
void on_frame(uint64_t frame) {
  const int free_now = ram8(ram::pool_a_free);
  if (free_before >= 0 && free_now < free_before && ram8(ram::game_mode) == 1)
    spawns.push_back({frame, free_before - free_now});
  free_before = free_now;
  for (int n = 0; n < 40; n++) {
    const uint16_t x = uint16_t(ram::pool_a + 16 + 48 * n);
    const uint8_t status = ram8(uint16_t(x - 16));
    if (status && !status_before[n] && ram8(uint16_t(x + 5)) == 3)
      slot3_dx.push_back(uint16_t(ram16(uint16_t(x - 10)) - ram16(ram::scroll_world_x)));
    status_before[n] = status;
  }
}

TEST(DemoSpawning, AreaZeroSpawnsItsWavesIntoPoolA) {
  auto rom = std::make_unique<TestRomImage>();
  ASSERT_TRUE(bank3_fixture_rom(rom.get()));
  spawns.clear();
  free_before = -1;
  slot3_dx.clear();
  std::fill(std::begin(status_before), std::end(status_before), uint8_t{0});
  test_board_start(*rom);
  main_board.dsw1 = main_board.dsw2 = 0xFF;
  main_board.system = main_board.p1 = main_board.p2 = 0xFF;
  test_add_routine(-1, 0x8DE7, stand_in_load_area_settings_for_reader);
  // follow_player_horizontally and its column steps, follow_player_vertically,
  // update_pool_c_objects, update_pool_b_objects, update_object_slots_15d2,
  // run_collision_checks, draw_all_objects, handle_player_up_down,
  // set_walk_direction_from_controls.
  for (uint16_t pc : {0x8001, 0x8033, 0x82BA, 0x8527, 0xFBB3, 0xE1FC, 0xE55A, 0xEE73, 0xF6F2, 0x908B, 0x9233})
    test_add_routine(-1, pc, stand_in_rts);
  test_on_frame = on_frame;
  EXPECT_EQ(m6809_run(2500), 0);
  for (const TestEvent& e : test_events) ASSERT_NE(e.kind, TEST_FAULT) << std::hex << e.pc << " " << e.message;

  // The start cell names list 1: slot 3 with pattern 0 (three spawns, 20
  // frames' delay) and slot 4 with pattern 1 (two spawns, 10 frames' delay).
  // Area 0's allowances at rank 0 are 3 for slot 3 and 4 for slot 4.
  EXPECT_EQ(ram8(READER), 1);
  EXPECT_EQ(ram8(ram::area_rank_params + 3), 0);
  EXPECT_EQ(ram8(ram::area_rank_params + 4), 0);
  std::vector<int> params[16];
  for (int n = 0; n < 40; n++) {
    const uint16_t x = uint16_t(ram::pool_a + 16 + 48 * n);
    const uint8_t kind = ram8(uint16_t(x + 5));
    if (ram8(uint16_t(x - 16)) == 1 && (kind == 3 || kind == 4)) params[kind].push_back(ram8(uint16_t(x - 14)));
  }
  std::sort(slot3_dx.begin(), slot3_dx.end());
  EXPECT_EQ(slot3_dx, (std::vector<uint16_t>{0x400, 0x440, 0x480}));
  std::sort(params[3].begin(), params[3].end());
  std::sort(params[4].begin(), params[4].end());
  EXPECT_EQ(params[3], (std::vector<int>{0, 1, 2}));
  // Slot 4's objects (the patrolling object) move the parameter out of X-14
  // at their set-up.
  EXPECT_EQ(params[4].size(), 4u) << "two waves of slot 4";

  // Seven spawns, one at a time; slot 4's second wave waits for its pause
  // (60 + 1 calls of the timing sequence) after its first.
  int total = 0;
  for (const Spawn& s : spawns) {
    EXPECT_EQ(s.count, 1) << "frame " << s.frame;
    total += s.count;
  }
  EXPECT_EQ(total, 7);
  ASSERT_EQ(spawns.size(), 7u);
  EXPECT_GT(spawns.back().frame - spawns.front().frame, 60u);
}

}  // namespace
