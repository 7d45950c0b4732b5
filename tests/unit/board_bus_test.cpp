// The main board's bus: memory map, ROM banking, latches, reset values and
// the sprite DMA in both accuracy modes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "board/m6809.h"
#include "tests/support/bus_trace.h"
#include "tests/support/cpu_harness.h"

namespace tests::board_bus_test {

namespace {

// Fixture for the bus tests that need a running board. gtest builds a new fixture for each test,
// so the constructor refills the ROM image and SetUp starts the board in MAME mode before each
// body runs; a test that needs board mode switches over itself. The board and CPU state are
// globals outside the fixture, so it is this restart that separates one test from the next.
class BoardBusTest : public ::testing::Test {
 protected:
  // The factor 37 on the bits above 16 keeps banked ROM distinct from the fixed image. Offset
  // 0x4000 gives 0x00 ^ 0x40 = 0x40, while 0x14000, the start of bank 2, gives 0x00 ^ 0x40 ^ 0x25
  // = 0x65. Without that term both would be 0x40 and a wrong bank could pass.
  BoardBusTest() {
    // Every main-image byte distinct enough to tell the offsets apart.
    for (size_t k = 0; k < rom.main.size(); k++) rom.main[k] = uint8_t(k ^ (k >> 8) ^ (k >> 16) * 37);
  }
  void SetUp() override { test_board_start(rom, ACCURACY_MAME); }

  TestRomImage rom;
};

TEST_F(BoardBusTest, ResetValues) {
  const uint8_t ports[5] = {0xFF, 0xFF, 0xFF, 0xDF, 0xFB};
  for (uint16_t k = 0; k < 5; k++) EXPECT_EQ(board_read(0x3000 + k), ports[k]) << k;
  // The reset palette repeats these four levels by index modulo 4, so entry 5 holds 0x55 in both
  // palette arrays.
  const uint8_t levels[4] = {0x00, 0x55, 0xAA, 0xFF};
  for (int k = 0; k < 256; k++) {
    EXPECT_EQ(main_board.palette_rg[k], levels[k % 4]);
    EXPECT_EQ(main_board.palette_b[k], levels[k % 4]);
  }
  EXPECT_EQ(main_board.rom_bank, 0);
  EXPECT_EQ(main_board.control_latch, 0);
  for (int k = 0; k < 0x200; k++) {
    ASSERT_EQ(main_board.sprite_ram[k], 0);
    ASSERT_EQ(main_board.sprite_buffer[k], 0);
  }
}

TEST_F(BoardBusTest, ResetClearsTheRecordButKeepsTheAccuracyMode) {
  // SetUp chose MAME mode, so the other mode is set here to tell a kept value from one that reset
  // put back.
  main_board.accuracy = ACCURACY_BOARD;
  main_board.ram[5] = 1;
  main_board.dma_count = 9;
  main_board.on_sound_latch = [](BoardState*, uint8_t) {};
  board_reset(nullptr);
  EXPECT_EQ(main_board.accuracy, ACCURACY_BOARD);
  EXPECT_EQ(main_board.ram[5], 0);
  EXPECT_EQ(main_board.dma_count, 0u);
  EXPECT_EQ(main_board.on_sound_latch, nullptr);
  EXPECT_EQ(main_board.now, nullptr);
  EXPECT_EQ(main_board.rom.main, nullptr);
  // Without a main region every ROM read gives 0.
  EXPECT_EQ(board_read(0x4000), 0);
  EXPECT_EQ(board_read(0xFFFF), 0);
}

TEST_F(BoardBusTest, BankRegisterAndWindowReads) {
  struct Case {
    uint8_t written;
    uint8_t bank;
  };
  // The bank is the low two bits of the written byte, except that exactly 4 selects bank 4. So 5
  // gives 1 and 0x84 gives 0, although both have bit 2 set.
  const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 1}, {0xFF, 3}, {0x84, 0}, {0x7, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.written));
    board_write(0x3E00, c.written);
    EXPECT_EQ(main_board.rom_bank, c.bank);
    for (uint16_t address : {0x4000, 0x4ABC, 0x5FFF}) {
      // Banks 0 to 3 are 0x2000-byte slices starting at 0x10000, so bank 3 at 0x5FFF reads offset
      // 0x17FFF. Bank 4 maps the window straight onto the image at the CPU address.
      uint32_t offset = c.bank == 4 ? address : 0x10000 + c.bank * 0x2000 + (address - 0x4000);
      EXPECT_EQ(board_read(address), rom.main[offset]) << std::hex << address;
    }
  }
  board_write(0x3E00, 3);
  EXPECT_EQ(board_read(0x4000), rom.main[0x16000]);
  board_write(0x3E00, 4);
  EXPECT_EQ(board_read(0x4000), rom.main[0x4000]);
  for (uint16_t address : {0x6000, 0x8123, 0xFFFF}) EXPECT_EQ(board_read(address), rom.main[address]);
}

