// A small 6809 interpreter written apart from the translator, from the CPU's
// data-sheet behaviour: it decodes the assembled bytes itself, keeps CC as one
// packed byte, and logs every data access with the cycle it falls on. The
// differential tests run it beside the generated routines.
//
// Instruction fetches are not bus accesses here (the translation makes none);
// the code comes from its own byte array.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RefCpu {
  uint8_t a, b, dp, cc;
  uint16_t x, y, u, s, pc;
  uint64_t cycles;
};

struct RefAccess {
  uint16_t address;
  uint8_t value;
  bool write;
  uint64_t cycle;
  bool operator==(const RefAccess&) const = default;
};

struct RefMachine {
  RefCpu cpu;
  uint8_t* memory;          // 64 KiB of data
  const uint8_t* code;      // 64 KiB of instruction bytes
  std::vector<RefAccess> trace;
};

enum RefResult {
  REF_OK,        // next instruction follows statically (fall-through or a constant target)
  REF_COMPUTED,  // the next PC came from a register or memory (RTS, PULS PC, JMP ,X, ...)
  REF_WAIT,      // SYNC or CWAI: the runtime takes over
  REF_BAD,       // an opcode the interpreter does not run
};

// Runs one instruction at cpu.pc.
RefResult ref_step(RefMachine* m);

// CC bits.
constexpr uint8_t REF_C = 0x01, REF_V = 0x02, REF_Z = 0x04, REF_N = 0x08, REF_I = 0x10, REF_H = 0x20, REF_F = 0x40,
                  REF_E = 0x80;
