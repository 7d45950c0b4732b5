// The board-mode video behind the real bus and main-CPU runtime: one access at
// an exact cycle, the frame callback taking the picture as the front end does.
#include <gtest/gtest.h>

#include "tests/support/cpu_harness.h"
#include "tests/unit/video_test_support.h"

namespace tests::video_bus_test {

namespace {

constexpr uint16_t ACCESS = 0x7000;  // the access, then BRA * at ACCESS + 3
constexpr uint16_t SPIN = ACCESS + 3;

struct Access {
  uint64_t cycle;  // the cycle the access is counted at
  uint16_t address;
  uint8_t value;
  bool read;
};
Access planned;

// One instruction whose only bus access falls on planned.cycle, then a spin
// through frame 0's boundary; then the sentinel.
uint16_t access_at(uint16_t pc) {
  switch (pc) {
    case ACCESS: {
      uint32_t before = static_cast<uint32_t>(planned.cycle - m6809.cycles);
      if (planned.read)
        test_cpu_read(before, planned.address);
      else
        test_cpu_write(before, planned.address, planned.value);
      uint16_t next = test_cpu_end(1, SPIN);
      if (next != SPIN) return next;
    }
      [[fallthrough]];
    case SPIN:
      while (m6809.cycles <= M6809_VBLANK_CYCLE) {
        uint16_t next = test_cpu_end(1, SPIN);
        if (next != SPIN) return next;
      }
      return TEST_SENTINEL_PC;
    default:
      m6809_bad_entry(pc);
  }
}

FramePicture shown;  // the picture of frame 0, as the frame callback took it
int frames_shown;

void start(bool upright) {
  static TestRomImage rom;
  test_board_start(rom, ACCURACY_BOARD);
  test_add_routine(-1, ACCESS, access_at);
  test_add_routine(-1, SPIN, access_at);
  video_test_blank_glyphs();
  main_board.control_latch = upright ? 1 : 0;
  frames_shown = 0;
  test_on_frame = [](uint64_t) {
    if (frames_shown++ == 0) video_frame_out(&shown);
  };
}

void run(const Access& access) {
  planned = access;
  TestRunResult r = test_run_from(ACCESS);
  ASSERT_TRUE(r.sentinel);
  ASSERT_EQ(frames_shown, 1);
}

TEST(VideoBus, PaletteWriteAtTheBoundaryCycleShowsTheWholeFrame) {
  for (bool upright : {true, false}) {
    SCOPED_TRACE(upright ? "upright" : "flipped");
    start(upright);
    video_test_fill_random(21, upright);
    main_board.palette_rg[0] = 0x00;
    uint8_t addressed = main_board.palette_rg[0x12];
    FramePicture expected;
    video_test_frame_picture(&expected);
    run({M6809_VBLANK_CYCLE, 0x3812, 0x9C, false});
    EXPECT_EQ(std::memcmp(&shown, &expected, sizeof shown), 0);
    // Line 239's blank was under the beam: entry 0 took the byte, the addressed entry did not.
    EXPECT_EQ(main_board.palette_rg[0], 0x9C);
    EXPECT_EQ(main_board.palette_rg[0x12], addressed);
    EXPECT_EQ(main_board.palette_flashes, 1u);
  }
}

TEST(VideoBus, BackgroundWriteSplitsTheLineAtItsCycle) {
  start(true);
  std::memset(decoded_gfx.tiles[0], 1, sizeof decoded_gfx.tiles[0]);
  std::memset(decoded_gfx.tiles[1], 2, sizeof decoded_gfx.tiles[1]);
  // Tile column 2, row 1 covers pixels 32-47 of lines 16-31; 4 x 1546 is line 16, position 40.
  run({1546, 0x2800 + 2 * 32 + 1, 1, false});
  for (int x = 32; x < 48; x++) {
    EXPECT_EQ(shown.pixels[0][x], x < 40 ? 0x555555u : 0xAAAAAAu) << x;
    EXPECT_EQ(shown.pixels[1][x], 0xAAAAAAu) << x;
  }
  EXPECT_EQ(shown.pixels[0][48], 0x555555u);
}

TEST(VideoBus, SpriteCopyDuringTheVisibleLinesShowsFromTheNextFrame) {
  for (bool read : {false, true}) {
    SCOPED_TRACE(read ? "started by a read" : "started by a write");
    start(true);
    std::memset(decoded_gfx.sprites[1], 1, sizeof decoded_gfx.sprites[1]);
    const uint8_t old_sprite[4] = {1, 0, 150, 100}, new_sprite[4] = {1, 0, 50, 100};
    std::memcpy(main_board.sprite_buffer, old_sprite, 4);
    std::memcpy(main_board.sprite_ram, new_sprite, 4);
    run({100 * M6809_CYCLES_PER_LINE + 10, 0x3C00, 0, read});
    EXPECT_EQ(main_board.dma_count, 1u);
    EXPECT_EQ(m6809.cycles, uint64_t(M6809_VBLANK_CYCLE) + 194 + 1);
    // This frame: the old sprite on every line, also those after the copy.
    EXPECT_EQ(shown.pixels[150 - 16][100], 0x555555u);
    EXPECT_EQ(shown.pixels[50 - 16][100], 0x000000u);
    video_catch_up(M6809_CYCLES_PER_FRAME + M6809_VBLANK_CYCLE);
    EXPECT_EQ(video_complete().pixels[150 - 16][100], 0x000000u);
    EXPECT_EQ(video_complete().pixels[50 - 16][100], 0x555555u);
  }
}

}  // namespace

}  // namespace tests::video_bus_test
