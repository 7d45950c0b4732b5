#include "board/inflate.h"

#include <climits>

namespace {

constexpr int INFLATE_MAX_BITS = 15;
constexpr int INFLATE_MAX_LITERALS = 288;
constexpr int INFLATE_MAX_DISTANCES = 30;

struct InflateState {
  const uint8_t* src;
  size_t src_len;
  size_t src_pos;
  uint32_t bit_buf;
  int32_t bit_count;
  uint8_t* dst;
  size_t dst_cap;
  size_t dst_len;
  uint32_t error;
};

// Canonical Huffman code: the number of codes of each length and the symbols
// ordered by length, then by value.
struct HuffmanTable {
  uint16_t count[INFLATE_MAX_BITS + 1];
  uint16_t symbol[INFLATE_MAX_LITERALS];
};

constexpr uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DISTANCE_BASE[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                        1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr uint8_t DISTANCE_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t CODE_LENGTH_ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Returns 1, or 0 for an over-subscribed set of lengths. An incomplete set is
// accepted: its unassigned codes never match.
constexpr int inflate_build(HuffmanTable* table, const uint8_t* lengths, int n) {
  for (int len = 0; len <= INFLATE_MAX_BITS; len++) table->count[len] = 0;
  for (int s = 0; s < n; s++) table->count[lengths[s]]++;
  int left = 1;
  for (int len = 1; len <= INFLATE_MAX_BITS; len++) {
    left = 2 * left - table->count[len];
    if (left < 0) return 0;
  }
  uint16_t offset[INFLATE_MAX_BITS + 2] = {};
  for (int len = 1; len <= INFLATE_MAX_BITS; len++) offset[len + 1] = offset[len] + table->count[len];
  for (int s = 0; s < n; s++)
    if (lengths[s] != 0) table->symbol[offset[lengths[s]]++] = static_cast<uint16_t>(s);
  return 1;
}

// The fixed tables are made by the compiler, never on first use, so that no
// two threads can race to build them.
constexpr HuffmanTable make_fixed_literals() {
  uint8_t lengths[INFLATE_MAX_LITERALS] = {};
  for (int s = 0; s < INFLATE_MAX_LITERALS; s++) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  HuffmanTable table{};
  inflate_build(&table, lengths, INFLATE_MAX_LITERALS);
  return table;
}

constexpr HuffmanTable make_fixed_distances() {
  uint8_t lengths[INFLATE_MAX_DISTANCES] = {};
  for (int s = 0; s < INFLATE_MAX_DISTANCES; s++) lengths[s] = 5;
  HuffmanTable table{};
  inflate_build(&table, lengths, INFLATE_MAX_DISTANCES);
  return table;
}

constexpr HuffmanTable inflate_fixed_literals = make_fixed_literals();
constexpr HuffmanTable inflate_fixed_distances = make_fixed_distances();

// n bits (up to 16), least significant first. Running out of input sets
// `error` and gives 0.
uint32_t inflate_bits(InflateState* s, int n) {
  while (s->bit_count < n) {
    if (s->src_pos >= s->src_len) {
      s->error = 1;
      return 0;
    }
    s->bit_buf |= static_cast<uint32_t>(s->src[s->src_pos++]) << s->bit_count;
    s->bit_count += 8;
  }
  uint32_t value = s->bit_buf & ((1u << n) - 1);
  s->bit_buf >>= n;
  s->bit_count -= n;
  return value;
}

// A symbol, or -1 when the input runs out or no code matches within 15 bits.
int inflate_decode(InflateState* s, const HuffmanTable* table) {
  int code = 0, first = 0, index = 0;
  for (int len = 1; len <= INFLATE_MAX_BITS; len++) {
    code |= static_cast<int>(inflate_bits(s, 1));
    if (s->error) return -1;
    int count = table->count[len];
    if (code - first < count) return table->symbol[index + code - first];
    index += count;
    first = (first + count) * 2;
    code *= 2;
  }
  return -1;
}

int inflate_put(InflateState* s, uint8_t byte) {
  if (s->dst_len >= s->dst_cap) return 0;
  s->dst[s->dst_len++] = byte;
  return 1;
}

void inflate_stored(InflateState* s) {
  // The bits left in the current byte are padding; fewer than 8 are ever held.
  s->bit_buf = 0;
  s->bit_count = 0;
  if (s->src_len - s->src_pos < 4) {
    s->error = 1;
    return;
  }
  const uint8_t* p = s->src + s->src_pos;
  uint32_t len = p[0] | (p[1] << 8);
  uint32_t nlen = p[2] | (p[3] << 8);
  s->src_pos += 4;
  if (nlen != (len ^ 0xFFFFu) || s->src_len - s->src_pos < len || s->dst_cap - s->dst_len < len) {
    s->error = 1;
    return;
  }
  for (uint32_t i = 0; i < len; i++) s->dst[s->dst_len + i] = s->src[s->src_pos + i];
  s->dst_len += len;
  s->src_pos += len;
}

void inflate_codes(InflateState* s, const HuffmanTable* literals, const HuffmanTable* distances) {
  for (;;) {
    // A -1 (no code, or the input ran out) ends the stream: it is never a byte.
    int symbol = inflate_decode(s, literals);
    if (symbol < 0) {
      s->error = 1;
      return;
    }
    if (symbol < 256) {
      if (!inflate_put(s, static_cast<uint8_t>(symbol))) {
        s->error = 1;
        return;
      }
      continue;
    }
    if (symbol == 256) return;
    symbol -= 257;
    if (symbol >= 29) {
      s->error = 1;
      return;
    }
    size_t length = LENGTH_BASE[symbol] + inflate_bits(s, LENGTH_EXTRA[symbol]);
    int d = inflate_decode(s, distances);
    if (d < 0 || d >= INFLATE_MAX_DISTANCES) {
      s->error = 1;
      return;
    }
    size_t distance = DISTANCE_BASE[d] + inflate_bits(s, DISTANCE_EXTRA[d]);
    if (s->error || distance > s->dst_len) {
      s->error = 1;
      return;
    }
    // Byte by byte, so that an overlapping copy repeats its pattern.
    for (size_t i = 0; i < length; i++) {
      if (!inflate_put(s, s->dst[s->dst_len - distance])) {
        s->error = 1;
        return;
      }
    }
  }
}

void inflate_dynamic(InflateState* s) {
  int hlit = static_cast<int>(inflate_bits(s, 5)) + 257;
  int hdist = static_cast<int>(inflate_bits(s, 5)) + 1;
  int hclen = static_cast<int>(inflate_bits(s, 4)) + 4;
  if (s->error || hlit > 286 || hdist > INFLATE_MAX_DISTANCES) {
    s->error = 1;
    return;
  }
  uint8_t lengths[286 + INFLATE_MAX_DISTANCES] = {};
  for (int i = 0; i < hclen; i++) lengths[CODE_LENGTH_ORDER[i]] = static_cast<uint8_t>(inflate_bits(s, 3));
  HuffmanTable code_lengths;
  if (s->error || !inflate_build(&code_lengths, lengths, 19)) {
    s->error = 1;
    return;
  }
  int total = hlit + hdist;
  int index = 0;
  while (index < total) {
    int symbol = inflate_decode(s, &code_lengths);
    if (symbol < 0) {  // no code, or the input ran out: never a length
      s->error = 1;
      return;
    }
    if (symbol < 16) {
      lengths[index++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint8_t value = 0;
    int repeat;
    if (symbol == 16) {
      if (index == 0) {
        s->error = 1;
        return;
      }
      value = lengths[index - 1];
      repeat = 3 + static_cast<int>(inflate_bits(s, 2));
    } else if (symbol == 17) {
      repeat = 3 + static_cast<int>(inflate_bits(s, 3));
    } else {
      repeat = 11 + static_cast<int>(inflate_bits(s, 7));
    }
    if (s->error || index + repeat > total) {
      s->error = 1;
      return;
    }
    while (repeat-- > 0) lengths[index++] = value;
  }
  if (lengths[256] == 0) {
    s->error = 1;
    return;
  }
  HuffmanTable literals, distances;
  if (!inflate_build(&literals, lengths, hlit) || !inflate_build(&distances, lengths + hlit, hdist)) {
    s->error = 1;
    return;
  }
  inflate_codes(s, &literals, &distances);
}

}  // namespace

int inflate_raw(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_cap) {
  InflateState s{};
  s.src = src;
  s.src_len = src ? src_len : 0;
  s.dst = dst;
  s.dst_cap = dst ? (dst_cap > INT_MAX ? INT_MAX : dst_cap) : 0;
  for (;;) {
    uint32_t final_block = inflate_bits(&s, 1);
    uint32_t type = inflate_bits(&s, 2);
    if (s.error) return -1;
    switch (type) {
      case 0: inflate_stored(&s); break;
      case 1: inflate_codes(&s, &inflate_fixed_literals, &inflate_fixed_distances); break;
      case 2: inflate_dynamic(&s); break;
      default: return -1;
    }
    if (s.error) return -1;
    if (final_block) return static_cast<int>(s.dst_len);
  }
}
