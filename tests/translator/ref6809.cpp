/*
 * Executes one 6809 instruction per call of ref_step, directly on the caller's registers and
 * memory. Bytes are fetched in code order, each fetch moving PC on, so PC-relative targets and
 * return addresses are right only once the operands have been read. A prefix byte is settled
 * first, then the regular opcode rows are decoded by their two nibbles, and the irregular opcodes
 * end in a switch. Each path works out its total cycle count, and data accesses are logged at
 * positions derived from it. The cycle counter moves only at the very end, so REF_WAIT and REF_BAD
 * leave it alone although PC has already passed the bytes fetched.
 */
#include "ref6809.h"

namespace {

// Working state of a single instruction: the operand, flag and arithmetic helpers that ref_step
// combines. It is built anew on each call.
struct Step {
  RefMachine* m;
  // Refers to the machine's own registers, so a change made by any helper is seen at once by the
  // rest of the instruction.
  RefCpu& c;
  // Cycle count before the instruction. An access at position 1 is stamped start + 1, and one in
  // the last cycle gets the value the counter ends on.
  uint64_t start;

  // PC is 16 bits wide and wraps from FFFF to 0000. Nothing is added to the trace.
  uint8_t fetch() { return m->code[c.pc++]; }
  uint16_t fetch16() {
    // The high byte is read in its own statement because C++ does not fix which side of | is
    // evaluated first; both fetches in one expression could swap the bytes.
    const uint16_t hi = fetch();
    return static_cast<uint16_t>(hi << 8 | fetch());
  }
  // Data accesses, at a cycle counted from the instruction's first (1).
  uint8_t rd(int at, uint16_t address) {
    // Reads whose value the instruction throws away also go through here, so they show up in the
    // trace like any other.
    const uint8_t v = m->memory[address];
    m->trace.push_back({address, v, false, start + at});
    return v;
  }
  uint16_t rd16(int at, uint16_t address) {
    // High byte first, low byte one cycle later. The second address wraps, so a word at FFFF takes
    // its low byte from 0000.
    const uint16_t hi = rd(at, address);
    return static_cast<uint16_t>(hi << 8 | rd(at + 1, static_cast<uint16_t>(address + 1)));
  }
  void wr(int at, uint16_t address, uint8_t v) {
    m->memory[address] = v;
    m->trace.push_back({address, v, true, start + at});
  }
  // Big-endian like rd16, with the high byte written one cycle before the low one.
  void wr16(int at, uint16_t address, uint16_t v) {
    wr(at, address, static_cast<uint8_t>(v >> 8));
    wr(at + 1, static_cast<uint16_t>(address + 1), static_cast<uint8_t>(v));
  }

  // Changes the given bit alone. Flags that an instruction preserves are kept simply by not
  // calling this for them.
  void flag(uint8_t bit, bool on) { c.cc = static_cast<uint8_t>(on ? (c.cc | bit) : (c.cc & ~bit)); }
  bool has(uint8_t bit) const { return (c.cc & bit) != 0; }
  // Leaves V and C alone; callers that need V cleared do so themselves.
  void nz8(uint8_t r) {
    flag(REF_N, r & 0x80);
    flag(REF_Z, r == 0);
  }
  void nz16(uint16_t r) {
    flag(REF_N, r & 0x8000);
    flag(REF_Z, r == 0);
  }
  // D has no storage of its own: it is A as the high byte and B as the low, so writes to either
  // half show up here.
  uint16_t d() const { return static_cast<uint16_t>(c.a << 8 | c.b); }
  void set_d(uint16_t v) {
    c.a = static_cast<uint8_t>(v >> 8);
    c.b = static_cast<uint8_t>(v);
  }

  // Returned by reference so that auto-increment and decrement forms can step the register itself.
  // The mask drops the postbyte's top bit, which is still present after the caller's shift by 5.
  uint16_t& index_reg(int code) {
    switch (code & 3) {
      case 0: return c.x;
      case 1: return c.y;
      case 2: return c.u;
      default: return c.s;
    }
  }

