// The power-on reset runs natively from the reset vector on an in-memory ROM
// image that holds the assembled code image of the listings.
#include <gtest/gtest.h>


#include "board/board.h"
#include "board/m6809.h"
#include "tests/support/bus_trace.h"
#include "tests/support/cpu_harness.h"
#include "tests/support/rom_image.h"
#include "tests/translator/code_image.h"

namespace tests::power_on_reset_test {

namespace {

// Places the translator's code image in a ROM image.
bool load_code_image(TestRomImage* rom) {
  return code_image_read(VF_BINARY_DIR "/generated/main_code.txt",
                         [&](int bank, uint16_t address, uint8_t value) { rom->main_at(address, bank) = value; });
}

// Where the run entered the boot tests: the tests stop there, in place of test_ram_at_boot.
uint16_t boot_entered_at;
uint16_t stop_at_boot_tests(uint16_t pc) {
  boot_entered_at = pc;
  m6809_stop();
}

struct PowerOnReset : ::testing::Test {
  TestRomImage rom;
  void SetUp() override { ASSERT_TRUE(load_code_image(&rom)); }
  void stop_before_boot_tests() {
    boot_entered_at = 0;
    test_add_routine(3, 0x553A, stop_at_boot_tests);
  }

  // Starts the board, marks what the routine must leave alone or overwrite, and runs from the reset vector.
  int start_and_run(int32_t accuracy) {
    test_board_start(rom, accuracy);
    stop_before_boot_tests();
    for (int i = 384; i < 512; ++i) main_board.sprite_ram[i] = 0x5A;
    for (int a = 0xD4; a <= 0xD9; ++a) main_board.ram[a] = 0xEE;
    main_board.bg_scroll_x = 0x1234;
    main_board.bg_scroll_y = 0x5678;
    return m6809_run(~0ULL);
  }
};

TEST_F(PowerOnReset, ResetVectorNamesIt) {
  EXPECT_EQ(rom.main_at(0xFFFE), 0x60);
  EXPECT_EQ(rom.main_at(0xFFFF), 0x00);
}

TEST_F(PowerOnReset, PreparesTheBoardAndEndsAtTheBootTests) {
  BusTraceScope trace;
  ASSERT_EQ(start_and_run(ACCURACY_MAME), 0);
  EXPECT_EQ(boot_entered_at, 0x553A);

  // The first SYNC waits for the first frame boundary; the masked IRQ then ends
  // every later SYNC at once. The layers' clearing runs into the second frame.
  ASSERT_EQ(test_events.size(), 2u);
  EXPECT_EQ(test_events[0].kind, TEST_FRAME);
  EXPECT_EQ(test_events[0].frame, 0u);
  EXPECT_EQ(test_events[0].cycle, M6809_VBLANK_CYCLE);
  EXPECT_EQ(test_events[1].kind, TEST_FRAME);
  EXPECT_EQ(test_events[1].frame, 1u);
  const uint64_t before_wait = 4 + 3 + 3 + 4 + 3 + 96 * (8 + 8 + 5 + 3) + 2;
  const uint64_t wait = (M6809_VBLANK_CYCLE - before_wait) + 1 + 5 + 6 + 2 + 3 + 99 * (3 + 5 + 6 + 2 + 3);
  const uint64_t rest = 23 + 15 + 11 + 1024 * 19 + 11 + 1024 * 19 + 37 + 7 + 4 + 4;
  EXPECT_EQ(m6809.cycles, before_wait + wait + rest);

  // The dispatcher reads the reset vector through the bus, counting no cycles.
  // Then sprites 0-95 hidden, high byte of each word first; 96-127 untouched.
  ASSERT_GE(bus_trace.size(), 4u);
  EXPECT_EQ(bus_trace[0], bus_read(4, 0xFFFE, 0x60));
  EXPECT_EQ(bus_trace[1], bus_read(4, 0xFFFF, 0x00));
  EXPECT_EQ(bus_trace[2], bus_write(4 + 13 + 7, 0x1E00, 0xF8));
  EXPECT_EQ(bus_trace[3], bus_write(4 + 13 + 8, 0x1E01, 0xF8));
  for (int i = 0; i < 384; ++i) ASSERT_EQ(main_board.sprite_ram[i], 0xF8) << i;
  for (int i = 384; i < 512; ++i) ASSERT_EQ(main_board.sprite_ram[i], 0x5A) << i;

  // 100 reads of the sprite copy's address, none of them starting a copy in this mode.
  int dma_reads = 0;
  for (const BusAccess& a : bus_trace) dma_reads += a.address == 0x3C00 && !a.is_write;
  EXPECT_EQ(dma_reads, 100);
  EXPECT_EQ(main_board.dma_count, 0u);

  // Both layers cleared.
  for (int i = 0; i < 0x400; ++i) {
    ASSERT_EQ(main_board.text_vram[i], 0x20) << i;
    ASSERT_EQ(main_board.text_vram[0x400 + i], 0x08) << i;
    ASSERT_EQ(main_board.bg_vram[i], 0x00) << i;
    ASSERT_EQ(main_board.bg_vram[0x400 + i], 0x00) << i;
  }
  // Picture upright, sound CPU held, scroll 0, bank 3 while bank_shadow is 0.
  EXPECT_EQ(main_board.control_latch & 1, 1);
  EXPECT_EQ(main_board.control_latch & 2, 0);
  EXPECT_EQ(main_board.bg_scroll_x, 0);
  EXPECT_EQ(main_board.bg_scroll_y, 0);
  EXPECT_EQ(main_board.rom_bank, 3);
  for (int a = 0xD4; a <= 0xD7; ++a) EXPECT_EQ(main_board.ram[a], 0) << a;
  EXPECT_EQ(main_board.ram[0xD8], 0xEE);
  EXPECT_EQ(main_board.ram[0xD9], 0);

  // Registers as the routine leaves them.
  EXPECT_EQ(m6809.a, 0u);
  EXPECT_EQ(m6809.b, 3u);
  EXPECT_EQ(m6809.dp, 0u);
  EXPECT_EQ(m6809.x, 0x2400u);
  EXPECT_EQ(m6809.y, 0x607Du);
  EXPECT_EQ(m6809.f, 1u);
  EXPECT_EQ(m6809.i, 1u);
}

TEST_F(PowerOnReset, BoardModeCopiesSpritesOnEveryWaitRead) {
  ASSERT_EQ(start_and_run(ACCURACY_BOARD), 0);
  EXPECT_EQ(boot_entered_at, 0x553A);
  EXPECT_EQ(main_board.dma_count, 100u);
  // The halts spread the wait over more frames than in the other mode.
  int frames = 0;
  for (const TestEvent& e : test_events) frames += e.kind == TEST_FRAME;
  EXPECT_GT(frames, 2);
  for (int i = 0; i < 384; ++i) ASSERT_EQ(main_board.sprite_buffer[i], 0xF8) << i;
}

TEST_F(PowerOnReset, PendingInterruptMeansNoWait) {
  // A restart whose state has the IRQ pending: no SYNC waits for a boundary.
  test_board_start(rom, ACCURACY_MAME);
  stop_before_boot_tests();
  M6809Snapshot s;
  m6809_state_save(&s);
  s.irq_pending = 1;
  m6809_state_load(&s);
  m6809.i = 1;
  m6809.f = 1;
  m6809_restart_at(0x6000);
  ASSERT_EQ(m6809_run(~0ULL), 0);
  EXPECT_EQ(test_events.front().kind, TEST_FRAME);  // only the clearing reaches the first boundary
  EXPECT_GT(test_events.front().cycle, 4 + 13 + 2304 + 2 + 100 * 19);
  EXPECT_EQ(boot_entered_at, 0x553A);
}

}  // namespace

}  // namespace tests::power_on_reset_test
