#include "emit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

namespace {

std::string hex(uint32_t v, int digits = 4) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%0*X", digits, v);
  return b;
}

std::string pc_text(int bank, uint16_t pc) {
  char b[16];
  if (bank >= 0) std::snprintf(b, sizeof b, "%d:%04X", bank, pc);
  else std::snprintf(b, sizeof b, "%04X", pc);
  return b;
}

// Register names in the record `R`: `m6809`, or a quick run's local `q`.
std::string reg8(const std::string& R, Reg r) {
  switch (r) {
    case Reg::A: return R + ".a";
    case Reg::B: return R + ".b";
    case Reg::DP: return R + ".dp";
    default: return "?";
  }
}

// The value of a 16-bit register; PC reads as the next instruction's address.
std::string reg16(const std::string& R, Reg r, uint16_t next) {
  switch (r) {
    case Reg::D: return "tr_d(" + R + ")";
    case Reg::X: return R + ".x";
    case Reg::Y: return R + ".y";
    case Reg::U: return R + ".u";
    case Reg::S: return R + ".s";
    case Reg::PC: return hex(next);
    default: return "?";
  }
}

std::string set16(const std::string& R, Reg r, const std::string& v) {
  if (r == Reg::D) return "tr_set_d(" + R + ", " + v + ");";
  return reg16(R, r, 0) + " = " + v + ";";
}

std::string reg_value(const std::string& R, Reg r, uint16_t next) {
  return isa_reg_is_16(r) ? reg16(R, r, next) : reg8(R, r);
}

const char* unary_helper(Kind k) {
  switch (k) {
    case Kind::NEG: return "tr_neg8";
    case Kind::COM: return "tr_com8";
    case Kind::LSR: return "tr_lsr8";
    case Kind::ROR: return "tr_ror8";
    case Kind::ASR: return "tr_asr8";
    case Kind::ASL: return "tr_asl8";
    case Kind::ROL: return "tr_rol8";
    case Kind::DEC: return "tr_dec8";
    case Kind::INC: return "tr_inc8";
    default: return "?";
  }
}

std::string branch_condition(const std::string& R, int c) {
  static const char* const conds[16] = {"true", "false", "!(@c | @z)", "(@c | @z)", "!@c", "@c", "!@z", "@z",
                                        "!@v", "@v", "!@n", "@n", "@n == @v", "@n != @v",
                                        "!@z && @n == @v", "(@z || @n != @v)"};
  std::string out;
  for (const char* p = conds[c & 15]; *p; ++p) {
    if (*p == '@') out += R + ".";
    else out += *p;
  }
  return out;
}

// A branch other than BRA (BRN included).
bool conditional_branch(const OpInfo& op) { return op.kind == Kind::BRANCH && op.cond != 0; }

// A long branch that tests a condition, which takes a cycle more when it branches.
bool long_conditional(const OpInfo& op) {
  return op.kind == Kind::BRANCH && op.cond > 1 && op.mode == Mode::REL16 && op.opcode != 0x16;
}

// The registers and flags an instruction may change, as TrQuick's TR_* bits
// (translated.h): what a quick run writes back to the record when it leaves.
constexpr uint32_t W_A = 1u << 0, W_B = 1u << 1, W_DP = 1u << 2, W_X = 1u << 3, W_Y = 1u << 4, W_U = 1u << 5,
                   W_S = 1u << 6, W_E = 1u << 7, W_F = 1u << 8, W_H = 1u << 9, W_I = 1u << 10, W_N = 1u << 11,
                   W_Z = 1u << 12, W_V = 1u << 13, W_C = 1u << 14;
constexpr uint32_t W_NZV = W_N | W_Z | W_V, W_NZVC = W_NZV | W_C, W_CC = W_E | W_F | W_H | W_I | W_NZVC;

uint32_t reg_bits(Reg r) {
  switch (r) {
    case Reg::A: return W_A;
    case Reg::B: return W_B;
    case Reg::D: return W_A | W_B;
    case Reg::DP: return W_DP;
    case Reg::X: return W_X;
    case Reg::Y: return W_Y;
    case Reg::U: return W_U;
    case Reg::S: return W_S;
    case Reg::CC: return W_CC;
    default: return 0;
  }
}

uint32_t written(const Instruction& in) {
  const Decoded& d = in.decoded;
  const OpInfo& op = *d.info;
  uint32_t w = 0;
  if (op.mode == Mode::IDX) {
    const IdxForm f = d.idx.form;
    if (f == IdxForm::INC1 || f == IdxForm::INC2 || f == IdxForm::DEC1 || f == IdxForm::DEC2) w |= reg_bits(d.idx.reg);
  }
  const uint32_t r = reg_bits(op.reg);
  const uint32_t target = op.mode == Mode::INH ? r : 0;  // a unary operation on a register, not memory
  switch (op.kind) {
    case Kind::LD8: case Kind::AND8: case Kind::OR8: case Kind::EOR8: case Kind::LD16: return w | r | W_NZV;
    case Kind::ADD8: case Kind::ADC8: return w | r | W_NZVC | W_H;
    case Kind::SUB8: case Kind::SBC8: case Kind::ADD16: case Kind::SUB16: return w | r | W_NZVC;
    case Kind::CMP8: case Kind::CMP16: return w | W_NZVC;
    case Kind::ST8: case Kind::BIT8: case Kind::ST16: case Kind::TST: return w | W_NZV;
    case Kind::NEG: case Kind::COM: case Kind::ASL: case Kind::ROL: case Kind::CLR: return w | target | W_NZVC;
    case Kind::LSR: case Kind::ROR: case Kind::ASR: return w | target | W_N | W_Z | W_C;
    case Kind::DEC: case Kind::INC: return w | target | W_NZV;
    case Kind::LEA: return w | r | (op.reg == Reg::X || op.reg == Reg::Y ? W_Z : 0);
    case Kind::JSR: case Kind::BSR: case Kind::RTS: return w | W_S;
    case Kind::BRANCH: case Kind::JMP: case Kind::NOP: return w;
    case Kind::PSH: return w | r;
    case Kind::PUL: {
      const uint32_t mask = d.operand;
      w |= r;
      if (mask & 0x01) w |= W_CC;
      if (mask & 0x02) w |= W_A;
      if (mask & 0x04) w |= W_B;
      if (mask & 0x08) w |= W_DP;
      if (mask & 0x10) w |= W_X;
      if (mask & 0x20) w |= W_Y;
      if (mask & 0x40) w |= op.reg == Reg::S ? W_U : W_S;
      return w;
    }
    case Kind::DAA: return w | W_A | W_NZVC;
    case Kind::SEX: return w | W_A | W_N | W_Z;
    case Kind::MUL: return w | W_A | W_B | W_Z | W_C;
    case Kind::ABX: return w | W_X;
    case Kind::TFR: return w | reg_bits(isa_transfer_reg(d.operand & 15));
    case Kind::EXG: return w | reg_bits(isa_transfer_reg(d.operand >> 4)) | reg_bits(isa_transfer_reg(d.operand & 15));
    default: return w | W_CC | W_A | W_B | W_DP | W_X | W_Y | W_U | W_S;  // not in quick runs: all, to be safe
  }
}

