// Differential tests of the generated code: every instruction start of the
// test listings is entered from random machine states, once in the generated
// routine and once in the reference interpreter; registers, flags, cycles,
// memory, the bus trace and every end-of-instruction PC must agree. Also the
// RAM routine's golden bytes, entries and RAM-check table.
//
// The runtime here is a stand-in on a flat 64 KiB memory: it logs every access
// with its cycle and every end-of-instruction call with its PC.
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <map>
#include <vector>

#include "board/board.h"
#include "board/m6809.h"
#include "tests/translator/code_image.h"
#include "tests/translator/ref6809.h"

M6809State m6809;

namespace {

uint8_t memory[65536];
std::vector<RefAccess> trace;
std::vector<std::pair<uint16_t, uint64_t>> boundaries;  // end-of-instruction PC and cycle
std::jmp_buf fault_env;
const char* fault_message = nullptr;

}  // namespace

uint8_t board_read(uint16_t address) {
  trace.push_back({address, memory[address], false, m6809.cycles});
  return memory[address];
}
void board_write(uint16_t address, uint8_t value) {
  memory[address] = value;
  trace.push_back({address, value, true, m6809.cycles});
}
uint16_t m6809_check_events(uint16_t next_pc) {
  boundaries.push_back({next_pc, m6809.cycles});
  return next_pc;
}
void m6809_frame_boundary() { ADD_FAILURE() << "no frame boundary is due in these tests"; }
void m6809_update_limit() { m6809.check_limit = 0; }
void m6809_sync() { ADD_FAILURE() << "SYNC is not run here"; }
uint16_t m6809_cwai(uint16_t pc) {
  ADD_FAILURE() << "CWAI is not run here";
  return pc;
}
uint16_t m6809_jump(uint16_t pc) { return pc; }
void m6809_fault(const char* message, uint16_t) {
  fault_message = message;
  std::longjmp(fault_env, 1);
}
void m6809_bad_entry(uint16_t pc) { m6809_fault("not an instruction the translation has", pc); }

namespace {

// xorshift64*: a fixed sequence, so every run tests the same states.
struct Random {
  uint64_t s;
  uint64_t next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545F4914F6CDD1DULL;
  }
};

std::vector<uint8_t> code_image() {
  // The code bytes as the interpreter sees them: read from the generated image
  // (the test listings use no address in two banks).
  std::vector<uint8_t> code(65536, 0);
  EXPECT_TRUE(code_image_read(VF_FORMS_IMAGE, [&](int, uint16_t address, uint8_t value) { code[address] = value; }));
  // The RAM routine runs where the boot copies it.
  for (uint32_t i = 0; i < ram_check_count; ++i) code[ram_check_table[i].address] = ram_check_table[i].expected;
  return code;
}

struct Outcome {
  bool faulted;
  uint16_t pc;
};

// Calls the routine with nothing alive on this frame that a fault's jump would skip.
Outcome run_translated(M6809Routine routine, uint16_t pc) {
  fault_message = nullptr;
  if (setjmp(fault_env)) return {true, 0};
  return {false, routine(pc)};
}

struct Case {
  uint16_t entry;
  M6809Routine routine;
  std::vector<uint16_t> starts;  // the routine's instruction starts
};

std::vector<Case> all_cases() {
  std::map<M6809Routine, std::vector<uint16_t>> starts;
  for (uint32_t i = 0; i < m6809_entry_count; ++i)
    starts[m6809_entry_table[i].routine].push_back(static_cast<uint16_t>(m6809_entry_table[i].pc));
  std::vector<Case> cases;
  for (uint32_t i = 0; i < m6809_entry_count; ++i) {
    const M6809Entry& e = m6809_entry_table[i];
    cases.push_back({static_cast<uint16_t>(e.pc), e.routine, starts[e.routine]});
  }
  return cases;
}

uint8_t pack_flags() {
  return static_cast<uint8_t>(m6809.e << 7 | m6809.f << 6 | m6809.h << 5 | m6809.i << 4 | m6809.n << 3 | m6809.z << 2 |
                              m6809.v << 1 | m6809.c);
}

