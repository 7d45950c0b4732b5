// The boot of bank 3 on the fixture's program ROM: the RAM and text-layer
// tests, the ROM checksums with the bank checks run from RAM at 0x1A00, and the
// way back to the start-up; failures show their messages and stop for good.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "board/romset.h"
#include "tests/support/bus_trace.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_folder.h"
#include "tests/translated/bank3_fixture.h"

namespace tests::boot_test {

namespace {

constexpr uint16_t TEST_RAM_AT_BOOT = 0x553A, INITIALISE_SYSTEM = 0x607D;

bool start_up_reached;
uint16_t stop_at_start_up(uint16_t) {
  start_up_reached = true;
  m6809_stop();
}

// A byte that does not keep one pattern: the fill's next write changes it.
uint16_t bad_address;
uint8_t bad_pattern;
void corrupt_after_fill(uint64_t, uint16_t address, uint8_t value, int is_write) {
  if (!is_write || address != bad_address + 1 || value != bad_pattern) return;
  if (bad_address < 0x1E00) main_board.ram[bad_address] ^= 0x10;
  else if (bad_address < 0x2000) main_board.sprite_ram[bad_address - 0x1E00] ^= 0x10;
  else main_board.text_vram[bad_address - 0x2000] ^= 0x10;
}

// The cycles of the first few accesses to chosen addresses (the whole boot's
// trace would be millions of accesses).
struct Watched {
  uint16_t address;
  int is_write;
  std::vector<uint64_t> cycles;
};
std::vector<Watched> watched;
void watch_accesses(uint64_t cycle, uint16_t address, uint8_t, int is_write) {
  for (Watched& w : watched)
    if (w.address == address && w.is_write == is_write && w.cycles.size() < 4) w.cycles.push_back(cycle);
}

// Asks for a safe point in a late frame, to see where a stopped program loops.
void safe_point_at_frame_300(uint64_t frame) {
  if (frame == 300) m6809_request_safe_point(test_safe_point);
}

struct Boot : ::testing::Test {
  TestRomImage rom;
  void SetUp() override { ASSERT_TRUE(bank3_fixture_rom(&rom)); }
  void TearDown() override { board_bus_observer = nullptr; }