// Writes one instruction's statements. `at` counts the cycles of the
// instruction already added to the clock, so each access is placed at its cycle.
//
// The quick form (`quick`) is the instruction inside a run that a single test
// proved ends before check_limit: the clock, registers and flags are the
// local record `q`, no test follows the instruction, and an access that took
// the full bus path (`q.slow`; a call may have moved the clock or the limit)
// ends the run after the instruction's own test, at the next instruction's
// tested form (label `t_<pc>`). A branch taken inside a run, and a jump, call
// or return that ends one, leave with `q` written back; only a transfer made
// after an access needs its test (the access may have been a full one).
// `written` is the mask of what the run may have changed up to and including
// this instruction: what every way out of it writes back.
class InstructionWriter {
 public:
  InstructionWriter(const Program& p, const Routine& r, size_t position, std::set<uint16_t>* labels,
                    std::set<uint16_t>* resumes = nullptr, uint32_t written = 0)
      : p_(p), r_(r), in_(p.instructions[r.instructions[position]]), labels_(labels), resumes_(resumes),
        quick_(resumes != nullptr), R_(quick_ ? "q" : "m6809") {
    next_ = static_cast<uint16_t>(in_.pc + in_.decoded.size);
    if (position + 1 < r.instructions.size()) next_case_ = p.instructions[r.instructions[position + 1]].pc, has_next_case_ = true;
    char b[16];
    std::snprintf(b, sizeof b, "0x%04X", written);
    store_ = std::string("tr_quick_store<") + b + ">(q);";
    mask_ = b;
  }
  std::string write();
  bool falls_through() const { return falls_through_; }
  // The cycles the instruction adds to the clock (after write()).
  int cycles() const { return at_; }

 private:
  const Program& p_;
  const Routine& r_;
  const Instruction& in_;
  std::set<uint16_t>* labels_;
  std::set<uint16_t>* resumes_;
  bool quick_;
  const std::string R_;  // the record the registers live in
  std::string store_;    // a quick form's write-back
  std::string mask_;
  bool accessed_ = false;
  uint16_t next_;
  uint16_t next_case_ = 0;
  bool has_next_case_ = false;
  bool falls_through_ = false;
  int at_ = 0;
  std::ostringstream out_;

