// The start of a scripted game on the fixture's program: the board with every
// switch released, then, once attract mode has run 100 frames, a coin, and 20
// frames after the credit shows, the one-player start.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/region6000_support.h"

// The frames at which the script saw each step (-1: not yet).
struct CoinStart {
  int64_t attract = -1, coin = -1, credit = -1, start = -1;
};

// Called once a frame: the system port's pressed bits (coin 0x40, start 0x01)
// for this frame.
inline uint8_t coin_start_presses(CoinStart& s, int64_t f) {
  uint8_t pressed = 0;
  const uint8_t mode = ram8(ram::game_mode);
  if (s.attract < 0 && mode == 1) s.attract = f;
  if (s.attract >= 0 && s.coin < 0 && f >= s.attract + 100) s.coin = f;
  if (s.coin >= 0 && f < s.coin + 3) pressed |= 0x40;
  if (s.credit < 0 && ram16(ram::credits) == 1) s.credit = f;
  if (s.credit >= 0 && s.start < 0 && f >= s.credit + 20) s.start = f;
  if (s.start >= 0 && f < s.start + 4) pressed |= 0x01;
  return pressed;
}

// The board started on `rom` with every DIP switch and control released and
// the script's frame hook in place.
inline void coin_start_board(const TestRomImage& rom, int32_t accuracy, void (*on_frame)(uint64_t)) {
  test_board_start(rom, accuracy);
  main_board.dsw1 = 0xFF;
  main_board.dsw2 = 0xFF;
  main_board.system = main_board.p1 = main_board.p2 = 0xFF;
  test_on_frame = on_frame;
}

// The scripted game on the fixture's program in `rom`: the board started as
// above and run for at most `frames` frames (the frame hook may stop it
// sooner). Fails when the fixture cannot be laid out or the run met a fault.
inline ::testing::AssertionResult coin_start_game(TestRomImage& rom, int32_t accuracy, void (*on_frame)(uint64_t),
                                                  uint64_t frames) {
  if (!bank3_fixture_rom(&rom)) return ::testing::AssertionFailure() << "the fixture's program could not be laid out";
  coin_start_board(rom, accuracy, on_frame);
  m6809_run(frames);
  for (const TestEvent& e : test_events)
    if (e.kind == TEST_FAULT) return ::testing::AssertionFailure() << e.message << " at " << std::hex << e.pc;
  return ::testing::AssertionSuccess();
}
