// The scrolling view of region 0x8000, run as translated on the fixture's area
// map: the columns and rows that land in the background ring (tile and
// attribute, in the order written), the counters and block pointers a step
// moves, the block settings at block boundaries, and the follow rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bus_trace.h"
#include "tests/translated/bank3_fixture.h"
#include "tests/translated/region7000_core_support.h"

namespace tests::scroller_test {

namespace {

constexpr uint16_t X = 0x0640;  // scroll_object's X
constexpr uint16_t FOLLOW_HORIZONTALLY = 0x8001, ADD_COLUMN_RIGHT = 0x8033, ADD_COLUMN_LEFT = 0x82BA;
constexpr uint16_t STEP_COLUMNS_RIGHT = 0x81B7, STEP_COLUMNS_LEFT = 0x83FC;
constexpr uint16_t FOLLOW_VERTICALLY = 0x8527, STEP_ROWS_UP = 0x89A8, STEP_ROWS_DOWN = 0x8A59;
constexpr uint16_t LOAD_AREA_SETTINGS = 0x8DE7;
constexpr uint16_t SPEED_ENTRIES = 0x7FAD;
// Page-0 work of the scroller: wrap counts and the strip words (current, next).
constexpr uint16_t COLUMN_WRAP = 0x00B8, ROW_WRAP = 0x00BA, STRIP_WORDS = 0x00C0;

struct Tile {
  uint8_t code, attribute;
};
struct Settings {
  uint8_t step_code;
  uint16_t x;
};
// The calls of load_area_settings (watched where a step is tested).
std::vector<Settings> settings_calls() {
  std::vector<Settings> calls;
  for (const WatchedCall& c : watched_calls) calls.push_back({c.b, c.x});
  return calls;
}

// A block pointer after a block column move of k and a block row move of r:
// the column counts mod 32 in its row, the row mod 16, bits 9-15 stay.
uint16_t neighbour(uint16_t p, int k, int r) {
  const uint16_t low = uint16_t((p & 0xE0) | ((p + k) & 0x1F));
  const uint16_t sum = uint16_t(((p & 0xFF00) | low) + r);
  return uint16_t(((p >> 8 & 0xFE) | (sum >> 8 & 1)) << 8 | (sum & 0xFF));
}

class Scroller : public Region6000Fixture {
 protected:
  void SetUp() override {
    Region6000Fixture::SetUp();
    // Speed entries {up step, down step}: 1, 2 and 4 pixels a frame.
    rom->put(SPEED_ENTRIES, {0x01, 0x00, 0xFF, 0x00, 0x02, 0x00, 0xFE, 0x00, 0x04, 0x00, 0xFC, 0x00});
  }

  // The tile of the block at a block-map address, at tile column c and row r
  // (0-15, row 0 lowest), as the area map's four levels give it.
  Tile tile(uint16_t block_address, int c, int r) {
    const uint8_t n = rom8(block_address, 2);
    const uint16_t set = rom16(uint16_t(0x4200 + 2 * n), 2);
    const uint8_t m = rom8(uint16_t(0x4000 + 64 * n + 8 * (c >> 1) + (r >> 1)), 0);
    const uint16_t def = uint16_t(set + 8 * m + 2 * (c & 1) + (r & 1));
    return {rom8(def, 1), rom8(uint16_t(def + 4), 1)};
  }

  // The view where the area set-up leaves it on the block at `ptr`: counters,
  // toggles, pointers, strip words and wrap counts of the ring's geometry.
  void set_up_view(uint16_t ptr) {
    clear_watches();
    test_board_start(*rom);
    // Sounds let through to the queue.
    set_ram16(ram::sound_queue_write_ptr, ram::sound_queue);
    set_ram16(ram::sound_queue_read_ptr, ram::sound_queue);
    set_ram8(ram::demo_sounds_on, 1);
    set_ram16(ram::area_data_ptr, ptr);
    set_ram16(ram::view_cell_index, uint16_t(ptr - 0x4000));
    for (int off : {-2, 8, 10}) set_ram16(uint16_t(X + off), ptr);
    set_ram8(X + 0, 0x10);
    set_ram8(X + 1, 0x10);
    for (int off : {2, 4}) set_ram8(uint16_t(X + off), 0x01);
    for (int off : {3, 5}) set_ram8(uint16_t(X + off), 0x1E);
    for (int off = 12; off <= 15; off++) set_ram8(uint16_t(X + off), 0);
    set_ram16(X - 10, uint16_t((ptr & 0x1F) << 8));
    set_ram16(X - 7, uint16_t((ptr >> 5 & 0x0F) << 8));
    set_ram16(X - 4, SPEED_ENTRIES);
    const uint16_t origin = uint16_t((ptr & 1 ? 0x200 : 0) + (ptr & 0x20 ? 0x10 : 0));
    const uint16_t offsets[4] = {0x237, 0x3D7, 0x31E, 0x311};
    for (int w = 0; w < 4; w++) {
      const uint16_t cell = uint16_t(0x2800 + ((origin + offsets[w]) & 0x3FF));
      set_ram16(uint16_t(STRIP_WORDS + 4 * w), cell);
      set_ram16(uint16_t(STRIP_WORDS + 4 * w + 2), cell);
    }
    set_ram8(COLUMN_WRAP, uint8_t((ram8(STRIP_WORDS + 1) & 0x1F) + 1));
    set_ram8(COLUMN_WRAP + 1, ram8(COLUMN_WRAP));
    set_ram8(ROW_WRAP, uint8_t(32 - (ram16(STRIP_WORDS + 8) >> 5 & 0x1F)));
    set_ram8(ROW_WRAP + 1, ram8(ROW_WRAP));
    set_ram16(ram::area_bounds + 0, 0x0000);
    set_ram16(ram::area_bounds + 2, 0x1000);
    set_ram16(ram::area_bounds + 4, 0x0200);
    set_ram16(ram::area_bounds + 6, 0x0000);
    set_ram8(ram::bank_shadow, 3);
    m6809.x = X;
  }

