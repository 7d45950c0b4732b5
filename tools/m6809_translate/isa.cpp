/*
 * Builds one table of 6809 instructions and answers from it in both directions: mnemonic and mode
 * to opcode, and bytes to a decoded instruction. The table is filled once, on first use, and is
 * read-only afterwards, so the pointers handed out stay good while the program runs. Decoding goes
 * from the opcode lookup to the operand bytes and, for indexed mode, through the post-byte
 * decoder, adding up size and cycles on the way. The last functions classify memory access by kind
 * and convert registers to transfer codes and names.
 */
#include "isa.h"

#include <map>

namespace {

// The two lookups hold positions in ops, not pointers, because ops reallocates while build() fills
// it.
struct Table {
  std::vector<OpInfo> ops;
  std::map<std::pair<std::string, Mode>, size_t> by_name;
  // Used as a set: it tells a misspelled mnemonic from a known one in a mode it lacks, which
  // by_name alone cannot do.
  std::map<std::string, int> names;
  int by_code[3][256];  // page 0, 0x10, 0x11 -> index or -1
};

void add(Table& t, uint16_t opcode, std::string mnemonic, Mode mode, Kind kind, Reg reg, int cycles, int cond = 0) {
  t.ops.push_back({opcode, mnemonic, mode, kind, reg, static_cast<uint8_t>(cycles), static_cast<uint8_t>(cond)});
}

// Cycle counts of the memory forms: immediate, direct, indexed base, extended (0 = no such form).
struct Counts {
  int imm, dir, idx, ext;
};

// The modes sit 0x10 apart in the opcode map, so one row and column give up to four opcodes. CMPY
// has page 0x10, row 0x80 and column 0xC, which gives 0x108C immediate, 0x109C direct, 0x10AC
// indexed and 0x10BC extended. wide only picks the size of the immediate operand.
void add_modes(Table& t, int page, int row, int col, const std::string& m, Kind kind, Reg reg, Counts c, bool wide) {
  const int base = page << 8;
  if (c.imm) add(t, base | (row | col), m, wide ? Mode::IMM16 : Mode::IMM8, kind, reg, c.imm);
  if (c.dir) add(t, base | ((row + 0x10) | col), m, Mode::DIR, kind, reg, c.dir);
  if (c.idx) add(t, base | ((row + 0x20) | col), m, Mode::IDX, kind, reg, c.idx);
  if (c.ext) add(t, base | ((row + 0x30) | col), m, Mode::EXT, kind, reg, c.ext);
}

// One operation in a column of an opcode row.
struct Column {
  int col;
  const char* name;
  Kind kind;
};

Table build() {
  Table t;
  // 8-bit accumulator operations: rows 0x80 (A) and 0xC0 (B).
  const Column alu[] = {{0x0, "SUB", Kind::SUB8}, {0x1, "CMP", Kind::CMP8}, {0x2, "SBC", Kind::SBC8}, {0x4, "AND", Kind::AND8},
                     {0x5, "BIT", Kind::BIT8}, {0x6, "LD", Kind::LD8},   {0x7, "ST", Kind::ST8},   {0x8, "EOR", Kind::EOR8},
                     {0x9, "ADC", Kind::ADC8}, {0xA, "OR", Kind::OR8},   {0xB, "ADD", Kind::ADD8}};
  for (const Column& a : alu) {
    const bool store = a.kind == Kind::ST8;
    // A store has no immediate form; its zero count keeps 0x87 and 0xC7 out of the table.
    const Counts c{store ? 0 : 2, 4, 4, 5};
    add_modes(t, 0, 0x80, a.col, std::string(a.name) + "A", a.kind, Reg::A, c, false);
    add_modes(t, 0, 0xC0, a.col, std::string(a.name) + "B", a.kind, Reg::B, c, false);
  }
  // 16-bit operations.
  const Counts arith{4, 6, 6, 7}, cmp_long{5, 7, 7, 8}, load{3, 5, 5, 6}, load_long{4, 6, 6, 7}, store{0, 5, 5, 6},
      store_long{0, 6, 6, 7};
  add_modes(t, 0, 0x80, 0x3, "SUBD", Kind::SUB16, Reg::D, arith, true);
  add_modes(t, 0, 0xC0, 0x3, "ADDD", Kind::ADD16, Reg::D, arith, true);
  add_modes(t, 0, 0x80, 0xC, "CMPX", Kind::CMP16, Reg::X, arith, true);
  add_modes(t, 0, 0xC0, 0xC, "LDD", Kind::LD16, Reg::D, load, true);
  add_modes(t, 0, 0x80, 0xE, "LDX", Kind::LD16, Reg::X, load, true);
  add_modes(t, 0, 0xC0, 0xE, "LDU", Kind::LD16, Reg::U, load, true);
  add_modes(t, 0, 0xC0, 0xD, "STD", Kind::ST16, Reg::D, store, true);
  add_modes(t, 0, 0x80, 0xF, "STX", Kind::ST16, Reg::X, store, true);
  add_modes(t, 0, 0xC0, 0xF, "STU", Kind::ST16, Reg::U, store, true);
  add_modes(t, 0x10, 0x80, 0x3, "CMPD", Kind::CMP16, Reg::D, cmp_long, true);
  add_modes(t, 0x10, 0x80, 0xC, "CMPY", Kind::CMP16, Reg::Y, cmp_long, true);
  add_modes(t, 0x11, 0x80, 0x3, "CMPU", Kind::CMP16, Reg::U, cmp_long, true);
  add_modes(t, 0x11, 0x80, 0xC, "CMPS", Kind::CMP16, Reg::S, cmp_long, true);
  add_modes(t, 0x10, 0x80, 0xE, "LDY", Kind::LD16, Reg::Y, load_long, true);
  add_modes(t, 0x10, 0xC0, 0xE, "LDS", Kind::LD16, Reg::S, load_long, true);
  add_modes(t, 0x10, 0x80, 0xF, "STY", Kind::ST16, Reg::Y, store_long, true);
  add_modes(t, 0x10, 0xC0, 0xF, "STS", Kind::ST16, Reg::S, store_long, true);
  // There is no immediate JSR: 0x8D, where it would fall, is BSR, added next with a relative
  // operand.
  add_modes(t, 0, 0x80, 0xD, "JSR", Kind::JSR, Reg::NONE, {0, 7, 7, 8}, true);
  add(t, 0x8D, "BSR", Mode::REL8, Kind::BSR, Reg::NONE, 7);
  add(t, 0x17, "LBSR", Mode::REL16, Kind::BSR, Reg::NONE, 9);

  // Read-modify-write group: memory (0x00 direct, 0x60 indexed, 0x70 extended) and A/B (0x40/0x50).
  const Column unary[] = {{0x0, "NEG", Kind::NEG}, {0x3, "COM", Kind::COM}, {0x4, "LSR", Kind::LSR}, {0x6, "ROR", Kind::ROR},
                         {0x7, "ASR", Kind::ASR}, {0x8, "ASL", Kind::ASL}, {0x9, "ROL", Kind::ROL}, {0xA, "DEC", Kind::DEC},
                         {0xC, "INC", Kind::INC}, {0xD, "TST", Kind::TST}, {0xF, "CLR", Kind::CLR}};
  // Memory forms carry Reg::NONE and accumulator forms carry A or B, so later code can tell NEG on
  // memory from NEGA although both have the same kind.
  for (const Column& u : unary) {
    add(t, 0x00 | u.col, u.name, Mode::DIR, u.kind, Reg::NONE, 6);
    add(t, 0x60 | u.col, u.name, Mode::IDX, u.kind, Reg::NONE, 6);
    add(t, 0x70 | u.col, u.name, Mode::EXT, u.kind, Reg::NONE, 7);
    add(t, 0x40 | u.col, std::string(u.name) + "A", Mode::INH, u.kind, Reg::A, 2);
    add(t, 0x50 | u.col, std::string(u.name) + "B", Mode::INH, u.kind, Reg::B, 2);
  }
  // JMP fills column 0xE of the memory rows only; 0x4E and 0x5E have no accumulator form, so it
  // stays out of the loop above.
  add(t, 0x0E, "JMP", Mode::DIR, Kind::JMP, Reg::NONE, 3);
  add(t, 0x6E, "JMP", Mode::IDX, Kind::JMP, Reg::NONE, 3);
  add(t, 0x7E, "JMP", Mode::EXT, Kind::JMP, Reg::NONE, 4);

  add(t, 0x12, "NOP", Mode::INH, Kind::NOP, Reg::NONE, 2);
  add(t, 0x13, "SYNC", Mode::INH, Kind::SYNC, Reg::NONE, 2);
  add(t, 0x16, "LBRA", Mode::REL16, Kind::BRANCH, Reg::NONE, 5, 0);
  add(t, 0x19, "DAA", Mode::INH, Kind::DAA, Reg::A, 2);
  add(t, 0x1A, "ORCC", Mode::IMM8, Kind::ORCC, Reg::CC, 3);
  add(t, 0x1C, "ANDCC", Mode::IMM8, Kind::ANDCC, Reg::CC, 3);
  add(t, 0x1D, "SEX", Mode::INH, Kind::SEX, Reg::D, 2);
  add(t, 0x1E, "EXG", Mode::REGS, Kind::EXG, Reg::NONE, 8);
  add(t, 0x1F, "TFR", Mode::REGS, Kind::TFR, Reg::NONE, 6);
  const char* const branches[16] = {"BRA", "BRN", "BHI", "BLS", "BCC", "BCS", "BNE", "BEQ",
                                    "BVC", "BVS", "BPL", "BMI", "BGE", "BLT", "BGT", "BLE"};
  // The position in branches is both the low opcode nibble and the stored condition: BEQ is 7,
  // giving 0x27 and 0x1027. Each even and odd pair tests the same flags with opposite sense, which
  // condition_flags relies on when it halves the number, so the order must not change.
  for (int c = 0; c < 16; ++c) {
    add(t, 0x20 | c, branches[c], Mode::REL8, Kind::BRANCH, Reg::NONE, 3, c);
    // Condition 0 is skipped because LBRA has its own one-byte opcode, 0x16, added above.
    if (c) add(t, 0x1020 | c, std::string("L") + branches[c], Mode::REL16, Kind::BRANCH, Reg::NONE, 5, c);
  }
  add(t, 0x30, "LEAX", Mode::IDX, Kind::LEA, Reg::X, 4);
  add(t, 0x31, "LEAY", Mode::IDX, Kind::LEA, Reg::Y, 4);
  add(t, 0x32, "LEAS", Mode::IDX, Kind::LEA, Reg::S, 4);
  add(t, 0x33, "LEAU", Mode::IDX, Kind::LEA, Reg::U, 4);
  add(t, 0x34, "PSHS", Mode::STACK, Kind::PSH, Reg::S, 5);
  add(t, 0x35, "PULS", Mode::STACK, Kind::PUL, Reg::S, 5);
  add(t, 0x36, "PSHU", Mode::STACK, Kind::PSH, Reg::U, 5);
  add(t, 0x37, "PULU", Mode::STACK, Kind::PUL, Reg::U, 5);
  add(t, 0x39, "RTS", Mode::INH, Kind::RTS, Reg::NONE, 5);
  add(t, 0x3A, "ABX", Mode::INH, Kind::ABX, Reg::X, 3);
  add(t, 0x3B, "RTI", Mode::INH, Kind::RTI, Reg::NONE, 15);
  add(t, 0x3C, "CWAI", Mode::IMM8, Kind::CWAI, Reg::CC, 16);
  add(t, 0x3D, "MUL", Mode::INH, Kind::MUL, Reg::D, 11);
  // The software interrupts are listed so that their names and bytes are recognised, but their
  // kind marks them as rejected.
  add(t, 0x3F, "SWI", Mode::INH, Kind::REJECTED, Reg::NONE, 19);
  add(t, 0x103F, "SWI2", Mode::INH, Kind::REJECTED, Reg::NONE, 20);
  add(t, 0x113F, "SWI3", Mode::INH, Kind::REJECTED, Reg::NONE, 20);

  // Index 0 is a real entry (SUBA immediate), so empty slots need -1. This must come before the
  // loop that fills them.
  for (auto& page : t.by_code)
    for (int& i : page) i = -1;
  for (size_t i = 0; i < t.ops.size(); ++i) {
    const OpInfo& o = t.ops[i];
    const int page = o.opcode >> 8 == 0 ? 0 : (o.opcode >> 8 == 0x10 ? 1 : 2);
    t.by_code[page][o.opcode & 0xFF] = static_cast<int>(i);
    t.by_name[{o.mnemonic, o.mode}] = i;
    t.names[o.mnemonic] = 1;
  }
  // Assembler spellings of the same opcodes.
  const std::pair<const char*, const char*> aliases[] = {
      {"LSL", "ASL"}, {"LSLA", "ASLA"}, {"LSLB", "ASLB"}, {"BHS", "BCC"}, {"BLO", "BCS"}, {"LBHS", "LBCC"}, {"LBLO", "LBCS"}};
  for (auto [alias, name] : aliases) {
    // The search does not stop at the first match, since LSL needs the direct, indexed and
    // extended entries of ASL. Aliases go only into the name lookups, so decoding bytes always
    // reports the main spelling.
    for (size_t i = 0; i < t.ops.size(); ++i)
      if (t.ops[i].mnemonic == name) t.by_name[{alias, t.ops[i].mode}] = i;
    t.names[alias] = 1;
  }
  return t;
}

// The static local is built on the first call, so no caller depends on the order in which globals
// are initialised.
const Table& table() {
  static const Table t = build();
  return t;
}

}  // namespace

