/*
 * Executes one Z80 instruction per call on the caller's RefZ80 and counts its T states. Code bytes
 * come straight from the code array, while data goes through the read and write callbacks, which
 * are told the cycle at which the access starts; the place of each extra state before or after an
 * access therefore matters as much as the sum. The main decoder hands the prefixes DD, FD, CB and
 * ED to decoders of their own. The result is 0, or -1 for a form that is not covered, by which
 * time pc and cycles have already moved past the bytes read.
 */
#include "tests/sound/interpreter/z80_interpreter.h"

namespace {

struct Step {
  RefZ80* cpu;

  uint8_t fetch() {  // opcode fetch: 4 T states
    cpu->cycles += 4;
    return cpu->code[cpu->pc++];
  }
  uint8_t operand() {  // operand read: 3 T states, not a bus access here
    cpu->cycles += 3;
    return cpu->code[cpu->pc++];
  }
  // The callback gets the count from before the access: LD A,(HL) begun at cycle 0 reads at 4 and
  // ends at 7.
  uint8_t rd(uint16_t address) {
    uint8_t v = cpu->read(cpu->context, address, cpu->cycles);
    cpu->cycles += 3;
    return v;
  }
  void wr(uint16_t address, uint8_t v) {
    cpu->write(cpu->context, address, v, cpu->cycles);
    cpu->cycles += 3;
  }
  void extra(int n) { cpu->cycles += n; }

  // Gives null for 6, so callers must deal with the memory form before they use the pointer.
  uint8_t* reg(int r) {  // r: 0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A (6 is memory)
    uint8_t* regs[8] = {&cpu->b, &cpu->c, &cpu->d, &cpu->e, &cpu->h, &cpu->l, nullptr, &cpu->a};
    return regs[r];
  }
  // Slot 3 is SP here; PUSH and POP encode AF in that slot, and the decoder turns them away before
  // it gets here.
  uint16_t pair(int p) {  // 0 BC, 1 DE, 2 HL, 3 SP
    switch (p) {
      case 0: return static_cast<uint16_t>(cpu->b << 8 | cpu->c);
      case 1: return static_cast<uint16_t>(cpu->d << 8 | cpu->e);
      case 2: return static_cast<uint16_t>(cpu->h << 8 | cpu->l);
      default: return cpu->sp;
    }
  }
  void set_pair(int p, uint16_t v) {
    uint8_t hi = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v);
    switch (p) {
      case 0: cpu->b = hi; cpu->c = lo; break;
      case 1: cpu->d = hi; cpu->e = lo; break;
      case 2: cpu->h = hi; cpu->l = lo; break;
      default: cpu->sp = v;
    }
  }
  uint16_t hl() { return pair(2); }

  // The upper two bits of cc choose the flag and the lowest bit the state wanted: 0 is NZ, 1 is Z,
  // and 5 looks at P/V and holds when it is set.
  bool cond(int cc) {
    static const uint8_t mask[4] = {REF_FLAG_Z, REF_FLAG_C, REF_FLAG_PV, REF_FLAG_S};
    bool set = (cpu->f & mask[cc >> 1]) != 0;
    return (cc & 1) ? set : !set;
  }

  // The undocumented flag bits 3 and 5 are left clear, here and in the other flag results.
  static uint8_t sz(uint8_t r) {
    return static_cast<uint8_t>((r & 0x80 ? REF_FLAG_S : 0) | (r == 0 ? REF_FLAG_Z : 0));
  }
  static uint8_t parity(uint8_t r) {
    int ones = 0;
    for (int i = 0; i < 8; i++) ones += r >> i & 1;
    return (ones % 2 == 0) ? REF_FLAG_PV : 0;
  }

