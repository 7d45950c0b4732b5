// Main-CPU runtime: dispatcher, frame clock, VBLANK interrupt, safe points,
// restarts and faults.
//
// Leaving the run. A fault, the frame limit and a restart abandon every native
// frame between the point where they happen (deep inside a translated routine,
// a bus hook, the front end's frame callback or a safe point) and m6809_run.
// This is done with a C++ exception caught in m6809_run rather than longjmp:
// longjmp over a frame that owns an object with a destructor is undefined
// behaviour, and the front end's callbacks that sit on those paths (a state
// load from the frame callback restarts the run) are ordinary C++ that may hold
// strings or vectors. Unwinding destroys them properly; the observable result
// is the same as the jump: the run returns 0 or -1, or resumes at the restart
// PC. Throwing costs nothing on the paths that do not throw.
#include "board/m6809.h"

#include <cstdio>
#include <cstdlib>

#include "board/board.h"

M6809State m6809;
M6809Routine m6809_dispatch[65536];
M6809Routine m6809_bank_dispatch[M6809_BANK_COUNT][8192];

namespace {

struct M6809Runtime {
  M6809Ops ops;
  uint32_t irq_pending;
  uint16_t restart_pc;
  uint64_t frame;
  uint64_t frame_limit;
  uint32_t fault;
  uint32_t running;
  void (*safe_point)(uint16_t pc);
  uint32_t restart_requested;
  // Idle loops: events, exits and I/O reads since m6809_init, the count at the
  // last idle jump, and the cycles skipped.
  uint64_t idle_breaks;
  uint64_t idle_breaks_seen;
  uint64_t idle_skipped;
};
M6809Runtime rt;

// Direct calls (m6809_call) nest at most this deep; m6809_run starts each
// dispatch loop with none.
constexpr uint32_t CALL_DEPTH_LIMIT = 48;
uint32_t call_depth;

// Thrown to leave the run (fault or frame limit) or to restart it; caught only
// in m6809_run.
struct RunExit {};
struct RunRestart {};

constexpr uint16_t IRQ_VECTOR = 0xFFF8;
constexpr uint16_t RESET_VECTOR = 0xFFFE;
constexpr uint16_t WINDOW_START = 0x4000;
constexpr uint16_t WINDOW_END = 0x5FFF;

const char* const FAULT_NO_ROUTINE = "an address the static analysis did not find";
const char* const FAULT_RAM_CODE = "code in RAM that is not what the translation was made from";
const char* const FAULT_BAD_ENTRY = "not an instruction the translation has";
const char* const FAULT_CWAI_MASKED = "CWAI with the IRQ masked";

void apply_limit_rule() {
  m6809.check_limit =
      ((rt.irq_pending && !m6809.i) || rt.safe_point) ? 0 : m6809.frame_boundary;
}

uint8_t pack_cc() {
  return uint8_t(m6809.e << 7 | m6809.f << 6 | m6809.h << 5 | m6809.i << 4 | m6809.n << 3 |
                 m6809.z << 2 | m6809.v << 1 | m6809.c);
}

// One cycle-counted access of the runtime's own sequences (IRQ acceptance,
// CWAI vector): count up to the access, serve a boundary that lies before it.
void advance(uint32_t cycles) {
  m6809.cycles += cycles;
  if (m6809.cycles > m6809.frame_boundary) m6809_frame_boundary();
}

void push_byte(uint32_t cycles, uint8_t value) {
  m6809.s = (m6809.s - 1) & 0xFFFF;
  advance(cycles);
  board_write(uint16_t(m6809.s), value);
}

// Reads the IRQ vector: 2 cycles to the high byte, 1 to the low byte, 1 after.
uint16_t read_irq_vector() {
  advance(2);
  uint8_t high = board_read(IRQ_VECTOR);
  advance(1);
  uint8_t low = board_read(IRQ_VECTOR + 1);
  m6809.cycles += 1;
  return uint16_t(high << 8 | low);
}

// The 19-cycle IRQ acceptance; the pushes end at its cycle 15.
uint16_t take_irq(uint16_t pc) {
  m6809.e = 1;
  push_byte(4, uint8_t(pc));
  push_byte(1, uint8_t(pc >> 8));
  push_byte(1, uint8_t(m6809.u));
  push_byte(1, uint8_t(m6809.u >> 8));
  push_byte(1, uint8_t(m6809.y));
  push_byte(1, uint8_t(m6809.y >> 8));
  push_byte(1, uint8_t(m6809.x));
  push_byte(1, uint8_t(m6809.x >> 8));
  push_byte(1, uint8_t(m6809.dp));
  push_byte(1, uint8_t(m6809.b));
  push_byte(1, uint8_t(m6809.a));
  push_byte(1, pack_cc());
  m6809.i = 1;
  return read_irq_vector();
}

bool run_at_its_limit() { return rt.frame >= rt.frame_limit && rt.running; }

[[noreturn]] void leave_run() {
  if (!rt.running) {
    // There is no run to return to: the caller broke the runtime's contract.
    std::fputs("m6809: left a run that is not running\n", stderr);
    std::abort();
  }
  throw RunExit{};
}

// Compares RAM with the bytes the RAM routine was translated from, through the
// bus like every read of the runtime, but without counting cycles.
bool ram_matches_translation() {
  for (uint32_t k = 0; k < ram_check_count; k++) {
    const RamCheckEntry& entry = ram_check_table[k];
    if (board_read(entry.address) != entry.expected) return false;
  }
  return true;
}

[[noreturn]] void dispatch_loop(uint16_t pc) {
  for (;;) pc = m6809_routine_at(pc)(pc);
}

}  // namespace

