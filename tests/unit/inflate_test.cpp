// inflate_raw against zlib's raw deflate, a table of malformed streams, and CRC-32.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/crc32.h"
#include "board/inflate.h"

namespace tests::inflate_test {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes zlib_deflate(const Bytes& in, int level, int strategy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  Bytes out(deflateBound(&z, in.size()) + 16);
  z.next_in = const_cast<Bytes::value_type*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Inputs that exercise every kind of block: empty, incompressible, long runs,
// text with long-distance matches, more than one stored block, and skewed
// byte frequencies, whose rarest bytes get codes of 10 to 15 bits: longer than
// the decoder's look-up covers.
std::vector<Bytes> sample_inputs() {
  std::mt19937 rng(1234);
  std::vector<Bytes> inputs;
  inputs.push_back({});
  inputs.push_back({0x42});
  Bytes random(70000);
  for (auto& b : random) b = static_cast<uint8_t>(rng());
  inputs.push_back(random);
  inputs.push_back(Bytes(40000, 0xFF));
  std::string text;
  const char* words[] = {"board ", "sprite ", "tile ", "palette ", "vector ", "bank ", "\n", "0x6000 "};
  while (text.size() < 100000) text += words[rng() % 8];
  inputs.push_back(Bytes(text.begin(), text.end()));
  Bytes mixed(50000);
  for (size_t i = 0; i < mixed.size(); i++)
    mixed[i] = (i / 300) % 2 ? static_cast<uint8_t>(rng() % 4) : static_cast<uint8_t>(i);
  inputs.push_back(mixed);
  for (size_t size : {8000, 60000}) {
    Bytes skewed(size);
    for (auto& b : skewed) b = static_cast<uint8_t>(std::countr_zero(rng() | 0x80000u) * 13 + rng() % 2);
    inputs.push_back(skewed);
  }
  return inputs;
}

struct Mode {
  int level, strategy;
};

TEST(Inflate, AgreesWithZlibOnEveryLevelAndStrategy) {
  std::vector<Mode> modes;
  for (int level = 0; level <= 9; level++) modes.push_back({level, Z_DEFAULT_STRATEGY});
  for (int strategy : {Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED}) modes.push_back({6, strategy});
  for (const Bytes& in : sample_inputs()) {
    for (const Mode& m : modes) {
      SCOPED_TRACE("size " + std::to_string(in.size()) + " level " + std::to_string(m.level) + " strategy " +
                   std::to_string(m.strategy));
      Bytes stream = zlib_deflate(in, m.level, m.strategy);
      Bytes out(in.size() + 1, 0xAA);
      // Exactly the capacity succeeds with identical bytes and writes nothing beyond.
      ASSERT_EQ(inflate_raw(stream.data(), stream.size(), out.data(), in.size()), static_cast<int>(in.size()));
      EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
      EXPECT_EQ(out[in.size()], 0xAA);
      // One byte less fails rather than cutting the output short.
      if (!in.empty()) {
        EXPECT_EQ(inflate_raw(stream.data(), stream.size(), out.data(), in.size() - 1), -1);
      }
    }
  }
}

TEST(Inflate, TruncatedStreamsFail) {
  // Stored blocks, both ends of matching, fixed codes (whose end-of-block code
  // is all zeros, as missing bits would read) and literals only.
  const Mode modes[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {9, Z_DEFAULT_STRATEGY},
                        {6, Z_FIXED},           {6, Z_HUFFMAN_ONLY}};
  for (const Bytes& in : sample_inputs()) {
    for (const Mode& m : modes) {
      Bytes stream = zlib_deflate(in, m.level, m.strategy);
      // Every cut for short streams; for long ones a spread and the last bytes.
      size_t step = stream.size() < 4000 ? 1 : stream.size() / 1500;
      Bytes out(in.size() + 1);
      for (size_t cut = 0; cut < stream.size(); cut += (stream.size() - cut <= 64 ? 1 : step)) {
        // A copy of just the prefix, so the sanitizer sees any read past it.
        Bytes prefix(stream.begin(), stream.begin() + static_cast<long>(cut));
        ASSERT_EQ(inflate_raw(prefix.data(), prefix.size(), out.data(), out.size()), -1)
            << "size " << in.size() << " level " << m.level << " strategy " << m.strategy << " cut at " << cut
            << " of " << stream.size();
      }
    }
  }
}

// Writes a deflate stream bit by bit: values least significant bit first,
// Huffman codes most significant bit first.
struct BitWriter {
  Bytes bytes;
  int used = 8;
  void put(uint32_t value, int n) {
    for (int i = 0; i < n; i++) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      bytes.back() |= static_cast<uint8_t>((value >> i & 1) << used++);
    }
  }
  void code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; i--) put(code >> i & 1, 1);
  }
  // A symbol of the fixed literal/length code.
  void fixed(int symbol) {
    if (symbol < 144) code(0x30 + symbol, 8);
    else if (symbol < 256) code(0x190 + symbol - 144, 9);
    else if (symbol < 280) code(symbol - 256, 7);
    else code(0xC0 + symbol - 280, 8);
  }
};

