// The whole program on the fixture's program ROM from the reset vector through
// the start-up and attract modes into the demo's play: the update sequence of
// each play frame reads area 0's start cell's spawn list and its slots fill
// pool_a in waves, every routine as translated.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/region6000_support.h"

namespace tests::demo_spawning_test {

namespace {

constexpr uint16_t READER = 0x0670;  // spawn_list_reader + 16

// The frames in which pool_a lost free records, and how many.
struct Spawn {
  uint64_t frame;
  int count;
};
std::vector<Spawn> spawns;
int free_before = -1;
// Each object of slots 3 and 4 as it appears: slot 3's walk off from where
// they spawn, so their x is taken from the view's left edge in that frame.
struct Appearance {
  uint64_t frame;
  uint8_t kind, parameter;
  uint16_t dx;
  uint8_t allowance;  // the slot's allowance left in that frame
};
std::vector<Appearance> appearances;
uint8_t status_before[40];
int appeared(uint8_t kind) {
  return int(std::count_if(appearances.begin(), appearances.end(), [&](const Appearance& a) { return a.kind == kind; }));
}
void on_frame(uint64_t frame) {
  const int free_now = ram8(ram::pool_a_free);
  if (free_before >= 0 && free_now < free_before && ram8(ram::game_mode) == 1)
    spawns.push_back({frame, free_before - free_now});
  free_before = free_now;
  for (int n = 0; n < 40; n++) {
    const uint16_t x = uint16_t(ram::pool_a + 16 + 48 * n);
    const uint8_t status = ram8(uint16_t(x - 16)), kind = ram8(uint16_t(x + 5));
    if (status && !status_before[n] && (kind == 3 || kind == 4))
      appearances.push_back({frame, kind, ram8(uint16_t(x - 14)),
                             uint16_t(ram16(uint16_t(x - 10)) - ram16(ram::scroll_world_x)),
                             ram8(uint16_t(ram::area_rank_params + kind))});
    status_before[n] = status;
  }
  // The list's first round seen: slot 3's wave and slot 4's first.
  if (appeared(3) >= 3 && appeared(4) >= 2) m6809_stop();
}

TEST(DemoSpawning, AreaZeroSpawnsItsWavesIntoPoolA) {
  auto rom = std::make_unique<TestRomImage>();
  ASSERT_TRUE(bank3_fixture_rom(rom.get()));
  spawns.clear();
  free_before = -1;
  appearances.clear();
  std::fill(std::begin(status_before), std::end(status_before), uint8_t{0});
  test_board_start(*rom);
  main_board.dsw1 = main_board.dsw2 = 0xFF;
  main_board.system = main_board.p1 = main_board.p2 = 0xFF;
  test_on_frame = on_frame;
  EXPECT_EQ(m6809_run(2500), 0);
  for (const TestEvent& e : test_events) ASSERT_NE(e.kind, TEST_FAULT) << std::hex << e.pc << " " << e.message;

  // The start cell names list 1: slot 3 with pattern 0 (three spawns, 20
  // frames' delay) and slot 4 with pattern 2 (two spawns, 30 frames' delay).
  // Area 0's allowances at rank 0 are 3 for slot 3 and 4 for slot 4.
  EXPECT_EQ(ram8(READER), 1);
  std::vector<uint16_t> slot3_dx;
  std::vector<int> slot3_parameters, slot3_allowances, slot4_allowances;
  std::vector<uint64_t> slot3_frames, slot4_frames;
  for (const Appearance& a : appearances) {
    if (a.kind == 3) {
      slot3_dx.push_back(a.dx);
      slot3_parameters.push_back(a.parameter);
      slot3_allowances.push_back(a.allowance);
      slot3_frames.push_back(a.frame);
    } else {
      slot4_allowances.push_back(a.allowance);
      slot4_frames.push_back(a.frame);
    }
  }
  ASSERT_EQ(slot3_frames.size(), 3u);
  ASSERT_EQ(slot4_frames.size(), 2u);
  // Slot 3's pattern 0 steps right 0x40 a spawn, each spawn 21 frames after
  // the last, each spending one of the slot's allowance.
  EXPECT_EQ(slot3_dx, (std::vector<uint16_t>{0x400, 0x440, 0x480}));
  EXPECT_EQ(slot3_parameters, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(slot3_allowances, (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(slot3_frames[1] - slot3_frames[0], 21u);
  EXPECT_EQ(slot3_frames[2] - slot3_frames[1], 21u);
  // Slot 4's pattern 2: two spawns 31 frames apart, out of its 4. (Its
  // second wave, after the pause of its timing sequence, is the update
  // sequence's own test: here the demo's play goes on to other things.)
  EXPECT_EQ(slot4_allowances, (std::vector<int>{3, 2}));
  EXPECT_EQ(slot4_frames[1] - slot4_frames[0], 31u);

  // Spawns one at a time, and nothing but the list's two slots in pool_a.
  int total = 0;
  for (const Spawn& sp : spawns) {
    EXPECT_EQ(sp.count, 1) << "frame " << sp.frame;
    total += sp.count;
  }
  EXPECT_EQ(size_t(total), appearances.size());
}

}  // namespace

}  // namespace tests::demo_spawning_test