  // The end-of-frame copy of the next values into the current ones.
  static void commit() {
    set_ram8(X + 12, ram8(X + 13));
    set_ram8(X + 14, ram8(X + 15));
    set_ram16(ram::area_data_ptr, ram16(X - 2));
    set_ram16(X + 8, ram16(X + 10));
    set_ram8(ROW_WRAP, ram8(ROW_WRAP + 1));
    set_ram8(COLUMN_WRAP, ram8(COLUMN_WRAP + 1));
    for (uint16_t w : {0, 4, 12, 8}) set_ram16(uint16_t(STRIP_WORDS + w), ram16(uint16_t(STRIP_WORDS + w + 2)));
  }

  // The ring after the 36 columns of the starting picture of the block at
  // `ptr` are drawn over its present contents: right of the view tile columns
  // 17-34 from ring column 17 of the block's quadrant on, then left of it 16
  // down to -1, each a strip from the set-up's start cell down the ring column
  // holding tile rows -8 to 23 of the view's block.
  std::vector<uint8_t> starting_picture(uint16_t ptr) {
    std::vector<uint8_t> want(main_board.bg_vram, main_board.bg_vram + 0x800);
    const int bc = ptr & 0x1F, br = ptr >> 5 & 0x0F;
    const int origin = (ptr & 0x01 ? 0x200 : 0) + (ptr & 0x20 ? 0x10 : 0);
    for (int frame = 0; frame < 36; frame++) {
      const int world_x = frame < 18 ? 17 + frame : 16 - (frame - 18);
      const int first = (origin + (frame < 18 ? 0x237 + 32 * frame : 0x3D7 + 32 * (36 - frame))) & 0x3FF;
      for (int k = 0; k < 32; k++) {
        const int cell = (first & ~0x1F) | ((first - k) & 0x1F), world_y = -8 + k;
        const uint16_t block = uint16_t(0x4000 + 32 * ((br + (world_y >> 4)) & 15) + ((bc + (world_x >> 4)) & 31));
        const Tile here = tile(block, world_x & 15, world_y & 15);
        want[size_t(cell)] = here.code;
        want[size_t(0x400 + cell)] = here.attribute;
      }
    }
    return want;
  }

  void run(uint16_t entry) { ASSERT_TRUE(test_run_to_sentinel(entry).sentinel) << std::hex << entry; }

  // The view on `ptr` for a step: load_area_settings watched, the counter
  // pair at X+first and X+first+1 and the tile counter (X+13 for columns,
  // X+15 for rows).
  void set_up_step(uint16_t ptr, int first, uint8_t counter, uint8_t other_counter, uint8_t tile_counter) {
    set_up_view(ptr);
    watch_routine(LOAD_AREA_SETTINGS, "load_area_settings");
    set_ram8(uint16_t(X + first), counter);
    set_ram8(uint16_t(X + first + 1), other_counter);
    set_ram8(uint16_t(X + (first == 2 ? 13 : 15)), tile_counter);
  }