  void line(const std::string& s) { out_ << "    " << s << "\n"; }
  // Advances the clock to position `pos` of the instruction and returns the step.
  int step(int pos) {
    const int d = pos - at_;
    at_ = pos;
    return d;
  }
  // A bus helper's call up to its first own argument.
  std::string bus(const char* name) {
    accessed_ = true;
    return quick_ ? std::string("tr_quick_") + name + "<" + mask_ + ">(q, " : std::string("tr_") + name + "(";
  }
  std::string clock() const { return quick_ ? "q.cycles" : "m6809.cycles"; }
  std::string read(int pos, const std::string& addr) { return bus("read") + std::to_string(step(pos)) + ", " + addr + ")"; }
  std::string read16(int pos, const std::string& addr) {
    std::string s = bus("read16") + std::to_string(step(pos)) + ", " + addr + ")";
    at_ += 1;
    return s;
  }
  void write8(int pos, const std::string& addr, const std::string& v) {
    line(bus("write") + std::to_string(step(pos)) + ", " + addr + ", " + v + ");");
  }
  void finish_cycles(int total) {
    if (total > at_) line(clock() + " += " + std::to_string(step(total)) + ";");
  }
  bool in_routine(uint16_t pc) const {
    for (int i : r_.instructions)
      if (p_.instructions[i].pc == pc) return true;
    return false;
  }
  static std::string test(const std::string& t) {
    return "if (m6809.cycles >= m6809.check_limit) [[unlikely]] if (const uint16_t r = m6809_check_events(" + t +
           "); r != " + t + ") return r;";
  }
  // Continues at `target`: inside the routine at its label, else returned.
  void transfer(uint16_t target, const std::string& indent = "") {
    if (in_routine(target)) {
      labels_->insert(target);
      char b[16];
      std::snprintf(b, sizeof b, "l_%04x", target);
      line(indent + "goto " + b + ";");
    } else {
      line(indent + "return " + hex(target) + ";");
    }
  }
  // The end-of-instruction test, then the continuation at a known PC.
  void go(uint16_t target, const std::string& indent = "") {
    const std::string t = hex(target);
    if (quick_) {
      // Quick forms fall through to the next instruction of their run; the
      // last instruction of a routine has none there, and leaves.
      if (!(has_next_case_ && target == next_case_ && target == next_)) {
        leave(target, indent);
        return;
      }
      if (accessed_) {
        resumes_->insert(target);
        char b[16];
        std::snprintf(b, sizeof b, "t_%04x", target);
        line("if (q.slow) [[unlikely]] {");
        line("  " + store_);
        line("  " + test(t));
        line("  goto " + std::string(b) + ";");
        line("}");
      }
      return;
    }
    line(indent + test(t));
    if (in_.idle == Instruction::Idle::JUMP) line("m6809_idle_pass(" + std::to_string(in_.idle_cycles) + ");");
    if (indent.empty() && has_next_case_ && target == next_case_ && target == next_) {
      falls_through_ = true;
    } else {
      transfer(target, indent);
    }
  }
  // A quick run's way out to a known PC: the record written back, the test
  // only after an access.
  void leave(uint16_t target, const std::string& indent = "") {
    line(indent + store_);
    if (accessed_) line(indent + test(hex(target)));
    transfer(target, indent);
  }
  // A JSR or BSR from the fixed ROM (no bank to check for the return point)
  // to another routine, with its return point in this routine: the call is
  // run by tr_call, and this routine goes on when it comes back to the return
  // point. Whatever else it comes back with goes on to the dispatcher.
  bool direct_call(uint16_t target, bool known = true) const {
    return in_.bank == NO_BANK && in_.pc >= 0x6000 && next_ >= 0x6000 && in_routine(next_) &&
           (!known || !in_routine(target));
  }
  void call(const std::string& target) {
    labels_->insert(next_);
    char b[200];
    std::snprintf(b, sizeof b, "if (const uint16_t r = tr_call(%s, 0x%04X); r != 0x%04X || !tr_back(0x%04X, %s)) return r;",
                  target.c_str(), next_, next_, next_, r_.symbol.c_str());
    line(b);
    std::snprintf(b, sizeof b, "goto l_%04x;", next_);
    line(b);
  }
  // The same for a JSR through a pointer, wherever it points.
  void go_dynamic_call(const std::string& target) {
    if (!direct_call(0, false)) {
      go_dynamic(target);
      return;
    }
    if (quick_) line(store_);
    line("if (m6809.cycles >= m6809.check_limit) [[unlikely]] return m6809_check_events(" + target + ");");
    call(target);
  }
  // The way on after a JSR or BSR to a known PC, in either form.
  void go_call(uint16_t target) {
    if (!direct_call(target)) {
      if (quick_) leave(target);
      else go(target);
      return;
    }
    if (quick_) line(store_);
    if (!quick_ || accessed_) line(test(hex(target)));
    call(hex(target));
  }
  // The same for a PC known only at run time: it leaves the routine.
  void go_dynamic(const std::string& target) {
    if (quick_) line(store_);
    line("if (m6809.cycles >= m6809.check_limit) [[unlikely]] return m6809_check_events(" + target + ");");
    line("return " + target + ";");
  }
  std::string effective_address();
  void write_transfer();
};

// Emits the address computation; returns the expression of the effective address.
std::string InstructionWriter::effective_address() {
  const Decoded& d = in_.decoded;
  switch (d.info->mode) {
    case Mode::DIR:
      line("const uint16_t ea = static_cast<uint16_t>(" + R_ + ".dp << 8 | " + hex(d.operand, 2) + ");");
      return "ea";
    case Mode::EXT: return hex(d.operand);
    case Mode::IDX: break;
    default: return "?";
  }
  const Indexed& x = d.idx;
  const std::string r = reg16(R_, x.reg, 0);
  std::string base;
  switch (x.form) {
    case IdxForm::OFF5: case IdxForm::OFF8: case IdxForm::OFF16:
      base = "static_cast<uint16_t>(" + r + " + " + hex(static_cast<uint32_t>(x.offset) & 0xFFFF) + ")";
      break;
    case IdxForm::INC1: case IdxForm::INC2:
      line("const uint16_t " + std::string(x.indirect ? "ptr" : "ea") + " = static_cast<uint16_t>(" + r + ");");
      line(r + " = (" + r + " + " + (x.form == IdxForm::INC1 ? "1" : "2") + ") & 0xFFFF;");
      base = x.indirect ? "ptr" : "ea";
      break;
    case IdxForm::DEC1: case IdxForm::DEC2:
      line(r + " = (" + r + " - " + (x.form == IdxForm::DEC1 ? "1" : "2") + ") & 0xFFFF;");
      base = "static_cast<uint16_t>(" + r + ")";
      break;
    case IdxForm::ZERO: base = "static_cast<uint16_t>(" + r + ")"; break;
    case IdxForm::ACC_A: base = "static_cast<uint16_t>(" + r + " + static_cast<int8_t>(" + R_ + ".a))"; break;
    case IdxForm::ACC_B: base = "static_cast<uint16_t>(" + r + " + static_cast<int8_t>(" + R_ + ".b))"; break;
    case IdxForm::ACC_D: base = "static_cast<uint16_t>(" + r + " + tr_d(" + R_ + "))"; break;
    case IdxForm::PCR8: case IdxForm::PCR16: base = hex((next_ + x.offset) & 0xFFFF); break;
    case IdxForm::EXT_IND: base = hex(static_cast<uint32_t>(x.offset)); break;
  }
  const bool constant = base.rfind("0x", 0) == 0;
  if (x.indirect) {
    // The pointer is read in the cycles after the form's extra ones; one silent cycle follows.
    line("const uint16_t ea = " + read16(x.extra + 1, base) + ";");
    return "ea";
  }
  if (constant || base == "ea") return base;
  line("const uint16_t ea = " + base + ";");
  return "ea";
}