// Runs one case from one random state both ways. With `tested_ends` the limit
// is 0, so every instruction end is tested (and logged); without, no event is
// due (until an instruction that changes I asks for the tests again), so the
// generated code takes its untested runs.
void compare(const Case& c, const std::vector<uint8_t>& code, Random& rnd, const RefCpu& start, bool tested_ends = true) {
  static uint8_t ref_memory[65536];
  for (size_t i = 0; i < sizeof memory; i += 8) {
    const uint64_t v = rnd.next();
    std::memcpy(&memory[i], &v, 8);
  }
  std::memcpy(ref_memory, memory, sizeof memory);

  // The reference.
  RefMachine ref{start, ref_memory, code.data(), {}};
  ref.cpu.pc = c.entry;
  std::vector<std::pair<uint16_t, uint64_t>> ref_boundaries;
  bool ref_bad = false;
  for (int steps = 0;; ++steps) {
    ASSERT_LT(steps, 2000000) << "the reference does not leave the routine";
    const RefResult r = ref_step(&ref);
    if (r == REF_BAD) {
      ref_bad = true;
      break;
    }
    ASSERT_NE(r, REF_WAIT);
    ref_boundaries.push_back({ref.cpu.pc, ref.cpu.cycles});
    const bool inside = std::find(c.starts.begin(), c.starts.end(), ref.cpu.pc) != c.starts.end();
    if (r == REF_COMPUTED || !inside) break;
  }

  // The generated code.
  m6809 = M6809State{};
  m6809.a = start.a, m6809.b = start.b, m6809.dp = start.dp;
  m6809.x = start.x, m6809.y = start.y, m6809.u = start.u, m6809.s = start.s;
  m6809.e = start.cc >> 7 & 1, m6809.f = start.cc >> 6 & 1, m6809.h = start.cc >> 5 & 1, m6809.i = start.cc >> 4 & 1;
  m6809.n = start.cc >> 3 & 1, m6809.z = start.cc >> 2 & 1, m6809.v = start.cc >> 1 & 1, m6809.c = start.cc & 1;
  m6809.cycles = start.cycles;
  m6809.frame_boundary = ~0ULL;
  m6809.check_limit = tested_ends ? 0 : ~0ULL;
  trace.clear();
  boundaries.clear();
  const Outcome out = run_translated(c.routine, c.entry);

  char where[64];
  std::snprintf(where, sizeof where, "entry %04X, state a=%02X b=%02X cc=%02X x=%04X", c.entry, start.a, start.b,
                start.cc, start.x);
  if (ref_bad) {
    EXPECT_TRUE(out.faulted) << where;
    if (fault_message) {
      EXPECT_STREQ(fault_message, "RTI of a frame without E") << where;
    }
    return;
  }
  ASSERT_FALSE(out.faulted) << where << ": " << fault_message;
  EXPECT_EQ(out.pc, ref.cpu.pc) << where;
  EXPECT_EQ(m6809.a, ref.cpu.a) << where;
  EXPECT_EQ(m6809.b, ref.cpu.b) << where;
  EXPECT_EQ(m6809.dp, ref.cpu.dp) << where;
  EXPECT_EQ(m6809.x, ref.cpu.x) << where;
  EXPECT_EQ(m6809.y, ref.cpu.y) << where;
  EXPECT_EQ(m6809.u, ref.cpu.u) << where;
  EXPECT_EQ(m6809.s, ref.cpu.s) << where;
  EXPECT_EQ(pack_flags(), ref.cpu.cc) << where;
  EXPECT_EQ(m6809.cycles, ref.cpu.cycles) << where;
  if (tested_ends) {
    EXPECT_EQ(boundaries, ref_boundaries) << where;
  }
  ASSERT_EQ(trace.size(), ref.trace.size()) << where;
  for (size_t i = 0; i < trace.size(); ++i) {
    const RefAccess& a = trace[i];
    const RefAccess& b = ref.trace[i];
    ASSERT_EQ(a, b) << where << ": access " << i << " translated " << (a.write ? "write " : "read ") << std::hex
                    << a.address << "=" << int(a.value) << " at " << std::dec << a.cycle << ", reference "
                    << (b.write ? "write " : "read ") << std::hex << b.address << "=" << int(b.value) << " at "
                    << std::dec << b.cycle;
  }
  EXPECT_EQ(0, std::memcmp(memory, ref_memory, sizeof memory)) << where;
}

RefCpu random_state(Random& rnd) {
  const uint64_t r1 = rnd.next(), r2 = rnd.next();
  RefCpu c{};
  c.a = static_cast<uint8_t>(r1), c.b = static_cast<uint8_t>(r1 >> 8), c.dp = static_cast<uint8_t>(r1 >> 16);
  c.cc = static_cast<uint8_t>(r1 >> 24);
  c.x = static_cast<uint16_t>(r1 >> 32), c.y = static_cast<uint16_t>(r1 >> 48);
  c.u = static_cast<uint16_t>(r2), c.s = static_cast<uint16_t>(r2 >> 16);
  c.cycles = 1000 + (r2 >> 32 & 0xFFFF);
  return c;
}

