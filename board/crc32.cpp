#include "board/crc32.h"

#include <array>

namespace {

// Built by the compiler: nothing is left to build on first use, so the
// updater's worker and the main thread can never race on it.
constexpr std::array<uint32_t, 256> make_crc32_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t b = 0; b < 256; b++) {
    uint32_t c = b;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[b] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> crc32_table = make_crc32_table();

}  // namespace

uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t length) {
  uint32_t c = ~crc;
  for (size_t i = 0; i < length; i++) c = (c >> 8) ^ crc32_table[(c ^ data[i]) & 0xFF];
  return ~c;
}

uint32_t crc32_compute(const uint8_t* data, size_t length) { return crc32_update(0, data, length); }