  // The operation is numbered as in bits 3 to 5 of the opcode: ADD, ADC, SUB, SBC, AND, XOR, OR,
  // CP.
  void alu(int op, uint8_t v) {
    uint8_t a = cpu->a;
    // Carry is bit 0 of F, so the masked value serves directly as the number 0 or 1.
    int carry = (op == 1 || op == 3) ? (cpu->f & REF_FLAG_C) : 0;
    switch (op) {
      case 0:
      case 1: {
        int r = a + v + carry;
        uint8_t r8 = static_cast<uint8_t>(r);
        // a ^ v ^ r shows the carry into each bit, so bit 4 is the half carry. Overflow means that
        // both inputs differ in sign from the result: 0x7F + 0x01 gives 0x80 with S, H and P/V set
        // and C clear.
        cpu->f = static_cast<uint8_t>(sz(r8) | ((a ^ v ^ r) & 0x10) | (((a ^ r) & (v ^ r) & 0x80) ? REF_FLAG_PV : 0) |
                                      (r > 0xFF ? REF_FLAG_C : 0));
        cpu->a = r8;
        return;
      }
      case 2:
      case 3:
      case 7: {
        int r = a - v - carry;
        uint8_t r8 = static_cast<uint8_t>(r);
        // A borrow leaves r negative, which gives C. Overflow needs inputs of different sign and a
        // result whose sign is not that of A: 0x80 - 0x01 gives 0x7F with P/V set.
        cpu->f = static_cast<uint8_t>(sz(r8) | ((a ^ v ^ r) & 0x10) | (((a ^ v) & (a ^ r) & 0x80) ? REF_FLAG_PV : 0) |
                                      REF_FLAG_N | (r < 0 ? REF_FLAG_C : 0));
        // CP is a subtraction that keeps only the flags.
        if (op != 7) cpu->a = r8;
        return;
      }
      // AND sets H, while XOR and OR clear it; P/V holds parity for all three.
      case 4: cpu->a = a & v; cpu->f = static_cast<uint8_t>(sz(cpu->a) | REF_FLAG_H | parity(cpu->a)); return;
      case 5: cpu->a = a ^ v; cpu->f = static_cast<uint8_t>(sz(cpu->a) | parity(cpu->a)); return;
      default: cpu->a = a | v; cpu->f = static_cast<uint8_t>(sz(cpu->a) | parity(cpu->a)); return;
    }
  }
  // Carry is kept, so a loop can count with INC or DEC between the steps of a multi-byte addition.
  // P/V marks the one overflow, 0x7F to 0x80.
  uint8_t inc(uint8_t v) {
    uint8_t r = static_cast<uint8_t>(v + 1);
    cpu->f = static_cast<uint8_t>((cpu->f & REF_FLAG_C) | sz(r) | ((v & 0x0F) == 0x0F ? REF_FLAG_H : 0) |
                                  (v == 0x7F ? REF_FLAG_PV : 0));
    return r;
  }
  uint8_t dec(uint8_t v) {
    uint8_t r = static_cast<uint8_t>(v - 1);
    cpu->f = static_cast<uint8_t>((cpu->f & REF_FLAG_C) | sz(r) | ((v & 0x0F) == 0 ? REF_FLAG_H : 0) |
                                  (v == 0x80 ? REF_FLAG_PV : 0) | REF_FLAG_N);
    return r;
  }
  // S, Z and P/V stay as they were. The half carry is the one out of bit 11, shifted down to the
  // place of H: 0x0FFF + 1 sets it.
  uint16_t add16(uint16_t a, uint16_t b) {
    uint32_t r = static_cast<uint32_t>(a) + b;
    cpu->f = static_cast<uint8_t>((cpu->f & (REF_FLAG_S | REF_FLAG_Z | REF_FLAG_PV)) | (((a ^ b ^ r) >> 8) & 0x10) |
                                  (r > 0xFFFF ? REF_FLAG_C : 0));
    return static_cast<uint16_t>(r);
  }
  // Unlike the 16-bit ADD this sets S, Z and P/V as well, with Z judged on all 16 bits.
  uint16_t sbc16(uint16_t a, uint16_t b) {
    int r = a - b - (cpu->f & REF_FLAG_C);
    uint16_t r16 = static_cast<uint16_t>(r);
    cpu->f = static_cast<uint8_t>((r16 & 0x8000 ? REF_FLAG_S : 0) | (r16 == 0 ? REF_FLAG_Z : 0) |
                                  (((a ^ b ^ r) >> 8) & 0x10) | (((a ^ b) & (a ^ r16) & 0x8000) ? REF_FLAG_PV : 0) |
                                  REF_FLAG_N | (r < 0 ? REF_FLAG_C : 0));
    return r16;
  }
  // The bit shifted out becomes the carry. For 0x81, op 0 gives 0x03, op 5 keeps the sign and
  // gives 0xC0, and op 7 gives 0x40, each with carry set.
  uint8_t rotate(int op, uint8_t v) {  // the CB block's first quarter
    int carry_in = cpu->f & REF_FLAG_C;
    uint8_t out, r;
    switch (op) {
      case 0: out = v >> 7; r = static_cast<uint8_t>(v << 1 | out); break;
      case 1: out = v & 1; r = static_cast<uint8_t>(v >> 1 | out << 7); break;
      case 2: out = v >> 7; r = static_cast<uint8_t>(v << 1 | carry_in); break;
      case 3: out = v & 1; r = static_cast<uint8_t>(v >> 1 | carry_in << 7); break;
      case 4: out = v >> 7; r = static_cast<uint8_t>(v << 1); break;
      case 5: out = v & 1; r = static_cast<uint8_t>((v >> 1) | (v & 0x80)); break;
      default: out = v & 1; r = v >> 1; break;
    }
    cpu->f = static_cast<uint8_t>(sz(r) | parity(r) | out);
    return r;
  }
  // A clear bit sets Z and P/V together; S can only come from testing bit 7. Carry is kept.
  void bit(int b, uint8_t v) {
    bool set = v >> b & 1;
    cpu->f = static_cast<uint8_t>((cpu->f & REF_FLAG_C) | REF_FLAG_H | (set ? 0 : (REF_FLAG_Z | REF_FLAG_PV)) |
                                  (b == 7 && set ? REF_FLAG_S : 0));
  }
  // The high byte goes first, to the higher address: pushing 0x1234 with SP at 0x8000 writes 0x12
  // at 0x7FFF, then 0x34 at 0x7FFE.
  void push(uint16_t v) {
    wr(static_cast<uint16_t>(cpu->sp - 1), static_cast<uint8_t>(v >> 8));
    wr(static_cast<uint16_t>(cpu->sp - 2), static_cast<uint8_t>(v));
    cpu->sp = static_cast<uint16_t>(cpu->sp - 2);
  }
  uint16_t pop() {
    uint8_t lo = rd(cpu->sp);
    uint8_t hi = rd(static_cast<uint16_t>(cpu->sp + 1));
    cpu->sp = static_cast<uint16_t>(cpu->sp + 2);
    return static_cast<uint16_t>(hi << 8 | lo);
  }
  uint16_t word() {
    uint8_t lo = operand();
    uint8_t hi = operand();
    return static_cast<uint16_t>(hi << 8 | lo);
  }
  static void swap(uint8_t& x, uint8_t& y) {
    uint8_t t = x;
    x = y;
    y = t;
  }

