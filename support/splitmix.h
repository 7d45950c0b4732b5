// splitmix64: a small random stream for tests and test tools; every seed, 0
// too, gives a full-period stream, and the same seed the same numbers.
#pragma once
#include <cstdint>

inline uint64_t splitmix_next(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
