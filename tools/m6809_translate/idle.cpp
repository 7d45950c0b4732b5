// Idle loops: a loop that only reads memory and waits for something the
// interrupt changes. The runtime may skip its passes while nothing can happen
// (no interrupt, frame boundary or safe point is due), counting their cycles,
// when one pass gives the same registers as the next would: so every register
// the pass reads must either stay untouched by the pass or be set by it first.
// This file proves that from the instructions and records the pass's cycles.
#include <cstdint>
#include <string>

#include "listing.h"

namespace {

// Registers and flags as bits.
enum : uint32_t {
  R_A = 1u << 0, R_B = 1u << 1, R_X = 1u << 2, R_Y = 1u << 3, R_U = 1u << 4, R_S = 1u << 5, R_DP = 1u << 6,
  F_N = 1u << 7, F_Z = 1u << 8, F_V = 1u << 9, F_C = 1u << 10,
};
constexpr uint32_t NZV = F_N | F_Z | F_V;
constexpr uint32_t NZVC = NZV | F_C;
constexpr uint32_t NZC = F_N | F_Z | F_C;

uint32_t reg_bits(Reg r) {
  switch (r) {
    case Reg::A: return R_A;
    case Reg::B: return R_B;
    case Reg::D: return R_A | R_B;
    case Reg::X: return R_X;
    case Reg::Y: return R_Y;
    case Reg::U: return R_U;
    case Reg::S: return R_S;
    case Reg::DP: return R_DP;
    default: return 0;
  }
}

// The flags a branch condition reads (0 and 1: always, never).
uint32_t condition_flags(int cond) {
  static const uint32_t flags[8] = {0, F_C | F_Z, F_C, F_Z, F_V, F_N, F_N | F_V, F_Z | F_N | F_V};
  return flags[(cond & 15) / 2];
}

struct Effect {
  bool allowed;
  uint32_t reads, writes;
};

// What one instruction of a pass reads and writes; only reads of memory,
// register operations and branches out of the loop belong in a pass.
Effect effect_of(const Decoded& d) {
  const OpInfo& op = *d.info;
  uint32_t address = 0;
  if (op.mode == Mode::DIR) address = R_DP;
  if (op.mode == Mode::IDX) {
    const Indexed& x = d.idx;
    // Auto increment or decrement changes the register each pass; indirection
    // reads a pointer the watch on I/O reads does not see.
    if (x.indirect || x.form == IdxForm::INC1 || x.form == IdxForm::INC2 || x.form == IdxForm::DEC1 ||
        x.form == IdxForm::DEC2)
      return {false, 0, 0};
    if (x.form != IdxForm::PCR8 && x.form != IdxForm::PCR16 && x.form != IdxForm::EXT_IND) address = reg_bits(x.reg);
    if (x.form == IdxForm::ACC_A) address |= R_A;
    if (x.form == IdxForm::ACC_B) address |= R_B;
    if (x.form == IdxForm::ACC_D) address |= R_A | R_B;
  }
  const uint32_t r = reg_bits(op.reg);
  const bool inherent = op.mode == Mode::INH;
  switch (op.kind) {
    case Kind::LD8: case Kind::LD16: return {true, address, r | NZV};
    case Kind::CMP8: case Kind::CMP16: return {true, address | r, NZVC};
    case Kind::BIT8: return {true, address | r, NZV};
    case Kind::AND8: case Kind::OR8: case Kind::EOR8: return {true, address | r, r | NZV};
    case Kind::TST: return {true, inherent ? r : address, NZV};
    case Kind::NOP: return {true, 0, 0};
    case Kind::ASL: case Kind::COM: case Kind::NEG: return {inherent, r, r | NZVC};
    case Kind::LSR: case Kind::ASR: return {inherent, r, r | NZC};
    case Kind::ROL: return {inherent, r | F_C, r | NZVC};
    case Kind::ROR: return {inherent, r | F_C, r | NZC};
    case Kind::INC: case Kind::DEC: return {inherent, r, r | NZV};
    case Kind::CLR: return {inherent, 0, r | NZVC};
    case Kind::BRANCH: return {op.cond >= 2, condition_flags(op.cond), 0};
    default: return {false, 0, 0};
  }
}

}  // namespace

std::string idle_loop_mark(Program* program, const Routine& routine, size_t position) {
  auto& ins = program->instructions;
  Instruction& jump = ins[routine.instructions[position]];
  const OpInfo& op = *jump.decoded.info;
  uint32_t target = 0;
  if (op.kind == Kind::BRANCH && op.cond == 0) target = (jump.pc + jump.decoded.size + jump.decoded.rel) & 0xFFFF;
  else if (op.kind == Kind::JMP && op.mode == Mode::EXT) target = jump.decoded.operand;
  else return "IDLE marks a BRA, LBRA or JMP to an address";
  // The pass: the routine's instructions from the target up to the jump, one after another.
  size_t first = position;
  while (first > 0 && ins[routine.instructions[first]].pc > target) {
    const Instruction& before = ins[routine.instructions[first - 1]];
    if ((before.pc + before.decoded.size) != ins[routine.instructions[first]].pc) break;
    --first;
  }
  if (ins[routine.instructions[first]].pc != target)
    return "the idle loop's jump does not go back to an instruction of its routine that runs straight to it";
  uint32_t pass_writes = 0;
  for (size_t k = first; k < position; ++k) pass_writes |= effect_of(ins[routine.instructions[k]].decoded).writes;
  uint32_t written = 0;
  int cycles = jump.decoded.cycles;
  for (size_t k = first; k < position; ++k) {
    Instruction& in = ins[routine.instructions[k]];
    const Effect e = effect_of(in.decoded);
    if (!e.allowed) return "the idle loop holds " + in.text + ", more than reads of memory and register operations";
    if (e.reads & pass_writes & ~written)
      return "the idle loop's " + in.text + " reads what a later instruction of the pass sets";
    written |= e.writes;
    cycles += in.decoded.cycles;
  }
  for (size_t k = first; k < position; ++k) ins[routine.instructions[k]].idle = Instruction::Idle::PASS;
  jump.idle_cycles = cycles;
  return "";
}