// A fixed final block: 'a', then one length/distance pair.
Bytes fixed_pair(int length_symbol, int distance_symbol) {
  BitWriter w;
  w.put(1, 1);
  w.put(1, 2);
  w.fixed('a');
  w.fixed(length_symbol);
  w.code(distance_symbol, 5);
  w.fixed(256);
  return w.bytes;
}

// A dynamic final block: literal/length code {'A', 256, 257: length 2}, which
// leaves the code 11 unassigned, and one distance code of length 1. The
// code-length code gives 0, 1, 2 and 18 two bits each.
BitWriter dynamic_header() {
  BitWriter w;
  w.put(1, 1);
  w.put(2, 2);
  w.put(258 - 257, 5);  // HLIT
  w.put(0, 5);          // HDIST = 1
  w.put(19 - 4, 4);     // HCLEN
  const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (int s : order) w.put(s == 0 || s == 1 || s == 2 || s == 18 ? 2 : 0, 3);
  auto zeros = [&](int n) {
    w.code(3, 2);  // 18
    w.put(n - 11, 7);
  };
  zeros(65);      // 0-64
  w.code(2, 2);   // 'A' (65): length 2
  zeros(138);     // 66-203
  zeros(52);      // 204-255
  w.code(2, 2);   // 256
  w.code(2, 2);   // 257
  w.code(1, 2);   // distance 0: length 1
  return w;
}

struct Case {
  const char* what;
  Bytes stream;
  int result;
  size_t capacity;
};

