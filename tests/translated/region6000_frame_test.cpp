// The frame interrupt handler with its frame-phase tasks, the palette uploads,
// the map screen and the background page drawing of region 0x6000, run as
// translated on the fixture ROM set's tables.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/support/bus_trace.h"
#include "tests/translated/region6000_support.h"

namespace tests::region6000_frame_test {

namespace {

constexpr uint16_t RUN_COMMAND_LOOP = 0x617F;
constexpr uint16_t GAME_MODE_HANDLERS = 0x65BC;
constexpr uint16_t FRAME_PHASE_BANKS = 0x660D;
constexpr uint16_t FRAME_PHASE_TASKS = 0x6611;

class Region6000 : public Region6000Fixture {
 protected:
  // Watches the interrupt's callees, with the handler of game mode `mode`.
  void watch_interrupt_callees(uint16_t mode);
};

void Region6000::watch_interrupt_callees(uint16_t mode) {
  watch_routine(0x6755, "write_video_registers");
  watch_routine(0x6772, "read_input_ports");
  watch_routine(0x7788, "send_sound_command");
  watch_routine(0x67B3, "service_coins");
  for (uint16_t k = 0; k < 4; k++) {
    const uint16_t task = rom16(uint16_t(FRAME_PHASE_TASKS + 2 * k));
    watch_routine(task, "phase task " + std::to_string(task));
  }
  watch_routine(rom16(uint16_t(GAME_MODE_HANDLERS + 2 * mode)), "mode handler");
}

// Four interrupts from frame_counter 0xFFFE: the phases go 3, 0, 1, 2 across
// the wrap, the service runs in its order, and the interrupted loop gets its
// own bank back from bank_shadow.
TEST_F(Region6000, FrameInterruptServesTheFrameInOrderAndRestoresTheBank) {
  test_board_start(*rom);
  watch_interrupt_callees(0);
  for (uint16_t a = ram::command_queue; a < ram::command_queue_end; a += 2) set_ram16(a, 0xFFFF);
  set_ram16(ram::command_queue_read_ptr, ram::command_queue);
  set_ram16(ram::frame_counter, 0xFFFE);
  set_ram8(ram::game_mode, 0);  // the start-up mode: its handler needs no set-up of the game's RAM
  set_ram8(ram::bank_shadow, 2);
  main_board.rom_bank = 2;
  main_board.dsw1 = 0x7F;
  m6809.i = 0;
  m6809.s = 0x02A0;
  TestRunResult run;
  {
    BusTraceScope trace;
    run = test_run_from(RUN_COMMAND_LOOP, 5);
  }
  ASSERT_EQ(run.result, 0) << (test_events.empty() ? "" : test_events.back().message) << " at " << std::hex
                           << (test_events.empty() ? 0 : test_events.back().pc);

  std::vector<std::string> want_what;
  std::vector<uint8_t> want_bank;
  for (int frame = 0; frame < 4; frame++) {
    const int phase = (frame + 3) & 3;
    const uint8_t bank = rom8(uint16_t(FRAME_PHASE_BANKS + phase));
    want_what.push_back("phase task " + std::to_string(rom16(uint16_t(FRAME_PHASE_TASKS + 2 * phase))));
    for (const char* what : {"write_video_registers", "read_input_ports", "send_sound_command", "service_coins"})
      want_what.push_back(what);
    want_what.push_back("mode handler");
    for (int i = 0; i < 5; i++) want_bank.push_back(bank);
    want_bank.push_back(3);
  }
  ASSERT_GE(watched_calls.size(), want_what.size());
  watched_calls.resize(want_what.size());
  for (size_t i = 0; i < want_what.size(); i++) {
    EXPECT_EQ(watched_calls[i].what, want_what[i]) << "call " << i;
    EXPECT_EQ(watched_calls[i].bank, want_bank[i]) << "call " << i;
  }
  EXPECT_EQ(main_board.rom_bank, 2);
  EXPECT_EQ(ram16(ram::frame_counter), 0x0002);
  EXPECT_EQ(m6809.s, 0x02A0u);
  EXPECT_EQ(m6809.i, 0u);
  EXPECT_EQ(ram8(ram::dip_switches_1), 0x80);  // read and decoded every frame
  EXPECT_EQ(ram8(ram::dip_flip), 1);

  // The handler's first access, right after the vector is read, starts the sprite copy.
  int copies = 0;
  for (size_t i = 0; i + 1 < bus_trace.size(); i++)
    if (!bus_trace[i].is_write && bus_trace[i].address == 0xFFF9) {
      EXPECT_EQ(bus_trace[i + 1].address, ram::sprite_dma);
      EXPECT_TRUE(bus_trace[i + 1].is_write);
      copies++;
    }
  EXPECT_EQ(copies, 4);
}

// An RTI that pulls a CC without E ends the run with its fault.
TEST_F(Region6000, FrameInterruptFaultsOnAFrameWithoutE) {
  test_board_start(*rom);
  test_push_word(TEST_SENTINEL_PC);
  set_ram8(uint16_t(m6809.s - 1), 0x10);  // CC with I set and E clear, alone on S
  m6809.s -= 1;
  const TestRunResult run = test_run_from(0x65C4, 2);
  EXPECT_EQ(run.result, -1);
  ASSERT_FALSE(test_events.empty());
  EXPECT_EQ(test_events.back().kind, TEST_FAULT);
  EXPECT_EQ(test_events.back().pc, 0x65FA);
}

struct UploadCase {
  const char* name;
  uint16_t entry, copy;
  uint8_t first_entry;
  uint8_t dirty_address, dirty, dirty_after;
};

void PrintTo(const UploadCase& c, std::ostream* out) { *out << c.name; }

class PaletteUpload : public Region6000, public ::testing::WithParamInterface<UploadCase> {};

// Exactly 128 palette writes, four entries' blue bytes then their red/green
// bytes, and S comes back.
TEST_P(PaletteUpload, WritesTheCopyFourEntriesAtATime) {
  const UploadCase& c = GetParam();
  test_board_start(*rom);
  for (uint16_t i = 0; i < 128; i++) set_ram8(uint16_t(c.copy + i), uint8_t(i * 7 + 3));
  set_ram8(c.dirty_address, c.dirty);
  {
    BusTraceScope trace;
    ASSERT_TRUE(test_run_to_sentinel(c.entry).sentinel);
  }
  std::vector<std::pair<uint16_t, uint8_t>> got, want;
  for (const BusAccess& b : bus_trace)
    if (b.is_write && b.address >= 0x3800 && b.address < 0x3A00) got.push_back({b.address, b.value});
  for (uint16_t e = 0; e < 64; e += 4) {
    for (uint16_t k = 0; k < 4; k++)
      want.push_back({uint16_t(ram::palette_blue + c.first_entry + e + k), ram8(uint16_t(c.copy + 64 + e + k))});
    for (uint16_t k = 0; k < 4; k++)
      want.push_back({uint16_t(ram::palette_rg + c.first_entry + e + k), ram8(uint16_t(c.copy + e + k))});
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(m6809.s, TEST_STACK);
  EXPECT_EQ(ram8(ram::scratch_e0), 0);
  EXPECT_EQ(ram8(c.dirty_address), c.dirty_after);
}

INSTANTIATE_TEST_SUITE_P(
    Tasks, PaletteUpload,
    ::testing::Values(UploadCase{"background", 0x6619, ram::bg_palette_copy, 0x00, ram::bg_palette_dirty, 0, 0},
                      UploadCase{"sprites", 0x6693, ram::sprite_palette_copy, 0x40, ram::sprite_palette_dirty,
                                 0x65, 0},
                      UploadCase{"text_high", 0x6716, ram::text_palette_copy, 0xC0, ram::bg_palette_dirty, 0, 0},
                      UploadCase{"text_low", 0x671C, ram::text_palette_copy, 0x80, ram::bg_palette_dirty, 0, 0}),
    [](const ::testing::TestParamInfo<UploadCase>& p) { return std::string(p.param.name); });

// bg_palette_dirty = n loads set n - 1 of the selected bank into the copy,
// clears the request and writes no palette RAM.
TEST_F(Region6000, BackgroundRequestLoadsItsSetFromTheSelectedBank) {
  for (uint8_t n : {uint8_t{1}, uint8_t{64}}) {
    SCOPED_TRACE(n);
    for (uint16_t i = 0; i < 128; i++) rom->main_at(uint16_t(0x4000 + 128 * (n - 1) + i), 2) = uint8_t(n + 3 * i);
    test_board_start(*rom);
    main_board.rom_bank = 2;
    set_ram8(ram::bg_palette_dirty, n);
    {
      BusTraceScope trace;
      ASSERT_TRUE(test_run_to_sentinel(0x6619).sentinel);
    }
    for (uint16_t i = 0; i < 128; i++)
      ASSERT_EQ(ram8(uint16_t(ram::bg_palette_copy + i)), uint8_t(n + 3 * i)) << "byte " << i;
    EXPECT_EQ(ram8(ram::bg_palette_dirty), 0);
    for (const BusAccess& b : bus_trace) EXPECT_FALSE(b.is_write && b.address >= 0x3800 && b.address < 0x3A00);
    EXPECT_EQ(m6809.s, TEST_STACK);
  }
}

// 0xC5 loads group 0 from record 5, then (0x8A) from record 10, then (0x14)
// uploads and clears.
TEST_F(Region6000, SpriteRequestLoadsGroupsAndShiftsOn) {
  for (uint16_t s : {uint16_t{5}, uint16_t{10}})
    for (uint16_t i = 0; i < 32; i++) rom->main_at(uint16_t(0x4100 + 32 * s + i), 4) = uint8_t(0x40 * (s == 10) + i);
  test_board_start(*rom);
  main_board.rom_bank = 4;
  set_ram8(ram::sprite_palette_dirty, 0xC5);
  auto group_holds = [&](uint16_t record) {
    for (uint16_t i = 0; i < 16; i++) {
      if (ram8(uint16_t(ram::sprite_palette_copy + i)) != rom8(uint16_t(0x4100 + 32 * record + i), 4)) return false;
      if (ram8(uint16_t(ram::sprite_palette_copy + 64 + i)) != rom8(uint16_t(0x4110 + 32 * record + i), 4))
        return false;
    }
    return true;
  };
  ASSERT_TRUE(test_run_to_sentinel(0x6693).sentinel);
  EXPECT_TRUE(group_holds(5));
  EXPECT_EQ(ram8(ram::sprite_palette_dirty), 0x8A);
  ASSERT_TRUE(test_run_to_sentinel(0x6693).sentinel);
  EXPECT_TRUE(group_holds(10));
  EXPECT_EQ(ram8(ram::sprite_palette_dirty), 0x14);
  {
    BusTraceScope trace;
    ASSERT_TRUE(test_run_to_sentinel(0x6693).sentinel);
  }
  int writes = 0;
  for (const BusAccess& b : bus_trace) writes += b.is_write && b.address >= 0x3800 && b.address < 0x3A00;
  EXPECT_EQ(writes, 128);
  EXPECT_EQ(ram8(ram::sprite_palette_dirty), 0);
  EXPECT_EQ(m6809.s, TEST_STACK);
}

// The map screen from its set-up to its end, one state a frame as the flow
// steps run it: for areas 0-3 the set-up places the marker, for 4-6 the later
// state does, and its INC then lands on sprite RAM 0x1E09.
TEST_F(Region6000, MapScreenRunsItsStatesToTheEnd) {
  for (uint8_t area : {uint8_t{2}, uint8_t{5}}) {
    SCOPED_TRACE(int(area));
    test_board_start(*rom);
    clear_watches();
    watch_routine(0x68DF, "hide_all_sprites");
    set_ram16(ram::command_queue_write_ptr, 0x0130);
    set_ram16(ram::scroll_x, 0x1234);
    set_ram16(ram::scroll_y, 0x0567);
    set_ram8(ram::area, area);
    set_ram8(ram::checkpoint_reached, 1);
    const uint16_t positions = rom16(uint16_t(0x6481 + 2));
    const uint8_t marker_y = rom8(uint16_t(positions + 2 * area)), marker_x = rom8(uint16_t(positions + 2 * area + 1));
    int frames = 0;
    bool marker_checked = false;
    uint8_t late_marker_state_byte = 0;
    while (!ram8(ram::map_screen_done) && frames < 400) {
      set_ram16(ram::frame_counter, uint16_t(frames));
      m6809.x = ram::map_screen_object + 16;
      const uint8_t state = ram8(ram::map_screen_object + 3);
      ASSERT_TRUE(test_run_to_sentinel(0x6396).sentinel) << "frame " << frames;
      frames++;
      if (state == 3) late_marker_state_byte = ram8(0x1E09);
      if (frames == 1) {
        EXPECT_EQ(ram16(ram::map_screen_object + 22), 0x1234);  // saved scroll words
        EXPECT_EQ(ram16(ram::map_screen_object + 24), 0x0567);
        EXPECT_EQ(ram16(ram::scroll_y), 0x0100);
        for (uint16_t k = 0; k < 64; k++) {
          ASSERT_EQ(ram8(uint16_t(ram::bg_palette_copy + k)), rom8(uint16_t(0x653C + 2 * k + 1)));
          ASSERT_EQ(ram8(uint16_t(ram::bg_palette_copy + 64 + k)), rom8(uint16_t(0x653C + 2 * k)));
        }
        // The picture's first column fills downward in address from column 2, row 13.
        EXPECT_EQ(main_board.bg_vram[0x4D], rom8(0x64A1));
        EXPECT_EQ(main_board.bg_vram[0x44D], rom8(0x64A2));
      }
      // The blink once the marker is placed: its y on frames with bit 3 set, else 0.
      if (!marker_checked && ram8(ram::map_marker_sprite) == 0x5B && ram8(ram::map_screen_object + 3) == 1 &&
          frames > 1) {
        EXPECT_EQ(ram8(ram::map_marker_sprite + 1), 0x84);
        EXPECT_EQ(ram8(ram::map_marker_sprite + 2), ((frames - 1) & 8) ? marker_y : 0);
        EXPECT_EQ(ram8(ram::map_marker_sprite + 3), marker_x);
        marker_checked = true;
      }
    }
    EXPECT_EQ(frames, 210);  // 1 + 63 + 143 + 1 + 1 + 1
    EXPECT_EQ(marker_checked, area < 4);
    EXPECT_EQ(late_marker_state_byte, area < 4 ? 0xF8 : 0xF9);  // the spent X's INC, after the set-up's hiding
    EXPECT_EQ(ram16(ram::scroll_x), 0x0567);  // the saved scroll_y word
    EXPECT_EQ(ram16(ram::scroll_y), 0x0000);
    EXPECT_EQ(ram8(ram::map_screen_object + 3), 0);
    EXPECT_EQ(ram8(ram::command_busy), 1);
    EXPECT_EQ(ram16(0x0130), 0x0E00);
    int hides = 0;
    for (const WatchedCall& c : watched_calls) hides += c.what == "hide_all_sprites";
    EXPECT_EQ(hides, 2);
  }
}

// One page into the quarter that bits 0 and 5 of its map address choose:
// every cell written once, code and attribute, from the page's block records.
TEST_F(Region6000, PageFillsItsQuarterOnce) {
  test_board_start(*rom);
  m6809.b = 1;
  m6809.x = 0x4021;  // bit 0 and bit 5: the right quarter, rows 16-31
  {
    BusTraceScope trace;
    ASSERT_TRUE(test_run_to_sentinel(0x6309).sentinel);
  }
  std::set<uint16_t> cells;
  for (const BusAccess& b : bus_trace)
    if (b.is_write && b.address >= 0x2800 && b.address < 0x3000) {
      EXPECT_TRUE(cells.insert(b.address).second) << "twice: " << std::hex << b.address;
      const uint16_t cell = b.address & 0x3FF;
      EXPECT_GE(cell / 32, 16) << std::hex << b.address;
      EXPECT_GE(cell % 32, 16) << std::hex << b.address;
    }
  EXPECT_EQ(cells.size(), 512u);
  // The first block covers the quarter's rows 14-15 of its first column pair.
  const uint16_t sets = rom16(uint16_t(0x4200 + 2 * 1), 2);
  const uint16_t record = uint16_t(sets + 8 * rom8(0x4040, 0));
  EXPECT_EQ(main_board.bg_vram[0x21F], rom8(record, 1));        // (16, 31)
  EXPECT_EQ(main_board.bg_vram[0x21E], rom8(uint16_t(record + 1), 1));
  EXPECT_EQ(main_board.bg_vram[0x23F], rom8(uint16_t(record + 2), 1));  // (17, 31)
  EXPECT_EQ(main_board.bg_vram[0x61F], rom8(uint16_t(record + 4), 1));  // attribute of (16, 31)
  EXPECT_EQ(m6809.a, 0u);
  EXPECT_EQ(m6809.b, 0u);
  EXPECT_EQ(main_board.rom_bank, 1);
  EXPECT_EQ(ram8(ram::bank_shadow), 1);
}

// A map position whose low byte is 0x00 takes the page before from low byte
// 0xFF of the same high byte; the page after fills only its left 8 columns.
TEST_F(Region6000, ThreePagesAroundTheMapPosition) {
  rom->main_at(0x4100, 2) = 0;
  rom->main_at(0x41FF, 2) = 2;
  rom->main_at(0x4101, 2) = 3;
  test_board_start(*rom);
  set_ram16(ram::area_data_ptr, 0x4100);
  m6809.u = 0x1234;
  {
    BusTraceScope trace;
    ASSERT_TRUE(test_run_to_sentinel(0x62AB).sentinel);
  }
  int left_low = 0, right_high = 0, right_low = 0, other = 0;
  for (const BusAccess& b : bus_trace)
    if (b.is_write && b.address >= 0x2800 && b.address < 0x3000) {
      const uint16_t cell = b.address & 0x3FF;
      const int column = cell / 32, row = cell % 32;
      if (column < 16 && row < 16) left_low++;
      else if (column >= 16 && row >= 16) right_high++;
      else if (column >= 16 && column < 24 && row < 16) right_low++;
      else other++;
    }
  EXPECT_EQ(left_low, 512);    // the page at 0x4100
  EXPECT_EQ(right_high, 512);  // the page before, at 0x41FF
  EXPECT_EQ(right_low, 256);   // the page after, at 0x4101
  EXPECT_EQ(other, 0);
  EXPECT_EQ(m6809.u, 0x1234u);
  EXPECT_EQ(m6809.s, TEST_STACK);
}

}  // namespace

}  // namespace tests::region6000_frame_test