  // After a column or row step from the block at `ptr`: the next and area
  // pointers, the current ones untouched for the end-of-frame copy, and
  // load_area_settings called once with X and the step code (view_cell_index
  // moved by `cells`), or not at all when no code is expected.
  void expect_block_step(uint16_t ptr, uint16_t next_after, uint16_t area_after, int settings, int cells) {
    EXPECT_EQ(ram16(X + 10), next_after);
    EXPECT_EQ(ram16(X - 2), area_after);
    EXPECT_EQ(ram16(X + 8), ptr);
    EXPECT_EQ(ram16(ram::area_data_ptr), ptr);
    if (settings < 0) {
      EXPECT_TRUE(settings_calls().empty());
      cells = 0;
    } else {
      ASSERT_EQ(settings_calls().size(), 1u);
      EXPECT_EQ(settings_calls()[0].step_code, settings);
      EXPECT_EQ(settings_calls()[0].x, X);
    }
    EXPECT_EQ(ram16(ram::view_cell_index), uint16_t(ptr - 0x4000 + cells));
  }

  // The writes into the background layer since the trace began, in order.
  static std::vector<BusAccess> layer_writes() {
    std::vector<BusAccess> writes;
    for (const BusAccess& b : bus_trace)
      if (b.is_write && b.address >= 0x2800 && b.address < 0x3000) writes.push_back({0, b.address, b.value, 1});
    return writes;
  }
  // A strip of the buffer's tiles from index 8 + phase, at most 40 - phase of
  // them and 32 cells, each cell's attribute before its code.
  static std::vector<BusAccess> strip(const std::vector<Tile>& buffer, int phase, uint16_t (*cell)(uint16_t, int),
                                      uint16_t start) {
    std::vector<BusAccess> writes;
    for (int k = 0; k < 32 && 8 + phase + k < 48; k++) {
      const Tile& t = buffer[size_t(8 + phase + k)];
      const uint16_t at = cell(start, k);
      writes.push_back({0, uint16_t(at + 0x400), t.attribute, 1});
      writes.push_back({0, at, t.code, 1});
    }
    return writes;
  }
  // Down a ring column from the start cell, row 0 wrapping to row 31.
  static uint16_t column_cell(uint16_t start, int k) { return uint16_t((start & ~0x1F) | ((start - k) & 0x1F)); }
  // Across a ring row from the start cell, column 31 wrapping to column 0.
  static uint16_t row_cell(uint16_t start, int k) { return uint16_t(0x2800 + ((start - 0x2800 + 32 * k) & 0x3FF)); }
};

// A column brought in at either side: three blocks stacked in the column's
// block column (for the left side chosen by the left counter, with its plain
// increment), the counter's tile column of each, written down the ring column
// from the start cell in buffer order.
TEST_F(Scroller, ColumnsLandInTheRingInOrder) {
  struct Case {
    bool right;
    uint16_t ptr;
    uint8_t counter, phase;
  } cases[] = {
      {true, 0x4000, 0x01, 0},   // odd column: metatile bytes 2, 3, 6, 7
      {true, 0x405F, 0x02, 15},  // block column 31 takes column 0; the buffer ends after 25 cells
      {true, 0x41E3, 0x0E, 8},   // block row 15: the row above is row 0
      {false, 0x4022, 0x1E, 3},  // 14: the block column left of the pointer
      {false, 0x4040, 0x0C, 0},  // 12 at block column 0: the increment reaches the next row's column 0
      {false, 0x4001, 0x0D, 9},  // 13: no increment; block row 0 takes row 15 below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.right ? "right " : "left ") + std::to_string(c.ptr) + " " + std::to_string(c.counter));
    set_up_view(c.ptr);
    watch_routine(LOAD_AREA_SETTINGS, "load_area_settings");
    set_ram8(uint16_t(X + (c.right ? 2 : 3)), c.counter);
    set_ram8(X + 14, c.phase);
    std::vector<Tile> buffer;
    for (int r : {-0x20, 0, 0x20}) {
      uint16_t block = neighbour(c.ptr, c.right ? 1 : -1, r);
      if (!c.right && (c.counter & 0x0F) < 13) block = uint16_t(block + 1);
      for (int row = 0; row < 16; row++) buffer.push_back(tile(block, c.counter & 0x0F, row));
    }
    const uint16_t start = ram16(c.right ? STRIP_WORDS : STRIP_WORDS + 4);
    {
      BusTraceScope trace;
      run(c.right ? ADD_COLUMN_RIGHT : ADD_COLUMN_LEFT);
    }
    EXPECT_EQ(layer_writes(), strip(buffer, c.phase, column_cell, start));
    for (int i = 0; i < 48; i++) {
      EXPECT_EQ(ram8(uint16_t(0x0380 + i)), buffer[size_t(i)].code) << i;
      EXPECT_EQ(ram8(uint16_t(0x03B0 + i)), buffer[size_t(i)].attribute) << i;
    }
    EXPECT_EQ(ram8(X + 0), 0x00);  // the toggle flipped
    EXPECT_EQ(ram8(0x002A), 0);
    EXPECT_EQ(m6809.x, X);
    if (settings_calls().empty()) {
      EXPECT_EQ(main_board.rom_bank, 1);  // the fetch's bank, shadow untouched
    }
    EXPECT_EQ(ram8(ram::bank_shadow), 3);
  }
}

// A row brought in above or below by the vertical follow: the same tile row
// of three blocks side by side (below the view, the pointer's block row or
// the one under it by the bottom counter), written across the ring row from
// the start cell, back at column 0 after the wrap count.
TEST_F(Scroller, RowsLandInTheRingInOrder) {
  struct Case {
    bool up;
    uint16_t ptr;
    uint8_t counter, phase;
  } cases[] = {
      {true, 0x4000, 0x01, 0},   // odd row; the left block from column 31
      {true, 0x41FF, 0x06, 12},  // block row 15 takes row 0 above, column 31 takes 0 right; 28 cells
      {false, 0x4021, 0x1E, 5},  // 14: the block row below the pointer
      {false, 0x4043, 0x0C, 0},  // 12: the pointer's block row
      {false, 0x4003, 0x0D, 15}, // 13 from block row 0: row 15; 25 cells
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.up ? "up " : "down ") + std::to_string(c.ptr) + " " + std::to_string(c.counter));
    set_up_view(c.ptr);
    watch_routine(LOAD_AREA_SETTINGS, "load_area_settings");
    set_ram8(uint16_t(X + (c.up ? 4 : 5)), c.counter);
    set_ram8(X + 12, c.phase);
    // One pixel a frame onto a 16-pixel row boundary: up from y 0x..0F, down from 0x..11.
    const uint16_t view_y = uint16_t((c.ptr >> 5 & 0x0F) << 8 | (c.up ? 0x0F : 0x11));
    set_ram16(X - 7, view_y);
    set_ram8(X - 5, 0);
    set_ram16(ram::area_bounds + 4, 0x7000);
    set_ram16(ram::area_bounds + 6, 0x0000);
    set_ram16(0x0509, uint16_t(view_y + (c.up ? 140 + 4 : 139)));
    set_ram16(X - 4, SPEED_ENTRIES);
    std::vector<Tile> buffer;
    for (int k : {-1, 0, 1}) {
      uint16_t block = c.up ? neighbour(c.ptr, k, 0x20) : neighbour(c.ptr, k, (c.counter & 0x0F) < 13 ? 0 : -0x20);
      for (int column = 0; column < 16; column++) buffer.push_back(tile(block, column, c.counter & 0x0F));
    }
    const uint16_t start = ram16(c.up ? STRIP_WORDS + 8 : STRIP_WORDS + 12);
    {
      BusTraceScope trace;
      run(FOLLOW_VERTICALLY);
    }
    EXPECT_EQ(ram16(X - 7), c.up ? view_y + 1 : view_y - 1);
    EXPECT_EQ(layer_writes(), strip(buffer, c.phase, row_cell, start));
    for (int i = 0; i < 48; i++) {
      EXPECT_EQ(ram8(uint16_t(0x03E0 + i)), buffer[size_t(i)].code) << i;
      EXPECT_EQ(ram8(uint16_t(0x0410 + i)), buffer[size_t(i)].attribute) << i;
    }
    EXPECT_EQ(ram8(X + 1), 0x00);
    EXPECT_EQ(ram8(0x002B), 0);
    if (settings_calls().empty()) {
      EXPECT_EQ(main_board.rom_bank, 1);
    }
    EXPECT_EQ(ram8(ram::bank_shadow), 3);
  }
}