M6809Routine m6809_routine_at(uint16_t pc) {
  M6809Routine routine;
  if (pc > WINDOW_END) {  // the fixed ROM, where most calls go: first
    routine = m6809_dispatch[pc];
    if (!routine) m6809_fault(FAULT_NO_ROUTINE, pc);
  } else if (pc >= WINDOW_START) {
    uint32_t bank = main_board.rom_bank;
    if (bank >= uint32_t(M6809_BANK_COUNT)) m6809_fault(FAULT_NO_ROUTINE, pc);
    routine = m6809_bank_dispatch[bank][pc - WINDOW_START];
    if (!routine) m6809_fault(FAULT_NO_ROUTINE, pc);
  } else {
    routine = m6809_dispatch[pc];
    if (!routine) m6809_fault(FAULT_NO_ROUTINE, pc);
    if (!ram_matches_translation()) m6809_fault(FAULT_RAM_CODE, pc);
  }
  return routine;
}

uint16_t m6809_call(uint16_t target, uint16_t back) {
  if (!board_fast_paths || call_depth >= CALL_DEPTH_LIMIT) return target;
  const uint32_t frame = m6809.s;
  ++call_depth;
  uint16_t pc = target;
  do pc = m6809_routine_at(pc)(pc);
  while (pc != back && m6809.s <= frame);
  --call_depth;
  return pc;
}

void m6809_init(const M6809Ops* ops) {
  rt.ops = ops ? *ops : M6809Ops{};
  m6809 = M6809State{};
  m6809.i = 1;
  m6809.f = 1;
  m6809.cycles = M6809_RESET_CYCLES;
  m6809.frame_boundary = M6809_VBLANK_CYCLE;
  m6809.check_limit = M6809_VBLANK_CYCLE;
  rt.irq_pending = 0;
  rt.frame = 0;
  rt.fault = 0;
  rt.safe_point = nullptr;
  rt.restart_requested = 0;
  rt.idle_breaks = 1;
  rt.idle_breaks_seen = 0;
  rt.idle_skipped = 0;
  main_board.dma_halt = m6809_dma_halt;
  main_board.now = m6809_now;
  for (auto& slot : m6809_dispatch) slot = nullptr;
  for (auto& bank : m6809_bank_dispatch)
    for (auto& slot : bank) slot = nullptr;
  for (uint32_t k = 0; k < m6809_entry_count; k++) {
    const M6809Entry& entry = m6809_entry_table[k];
    uint16_t pc = uint16_t(entry.pc);
    if (entry.bank < 0) {
      m6809_dispatch[pc] = entry.routine;
    } else if (entry.bank < M6809_BANK_COUNT && pc >= WINDOW_START && pc <= WINDOW_END) {
      m6809_bank_dispatch[entry.bank][pc - WINDOW_START] = entry.routine;
    }
  }
}

