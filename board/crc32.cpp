#include "board/crc32.h"

#include <array>

namespace {

using Crc32Tables = std::array<std::array<uint32_t, 256>, 8>;

// tables[0] is the byte-wise table; tables[k][b] is the CRC of byte b followed
// by k zero bytes, which lets eight bytes be folded in with eight independent
// look-ups instead of eight dependent steps.
// Built by the compiler: nothing is left to build on first use, so the
// updater's worker and the main thread can never race on it.
constexpr Crc32Tables make_crc32_tables() {
  Crc32Tables tables{};
  for (uint32_t b = 0; b < 256; b++) {
    uint32_t c = b;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    tables[0][b] = c;
  }
  for (size_t k = 1; k < 8; k++)
    for (size_t b = 0; b < 256; b++) tables[k][b] = (tables[k - 1][b] >> 8) ^ tables[0][tables[k - 1][b] & 0xFF];
  return tables;
}

constexpr Crc32Tables crc32_tables = make_crc32_tables();

// Little-endian by construction, whatever the machine's byte order; compilers
// make it one load where they can.
uint32_t crc32_load(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t length) {
  const Crc32Tables& t = crc32_tables;
  uint32_t c = ~crc;
  for (; length >= 8; data += 8, length -= 8) {
    uint32_t lo = c ^ crc32_load(data);
    uint32_t hi = crc32_load(data + 4);
    c = t[7][lo & 0xFF] ^ t[6][lo >> 8 & 0xFF] ^ t[5][lo >> 16 & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
        t[2][hi >> 8 & 0xFF] ^ t[1][hi >> 16 & 0xFF] ^ t[0][hi >> 24];
  }
  for (; length > 0; data++, length--) c = (c >> 8) ^ t[0][(c ^ *data) & 0xFF];
  return ~c;
}

uint32_t crc32_compute(const uint8_t* data, size_t length) { return crc32_update(0, data, length); }