void InstructionWriter::write_transfer() {
  const Decoded& d = in_.decoded;
  const Reg a = isa_transfer_reg(d.operand >> 4), b = isa_transfer_reg(d.operand & 15);
  line(clock() + " += " + std::to_string(d.cycles) + ";");
  at_ = d.cycles;
  auto assign = [&](Reg to, const std::string& v) { line(isa_reg_is_16(to) ? set16(R_, to, v) : reg8(R_, to) + " = " + v + ";"); };
  if (d.info->kind == Kind::TFR) {
    if (b == Reg::PC) {
      line("const uint16_t t = static_cast<uint16_t>(" + reg_value(R_, a, next_) + ");");
      go_dynamic("t");
      return;
    }
    assign(b, reg_value(R_, a, next_));
  } else if (a == Reg::PC || b == Reg::PC) {
    // Exchanging with PC jumps to the register and leaves the next PC in it.
    const Reg other = a == Reg::PC ? b : a;
    if (other == Reg::PC) {
      go(next_);
      return;
    }
    line("const uint16_t t = static_cast<uint16_t>(" + reg_value(R_, other, next_) + ");");
    assign(other, hex(next_));
    go_dynamic("t");
    return;
  } else {
    line("const uint32_t t = " + reg_value(R_, a, next_) + ";");
    assign(a, reg_value(R_, b, next_));
    assign(b, "t");
  }
  go(next_);
}