int m6809_run(uint64_t frame_limit) {
  rt.frame_limit = frame_limit;
  rt.running = 1;
  rt.idle_breaks++;
  bool restart = rt.restart_requested != 0;
  uint16_t pc = 0;
  if (!restart) pc = uint16_t(board_read(RESET_VECTOR) << 8 | board_read(RESET_VECTOR + 1));
  for (;;) {
    try {
      // Leaving or restarting a run unwinds every direct call.
      call_depth = 0;
      board_bus_refresh();
      if (restart) {
        rt.restart_requested = 0;
        pc = m6809_check_events(rt.restart_pc);
      }
      dispatch_loop(pc);
    } catch (const RunRestart&) {
      restart = true;
      continue;
    } catch (const RunExit&) {
      break;
    }
  }
  rt.running = 0;
  return rt.fault ? -1 : 0;
}

uint64_t m6809_stop_after_frame() {
  rt.frame_limit = rt.frame + 1;
  return rt.frame_limit;
}

void m6809_stop() { leave_run(); }

void m6809_request_safe_point(void (*callback)(uint16_t pc)) {
  rt.safe_point = callback;
  apply_limit_rule();
}

void m6809_restart_at(uint16_t pc) {
  rt.restart_pc = pc;
  rt.restart_requested = 1;
  if (rt.running) throw RunRestart{};
}

void m6809_state_save(M6809Snapshot* out) {
  *out = M6809Snapshot{};
  const uint32_t registers[16] = {m6809.a, m6809.b, m6809.dp, m6809.x, m6809.y, m6809.u,
                                  m6809.s, m6809.e, m6809.f, m6809.h, m6809.i, m6809.n,
                                  m6809.z, m6809.v, m6809.c, m6809.reserved};
  for (int k = 0; k < 16; k++) out->registers[k] = registers[k];
  out->cycles = m6809.cycles;
  out->irq_pending = rt.irq_pending;
  out->frame = rt.frame;
  out->frame_boundary = m6809.frame_boundary;
}

void m6809_state_load(const M6809Snapshot* in) {
  uint32_t* const registers[16] = {&m6809.a, &m6809.b, &m6809.dp, &m6809.x, &m6809.y, &m6809.u,
                                   &m6809.s, &m6809.e, &m6809.f, &m6809.h, &m6809.i, &m6809.n,
                                   &m6809.z, &m6809.v, &m6809.c, &m6809.reserved};
  for (int k = 0; k < 16; k++) *registers[k] = in->registers[k];
  m6809.cycles = in->cycles;
  rt.irq_pending = in->irq_pending;
  rt.frame = in->frame;
  m6809.frame_boundary = in->frame_boundary;
  rt.safe_point = nullptr;
  rt.idle_breaks++;
  apply_limit_rule();
  board_bus_refresh();
}

uint16_t m6809_check_events(uint16_t next_pc) {
  rt.idle_breaks++;
  if (rt.safe_point) {
    void (*callback)(uint16_t) = rt.safe_point;
    rt.safe_point = nullptr;
    m6809.check_limit = (rt.irq_pending && !m6809.i) ? 0 : m6809.frame_boundary;
    callback(next_pc);
    board_bus_refresh();
    if (run_at_its_limit()) leave_run();
  }
  if (m6809.cycles >= m6809.frame_boundary) m6809_frame_boundary();
  if (rt.irq_pending && !m6809.i) {
    rt.irq_pending = 0;
    uint64_t c0 = m6809.cycles;
    uint16_t vector = take_irq(next_pc);
    apply_limit_rule();
    if (rt.ops.on_irq) {
      rt.ops.on_irq(next_pc, c0 + 15);
      board_bus_refresh();
    }
    return vector;
  }
  m6809.check_limit = rt.safe_point ? 0 : m6809.frame_boundary;
  return next_pc;
}

void m6809_frame_boundary() {
  rt.idle_breaks++;
  while (m6809.cycles >= m6809.frame_boundary) {
    if (rt.ops.on_frame) {
      rt.ops.on_frame(rt.frame);
      board_bus_refresh();
    }
    rt.irq_pending = 1;
    rt.frame += 1;
    m6809.frame_boundary += M6809_CYCLES_PER_FRAME;
    // Outside a run (a caller reaching the bus between runs) there is no run to end.
    if (run_at_its_limit()) {
      apply_limit_rule();
      // Work the last frame asked for at the next instruction boundary (a state
      // saved at the frame the run ends on) is done there, and the run ends after it.
      if (!rt.safe_point) leave_run();
      return;
    }
  }
  apply_limit_rule();
}