TEST(Inflate, HandMadeStreams) {
  BitWriter dyn_ok = dynamic_header();
  dyn_ok.code(0, 2);  // 'A'
  dyn_ok.code(2, 2);  // 257: length 3
  dyn_ok.code(0, 1);  // distance 1
  dyn_ok.code(1, 2);  // end of block
  // An unassigned code is a broken stream, even when a valid end follows it.
  BitWriter dyn_no_code = dynamic_header();
  dyn_no_code.code(0, 2);        // 'A'
  dyn_no_code.code(0x7FFF, 15);  // 11 and 13 more bits: no code of up to 15 bits
  dyn_no_code.code(1, 2);        // end of block
  BitWriter run_first;  // a repeat of the previous length with nothing before it
  run_first.put(1, 1);
  run_first.put(2, 2);
  run_first.put(0, 5);
  run_first.put(0, 5);
  run_first.put(0, 4);  // HCLEN 4: 16, 17, 18, 0
  for (int i = 0; i < 4; i++) run_first.put(2, 3);
  run_first.code(1, 2);  // 16 (codes by symbol: 0 00, 16 01, 17 10, 18 11)
  run_first.put(0, 16);
  // The code-length code {0: "0", 1: "10"} leaves 11 unassigned; one such code
  // in place of the first length, then lengths that would make a valid block.
  BitWriter no_length_code;
  no_length_code.put(1, 1);
  no_length_code.put(2, 2);
  no_length_code.put(0, 5);       // HLIT 257
  no_length_code.put(0, 5);       // HDIST 1
  no_length_code.put(18 - 4, 4);  // HCLEN 18: up to symbol 1
  for (int s : {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1})
    no_length_code.put(s == 0 ? 1 : s == 1 ? 2 : 0, 3);
  no_length_code.code(0x7FFF, 15);
  for (int i = 1; i < 256; i++) no_length_code.code(0, 1);  // lengths 0
  no_length_code.code(2, 2);                                 // 256: length 1
  no_length_code.code(2, 2);                                 // distance 0: length 1
  no_length_code.code(0, 1);                                 // end of block
  BitWriter oversubscribed;
  oversubscribed.put(1, 1);
  oversubscribed.put(2, 2);
  oversubscribed.put(0, 5);
  oversubscribed.put(0, 5);
  oversubscribed.put(0, 4);
  for (int i = 0; i < 4; i++) oversubscribed.put(1, 3);  // four codes of length 1
  oversubscribed.put(0, 16);
  BitWriter hlit_high;
  hlit_high.put(1, 1);
  hlit_high.put(2, 2);
  hlit_high.put(30, 5);  // 287
  hlit_high.put(0, 16);
  BitWriter hdist_high;
  hdist_high.put(1, 1);
  hdist_high.put(2, 2);
  hdist_high.put(0, 5);
  hdist_high.put(30, 5);  // 31
  hdist_high.put(0, 16);
  BitWriter no_end_code;  // every length 0, so symbol 256 has none
  no_end_code.put(1, 1);
  no_end_code.put(2, 2);
  no_end_code.put(0, 5);
  no_end_code.put(0, 5);
  no_end_code.put(0, 4);
  for (int s : {16, 17, 18, 0}) no_end_code.put(s == 18 || s == 0 ? 1 : 0, 3);  // 0 -> "0", 18 -> "1"
  no_end_code.code(1, 1);
  no_end_code.put(127, 7);  // 138 zeros
  no_end_code.code(1, 1);
  no_end_code.put(109, 7);  // 120 zeros: 258 lengths in all
  no_end_code.put(0, 16);
  BitWriter repeat_past_end;
  repeat_past_end.put(1, 1);
  repeat_past_end.put(2, 2);
  repeat_past_end.put(0, 5);
  repeat_past_end.put(0, 5);
  repeat_past_end.put(0, 4);
  for (int s : {16, 17, 18, 0}) repeat_past_end.put(s == 18 || s == 0 ? 1 : 0, 3);
  repeat_past_end.code(1, 1);
  repeat_past_end.put(127, 7);  // 138
  repeat_past_end.code(1, 1);
  repeat_past_end.put(127, 7);  // 138 more: past 258
  repeat_past_end.put(0, 16);

  Bytes max_run = fixed_pair(285, 0);  // 'a', then 258 copies at distance 1

  const std::vector<Case> cases = {
      {"empty input", {}, -1, 16},
      {"empty final stored block", {0x01, 0x00, 0x00, 0xFF, 0xFF}, 0, 16},
      {"empty final fixed block", {0x03, 0x00}, 0, 16},
      {"data after the final block is ignored", {0x01, 0x00, 0x00, 0xFF, 0xFF, 0x12, 0x34}, 0, 16},
      {"no final block", {0x00, 0x00, 0x00, 0xFF, 0xFF}, -1, 16},
      {"block type 3", {0x07, 0x00}, -1, 16},
      {"stored NLEN wrong", {0x01, 0x01, 0x00, 0xFF, 0xFF, 0x55}, -1, 16},
      {"stored bytes missing", {0x01, 0x03, 0x00, 0xFC, 0xFF, 0x55, 0x55}, -1, 16},
      {"stored LEN/NLEN cut", {0x01, 0x03, 0x00}, -1, 16},
      {"stored past capacity", {0x01, 0x03, 0x00, 0xFC, 0xFF, 1, 2, 3}, -1, 2},
      {"distance 1, length 258", max_run, 259, 259},
      {"distance 1, length 258, one short", max_run, -1, 258},
      {"distance before the output", fixed_pair(257, 1), -1, 16},
      {"length symbol 286", fixed_pair(286, 0), -1, 16},
      {"length symbol 287", fixed_pair(287, 0), -1, 16},
      {"distance symbol 30", fixed_pair(257, 30), -1, 16},
      {"distance symbol 31", fixed_pair(257, 31), -1, 16},
      {"dynamic, incomplete codes, single distance code", dyn_ok.bytes, 4, 16},
      {"dynamic, a code that matches no literal", dyn_no_code.bytes, -1, 16},
      {"dynamic, a code that matches no code length", no_length_code.bytes, -1, 16},
      {"dynamic, repeat with nothing before it", run_first.bytes, -1, 16},
      {"dynamic, repeat past the end", repeat_past_end.bytes, -1, 16},
      {"dynamic, over-subscribed code-length code", oversubscribed.bytes, -1, 16},
      {"dynamic, HLIT 287", hlit_high.bytes, -1, 16},
      {"dynamic, HDIST 31", hdist_high.bytes, -1, 16},
      {"dynamic, end-of-block code of length 0", no_end_code.bytes, -1, 16},
  };
  for (const Case& c : cases) {
    Bytes out(c.capacity + 1, 0xAA);
    // The input as its own allocation, so the sanitizer sees any read past it.
    Bytes in(c.stream);
    EXPECT_EQ(inflate_raw(in.empty() ? nullptr : in.data(), in.size(), out.data(), c.capacity), c.result) << c.what;
    EXPECT_EQ(out[c.capacity], 0xAA) << c.what << ": wrote past the capacity";
  }
  Bytes out(300);
  ASSERT_EQ(inflate_raw(max_run.data(), max_run.size(), out.data(), out.size()), 259);
  EXPECT_EQ(std::count(out.begin(), out.begin() + 259, 'a'), 259);
  ASSERT_EQ(inflate_raw(dyn_ok.bytes.data(), dyn_ok.bytes.size(), out.data(), out.size()), 4);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "AAAA");
}

