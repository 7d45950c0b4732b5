#include "board/z80.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/sound.h"

Z80State z80;
Z80Routine z80_dispatch[65536];
uint32_t z80_plain_ram_page = Z80_NO_PLAIN_RAM;
uint32_t z80_call_depth;
uint16_t z80_fault_pc;
const uint8_t* z80_plain_rom;

namespace {

struct Z80Runtime {
  uint64_t run_until;
  uint32_t irq_line;
  Z80Timer timer;
  uint64_t timer_time;
  uint64_t idle_skipped;
  jmp_buf env;
};
Z80Runtime runtime;

const char* const MESSAGE_NO_INSTRUCTION = "not an instruction the sound translation has";
const char* const MESSAGE_NO_ADDRESS = "an address the sound program's static analysis did not find";

// One number that covers the catch-up target, the timed event, a deliverable
// interrupt and an open EI delay, so translated code needs a single compare.
void update_limit() {
  if (z80.ei_delay || (runtime.irq_line && z80.iff1)) {
    z80.check_limit = 0;
  } else {
    z80.check_limit = runtime.timer_time < runtime.run_until ? runtime.timer_time : runtime.run_until;
  }
}

// The event gets its due time, not the current time, so a periodic event keeps
// an exact period and runs once for every due time the CPU passed.
void run_timed_events() {
  while (runtime.timer && z80.cycles >= runtime.timer_time) runtime.timer_time = runtime.timer(runtime.timer_time);
}

}  // namespace

void z80_init() {
  std::memset(&z80, 0, sizeof z80);
  std::memset(z80_dispatch, 0, sizeof z80_dispatch);
  for (uint32_t i = 0; i < z80_entry_count; i++) {
    z80_dispatch[z80_entry_table[i].pc & 0xFFFF] = z80_entry_table[i].routine;
  }
  runtime.timer_time = Z80_NO_TIME;
  runtime.run_until = Z80_NO_TIME;
  runtime.irq_line = 0;
  runtime.timer = nullptr;
  runtime.idle_skipped = 0;
  z80_plain_rom = nullptr;
  z80.check_limit = Z80_NO_TIME;
}

int z80_run_until(uint64_t t) {
  // Nothing set below survives a fault: the resume PC stays where this run began.
  if (setjmp(runtime.env) != 0) {
    z80_plain_rom = nullptr;
    return -1;
  }
  z80_call_depth = 0;
  runtime.run_until = t;
  z80_plain_ram_page = board_fast_paths && !sound_bus_observer ? Z80_PLAIN_RAM : Z80_NO_PLAIN_RAM;
  z80_plain_rom = z80_plain_ram_page == Z80_PLAIN_RAM ? sound_rom : nullptr;
  z80.stop = 0;
  update_limit();
  uint16_t pc = z80.pc;
  // The boundary a run begins at is unchecked: the last run stopped at its
  // target without looking at interrupts.
  bool unchecked = true;
  while (z80.cycles < t) {
    if (unchecked) pc = z80_check_interrupt(pc);
    unchecked = false;
    if (z80.halted) {
      bool reached = false;
      do {
        if (z80.cycles >= t) {
          reached = true;
          break;
        }
        z80.cycles += Z80_HALT_STEP_CYCLES;
        pc = z80_check_interrupt(pc);
      } while (z80.halted);
      if (reached) break;
      continue;
    }
    Z80Routine routine = z80_dispatch[pc];
    z80.stop = 0;
    if (!routine) z80_fault(MESSAGE_NO_ADDRESS, pc);
    pc = routine(pc);
    if (z80.stop) break;
    // Every instruction but HALT ends with its own check, which served the
    // boundary the routine returns at. A second check there would take an
    // interrupt straight after an EI that ends a routine, its delay spent.
    unchecked = z80.halted != 0;
  }
  z80.pc = pc;
  z80.stop = 0;
  z80_plain_rom = nullptr;
  runtime.run_until = Z80_NO_TIME;
  update_limit();
  return 0;
}

