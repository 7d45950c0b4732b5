/*
 * Computes the MD5 digest of a buffer in memory as 32 lower-case hex digits. md5_hex feeds the
 * full 64-byte blocks straight from the input to md5_block, which updates the four state words in
 * place, then builds the padded end in a small buffer and feeds that the same way. The blocks must
 * go in order, as each one starts from the state the last one left.
 */
#include "tests/support/md5.h"

#include <cstdio>
#include <cstring>

namespace {

// The rounds written out: the digest of every picture took two fifths of the
// fast-path cases' time where the tests run slowest (under the sanitizers), and
// a loop that picks each step's function, word and shift by index ran some
// three times slower there than these straight-line steps.
constexpr uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }
// Picks bits without a branch: where b has a 1 the result takes c's bit, elsewhere d's. f2 does
// the same with d choosing between b and c.
constexpr uint32_t f1(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
constexpr uint32_t f2(uint32_t b, uint32_t c, uint32_t d) { return c ^ (d & (b ^ c)); }
constexpr uint32_t f3(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
constexpr uint32_t f4(uint32_t b, uint32_t c, uint32_t d) { return c ^ (b | ~d); }

// Changes only its first argument. The calls below rotate the four names instead of moving the
// values, so the word just written is the next step's b.
#define MD5_STEP(f, a, b, c, d, word, k, s) a = b + rotl(a + f(b, c, d) + (word) + (k), s)

void md5_block(uint32_t h[4], const uint8_t* p) {
  uint32_t m[16];
  // Words are little-endian whatever the host: bytes 01 02 03 04 give 0x04030201. The top byte is
  // widened to unsigned first, since a value of 0x80 or more shifted by 24 would not fit a signed
  // int.
  for (int i = 0; i < 16; i++)
    m[i] = p[4 * i] | p[4 * i + 1] << 8 | p[4 * i + 2] << 16 | static_cast<uint32_t>(p[4 * i + 3]) << 24;
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  MD5_STEP(f1, a, b, c, d, m[0], 0xd76aa478, 7);
  MD5_STEP(f1, d, a, b, c, m[1], 0xe8c7b756, 12);
  MD5_STEP(f1, c, d, a, b, m[2], 0x242070db, 17);
  MD5_STEP(f1, b, c, d, a, m[3], 0xc1bdceee, 22);
  MD5_STEP(f1, a, b, c, d, m[4], 0xf57c0faf, 7);
  MD5_STEP(f1, d, a, b, c, m[5], 0x4787c62a, 12);
  MD5_STEP(f1, c, d, a, b, m[6], 0xa8304613, 17);
  MD5_STEP(f1, b, c, d, a, m[7], 0xfd469501, 22);
  MD5_STEP(f1, a, b, c, d, m[8], 0x698098d8, 7);
  MD5_STEP(f1, d, a, b, c, m[9], 0x8b44f7af, 12);
  MD5_STEP(f1, c, d, a, b, m[10], 0xffff5bb1, 17);
  MD5_STEP(f1, b, c, d, a, m[11], 0x895cd7be, 22);
  MD5_STEP(f1, a, b, c, d, m[12], 0x6b901122, 7);
  MD5_STEP(f1, d, a, b, c, m[13], 0xfd987193, 12);
  MD5_STEP(f1, c, d, a, b, m[14], 0xa679438e, 17);
  MD5_STEP(f1, b, c, d, a, m[15], 0x49b40821, 22);
  // From here the words are no longer taken in order: step i of this round uses word (5i + 1) mod
  // 16, the next round (3i + 5) mod 16 and the last 7i mod 16.
  MD5_STEP(f2, a, b, c, d, m[1], 0xf61e2562, 5);
  MD5_STEP(f2, d, a, b, c, m[6], 0xc040b340, 9);
  MD5_STEP(f2, c, d, a, b, m[11], 0x265e5a51, 14);
  MD5_STEP(f2, b, c, d, a, m[0], 0xe9b6c7aa, 20);
  MD5_STEP(f2, a, b, c, d, m[5], 0xd62f105d, 5);
  MD5_STEP(f2, d, a, b, c, m[10], 0x02441453, 9);
  MD5_STEP(f2, c, d, a, b, m[15], 0xd8a1e681, 14);
  MD5_STEP(f2, b, c, d, a, m[4], 0xe7d3fbc8, 20);
  MD5_STEP(f2, a, b, c, d, m[9], 0x21e1cde6, 5);
  MD5_STEP(f2, d, a, b, c, m[14], 0xc33707d6, 9);
  MD5_STEP(f2, c, d, a, b, m[3], 0xf4d50d87, 14);
  MD5_STEP(f2, b, c, d, a, m[8], 0x455a14ed, 20);
  MD5_STEP(f2, a, b, c, d, m[13], 0xa9e3e905, 5);
  MD5_STEP(f2, d, a, b, c, m[2], 0xfcefa3f8, 9);
  MD5_STEP(f2, c, d, a, b, m[7], 0x676f02d9, 14);
  MD5_STEP(f2, b, c, d, a, m[12], 0x8d2a4c8a, 20);
  MD5_STEP(f3, a, b, c, d, m[5], 0xfffa3942, 4);
  MD5_STEP(f3, d, a, b, c, m[8], 0x8771f681, 11);
  MD5_STEP(f3, c, d, a, b, m[11], 0x6d9d6122, 16);
  MD5_STEP(f3, b, c, d, a, m[14], 0xfde5380c, 23);
  MD5_STEP(f3, a, b, c, d, m[1], 0xa4beea44, 4);
  MD5_STEP(f3, d, a, b, c, m[4], 0x4bdecfa9, 11);
  MD5_STEP(f3, c, d, a, b, m[7], 0xf6bb4b60, 16);
  MD5_STEP(f3, b, c, d, a, m[10], 0xbebfbc70, 23);
  MD5_STEP(f3, a, b, c, d, m[13], 0x289b7ec6, 4);
  MD5_STEP(f3, d, a, b, c, m[0], 0xeaa127fa, 11);
  MD5_STEP(f3, c, d, a, b, m[3], 0xd4ef3085, 16);
  MD5_STEP(f3, b, c, d, a, m[6], 0x04881d05, 23);
  MD5_STEP(f3, a, b, c, d, m[9], 0xd9d4d039, 4);
  MD5_STEP(f3, d, a, b, c, m[12], 0xe6db99e5, 11);
  MD5_STEP(f3, c, d, a, b, m[15], 0x1fa27cf8, 16);
  MD5_STEP(f3, b, c, d, a, m[2], 0xc4ac5665, 23);
  MD5_STEP(f4, a, b, c, d, m[0], 0xf4292244, 6);
  MD5_STEP(f4, d, a, b, c, m[7], 0x432aff97, 10);
  MD5_STEP(f4, c, d, a, b, m[14], 0xab9423a7, 15);
  MD5_STEP(f4, b, c, d, a, m[5], 0xfc93a039, 21);
  MD5_STEP(f4, a, b, c, d, m[12], 0x655b59c3, 6);
  MD5_STEP(f4, d, a, b, c, m[3], 0x8f0ccc92, 10);
  MD5_STEP(f4, c, d, a, b, m[10], 0xffeff47d, 15);
  MD5_STEP(f4, b, c, d, a, m[1], 0x85845dd1, 21);
  MD5_STEP(f4, a, b, c, d, m[8], 0x6fa87e4f, 6);
  MD5_STEP(f4, d, a, b, c, m[15], 0xfe2ce6e0, 10);
  MD5_STEP(f4, c, d, a, b, m[6], 0xa3014314, 15);
  MD5_STEP(f4, b, c, d, a, m[13], 0x4e0811a1, 21);
  MD5_STEP(f4, a, b, c, d, m[4], 0xf7537e82, 6);
  MD5_STEP(f4, d, a, b, c, m[11], 0xbd3af235, 10);
  MD5_STEP(f4, c, d, a, b, m[2], 0x2ad7d2bb, 15);
  MD5_STEP(f4, b, c, d, a, m[9], 0xeb86d391, 21);
  // The block's result is added to the state it started from, wrapping at 32 bits.
  h[0] += a, h[1] += b, h[2] += c, h[3] += d;
}

#undef MD5_STEP

}  // namespace

std::string md5_hex(const void* data, size_t n) {
  uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // For n = 130 this is 128, which leaves 2 bytes for the tail.
  size_t whole = n / 64 * 64;
  for (size_t i = 0; i < whole; i += 64) md5_block(h, p + i);
  uint8_t tail[128] = {};
  size_t rest = n - whole;
  // Skipped when nothing is left, so an empty input with a null pointer never reaches memcpy.
  if (rest) std::memcpy(tail, p + whole, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and the 8-byte length must fit after the rest: 55 + 1 + 8 fill one block
  // exactly, while 56 left-over bytes need a second. The gap between them is already zero from the
  // initializer.
  size_t tail_len = rest < 56 ? 64 : 128;
  uint64_t bits = static_cast<uint64_t>(n) * 8;
  // The length is in bits, lowest byte first: 3 bytes of input put 0x18 at tail[56] and zeros
  // after it.
  for (int i = 0; i < 8; i++) tail[tail_len - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
  for (size_t i = 0; i < tail_len; i += 64) md5_block(h, tail + i);
  char out[33];
  // Each state word is printed from its lowest byte up, so 0x67452301 would read "01234567". Every
  // call also writes a terminator that the next pair overwrites; the last one lands in out[32].
  for (int i = 0; i < 16; i++) std::snprintf(out + 2 * i, 3, "%02x", (h[i / 4] >> (8 * (i % 4))) & 0xFF);
  return out;
}