std::string InstructionWriter::write() {
  const Decoded& d = in_.decoded;
  const OpInfo& op = *d.info;
  const int T = d.cycles;
  const Reg reg = op.reg;
  const bool memory = op.mode == Mode::DIR || op.mode == Mode::EXT || op.mode == Mode::IDX;
  std::string ea;
  if (memory) ea = effective_address();
  if (memory && in_.idle == Instruction::Idle::PASS) {
    const bool wide = op.kind == Kind::LD16 || op.kind == Kind::CMP16;
    line("tr_idle_watch(" + ea + ", " + (wide ? "2" : "1") + ");");
  }
  auto operand8 = [&]() {
    if (op.mode == Mode::IMM8) return hex(d.operand, 2);
    return read(T, ea);
  };
  auto operand16 = [&](int pos) {
    if (op.mode == Mode::IMM16) return hex(d.operand);
    return read16(pos, ea);
  };
  const std::string r8 = reg == Reg::A || reg == Reg::B ? reg8(R_, reg) : "";
  switch (op.kind) {
    case Kind::LD8: line(r8 + " = tr_ld8(" + R_ + ", " + operand8() + ");"); break;
    case Kind::ST8: write8(T, ea, r8); line("tr_ld8(" + R_ + ", " + r8 + ");"); break;
    case Kind::ADD8: line(r8 + " = tr_add8(" + R_ + ", " + r8 + ", " + operand8() + ", 0);"); break;
    case Kind::ADC8: line(r8 + " = tr_add8(" + R_ + ", " + r8 + ", " + operand8() + ", " + R_ + ".c);"); break;
    case Kind::SUB8: line(r8 + " = tr_sub8(" + R_ + ", " + r8 + ", " + operand8() + ", 0);"); break;
    case Kind::SBC8: line(r8 + " = tr_sub8(" + R_ + ", " + r8 + ", " + operand8() + ", " + R_ + ".c);"); break;
    case Kind::CMP8: line("tr_sub8(" + R_ + ", " + r8 + ", " + operand8() + ", 0);"); break;
    case Kind::AND8: line(r8 + " = tr_ld8(" + R_ + ", " + r8 + " & " + operand8() + ");"); break;
    case Kind::BIT8: line("tr_ld8(" + R_ + ", " + r8 + " & " + operand8() + ");"); break;
    case Kind::OR8: line(r8 + " = tr_ld8(" + R_ + ", " + r8 + " | " + operand8() + ");"); break;
    case Kind::EOR8: line(r8 + " = tr_ld8(" + R_ + ", " + r8 + " ^ " + operand8() + ");"); break;
    case Kind::LD16: line(set16(R_, reg, "tr_ld16(" + R_ + ", " + operand16(T - 1) + ")")); break;
    case Kind::ST16:
      line(bus("write16") + std::to_string(step(T - 1)) + ", " + ea + ", " + reg16(R_, reg, next_) + ");");
      at_ += 1;
      line("tr_ld16(" + R_ + ", " + reg16(R_, reg, next_) + ");");
      break;
    case Kind::ADD16: line(set16(R_, reg, "tr_add16(" + R_ + ", " + reg16(R_, reg, next_) + ", " + operand16(T - 2) + ")")); break;
    case Kind::SUB16: line(set16(R_, reg, "tr_sub16(" + R_ + ", " + reg16(R_, reg, next_) + ", " + operand16(T - 2) + ")")); break;
    case Kind::CMP16: line("tr_sub16(" + R_ + ", " + reg16(R_, reg, next_) + ", " + operand16(T - 2) + ");"); break;
    case Kind::NEG: case Kind::COM: case Kind::LSR: case Kind::ROR: case Kind::ASR: case Kind::ASL:
    case Kind::ROL: case Kind::DEC: case Kind::INC:
      if (op.mode == Mode::INH) {
        line(r8 + " = " + unary_helper(op.kind) + "(" + R_ + ", " + r8 + ");");
      } else {
        line("const uint32_t v = " + std::string(unary_helper(op.kind)) + "(" + R_ + ", " + read(T - 2, ea) + ");");
        write8(T, ea, "v");
      }
      break;
    case Kind::TST:
      line("tr_ld8(" + R_ + ", " + (op.mode == Mode::INH ? r8 : read(T - 2, ea)) + ");");
      break;
    case Kind::CLR:
      if (op.mode == Mode::INH) {
        line(r8 + " = tr_clr8(" + R_ + ");");
      } else {
        // The CPU reads the operand before it writes the 0; the read is made for its side effects.
        line(read(T - 2, ea) + ";");
        write8(T, ea, "tr_clr8(" + R_ + ")");
      }
      break;
    case Kind::LEA:
      if (reg == Reg::X || reg == Reg::Y) {
        line(reg16(R_, reg, 0) + " = " + ea + ";");
        line(R_ + ".z = " + reg16(R_, reg, 0) + " == 0;");
      } else {
        line(reg16(R_, reg, 0) + " = " + ea + ";");
      }
      break;
    case Kind::JMP: case Kind::JSR: {
      if (op.kind == Kind::JSR) {
        line(bus("push") + R_ + ".s, " + std::to_string(step(T - 1)) + ", " + hex(next_ & 0xFF, 2) + ");");
        line(bus("push") + R_ + ".s, " + std::to_string(step(T)) + ", " + hex(next_ >> 8, 2) + ");");
      }
      finish_cycles(T);
      if (ea.rfind("0x", 0) == 0) {
        const uint16_t target = static_cast<uint16_t>(std::stoul(ea, nullptr, 16));
        if (op.kind == Kind::JSR) go_call(target);
        else if (quick_) leave(target);
        else go(target);
      } else if (op.kind == Kind::JSR) {
        go_dynamic_call(ea);
      } else {
        go_dynamic(ea);
      }
      return out_.str();
    }
    case Kind::BSR: {
      const uint16_t target = static_cast<uint16_t>(next_ + d.rel);
      line(bus("push") + R_ + ".s, " + std::to_string(step(T - 1)) + ", " + hex(next_ & 0xFF, 2) + ");");
      line(bus("push") + R_ + ".s, " + std::to_string(step(T)) + ", " + hex(next_ >> 8, 2) + ");");
      go_call(target);
      return out_.str();
    }
    case Kind::BRANCH: {
      const uint16_t target = static_cast<uint16_t>(next_ + d.rel);
      const bool long_branch = long_conditional(op);
      if (op.cond == 0) {
        finish_cycles(T);
        if (quick_) leave(target);
        else go(target);
      } else if (op.cond == 1) {
        finish_cycles(T);
        go(next_);
      } else {
        if (!long_branch) finish_cycles(T);
        line("if (" + branch_condition(R_, op.cond) + ") {");
        if (long_branch) line("  " + clock() + " += " + std::to_string(T + 1) + ";");
        if (in_.idle == Instruction::Idle::PASS) line("  m6809_idle_break();  // out of the idle loop");
        if (quick_) leave(target, "  ");
        else go(target, "  ");
        line("}");
        if (long_branch) finish_cycles(T);
        go(next_);
      }
      return out_.str();
    }
    case Kind::PSH: case Kind::PUL: {
      const std::string sp = reg16(R_, reg, 0);
      const Reg other = reg == Reg::S ? Reg::U : Reg::S;
      const uint8_t mask = static_cast<uint8_t>(d.operand);
      if (op.kind == Kind::PSH) {
        line(read(5, "static_cast<uint16_t>(" + sp + ")") + ";  // dummy read at the stack pointer");
        auto push8 = [&](const std::string& v) { line(bus("push") + sp + ", " + std::to_string(step(at_ + 1)) + ", " + v + ");"); };
        auto push16 = [&](const std::string& v) {
          push8("(" + v + ") & 0xFF");
          push8("(" + v + ") >> 8");
        };
        at_ = 5;
        if (mask & 0x80) push16(hex(next_));
        if (mask & 0x40) push16(reg16(R_, other, 0));
        if (mask & 0x20) push16(R_ + ".y");
        if (mask & 0x10) push16(R_ + ".x");
        if (mask & 0x08) push8(R_ + ".dp");
        if (mask & 0x04) push8(R_ + ".b");
        if (mask & 0x02) push8(R_ + ".a");
        if (mask & 0x01) push8("tr_pack_cc(" + R_ + ")");
        go(next_);
        return out_.str();
      }
      int pos = 4;
      auto pull8 = [&]() { return bus("pull") + sp + ", " + std::to_string(step(++pos)) + ")"; };
      auto pull16 = [&]() {
        std::string s = bus("pull16") + sp + ", " + std::to_string(step(++pos)) + ")";
        ++pos;
        at_ = pos;
        return s;
      };
      if (mask & 0x01) line("tr_unpack_cc(" + R_ + ", " + pull8() + ");");
      if (mask & 0x02) line(R_ + ".a = " + pull8() + ";");
      if (mask & 0x04) line(R_ + ".b = " + pull8() + ";");
      if (mask & 0x08) line(R_ + ".dp = " + pull8() + ";");
      if (mask & 0x10) line(R_ + ".x = " + pull16() + ";");
      if (mask & 0x20) line(R_ + ".y = " + pull16() + ";");
      if (mask & 0x40) line(reg16(R_, other, 0) + " = " + pull16() + ";");
      if (mask & 0x80) line("const uint16_t t = " + pull16() + ";");
      line(read(pos + 1, "static_cast<uint16_t>(" + sp + ")") + ";  // dummy read after the last pull");
      if (mask & 0x01) line("m6809_update_limit();");
      if (mask & 0x80) go_dynamic("t");
      else go(next_);
      return out_.str();
    }
    case Kind::RTS:
      line("const uint16_t t = " + bus("pull16") + R_ + ".s, " + std::to_string(step(3)) + ");");
      at_ = 4;
      line(read(5, "static_cast<uint16_t>(" + R_ + ".s)") + ";  // dummy read");
      go_dynamic("t");
      return out_.str();
    case Kind::RTI:
      line("m6809.fault_pc = " + hex(in_.pc) + ";");
      line("tr_unpack_cc(" + R_ + ", tr_pull(" + R_ + ".s, 3));");
      line("if (!" + R_ + ".e) m6809_fault(\"RTI of a frame without E\", m6809.fault_pc);");
      line(R_ + ".a = tr_pull(" + R_ + ".s, 1);");
      line(R_ + ".b = tr_pull(" + R_ + ".s, 1);");
      line(R_ + ".dp = tr_pull(" + R_ + ".s, 1);");
      line(R_ + ".x = tr_pull16(" + R_ + ".s, 1);");
      line(R_ + ".y = tr_pull16(" + R_ + ".s, 1);");
      line(R_ + ".u = tr_pull16(" + R_ + ".s, 1);");
      line("const uint16_t t = tr_pull16(" + R_ + ".s, 1);");
      line("tr_read(1, static_cast<uint16_t>(" + R_ + ".s));  // dummy read");
      line("m6809_update_limit();");
      line("return m6809_jump(m6809.cycles >= m6809.check_limit ? m6809_check_events(t) : t);");
      return out_.str();
    case Kind::SYNC:
      line("m6809.cycles += 2;");
      line("m6809_sync();");
      go(next_);
      return out_.str();
    case Kind::CWAI:
      line("tr_unpack_cc(" + R_ + ", (tr_pack_cc(" + R_ + ") & " + hex(d.operand, 2) + ") | 0x80);");
      line("tr_push(" + R_ + ".s, 5, " + hex(next_ & 0xFF, 2) + ");");
      line("tr_push(" + R_ + ".s, 1, " + hex(next_ >> 8, 2) + ");");
      line("tr_push(" + R_ + ".s, 1, " + R_ + ".u & 0xFF);");
      line("tr_push(" + R_ + ".s, 1, " + R_ + ".u >> 8);");
      line("tr_push(" + R_ + ".s, 1, " + R_ + ".y & 0xFF);");
      line("tr_push(" + R_ + ".s, 1, " + R_ + ".y >> 8);");
      line("tr_push(" + R_ + ".s, 1, " + R_ + ".x & 0xFF);");
      line("tr_push(" + R_ + ".s, 1, " + R_ + ".x >> 8);");
      line("tr_push(" + R_ + ".s, 1, " + R_ + ".dp);");
      line("tr_push(" + R_ + ".s, 1, " + R_ + ".b);");
      line("tr_push(" + R_ + ".s, 1, " + R_ + ".a);");
      line("tr_push(" + R_ + ".s, 1, tr_pack_cc(" + R_ + "));");
      line("m6809_update_limit();");
      line("return m6809_cwai(" + hex(next_) + ");");
      return out_.str();
    case Kind::ORCC: case Kind::ANDCC:
      line("m6809.cycles += 3;");
      line("tr_unpack_cc(" + R_ + ", tr_pack_cc(" + R_ + ") " + std::string(op.kind == Kind::ORCC ? "| " : "& ") + hex(d.operand, 2) + ");");
      line("m6809_update_limit();");
      go(next_);
      return out_.str();
    case Kind::NOP: break;
    case Kind::DAA: line(R_ + ".a = tr_daa(" + R_ + ", " + R_ + ".a);"); break;
    case Kind::SEX: line("tr_sex(" + R_ + ");"); break;
    case Kind::MUL: line("tr_mul(" + R_ + ");"); break;
    case Kind::ABX: line(R_ + ".x = (" + R_ + ".x + " + R_ + ".b) & 0xFFFF;"); break;
    case Kind::TFR: case Kind::EXG: write_transfer(); return out_.str();
    case Kind::REJECTED: line("#error \"software interrupts are not rendered\""); return out_.str();
  }
  finish_cycles(T);
  go(next_);
  return out_.str();
}