TEST_F(BoardBusTest, MemoryAreasReadBackWhatWasWritten) {
  struct Case {
    uint16_t address;
    uint8_t* cell;
  };
  BoardState& b = main_board;
  // The pairs are the first and last byte of each area, so an area boundary that is off by one
  // shows up, such as 0x1DFF in main RAM against 0x1E00 in sprite RAM.
  const Case cases[] = {
      {0x0000, &b.ram[0]},         {0x1DFF, &b.ram[0x1DFF]},       {0x1E00, &b.sprite_ram[0]},
      {0x1FFF, &b.sprite_ram[511]}, {0x2000, &b.text_vram[0]},     {0x27FF, &b.text_vram[0x7FF]},
      {0x2800, &b.bg_vram[0]},     {0x2FFF, &b.bg_vram[0x7FF]},
  };
  uint8_t value = 0x31;
  for (const Case& c : cases) {
    board_write(c.address, value);
    EXPECT_EQ(*c.cell, value) << std::hex << c.address;
    EXPECT_EQ(board_read(c.address), value) << std::hex << c.address;
    // Each case gets a new value, so a byte left by the case before it cannot satisfy the check.
    value += 0x17;
  }
}

TEST_F(BoardBusTest, WriteOnlyAndUnmappedAddressesReadZeroAndKeepState) {
  for (uint16_t address : {0x3800, 0x38FF, 0x3900, 0x39FF, 0x3A00, 0x3B08, 0x3B09, 0x3B0A, 0x3B0B,
                           0x3C00, 0x3D00, 0x3D07, 0x3E00, 0x3005, 0x37FF, 0x3B00, 0x3F00, 0x3FFF}) {
    board_write(uint16_t(address), 0x5D);
    EXPECT_EQ(board_read(uint16_t(address)), 0) << std::hex << address;
  }
  // Ports and ROM ignore writes.
  for (uint16_t address : {0x3000, 0x3004, 0x4000, 0x6000, 0xFFFF}) {
    uint8_t before = board_read(address);
    // The complement differs from the current byte in every bit, so a write that got through would
    // change the next read.
    board_write(address, uint8_t(~before));
    EXPECT_EQ(board_read(address), before) << std::hex << address;
  }
}

TEST_F(BoardBusTest, PaletteAndScrollRegisters) {
  board_write(0x3800, 0x12);
  board_write(0x38FF, 0x34);
  board_write(0x3900, 0x56);
  board_write(0x39FF, 0x78);
  EXPECT_EQ(main_board.palette_rg[0], 0x12);
  EXPECT_EQ(main_board.palette_rg[255], 0x34);
  EXPECT_EQ(main_board.palette_b[0], 0x56);
  EXPECT_EQ(main_board.palette_b[255], 0x78);
  board_write(0x3B08, 0xCD);
  board_write(0x3B09, 0x01);
  board_write(0x3B0A, 0xEF);
  board_write(0x3B0B, 0x02);
  EXPECT_EQ(main_board.bg_scroll_x, 0x01CD);
  EXPECT_EQ(main_board.bg_scroll_y, 0x02EF);
  // Each scroll register is written as two bytes, low byte at the lower address. Clearing the low
  // byte must leave the high one alone, so 0x01CD becomes 0x0100.
  board_write(0x3B08, 0x00);
  EXPECT_EQ(main_board.bg_scroll_x, 0x0100);
}