  // Indexed addressing: returns the effective address; `extra` receives the
  // cycles the form adds (pointer reads of an indirect form are made here).
  uint16_t indexed(int* extra) {
    const uint8_t pb = fetch();
    uint16_t& r = index_reg(pb >> 5);
    // With bit 7 clear, the postbyte itself holds a 5-bit signed offset and no further byte
    // follows.
    if (!(pb & 0x80)) {
      *extra = 1;
      // Bit 4 is the sign: postbyte bits 1F give 31 - 32 = -1, 10 gives -16, and 0F gives +15.
      const int off = (pb & 0x10) ? (pb & 0x1F) - 32 : (pb & 0x0F);
      return static_cast<uint16_t>(r + off);
    }
    uint16_t ea = 0;
    int e = 0;
    // Increment forms take the address before stepping the register, decrement forms after. The
    // register has its new value when this returns, whatever the instruction then does with the
    // address.
    switch (pb & 0x0F) {
      case 0x0: ea = r; r = static_cast<uint16_t>(r + 1); e = 2; break;
      case 0x1: ea = r; r = static_cast<uint16_t>(r + 2); e = 3; break;
      case 0x2: r = static_cast<uint16_t>(r - 1); ea = r; e = 2; break;
      case 0x3: r = static_cast<uint16_t>(r - 2); ea = r; e = 3; break;
      case 0x4: ea = r; e = 0; break;
      // The accumulator is a signed offset here: B = FF addresses one byte below the register.
      case 0x5: ea = static_cast<uint16_t>(r + static_cast<int8_t>(c.b)); e = 1; break;
      case 0x6: ea = static_cast<uint16_t>(r + static_cast<int8_t>(c.a)); e = 1; break;
      case 0x8: { const int8_t o = static_cast<int8_t>(fetch()); ea = static_cast<uint16_t>(r + o); e = 1; break; }
      case 0x9: { const uint16_t o = fetch16(); ea = static_cast<uint16_t>(r + o); e = 4; break; }
      case 0xB: ea = static_cast<uint16_t>(r + d()); e = 4; break;
      // The offset is fetched before PC is used, so it counts from the byte after it: with the
      // offset byte at 6002, an offset of 0 addresses 6003.
      case 0xC: { const int8_t o = static_cast<int8_t>(fetch()); ea = static_cast<uint16_t>(c.pc + o); e = 1; break; }
      case 0xD: { const uint16_t o = fetch16(); ea = static_cast<uint16_t>(c.pc + o); e = 5; break; }
      case 0xF: ea = fetch16(); e = 2; break;
      default: break;
    }
    // Bit 4 asks for one more level: the address found so far holds a pointer. For [,X] e becomes
    // 3, the pointer is read in cycles 4 and 5, and LDA [,X] then reads its data in cycle 7.
    if (pb & 0x10) {
      e += 3;
      ea = rd16(e + 1, ea);
    }
    *extra = e;
    return ea;
  }

  // Effective address and total cycles of a memory form; `dir_cycles` is the
  // direct form's count (extended is one more, indexed adds the form's extra).
  // Returns -1 for the immediate form.
  int address(int form, int dir_cycles, uint16_t* ea) {
    switch (form) {
      // DP supplies the high byte: with DP = 20 an operand byte of 12 addresses 2012. The result
      // therefore depends on a register, unlike the extended form.
      case 1: *ea = static_cast<uint16_t>(c.dp << 8 | fetch()); return dir_cycles;
      case 2: { int e = 0; *ea = indexed(&e); return dir_cycles + e; }
      case 3: *ea = fetch16(); return dir_cycles + 1;
      default: return -1;
    }
  }

