// Sound-CPU runtime: runs the board's Z80 program, which exists only as
// translated routines. It owns the register block `z80` that every translated
// sound routine reads and writes, the dispatch table that maps a PC to the
// routine holding it, the catch-up to a target time (`z80_run_until`), the
// per-instruction event check (target reached, timed event due, interrupt to
// take), interrupt mode 1 with the EI delay and HALT, one timed event (the sound
// board's interrupt timer), reset at a time, faults and the 144-byte snapshot.
//
// A fault leaves the translated routines by a non-local jump back into
// `z80_run_until`: nothing on those native frames may own resources.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t Z80_ENTRY_COUNT = 1177;
constexpr uint16_t Z80_IRQ_ENTRY = 0x0038;
constexpr uint64_t Z80_NO_TIME = ~uint64_t{0};
constexpr uint32_t Z80_IRQ_CYCLES = 13;   // 7 before the high byte is pushed, 3 before the low, 3 after
constexpr uint32_t Z80_HALT_STEP_CYCLES = 4;

struct Z80State {
  uint64_t check_limit;  // translated code calls z80_check_events when cycles >= this
  // Saved block from here to `cycles` (128 bytes).
  uint32_t bc, de, hl, ix, iy, sp, a;
  uint32_t bc_alt, de_alt, hl_alt, a_alt;
  uint32_t s, z, h, pv, n, c;
  uint32_t s_alt, z_alt, h_alt, pv_alt, n_alt, c_alt;
  uint32_t iff1, iff2, im, ei_delay, halted, stop;
  uint16_t pc;  // resume PC
  uint16_t zero;
  uint64_t cycles;  // T states since z80_init
};
constexpr size_t Z80_BLOCK_SIZE = 128;
static_assert(offsetof(Z80State, cycles) + 8 - offsetof(Z80State, bc) == Z80_BLOCK_SIZE);
extern Z80State z80;

typedef uint16_t (*Z80Routine)(uint16_t pc);

struct Z80Entry {
  uint64_t pc;  // low 16 bits used
  Z80Routine routine;
};
static_assert(sizeof(Z80Entry) == 16);

// Provided by the translated sound program, sorted by PC.
extern const Z80Entry z80_entry_table[];
extern const uint32_t z80_entry_count;

extern Z80Routine z80_dispatch[65536];

// Routines called natively by translated CALLs below the dispatcher (z80_call
// in z80_render.h); back to 0 when a run starts, as a fault leaves them. Never saved.
constexpr uint32_t Z80_CALL_DEPTH_MAX = 32;
extern uint32_t z80_call_depth;
// Where the last fault was: the resume PC stays where the failed run began. Never saved.
extern uint16_t z80_fault_pc;

// Where translated code reaches the sound RAM without the sound board's bus:
// 0xC000, its first address, while board_fast_paths is on and no
// sound_bus_observer watches (as z80_run_until finds them when it starts);
// otherwise a value no address masked with 0xF800 equals. Never saved.
constexpr uint32_t Z80_PLAIN_RAM = 0xC000;
constexpr uint32_t Z80_NO_PLAIN_RAM = 0x10000;
extern uint32_t z80_plain_ram_page;
// Where translated code reads the program's ROM (0x0000-0x7FFF) without the
// sound board's bus: sound_rom during a run while the RAM is on the plain
// page, else null. Never saved.
extern const uint8_t* z80_plain_rom;

constexpr size_t Z80_SNAPSHOT_SIZE = 144;
struct Z80Snapshot {
  uint8_t block[Z80_BLOCK_SIZE];  // Z80State from bc to cycles
  uint32_t irq_line;
  uint32_t zero;
  uint64_t timer_time;  // Z80_NO_TIME: none
};
static_assert(sizeof(Z80Snapshot) == Z80_SNAPSHOT_SIZE);

typedef uint64_t (*Z80Timer)(uint64_t due);

// Clears the registers and the clock, fills the dispatch table, removes the timed event.
void z80_init();
// Runs until cycles >= t: 0 when it got there, -1 when a fault ended the run.
int z80_run_until(uint64_t t);
// The CPU leaves reset at t: PC 0, interrupts off, the clock moved up to t.
void z80_reset_at(uint64_t t);
// Sets the interrupt request line (a level, consumed by acceptance).
void z80_set_irq(uint32_t level);
// Sets the one timed event: `timer` (due) runs when cycles reach `due`, returning its next due time.
void z80_set_timer(uint64_t due, Z80Timer timer);
// The interrupt request line as it stands.
uint32_t z80_irq_line();
void z80_state_save(Z80Snapshot* out);
// Restores the CPU; the caller installs the timed event's function again.
void z80_state_load(const Z80Snapshot* in);

// Called by translated routines.
uint16_t z80_check_events(uint16_t next_pc);
// At the jump that closes an idle loop (a listing's IDLE: EI and NOP then the
// jump), after its event test: the passes that would follow before the next
// event (the catch-up target, the timed event, a deliverable interrupt) are
// skipped, their T states counted. Off while board_fast_paths is 0.
void z80_idle_pass(uint32_t pass_cycles);
// T states skipped in idle loops since z80_init.
uint64_t z80_idle_skipped();
void z80_di();
void z80_ei();
[[noreturn]] void z80_bad_entry(uint16_t pc);

// Inside the runtime (visible for tests).
uint16_t z80_check_interrupt(uint16_t pc);
uint16_t z80_accept_irq(uint16_t pc);
[[noreturn]] void z80_fault(const char* message, uint16_t pc);
