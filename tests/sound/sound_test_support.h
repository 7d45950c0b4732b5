// Shared set-up of the sound tests: the translated test programs
// (tests/sound/programs) as the sound ROM, a sentinel PC that ends a run, and a
// recorder of the sound CPU's bus accesses.
#pragma once
#include <cstdint>
#include <vector>

#include "board/sound.h"
#include "board/z80.h"
#include "vf_test_sound_program_symbols.h"

constexpr uint16_t SENTINEL_PC = z80_label_sentinel;

struct SoundBusAccess {
  uint16_t address;
  uint8_t value;
  int write;
  uint64_t cycle;
  bool operator==(const SoundBusAccess& o) const {
    return address == o.address && value == o.value && write == o.write && cycle == o.cycle;
  }
};

// The test programs' assembled image, writable so a test can add its own data.
extern uint8_t test_rom[0x8000];
// Every access since the last sound_test_reset.
extern std::vector<SoundBusAccess> bus_trace;

// sound_reset on the test ROM, the sentinel installed, the trace cleared and recording.
void sound_test_reset(int mame_timing);
// Release the CPU at `start` and set it to run from pc with interrupts as given.
void sound_test_start_at(uint16_t pc, uint64_t start);