struct LatchCall {
  int line;
  int bit;
  uint8_t latch;
  bool operator==(const LatchCall&) const = default;
};
// The hook lambdas capture nothing, so they report through these namespace-scope vectors. The
// contents outlive a single test, which is why each user clears its vector first.
std::vector<LatchCall> latch_calls;
std::vector<uint8_t> sound_calls;

// The low address bits pick the line and bit 0 of the data is its new level. The latch goes 0x00,
// 0x01, 0x03, 0x02 over the three writes that change it, and the hook receives the value after the
// change.
TEST_F(BoardBusTest, ControlLatchCallsTheHookOnlyOnChange) {
  latch_calls.clear();
  main_board.on_control_latch = [](BoardState*, int line, int bit, uint8_t latch) {
    latch_calls.push_back({line, bit, latch});
  };
  board_write(0x3D00, 1);
  board_write(0x3D00, 1);     // no change
  board_write(0x3D01, 3);     // bit 0 of the byte counts
  board_write(0x3D07, 0xFE);  // bit 0 clear: no change
  board_write(0x3D00, 0);
  const std::vector<LatchCall> expected = {{0, 1, 0x01}, {1, 1, 0x03}, {0, 0, 0x02}};
  EXPECT_EQ(latch_calls, expected);
  EXPECT_EQ(main_board.control_latch, 0x02);
}

// Unlike the control latch, a repeated value counts and calls the hook again: the second 0x21 is a
// separate event. The check inside the hook shows that the latch already holds the new value when
// the hook runs.
TEST_F(BoardBusTest, SoundLatchCountsAndCallsTheHookAfterStoring) {
  sound_calls.clear();
  main_board.on_sound_latch = [](BoardState* b, uint8_t value) {
    EXPECT_EQ(b->sound_latch, value);
    sound_calls.push_back(value);
  };
  board_write(0x3A00, 0x21);
  board_write(0x3A00, 0x21);
  board_write(0x3A00, 0x9C);
  EXPECT_EQ(main_board.sound_latch_writes, 3u);
  EXPECT_EQ(main_board.sound_latch, 0x9C);
  EXPECT_EQ(sound_calls, (std::vector<uint8_t>{0x21, 0x21, 0x9C}));
}

// Fills sprite RAM directly, without going through the bus, so no access is recorded or counted.
// Byte 0 becomes 1, which lets a test tell a copied buffer from one still at its reset value of 0.
void fill_sprite_ram() {
  for (int k = 0; k < 0x200; k++) main_board.sprite_ram[k] = uint8_t(k * 7 + 1);
}

TEST_F(BoardBusTest, MameModeDmaCopies128SpritesOnWritesOnly) {
  fill_sprite_ram();
  // The cycle count is taken before the DMA because in this mode the copy must cost the CPU no
  // time.
  uint64_t cycles = m6809.cycles;
  EXPECT_EQ(board_read(0x3C00), 0);
  EXPECT_EQ(main_board.dma_count, 0u);
  EXPECT_EQ(main_board.sprite_buffer[0], 0);
  board_write(0x3C00, 0x00);
  EXPECT_EQ(main_board.dma_count, 1u);
  EXPECT_EQ(std::memcmp(main_board.sprite_buffer, main_board.sprite_ram, 0x200), 0);
  EXPECT_EQ(m6809.cycles, cycles);
}