const std::vector<OpInfo>& isa_table() { return table().ops; }

// Returns null when the mnemonic is unknown or lacks this mode. The match is exact, including
// letter case.
const OpInfo* isa_find(const std::string& mnemonic, Mode mode) {
  auto it = table().by_name.find({mnemonic, mode});
  return it == table().by_name.end() ? nullptr : &table().ops[it->second];
}

bool isa_known_mnemonic(const std::string& mnemonic) { return table().names.count(mnemonic) != 0; }

const OpInfo* isa_lookup(const uint8_t* p, int available) {
  if (available < 1) return nullptr;
  int page = 0, at = 0;
  // A prefix selects the page and the next byte the entry. Only one prefix is taken: 0x10 0x10
  // finds no entry and gives null, as does a prefix with no byte after it.
  if (p[0] == 0x10 || p[0] == 0x11) {
    if (available < 2) return nullptr;
    page = p[0] == 0x10 ? 1 : 2;
    at = 1;
  }
  const int i = table().by_code[page][p[at]];
  return i < 0 ? nullptr : &table().ops[i];
}

// Takes p at the post-byte, not at the opcode. Returns 1 and fills *out, or returns 0 and leaves
// *out alone when the post-byte is undefined or its offset bytes are missing. size counts the
// post-byte and its offset; extra is the cycles to add to the instruction's base count.
int isa_decode_indexed(const uint8_t* p, int available, Indexed* out) {
  if (available < 1) return 0;
  const uint8_t pb = p[0];
  static const Reg regs[4] = {Reg::X, Reg::Y, Reg::U, Reg::S};
  Indexed x{};
  // Bits 5 and 6 name the register: 0xA4 gives 1, so Y, and its low nibble 4 then means no offset.
  x.reg = regs[(pb >> 5) & 3];
  x.size = 1;
  if (!(pb & 0x80)) {
    x.form = IdxForm::OFF5;
    // Bit 4 is the sign of the five-bit offset here, not the indirect flag, so this form is
    // finished before that flag is read. 0x1F gives 31 - 32 = -1; 0x0F gives 15.
    x.offset = (pb & 0x10) ? static_cast<int>(pb & 0x1F) - 32 : (pb & 0x1F);
    x.extra = 1;
    *out = x;
    return 1;
  }
  x.indirect = (pb & 0x10) != 0;
  auto need = [&](int n) { return available >= 1 + n; };
  switch (pb & 0x0F) {
    // Stepping by one has no indirect form, so 0x90 is refused, while stepping by two allows it.
    case 0x0: x.form = IdxForm::INC1; x.extra = 2; if (x.indirect) return 0; break;
    case 0x1: x.form = IdxForm::INC2; x.extra = x.indirect ? 6 : 3; break;
    case 0x2: x.form = IdxForm::DEC1; x.extra = 2; if (x.indirect) return 0; break;
    case 0x3: x.form = IdxForm::DEC2; x.extra = x.indirect ? 6 : 3; break;
    case 0x4: x.form = IdxForm::ZERO; x.extra = x.indirect ? 3 : 0; break;
    case 0x5: x.form = IdxForm::ACC_B; x.extra = x.indirect ? 4 : 1; break;
    case 0x6: x.form = IdxForm::ACC_A; x.extra = x.indirect ? 4 : 1; break;
    case 0x8:
      if (!need(1)) return 0;
      x.form = IdxForm::OFF8; x.offset = static_cast<int8_t>(p[1]); x.extra = x.indirect ? 4 : 1; x.size = 2;
      break;
    case 0x9:
      if (!need(2)) return 0;
      x.form = IdxForm::OFF16; x.offset = static_cast<int16_t>(p[1] << 8 | p[2]); x.extra = x.indirect ? 7 : 4; x.size = 3;
      break;
    case 0xB: x.form = IdxForm::ACC_D; x.extra = x.indirect ? 7 : 4; break;
    case 0xC:
      if (!need(1)) return 0;
      // The register bits do not matter here, so 0x8C and 0xAC decode alike; reg is overwritten
      // with PC.
      x.form = IdxForm::PCR8; x.reg = Reg::PC; x.offset = static_cast<int8_t>(p[1]); x.extra = x.indirect ? 4 : 1; x.size = 2;
      break;
    case 0xD:
      if (!need(2)) return 0;
      x.form = IdxForm::PCR16; x.reg = Reg::PC; x.offset = static_cast<int16_t>(p[1] << 8 | p[2]);
      x.extra = x.indirect ? 8 : 5; x.size = 3;
      break;
    case 0xF:
      // [nnnn] exists only as 0x9F.
      if (pb != 0x9F || !need(2)) return 0;
      // This is an absolute address, so it is kept unsigned, unlike the signed 16-bit offsets
      // above.
      x.form = IdxForm::EXT_IND; x.reg = Reg::NONE; x.offset = p[1] << 8 | p[2]; x.extra = 5; x.size = 3;
      break;
    default:
      return 0;
  }
  *out = x;
  return 1;
}

