/*
 * Puts the sound board into a known state for a test and logs its bus accesses in a shared trace.
 */
#include "tests/sound/sound_test_support.h"

#include <cstring>

extern const uint8_t test_sound_image[0x8000];

uint8_t test_rom[0x8000];
std::vector<SoundBusAccess> bus_trace;

namespace {

uint16_t sentinel(uint16_t pc) {
  z80.stop = 1;
  return pc;
}

void record(uint16_t address, uint8_t value, int write, uint64_t cycle) {
  bus_trace.push_back({address, value, write, cycle});
}

}  // namespace

void sound_test_reset(int mame_timing) {
  // A fresh copy drops bytes an earlier test patched into the ROM.
  std::memcpy(test_rom, test_sound_image, sizeof test_rom);
  sound_board.sample_sink = nullptr;
  sound_board.block_sink = nullptr;
  sound_reset(test_rom, mame_timing);
  z80_dispatch[SENTINEL_PC] = sentinel;
  bus_trace.clear();
  sound_bus_observer = record;
}

void sound_test_start_at(uint16_t pc, uint64_t start) {
  sound_board.held = 0;
  z80_reset_at(start);
  z80.pc = pc;
  // One past the RAM's end: the first push writes 0xC7FF, then 0xC7FE.
  z80.sp = 0xC800;
}
