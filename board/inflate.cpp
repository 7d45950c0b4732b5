#include "board/inflate.h"

#include <climits>
#include <cstring>

namespace {

constexpr int INFLATE_MAX_BITS = 15;
constexpr int INFLATE_MAX_LITERALS = 288;
constexpr int INFLATE_MAX_DISTANCES = 30;
// Codes of up to this many bits are found by one look-up: every fixed code and
// nearly every code a compressor writes; the rest take the bit-by-bit walk.
constexpr int INFLATE_FAST_BITS = 9;
constexpr int INFLATE_FAST_SIZE = 1 << INFLATE_FAST_BITS;

struct InflateState {
  const uint8_t* src;
  size_t src_len;
  size_t src_pos;
  // Input bits not yet used, the next one lowest; only whole bytes are
  // loaded, and the bits above bit_count are zero.
  uint64_t bit_buf;
  int32_t bit_count;
  uint8_t* dst;
  size_t dst_cap;
  size_t dst_len;
  uint32_t error;
};

// Canonical Huffman code: the number of codes of each length and the symbols
// ordered by length, then by value. `fast`, indexed by the next
// INFLATE_FAST_BITS input bits, holds symbol << 4 | code length for the code
// those bits begin with, or 0 when it is longer or unassigned.
struct HuffmanTable {
  uint16_t count[INFLATE_MAX_BITS + 1];
  uint16_t symbol[INFLATE_MAX_LITERALS];
  uint16_t fast[INFLATE_FAST_SIZE];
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
  // The same canonical codes as inflate_walk counts through.
  // Codes go most significant bit first into a stream read from its lowest
  // bit, so each is entered reversed, once for every value of the bits after it.
  for (int i = 0; i < INFLATE_FAST_SIZE; i++) table->fast[i] = 0;
  int code = 0, index = 0;
  for (int len = 1; len <= INFLATE_FAST_BITS; len++) {
    for (int k = 0; k < table->count[len]; k++, code++, index++) {
      int reversed = 0;
      for (int b = 0; b < len; b++) reversed |= (code >> b & 1) << (len - 1 - b);
      for (int i = reversed; i < INFLATE_FAST_SIZE; i += 1 << len)
        table->fast[i] = static_cast<uint16_t>(table->symbol[index] << 4 | len);
    }
    code *= 2;
  }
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

// Loads whole bytes while they fit, so that a code and its extra bits are
// usually in hand; never past the input.
inline void inflate_refill(InflateState* s) {
  if (s->src_len - s->src_pos >= 8) {
    // Away from the end, as many bytes as fit in one go; assembled byte by
    // byte, which compilers turn into one load, whatever the byte order.
    const uint8_t* p = s->src + s->src_pos;
    uint64_t word = 0;
    for (int i = 0; i < 8; i++) word |= static_cast<uint64_t>(p[i]) << (8 * i);
    int take = (63 - s->bit_count) / 8;  // at most 7, so that no shift reaches 64
    s->bit_buf |= (word & ((uint64_t{1} << (8 * take)) - 1)) << s->bit_count;
    s->bit_count += 8 * take;
    s->src_pos += static_cast<size_t>(take);
    return;
  }
  while (s->bit_count <= 56 && s->src_pos < s->src_len) {
    s->bit_buf |= static_cast<uint64_t>(s->src[s->src_pos++]) << s->bit_count;
    s->bit_count += 8;
  }
}

inline void inflate_drop(InflateState* s, int n) {
  s->bit_buf >>= n;
  s->bit_count -= n;
}

// n bits (up to 16), least significant first. Running out of input sets
// `error` and gives 0.
inline uint32_t inflate_bits(InflateState* s, int n) {
  if (s->bit_count < n) {
    inflate_refill(s);
    if (s->bit_count < n) {
      s->error = 1;
      return 0;
    }
  }
  uint32_t value = static_cast<uint32_t>(s->bit_buf & ((uint64_t{1} << n) - 1));
  inflate_drop(s, n);
  return value;
}

// The canonical walk, one bit at a time, for what the look-up cannot settle:
// codes longer than it covers, unassigned codes, and the end of the input. The
// caller has refilled, so fewer than 15 bits are held only when the input has
// no more, and running out of held bits is running out of input.
int inflate_walk(InflateState* s, const HuffmanTable* table) {
  uint64_t bits = s->bit_buf;
  int code = 0, first = 0, index = 0;
  for (int len = 1; len <= INFLATE_MAX_BITS && len <= s->bit_count; len++) {
    code |= static_cast<int>(bits & 1);
    bits >>= 1;
    int count = table->count[len];
    if (code - first < count) {
      inflate_drop(s, len);
      return table->symbol[index + code - first];
    }
    index += count;
    first = (first + count) * 2;
    code *= 2;
  }
  return -1;
}

// A symbol, or -1 when the input runs out or no code matches within 15 bits.
// The walk kept apart and `inline` on this and the bit helpers make compilers
// inline them into inflate_codes; without that its copy of the state escapes
// and lives in memory again.
inline int inflate_decode(InflateState* s, const HuffmanTable* table) {
  if (s->bit_count < INFLATE_MAX_BITS) inflate_refill(s);
  // Fewer bits than the look-up's index are held only at the end of the input,
  // where the missing ones read as zeros; an entry is still right when its code
  // is no longer than the bits held, as a code's own bits alone decide it.
  int entry = table->fast[s->bit_buf & (INFLATE_FAST_SIZE - 1)];
  int fast_len = entry & 15;
  if (fast_len == 0 || fast_len > s->bit_count) return inflate_walk(s, table);
  inflate_drop(s, fast_len);
  return entry >> 4;
}

int inflate_put(InflateState* s, uint8_t byte) {
  if (s->dst_len >= s->dst_cap) return 0;
  s->dst[s->dst_len++] = byte;
  return 1;
}

void inflate_stored(InflateState* s) {
  // The bits left in the current byte are padding; whole bytes held go back
  // to the input, as the block's bytes are copied from there.
  s->src_pos -= static_cast<size_t>(s->bit_count / 8);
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

void inflate_codes(InflateState* state, const HuffmanTable* literals, const HuffmanTable* distances) {
  // The loop works on a copy in this frame: every output byte is a store
  // through a uint8_t pointer, which may alias anything reached through
  // `state`, so the compiler would reload the bit buffer after each one.
  InflateState local = *state;
  InflateState* s = &local;
  for (;;) {
    // A -1 (no code, or the input ran out) ends the stream: it is never a byte.
    int symbol = inflate_decode(s, literals);
    if (symbol < 0) {
      s->error = 1;
      break;
    }
    if (symbol < 256) {
      if (!inflate_put(s, static_cast<uint8_t>(symbol))) {
        s->error = 1;
        break;
      }
      continue;
    }
    if (symbol == 256) break;
    symbol -= 257;
    if (symbol >= 29) {
      s->error = 1;
      break;
    }
    size_t length = LENGTH_BASE[symbol] + inflate_bits(s, LENGTH_EXTRA[symbol]);
    int d = inflate_decode(s, distances);
    if (d < 0 || d >= INFLATE_MAX_DISTANCES) {
      s->error = 1;
      break;
    }
    size_t distance = DISTANCE_BASE[d] + inflate_bits(s, DISTANCE_EXTRA[d]);
    // A copy that would not fit fails whole: the output is never cut short.
    if (s->error || distance > s->dst_len || length > s->dst_cap - s->dst_len) {
      s->error = 1;
      break;
    }
    uint8_t* to = s->dst + s->dst_len;
    const uint8_t* from = to - distance;
    // An overlapping copy goes byte by byte, so that it repeats its pattern.
    if (distance >= length) {
      std::memcpy(to, from, length);
    } else {
      for (size_t i = 0; i < length; i++) to[i] = from[i];
    }
    s->dst_len += length;
  }
  *state = local;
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