uint8_t m6809_read(uint16_t address) {
  if (m6809.cycles > m6809.frame_boundary) m6809_frame_boundary();
  return board_read(address);
}

void m6809_write(uint16_t address, uint8_t value) {
  if (m6809.cycles > m6809.frame_boundary) m6809_frame_boundary();
  board_write(address, value);
}

uint8_t m6809_read_after(uint32_t n, uint16_t address) {
  m6809.cycles += n;
  return m6809_read(address);
}

void m6809_write_after(uint32_t n, uint16_t address, uint8_t value) {
  m6809.cycles += n;
  m6809_write(address, value);
}

uint32_t m6809_read16_after(uint32_t n, uint16_t address) {
  const uint32_t high = m6809_read_after(n, address);
  return high << 8 | m6809_read_after(1, uint16_t(address + 1));
}

void m6809_write16_after(uint32_t n, uint16_t address, uint32_t value) {
  m6809_write_after(n, address, uint8_t(value >> 8));
  m6809_write_after(1, uint16_t(address + 1), uint8_t(value));
}

void m6809_update_limit() { apply_limit_rule(); }

void m6809_sync() {
  if (!rt.irq_pending) {
    if (m6809.cycles < m6809.frame_boundary) m6809.cycles = m6809.frame_boundary;
    m6809_frame_boundary();
  }
  m6809.cycles += 1;
}

uint16_t m6809_cwai(uint16_t pc) {
  while (!rt.irq_pending) {
    if (m6809.i) m6809_fault(FAULT_CWAI_MASKED, pc);
    if (m6809.cycles < m6809.frame_boundary) m6809.cycles = m6809.frame_boundary;
    m6809_frame_boundary();
  }
  if (m6809.i) m6809_fault(FAULT_CWAI_MASKED, pc);
  rt.irq_pending = 0;
  m6809.i = 1;
  if (rt.ops.on_irq) {
    rt.ops.on_irq(pc, m6809.cycles);
    board_bus_refresh();
  }
  uint16_t vector = read_irq_vector();
  apply_limit_rule();
  return vector;
}

void m6809_idle_pass(uint32_t pass_cycles) {
  // No break since the last idle jump: the CPU went from there to the loop's
  // start and ran the pass straight back here, reading memory that nothing
  // wrote meanwhile. Every further pass reads the same bytes and sets the same
  // registers (the translator proves a pass never reads what it sets later),
  // so until the next event the passes differ only in their cycles. A pass
  // that ends before check_limit meets no event: no check at its instruction
  // ends, and no access after the frame boundary, which is at or past it.
  if (rt.idle_breaks == rt.idle_breaks_seen && board_fast_paths && !board_bus_observer) {
    const uint64_t limit = m6809.check_limit;
    if (limit > m6809.cycles + pass_cycles) {
      const uint64_t skipped = (limit - 1 - m6809.cycles) / pass_cycles * pass_cycles;
      m6809.cycles += skipped;
      rt.idle_skipped += skipped;
    }
  }
  rt.idle_breaks_seen = rt.idle_breaks;
}

void m6809_idle_break() { rt.idle_breaks++; }

uint64_t m6809_idle_skipped() { return rt.idle_skipped; }

uint16_t m6809_jump(uint16_t pc) { return pc; }

void m6809_fault(const char* message, uint16_t pc) {
  rt.fault = 1;
  if (rt.ops.on_fault) {
    rt.ops.on_fault(message, pc);
  } else {
    std::fprintf(stderr, "m6809: %s at %04X (bank %u, cycle %llu)\n", message, unsigned(pc),
                 unsigned(main_board.rom_bank), static_cast<unsigned long long>(m6809.cycles));
  }
  leave_run();
}

void m6809_bad_entry(uint16_t pc) { m6809_fault(FAULT_BAD_ENTRY, pc); }

uint64_t m6809_now() { return m6809.cycles; }

uint32_t m6809_dma_halt(BoardState*) {
  uint32_t halt = board_dma_halt(m6809.cycles);
  m6809.cycles += halt;
  return halt;
}
