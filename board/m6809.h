// Main-CPU runtime: runs the board's 6809 program, which exists only as
// translated routines. It owns the register block `m6809` that every translated
// routine reads and writes, the dispatcher that maps a PC to the routine that
// holds it, the frame clock (a boundary every 25152 cycles at cycle 23040 of a
// frame), the VBLANK interrupt, the one-shot safe point, restarts at a PC,
// faults and the 96-byte CPU snapshot.
//
// A fault, the frame limit and a restart leave the translated routines (and
// whatever callbacks lie between them and m6809_run) without returning. This is
// a C++ exception that only m6809_run catches, so destructors on those frames
// do run; but no code called from inside a run may be noexcept on that path or
// catch (...) without rethrowing, or the run cannot end. A fault outside a run
// has nowhere to go and aborts the program.
#pragma once
#include <cstdint>

#include "board/timing.h"

constexpr uint64_t M6809_RESET_CYCLES = 4;
constexpr int M6809_BANK_COUNT = 5;
constexpr uint32_t M6809_ENTRY_COUNT = 16830;
constexpr uint32_t RAM_CHECK_COUNT = 78;

struct M6809State {
  uint64_t frame_boundary;  // cycle of the next frame boundary
  uint64_t check_limit;     // translated code calls m6809_check_events when cycles >= this
  uint16_t fault_pc;        // PC an RTI without E reports
  uint32_t a, b, dp;
  uint32_t x, y, u, s;
  uint32_t e, f, h, i, n, z, v, c;
  uint32_t reserved;
  uint64_t cycles;  // the board's master clock
};
extern M6809State m6809;

typedef uint16_t (*M6809Routine)(uint16_t pc);

struct M6809Ops {
  void (*on_frame)(uint64_t frame);
  void (*on_irq)(uint16_t pc, uint64_t cycle);
  int (*on_fault)(const char* message, uint16_t pc);
};

struct M6809Entry {
  int32_t bank;  // -1: not banked
  uint32_t pc;
  M6809Routine routine;
};
static_assert(sizeof(M6809Entry) == 16);

struct RamCheckEntry {
  uint16_t address;
  uint8_t expected;
  uint8_t zero;
};
static_assert(sizeof(RamCheckEntry) == 4);

// Provided by the translation (or, in tests, by a test table).
extern const M6809Entry m6809_entry_table[];
extern const uint32_t m6809_entry_count;
extern const RamCheckEntry ram_check_table[];
extern const uint32_t ram_check_count;

struct M6809Snapshot {
  uint32_t registers[16];  // a b dp x y u s e f h i n z v c reserved
  uint64_t cycles;
  uint32_t irq_pending;
  uint32_t zero;
  uint64_t frame;
  uint64_t frame_boundary;
};
static_assert(sizeof(M6809Snapshot) == 96);

extern M6809Routine m6809_dispatch[65536];
extern M6809Routine m6809_bank_dispatch[M6809_BANK_COUNT][8192];

// The routine that holds pc, as the dispatcher finds it (the window through
// the current bank; RAM code checked against the translation); faults where
// there is none.
M6809Routine m6809_routine_at(uint16_t pc);
// A JSR or BSR of a translated routine in the fixed ROM, after its pushes,
// with its return point `back` in the caller: the routine the dispatcher would
// run at `target` is called, and what it goes on to is run here too, as the
// dispatcher would, while the call's return address is still on the stack
// (jumps from routine to routine, an interrupt taken inside the call).
// Returns the PC at `back` or where the call's frame is gone. With the plain
// paths asked for, or calls nested too deep, `target` itself goes back to the
// dispatcher (the program may call on without returning: the native stack
// stays bounded, and a run ends with every call unwound).
uint16_t m6809_call(uint16_t target, uint16_t back);
// Resets the registers and the frame clock, installs the board hooks and builds the dispatch tables.
void m6809_init(const M6809Ops* ops);
// Runs until `frame` reaches frame_limit (0) or a fault (-1).
int m6809_run(uint64_t frame_limit);
// Ends the run when the current on_frame returns, or, when a safe point is
// asked for, right after it at the next instruction boundary; returns the new limit.
uint64_t m6809_stop_after_frame();
// Ends the run at once with result 0, wherever it is (test support, tools).
[[noreturn]] void m6809_stop();
// Sets (or clears, with nullptr) the one-shot callback run at the next instruction boundary.
void m6809_request_safe_point(void (*callback)(uint16_t pc));
// Restarts a running run at pc (does not return), or makes the next run start there.
void m6809_restart_at(uint16_t pc);
// Fills the 96-byte snapshot (also how other components learn the current frame).
void m6809_state_save(M6809Snapshot* out);
// Restores registers, cycles, IRQ, frame and boundary; clears the safe point.
void m6809_state_load(const M6809Snapshot* in);

// Called by translated routines.
// After an instruction when cycles >= check_limit: safe point, boundary, IRQ;
// returns next_pc, or the IRQ vector when the interrupt was taken.
uint16_t m6809_check_events(uint16_t next_pc);
// Serves every boundary at or before cycles (on_frame each), raising the IRQ.
void m6809_frame_boundary();
// Bus access with the frame-boundary test in front.
uint8_t m6809_read(uint16_t address);
void m6809_write(uint16_t address, uint8_t value);
// The full path of a translated access: the clock `n` cycles on, a boundary
// behind it served, then board_read or board_write. A 16-bit access is the
// high byte there and the low byte one cycle later.
uint8_t m6809_read_after(uint32_t n, uint16_t address);
void m6809_write_after(uint32_t n, uint16_t address, uint8_t value);
uint32_t m6809_read16_after(uint32_t n, uint16_t address);
void m6809_write16_after(uint32_t n, uint16_t address, uint32_t value);
// Recomputes check_limit; after every instruction that can change I.
void m6809_update_limit();
// SYNC after its first 2 cycles: waits for the boundary unless an IRQ is pending, then 1 cycle.
void m6809_sync();
// CWAI after its pushes: waits for the IRQ and returns its vector (faults when I is set).
uint16_t m6809_cwai(uint16_t pc);
// At the jump that closes an idle loop (a listing's IDLE), after its event
// test: when the pass that just ended ran straight from the loop's start with
// no event, no exit and no I/O read since the last such jump, the passes that
// would follow up to the next event are skipped, their cycles counted, so the
// event comes at the instruction boundary and cycle it would have come at.
// Off while board_fast_paths is 0 or a bus observer watches.
void m6809_idle_pass(uint32_t pass_cycles);
// An idle loop's pass left the loop or read the I/O page: the next jump skips nothing.
void m6809_idle_break();
// Cycles skipped in idle loops since m6809_init.
uint64_t m6809_idle_skipped();
// RTI's pulled PC, returned unchanged.
uint16_t m6809_jump(uint16_t pc);
// Ends the run with result -1 after on_fault (or the stderr line).
[[noreturn]] void m6809_fault(const char* message, uint16_t pc);
// The entry switch's default: "not an instruction the translation has".
[[noreturn]] void m6809_bad_entry(uint16_t pc);

// Board hooks installed by m6809_init.
// The current main-CPU cycle.
uint64_t m6809_now();
struct BoardState;
// Adds the board-mode DMA halt at the current cycle to cycles; returns it.
uint32_t m6809_dma_halt(BoardState* board);
