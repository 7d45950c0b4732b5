// The main board's bus, ROM banking, latches, reset and sprite DMA.
#include "board/board.h"

#include <cstring>

#include "board/video.h"

BoardState main_board;
int32_t board_fast_paths = 1;
BoardBusObserver board_bus_observer = nullptr;
const uint8_t* board_read_pages[BOARD_PAGE_COUNT];
uint8_t* board_write_pages[BOARD_PAGE_COUNT];
uint8_t* board_palette_plain;

namespace {

constexpr uint16_t PORT_SYSTEM = 0x3000;
constexpr uint16_t PORT_DSW2 = 0x3004;
constexpr uint16_t PALETTE_RG = 0x3800;
constexpr uint16_t PALETTE_B = 0x3900;
constexpr uint16_t SOUND_LATCH = 0x3A00;
constexpr uint16_t SCROLL_X_LOW = 0x3B08;
constexpr uint16_t SCROLL_X_HIGH = 0x3B09;
constexpr uint16_t SCROLL_Y_LOW = 0x3B0A;
constexpr uint16_t SCROLL_Y_HIGH = 0x3B0B;
constexpr uint16_t SPRITE_DMA = 0x3C00;
constexpr uint16_t CONTROL_LATCH = 0x3D00;
constexpr uint16_t BANK_REGISTER = 0x3E00;
constexpr uint16_t WINDOW = 0x4000;
constexpr uint32_t BANKED_IMAGE = 0x10000;  // image offset of bank 0
constexpr uint32_t BANK_SIZE = 0x2000;
constexpr uint32_t MAME_DMA_BYTES = 512;    // 128 sprites
constexpr uint32_t BOARD_DMA_BYTES = 384;   // 96 sprites
// A board-mode DMA on lines 16-239 holds the CPU until 194 cycles after the
// start of line 240; anywhere else it costs those 194 cycles alone.
constexpr uint32_t DMA_BASE_HALT = 194;
constexpr uint32_t DMA_VISIBLE_FIRST = 16 * M6809_CYCLES_PER_LINE;
constexpr uint32_t DMA_VISIBLE_LAST = M6809_VBLANK_CYCLE - 1;

// RAM and sprite RAM lie back to back in the record, so 0x0000-0x1FFF is one
// run of bytes and its pages need no split.
static_assert(offsetof(BoardState, sprite_ram) == offsetof(BoardState, ram) + 0x1E00);
static_assert(offsetof(BoardState, palette_b) == offsetof(BoardState, palette_rg) + 0x100);
constexpr uint32_t WINDOW_PAGE = WINDOW >> BOARD_PAGE_SHIFT;
constexpr uint32_t FIXED_ROM_PAGE = 0x6000 >> BOARD_PAGE_SHIFT;
constexpr uint32_t PAGE_SIZE = 1u << BOARD_PAGE_SHIFT;

// 1 while the pages were last built with the fast paths on and no observer.
bool pages_live = false;

// The first byte the banked window shows, or null where it shows nothing (no
// image; a bank above 4, which only comes from a damaged state: the dispatcher
// faults on code there and data reads see 0).
const uint8_t* window_base() {
  const uint8_t* image = main_board.rom.main;
  const uint32_t bank = main_board.rom_bank;
  if (!image || bank > 4) return nullptr;
  return bank == 4 ? image + WINDOW : image + BANKED_IMAGE + bank * BANK_SIZE;
}

void refresh_window_pages() {
  const uint8_t* base = window_base();
  for (uint32_t k = 0; k < BANK_SIZE / PAGE_SIZE; k++)
    board_read_pages[WINDOW_PAGE + k] = base ? base + k * PAGE_SIZE : nullptr;
}

uint8_t read_window(uint16_t address) {
  const uint8_t* base = window_base();
  return base ? base[address - WINDOW] : 0;
}

// Every read of the memory map without its side effects.
uint8_t read_memory(uint16_t address) {
  BoardState& b = main_board;
  if (address < 0x1E00) return b.ram[address];
  if (address < 0x2000) return b.sprite_ram[address - 0x1E00];
  if (address < 0x2800) return b.text_vram[address - 0x2000];
  if (address < 0x3000) return b.bg_vram[address - 0x2800];
  if (address <= PORT_DSW2) {
    const uint8_t ports[5] = {b.system, b.p1, b.p2, b.dsw1, b.dsw2};
    return ports[address - PORT_SYSTEM];
  }
  if (address < WINDOW) return 0;
  if (address < 0x6000) return read_window(address);
  return b.rom.main ? b.rom.main[address] : 0;
}

void write_control_latch(unsigned line, uint8_t value) {
  BoardState& b = main_board;
  int bit = value & 1;
  uint8_t latch = uint8_t((b.control_latch & ~(1u << line)) | unsigned(bit) << line);
  if (latch == b.control_latch) return;
  b.control_latch = latch;
  if (b.on_control_latch) b.on_control_latch(&b, int(line), bit, latch);
}

void write_io(uint16_t address, uint8_t value) {
  BoardState& b = main_board;
  if (address >= PALETTE_RG && address < PALETTE_B) {
    b.palette_rg[address - PALETTE_RG] = value;
  } else if (address >= PALETTE_B && address < PALETTE_B + 0x100) {
    b.palette_b[address - PALETTE_B] = value;
  } else if (address == SOUND_LATCH) {
    b.sound_latch_writes += 1;
    b.sound_latch = value;
    if (b.on_sound_latch) b.on_sound_latch(&b, value);
  } else if (address == SCROLL_X_LOW) {
    b.bg_scroll_x = uint16_t((b.bg_scroll_x & 0xFF00) | value);
  } else if (address == SCROLL_X_HIGH) {
    b.bg_scroll_x = uint16_t((b.bg_scroll_x & 0x00FF) | value << 8);
  } else if (address == SCROLL_Y_LOW) {
    b.bg_scroll_y = uint16_t((b.bg_scroll_y & 0xFF00) | value);
  } else if (address == SCROLL_Y_HIGH) {
    b.bg_scroll_y = uint16_t((b.bg_scroll_y & 0x00FF) | value << 8);
  } else if (address == SPRITE_DMA) {
    if (b.accuracy == ACCURACY_BOARD) {
      board_sprite_dma();
    } else {
      std::memcpy(b.sprite_buffer, b.sprite_ram, MAME_DMA_BYTES);
      b.dma_count += 1;
    }
  } else if (address >= CONTROL_LATCH && address < CONTROL_LATCH + 8) {
    write_control_latch(address - CONTROL_LATCH, value);
  } else if (address == BANK_REGISTER) {
    b.rom_bank = value == 4 ? 4 : value & 3;
    if (pages_live) refresh_window_pages();
  }
}

// A write that changes no byte the picture is made of, or only a video RAM
// byte that none of the pixels still to be drawn shows, needs no catch-up yet.
bool catch_up_can_wait(uint64_t now, uint16_t address, uint8_t value) {
  const BoardState& b = main_board;
  if (address < 0x2800) {
    uint32_t offset = address - 0x2000u;
    return video_write_unseen(now, VIDEO_LAYER_TEXT, b.text_vram[offset] == value ? -1 : int32_t(offset));
  }
  if (address < 0x3000) {
    uint32_t offset = address - 0x2800u;
    return video_write_unseen(now, VIDEO_LAYER_BACKGROUND, b.bg_vram[offset] == value ? -1 : int32_t(offset));
  }
  uint16_t scroll = 0;
  if (address == SCROLL_X_LOW || address == SCROLL_X_HIGH) scroll = b.bg_scroll_x;
  else if (address == SCROLL_Y_LOW || address == SCROLL_Y_HIGH) scroll = b.bg_scroll_y;
  else return false;
  uint8_t now_byte = uint8_t((address & 1) ? scroll >> 8 : scroll);
  return now_byte == value && video_write_unseen(now, VIDEO_LAYER_TEXT, -1);
}

// In board mode the renderer follows the beam: a write that changes the
// picture first has the video drawn up to its cycle. Returns 1 when a palette
// write was taken as a flash under the beam and must not be stored.
int board_mode_catch_up(uint16_t address, uint8_t value) {
  if (address < 0x2000 || address >= BANK_REGISTER) return 0;
  if ((address >= 0x3000 && address < PALETTE_RG) || address == SOUND_LATCH ||
      address == SPRITE_DMA)
    return 0;
  uint64_t now = main_board.now();
  if (address >= PALETTE_RG && address < SOUND_LATCH) return video_palette_flash(now, address, value);
  if (!(board_fast_paths && catch_up_can_wait(now, address, value))) video_catch_up(now);
  return 0;
}

void write_memory(uint16_t address, uint8_t value) {
  BoardState& b = main_board;
  if (address < 0x1E00) {
    b.ram[address] = value;
    return;
  }
  if (address < 0x2000) {
    b.sprite_ram[address - 0x1E00] = value;
    return;
  }
  if (b.accuracy == ACCURACY_BOARD && b.now && board_mode_catch_up(address, value)) return;
  if (address < 0x2800) {
    b.text_vram[address - 0x2000] = value;
  } else if (address < 0x3000) {
    b.bg_vram[address - 0x2800] = value;
  } else if (address < WINDOW) {
    write_io(address, value);
  }
}

uint64_t observed_cycle() { return main_board.now ? main_board.now() : 0; }

// A board-mode read of 0x3C00 starts the sprite DMA as a write does.
uint8_t read_with_effects(uint16_t address) {
  if (address == SPRITE_DMA && main_board.accuracy == ACCURACY_BOARD) board_sprite_dma();
  return read_memory(address);
}

}  // namespace