  // The only arithmetic helper that touches H, the carry out of bit 3, which DAA uses later. 7F +
  // 01 gives 80 with H, V and N set and C clear.
  uint8_t add8(uint8_t a, uint8_t b, int carry) {
    const int r = a + b + carry;
    flag(REF_H, ((a & 0x0F) + (b & 0x0F) + carry) > 0x0F);
    // Overflow means that both operands have the same sign and the result has the other one.
    flag(REF_V, (~(a ^ b) & (a ^ r) & 0x80) != 0);
    flag(REF_C, r > 0xFF);
    nz8(static_cast<uint8_t>(r));
    return static_cast<uint8_t>(r);
  }
  // C is the borrow, set when the full-width difference is negative: 00 - 01 gives FF with C and N
  // set. H keeps its old value. Compares call this for the flags and drop the result.
  uint8_t sub8(uint8_t a, uint8_t b, int borrow) {
    const int r = a - b - borrow;
    flag(REF_V, ((a ^ b) & (a ^ r) & 0x80) != 0);
    flag(REF_C, r < 0);
    nz8(static_cast<uint8_t>(r));
    return static_cast<uint8_t>(r);
  }
  uint16_t add16(uint16_t a, uint16_t b) {
    const int r = a + b;
    flag(REF_V, (~(a ^ b) & (a ^ r) & 0x8000) != 0);
    flag(REF_C, r > 0xFFFF);
    nz16(static_cast<uint16_t>(r));
    return static_cast<uint16_t>(r);
  }
  uint16_t sub16(uint16_t a, uint16_t b) {
    const int r = a - b;
    // For a subtraction, overflow needs operands of different signs and a result whose sign
    // differs from the first operand's.
    flag(REF_V, ((a ^ b) & (a ^ r) & 0x8000) != 0);
    flag(REF_C, r < 0);
    nz16(static_cast<uint16_t>(r));
    return static_cast<uint16_t>(r);
  }
  // The read-modify-write operations by the opcode's low nibble.
  uint8_t unary(int op, uint8_t v) {
    // Columns 1, 2, 5, B and E have no case because both callers reject them first.
    uint8_t r = v;
    switch (op) {
      // NEG as 0 - v: 80 stays 80 with V and C set, and 00 is the one value that leaves C clear.
      case 0x0: r = sub8(0, v, 0); break;
      case 0x3: r = static_cast<uint8_t>(~v); flag(REF_V, false); flag(REF_C, true); nz8(r); break;
      case 0x4: r = v >> 1; flag(REF_C, v & 1); nz8(r); break;
      // The old carry goes into bit 7 before flag() replaces it with the bit shifted out; the
      // other order would feed the new carry back in.
      case 0x6: r = static_cast<uint8_t>((has(REF_C) ? 0x80 : 0) | v >> 1); flag(REF_C, v & 1); nz8(r); break;
      case 0x7: r = static_cast<uint8_t>((v & 0x80) | v >> 1); flag(REF_C, v & 1); nz8(r); break;
      case 0x8: case 0x9:
        r = static_cast<uint8_t>(v << 1 | (op == 0x9 && has(REF_C) ? 1 : 0));
        flag(REF_C, v & 0x80);
        // V is set when bits 7 and 6 of the old value differ, that is, when the shift changes the
        // sign: 40 becomes 80 with V set.
        flag(REF_V, ((v ^ (v << 1)) & 0x80) != 0);
        nz8(r);
        break;
      // C is left alone, so a loop can count with DEC while carrying through a multi-byte sum. V
      // marks the single step 80 to 7F.
      case 0xA: r = static_cast<uint8_t>(v - 1); flag(REF_V, v == 0x80); nz8(r); break;
      case 0xC: r = static_cast<uint8_t>(v + 1); flag(REF_V, v == 0x7F); nz8(r); break;
      case 0xD: flag(REF_V, false); nz8(v); break;
      case 0xF: r = 0; c.cc = static_cast<uint8_t>((c.cc & ~(REF_N | REF_V | REF_C)) | REF_Z); break;
    }
    return r;
  }
  // Conditions come in pairs: the upper three bits choose the test and bit 0 inverts it. Code 6
  // (BNE) is !z and code 7 (BEQ) its inverse; code 0 always branches and code 1 never does.
  bool condition(int code) const {
    const bool n = has(REF_N), z = has(REF_Z), v = has(REF_V), cy = has(REF_C);
    bool r = false;
    switch (code >> 1) {
      case 0: r = true; break;
      case 1: r = !(cy || z); break;
      case 2: r = !cy; break;
      case 3: r = !z; break;
      case 4: r = !v; break;
      case 5: r = !n; break;
      case 6: r = n == v; break;
      case 7: r = !z && n == v; break;
    }
    return (code & 1) ? !r : r;
  }
  // TFR/EXG registers: 16-bit codes 0-5, 8-bit codes 8-11.
  uint16_t get(int code, uint16_t next) {
    // PC is handed in as next, the address after the postbyte, so that a transfer from PC yields
    // the following instruction.
    switch (code) {
      case 0: return d();
      case 1: return c.x;
      case 2: return c.y;
      case 3: return c.u;
      case 4: return c.s;
      case 5: return next;
      case 8: return c.a;
      case 9: return c.b;
      case 10: return c.cc;
      default: return c.dp;
    }
  }
  // An 8-bit destination keeps the low byte of a 16-bit value.
  void put(int code, uint16_t v) {
    switch (code) {
      case 0: set_d(v); break;
      case 1: c.x = v; break;
      case 2: c.y = v; break;
      case 3: c.u = v; break;
      case 4: c.s = v; break;
      case 5: c.pc = v; break;
      case 8: c.a = static_cast<uint8_t>(v); break;
      case 9: c.b = static_cast<uint8_t>(v); break;
      case 10: c.cc = static_cast<uint8_t>(v); break;
      default: c.dp = static_cast<uint8_t>(v); break;
    }
  }
};

}  // namespace

