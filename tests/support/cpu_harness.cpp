/*
 * Drives the emulated main CPU from tests. test_board_start resets the board and the dispatch
 * tables, tests add their routines after it, and both run functions go through run(), which ends
 * when the code reaches the sentinel routine or m6809_run returns for another reason. Meanwhile
 * the callbacks append to test_events, and the test_cpu_ helpers let a routine count cycles and
 * touch the bus.
 */
#include "tests/support/cpu_harness.h"

std::vector<TestEvent> test_events;
void (*test_on_frame)(uint64_t frame) = nullptr;
void (*test_on_irq)(uint16_t pc, uint64_t cycle) = nullptr;
void (*test_on_safe_point)(uint16_t pc) = nullptr;

namespace {

bool sentinel_reached = false;

void record_frame(uint64_t frame) {
  test_events.push_back({TEST_FRAME, frame, 0, m6809.cycles, {}});
  if (test_on_frame) test_on_frame(frame);
}

void record_irq(uint16_t pc, uint64_t cycle) {
  test_events.push_back({TEST_IRQ, 0, pc, cycle, {}});
  if (test_on_irq) test_on_irq(pc, cycle);
}

int record_fault(const char* message, uint16_t pc) {
  test_events.push_back({TEST_FAULT, 0, pc, m6809.cycles, message});
  return 0;
}

const M6809Ops recording_ops = {record_frame, record_irq, record_fault};

uint16_t sentinel_routine(uint16_t) {
  sentinel_reached = true;
  m6809_stop();
}

// max_frames is relative: the limit is the current frame number, taken from a state snapshot, plus
// max_frames. The flag is cleared first so that an earlier run's sentinel does not count for this
// one.
TestRunResult run(uint16_t entry, uint64_t max_frames) {
  test_add_routine(-1, TEST_SENTINEL_PC, sentinel_routine);
  sentinel_reached = false;
  M6809Snapshot now;
  m6809_state_save(&now);
  m6809_restart_at(entry);
  int result = m6809_run(now.frame + max_frames);
  return {result, sentinel_reached, m6809.cycles};
}

}  // namespace

const M6809Ops* test_recording_ops() { return &recording_ops; }

void test_safe_point(uint16_t pc) {
  test_events.push_back({TEST_SAFE_POINT, 0, pc, m6809.cycles, {}});
  if (test_on_safe_point) test_on_safe_point(pc);
}

void test_board_start(const TestRomImage& rom, int32_t accuracy, const M6809Ops* ops) {
  test_events.clear();
  test_on_frame = nullptr;
  test_on_irq = nullptr;
  test_on_safe_point = nullptr;
  RomRegions regions = rom.regions();
  board_reset(&regions);
  main_board.accuracy = accuracy;
  m6809_init(ops);
  m6809.s = TEST_STACK;
  test_add_routine(-1, TEST_SENTINEL_PC, sentinel_routine);
}

// Banked slots count from 0x4000, so pc 0x4010 goes to slot 0x10 of its bank; a banked pc must not
// lie below 0x4000.
void test_add_routine(int bank, uint16_t pc, M6809Routine routine) {
  if (bank < 0)
    m6809_dispatch[pc] = routine;
  else
    m6809_bank_dispatch[bank][pc - 0x4000] = routine;
}

// The high byte ends at the lower address, where test_cpu_rts reads it first: with S at 0x0300,
// pushing 0xFF00 puts 00 at 0x02FF and FF at 0x02FE.
void test_push_word(uint16_t value) {
  m6809.s = (m6809.s - 1) & 0xFFFF;
  board_write(uint16_t(m6809.s), uint8_t(value));
  m6809.s = (m6809.s - 1) & 0xFFFF;
  board_write(uint16_t(m6809.s), uint8_t(value >> 8));
}

TestRunResult test_run_to_sentinel(uint16_t entry, uint64_t max_frames) {
  test_push_word(TEST_SENTINEL_PC);
  return run(entry, max_frames);
}

TestRunResult test_run_from(uint16_t entry, uint64_t max_frames) { return run(entry, max_frames); }

uint8_t test_cpu_read(uint32_t cycles, uint16_t address) { return m6809_read_after(cycles, address); }

void test_cpu_write(uint32_t cycles, uint16_t address, uint8_t value) { m6809_write_after(cycles, address, value); }

uint16_t test_cpu_end(uint32_t cycles, uint16_t next_pc) {
  m6809.cycles += cycles;
  if (m6809.cycles >= m6809.check_limit) return m6809_check_events(next_pc);
  return next_pc;
}

// Cycles 3 + 1 + 1 already make up all five of the instruction, so test_cpu_end adds 0 and only
// runs the event check.
uint16_t test_cpu_rts() {
  uint16_t s = uint16_t(m6809.s);
  uint8_t high = test_cpu_read(3, s);
  uint8_t low = test_cpu_read(1, uint16_t(s + 1));
  test_cpu_read(1, uint16_t(s + 2));
  m6809.s = (s + 2) & 0xFFFF;
  return test_cpu_end(0, uint16_t(high << 8 | low));
}

void test_cpu_push(uint32_t cycles, uint8_t value) {
  m6809.s = (m6809.s - 1) & 0xFFFF;
  test_cpu_write(cycles, uint16_t(m6809.s), value);
}

// Each flag slot must hold 0 or 1, as a larger value would spill into its neighbours' bits. E and
// Z alone give 0x84.
uint8_t test_pack_cc() {
  return uint8_t(m6809.e << 7 | m6809.f << 6 | m6809.h << 5 | m6809.i << 4 | m6809.n << 3 |
                 m6809.z << 2 | m6809.v << 1 | m6809.c);
}

void test_unpack_cc(uint8_t cc) {
  m6809.e = cc >> 7 & 1;
  m6809.f = cc >> 6 & 1;
  m6809.h = cc >> 5 & 1;
  m6809.i = cc >> 4 & 1;
  m6809.n = cc >> 3 & 1;
  m6809.z = cc >> 2 & 1;
  m6809.v = cc >> 1 & 1;
  m6809.c = cc & 1;
}
