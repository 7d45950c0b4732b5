// CRC-32 is affine over GF(2) in the bits of its input: flipping bit j of the
// patch flips a fixed set of result bits, whatever the other bytes hold. So
// the 32 patch bits that give a wanted CRC solve a 32 x 32 linear system.
#include "board/crc32.h"
#include "tools/make_fixture_romset/fixture.h"

namespace {

void write_patch(uint8_t* data, size_t at, int keeps_sums, uint32_t bits) {
  for (int k = 0; k < 4; k++) {
    data[at + k] = static_cast<uint8_t>(bits >> (8 * k));
    if (keeps_sums) data[at + 4 + k] = static_cast<uint8_t>(~(bits >> (8 * k)));
  }
}

}  // namespace

int fixture_patch_crc(uint8_t* data, size_t n, size_t at, int keeps_sums, uint32_t target) {
  size_t span = keeps_sums ? 8 : 4;
  if (at > n || span > n - at) return 0;
  write_patch(data, at, keeps_sums, 0);
  uint32_t base = crc32_compute(data, n);
  // Row i of the system: which patch bits flip result bit i, and the wanted flip.
  uint32_t rows[32] = {};
  uint32_t want = base ^ target;
  for (int j = 0; j < 32; j++) {
    write_patch(data, at, keeps_sums, 1u << j);
    uint32_t column = crc32_compute(data, n) ^ base;
    for (int i = 0; i < 32; i++)
      if (column >> i & 1) rows[i] |= 1u << j;
  }
  uint32_t rhs[32];
  for (int i = 0; i < 32; i++) rhs[i] = want >> i & 1;
  // Gauss-Jordan elimination: pivot on bit j of the rows.
  int pivot_row[32];
  int r = 0;
  for (int j = 0; j < 32; j++) {
    int p = -1;
    for (int i = r; i < 32; i++)
      if (rows[i] >> j & 1) {
        p = i;
        break;
      }
    if (p < 0) return 0;  // this place cannot reach every CRC
    uint32_t t = rows[p]; rows[p] = rows[r]; rows[r] = t;
    t = rhs[p]; rhs[p] = rhs[r]; rhs[r] = t;
    for (int i = 0; i < 32; i++)
      if (i != r && (rows[i] >> j & 1)) {
        rows[i] ^= rows[r];
        rhs[i] ^= rhs[r];
      }
    pivot_row[j] = r++;
  }
  uint32_t bits = 0;
  for (int j = 0; j < 32; j++) bits |= rhs[pivot_row[j]] << j;
  write_patch(data, at, keeps_sums, bits);
  return crc32_compute(data, n) == target;
}