std::string cycles_text(const Decoded& d) {
  switch (d.info->kind) {
    case Kind::SYNC: return "2, the wait, 1";
    case Kind::CWAI: return "16, the wait, 4";
    default: break;
  }
  if (d.info->kind == Kind::BRANCH && d.info->mode == Mode::REL16 && d.info->opcode != 0x16 && d.info->cond != 1)
    return "5, taken 6";
  return std::to_string(d.cycles);
}

// An instruction whose quick form needs no test after it: straight-line, no
// call but its bus accesses, nothing that moves the limit or the idle count.
bool quick_kind(const Instruction& in) {
  if (in.idle != Instruction::Idle::NONE) return false;
  const Decoded& d = in.decoded;
  switch (d.info->kind) {
    case Kind::LD8: case Kind::ST8: case Kind::ADD8: case Kind::ADC8: case Kind::SUB8: case Kind::SBC8:
    case Kind::CMP8: case Kind::AND8: case Kind::BIT8: case Kind::OR8: case Kind::EOR8: case Kind::LD16:
    case Kind::ST16: case Kind::ADD16: case Kind::SUB16: case Kind::CMP16: case Kind::NEG: case Kind::COM:
    case Kind::LSR: case Kind::ROR: case Kind::ASR: case Kind::ASL: case Kind::ROL: case Kind::DEC:
    case Kind::INC: case Kind::TST: case Kind::CLR: case Kind::LEA: case Kind::NOP: case Kind::DAA:
    case Kind::SEX: case Kind::MUL: case Kind::ABX: case Kind::PSH:
      return true;
    case Kind::PUL: return (d.operand & 0x81) == 0;  // neither CC (the limit) nor PC
    case Kind::TFR: case Kind::EXG:
      return isa_transfer_reg(d.operand >> 4) != Reg::PC && isa_transfer_reg(d.operand & 15) != Reg::PC;
    default: return false;
  }
}

// An instruction that may end a quick run: a jump, call or return to a PC
// that its own form goes on to (no idle loop's jump, no pull of CC); also a
// conditional branch that is its routine's last instruction (see `closes`).
bool closing_kind(const Instruction& in) {
  if (in.idle != Instruction::Idle::NONE) return false;
  const Decoded& d = in.decoded;
  switch (d.info->kind) {
    case Kind::BRANCH: return d.info->cond == 0;
    case Kind::JMP: case Kind::JSR: case Kind::BSR: case Kind::RTS: return true;
    case Kind::PUL: return (d.operand & 0x81) == 0x80;
    default: return false;
  }
}

std::string indented(const std::string& text, const std::string& indent) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    out += indent + text.substr(start, end - start + 1);
    start = end + 1;
  }
  return out;
}