// The area's starting picture, one column a frame as the scroll object's
// set-up draws it (18 right of the view, then 18 left, each followed by the
// end-of-frame copy): the ring holds, column by column from the set-up's start
// cells (a carry out of the row field moving into the next column), the map's
// tiles from 8 below to 23 above the view's block, and from 1 left of it to
// 30 right; the counters and strip words end where they began.
TEST_F(Scroller, ScrollInFillsTheRingWithTheMapAroundTheStart) {
  const uint16_t area_0 = rom16(rom16(0x6CEA));  // the fixture's area 0 start
  for (uint16_t ptr : {area_0, uint16_t(0x41FE), uint16_t(0x4063)}) {
    SCOPED_TRACE(ptr);
    set_up_view(ptr);
    const std::vector<uint8_t> start(&main_board.ram[0x00B8], &main_board.ram[0x00D0]);
    const std::vector<uint8_t> want = starting_picture(ptr);
    for (int frame = 0; frame < 36; frame++) {
      run(frame < 18 ? ADD_COLUMN_RIGHT : ADD_COLUMN_LEFT);
      commit();
    }
    EXPECT_EQ(std::vector<uint8_t>(main_board.bg_vram, main_board.bg_vram + 0x800), want);
    EXPECT_EQ(std::vector<uint8_t>(&main_board.ram[0x00B8], &main_board.ram[0x00D0]), start);
    EXPECT_EQ(ram8(X + 0), 0x10);
    EXPECT_EQ(ram8(X + 2), 0x01);
    EXPECT_EQ(ram8(X + 3), 0x1E);
    EXPECT_EQ(ram16(ram::area_data_ptr), ptr);
    EXPECT_EQ(ram16(ram::view_cell_index), ptr - 0x4000);  // one block right and back
    EXPECT_EQ(ram8(X + 6), 0xFF);
    EXPECT_EQ(ram8(ram::bg_palette_dirty), rom8(uint16_t(0x4300 + 4 * (ptr - 0x4000) + 1), 2));
  }
}

