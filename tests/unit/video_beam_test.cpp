// The board-mode beam: drawing span by span, writes that split a line, palette
// flashes, the frame that a write at the boundary cycle must not lose, the
// video section of a save state, and the catch-ups the fast paths let wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/unit/video_test_support.h"

namespace tests::video_beam_test {

namespace {

constexpr uint64_t FRAME = PIXEL_CLOCKS_PER_FRAME;
constexpr uint64_t BOUNDARY_CLOCK = uint64_t(M6809_VBLANK_CYCLE) * PIXEL_CLOCKS_PER_CYCLE;

// Main-CPU cycle whose write covers pixel clocks from (line, x) on.
uint64_t cycle_at(int line, int x) { return (uint64_t(line) * PIXEL_CLOCKS_PER_LINE + x) / PIXEL_CLOCKS_PER_CYCLE; }

bool same_picture(const FramePicture& a, const FramePicture& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int first_difference(const FramePicture& a, const FramePicture& b) {
  for (int i = 0; i < FRAME_HEIGHT * FRAME_WIDTH; i++)
    if (a.pixels[i / FRAME_WIDTH][i % FRAME_WIDTH] != b.pixels[i / FRAME_WIDTH][i % FRAME_WIDTH]) return i;
  return -1;
}

TEST(VideoBeam, FrameWithoutWritesEqualsWholeFrameComposition) {
  for (bool upright : {true, false})
    for (uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " upright " << upright);
      video_test_random_board(seed, ACCURACY_BOARD, upright);
      FramePicture expected;
      video_test_frame_picture(&expected);
      // In one go to the boundary...
      video_render_until(BOUNDARY_CLOCK);
      EXPECT_EQ(first_difference(video_complete(), expected), -1);
      // ...and the next frame in uneven catch-ups, some inside a line, some across lines.
      std::mt19937 rng(seed);
      uint64_t cycle = M6809_VBLANK_CYCLE;
      while (cycle < M6809_CYCLES_PER_FRAME + M6809_VBLANK_CYCLE) {
        cycle = std::min<uint64_t>(cycle + 1 + rng() % 150, M6809_CYCLES_PER_FRAME + M6809_VBLANK_CYCLE);
        video_catch_up(cycle);
      }
      EXPECT_EQ(first_difference(video_complete(), expected), -1);
    }
}

TEST(VideoBeam, NothingIsCompleteBeforeTheBeamLeavesLine239) {
  video_test_random_board(4, ACCURACY_BOARD, true);
  video_render_until(BOUNDARY_CLOCK - 1);
  FramePicture black{};
  EXPECT_TRUE(same_picture(video_complete(), black));
  video_render_until(BOUNDARY_CLOCK);
  EXPECT_FALSE(same_picture(video_complete(), black));
}

TEST(VideoBeam, WriteMidLineSplitsAtTheBeam) {
  struct Case {
    uint64_t cycle;
    bool upright;
    int line, x;  // the first pixel drawn with the new contents
  };
  const Case cases[] = {
      {1546, true, 16, 40},   // 4 x 1546 is line 16, position 40
      {1536, true, 16, 0},    // start of the line: all of it new
      {1600, true, 17, 0},    // position 256: in the blank, line 16 all old
      {2017, true, 21, 4},    // line 21, position 4
      {1546, false, 16, 40},  // the beam runs the same way on a flipped screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cycle " << c.cycle << " upright " << c.upright);
    video_test_board(ACCURACY_BOARD);
    main_board.control_latch = c.upright ? 1 : 0;
    std::memset(decoded_gfx.chars[1], 1, sizeof decoded_gfx.chars[1]);
    std::memset(decoded_gfx.chars[2], 2, sizeof decoded_gfx.chars[2]);
    std::memset(main_board.text_vram, 1, 0x400);
    // What the bus does for a write to text video RAM: catch up, then store.
    video_catch_up(c.cycle);
    std::memset(main_board.text_vram, 2, 0x400);
    video_render_until(BOUNDARY_CLOCK);
    for (int line = 16; line <= 23; line++)
      for (int x = 0; x < 256; x++) {
        bool now_new = line > c.line || (line == c.line && x >= c.x);
        ASSERT_EQ(video_complete().pixels[line - 16][x], now_new ? 0xAAAAAAu : 0x555555u)
            << "line " << line << " x " << x;
      }
  }
}

// Line 100 with pens 5, 5, 7, 7 at pixels 40-43 of the upright picture.
void flash_board(bool upright) {
  video_test_board(ACCURACY_BOARD);
  main_board.control_latch = upright ? 1 : 0;
  for (int r = 0; r < 16; r++)
    for (int x = 0; x < 16; x++) decoded_gfx.tiles[0][r][x] = static_cast<uint8_t>(((x / 2) % 2) ? 7 : 5);
  for (int i = 0; i < 256; i++) {
    main_board.palette_rg[i] = static_cast<uint8_t>(i);
    main_board.palette_b[i] = static_cast<uint8_t>(i << 4);  // blue shows the entry's low nibble
  }
}

// The colour of entry e once its first half holds rg.
uint32_t colour_with(uint8_t rg, int e) { return video_palette_colour(rg, main_board.palette_b[e]); }

TEST(VideoBeam, PaletteFlashes) {
  struct Case {
    const char* name;
    uint64_t cycle;
    uint16_t address;
    int taken;
    std::vector<int> entries;  // entries of the addressed half that take the byte
  };
  const Case cases[] = {
      {"on line 100 under pens 5 5 7 7", cycle_at(100, 40) + 1, 0x3800, 1, {5, 7}},
      {"second half", cycle_at(100, 40) + 1, 0x39FF, 1, {5, 7}},
      {"horizontal blank writes entry 0", cycle_at(100, 300) + 1, 0x3805, 1, {0}},
      {"first cycle of line 16", cycle_at(16, 0) + 1, 0x3805, 1, {5, 7}},
      {"last cycle of line 15 is stored", cycle_at(16, 0), 0x3805, 0, {}},
      {"line 250 is stored", cycle_at(250, 40) + 1, 0x3805, 0, {}},
      {"cycle 0 is stored", 0, 0x3805, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    flash_board(true);
    BoardState before = main_board;
    EXPECT_EQ(video_palette_flash(c.cycle, c.address, 0xE1), c.taken);
    EXPECT_EQ(main_board.palette_flashes, uint32_t(c.taken));
    EXPECT_GE(video_state.beam, c.cycle * PIXEL_CLOCKS_PER_CYCLE);
    uint8_t* half = c.address < 0x3900 ? main_board.palette_rg : main_board.palette_b;
    const uint8_t* old_half = c.address < 0x3900 ? before.palette_rg : before.palette_b;
    for (int e = 0; e < 256; e++) {
      bool written = std::find(c.entries.begin(), c.entries.end(), e) != c.entries.end();
      ASSERT_EQ(half[e], written ? 0xE1 : old_half[e]) << "entry " << e;
    }
  }
}

TEST(VideoBeam, FlashDrawsItsPixelsWithTheNewColours) {
  for (bool upright : {true, false}) {
    SCOPED_TRACE(upright ? "upright" : "flipped");
    flash_board(upright);
    // Flipped, line 100 position 40 shows composed line 155 pixel 215.
    if (!upright)
      for (int x = 0; x < 8; x++) std::swap(decoded_gfx.tiles[0][155 % 16][x], decoded_gfx.tiles[0][155 % 16][15 - x]);
    video_palette_flash(cycle_at(100, 40) + 1, 0x3800, 0xE1);
    const uint32_t* row = video_drawing().pixels[100 - 16];
    EXPECT_EQ(row[39], colour_with(7, 7));  // drawn before, with the old entries
    EXPECT_EQ(row[40], colour_with(0xE1, 5));
    EXPECT_EQ(row[41], colour_with(0xE1, 5));
    EXPECT_EQ(row[42], colour_with(0xE1, 7));
    EXPECT_EQ(row[43], colour_with(0xE1, 7));
    EXPECT_EQ(video_state.beam, (100 * PIXEL_CLOCKS_PER_LINE + 44));
    // The entries keep the byte: the rest of the frame shows it.
    video_render_until(BOUNDARY_CLOCK);
    EXPECT_EQ(video_complete().pixels[100 - 16][44], colour_with(0xE1, 5));
    EXPECT_EQ(video_complete().pixels[100 - 16][0], colour_with(5, 5));
    EXPECT_EQ(video_complete().pixels[99 - 16][0], upright ? colour_with(5, 5) : colour_with(7, 7));
    EXPECT_EQ(video_complete().pixels[101 - 16][0], colour_with(0xE1, upright ? 5 : 7));
  }
}

// Palette writes in the blank, with the beam behind them on a visible line,
// at the start of the blank or already in it: the beam lands on the write,
// finishing the frame on its way when it had yet to leave line 239, exactly
// as on the plain path (pictures and beam after the write and a frame on).
struct BlankWrite {
  const char* name;
  int before_line, before_x;  // where the beam was caught up to
  uint64_t cycle;             // of the write, from the start of frame 1
  bool finishes;              // the write hands over the frame with the old colours
};

struct BlankWriteResult {
  uint64_t beam, beam_later;
  int taken;
  FramePicture complete, complete_later, drawing_later;
};

void blank_write(const BlankWrite& w, int fast, BlankWriteResult* out, FramePicture* expected) {
  video_test_random_board(41, ACCURACY_BOARD, true);
  board_fast_paths = fast;
  const uint64_t start = M6809_CYCLES_PER_FRAME;
  video_catch_up(start);  // frame 0 finished; frame 1 shows another board
  video_test_fill_random(42, true);
  video_catch_up(start + cycle_at(w.before_line, w.before_x));
  video_test_frame_picture(expected);
  out->taken = video_palette_flash(start + w.cycle, 0x3805, 0x9C);
  main_board.palette_rg[5] = 0x9C;  // the bus stores a write that was not a flash
  out->beam = video_state.beam;
  out->complete = video_complete();
  video_catch_up(start + w.cycle + M6809_CYCLES_PER_FRAME);
  out->beam_later = video_state.beam;
  out->complete_later = video_complete();
  out->drawing_later = video_drawing();
  board_fast_paths = 1;
}

TEST(VideoBeam, PaletteWritesInTheBlankMoveTheBeamAsThePlainPathDoes) {
  const BlankWrite writes[] = {
      {"beam on line 200", 200, 40, cycle_at(250, 0) + 1, true},
      {"beam in line 239's last cycle", 239, 380, cycle_at(240, 0) + 1, true},
      {"beam at the start of the blank", 240, 0, cycle_at(241, 0), false},
      {"beam in the blank", 245, 0, cycle_at(250, 0), false},
      {"across the frame's end", 250, 0, M6809_CYCLES_PER_FRAME + cycle_at(8, 0), false},
      {"last cycle before line 16", 5, 0, cycle_at(16, 0), false},
  };
  for (const BlankWrite& w : writes) {
    SCOPED_TRACE(w.name);
    static BlankWriteResult plain, fast;
    static FramePicture expected;
    blank_write(w, 0, &plain, &expected);
    blank_write(w, 1, &fast, &expected);
    EXPECT_EQ(fast.taken, 0);
    EXPECT_EQ(fast.beam, (M6809_CYCLES_PER_FRAME + w.cycle) * PIXEL_CLOCKS_PER_CYCLE);
    EXPECT_EQ(fast.beam, plain.beam);
    EXPECT_EQ(fast.beam_later, plain.beam_later);
    EXPECT_EQ(first_difference(fast.complete, plain.complete), -1);
    EXPECT_EQ(first_difference(fast.complete_later, plain.complete_later), -1);
    EXPECT_EQ(first_difference(fast.drawing_later, plain.drawing_later), -1);
    if (w.finishes) {
      EXPECT_EQ(first_difference(fast.complete, expected), -1);
    }
  }
}

// A palette write counted exactly at the frame boundary falls in the last
// cycle of line 239; it must still hand over the whole finished frame.
TEST(VideoBeam, PaletteWriteAtTheBoundaryCycleKeepsTheFrame) {
  for (uint64_t frame : {0u, 1u, 7u}) {
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    video_test_random_board(11, ACCURACY_BOARD, true);
    uint64_t boundary = frame * M6809_CYCLES_PER_FRAME + M6809_VBLANK_CYCLE;
    main_board.palette_rg[0] = 0;
    if (frame > 0) video_catch_up(boundary - M6809_CYCLES_PER_FRAME);  // the frames before, drawn
    FramePicture expected;
    video_test_frame_picture(&expected);
    uint8_t entry0 = main_board.palette_rg[0];
    EXPECT_EQ(video_palette_flash(boundary, 0x3812, 0x9C), 1);
    EXPECT_EQ(main_board.palette_rg[0], 0x9C);  // the blank's entry took it
    EXPECT_NE(entry0, 0x9C);
    static uint64_t now_cycle;
    now_cycle = boundary + 3;
    main_board.now = [] { return now_cycle; };
    FramePicture out;
    video_frame_out(&out);
    EXPECT_EQ(first_difference(out, expected), -1);
  }
}

TEST(VideoBeam, TargetBehindTheBeamDrawsNothing) {
  video_test_random_board(5, ACCURACY_BOARD, true);
  video_render_until(cycle_at(120, 100) * PIXEL_CLOCKS_PER_CYCLE);
  static VideoState saved;
  saved = video_state;
  std::memset(main_board.text_vram, 0x11, sizeof main_board.text_vram);
  video_render_until(cycle_at(110, 0) * PIXEL_CLOCKS_PER_CYCLE);
  video_catch_up(cycle_at(120, 100));
  EXPECT_EQ(video_state.beam, saved.beam);
  EXPECT_TRUE(same_picture(video_drawing(), video_drawing(saved)));
}

TEST(VideoBeam, LongCatchUpEqualsFrameByFrame) {
  video_test_random_board(6, ACCURACY_BOARD, false);
  uint64_t target = 10 * FRAME + 150 * PIXEL_CLOCKS_PER_LINE + 77;
  for (uint64_t t = FRAME / 3; t < target; t += FRAME / 3) video_render_until(t);
  video_render_until(target);
  static VideoState stepped;
  stepped = video_state;
  video_reset();
  video_render_until(target);
  EXPECT_EQ(video_state.beam, stepped.beam);
  EXPECT_TRUE(same_picture(video_drawing(), video_drawing(stepped)));
  EXPECT_TRUE(same_picture(video_complete(), video_complete(stepped)));
}

TEST(VideoBeam, StateRoundTripsByteForByte) {
  ASSERT_EQ(video_state_size(), 458760u);
  video_test_random_board(7, ACCURACY_BOARD, true);
  video_render_until(BOUNDARY_CLOCK);  // a complete frame
  std::memset(main_board.text_vram, 0, sizeof main_board.text_vram);
  video_catch_up(M6809_CYCLES_PER_FRAME + cycle_at(100, 40));  // and one partly drawn
  static VideoSnapshot saved, again;
  video_state_save(&saved);
  // Little-endian: drawing, complete, beam.
  uint32_t pixel = video_drawing().pixels[0][1];
  EXPECT_EQ(saved.bytes[4], pixel & 0xFF);
  EXPECT_EQ(saved.bytes[7], pixel >> 24);
  EXPECT_EQ(saved.bytes[229376 + 4 * 257 + 1], (video_complete().pixels[1][1] >> 8) & 0xFF);
  uint64_t beam = video_state.beam;
  for (int i = 0; i < 8; i++) EXPECT_EQ(saved.bytes[458752 + i], (beam >> (8 * i)) & 0xFF);

  static VideoState at_save;
  at_save = video_state;
  video_render_until(3 * FRAME);
  video_state_load(&saved);
  EXPECT_EQ(video_state.beam, beam);
  EXPECT_TRUE(same_picture(video_drawing(), video_drawing(at_save)));
  EXPECT_TRUE(same_picture(video_complete(), video_complete(at_save)));
  video_state_save(&again);
  EXPECT_EQ(std::memcmp(&saved, &again, sizeof saved), 0);
  // The beam resumes where it was: the frame finishes as if never interrupted.
  video_render_until(FRAME + BOUNDARY_CLOCK);
  FramePicture resumed = video_complete();
  video_state = at_save;
  video_render_until(FRAME + BOUNDARY_CLOCK);
  EXPECT_TRUE(same_picture(resumed, video_complete()));
}

TEST(VideoBeam, ResetBlanksBothPictures) {
  video_test_random_board(8, ACCURACY_BOARD, true);
  video_render_until(FRAME + 5000);
  video_reset();
  FramePicture black{};
  EXPECT_EQ(video_state.beam, 0u);
  EXPECT_TRUE(same_picture(video_drawing(), black));
  EXPECT_TRUE(same_picture(video_complete(), black));
}

// Frames in which the beam draws some rows again and leaves the others as
// they were, with a row drawn in pieces and a flash in rows the frame before
// drew: the fast path (the two pictures swapped at a frame's end) against the
// plain one (the picture copied), every finished picture and a save in the
// middle of every frame. Screen lines name the text row they show.
struct FrameStep {
  std::vector<int> lines;  // text rows shown on these screen lines written before the frame
  int split_line;          // the row shown on this line written under the beam at x 40; -1 none
  int flash_line;          // a palette flash on this line at x 40; -1 none
};

const FrameStep frame_steps[] = {
    {{}, -1, -1},            // every row drawn from black
    {{32, 56, 88}, -1, -1},  // three rows drawn again
    {{}, 59, -1},            // 32 and 88 stale and not drawn; 56's row drawn in pieces
    {{59, 170}, -1, -1},
    {{}, -1, 171},           // a flash on a row the frame before drew
    {{}, -1, -1},
    {{}, -1, -1},
    {{40, 48, 64, 200, 232}, 120, -1},
    {{}, -1, -1},
};

void write_text_row(int screen_line, bool upright, std::mt19937& rng) {
  int row = (upright ? screen_line : 255 - screen_line) / 8;
  for (int c = 0; c < 32; c++) main_board.text_vram[row * 32 + c] = static_cast<uint8_t>(1 + rng() % 255);
}

void run_frame_steps(bool upright, int fast, std::vector<uint8_t>* seen) {
  video_test_random_board(31, ACCURACY_BOARD, upright);
  board_fast_paths = fast;
  std::mt19937 rng(31);
  static VideoSnapshot snapshot;
  static VideoState kept;
  uint64_t start = 0;
  for (const FrameStep& step : frame_steps) {
    video_catch_up(start + 1);
    for (int line : step.lines) write_text_row(line, upright, rng);
    if (step.split_line >= 0) {
      video_catch_up(start + cycle_at(step.split_line, 40));
      write_text_row(step.split_line, upright, rng);
    }
    if (step.flash_line >= 0) {
      EXPECT_EQ(video_palette_flash(start + cycle_at(step.flash_line, 40) + 1, 0x3805, 0x9C), 1);
    }
    // Saved mid-frame from a copy, so that the run goes on with the rows as they were.
    video_catch_up(start + cycle_at(130, 0));
    kept = video_state;
    video_state_save(&snapshot);
    video_state = kept;
    seen->insert(seen->end(), snapshot.bytes, snapshot.bytes + sizeof snapshot.bytes);
    video_catch_up(start + M6809_VBLANK_CYCLE);
    const FramePicture* picture = video_frame_picture();
    if (step.split_line < 0 && step.flash_line < 0) {
      static FramePicture expected;
      video_test_frame_picture(&expected);
      EXPECT_EQ(first_difference(*picture, expected), -1);
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(picture);
    seen->insert(seen->end(), bytes, bytes + sizeof *picture);
    start += M6809_CYCLES_PER_FRAME;
  }
  board_fast_paths = 1;
}

TEST(VideoBeam, RowsNotDrawnAgainKeepTheirPictureAcrossFrames) {
  for (bool upright : {true, false}) {
    SCOPED_TRACE(upright ? "upright" : "flipped");
    std::vector<uint8_t> plain, fast;
    run_frame_steps(upright, 0, &plain);
    run_frame_steps(upright, 1, &fast);
    ASSERT_EQ(plain.size(), fast.size());
    size_t at = std::mismatch(plain.begin(), plain.end(), fast.begin()).first - plain.begin();
    EXPECT_EQ(at, plain.size()) << "first difference at byte " << at << " (frame " << at / (458760 + 229376) << ")";
  }
}

// Writes through the bus at random cycles (to video RAM, some of them of the
// byte already there, and to the scroll registers), with the catch-ups the
// fast paths let wait and without: the same pictures and saved video sections,
// upright and flipped. Steps of a few cycles keep the beam close behind, so
// that writes both under the pixels still to be drawn and clear of them come.
uint64_t bus_cycle;
uint64_t bus_now() { return bus_cycle; }

void random_writes(uint32_t seed, bool upright, int fast, std::vector<uint8_t>* seen) {
  video_test_random_board(seed, ACCURACY_BOARD, upright);
  main_board.now = bus_now;
  board_fast_paths = fast;
  std::mt19937 rng(seed);
  static VideoSnapshot snapshot;
  bus_cycle = 0;
  for (int k = 0; k < 2400; k++) {
    bus_cycle += 1 + rng() % 40;
    uint32_t kind = rng() % 16;
    uint16_t address = uint16_t(0x2000 + rng() % 0x1000);
    if (kind == 0) address = uint16_t(0x3B08 + rng() % 4);
    uint8_t value = uint8_t(rng());
    if (kind < 6) value = address < 0x3000 ? (address < 0x2800 ? main_board.text_vram[address - 0x2000]
                                                               : main_board.bg_vram[address - 0x2800])
                                           : value;
    board_write(address, value);
    if (k % 400 == 399) {
      video_state_save(&snapshot);
      seen->insert(seen->end(), snapshot.bytes, snapshot.bytes + sizeof snapshot.bytes);
    }
  }
  // Far past the last write: the beam jumps as it would have from there.
  bus_cycle += 3 * M6809_CYCLES_PER_FRAME + 777;
  video_catch_up(bus_cycle);
  video_state_save(&snapshot);
  seen->insert(seen->end(), snapshot.bytes, snapshot.bytes + sizeof snapshot.bytes);
  board_fast_paths = 1;
  main_board.now = nullptr;
}

TEST(VideoBeam, WaitingCatchUpsDrawTheSamePictures) {
  for (bool upright : {true, false})
    for (uint32_t seed : {21u, 22u, 23u}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " upright " << upright);
      std::vector<uint8_t> plain, fast;
      random_writes(seed, upright, 0, &plain);
      random_writes(seed, upright, 1, &fast);
      ASSERT_EQ(plain.size(), fast.size());
      size_t at = std::mismatch(plain.begin(), plain.end(), fast.begin()).first - plain.begin();
      EXPECT_EQ(at, plain.size()) << "first difference at byte " << at;
    }
}

}  // namespace

}  // namespace tests::video_beam_test