void board_reset(const RomRegions* regions) {
  int32_t accuracy = main_board.accuracy;
  std::memset(&main_board, 0, sizeof main_board);
  main_board.accuracy = accuracy;
  video_reset();
  if (regions) main_board.rom = *regions;
  main_board.system = main_board.p1 = main_board.p2 = 0xFF;
  main_board.dsw1 = 0xDF;
  main_board.dsw2 = 0xFB;
  static const uint8_t power_on_palette[4] = {0x00, 0x55, 0xAA, 0xFF};
  for (int k = 0; k < 256; k++) {
    main_board.palette_rg[k] = power_on_palette[k % 4];
    main_board.palette_b[k] = power_on_palette[k % 4];
  }
  board_bus_refresh();
}

void board_bus_refresh() {
  BoardState& b = main_board;
  for (uint32_t k = 0; k < BOARD_PAGE_COUNT; k++) {
    board_read_pages[k] = nullptr;
    board_write_pages[k] = nullptr;
  }
  board_palette_plain = nullptr;
  pages_live = board_fast_paths && !board_bus_observer;
  if (!pages_live) return;
  uint8_t* low = reinterpret_cast<uint8_t*>(&b) + offsetof(BoardState, ram);
  for (uint32_t k = 0; k < 0x2000 / PAGE_SIZE; k++) board_read_pages[k] = board_write_pages[k] = low + k * PAGE_SIZE;
  static_assert(sizeof b.text_vram == PAGE_SIZE && sizeof b.bg_vram == PAGE_SIZE);
  board_read_pages[0x2000 >> BOARD_PAGE_SHIFT] = b.text_vram;
  board_read_pages[0x2800 >> BOARD_PAGE_SHIFT] = b.bg_vram;
  if (b.accuracy != ACCURACY_BOARD) {
    board_write_pages[0x2000 >> BOARD_PAGE_SHIFT] = b.text_vram;
    board_write_pages[0x2800 >> BOARD_PAGE_SHIFT] = b.bg_vram;
    board_palette_plain = reinterpret_cast<uint8_t*>(&b) + offsetof(BoardState, palette_rg);
  }
  refresh_window_pages();
  if (b.rom.main)
    for (uint32_t k = FIXED_ROM_PAGE; k < BOARD_PAGE_COUNT; k++) board_read_pages[k] = b.rom.main + k * PAGE_SIZE;
}