// The attract demo on area 0, as the program runs it: the demo's set-up, then
// its scroll-in step once a frame until the scroll object's set-up ends (37
// frames); the ring then holds area 0's starting picture and the block's
// settings are applied.
TEST_F(Scroller, TheDemosScrollInDrawsAreaZero) {
  TestRomImage program;  // the code image's tables with the fixture's
  ASSERT_TRUE(bank3_fixture_rom(&program));
  test_board_start(program);
  for (uint16_t a = ram::command_queue; a < ram::command_queue_end; a += 2) set_ram16(a, 0xFFFF);
  set_ram16(ram::command_queue_read_ptr, ram::command_queue);
  set_ram16(ram::command_queue_write_ptr, ram::command_queue);
  set_ram16(ram::frame_counter, 0x0100);  // stream 0: area 0
  ASSERT_TRUE(test_run_to_sentinel(0x6AAD).sentinel);
  const uint16_t ptr = ram16(ram::area_data_ptr);
  ASSERT_EQ(ptr, rom16(rom16(0x6CEA)));
  const std::vector<uint8_t> want = starting_picture(ptr);
  const uint8_t step = ram8(ram::flow_step_3);
  int frames = 0;
  while (ram8(ram::flow_step_3) == step && frames < 40) {
    ASSERT_TRUE(test_run_to_sentinel(0x6AFA).sentinel);
    frames++;
  }
  EXPECT_EQ(frames, 37);
  EXPECT_EQ(std::vector<uint8_t>(main_board.bg_vram, main_board.bg_vram + 0x800), want);
  EXPECT_EQ(ram8(ram::bg_palette_dirty), rom8(uint16_t(0x4300 + 4 * (ptr - 0x4000) + 1), 2));
  EXPECT_EQ(ram16(X - 10), (ptr & 0x1F) << 8);  // the view stays on its block
  EXPECT_EQ(ram16(X - 7), (ptr >> 5 & 0x0F) << 8);
}

// The column steps: counters mod 32, the next and area pointers moved at their
// own thresholds (block column 31 wrapping to 0 in its row),
// load_area_settings with the direction code only at a block boundary, the
// four strip words one ring column over and the row wrap count after them.
TEST_F(Scroller, ColumnStepsMoveCountersPointersAndStripWords) {
  struct Case {
    bool right;
    uint16_t ptr;
    uint8_t right_counter, left_counter, tile_counter;
    uint16_t strip_ca;
    uint8_t right_after, left_after, tile_after;
    uint16_t next_after, area_after;
    int settings;  // the step code passed, or -1
    uint16_t strip_ca_after;
    uint8_t row_wrap_after;
  } cases[] = {
      {true, 0x4045, 15, 0x1C, 31, 0x2BE5, 0x10, 0x1D, 0, 0x4045, 0x4046, 0x01, 0x2805, 32},
      {true, 0x405F, 31, 0x1D, 4, 0x6A0A, 0, 0x1E, 5, 0x4040, 0x4040, 0x01, 0x6A2A, 15},
      {true, 0x4045, 5, 0x02, 4, 0x2800, 6, 0x03, 5, 0x4045, 0x4045, -1, 0x2820, 31},
      {false, 0x4040, 1, 0x0D, 0, 0x280A, 0, 0x0C, 31, 0x405F, 0x405F, 0xFF, 0x2BEA, 1},
      {false, 0x4041, 0x11, 0x00, 7, 0x2BE0, 0x10, 0x1F, 6, 0x4040, 0x4041, -1, 0x2BC0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.right) + " " + std::to_string(c.right_counter));
    set_up_step(c.ptr, 2, c.right_counter, c.left_counter, c.tile_counter);
    set_ram16(0x00CA, c.strip_ca);
    const uint16_t others[3] = {0xFFE3, 0x2C1F, 0x2BFF};  // bits 10-15 and the rows kept
    for (int w = 0; w < 3; w++) set_ram16(uint16_t(0x00C2 + 4 * (w == 2 ? 3 : w)), others[w]);
    const uint16_t current = ram16(0x00C0);
    run(c.right ? STEP_COLUMNS_RIGHT : STEP_COLUMNS_LEFT);
    EXPECT_EQ(ram8(X + 2), c.right_after);
    EXPECT_EQ(ram8(X + 3), c.left_after);
    EXPECT_EQ(ram8(X + 13), c.tile_after);
    expect_block_step(c.ptr, c.next_after, c.area_after, c.settings, c.right ? 1 : -1);
    EXPECT_EQ(ram16(0x00CA), c.strip_ca_after);
    EXPECT_EQ(ram8(0x00BB), c.row_wrap_after);
    const int d = c.right ? 0x20 : -0x20;
    EXPECT_EQ(ram16(0x00C2), uint16_t((0xFFE3 & 0xFC1F) | ((0xFFE3 + d) & 0x03E0)));
    EXPECT_EQ(ram16(0x00C6), uint16_t((0x2C1F & 0xFC1F) | ((0x2C1F + d) & 0x03E0)));
    EXPECT_EQ(ram16(0x00CE), uint16_t((0x2BFF & 0xFC1F) | ((0x2BFF + d) & 0x03E0)));
    EXPECT_EQ(ram16(0x00C0), current);  // the current words wait for the end-of-frame copy
  }
}

