// The 6809 instruction table of the translator: what each opcode is (mnemonic,
// addressing mode, operation, register), how many cycles it takes and where its
// bus accesses fall. The assembler looks mnemonics up here and the emitter
// decodes assembled bytes through it, so meaning lives in one place and the C++
// text in another (emit.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class Mode : uint8_t {
  INH,    // no operand
  IMM8,   // #nn
  IMM16,  // #nnnn
  DIR,    // <nn (DP page)
  EXT,    // nnnn
  IDX,    // post-byte indexed
  REL8,   // short branch
  REL16,  // long branch
  STACK,  // PSH/PUL register mask
  REGS,   // TFR/EXG register pair
};

enum class Kind : uint8_t {
  LD8, ST8, ADD8, ADC8, SUB8, SBC8, CMP8, AND8, BIT8, OR8, EOR8,
  LD16, ST16, ADD16, SUB16, CMP16,
  NEG, COM, LSR, ROR, ASR, ASL, ROL, DEC, INC, TST, CLR,
  JMP, JSR, BSR, BRANCH, LEA, PSH, PUL, RTS, RTI, SYNC, CWAI, ORCC, ANDCC,
  NOP, DAA, SEX, MUL, ABX, TFR, EXG,
  REJECTED,  // exists on the CPU, never in the board program (SWI, SWI2, SWI3)
};

enum class Reg : uint8_t { NONE, A, B, D, X, Y, U, S, PC, DP, CC };

struct OpInfo {
  uint16_t opcode;       // 0x00nn, 0x10nn or 0x11nn
  std::string mnemonic;  // upper case, as listed
  Mode mode;
  Kind kind;
  Reg reg;         // the register the operation works on (A for LDA, S for PSHS, ...)
  uint8_t cycles;  // total for non-indexed modes; the base count for indexed
  uint8_t cond;    // branch condition 0-15 (the opcode's low nibble)
};

// Every opcode the translator knows.
const std::vector<OpInfo>& isa_table();
// The opcode for a mnemonic in a mode, or nullptr.
const OpInfo* isa_find(const std::string& mnemonic, Mode mode);
// Whether the mnemonic exists in any mode.
bool isa_known_mnemonic(const std::string& mnemonic);
// The opcode entry for the bytes at p (1 or 2 opcode bytes), or nullptr.
const OpInfo* isa_lookup(const uint8_t* p, int available);

// Indexed addressing, decoded from the post-byte.
enum class IdxForm : uint8_t { OFF5, INC1, INC2, DEC1, DEC2, ZERO, ACC_B, ACC_A, OFF8, OFF16, ACC_D, PCR8, PCR16, EXT_IND };
struct Indexed {
  IdxForm form;
  Reg reg;        // X, Y, U or S (none for PC-relative and [nnnn])
  bool indirect;
  int32_t offset;  // signed offset, or the address of [nnnn]
  int extra;       // cycles the form adds to the base count
  int size;        // post-byte plus offset bytes
};
// Decodes the post-byte at p; returns 0 when the form does not exist.
int isa_decode_indexed(const uint8_t* p, int available, Indexed* out);

// One decoded instruction.
struct Decoded {
  const OpInfo* info;
  int size;           // bytes
  uint32_t operand;   // immediate value, direct byte, extended address, mask or TFR post-byte
  int32_t rel;        // branch displacement
  Indexed idx;
  int cycles;         // total (a long branch: the not-taken count)
};
// Decodes the instruction at p; returns 0 and a message when the bytes are no instruction.
int isa_decode(const uint8_t* p, int available, Decoded* out, std::string* error);

// Bus accesses an operation makes on its effective address, by position counted
// from the instruction's end.
enum class Access : uint8_t { NONE, R8, W8, R16, W16, R16_ARITH, RMW, TST, PUSH_PC };
Access isa_access(Kind kind);

// TFR/EXG register codes: 0 D, 1 X, 2 Y, 3 U, 4 S, 5 PC, 8 A, 9 B, 10 CC, 11 DP.
Reg isa_transfer_reg(int code);
int isa_transfer_code(Reg reg);
bool isa_reg_is_16(Reg reg);
const char* isa_reg_name(Reg reg);