uint8_t board_read(uint16_t address) {
  if (board_bus_observer) [[unlikely]] {
    uint64_t cycle = observed_cycle();
    uint8_t value = read_with_effects(address);
    board_bus_observer(cycle, address, value, 0);
    return value;
  }
  return read_with_effects(address);
}

void board_write(uint16_t address, uint8_t value) {
  // The palette is written often; where it is plain memory it needs no dispatch.
  const uint32_t palette_offset = uint32_t(address) - PALETTE_RG;
  if (board_palette_plain && palette_offset < 0x200) {
    board_palette_plain[palette_offset] = value;
    return;
  }
  if (board_bus_observer) [[unlikely]]
    board_bus_observer(observed_cycle(), address, value, 1);
  write_memory(address, value);
}

void board_sprite_dma() {
  BoardState& b = main_board;
  if (b.now) {
    uint64_t t = b.now();
    uint32_t halt = board_dma_halt(t);
    video_catch_up(t + halt - DMA_BASE_HALT);
  }
  std::memcpy(b.sprite_buffer, b.sprite_ram, BOARD_DMA_BYTES);
  b.dma_count += 1;
  if (b.dma_halt) b.dma_halt(&b);
}

uint32_t board_dma_halt(uint64_t cycle) {
  uint32_t phase = uint32_t(cycle % M6809_CYCLES_PER_FRAME);
  if (phase >= DMA_VISIBLE_FIRST && phase <= DMA_VISIBLE_LAST)
    return M6809_VBLANK_CYCLE + DMA_BASE_HALT - phase;
  return DMA_BASE_HALT;
}
