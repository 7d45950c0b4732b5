// The input script of the whole-program games: a coin 100 frames into attract
// mode, the start 20 frames after the credit shows, no other input.
#pragma once
#include <cstdint>

#include "tests/translated/region6000_support.h"

// The frames at which each step was seen or taken (-1: not yet).
struct CoinAndStart {
  int64_t attract = -1, coin = -1, credit = -1, start = -1, game = -1;
};

// One frame of the script: returns the system byte's pressed bits (0x40 coin,
// 0x01 start) for this frame.
inline uint8_t coin_and_start(CoinAndStart& s, int64_t f) {
  uint8_t pressed = 0;
  const uint8_t mode = ram8(ram::game_mode);
  if (s.attract < 0 && mode == 1) s.attract = f;
  if (s.attract >= 0 && s.coin < 0 && f >= s.attract + 100) s.coin = f;
  if (s.coin >= 0 && f < s.coin + 3) pressed |= 0x40;
  if (s.credit < 0 && ram16(ram::credits) == 1) s.credit = f;
  if (s.credit >= 0 && s.start < 0 && f >= s.credit + 20) s.start = f;
  if (s.start >= 0 && f < s.start + 4) pressed |= 0x01;
  if (s.game < 0 && mode == 2) s.game = f;
  return pressed;
}