// The row steps: the same for rows (block row 15 wrapping to 0), the strip
// words' rows one over (bits 5-7 kept) and the column wrap count after them.
TEST_F(Scroller, RowStepsMoveCountersPointersAndStripRows) {
  struct Case {
    bool up;
    uint16_t ptr;
    uint8_t top_counter, bottom_counter, tile_counter, c3;
    uint8_t top_after, bottom_after, tile_after;
    uint16_t next_after, area_after;
    int settings;
    uint8_t c3_after, column_wrap_after;
  } cases[] = {
      {true, 0x4025, 15, 0x1D, 31, 0x40, 0x10, 0x1E, 0, 0x4045, 0x4045, 0x20, 0x5F, 32},
      {true, 0x41E5, 0x1F, 0x0C, 3, 0x25, 0x00, 0x0D, 4, 0x4005, 0x41E5, 0x20, 0x24, 5},
      {true, 0x4025, 0x02, 0x0A, 3, 0x25, 0x03, 0x0B, 4, 0x4025, 0x4025, -1, 0x24, 5},
      {false, 0x4005, 1, 0x0D, 0, 0x5F, 0, 0x0C, 31, 0x41E5, 0x41E5, 0xE0, 0x40, 1},
      {false, 0x4025, 0x00, 0x03, 9, 0xBE, 0x1F, 0x02, 8, 0x4025, 0x4025, -1, 0xBF, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.up) + " " + std::to_string(c.top_counter));
    set_up_step(c.ptr, 4, c.top_counter, c.bottom_counter, c.tile_counter);
    set_ram8(0x00C3, c.c3);
    set_ram16(0x00C6, 0x2BE0);
    set_ram16(0x00CA, 0x281F);
    set_ram16(0x00CE, 0x2A7A);
    run(c.up ? STEP_ROWS_UP : STEP_ROWS_DOWN);
    EXPECT_EQ(ram8(X + 4), c.top_after);
    EXPECT_EQ(ram8(X + 5), c.bottom_after);
    EXPECT_EQ(ram8(X + 15), c.tile_after);
    expect_block_step(c.ptr, c.next_after, c.area_after, c.settings, c.up ? 0x20 : -0x20);
    EXPECT_EQ(ram8(0x00C3), c.c3_after);
    EXPECT_EQ(ram8(0x00B9), c.column_wrap_after);
    EXPECT_EQ(ram16(0x00C6), c.up ? 0x2BFF : 0x2BE1);
    EXPECT_EQ(ram16(0x00CA), c.up ? 0x281E : 0x2800);
    EXPECT_EQ(ram16(0x00CE), c.up ? 0x2A79 : 0x2A7B);
  }
}

