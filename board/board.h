// The main board: everything the 6809 program reaches besides its registers
// (RAM, sprite RAM and the sprite buffer, video RAM, palette, scroll, the
// control latch, the ROM bank, the sound latch, input ports and DIP switches),
// the bus over the whole memory map, the board reset and the sprite DMA.
// The record's first 13344 bytes are the board section of a save state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "board/romset.h"
#include "board/timing.h"

struct BoardState {
  uint8_t ram[0x1E00];            // 0x0000-0x1DFF
  uint8_t sprite_ram[0x200];      // 0x1E00-0x1FFF, 128 records of 4 bytes
  uint8_t sprite_buffer[0x200];   // what the sprite DMA copied; the video draws it
  uint8_t text_vram[0x800];       // 0x2000-0x27FF: codes, then attributes
  uint8_t bg_vram[0x800];         // 0x2800-0x2FFF: codes, then attributes
  uint8_t palette_rg[256];        // written at 0x3800: red high nibble, green low
  uint8_t palette_b[256];         // written at 0x3900: blue high nibble
  uint16_t bg_scroll_x;
  uint16_t bg_scroll_y;
  uint8_t control_latch;  // bit 0: screen upright; bit 1: sound CPU released
  uint8_t rom_bank;       // 0-4
  uint8_t sound_latch;
  uint8_t reserved0;
  uint32_t sound_latch_writes;
  uint32_t dma_count;
  uint32_t palette_flashes;
  uint8_t system, p1, p2;  // input ports, active low
  uint8_t dsw1, dsw2;
  uint8_t reserved1[7];
  // Not saved from here on.
  RomRegions rom;
  int32_t accuracy;
  void (*on_sound_latch)(BoardState* board, uint8_t value);
  void (*on_control_latch)(BoardState* board, int line, int bit, uint8_t latch);
  uint32_t (*dma_halt)(BoardState* board);
  uint64_t (*now)();
  // The save states' hash of `rom` (savestate.cpp), made the first time it is
  // asked for after a reset and kept while `rom` names the same regions.
  RomRegions hashed_rom;
  uint32_t rom_hash;
  uint32_t rom_hash_made;
};
constexpr size_t BOARD_SECTION_SIZE = 13344;
static_assert(offsetof(BoardState, rom) == BOARD_SECTION_SIZE);

extern BoardState main_board;

// Whether `n` bytes at `a` and at `b` are the same: the video's per-line
// checks of whole RAM pages. glibc's memcmp is the fastest there is for them;
// the Windows C runtime's, as Wine provides it, is a byte loop that made the
// Windows program's board-mode video twice as slow, so Windows compares a
// block of 64 bytes at a time (a few vector compares; a change is seldom far
// from the start of what changed, so the first differing block ends it).
inline bool board_same_bytes(const void* a, const void* b, size_t n) {
#ifndef _WIN32
  return std::memcmp(a, b, n) == 0;
#else
  const unsigned char* p = static_cast<const unsigned char*>(a);
  const unsigned char* q = static_cast<const unsigned char*>(b);
  // The bits in which the 8 bytes at offset k differ.
  auto differ8 = [&](size_t k) {
    uint64_t x, y;
    __builtin_memcpy(&x, p + k, 8);
    __builtin_memcpy(&y, q + k, 8);
    return x ^ y;
  };
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    uint64_t differ = 0;
    for (size_t k = i; k < i + 64; k += 8) differ |= differ8(k);
    if (differ) return false;
  }
  uint64_t differ = 0;
  for (; i + 8 <= n; i += 8) differ |= differ8(i);
  for (; i < n; i++) differ |= static_cast<uint64_t>(p[i] ^ q[i]);
  return differ == 0;
#endif
}

// Nonzero (the default): the components take their exact fast paths and skips
// (sound chips, video). 0 makes each take its plain path instead, with the
// same pictures, samples and states; tests compare the two. Never saved.
extern int32_t board_fast_paths;

// Clears the record (keeping the accuracy mode), resets the video and sets the power-on values.
void board_reset(const RomRegions* regions);
// The main CPU's bus; neither counts cycles nor tests the frame boundary.
uint8_t board_read(uint16_t address);
void board_write(uint16_t address, uint8_t value);
// The board-mode sprite DMA, started by a write or a read of 0x3C00.
void board_sprite_dma();
// The halt of a board-mode DMA started at the given main-CPU cycle.
uint32_t board_dma_halt(uint64_t cycle);

// Test-only: when set, told of every board_read and board_write with the
// main-CPU cycle of the access (taken before the access, so a DMA halt that the
// access causes is not in it). Null in the program; never saved.
typedef void (*BoardBusObserver)(uint64_t cycle, uint16_t address, uint8_t value, int is_write);
extern BoardBusObserver board_bus_observer;

// The bus as 2 KB pages for the translated code's inline accesses: a page's
// entry points at its first byte when every read (write) there is a plain load
// (store) of board memory at any cycle, and is null where a device, an effect,
// a board-mode catch-up or an observer needs board_read (board_write). RAM,
// sprite RAM, video RAM and the fixed and banked ROM are plain to read; RAM and
// sprite RAM, and in MAME mode video RAM, plain to write. All null while
// board_fast_paths is 0 or an observer watches. board_bus_refresh rebuilds the
// pages from the record; the main-CPU runtime calls it wherever a run starts
// or code from outside the run (a frame, a safe point, an interrupt hook) may
// have changed the mode, the ROM, the bank, the observer or the switch.
constexpr uint32_t BOARD_PAGE_SHIFT = 11;
constexpr uint32_t BOARD_PAGE_MASK = (1u << BOARD_PAGE_SHIFT) - 1;
constexpr uint32_t BOARD_PAGE_COUNT = 0x10000u >> BOARD_PAGE_SHIFT;
extern const uint8_t* board_read_pages[BOARD_PAGE_COUNT];
extern uint8_t* board_write_pages[BOARD_PAGE_COUNT];
// The palette's 512 bytes (0x3800-0x39FF: palette_rg, then palette_b) where a
// write there is a plain store that board_write makes without its dispatch:
// MAME mode with the write pages live; else null. The palette shares its page
// with the I/O, so the pages cannot say it.
extern uint8_t* board_palette_plain;
void board_bus_refresh();
