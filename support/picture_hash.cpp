/*
 * Folds the picture's raw memory into one 64-bit number.
 */
#include "support/picture_hash.h"

#include <cstring>

uint64_t picture_hash(const FramePicture& picture) {
  // The loop reads whole words, so a remainder would be read past the picture's end.
  static_assert(sizeof picture % 8 == 0);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&picture);
  uint64_t hash = 14695981039346656037ull;
  for (size_t k = 0; k < sizeof picture; k += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + k, 8);
    hash = (hash ^ word) * 1099511628211ull;
    hash ^= hash >> 32;
  }
  return hash;
}