  // Starts the board with the start-up replaced by a stop.
  void start() {
    bank3_start(rom);
    start_up_reached = false;
    test_add_routine(-1, INITIALISE_SYSTEM, stop_at_start_up);
  }
  // Enters the boot as power_on_reset does (bank 3, way back in Y, IRQ masked).
  TestRunResult run_boot(uint64_t frames) {
    m6809.y = INITIALISE_SYSTEM;
    return test_run_from(TEST_RAM_AT_BOOT, frames);
  }
  // The PC of the loop the program ended in.
  uint16_t looping_at() const {
    for (const TestEvent& e : test_events)
      if (e.kind == TEST_SAFE_POINT) return e.pc;
    return 0;
  }
};

TEST_F(Boot, FromTheResetVectorToTheStartUp) {
  start();
  ASSERT_EQ(m6809_run(1000), 0);
  ASSERT_TRUE(start_up_reached) << (test_events.empty() ? "" : test_events.back().message);
  int frames = 0;
  for (const TestEvent& e : test_events) {
    EXPECT_NE(e.kind, TEST_IRQ);
    frames += e.kind == TEST_FRAME;
  }
  // Some 305 frames of boot after the power-on reset's two.
  EXPECT_GE(frames, 300);
  EXPECT_LE(frames, 312);
  EXPECT_GT(m6809.cycles, 7600000u);
  EXPECT_LT(m6809.cycles, 7900000u);
  EXPECT_EQ(m6809.s, 0x2000u);
  EXPECT_EQ(main_board.rom_bank, 3);
  // The last pattern stays where nothing else wrote (bank_shadow too); the
  // routine's copy at 0x1A00.
  for (uint16_t a : {0x0100, 0x00D9, 0x0500, 0x1000, 0x19FF, 0x1A4E, 0x1DFF}) EXPECT_EQ(main_board.ram[a], 0xFF) << a;
  for (uint32_t k = 0; k < ram_check_count; k++)
    ASSERT_EQ(main_board.ram[ram_check_table[k].address], ram_check_table[k].expected) << k;
  EXPECT_EQ(text_at(10, 4, 6), "RAM OK");
  EXPECT_EQ(text_at(12, 4, 9), "ROM CHECK");
  EXPECT_EQ(text_at(14, 4, 6), "ROM OK");
  // The score line drawn from RAM that still holds the last pattern: every
  // nibble 0xF, shown as that code; two_player_game's bit 0 is set too.
  EXPECT_EQ(text_at(3, 0, 32), " FFFFFFFF   FFFFFFFF FFFFFFFF   ");
}

TEST_F(Boot, CostsOfTheTestLoops) {
  // One pattern over RAM 13 + 19 cycles a byte and 13 a pattern; the text
  // layer the same over a quarter; the fixed ROM 29 cycles a byte; a bank 28.
  watched = {{0x0000, 1, {}}, {0x2000, 1, {}}, {0x6000, 0, {}}, {0x6001, 0, {}}, {0x4000, 0, {}}, {0x4001, 0, {}}};
  start();
  board_bus_observer = watch_accesses;
  run_boot(400);
  board_bus_observer = nullptr;
  ASSERT_TRUE(start_up_reached);
  EXPECT_EQ(watched[0].cycles[1] - watched[0].cycles[0], 262157u);
  EXPECT_EQ(watched[1].cycles[1] - watched[1].cycles[0], 65549u);
  EXPECT_EQ(watched[3].cycles[0] - watched[2].cycles[0], 29u);
  EXPECT_EQ(watched[5].cycles[0] - watched[4].cycles[0], 28u);
}

struct Failure {
  const char* what;
  uint16_t address;
  uint8_t pattern;
  const char* message;
  int row;
  uint16_t loop;
};

TEST_F(Boot, RamAndTextLayerFailuresShowTheAddress) {
  const Failure cases[] = {
      {"main RAM", 0x1234, 0x44, "RAM ERROR 1234", 10, 0x55A7},
      {"sprite RAM", 0x1F00, 0xFF, "RAM ERROR 1F00", 10, 0x55A7},
      {"text layer", 0x2100, 0x77, "TEXT RAM ERROR 2100", 10, 0x55C4},
  };
  for (const Failure& f : cases) {
    start();
    main_board.control_latch = 0;  // flipped: the failure sets the picture upright
    bad_address = f.address;
    bad_pattern = f.pattern;
    board_bus_observer = corrupt_after_fill;
    test_on_frame = safe_point_at_frame_300;
    const TestRunResult r = run_boot(310);
    board_bus_observer = nullptr;
    EXPECT_EQ(r.result, 0) << f.what;
    EXPECT_FALSE(start_up_reached) << f.what;
    EXPECT_EQ(looping_at(), f.loop) << f.what;
    EXPECT_EQ(main_board.control_latch & 1, 1) << f.what;
    const int n = static_cast<int>(std::strlen(f.message));
    EXPECT_EQ(text_at(f.row, 4, n + 1), std::string(f.message) + " ") << f.what;
    for (int k = n - 4; k < n; k++) EXPECT_EQ(attribute_at(f.row, 4 + k), 4) << f.what;
    EXPECT_EQ(text_at(12, 4, 9), "         ") << f.what;  // no ROM check begun
  }
}

TEST_F(Boot, FixedRomChecksumFailureStopsBeforeTheCopy) {
  rom.main_at(0x9000) ^= 0x01;  // in 0x8000-0xBFFF, where nothing runs
  start();
  test_on_frame = safe_point_at_frame_300;
  const TestRunResult r = run_boot(310);
  EXPECT_EQ(r.result, 0);
  EXPECT_FALSE(start_up_reached);
  EXPECT_EQ(looping_at(), 0x5658);
  EXPECT_EQ(text_at(12, 4, 9), "ROM CHECK");
  EXPECT_EQ(text_at(14, 4, 9), "ROM ERROR");
  EXPECT_EQ(main_board.ram[0x1A00], 0xFF);  // nothing copied
}

TEST_F(Boot, BankChecksumFailureStopsInRam) {
  rom.main_at(0x5000, 1) ^= 0x01;
  start();
  test_on_frame = safe_point_at_frame_300;
  BusTraceScope trace;
  const TestRunResult r = run_boot(310);
  EXPECT_EQ(r.result, 0);
  EXPECT_FALSE(start_up_reached);
  EXPECT_EQ(looping_at(), 0x1A4C);
  EXPECT_EQ(text_at(14, 4, 9), "ROM ERROR");
  EXPECT_EQ(main_board.rom_bank, 3);
  // Banks 4, 3, 2 and 1 in turn, bank 3 back after each; bank 0 never summed.
  std::vector<uint8_t> banks;
  for (const BusAccess& a : bus_trace)
    if (a.is_write && a.address == 0x3E00) banks.push_back(a.value);
  EXPECT_EQ(banks, (std::vector<uint8_t>{4, 3, 3, 3, 2, 3, 1, 3}));
}

TEST_F(Boot, ChecksumTableOfBank3IsNotSummed) {
  // The bank-3 sum stops at 0x5FEF: another expected value fails only through the compare.
  rom.main_at(0x5FF3, 3) ^= 0x01;  // the low byte of bank 3's own word
  start();
  test_on_frame = safe_point_at_frame_300;
  run_boot(310);
  EXPECT_EQ(looping_at(), 0x1A4C);
  rom.main_at(0x5FF3, 3) ^= 0x01;
  rom.main_at(0x5FFF, 3) ^= 0x01;  // the last byte of the table: fixed ROM 0xC000-0xFFFF's word
  start();
  test_on_frame = safe_point_at_frame_300;
  run_boot(310);
  EXPECT_EQ(looping_at(), 0x5658);
}

TEST_F(Boot, RamCheckRefusesAChangedRoutine) {
  rom.main_at(0x560C + 10, 3) ^= 0x01;  // the image's copy at 0x1A0A then differs
  start();
  const TestRunResult r = run_boot(310);
  EXPECT_EQ(r.result, -1);
  ASSERT_FALSE(test_events.empty());
  EXPECT_EQ(test_events.back().kind, TEST_FAULT);
  EXPECT_EQ(test_events.back().pc, 0x1A00);
  EXPECT_EQ(test_events.back().message, "code in RAM that is not what the translation was made from");
}

TEST_F(Boot, TheWrittenFixtureSetPassesTheBoot) {
  // The fixture writer's own files, with their CRC patches, read back by the
  // loader: the boot's checks pass on them as they are.
  SKIP_WITHOUT_TOOL(host_tool("make-fixture-romset").c_str());
  const TempFolder dir("vf_boot");
  const int status =
      spawn_wait({host_tool("make-fixture-romset"), dir.file("set"), VF_BINARY_DIR "/generated/main_code.txt"});
  auto image = std::make_unique<RomSetImage>();
  romset_clear(image.get());
  const int files = romset_load_path(image.get(), dir.file("set").c_str());
  ASSERT_EQ(status, 0);
  ASSERT_EQ(files, ROM_FILE_COUNT);
  std::memcpy(rom.main.data(), image->main, TEST_MAIN_SIZE);
  start();
  ASSERT_EQ(m6809_run(1000), 0);
  EXPECT_TRUE(start_up_reached);
  EXPECT_EQ(text_at(14, 4, 6), "ROM OK");
}

}  // namespace

}  // namespace tests::boot_test