std::string routine_text(const Program& p, const Routine& r, const std::string& listing) {
  std::ostringstream o;
  const Instruction& first = p.instructions[r.instructions.front()];
  const Instruction& last = p.instructions[r.instructions.back()];
  o << "// " << r.name << ": " << pc_text(r.bank, first.pc) << "-" << pc_text(r.bank, last.pc) << ", "
    << r.instructions.size() << " entries, " << (r.transcribed ? "transcribed from the text" : "reconstructed from behaviour")
    << " (" << listing << ":" << r.line << ")\n";
  o << "uint16_t " << r.symbol << "(uint16_t pc) {\n";
  o << "  switch (pc) {\n";
  std::set<uint16_t> labels;
  std::vector<std::string> bodies;
  std::vector<bool> falls;
  const size_t count = r.instructions.size();
  for (size_t i = 0; i < count; ++i) {
    InstructionWriter w(p, r, i, &labels);
    bodies.push_back(w.write());
    falls.push_back(w.falls_through());
  }
  // Runs of two or more instructions in address order, none a jump's target
  // but the first, start with one test of the whole run's cycles against the
  // limit; when it passes, no event can come at any of their ends and they run
  // in quick form (unless the plain paths are asked for). Inside a run stand
  // quick instructions and conditional branches, each falling through to the
  // next; a jump, call or return may end it, and so may a conditional branch
  // whose next instruction lies outside the routine.
  auto contiguous = [&](size_t i) {
    const Instruction& in = p.instructions[r.instructions[i]];
    return i + 1 < count && p.instructions[r.instructions[i + 1]].pc == static_cast<uint16_t>(in.pc + in.decoded.size);
  };
  auto inside = [&](size_t i) {
    const Instruction& in = p.instructions[r.instructions[i]];
    return contiguous(i) && in.idle == Instruction::Idle::NONE && (quick_kind(in) || conditional_branch(*in.decoded.info));
  };
  auto closes = [&](size_t i) {
    if (i >= count) return false;
    const Instruction& in = p.instructions[r.instructions[i]];
    return closing_kind(in) ||
           (conditional_branch(*in.decoded.info) && in.idle == Instruction::Idle::NONE && !contiguous(i));
  };
  auto entered = [&](size_t i, size_t start) { return i != start && labels.count(p.instructions[r.instructions[i]].pc); };
  std::set<uint16_t> resumes;
  std::vector<std::string> runs(count);
  for (size_t i = 0; i < count;) {
    size_t end = i;
    while (end < count && inside(end) && !entered(end, i)) ++end;
    const bool closed = closes(end) && !entered(end, i);
    if (closed) ++end;
    if (end - i < 2) {
      i = std::max(end, i + 1);
      continue;
    }
    std::string text;
    int cycles = 0;
    uint32_t changed = 0;
    for (size_t k = i; k < end; ++k) {
      const Instruction& in = p.instructions[r.instructions[k]];
      changed |= written(in);
      InstructionWriter w(p, r, k, &labels, &resumes, changed);
      text += "      {  // " + in.text + "\n" + indented(w.write(), "    ") + "      }\n";
      cycles += std::max(w.cycles(), in.decoded.cycles + (long_conditional(*in.decoded.info) ? 1 : 0));
    }
    if (!closed) {
      const uint16_t after = p.instructions[r.instructions[end]].pc;
      resumes.insert(after);
      char resume[48];
      std::snprintf(resume, sizeof resume, "0x%04X>(q);\n      goto t_%04x;", changed, after);
      text += "      tr_quick_store<" + std::string(resume) + "\n";
    }
    runs[i] = "    if (m6809.cycles + " + std::to_string(cycles) + " < m6809.check_limit && tr_quick_runs()) [[likely]] {\n" +
              "      TrQuick q = tr_quick_begin();\n" + text + "    }\n";
    i = end;
  }
  for (size_t i = 0; i < count; ++i) {
    const Instruction& in = p.instructions[r.instructions[i]];
    char label[32] = "";
    if (labels.count(in.pc)) std::snprintf(label, sizeof label, " l_%04x:", in.pc);
    if (resumes.count(in.pc)) std::snprintf(label + std::strlen(label), sizeof label - std::strlen(label), " t_%04x:", in.pc);
    o << "  case " << hex(in.pc) << ":" << label << " {  // " << pc_text(in.bank, in.pc) << "  " << in.text << "  ("
      << cycles_text(in.decoded) << ")\n";
    o << runs[i] << bodies[i];
    o << "  }\n";
    if (falls[i]) o << "    [[fallthrough]];\n";
  }
  o << "  default:\n    m6809_bad_entry(pc);\n  }\n}\n\n";
  return o.str();
}

std::string base_name(const std::string& path) {
  std::string s = path.substr(path.find_last_of('/') + 1);
  return s.substr(0, s.find_last_of('.'));
}

int write_file(const std::string& path, const std::string& text, std::string* error) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    *error = "cannot write " + path;
    return 1;
  }
  return 0;
}

const char* const GENERATED = "// Generated by m6809_translate from the listings of translation/main/; do not edit.\n";

}  // namespace

