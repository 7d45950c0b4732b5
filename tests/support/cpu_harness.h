// Running the main CPU in tests: start the board on an in-memory ROM image,
// add hand-written routines to the dispatch tables, run from an entry PC until
// the code reaches a sentinel PC, and record what the runtime called back.
//
// Hand-written routines follow the translated routines' contract: they count
// cycles up to each bus access with test_cpu_read / test_cpu_write and end each
// instruction with test_cpu_end, returning at once when it gives another PC.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/m6809.h"
#include "tests/support/rom_image.h"

// Where test runs end: nothing is translated there in the real program.
constexpr uint16_t TEST_SENTINEL_PC = 0xFF00;

// S after test_board_start (the board program's own stack top).
constexpr uint16_t TEST_STACK = 0x0300;

// What the runtime called back during a test run, in order.
enum TestEventKind { TEST_FRAME, TEST_IRQ, TEST_FAULT, TEST_SAFE_POINT };
struct TestEvent {
  TestEventKind kind;
  uint64_t frame;   // TEST_FRAME: the frame number given to on_frame
  uint16_t pc;      // TEST_IRQ, TEST_FAULT, TEST_SAFE_POINT: the PC given
  uint64_t cycle;   // TEST_IRQ: the cycle given; otherwise m6809.cycles at the call
  std::string message;  // TEST_FAULT
};
extern std::vector<TestEvent> test_events;
// Optional extra work after an event was recorded (for example a stop or a
// safe-point request from inside on_frame). Cleared by test_board_start.
extern void (*test_on_frame)(uint64_t frame);
extern void (*test_on_irq)(uint16_t pc, uint64_t cycle);
extern void (*test_on_safe_point)(uint16_t pc);

// The ops that record into test_events (and call the extras above).
const M6809Ops* test_recording_ops();
// The safe-point callback that records into test_events.
void test_safe_point(uint16_t pc);

// board_reset with the image, the accuracy mode set, m6809_init with the
// recording ops (or the given ones), S = TEST_STACK, the sentinel routine in
// place (it ends the run with m6809_stop); clears test_events and the extras.
void test_board_start(const TestRomImage& rom, int32_t accuracy = ACCURACY_MAME,
                      const M6809Ops* ops = test_recording_ops());
// Puts a routine into the dispatch tables after m6809_init (bank -1: not banked).
void test_add_routine(int bank, uint16_t pc, M6809Routine routine);
// Pushes a word on S as a call does (low byte first), without counting cycles.
void test_push_word(uint16_t value);

struct TestRunResult {
  int result;          // m6809_run's result
  bool sentinel;       // the run ended at the sentinel
  uint64_t cycles;     // m6809.cycles at the end
};
// Pushes the sentinel as return address, restarts at entry (so a due boundary
// or a pending IRQ is served first, as after a state load) and runs until the
// code reaches the sentinel, a fault, or max_frames more frame boundaries.
TestRunResult test_run_to_sentinel(uint16_t entry, uint64_t max_frames = 1000);
// The same without pushing anything: for code that reaches the sentinel by a jump.
TestRunResult test_run_from(uint16_t entry, uint64_t max_frames = 1000);

// Routine helpers that follow the translation contract.
// Adds cycles up to and including the access's own cycle, serves a frame
// boundary that lies before the access, then reads.
uint8_t test_cpu_read(uint32_t cycles, uint16_t address);
void test_cpu_write(uint32_t cycles, uint16_t address, uint8_t value);
// Adds the instruction's remaining cycles and runs the end-of-instruction test:
// the PC to go on with (next_pc, or an IRQ vector that the routine must return).
uint16_t test_cpu_end(uint32_t cycles, uint16_t next_pc);
// One push on S: S -= 1, then as test_cpu_write.
void test_cpu_push(uint32_t cycles, uint8_t value);
// The CC byte packed from the flag slots.
uint8_t test_pack_cc();
// Sets the eight flag slots from a CC byte.
void test_unpack_cc(uint8_t cc);
// RTS: pulls the return address at cycles 3 and 4, dummy read at 5; returns
// the PC the routine must return.
uint16_t test_cpu_rts();