  // Decodes what follows DD or FD; xy refers to IX or IY itself, so one body serves both. The
  // prefix's own 4 states were counted by the caller.
  int indexed(uint16_t& xy) {
    uint8_t op = fetch();
    // Each call consumes the displacement byte and its 3 states, so it must run once per
    // instruction and before any later operand is read.
    auto address = [&]() { return static_cast<uint16_t>(xy + static_cast<int8_t>(operand())); };
    if (op == 0x21) { xy = word(); return 0; }
    if (op == 0x23) { extra(2); xy++; return 0; }
    if (op == 0x2B) { extra(2); xy--; return 0; }
    if ((op & 0xCF) == 0x09) {
      int p = op >> 4 & 3;
      extra(7);
      // Slot 2, HL in the plain opcodes, means the index register itself here: DD 29 is ADD IX,IX.
      xy = add16(xy, p == 2 ? xy : pair(p));
      return 0;
    }
    if (op == 0xE5) { extra(1); push(xy); return 0; }
    if (op == 0xE1) { xy = pop(); return 0; }
    if (op == 0x34 || op == 0x35) {
      uint16_t at = address();
      extra(5);
      uint8_t v = rd(at);
      extra(1);
      wr(at, op == 0x34 ? inc(v) : dec(v));
      return 0;
    }
    if (op == 0x36) {
      uint16_t at = address();
      uint8_t n = operand();
      // Two states instead of the usual five, as the address is worked out while n is being read:
      // 19 in all.
      extra(2);
      wr(at, n);
      return 0;
    }
    // 0x76 fits the pattern too, but its register number 6 has no pointer. H and L here are the
    // real ones, not halves of the index register.
    if ((op & 0xC7) == 0x46 && op != 0x76) {
      uint16_t at = address();
      extra(5);
      *reg(op >> 3 & 7) = rd(at);
      return 0;
    }
    if ((op & 0xF8) == 0x70 && op != 0x76) {
      uint16_t at = address();
      extra(5);
      wr(at, *reg(op & 7));
      return 0;
    }
    if ((op & 0xC7) == 0x86) {
      uint16_t at = address();
      extra(5);
      alu(op >> 3 & 7, rd(at));
      return 0;
    }
    if (op == 0xCB) {
      uint16_t at = address();
      // The displacement stands before the operation byte, which is read as an operand of 3 states
      // and not as a fetch. BIT comes to 20 states, the forms that write back to 23.
      uint8_t sub = operand();
      extra(2);
      uint8_t v = rd(at);
      extra(1);
      int y = sub >> 3 & 7;
      switch (sub >> 6) {
        case 0: wr(at, rotate(y, v)); break;
        case 1: bit(y, v); break;
        case 2: wr(at, static_cast<uint8_t>(v & ~(1 << y))); break;
        default: wr(at, static_cast<uint8_t>(v | 1 << y)); break;
      }
      return 0;
    }
    return -1;
  }