// Returns 1 and fills *out, or returns 0 with a message and *out unchanged. error must not be
// null, since each failure writes to it. No more than available bytes are read.
int isa_decode(const uint8_t* p, int available, Decoded* out, std::string* error) {
  const OpInfo* op = isa_lookup(p, available);
  if (!op) {
    *error = "no 6809 instruction has these opcode bytes";
    return 0;
  }
  Decoded d{};
  d.info = op;
  // n is the count of bytes used so far and the position of the next operand byte. need() measures
  // from it, so each case checks before it reads and advances n afterwards.
  int n = op->opcode > 0xFF ? 2 : 1;
  auto need = [&](int k) {
    if (available >= n + k) return true;
    *error = "the instruction runs past the end of its bytes";
    return false;
  };
  d.cycles = op->cycles;
  switch (op->mode) {
    case Mode::INH: break;
    case Mode::IMM8: case Mode::DIR: case Mode::STACK: case Mode::REGS:
      if (!need(1)) return 0;
      d.operand = p[n];
      n += 1;
      break;
    case Mode::IMM16: case Mode::EXT:
      if (!need(2)) return 0;
      d.operand = p[n] << 8 | p[n + 1];
      n += 2;
      break;
    case Mode::REL8:
      if (!need(1)) return 0;
      // The displacement counts from the end of the instruction, as idle_loop_mark uses it: 0x20
      // 0xFE gives rel -2 with size 2, a branch to itself.
      d.rel = static_cast<int8_t>(p[n]);
      n += 1;
      break;
    case Mode::REL16:
      if (!need(2)) return 0;
      d.rel = static_cast<int16_t>(p[n] << 8 | p[n + 1]);
      n += 2;
      break;
    case Mode::IDX:
      if (!isa_decode_indexed(p + n, available - n, &d.idx)) {
        *error = "not a valid indexed post-byte";
        return 0;
      }
      n += d.idx.size;
      // LDA indexed has a base of 4, so post-byte 0x84 (no offset) leaves 4 and 0x94 (indirect)
      // makes it 7.
      d.cycles += d.idx.extra;
      break;
  }
  // Each register costs one cycle per byte moved: the low four mask bits are 8-bit registers, the
  // high four 16-bit ones. PSHS with 0x36 takes 5 + 2 + 2 * 2 = 11.
  if (op->mode == Mode::STACK) d.cycles += __builtin_popcount(d.operand & 0x0F) + 2 * __builtin_popcount(d.operand & 0xF0);
  d.size = n;
  *out = d;
  return 1;
}

