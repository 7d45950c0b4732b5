// Translated code run four ways through the real runtime and bus: the fast
// paths on and off, each with the bus observer tracing and without. The plain,
// traced run is the reference: registers, cycles, the board's memory, the
// interrupts and frames taken, and (between the traced runs) every bus access
// must be the same in the others.
//
// RunEndings: routines of run_endings.lst whose quick run reaches their last
// instruction, each with the value its write must leave.
// RandomSequences: the sequences m6809_sequences wrote at configure time
// (sequences.h names them), each from random registers, memory, accuracy mode
// and start cycle, the frame boundary falling anywhere in the run.
// VF_SEQUENCE_STATE_SEED=N repeats a run's states (the seed is printed),
// VF_SEQUENCE_STATES=N runs N states a sequence (the longer run), and
// VF_SEQUENCE_CASE=k:j runs sequence k's state j alone.
#include <gtest/gtest.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/m6809.h"
#include "sequences.h"
#include "support/splitmix.h"
#include "tests/support/bus_trace.h"
#include "tests/support/cpu_harness.h"
#include "tests/support/rom_image.h"
#include "tests/translator/code_image.h"

namespace {

// The same Start is handed to every run that is compared, so a difference can only come from the
// fast paths or the tracing.
struct Start {
  uint16_t entry;
  int32_t accuracy;
  uint32_t before_boundary;  // cycles from the start to the frame boundary
  uint8_t a, b, dp, cc;
  uint16_t x, y, u, s;
  uint64_t memory_seed;      // fills RAM, sprite RAM, video RAM and palette; 0 leaves them clear
};

// Copied out of the runtime's globals after a run, because the next run starts the board again and
// writes over them.
struct Outcome {
  TestRunResult run;
  uint64_t start_cycle;
  M6809Snapshot cpu;
  std::vector<uint8_t> board;
  std::vector<BusAccess> trace;
  std::vector<TestEvent> events;
};

struct Random {
  uint64_t s;
  uint64_t next() { return splitmix_next(&s); }
  // Gives 0 to n - 1; n must not be 0.
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
};

// The image is read once, at the first call, and shared by every later run. A failed read is
// reported in the test that made that call, which then goes on.
const TestRomImage& rom() {
  static const TestRomImage image = [] {
    TestRomImage r;
    EXPECT_TRUE(code_image_read(VF_SEQUENCES_IMAGE, [&](int bank, uint16_t address, uint8_t value) {
      r.main_at(address, bank) = value;
    }));
    // Set after the image's bytes are in, so none of them can replace the vector.
    r.set_irq_vector(SEQUENCE_IRQ_HANDLER);
    return r;
  }();
  return image;
}

// Runs long enough for an idle wait to see its interrupt.
constexpr uint64_t MAX_FRAMES = 3;

// Each call starts the board afresh, so runs do not depend on their order. The setup callback
// comes after the random fill and so wins over it; the registers and the cycle count come after
// setup, so nothing it does to them reaches the run.
Outcome run(const Start& start, bool fast, bool traced, const std::function<void()>& setup = nullptr) {
  board_fast_paths = fast ? 1 : 0;
  test_board_start(rom(), start.accuracy);
  if (start.memory_seed) {
    Random r{start.memory_seed};
    BoardState& b = main_board;
    for (uint8_t* area : {b.ram, b.sprite_ram, b.text_vram, b.bg_vram, b.palette_rg, b.palette_b}) {
      // Inside the loop area is a plain pointer, so its size has to be picked by comparing it with
      // the arrays.
      const size_t n = area == b.ram ? sizeof b.ram : area == b.sprite_ram ? sizeof b.sprite_ram
                       : area == b.palette_rg || area == b.palette_b ? 256 : 0x800;
      for (size_t k = 0; k < n; ++k) area[k] = static_cast<uint8_t>(r.next());
    }
  }
  if (setup) setup();
  m6809.a = start.a, m6809.b = start.b, m6809.dp = start.dp;
  m6809.x = start.x, m6809.y = start.y, m6809.u = start.u, m6809.s = start.s;
  test_unpack_cc(start.cc);
  // Counts back from the boundary the board start has set: 5000 starts the run 5000 cycles before
  // it, 0 exactly on it.
  m6809.cycles = m6809.frame_boundary - start.before_boundary;
  Outcome o;
  o.start_cycle = m6809.cycles;
  if (traced) {
    // The scope lives only as long as the run, which keeps the fill and the setup's writes out of
    // the trace.
    BusTraceScope scope;
    o.run = test_run_from(start.entry, MAX_FRAMES);
  } else {
    o.run = test_run_from(start.entry, MAX_FRAMES);
  }
  o.trace = bus_trace;
  // Emptied once copied, so the next run's trace does not begin with this one's accesses.
  bus_trace.clear();
  // The switch is global: it goes back on for whatever uses the board after the run, such as a
  // test's own board_read.
  board_fast_paths = 1;
  m6809_state_save(&o.cpu);
  const uint8_t* board = reinterpret_cast<const uint8_t*>(&main_board);
  o.board.assign(board, board + BOARD_SECTION_SIZE);
  o.events = test_events;
  return o;
}

// What differs between a run and the reference, or empty.
std::string difference(const Outcome& got, const Outcome& ref, bool traces) {
  char b[160];
  // How the run ended is compared first, since two runs that stop at different places would differ
  // in nearly everything below.
  if (got.run.result != ref.run.result || got.run.sentinel != ref.run.sentinel || got.run.cycles != ref.run.cycles) {
    std::snprintf(b, sizeof b, "run ends %d%s at cycle %" PRIu64 ", the reference %d%s at %" PRIu64, got.run.result,
                  got.run.sentinel ? " (sentinel)" : "", got.run.cycles, ref.run.result,
                  ref.run.sentinel ? " (sentinel)" : "", ref.run.cycles);
    return b;
  }
  // The order must match the snapshot's registers array, as the index k is used for both.
  static const char* const names[16] = {"A", "B", "DP", "X", "Y", "U", "S", "E", "F", "H", "I", "N", "Z", "V", "C", "-"};
  for (int k = 0; k < 16; ++k)
    if (got.cpu.registers[k] != ref.cpu.registers[k]) {
      std::snprintf(b, sizeof b, "%s is %X, the reference %X", names[k], got.cpu.registers[k], ref.cpu.registers[k]);
      return b;
    }
  // Takes in the rest of the record, which the loop over the registers does not name.
  if (std::memcmp(&got.cpu, &ref.cpu, sizeof got.cpu) != 0) return "the CPU record (cycles, IRQ, frame) differs";
  for (size_t k = 0; k < got.board.size(); ++k)
    if (got.board[k] != ref.board[k]) {
      std::snprintf(b, sizeof b, "board byte %zu is %02X, the reference %02X", k, got.board[k], ref.board[k]);
      return b;
    }
  // The sizes must be equal before the loop below may use one index for both lists.
  if (got.events.size() != ref.events.size()) return "a different number of runtime events";
  for (size_t k = 0; k < got.events.size(); ++k) {
    const TestEvent& e = got.events[k];
    const TestEvent& f = ref.events[k];
    if (e.kind != f.kind || e.frame != f.frame || e.pc != f.pc || e.cycle != f.cycle || e.message != f.message) {
      // The frame and the message are compared but not printed, so a line with two equal halves
      // means that one of those differs.
      std::snprintf(b, sizeof b, "event %zu: kind %d pc %04X cycle %" PRIu64 ", the reference kind %d pc %04X cycle %" PRIu64,
                    k, e.kind, e.pc, e.cycle, f.kind, f.pc, f.cycle);
      return b;
    }
  }
  // Only two traced runs can be compared here. If one trace is the start of the other, k stops at
  // the shorter length: five accesses against seven that begin alike give "bus access 5 of 5".
  if (traces && got.trace != ref.trace) {
    size_t k = 0;
    while (k < got.trace.size() && k < ref.trace.size() && got.trace[k] == ref.trace[k]) ++k;
    std::snprintf(b, sizeof b, "bus access %zu of %zu differs (the reference has %zu)", k, got.trace.size(), ref.trace.size());
    return b;
  }
  return "";
}

// The four runs; returns the reference, and in `why` the first difference.
Outcome run_four(const Start& start, std::string* why, const std::function<void()>& setup = nullptr) {
  Outcome reference = run(start, false, true, setup);
  const struct {
    bool fast, traced;
    const char* name;
  } others[] = {{false, false, "plain"}, {true, true, "fast, traced"}, {true, false, "fast"}};
  why->clear();
  // Stops at the first way that differs, so `why` names one way and one difference; it stays empty
  // when all three agree with the reference.
  for (const auto& way : others) {
    const std::string d = difference(run(start, way.fast, way.traced, setup), reference, way.traced);
    if (!d.empty()) {
      *why = std::string(way.name) + ": " + d;
      break;
    }
  }
  return reference;
}

std::string describe(const Start& s) {
  char b[200];
  std::snprintf(b, sizeof b,
                "entry %04X, %s mode, boundary %u cycles on, A=%02X B=%02X DP=%02X CC=%02X X=%04X Y=%04X U=%04X S=%04X",
                s.entry, s.accuracy == ACCURACY_BOARD ? "board" : "MAME", s.before_boundary, s.a, s.b, s.dp, s.cc, s.x,
                s.y, s.u, s.s);
  return b;
}

// The value after is chosen to show how often the write happened: 0x10 incremented once is 0x11,
// and a second time would leave 0x12.
struct Ending {
  const char* name;
  uint16_t entry;
  uint16_t address;  // the byte the routine changes once
  uint8_t before, after;
  Start start;
};

// The entry is filled in by the test. CC 0x50 sets F and I, so both maskable interrupts are held
// off.
constexpr Start CLEAR = {0, ACCURACY_MAME, 5000, 0, 0, 0, 0x50, 0, 0, 0, TEST_STACK, 0};

// Changes its own copy, keeping the entry, accuracy mode, boundary distance and memory seed it was
// given.
Start with(Start s, uint8_t a, uint8_t b, uint8_t dp, uint8_t cc, uint16_t x, uint16_t y, uint16_t u, uint16_t sp) {
  s.a = a, s.b = b, s.dp = dp, s.cc = cc, s.x = x, s.y = y, s.u = u, s.s = sp;
  return s;
}

// In the last row one right shift takes 0xC2 to 0x61; a second would leave 0x30.
const Ending ENDINGS[] = {
    {"BRN after a direct write", 0x6000, 0x0040, 0x10, 0x0F, CLEAR},
    {"LBRN after an extended write", 0x6020, 0x0141, 0x10, 0x11, CLEAR},
    {"BRN after a video RAM write", 0x6040, 0x2123, 0x0F, 0xF0, CLEAR},
    {"LBRN after a sprite RAM word", 0x6060, 0x1E11, 0x10, 0x11, CLEAR},
    {"BEQ not taken", 0x6080, 0x0143, 0x10, 0x11, CLEAR},
    {"LBEQ not taken", 0x60A0, 0x0144, 0x10, 0x20, CLEAR},
    {"INC falls on", 0x60C0, 0x0145, 0x10, 0x11, CLEAR},
    {"STD falls on", 0x60E0, 0x0147, 0x10, 0x13, CLEAR},
    {"DEC through a pointer, BRN", 0x6100, 0x0000, 0xC7, 0xC6,
     with(CLEAR, 0x1C, 0xF3, 0xB5, 0x4E, 0x7112, 0xFC00, 0x4036, 0x04B2)},
    {"LSR, ADDA, BRN", 0x6140, 0x0A33, 0xC2, 0x61, with(CLEAR, 0x95, 0xAF, 0x0A, 0xBB, 0x25FB, 0x60E7, 0x3DDC, 0x0C77)},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Ending; without it a failing case is shown as raw bytes.
void PrintTo(const Ending& e, std::ostream* out) { *out << e.name; }

class RunEndings : public ::testing::TestWithParam<Ending> {};

// Checks the byte against a fixed value in each mode before comparing the modes, because four runs
// that agree could still all be wrong.
TEST_P(RunEndings, ChangeTheirByteOnceInEveryMode) {
  const Ending& e = GetParam();
  Start start = e.start;
  start.entry = e.entry;
  for (const bool fast : {false, true})
    for (const bool traced : {false, true}) {
      const Outcome o = run(start, fast, traced, [&] { board_write(e.address, e.before); });
      // A run that has not reached the sentinel may not have got to its write yet, so the byte is
      // not looked at then.
      ASSERT_TRUE(o.run.sentinel) << "fast " << fast << ", traced " << traced;
      // Reads the live board as the last run left it, so it has to come before the next run starts
      // the board again.
      EXPECT_EQ(board_read(e.address), e.after) << "fast " << fast << ", traced " << traced;
    }
  std::string why;
  run_four(start, &why, [&] { board_write(e.address, e.before); });
  EXPECT_EQ(why, "");
}

// Test names may hold only letters, digits and underscores: "BEQ not taken" becomes BEQ_not_taken.
// Names must still differ after this change.
INSTANTIATE_TEST_SUITE_P(Cases, RunEndings, ::testing::ValuesIn(ENDINGS), [](const auto& p) {
  std::string s = p.param.name;
  for (char& ch : s)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
});

uint64_t env_number(const char* name, uint64_t otherwise) {
  const char* v = std::getenv(name);
  // Unset and empty both give the default; text that does not begin with a number reads as 0.
  return v && *v ? std::strtoull(v, nullptr, 10) : otherwise;
}

// A pointer: RAM mostly, the other pages and their edges, or anywhere.
uint16_t pointer(Random& r) {
  switch (r.below(10)) {
    case 0: return static_cast<uint16_t>(0x1E00 + r.below(0x1200));
    case 1: return static_cast<uint16_t>(0x3800 + r.below(0x200));
    // A multiple of 0x800 from 0x800 to 0x3800, or one or two bytes below it: 0x07FF lets a 16-bit
    // access straddle two areas.
    case 2: return static_cast<uint16_t>(0x800 * (1 + r.below(7)) - r.below(3));
    case 3: return static_cast<uint16_t>(r.next());
    default: return static_cast<uint16_t>(r.below(0x1E00));
  }
}

// The order of the draws is part of what a seed means: adding, removing or moving one changes the
// states that a printed seed gives back.
Start random_start(uint64_t seed, uint16_t entry) {
  Random r{seed};
  Start s;
  s.entry = entry;
  s.accuracy = r.below(4) == 0 ? ACCURACY_BOARD : ACCURACY_MAME;
  s.before_boundary = 0;
  s.a = static_cast<uint8_t>(r.next()), s.b = static_cast<uint8_t>(r.next());
  static const uint8_t pages[] = {0x00, 0x01, 0x07, 0x0F, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x27, 0x2F, 0x38, 0x39, 0x80};
  s.dp = r.below(3) == 0 ? static_cast<uint8_t>(r.next()) : pages[r.below(sizeof pages)];
  s.cc = static_cast<uint8_t>(r.next());
  s.x = pointer(r), s.y = pointer(r), s.u = pointer(r);
  // From 0x0100 to 0x1CFF, which leaves room on both sides for pushes and pulls.
  s.s = static_cast<uint16_t>(0x0100 + r.below(0x1C00));
  // Never 0, which would make run() skip the fill.
  s.memory_seed = r.next() | 1;
  return s;
}

TEST(RandomSequences, SameInEveryMode) {
  const uint64_t now = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  // The remainder keeps a seed taken from the clock short enough to type back in.
  const uint64_t state_seed = env_number("VF_SEQUENCE_STATE_SEED", now % 1000000007u);
  const uint64_t states = env_number("VF_SEQUENCE_STATES", VF_SEQUENCE_STATES);
  const char* only = std::getenv("VF_SEQUENCE_CASE");
  const size_t count = sizeof SEQUENCE_ENTRIES / sizeof SEQUENCE_ENTRIES[0];
  std::printf("Random sequences: %zu written from seed %" PRIu64 " (-DVF_SEQUENCE_SEED=%" PRIu64 "), %" PRIu64
              " states each from VF_SEQUENCE_STATE_SEED=%" PRIu64 "\n",
              count, SEQUENCE_SEED, SEQUENCE_SEED, states, state_seed);
  uint64_t runs = 0, differing = 0, sentinel = 0, interrupted = 0, sequences_differing = 0;
  for (size_t k = 0; k < count; ++k) {
    bool sequence_differs = false;
    for (uint64_t j = 0; j < states; ++j) {
      char name[48];
      std::snprintf(name, sizeof name, "%zu:%" PRIu64, k, j);
      if (only && std::strcmp(only, name) != 0) continue;
      // Each state's seed depends only on the state seed, k and j, so a case run alone gets the
      // state it had in the full run. Seeds stay distinct while j is below 0x10000; state 0x10000
      // of sequence 0 would equal state 0 of sequence 1.
      Start start = random_start(state_seed * 0x100000001B3ull + k * 0x10000 + j, SEQUENCE_ENTRIES[k]);
      // The run's length from far before the boundary places the boundary anywhere in it.
      start.before_boundary = 20000;
      const Outcome probe = run(start, false, false);
      const uint64_t length = probe.run.cycles - probe.start_cycle;
      // Seeded from the state itself, so the boundary is repeated along with it.
      Random r{start.memory_seed ^ 0x5151};
      // For a length of 300 this gives 0 to 301, from the boundary at the start to just past the
      // end. Adding 2 also keeps the range above 0 when the length is 0.
      start.before_boundary = static_cast<uint32_t>(r.below(static_cast<uint32_t>(std::min<uint64_t>(length, 20000)) + 2));
      std::string why;
      const Outcome reference = run_four(start, &why);
      ++runs;
      sentinel += reference.run.sentinel;
      for (const TestEvent& e : reference.events) interrupted += e.kind == TEST_IRQ;
      if (!why.empty()) {
        ++differing;
        sequences_differing += !sequence_differs;
        sequence_differs = true;
        // Only the first ten are described; the rest are still counted and fail the check at the
        // end.
        if (differing <= 10)
          ADD_FAILURE() << "sequence " << name << " (VF_SEQUENCE_CASE=" << name << " VF_SEQUENCE_STATE_SEED=" << state_seed
                        << ", written from seed " << SEQUENCE_SEED << "): " << describe(start) << ": " << why;
      }
    }
  }
  std::printf("Random sequences: %" PRIu64 " runs, %" PRIu64 " differing (of %" PRIu64 " sequences), %" PRIu64
              " reached the sentinel, %" PRIu64 " interrupts taken\n",
              runs, differing, sequences_differing, sentinel, interrupted);
  EXPECT_EQ(differing, 0u);
}

}  // namespace