TEST(Crc32, CheckValues) {
  const char* digits = "123456789";
  EXPECT_EQ(crc32_compute(reinterpret_cast<const uint8_t*>(digits), 9), 0xCBF43926u);
  EXPECT_EQ(crc32_compute(nullptr, 0), 0u);
  std::mt19937 rng(7);
  Bytes data(100000);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  uLong reference = crc32(0, data.data(), static_cast<uInt>(data.size()));
  EXPECT_EQ(crc32_compute(data.data(), data.size()), reference);
  EXPECT_EQ(crc32_update(crc32_compute(data.data(), 1234), data.data() + 1234, data.size() - 1234), reference);
  // Every start within eight bytes and every length up to 64, whole blocks of
  // eight and the bytes left over; then long runs continued from odd places.
  for (size_t start = 0; start < 8; start++) {
    for (size_t length = 0; length <= 64; length++) {
      ASSERT_EQ(crc32_compute(data.data() + start, length), crc32(0, data.data() + start, static_cast<uInt>(length)))
          << "start " << start << " length " << length;
    }
  }
  for (int i = 0; i < 200; i++) {
    size_t start = rng() % 1000, length = rng() % (data.size() - start), split = rng() % (length + 1);
    uLong expected = crc32(0, data.data() + start, static_cast<uInt>(length));
    ASSERT_EQ(crc32_compute(data.data() + start, length), expected) << "start " << start << " length " << length;
    ASSERT_EQ(crc32_update(crc32_compute(data.data() + start, split), data.data() + start + split, length - split),
              expected)
        << "start " << start << " length " << length << " split " << split;
  }
}

}  // namespace

}  // namespace tests::inflate_test