// The horizontal follow: 128 pixels held exactly, the bounds tested before
// the move only, the left move stopping at 0, and one column step for one
// 16-pixel boundary crossed (none for two).
TEST_F(Scroller, HorizontalFollow) {
  struct Case {
    const char* what;
    uint16_t view;
    uint8_t fraction;
    uint16_t player;
    uint8_t player_fraction;
    uint16_t left_bound, right_bound;
    uint16_t view_after;
    uint8_t fraction_after;
    bool column;
  } cases[] = {
      {"128: no move", 0x0200, 0x40, 0x0280, 0xC0, 0x0000, 0x1000, 0x0200, 0x40, false},
      {"129: right", 0x0200, 0x40, 0x0281, 0xC0, 0x0000, 0x1000, 0x0201, 0xC0, false},
      {"127: left", 0x0208, 0x40, 0x0287, 0x20, 0x0000, 0x1000, 0x0207, 0x20, false},
      {"at the right bound", 0x0300, 0x00, 0x0390, 0x00, 0x0000, 0x0300, 0x0300, 0x00, false},
      {"player behind the view: right path", 0x0300, 0x00, 0x02F0, 0x00, 0x0000, 0x0300, 0x0300, 0x00, false},
      {"at the left bound", 0x0300, 0x00, 0x0370, 0x00, 0x0300, 0x1000, 0x0300, 0x00, false},
      {"view 0x8100 is below the left bound", 0x8100, 0x00, 0x817F, 0x00, 0x0000, 0x1000, 0x8100, 0x00, false},
      {"bound not tested after the move", 0x0FFF, 0x00, 0x10B0, 0x00, 0x0000, 0x1000, 0x1030, 0x00, true},
      {"left past 0 stops at 0.0", 0x0000, 0x40, 0x007F, 0x00, 0xFF00, 0x1000, 0x0000, 0x00, false},
      {"one boundary: one column", 0x0100, 0x00, 0x0191, 0x00, 0x0000, 0x1000, 0x0111, 0x00, true},
      {"two boundaries: none", 0x0100, 0x00, 0x01A1, 0x00, 0x0000, 0x1000, 0x0121, 0x00, false},
      {"left over one boundary: one column", 0x0100, 0x00, 0x017F, 0x00, 0x0000, 0x1000, 0x00FF, 0x00, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_up_view(0x4001);
    watch_routine(LOAD_AREA_SETTINGS, "load_area_settings");
    set_ram16(X - 10, c.view);
    set_ram8(X - 8, c.fraction);
    set_ram16(0x0506, c.player);
    set_ram8(0x0508, c.player_fraction);
    set_ram16(ram::area_bounds + 0, c.left_bound);
    set_ram16(ram::area_bounds + 2, c.right_bound);
    {
      BusTraceScope trace;
      run(FOLLOW_HORIZONTALLY);
    }
    EXPECT_EQ(ram16(X - 10), c.view_after);
    EXPECT_EQ(ram8(X - 8), c.fraction_after);
    EXPECT_EQ(ram8(X + 0), c.column ? 0x00 : 0x10);
    EXPECT_EQ(layer_writes().empty(), !c.column);
    EXPECT_EQ(m6809.x, X);
  }
}

// The vertical follow's speed entry by the player's height dy above the view
// and state_byte_0099, and the bounds.
TEST_F(Scroller, VerticalFollow) {
  struct Case {
    const char* what;
    uint16_t dy;
    uint8_t in_air;
    uint16_t entry_before;
    uint16_t view, upper, lower;
    uint16_t entry_after;
    int move;  // pixels the view y moves
  } cases[] = {
      {"142: rest", 142, 0, 0x7FB5, 0x0108, 0x0200, 0x0000, 0x7FAD, 0},
      {"142 in the air: rest", 142, 1, 0x7FB5, 0x0108, 0x0200, 0x0000, 0x7FAD, 0},
      {"143 keeps the entry", 143, 0, 0x7FB1, 0x0108, 0x0200, 0x0000, 0x7FB1, 2},
      {"146 keeps the entry", 146, 0, 0x7FAD, 0x0108, 0x0200, 0x0000, 0x7FAD, 1},
      {"147", 147, 0, 0x7FAD, 0x0108, 0x0200, 0x0000, 0x7FB1, 2},
      {"152", 152, 0, 0x7FAD, 0x0108, 0x0200, 0x0000, 0x7FB5, 4},
      {"player below the view", 0xFFF0, 0, 0x7FAD, 0x0108, 0x0200, 0x0000, 0x7FB5, 4},
      {"player below the view, in the air", 0xFFF0, 1, 0x7FAD, 0x0108, 0x0200, 0x0000, 0x7FAD, 0},
      {"in the air only down", 200, 1, 0x7FB5, 0x0108, 0x0200, 0x0000, 0x7FAD, 0},
      {"141 down", 141, 0, 0x7FB5, 0x0108, 0x0200, 0x0000, 0x7FAD, -1},
      {"138 down", 138, 0, 0x7FB5, 0x0108, 0x0200, 0x0000, 0x7FAD, -1},
      {"137 down", 137, 1, 0x7FAD, 0x0108, 0x0200, 0x0000, 0x7FB1, -2},
      {"132 down", 132, 0, 0x7FAD, 0x0108, 0x0200, 0x0000, 0x7FB5, -4},
      {"at the upper bound", 200, 0, 0x7FAD, 0x0200, 0x0200, 0x0000, 0x7FB5, 0},
      {"at the lower bound", 100, 0, 0x7FAD, 0x0100, 0x0200, 0x0100, 0x7FB5, 0},
      {"0x8100 is below the lower bound", 100, 0, 0x7FAD, 0x8100, 0x0200, 0x0000, 0x7FB5, 0},
      {"down past 0 stops at 0.0", 100, 0, 0x7FAD, 0x0002, 0x0200, 0xFF00, 0x7FB5, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_up_view(0x4000);
    watch_routine(LOAD_AREA_SETTINGS, "load_area_settings");
    set_ram16(X - 7, c.view);
    set_ram8(X - 5, 0x80);
    set_ram16(0x0509, uint16_t(c.view + c.dy));
    set_ram8(ram::state_byte_0099, c.in_air);
    set_ram16(X - 4, c.entry_before);
    set_ram16(ram::area_bounds + 4, c.upper);
    set_ram16(ram::area_bounds + 6, c.lower);
    run(FOLLOW_VERTICALLY);
    EXPECT_EQ(ram16(X - 4), c.entry_after);
    if (c.view + c.move < 0) {
      EXPECT_EQ(ram16(X - 7), 0);
      EXPECT_EQ(ram8(X - 5), 0);
    } else {
      EXPECT_EQ(ram16(X - 7), uint16_t(c.view + c.move));
      EXPECT_EQ(ram8(X - 5), 0x80);
    }
  }
}

// load_area_settings: byte 1 into bg_palette_dirty always; byte 2 requested
// only above 0x00BD and, with bit 7 set, only for step code 0; nothing for
// negative codes; block_entry_object armed in its order; bank 2 left selected.
TEST_F(Scroller, BlockSettings) {
  struct Case {
    uint8_t step_code, bytes[4], highest;
    int sound;  // -1: none
    uint8_t highest_after;
  } cases[] = {
      {0x01, {0x05, 0x07, 0x12, 0x3C}, 0x10, 0x12, 0x12},
      {0x01, {0x05, 0x07, 0x12, 0x3C}, 0x12, -1, 0x12},
      {0xFF, {0x05, 0x07, 0x12, 0x3C}, 0x10, -1, 0x10},
      {0xE0, {0x05, 0x00, 0x40, 0x01}, 0x00, -1, 0x00},
      {0x00, {0x00, 0x01, 0x85, 0x02}, 0x10, 0x85, 0x85},
      {0x01, {0x00, 0x01, 0x85, 0x02}, 0x10, -1, 0x10},
      {0x20, {0x00, 0x01, 0x85, 0x02}, 0x10, -1, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.step_code) + " " + std::to_string(c.bytes[2]) + " " + std::to_string(c.highest));
    const uint16_t cell = 0x0123;
    for (int i = 0; i < 4; i++) rom->main_at(uint16_t(0x4300 + 4 * cell + i), 2) = c.bytes[i];
    set_up_view(0x4000);
    set_ram16(ram::view_cell_index, cell);
    set_ram8(0x00BD, c.highest);
    set_ram8(ram::bg_palette_dirty, 0xAA);
    set_ram8(0x0663, 5);
    m6809.x = X;
    m6809.b = c.step_code;
    {
      BusTraceScope trace;
      run(LOAD_AREA_SETTINGS);
    }
    EXPECT_EQ(ram8(ram::bg_palette_dirty), c.bytes[1]);
    EXPECT_EQ(ram8(0x00BD), c.highest_after);
    EXPECT_EQ(queued_sounds(), c.sound < 0 ? std::vector<uint8_t>{} : std::vector<uint8_t>{uint8_t(c.sound)});
    EXPECT_EQ(ram8(X + 6), c.step_code);
    std::vector<BusAccess> arming;
    for (const BusAccess& b : bus_trace)
      if (b.is_write && b.address >= 0x0660 && b.address < 0x0672) arming.push_back({0, b.address, b.value, 1});
    EXPECT_EQ(arming, (std::vector<BusAccess>{{0, 0x0670, c.bytes[3], 1},
                                              {0, 0x0671, c.step_code, 1},
                                              {0, 0x0660, 1, 1},
                                              {0, 0x0663, 0, 1},
                                              {0, 0x0664, 0, 1}}));
    EXPECT_EQ(main_board.rom_bank, 2);
    EXPECT_EQ(ram8(ram::bank_shadow), 3);
    EXPECT_EQ(m6809.x, X);
    EXPECT_EQ(m6809.y, 0x0670u);
    EXPECT_EQ(m6809.u, 0x4300u + 4 * cell);
    EXPECT_EQ(m6809.a, 0u);
    EXPECT_EQ(m6809.b, 0u);
  }
}

}  // namespace

}  // namespace tests::scroller_test