TEST(TranslatorDiff, EveryInstructionStartAgreesWithTheReference) {
  const std::vector<uint8_t> code = code_image();
  Random rnd{0x9E3779B97F4A7C15ULL};
  int ran = 0;
  for (const Case& c : all_cases()) {
    if (c.entry >= 0x1A00 && c.entry < 0x1A4E) continue;  // the RAM routine loops over whole banks: below
    for (int k = 0; k < 24; ++k) {
      compare(c, code, rnd, random_state(rnd));
      if (HasFailure()) return;
      ++ran;
    }
    for (int k = 0; k < 8; ++k) {
      compare(c, code, rnd, random_state(rnd), false);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(ran, 24 * 200);
}

TEST(TranslatorDiff, RamRoutineAgreesWithTheReference) {
  const std::vector<uint8_t> code = code_image();
  Random rnd{12345};
  for (const Case& c : all_cases()) {
    if (c.entry != 0x1A00) continue;
    for (int k = 0; k < 2; ++k) compare(c, code, rnd, random_state(rnd));
    return;
  }
  FAIL() << "no entry at 0x1A00";
}

TEST(TranslatorGolden, RamRoutineIsTheCopiedBytes) {
  static const char golden[] =
      "108E5FF0860497E48E400096E4B73E00CE5FFF81032603CE5FEFDFE2CC0000DDE0E680"
      "4FD3E0DDE09CE223F5C603F73E00EEA11193E0260F0AE42ACCC615BD489B8603B73E00"
      "39C616BD489B20FE";
  ASSERT_EQ(ram_check_count, 78u);
  for (uint32_t i = 0; i < 78; ++i) {
    unsigned byte = 0;
    std::sscanf(golden + 2 * i, "%2x", &byte);
    EXPECT_EQ(ram_check_table[i].address, 0x1A00 + i);
    EXPECT_EQ(ram_check_table[i].expected, byte) << "at " << std::hex << 0x1A00 + i;
    EXPECT_EQ(ram_check_table[i].zero, 0);
  }
  // The image holds the same bytes where the boot copies them from (bank 3 0x560C).
  std::vector<int> copy(78, -1);
  ASSERT_TRUE(code_image_read(VF_FORMS_IMAGE, [&](int bank, uint16_t address, uint8_t value) {
    if (bank == 3 && address >= 0x560C && address < 0x560C + 78) copy[address - 0x560C] = value;
  }));
  for (int i = 0; i < 78; ++i) EXPECT_EQ(copy[i], ram_check_table[i].expected) << i;

  const uint16_t starts[34] = {0x1A00, 0x1A04, 0x1A06, 0x1A08, 0x1A0B, 0x1A0D, 0x1A10, 0x1A13, 0x1A15,
                               0x1A17, 0x1A1A, 0x1A1C, 0x1A1F, 0x1A21, 0x1A23, 0x1A24, 0x1A26, 0x1A28,
                               0x1A2A, 0x1A2C, 0x1A2E, 0x1A31, 0x1A33, 0x1A36, 0x1A38, 0x1A3A, 0x1A3C,
                               0x1A3E, 0x1A41, 0x1A43, 0x1A46, 0x1A47, 0x1A49, 0x1A4C};
  std::vector<uint16_t> got;
  for (uint32_t i = 0; i < m6809_entry_count; ++i)
    if (m6809_entry_table[i].pc >= 0x1A00 && m6809_entry_table[i].pc < 0x1A4E) {
      EXPECT_EQ(m6809_entry_table[i].bank, -1);
      got.push_back(static_cast<uint16_t>(m6809_entry_table[i].pc));
    }
  EXPECT_EQ(got, std::vector<uint16_t>(starts, starts + 34));
}

TEST(TranslatorGolden, InterleavedDecodingsAreEntriesOfTheirOwn) {
  std::vector<uint16_t> got;
  std::map<M6809Routine, int> routines;
  for (uint32_t i = 0; i < m6809_entry_count; ++i)
    if (m6809_entry_table[i].bank == 3) {
      got.push_back(static_cast<uint16_t>(m6809_entry_table[i].pc));
      routines[m6809_entry_table[i].routine]++;
    }
  const std::vector<uint16_t> starts = {0x5974, 0x5975, 0x5976, 0x5977, 0x5978, 0x5979, 0x597A, 0x597B,
                                        0x597C, 0x597D, 0x597E, 0x597F, 0x5980, 0x5981, 0x5983, 0x5985};
  EXPECT_EQ(got, starts);
  EXPECT_EQ(routines.size(), 3u);
}

TEST(TranslatorGolden, EntryTableIsSortedByBankThenPc) {
  ASSERT_GT(m6809_entry_count, 0u);
  for (uint32_t i = 1; i < m6809_entry_count; ++i) {
    const M6809Entry& a = m6809_entry_table[i - 1];
    const M6809Entry& b = m6809_entry_table[i];
    EXPECT_TRUE(a.bank < b.bank || (a.bank == b.bank && a.pc < b.pc)) << i;
  }
}

TEST(TranslatorGolden, EnteringBetweenInstructionsFaults) {
  for (const Case& c : all_cases()) {
    if (c.entry != 0x8000) continue;
    const Outcome out = run_translated(c.routine, 0x8001);  // inside ADDA #$35
    EXPECT_TRUE(out.faulted);
    EXPECT_STREQ(fault_message, "not an instruction the translation has");
    return;
  }
  FAIL() << "no entry at 0x8000";
}

}  // namespace