TEST_F(BoardBusTest, BoardModeDmaHaltTable) {
  struct Case {
    uint64_t cycle;
    uint32_t halt;
  };
  const uint64_t frame = M6809_CYCLES_PER_FRAME;
  // Within a frame the halt is 194 cycles, plus the wait until cycle 23040 when the access falls
  // in 1536 to 23039. Cycle 12000 gives 23040 - 12000 + 194 = 11234, and 23039 gives 195. The last
  // two cases show that whole frames drop out of the cycle count first.
  const Case cases[] = {
      {0, 194},       {1535, 194},          {1536, 21698},        {23039, 195},
      {23040, 194},   {25151, 194},         {frame + 1536, 21698}, {5 * frame + 12000, 11234},
  };
  for (const Case& c : cases) EXPECT_EQ(board_dma_halt(c.cycle), c.halt) << c.cycle;
}

// A read or a write of 0x3C00 in board mode copies the first 96 sprites and
// halts the CPU at once by the table's amount.
TEST_F(BoardBusTest, BoardModeDmaCopies96SpritesAndHaltsTheCpu) {
  for (int is_write = 0; is_write < 2; is_write++) {
    SCOPED_TRACE(is_write);
    // Restarting in each pass sets the DMA count back to zero, so both the read and the write must
    // bring it to exactly 1.
    test_board_start(rom, ACCURACY_BOARD);
    fill_sprite_ram();
    // 96 sprites of 4 bytes end at byte 384. The marker in the remaining 128 bytes shows that the
    // copy stops there instead of running to the full 512.
    for (int k = 384; k < 512; k++) main_board.sprite_buffer[k] = 0xEE;
    m6809.cycles = 1536;
    BusTraceScope trace;
    if (is_write)
      board_write(0x3C00, 0x42);
    else
      EXPECT_EQ(board_read(0x3C00), 0);
    EXPECT_EQ(m6809.cycles, 1536u + 21698);
    EXPECT_EQ(main_board.dma_count, 1u);
    EXPECT_EQ(std::memcmp(main_board.sprite_buffer, main_board.sprite_ram, 384), 0);
    for (int k = 384; k < 512; k++) ASSERT_EQ(main_board.sprite_buffer[k], 0xEE) << k;
    // The observer sees the access at its own cycle, before the halt.
    ASSERT_EQ(bus_trace.size(), 1u);
    EXPECT_EQ(bus_trace[0], (BusAccess{1536, 0x3C00, uint8_t(is_write ? 0x42 : 0), is_write}));
  }
}

// With both the clock and the halt hook null, board mode must still store video and palette writes
// and carry out the DMA; only the timing part has nothing to call.
TEST_F(BoardBusTest, BoardModeWritesWithoutClockStillLand) {
  main_board.accuracy = ACCURACY_BOARD;
  main_board.now = nullptr;
  main_board.dma_halt = nullptr;
  board_write(0x2000, 0x44);
  board_write(0x3805, 0x66);
  board_write(0x3C00, 0);
  EXPECT_EQ(main_board.text_vram[0], 0x44);
  EXPECT_EQ(main_board.palette_rg[5], 0x66);
  EXPECT_EQ(main_board.dma_count, 1u);
}

