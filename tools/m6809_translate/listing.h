// The listing assembler: reads every listing of the main-CPU program at once,
// lays the code out (addresses, banks, RAM code and its ROM copy, data
// stretches, interleaved decodings), encodes the instructions, and checks every
// assertion the listings make (named PCs, entry counts, expected bytes, no code
// over data). The format is described in docs/listing-format.md.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "isa.h"

constexpr int NO_BANK = -1;

struct Instruction {
  int file, line;      // where it is listed
  int bank;            // NO_BANK outside the window 0x4000-0x5FFF
  uint16_t pc;         // where it runs
  uint32_t rom;        // where its bytes lie in the image (see image_key)
  std::string text;    // mnemonic and operand, as listed
  uint8_t bytes[5];
  Decoded decoded;
  int routine;
  // Idle loops (IDLE): the jump that closes one, and the instructions of its
  // pass from the jump's target on; the jump knows the pass's cycles.
  enum class Idle : uint8_t { NONE, PASS, JUMP } idle = Idle::NONE;
  int idle_cycles = 0;
};

struct Routine {
  std::string name;     // the board name
  std::string symbol;   // the C++ name (the name, with the PC added when two routines share it)
  int file, line;
  int bank;
  uint16_t start;
  bool transcribed;     // transcribed from the text, or reconstructed from behaviour
  int expected_entries; // -1 when the listing does not say
  std::string owner;    // the subsystem the routine belongs to; empty when not said
  std::vector<int> instructions;  // indices into Program::instructions, sorted by PC
};

// A name the listings give to a PC (labels, and names noted on PC assertions).
struct PcName {
  std::string name;
  int bank;
  uint16_t pc;
};

// A C++ header of named constants: every constant of the listing that asks for
// it (HEADER file.h namespace), so that C++ code uses the listings' names.
struct ConstantHeader {
  std::string file;        // the header's file name
  std::string name_space;  // the C++ namespace the constants stand in
  int listing;             // the listing whose constants it holds
  std::vector<std::pair<std::string, int64_t>> constants;  // in listing order
};

struct Program {
  std::vector<std::string> files;
  std::vector<Instruction> instructions;  // in listing order
  std::vector<Routine> routines;
  std::vector<PcName> names;
  std::vector<ConstantHeader> headers;
  // The ROM image: one slot per byte of (bank + 1) << 16 | address; -1 = unknown.
  std::vector<int16_t> image;
  // RAM code bytes (address < 0x4000 as run) with the values the code was made from.
  std::vector<std::pair<uint16_t, uint8_t>> ram_bytes;
};

inline uint32_t image_key(int bank, uint16_t address) { return static_cast<uint32_t>(bank + 1) << 16 | address; }

// Checks the idle loop that the routine's instruction `position` (marked IDLE)
// closes and marks its pass; returns why it is no idle loop, or "".
std::string idle_loop_mark(Program* program, const Routine& routine, size_t position);

// Assembles the listings (in the order given). Returns the number of errors,
// each written to `errors` as "file:line: error: text".
int listing_assemble(const std::vector<std::string>& paths, Program* program, std::string* errors);