int emit_cpp(const Program& p, const std::string& dir, std::string* error) {
  // Declarations.
  std::ostringstream h;
  h << GENERATED << "#pragma once\n#include <cstdint>\n\n";
  for (const Routine& r : p.routines) h << "uint16_t " << r.symbol << "(uint16_t pc);\n";
  if (write_file(dir + "/main_routines.h", h.str(), error)) return 1;

  // One source per listing, routines in address order.
  for (size_t f = 0; f < p.files.size(); ++f) {
    std::vector<const Routine*> rs;
    for (const Routine& r : p.routines)
      if (r.file == static_cast<int>(f) && !r.instructions.empty()) rs.push_back(&r);
    std::sort(rs.begin(), rs.end(), [&](const Routine* a, const Routine* b) {
      return std::make_pair(a->bank, a->start) < std::make_pair(b->bank, b->start);
    });
    std::ostringstream c;
    const std::string listing = p.files[f].substr(p.files[f].find_last_of('/') + 1);
    c << GENERATED << "// Listing: " << listing << "\n";
    c << "#include \"main_routines.h\"\n#include \"translation/main/translated.h\"\n\n";
    for (const Routine* r : rs) c << routine_text(p, *r, listing);
    if (write_file(dir + "/" + base_name(p.files[f]) + ".cpp", c.str(), error)) return 1;
  }

  // The entry table, sorted by bank then PC, and the RAM-check table.
  struct E {
    int bank;
    uint16_t pc;
    const Routine* r;
  };
  std::vector<E> entries;
  for (const Routine& r : p.routines)
    for (int i : r.instructions) entries.push_back({p.instructions[i].bank, p.instructions[i].pc, &r});
  std::sort(entries.begin(), entries.end(),
            [](const E& a, const E& b) { return std::make_pair(a.bank, a.pc) < std::make_pair(b.bank, b.pc); });
  std::ostringstream t;
  t << GENERATED << "#include \"board/m6809.h\"\n#include \"main_routines.h\"\n\n";
  t << "const M6809Entry m6809_entry_table[" << std::max<size_t>(entries.size(), 1) << "] = {\n";
  for (const E& e : entries) t << "    {" << e.bank << ", " << hex(e.pc) << ", " << e.r->symbol << "},\n";
  if (entries.empty()) t << "    {-1, 0, nullptr},\n";
  t << "};\nconst uint32_t m6809_entry_count = " << entries.size() << ";\n\n";
  t << "const RamCheckEntry ram_check_table[" << std::max<size_t>(p.ram_bytes.size(), 1) << "] = {\n";
  for (auto [address, value] : p.ram_bytes) t << "    {" << hex(address) << ", " << hex(value, 2) << ", 0},\n";
  if (p.ram_bytes.empty()) t << "    {0, 0, 0},\n";
  t << "};\nconst uint32_t ram_check_count = " << p.ram_bytes.size() << ";\n";
  if (write_file(dir + "/main_entries.cpp", t.str(), error)) return 1;

  // The named constants that C++ code shares with the listings.
  for (const ConstantHeader& ch : p.headers) {
    std::ostringstream n;
    n << GENERATED << "// Constants of " << base_name(p.files[ch.listing]) << ".lst.\n#pragma once\n#include <cstdint>\n\n";
    n << "namespace " << ch.name_space << " {\n";
    for (const auto& [name, value] : ch.constants) {
      const bool fits = value >= 0 && value <= 0xFFFF;
      n << "constexpr " << (fits ? "uint16_t " : "int32_t ") << name << " = "
        << (fits ? hex(static_cast<uint32_t>(value)) : std::to_string(value)) << ";\n";
    }
    n << "}  // namespace " << ch.name_space << "\n";
    if (write_file(dir + "/" + ch.file, n.str(), error)) return 1;
  }

  // A map for people: routines and every name given to a PC.
  std::ostringstream m;
  m << "# routine  first-last  entries  source  listing  owner\n";
  for (const Routine& r : p.routines) {
    if (r.instructions.empty()) continue;
    m << r.symbol << "  " << pc_text(r.bank, p.instructions[r.instructions.front()].pc) << "-"
      << pc_text(r.bank, p.instructions[r.instructions.back()].pc) << "  " << r.instructions.size() << "  "
      << (r.transcribed ? "transcribed" : "reconstructed") << "  " << base_name(p.files[r.file]) << ":" << r.line << "  "
      << (r.owner.empty() ? "-" : r.owner) << "\n";
  }
  m << "# name  pc\n";
  std::vector<PcName> names = p.names;
  std::sort(names.begin(), names.end(), [](const PcName& a, const PcName& b) {
    return std::make_tuple(a.bank, a.pc, a.name) < std::make_tuple(b.bank, b.pc, b.name);
  });
  for (const PcName& n : names) m << n.name << "  " << pc_text(n.bank, n.pc) << "\n";
  return write_file(dir + "/main_map.txt", m.str(), error);
}

int emit_image(const Program& p, const std::string& path, std::string* error) {
  // ROM is 0x6000-0xFFFF outside the window and 0x4000-0x5FFF in a bank.
  auto rom = [&](uint32_t k) {
    const uint32_t a = k & 0xFFFF;
    return p.image[k] >= 0 && ((k >> 16) == 0 ? a >= 0x6000 : (a >= 0x4000 && a < 0x6000));
  };
  std::ostringstream out;
  out << "# Code image of the main-CPU listings, written by m6809_translate.\n"
         "# One run of known bytes a line: <space> <address>: <bytes>, the space `main`\n"
         "# (0x6000-0xFFFF) or `bank0`-`bank4` (the window 0x4000-0x5FFF in that bank).\n";
  constexpr uint32_t PER_LINE = 32;
  const uint32_t keys = static_cast<uint32_t>(p.image.size());
  for (uint32_t k = 0; k < keys;) {
    if (!rom(k)) {
      ++k;
      continue;
    }
    char head[24];
    if ((k >> 16) == 0) std::snprintf(head, sizeof head, "main %04X:", k & 0xFFFF);
    else std::snprintf(head, sizeof head, "bank%u %04X:", (k >> 16) - 1, k & 0xFFFF);
    out << head;
    uint32_t n = 0;
    for (; n < PER_LINE && k < keys && rom(k) && (n == 0 || (k & 0xFFFF) != 0); ++n, ++k) {
      char b[8];
      std::snprintf(b, sizeof b, " %02X", static_cast<unsigned>(p.image[k] & 0xFF));
      out << b;
    }
    out << "\n";
  }
  return write_file(path, out.str(), error);
}