// The translated code's plain pages stand for the bus: a read page holds what
// board_read gives at every address of the page, in each mode and bank (the
// bank register keeps the window's pages current), and a write page only where
// a store is all board_write does. An observer or the plain paths leave them
// all null, so every access takes the bus.
TEST_F(BoardBusTest, PlainPagesMatchTheBus) {
  for (int32_t accuracy : {ACCURACY_MAME, ACCURACY_BOARD}) {
    main_board.accuracy = accuracy;
    // Accuracy was assigned directly, so the page tables have to be rebuilt by hand before they
    // reflect the new mode.
    board_bus_refresh();
    // Bank 7 only comes from a damaged state: the window reads 0 through the bus.
    for (uint8_t bank : {0, 1, 2, 3, 4, 7}) {
      board_write(0x3E00, bank);
      // Writing 7 to the register would select bank 3, so the bad bank is put straight into the
      // state, followed by a refresh to rebuild the window's pages.
      if (bank == 7) {
        main_board.rom_bank = bank;
        board_bus_refresh();
      }
      for (uint32_t address = 0; address < 0x10000; address++) {
        const uint8_t* page = board_read_pages[address >> BOARD_PAGE_SHIFT];
        // Pages exist for RAM and video below 0x3000, for fixed ROM from 0x6000, and for the
        // window while its bank is valid. The range 0x3000 to 0x3FFF has none.
        ASSERT_EQ(page != nullptr, address < 0x3000 || address >= 0x6000 || (address >= 0x4000 && bank != 7)) << std::hex << address;
        const uint8_t plain = page ? page[address & BOARD_PAGE_MASK] : 0;
        // Addresses without a page are not read through the bus here, because a read of 0x3C00 in
        // board mode would start a DMA and halt the CPU.
        ASSERT_EQ(plain, page ? board_read(uint16_t(address)) : 0) << std::hex << address;
      }
    }
    for (uint32_t k = 0; k < BOARD_PAGE_COUNT; k++) {
      const uint32_t address = k << BOARD_PAGE_SHIFT;
      // Main and sprite RAM take plain stores in both modes, but the video RAM at 0x2000 to 0x2FFF
      // does so only in MAME mode. ROM has read pages and no write pages.
      const bool plain = address < 0x2000 || (address < 0x3000 && accuracy == ACCURACY_MAME);
      ASSERT_EQ(board_write_pages[k] != nullptr, plain) << std::hex << address;
      // Where a write page exists it is the same memory as the read page, so a plain store is seen
      // by the next plain load.
      EXPECT_EQ(board_write_pages[k], plain ? board_read_pages[k] : nullptr) << std::hex << address;
    }
    EXPECT_EQ(board_palette_plain, accuracy == ACCURACY_MAME ? main_board.palette_rg : nullptr);
  }
  // Pass 0 ends the trace and turns the fast paths off; pass 1 keeps the observer attached with
  // the fast paths on. Either condition alone must empty the tables.
  for (int observed : {0, 1}) {
    bus_trace_begin();
    if (!observed) {
      bus_trace_end();
      board_fast_paths = 0;
    }
    board_bus_refresh();
    // A bank write updates the window's pages, so it is made here to show that it does not bring
    // them back.
    board_write(0x3E00, 2);
    for (uint32_t k = 0; k < BOARD_PAGE_COUNT; k++)
      ASSERT_TRUE(!board_read_pages[k] && !board_write_pages[k]) << observed << " " << k;
    EXPECT_EQ(board_palette_plain, nullptr);
    bus_trace_end();
    // This flag is global, so it is restored for the next pass and for later tests.
    board_fast_paths = 1;
  }
}

// Pins field offsets so that an inserted, resized or reordered field fails here. For example,
// text_vram at 0x2200 and palette_rg at 0x3200 leave exactly 0x1000 bytes for the two 0x800-byte
// video areas. The section's size must equal the offset of rom, so a field added before rom
// changes the section.
TEST(BoardLayout, SavedSectionEndsBeforeThePointers) {
  EXPECT_EQ(offsetof(BoardState, sprite_ram), 0x1E00u);
  EXPECT_EQ(offsetof(BoardState, text_vram), 0x2200u);
  EXPECT_EQ(offsetof(BoardState, palette_rg), 0x3200u);
  EXPECT_EQ(offsetof(BoardState, bg_scroll_x), 0x3400u);
  EXPECT_EQ(offsetof(BoardState, sound_latch_writes), 0x3408u);
  EXPECT_EQ(offsetof(BoardState, system), 0x3414u);
  EXPECT_EQ(offsetof(BoardState, rom), BOARD_SECTION_SIZE);
}

}  // namespace

}  // namespace tests::board_bus_test