// Goes by kind alone, so NEGA answers RMW just as NEG on memory does; a caller that needs real
// memory access must also look at the mode.
Access isa_access(Kind kind) {
  switch (kind) {
    case Kind::LD8: case Kind::ADD8: case Kind::ADC8: case Kind::SUB8: case Kind::SBC8: case Kind::CMP8:
    case Kind::AND8: case Kind::BIT8: case Kind::OR8: case Kind::EOR8:
      return Access::R8;
    case Kind::ST8: return Access::W8;
    case Kind::LD16: return Access::R16;
    case Kind::ST16: return Access::W16;
    case Kind::ADD16: case Kind::SUB16: case Kind::CMP16: return Access::R16_ARITH;
    case Kind::NEG: case Kind::COM: case Kind::LSR: case Kind::ROR: case Kind::ASR: case Kind::ASL:
    case Kind::ROL: case Kind::DEC: case Kind::INC: case Kind::CLR:
      return Access::RMW;
    // TST is kept apart from the RMW group because it only sets flags and writes nothing back.
    case Kind::TST: return Access::TST;
    case Kind::JSR: return Access::PUSH_PC;
    default: return Access::NONE;
  }
}

// Codes with no register give NONE. The mask drops higher bits, so the low nibble of a TFR or EXG
// operand can be passed unmasked, but the high one must be shifted down first.
Reg isa_transfer_reg(int code) {
  static const Reg regs[16] = {Reg::D, Reg::X,  Reg::Y,  Reg::U,    Reg::S,    Reg::PC,   Reg::NONE, Reg::NONE,
                               Reg::A, Reg::B, Reg::CC, Reg::DP, Reg::NONE, Reg::NONE, Reg::NONE, Reg::NONE};
  return regs[code & 15];
}

// Inverse of isa_transfer_reg, found by searching it so that the two cannot disagree. NONE fills
// several slots and must give -1 instead of the first of them, 6.
int isa_transfer_code(Reg reg) {
  for (int c = 0; c < 16; ++c)
    if (isa_transfer_reg(c) == reg && reg != Reg::NONE) return c;
  return -1;
}

bool isa_reg_is_16(Reg reg) {
  return reg == Reg::D || reg == Reg::X || reg == Reg::Y || reg == Reg::U || reg == Reg::S || reg == Reg::PC;
}

// The array is indexed by the enum value, so its order must match the declaration of Reg; a new
// register needs a name at the same position.
const char* isa_reg_name(Reg reg) {
  static const char* const names[] = {"", "A", "B", "D", "X", "Y", "U", "S", "PC", "DP", "CC"};
  return names[static_cast<int>(reg)];
}