void z80_reset_at(uint64_t t) {
  z80.pc = 0x0000;
  z80.iff1 = z80.iff2 = 0;
  z80.ei_delay = 0;
  z80.halted = 0;
  if (z80.cycles < t) z80.cycles = t;
  update_limit();
}

void z80_set_irq(uint32_t level) {
  runtime.irq_line = level;
  update_limit();
}

void z80_set_timer(uint64_t due, Z80Timer timer) {
  runtime.timer_time = due;
  runtime.timer = timer;
  update_limit();
}

uint32_t z80_irq_line() { return runtime.irq_line; }

void z80_state_save(Z80Snapshot* out) {
  std::memset(out, 0, sizeof *out);
  std::memcpy(out->block, &z80.bc, Z80_BLOCK_SIZE);
  out->irq_line = runtime.irq_line;
  out->timer_time = runtime.timer_time;
}

void z80_state_load(const Z80Snapshot* in) {
  std::memcpy(&z80.bc, in->block, Z80_BLOCK_SIZE);
  runtime.irq_line = in->irq_line;
  runtime.timer_time = in->timer_time;
  update_limit();
}

uint16_t z80_check_events(uint16_t next_pc) {
  run_timed_events();
  if (z80.cycles >= runtime.run_until) {
    // The next catch-up looks at interrupts first.
    z80.stop = 1;
    return next_pc;
  }
  return z80_check_interrupt(next_pc);
}

uint16_t z80_check_interrupt(uint16_t pc) {
  run_timed_events();
  if (z80.ei_delay) {
    z80.ei_delay = 0;
  } else if (runtime.irq_line && z80.iff1) {
    runtime.irq_line = 0;
    if (z80.halted) {
      z80.halted = 0;
      pc = static_cast<uint16_t>(pc + 1);
    }
    pc = z80_accept_irq(pc);
  }
  update_limit();
  return pc;
}

uint16_t z80_accept_irq(uint16_t pc) {
  z80_di();
  z80.cycles += 7;
  sound_write(static_cast<uint16_t>(z80.sp - 1), static_cast<uint8_t>(pc >> 8));
  z80.cycles += 3;
  sound_write(static_cast<uint16_t>(z80.sp - 2), static_cast<uint8_t>(pc));
  z80.cycles += 3;
  z80.sp = (z80.sp - 2) & 0xFFFF;
  return Z80_IRQ_ENTRY;
}

void z80_idle_pass(uint32_t pass_cycles) {
  // A pass of EI and NOP leaves the CPU as it found it here: the interrupt
  // enabled if it holds an EI, its delay spent by the check after it. Its
  // checks find nothing while the pass ends before check_limit, which covers
  // the target, the timed event and an interrupt that could be taken.
  if (!board_fast_paths) return;
  const uint64_t limit = z80.check_limit;
  if (limit > z80.cycles + pass_cycles) {
    const uint64_t skipped = (limit - 1 - z80.cycles) / pass_cycles * pass_cycles;
    z80.cycles += skipped;
    runtime.idle_skipped += skipped;
  }
}

uint64_t z80_idle_skipped() { return runtime.idle_skipped; }

void z80_di() {
  z80.iff1 = z80.iff2 = 0;
  update_limit();
}

void z80_ei() {
  z80.iff1 = z80.iff2 = 1;
  z80.ei_delay = 1;
  z80.check_limit = 0;
}

void z80_fault(const char* message, uint16_t pc) {
  z80_fault_pc = pc;
  std::fprintf(stderr, "z80: %s at %04X (cycle %llu)\n", message, pc, static_cast<unsigned long long>(z80.cycles));
  std::longjmp(runtime.env, 1);
}

void z80_bad_entry(uint16_t pc) { z80_fault(MESSAGE_NO_INSTRUCTION, pc); }