  int cb() {
    uint8_t op = fetch();
    int y = op >> 3 & 7, z = op & 7;
    uint8_t v;
    if (z == 6) {
      v = rd(hl());
      extra(1);
    } else {
      v = *reg(z);
    }
    uint8_t r = v;
    switch (op >> 6) {
      case 0: r = rotate(y, v); break;
      // BIT leaves before the write-back, so testing (HL) puts no write on the bus.
      case 1: bit(y, v); return 0;
      case 2: r = static_cast<uint8_t>(v & ~(1 << y)); break;
      default: r = static_cast<uint8_t>(v | 1 << y); break;
    }
    if (z == 6) {
      wr(hl(), r);
    } else {
      *reg(z) = r;
    }
    return 0;
  }

  int ed() {
    uint8_t op = fetch();
    // Matches 0x42, 0x52, 0x62 and 0x72, SBC HL with BC, DE, HL or SP, at 15 states.
    if ((op & 0xCF) == 0x42) {
      extra(7);
      set_pair(2, sbc16(hl(), pair(op >> 4 & 3)));
      return 0;
    }
    if (op == 0x46 || op == 0x56 || op == 0x5E) {
      cpu->im = op == 0x46 ? 0 : op == 0x56 ? 1 : 2;
      return 0;
    }
    // LDIR moves one byte per step. While BC is not yet 0, pc goes back over both opcode bytes and
    // the next step repeats it, at 21 states against 16 for the last byte. BC of 0 at the start
    // wraps to 0xFFFF and so moves 65536 bytes.
    if (op == 0xB0) {
      uint8_t v = rd(hl());
      wr(pair(1), v);
      extra(2);
      set_pair(2, static_cast<uint16_t>(hl() + 1));
      set_pair(1, static_cast<uint16_t>(pair(1) + 1));
      set_pair(0, static_cast<uint16_t>(pair(0) - 1));
      cpu->f = static_cast<uint8_t>((cpu->f & (REF_FLAG_S | REF_FLAG_Z | REF_FLAG_C)) |
                                    (pair(0) != 0 ? REF_FLAG_PV : 0));
      if (pair(0) != 0) {
        extra(5);
        cpu->pc = static_cast<uint16_t>(cpu->pc - 2);
      }
      return 0;
    }
    return -1;
  }

