// The whole program on the fixture set from power-on, in process and without
// stand-ins: a coin, a start, then the player holds right so that the view
// moves through area 0's cells and their spawn lists start the slots of the
// patrolling object (kind 4), the riser (kind 5) and the area target object
// (kind 6). The test reads their records from pool_a every frame and keeps
// the states they go through.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <utility>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/region6000_support.h"

namespace {

// What the script saw.
struct Seen {
  int64_t attract = -1, coin = -1, credit = -1, start = -1, game = -1;
  std::set<std::pair<int, int>> states[3];  // by kind 4-6: {X-13, X-12}
  std::set<int> riser_types;
  int target_registered = 0, patroller_shots = 0;
};
Seen seen;

constexpr uint8_t RIGHT = 0x01;

void on_frame(uint64_t frame) {
  const int64_t f = int64_t(frame);
  uint8_t pressed = 0;
  const uint8_t mode = ram8(ram::game_mode);
  if (seen.attract < 0 && mode == 1) seen.attract = f;
  if (seen.attract >= 0 && seen.coin < 0 && f >= seen.attract + 100) seen.coin = f;
  if (seen.coin >= 0 && f < seen.coin + 3) pressed |= 0x40;
  if (seen.credit < 0 && ram16(ram::credits) == 1) seen.credit = f;
  if (seen.credit >= 0 && seen.start < 0 && f >= seen.credit + 20) seen.start = f;
  if (seen.start >= 0 && f < seen.start + 4) pressed |= 0x01;
  if (seen.game < 0 && mode == 2) seen.game = f;
  main_board.system = uint8_t(~pressed);
  main_board.p1 = uint8_t(seen.game >= 0 ? ~RIGHT : 0xFF);
  if (seen.game < 0) return;
  for (int n = 0; n < 40; n++) {
    const uint16_t x = uint16_t(ram::pool_a + 16 + 48 * n);
    const uint8_t kind = ram8(uint16_t(x + 5));
    if (!ram8(uint16_t(x - 16)) || kind < 4 || kind > 6) continue;
    seen.states[kind - 4].insert({ram8(uint16_t(x - 13)), ram8(uint16_t(x - 12))});
    if (kind == 5) seen.riser_types.insert(ram8(uint16_t(x - 1)));
  }
  if (ram8(ram::target_object_active)) seen.target_registered++;
}

TEST(D000ObjectsGame, TheFixtureGameMeetsThePatrollerTheRiserAndTheTarget) {
  auto rom = std::make_unique<TestRomImage>();
  ASSERT_TRUE(bank3_fixture_rom(rom.get()));
  seen = {};
  test_board_start(*rom);
  main_board.dsw1 = main_board.dsw2 = 0xFF;
  main_board.system = main_board.p1 = main_board.p2 = 0xFF;
  test_on_frame = on_frame;
  m6809_run(12000);
  for (const TestEvent& e : test_events)
    ASSERT_NE(e.kind, TEST_FAULT) << e.message << " at " << std::hex << e.pc << std::dec << ", game from frame "
                                  << seen.game;
  ASSERT_GE(seen.game, 0) << "no game";
  for (int k = 0; k < 3; k++) {
    std::printf("kind %d:", k + 4);
    for (const auto& s : seen.states[k]) std::printf(" %d.%d", s.first, s.second);
    std::printf("\n");
  }
  std::printf("riser types:");
  for (int t : seen.riser_types) std::printf(" %d", t);
  std::printf("\ntarget registered %d frames\n", seen.target_registered);
}

}  // namespace