RefResult ref_step(RefMachine* m) {
  RefCpu& c = m->cpu;
  // Takes the cycle count before anything runs; every stamp in the trace is relative to it.
  Step s{m, c, c.cycles};
  const uint16_t at = c.pc;
  int op = s.fetch();
  int page = 0;
  // After a prefix, op is the second byte and page remembers which prefix it was. The same opcode
  // then means a different register, as with CMPD after 10 and CMPU after 11.
  if (op == 0x10 || op == 0x11) {
    page = op;
    op = s.fetch();
  }
  int total = 0;
  RefResult result = REF_OK;
  uint16_t ea = 0;
  const int hi = op >> 4, lo = op & 0x0F;

  if (page) {
    if (page == 0x10 && hi == 2) {  // long conditional branches
      // The offset can stay unsigned because the sum is cut to 16 bits: a four-byte branch at 6000
      // with offset FFFC goes from 6004 back to 6000.
      const uint16_t off = s.fetch16();
      total = 5;
      if (s.condition(lo)) {
        c.pc = static_cast<uint16_t>(c.pc + off);
        total = 6;
      }
    } else if (hi >= 8) {
      // In the rows from 8 up, the two low bits of the row give the operand form: 0 immediate, 1
      // direct, 2 indexed, 3 extended. Rows C to F repeat the pattern for the other register.
      const int form = hi & 3;
      const bool s_reg = hi >= 0xC;  // LDS/STS row
      if (lo == 0x3 || lo == 0xC) {   // CMPD CMPY (0x10), CMPU CMPS (0x11)
        const uint16_t value = page == 0x10 ? (lo == 0x3 ? s.d() : c.y) : (lo == 0x3 ? c.u : c.s);
        if (form == 0) {
          total = 5;
          s.sub16(value, s.fetch16());
        } else {
          uint16_t a = 0;
          total = s.address(form, 7, &a);
          // The word is read in the two cycles before the last, which is internal: in direct form,
          // cycles 5 and 6 of 7.
          s.sub16(value, s.rd16(total - 2, a));
        }
      } else if (page == 0x10 && (lo == 0xE || lo == 0xF)) {  // LDY STY LDS STS
        uint16_t& r = s_reg ? c.s : c.y;
        if (lo == 0xE) {
          if (form == 0) {
            total = 4;
            r = s.fetch16();
          } else {
            uint16_t a = 0;
            total = s.address(form, 6, &a);
            // Loads have no internal cycle after the read, so the word takes the last two cycles:
            // 5 and 6 of 6 in direct form.
            r = s.rd16(total - 1, a);
          }
          s.nz16(r);
          s.flag(REF_V, false);
        } else {
          uint16_t a = 0;
          total = s.address(form, 6, &a);
          s.wr16(total - 1, a, r);
          s.nz16(r);
          s.flag(REF_V, false);
        }
      } else {
        return REF_BAD;
      }
    } else {
      return REF_BAD;
    }
  } else if (op < 0x80 && (hi == 0x0 || hi == 0x6 || hi == 0x7)) {  // memory read-modify-write and JMP
    // Rows 0, 6 and 7 are the direct, indexed and extended versions of the same operations.
    const int form = hi == 0 ? 1 : hi == 6 ? 2 : 3;
    if (lo == 0xE) {
      total = s.address(form, 3, &ea);
      c.pc = ea;
      result = REF_COMPUTED;
      // Only the extended form has its target in the code. The direct form depends on DP and the
      // indexed form on registers, so those stay REF_COMPUTED.
      if (form == 3) result = REF_OK;
    } else if (lo == 0x1 || lo == 0x2 || lo == 0x5 || lo == 0xB) {
      return REF_BAD;
    } else {
      total = s.address(form, 6, &ea);
      // Read two cycles before the end and written back in the last: cycles 4 and 6 in direct
      // form. CLR makes this read too, although its result does not depend on it.
      const uint8_t v = s.rd(total - 2, ea);
      const uint8_t r = s.unary(lo, v);
      // TST only sets flags, so no write may appear in the trace.
      if (lo != 0xD) s.wr(total, ea, r);
    }
  } else if (hi == 0x4 || hi == 0x5) {  // on A or B
    if (lo == 0x1 || lo == 0x2 || lo == 0x5 || lo == 0xB || lo == 0xE) return REF_BAD;
    uint8_t& r = hi == 4 ? c.a : c.b;
    r = s.unary(lo, r);
    total = 2;
  } else if (hi == 0x2) {  // short branches
    const int8_t off = static_cast<int8_t>(s.fetch());
    total = 3;
    if (s.condition(lo)) c.pc = static_cast<uint16_t>(c.pc + off);
  } else if (hi >= 0x8) {  // the accumulator and 16-bit register grid
    const int form = hi & 3;
    const bool b_side = hi >= 0xC;
    uint8_t& acc = b_side ? c.b : c.a;
    // Also sets total, so it has to run once in each case that uses it. A memory operand is read
    // in the instruction's last cycle.
    auto operand8 = [&]() -> uint8_t {
      if (form == 0) {
        total = 2;
        return s.fetch();
      }
      total = s.address(form, 4, &ea);
      return s.rd(total, ea);
    };
    // Immediate forms take two cycles fewer than direct ones. position_from_end is 1 when the read
    // fills the last two cycles, as in LDX, and 2 when an internal cycle follows, as in CMPX, ADDD
    // and SUBD.
    auto operand16 = [&](int dir_cycles, int position_from_end) -> uint16_t {
      if (form == 0) {
        total = dir_cycles - 2;
        return s.fetch16();
      }
      total = s.address(form, dir_cycles, &ea);
      return s.rd16(total - position_from_end, ea);
    };
    switch (lo) {
      case 0x0: acc = s.sub8(acc, operand8(), 0); break;
      case 0x1: s.sub8(acc, operand8(), 0); break;
      case 0x2: { const uint8_t v = operand8(); acc = s.sub8(acc, v, s.has(REF_C)); break; }
      case 0x4: acc &= operand8(); s.nz8(acc); s.flag(REF_V, false); break;
      case 0x5: { const uint8_t v = acc & operand8(); s.nz8(v); s.flag(REF_V, false); break; }
      case 0x6: acc = operand8(); s.nz8(acc); s.flag(REF_V, false); break;
      case 0x7:
        // A store has no immediate form, so this column is rejected before any operand is fetched.
        if (form == 0) return REF_BAD;
        total = s.address(form, 4, &ea);
        s.wr(total, ea, acc);
        s.nz8(acc);
        s.flag(REF_V, false);
        break;
      case 0x8: acc ^= operand8(); s.nz8(acc); s.flag(REF_V, false); break;
      case 0x9: { const uint8_t v = operand8(); acc = s.add8(acc, v, s.has(REF_C)); break; }
      case 0xA: acc |= operand8(); s.nz8(acc); s.flag(REF_V, false); break;
      case 0xB: acc = s.add8(acc, operand8(), 0); break;
      case 0x3: {  // SUBD / ADDD
        const uint16_t v = operand16(6, 2);
        s.set_d(b_side ? s.add16(s.d(), v) : s.sub16(s.d(), v));
        break;
      }
      case 0xC:
        if (b_side) {  // LDD
          s.set_d(operand16(5, 1));
          s.nz16(s.d());
          s.flag(REF_V, false);
        } else {  // CMPX
          s.sub16(c.x, operand16(6, 2));
        }
        break;
      case 0xD:
        if (b_side) {  // STD
          if (form == 0) return REF_BAD;
          total = s.address(form, 5, &ea);
          s.wr16(total - 1, ea, s.d());
          s.nz16(s.d());
          s.flag(REF_V, false);
        } else if (form == 0) {  // BSR
          // Once the offset is fetched PC is the return address. The low byte is pushed first so
          // that the word lies big-endian in memory: BSR at 6000 with S = 0100 writes 02 to 00FF
          // and 60 to 00FE.
          const int8_t off = static_cast<int8_t>(s.fetch());
          total = 7;
          c.s = static_cast<uint16_t>(c.s - 1);
          s.wr(6, c.s, static_cast<uint8_t>(c.pc));
          c.s = static_cast<uint16_t>(c.s - 1);
          s.wr(7, c.s, static_cast<uint8_t>(c.pc >> 8));
          c.pc = static_cast<uint16_t>(c.pc + off);
        } else {  // JSR
          // The target is worked out before the pushes move S, so JSR with an S-based address uses
          // the old S. PC is replaced only after its old value has been pushed.
          total = s.address(form, 7, &ea);
          c.s = static_cast<uint16_t>(c.s - 1);
          s.wr(total - 1, c.s, static_cast<uint8_t>(c.pc));
          c.s = static_cast<uint16_t>(c.s - 1);
          s.wr(total, c.s, static_cast<uint8_t>(c.pc >> 8));
          c.pc = ea;
          if (form != 3) result = REF_COMPUTED;
        }
        break;
      case 0xE: {  // LDX / LDU
        uint16_t& r = b_side ? c.u : c.x;
        // The assignment comes after the address form has stepped its register, so LDX ,X++ ends
        // with the loaded word and not the stepped pointer.
        r = operand16(5, 1);
        s.nz16(r);
        s.flag(REF_V, false);
        break;
      }
      case 0xF: {  // STX / STU
        if (form == 0) return REF_BAD;
        const uint16_t r = b_side ? c.u : c.x;
        total = s.address(form, 5, &ea);
        s.wr16(total - 1, ea, r);
        s.nz16(r);
        s.flag(REF_V, false);
        break;
      }
    }
  } else {
    switch (op) {
      case 0x12: total = 2; break;
      case 0x13: return REF_WAIT;
      case 0x16: { const uint16_t off = s.fetch16(); c.pc = static_cast<uint16_t>(c.pc + off); total = 5; break; }
      case 0x17: {
        const uint16_t off = s.fetch16();
        total = 9;
        c.s = static_cast<uint16_t>(c.s - 1);
        s.wr(8, c.s, static_cast<uint8_t>(c.pc));
        c.s = static_cast<uint16_t>(c.s - 1);
        s.wr(9, c.s, static_cast<uint8_t>(c.pc >> 8));
        c.pc = static_cast<uint16_t>(c.pc + off);
        break;
      }
      // Turns A into two decimal digits after an addition: 19 + 28 leaves 41 with H set, and
      // adding 06 gives 47. The third test of the upper digit covers a carry coming from the lower
      // one: 9A gets 66 added and becomes 00 with C set.
      case 0x19: {
        const uint8_t a = c.a;
        int fix = 0;
        if ((a & 0x0F) > 9 || s.has(REF_H)) fix |= 0x06;
        if ((a & 0xF0) > 0x90 || s.has(REF_C) || ((a & 0xF0) > 0x80 && (a & 0x0F) > 9)) fix |= 0x60;
        const int r = a + fix;
        // C is set here but never cleared, so a carry from the addition before survives into the
        // next pair of digits.
        if (r > 0xFF) s.flag(REF_C, true);
        c.a = static_cast<uint8_t>(r);
        s.nz8(c.a);
        s.flag(REF_V, false);
        total = 2;
        break;
      }
      case 0x1A: c.cc |= s.fetch(); total = 3; break;
      case 0x1C: c.cc &= s.fetch(); total = 3; break;
      case 0x1D:
        c.a = (c.b & 0x80) ? 0xFF : 0x00;
        // N and Z are taken from all of D; as A copies B's sign, N equals bit 7 of B.
        s.nz16(s.d());
        total = 2;
        break;
      case 0x1E: case 0x1F: {
        const uint8_t pb = s.fetch();
        const int from = pb >> 4, to = pb & 0x0F;
        const uint16_t next = c.pc;
        // Both registers are read before either is written, otherwise EXG would leave the same
        // value in both.
        const uint16_t v1 = s.get(from, next), v2 = s.get(to, next);
        if (op == 0x1F) {
          total = 6;
          s.put(to, v1);
          if (to == 5) result = REF_COMPUTED;
        } else {
          total = 8;
          s.put(to, v1);
          s.put(from, v2);
          if (to == 5 || from == 5) result = REF_COMPUTED;
        }
        break;
      }
      case 0x30: case 0x31: case 0x32: case 0x33: {
        int e = 0;
        const uint16_t v = s.indexed(&e);
        // Only the address is computed, so the base is 4 cycles plus the form's extra. LEAX and
        // LEAY set Z, which lets a loop count in X or Y; LEAS and LEAU leave CC untouched.
        total = 4 + e;
        if (op == 0x30) c.x = v, s.flag(REF_Z, v == 0);
        if (op == 0x31) c.y = v, s.flag(REF_Z, v == 0);
        if (op == 0x32) c.s = v;
        if (op == 0x33) c.u = v;
        break;
      }
      case 0x34: case 0x36: {  // PSHS / PSHU
        const uint8_t mask = s.fetch();
        uint16_t& sp = op == 0x34 ? c.s : c.u;
        const uint16_t other = op == 0x34 ? c.u : c.s;
        // The stack top is read once in cycle 5 before the first push, and its value is dropped.
        // Pushes follow from cycle 6, one a cycle.
        s.rd(5, sp);
        int when = 5;
        auto push = [&](uint8_t v) {
          sp = static_cast<uint16_t>(sp - 1);
          s.wr(++when, sp, v);
        };
        // From mask bit 7 down to bit 0, low bytes first, so CC ends up at the lowest address.
        // Mask 06 pushes B in cycle 6 and A in cycle 7, for a total of 7.
        if (mask & 0x80) push(static_cast<uint8_t>(c.pc)), push(static_cast<uint8_t>(c.pc >> 8));
        if (mask & 0x40) push(static_cast<uint8_t>(other)), push(static_cast<uint8_t>(other >> 8));
        if (mask & 0x20) push(static_cast<uint8_t>(c.y)), push(static_cast<uint8_t>(c.y >> 8));
        if (mask & 0x10) push(static_cast<uint8_t>(c.x)), push(static_cast<uint8_t>(c.x >> 8));
        if (mask & 0x08) push(c.dp);
        if (mask & 0x04) push(c.b);
        if (mask & 0x02) push(c.a);
        if (mask & 0x01) push(c.cc);
        total = when;
        break;
      }
      case 0x35: case 0x37: {  // PULS / PULU
        const uint8_t mask = s.fetch();
        uint16_t& sp = op == 0x35 ? c.s : c.u;
        uint16_t& other = op == 0x35 ? c.u : c.s;
        int when = 4;
        auto pull = [&]() {
          const uint8_t v = s.rd(++when, sp);
          sp = static_cast<uint16_t>(sp + 1);
          return v;
        };
        auto pull16 = [&]() {
          const uint16_t h = pull();
          return static_cast<uint16_t>(h << 8 | pull());
        };
        // The exact reverse of the push order, so the same mask restores what it saved.
        if (mask & 0x01) c.cc = pull();
        if (mask & 0x02) c.a = pull();
        if (mask & 0x04) c.b = pull();
        if (mask & 0x08) c.dp = pull();
        if (mask & 0x10) c.x = pull16();
        if (mask & 0x20) c.y = pull16();
        if (mask & 0x40) other = pull16();
        uint16_t pc = c.pc;
        // PC is kept aside until the closing read is done. Pulling it makes the next address
        // depend on memory, so the result changes too.
        if (mask & 0x80) pc = pull16(), result = REF_COMPUTED;
        // One more read at the new stack top ends the instruction. For A and PC the pulls take
        // cycles 5 to 7 and this read falls in cycle 8, the total.
        s.rd(++when, sp);
        c.pc = pc;
        total = when;
        break;
      }
      case 0x39: {
        const uint16_t h = s.rd(3, c.s);
        const uint16_t l = s.rd(4, static_cast<uint16_t>(c.s + 1));
        c.s = static_cast<uint16_t>(c.s + 2);
        // The closing read at the stack top after the return address has been taken off; its value
        // is unused.
        s.rd(5, c.s);
        c.pc = static_cast<uint16_t>(h << 8 | l);
        total = 5;
        result = REF_COMPUTED;
        break;
      }
      // B is added unsigned, unlike in the B,X address form, and no flag changes.
      case 0x3A: c.x = static_cast<uint16_t>(c.x + c.b); total = 3; break;
      case 0x3B: {
        int when = 2;
        auto pull = [&]() {
          const uint8_t v = s.rd(++when, c.s);
          c.s = static_cast<uint16_t>(c.s + 1);
          return v;
        };
        c.cc = pull();
        // CC is pulled first because its E bit tells whether a full register set was stacked. Only
        // that case is run here: twelve bytes in cycles 3 to 14, then the closing read in cycle
        // 15.
        if (!(c.cc & REF_E)) return REF_BAD;
        c.a = pull();
        c.b = pull();
        c.dp = pull();
        uint16_t h = pull(); c.x = static_cast<uint16_t>(h << 8 | pull());
        h = pull(); c.y = static_cast<uint16_t>(h << 8 | pull());
        h = pull(); c.u = static_cast<uint16_t>(h << 8 | pull());
        h = pull(); c.pc = static_cast<uint16_t>(h << 8 | pull());
        s.rd(15, c.s);
        total = 15;
        result = REF_COMPUTED;
        break;
      }
      case 0x3C: return REF_WAIT;
      case 0x3D: {
        const uint16_t r = static_cast<uint16_t>(c.a * c.b);
        s.set_d(r);
        s.flag(REF_Z, r == 0);
        // C copies bit 7 of the low byte, so that ADCA #0 afterwards rounds the high byte: 10
        // times 08 gives 0080, C is set and A would round up to 1. N and V keep their values.
        s.flag(REF_C, r & 0x80);
        total = 11;
        break;
      }
      default: return REF_BAD;
    }
  }
  (void)at;
  // The single place where the cycle counter moves. For a path whose final access falls in its
  // last cycle, this equals that access's stamp.
  c.cycles = s.start + static_cast<uint64_t>(total);
  return result;
}