  int run() {
    uint8_t op = fetch();
    // The opcode splits into fields of 2, 3 and 3 bits: 0x46 gives x 1, y 0 and z 6, which is LD
    // B,(HL). p is the register pair in the upper two bits of y.
    int x = op >> 6, y = op >> 3 & 7, z = op & 7, p = y >> 1;
    if (op == 0xDD) return indexed(cpu->ix);
    if (op == 0xFD) return indexed(cpu->iy);
    if (op == 0xCB) return cb();
    if (op == 0xED) return ed();
    // HALT sits in the middle of the LD block and must be taken out before it. pc stays on the
    // opcode, so further steps repeat it at 4 states each until the caller moves pc on.
    if (op == 0x76) {
      cpu->halted = 1;
      cpu->pc--;
      return 0;
    }
    if (x == 1) {  // LD r,r' with (HL) forms
      if (z == 6) {
        *reg(y) = rd(hl());
      } else if (y == 6) {
        wr(hl(), *reg(z));
      } else {
        *reg(y) = *reg(z);
      }
      return 0;
    }
    if (x == 2) {
      alu(y, z == 6 ? rd(hl()) : *reg(z));
      return 0;
    }
    if (x == 0) {
      switch (z) {
        case 0:
          if (y == 0) return 0;
          if (y == 1) {
            swap(cpu->a, cpu->a2);
            swap(cpu->f, cpu->f2);
            return 0;
          }
          if (y == 2) {  // DJNZ
            extra(1);
            int8_t e = static_cast<int8_t>(operand());
            // B of 0 wraps to 255 and jumps, so a loop entered with 0 runs 256 times. The flags
            // are not touched.
            if (--cpu->b != 0) {
              extra(5);
              cpu->pc = static_cast<uint16_t>(cpu->pc + e);
            }
            return 0;
          }
          {
            // The offset is read whether or not the jump is taken, 7 or 12 states, and counts from
            // the next instruction: -2 jumps back to this one. y of 4 to 7 maps to NZ, Z, NC and
            // C.
            int8_t e = static_cast<int8_t>(operand());
            if (y == 3 || cond(y - 4)) {
              extra(5);
              cpu->pc = static_cast<uint16_t>(cpu->pc + e);
            }
          }
          return 0;
        case 1:
          if (y & 1) {
            extra(7);
            set_pair(2, add16(hl(), pair(p)));
          } else {
            set_pair(p, word());
          }
          return 0;
        case 2:
          if (y == 0 || y == 2) wr(pair(p), cpu->a);
          else if (y == 1 || y == 3) cpu->a = rd(pair(p));
          else if (y == 7) cpu->a = rd(word());
          else if (y == 6) wr(word(), cpu->a);
          else return -1;
          return 0;
        case 3:
          // 16-bit INC and DEC change no flags, so a loop on BC has to test for zero by other
          // means.
          extra(2);
          set_pair(p, static_cast<uint16_t>(pair(p) + ((y & 1) ? -1 : 1)));
          return 0;
        case 4:
        case 5:
          if (y == 6) {
            uint8_t v = rd(hl());
            extra(1);
            wr(hl(), z == 4 ? inc(v) : dec(v));
          } else {
            *reg(y) = z == 4 ? inc(*reg(y)) : dec(*reg(y));
          }
          return 0;
        case 6:
          if (y == 6) {
            uint8_t n = operand();
            wr(hl(), n);
          } else {
            *reg(y) = operand();
          }
          return 0;
        default: {
          // The slots above 3, DAA, CPL, SCF and CCF, are not covered.
          if (y > 3) return -1;
          uint8_t a = cpu->a, out;
          switch (y) {
            case 0: out = a >> 7; cpu->a = static_cast<uint8_t>(a << 1 | out); break;
            case 1: out = a & 1; cpu->a = static_cast<uint8_t>(a >> 1 | out << 7); break;
            case 2: out = a >> 7; cpu->a = static_cast<uint8_t>(a << 1 | (cpu->f & REF_FLAG_C)); break;
            default: out = a & 1; cpu->a = static_cast<uint8_t>(a >> 1 | (cpu->f & REF_FLAG_C) << 7); break;
          }
          // These short rotates of A keep S, Z and P/V, where the CB forms set them from the
          // result.
          cpu->f = static_cast<uint8_t>((cpu->f & (REF_FLAG_S | REF_FLAG_Z | REF_FLAG_PV)) | out);
          return 0;
        }
      }
    }
    // x == 3
    switch (z) {
      // The condition costs one state even when it fails: 5 states without the return, 11 with it.
      case 0:
        extra(1);
        if (cond(y)) cpu->pc = pop();
        return 0;
      case 1:
        if (y == 1) { cpu->pc = pop(); return 0; }
        if (y == 3) {
          swap(cpu->b, cpu->b2); swap(cpu->c, cpu->c2); swap(cpu->d, cpu->d2);
          swap(cpu->e, cpu->e2); swap(cpu->h, cpu->h2); swap(cpu->l, cpu->l2);
          return 0;
        }
        // Despite its usual spelling JP (HL), this jumps to HL itself and reads no memory.
        if (y == 5) { cpu->pc = hl(); return 0; }
        if (y & 1) return -1;
        if (p == 3) return -1;  // POP AF: flags are not a byte in the translation
        set_pair(p, pop());
        return 0;
      case 2: {
        // The target is read either way, which moves pc past it and makes both outcomes 10 states.
        uint16_t t = word();
        if (cond(y)) cpu->pc = t;
        return 0;
      }
      case 3:
        if (y == 0) { cpu->pc = word(); return 0; }
        if (y == 5) {
          uint8_t t;
          t = cpu->d; cpu->d = cpu->h; cpu->h = t;
          t = cpu->e; cpu->e = cpu->l; cpu->l = t;
          return 0;
        }
        if (y == 6) { cpu->iff1 = cpu->iff2 = 0; return 0; }
        if (y == 7) { cpu->iff1 = cpu->iff2 = 1; return 0; }
        return -1;
      // Both target bytes are read before the push, so the return address is the instruction after
      // the call. A call not taken costs 10 states, a taken one 17.
      case 4: {
        uint8_t lo = operand();
        uint8_t hi = operand();
        if (cond(y)) {
          extra(1);
          push(cpu->pc);
          cpu->pc = static_cast<uint16_t>(hi << 8 | lo);
        }
        return 0;
      }
      case 5:
        if (y == 1) {
          uint8_t lo = operand();
          uint8_t hi = operand();
          extra(1);
          push(cpu->pc);
          cpu->pc = static_cast<uint16_t>(hi << 8 | lo);
          return 0;
        }
        if (y & 1) return -1;
        if (p == 3) return -1;  // PUSH AF
        extra(1);
        push(pair(p));
        return 0;
      case 6:
        alu(y, operand());
        return 0;
      default:
        extra(1);
        push(cpu->pc);
        // The target is coded in the opcode: 0xFF has y 7 and goes to 0x38.
        cpu->pc = static_cast<uint16_t>(y * 8);
        return 0;
    }
  }
};

}  // namespace

int ref_z80_step(RefZ80* cpu) {
  Step step{cpu};
  return step.run();
}
