// Side panels: the statistics from known sequences (and lag frames from a CPU
// that holds its interrupt masked), the placement in the margins, the drawing
// read back from the panel buffers, and the panels on a real SDL renderer.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/m6809.h"
#include "board/sound.h"
#include "board/video.h"
#include "features/panel.h"
#include "frontend/app.h"
#include "frontend/frame.h"
#include "ram_map.h"
#include "services/pace.h"
#include "services/present.h"
#include "services/run_state.h"
#include "services/settings.h"
#include "tests/support/cpu_harness.h"
#include "tests/support/menu_screens.h"
#include "tests/support/sdl_window.h"

namespace tests::panel_test {

namespace {

// A font that spells its own code: row 0 all ink (the cell's mark), row 1 the
// code's low 8 bits, one bit a column; the rest transparent (pen 3).
void load_code_font() {
  // Column x of row 1 holds bit x of the code, so 'A' (0x41) has ink at columns 0 and 6. Codes 256
  // apart look alike, which is enough for reading ASCII back.
  for (int code = 0; code < 1024; code++) {
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        bool ink = y == 0 || (y == 1 && ((code >> x) & 1));
        // Pen 0 is drawn in the exact colour asked for, while pens 1 and 2 are darkened.
        // read_text() matches pixels by equality and needs the unmixed colour.
        decoded_gfx.chars[code][y][x] = ink ? 0 : 3;
      }
  }
}

// The buffer is stored row first, though x comes first in the arguments. There is no bounds check,
// so callers keep to PANEL_WIDTH by PANEL_HEIGHT.
uint32_t at(const PanelPixels& p, int x, int y) { return p.pixels[y][x]; }

// The text of n character cells from (x, y); a cell that left the background alone is a space.
std::string read_text(const PanelPixels& p, int x, int y, int n, uint32_t background) {
  // This works with the font of load_code_font() alone. Each cell's top left pixel is ink and
  // gives that cell's colour, so a line may mix colours. The background must be the exact colour
  // behind the text, or an empty cell would be decoded as a character.
  std::string s;
  for (int k = 0; k < n; k++) {
    int cx = x + 8 * k;
    uint32_t ink = at(p, cx, y);
    if (ink == background) {
      s += ' ';
      continue;
    }
    // The pixels of row 1 that match the cell's ink rebuild the code from bit 0 up: ink at columns
    // 0 and 6 gives 1 + 64 = 65, 'A'.
    int code = 0;
    for (int b = 0; b < 8; b++)
      if (at(p, cx + b, y + 1) == ink) code |= 1 << b;
    s += static_cast<char>(code);
  }
  return s;
}

// A row of a box as the panel shows it: the 12 cells from x 8 to x 103.
std::string row(const PanelPixels& p, int y) { return read_text(p, 8, y, 12, PANEL_BOX_FILL); }

// A label with a value right-aligned after it, as row() reads them.
std::string labelled(const std::string& label, const std::string& value) {
  // "LIVES" and "3" get 12 - 5 - 1 = 6 spaces between them. The two together must not exceed 12
  // characters: the subtraction is unsigned and would wrap to a huge count.
  return label + std::string(12 - label.size() - value.size(), ' ') + value;
}

// The input bytes are active low, so 0xFF means nothing is held; a zeroed record would show every
// control pressed.
PanelInfo idle_info() {
  PanelInfo info{};
  info.p1 = info.p2 = info.system = 0xFF;
  info.state_slot = 1;
  return info;
}

class PanelDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    load_code_font();
    std::memset(main_board.ram, 0, sizeof main_board.ram);
    // Pixels that nothing drew on then read 0, which the character test relies on to tell
    // transparent from drawn.
    std::memset(&left, 0, sizeof left);
    std::memset(&right, 0, sizeof right);
  }
  // decoded_gfx is shared by the whole test program, so the code font must not stay behind for the
  // tests that follow.
  void TearDown() override { std::memset(&decoded_gfx, 0, sizeof decoded_gfx); }
  PanelPixels left, right;
};

TEST_F(PanelDrawTest, CharacterPensUpperCaseAndClipping) {
  // Blanks the glyph to the transparent pen, 64 bytes for 8 x 8 pixels, so that the four pixels
  // set next are its only ink.
  std::memset(decoded_gfx.chars[int{'A'}], 3, 64);
  decoded_gfx.chars[int{'A'}][0][0] = 0;
  decoded_gfx.chars[int{'A'}][0][1] = 1;
  decoded_gfx.chars[int{'A'}][0][2] = 2;
  decoded_gfx.chars[int{'A'}][7][7] = 0;
  // The lower-case letter must come out with the glyph just made for 'A'.
  panel_draw_char(&left, 10, 20, 'a', 0xF08040);
  EXPECT_EQ(at(left, 10, 20), 0xF08040u);
  // Each channel is scaled on its own and rounded down: 240 * 170 / 256 = 159 (0x9F), 128 gives 85
  // (0x55) and 64 gives 42 (0x2A).
  EXPECT_EQ(at(left, 11, 20), 0x9F552Au);  // x 170 / 256
  EXPECT_EQ(at(left, 12, 20), 0x67371Bu);  // x 110 / 256
  EXPECT_EQ(at(left, 13, 20), 0u) << "pen 3 is transparent";
  EXPECT_EQ(at(left, 17, 27), 0xF08040u);

  // At the edges only the pixels inside the panel are written.
  panel_draw_char(&left, PANEL_WIDTH - 4, PANEL_HEIGHT - 4, 'B', 0x111111);
  // What remains inside the panel is rows 4-7 and columns 4-7 of the glyph, all transparent in
  // this font. A glyph shifted to the edge instead of cut would leave its row of ink at (0, 0).
  panel_draw_char(&left, -4, -4, 'B', 0x222222);
  EXPECT_EQ(at(left, PANEL_WIDTH - 4, PANEL_HEIGHT - 4), 0x111111u);
  EXPECT_EQ(at(left, 0, 0), 0u);  // row 0 of the glyph lies at y -4
  EXPECT_EQ(at(left, 0, 3), 0u);  // row 7 is transparent
  // The code font gives code 32 a full row of ink like any other, so blank pixels here show that a
  // space is not drawn from the font at all.
  panel_draw_char(&left, 30, 30, ' ', 0x333333);
  for (int y = 30; y < 38; y++)
    for (int x = 30; x < 38; x++) EXPECT_EQ(at(left, x, y), 0u);
}

// Two digits a byte, the high one first: 00 01 23 40 reads 00012340 and loses its leading zeros,
// while zero keeps one digit. A single nibble above 9 turns the whole number into a dash.
TEST(PanelFormat, PackedBcd) {
  struct Case {
    uint8_t bytes[4];
    const char* text;
  } cases[] = {
      {{0x00, 0x00, 0x00, 0x00}, "0"},       {{0x00, 0x01, 0x23, 0x40}, "12340"},
      {{0x12, 0x34, 0x56, 0x78}, "12345678"}, {{0x00, 0x00, 0x00, 0x05}, "5"},
      {{0x00, 0x0A, 0x00, 0x00}, "-"},       {{0xF0, 0x00, 0x00, 0x00}, "-"},
  };
  for (const Case& c : cases) {
    char out[32];
    panel_format_bcd(out, sizeof out, c.bytes, 4);
    EXPECT_STREQ(out, c.text);
  }
}

// Areas and loops count from 0 in RAM and from 1 on the panel, so area 2 shows as 3/7. Lives of
// 100, weapon 5, loop 3 and area 7 are past what the panel can name and show as dashes. The DEMO
// box appears when no game runs, and also when the player or the area is out of range.
TEST_F(PanelDrawTest, LeftPanelFromBoardRam) {
  struct Case {
    const char* what;
    uint8_t running, player, area, lives, weapon, loop, rank;
    uint8_t score[4];
    const char *title, *score_text, *lives_text, *weapon_text, *area_text, *loop_text, *rank_text;
    // The bar has 96 columns from x 8 for ranks 0 to 63, taken from the low six bits of the RAM
    // byte. Rank 0x45 is 5, and 5 * 96 / 63 = 7 columns, x 8 to 14; rank 63 fills it to x 103.
    int bar_end;  // last red column of the rank bar, 7 when none
  } cases[] = {
      {"in play", 1, 0, 2, 3, 1, 1, 0x45, {0x00, 0x01, 0x23, 0x40},
       "PLAYER 1", "12340", "3", "LANCE", "3/7", "2ND", "5/63", 14},
      {"second player, limits", 1, 1, 6, 100, 5, 3, 0x3F, {0, 0, 0, 0},
       "PLAYER 2", "0", "-", "-", "7/7", "-", "63/63", 103},
      {"attract", 0, 0, 0, 3, 0, 0, 0x40, {0, 0, 0, 0}, "DEMO", nullptr, nullptr, nullptr, "1/7", "1ST", "0/63", 7},
      {"no such player", 1, 2, 0, 3, 0, 2, 0, {0, 0, 0, 0}, "DEMO", nullptr, nullptr, nullptr, "1/7", "END", "0/63", 7},
      {"no such area", 1, 0, 7, 3, 0, 0, 0, {0, 0, 0, 0}, "DEMO", nullptr, nullptr, nullptr, "-", "1ST", "0/63", 7},
  };
  // The buffers are not cleared between cases, so each drawing has to cover the text of the one
  // before; a leftover letter would show up in row(), which reads all 12 cells.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t* ram = main_board.ram;
    ram[ram::game_running] = c.running;
    ram[ram::current_player] = c.player;
    ram[ram::area] = c.area;
    ram[ram::lives] = c.lives;
    ram[ram::weapon] = c.weapon;
    ram[ram::loop_count] = c.loop;
    ram[ram::rank] = c.rank;
    std::memcpy(ram + ram::score, c.score, 4);
    // Packed BCD again: 00 03 00 00 is the 30000 expected under NEXT LIFE.
    const uint8_t next[4] = {0x00, 0x03, 0x00, 0x00};
    std::memcpy(ram + ram::next_life_score, next, 4);
    PanelInfo info = idle_info();
    panel_draw_both(&left, &right, &info);

    // labelled() pads to 12 cells and the cut brings it back to the 8 that are read, so "DEMO"
    // must be followed by four empty cells.
    EXPECT_EQ(read_text(left, 8, 7, 8, PANEL_BOX_FILL), labelled(c.title, "").substr(0, 8));
    EXPECT_EQ(at(left, 8, 7), PANEL_TITLE);
    if (c.score_text) {
      EXPECT_EQ(row(left, 43), labelled("SCORE", ""));
      EXPECT_EQ(row(left, 53), labelled("", c.score_text));
      EXPECT_EQ(row(left, 73), labelled("NEXT LIFE", ""));
      EXPECT_EQ(row(left, 83), labelled("", "30000"));
      EXPECT_EQ(row(left, 103), labelled("LIVES", c.lives_text));
      EXPECT_EQ(row(left, 133), labelled("", c.weapon_text));
      // The twelfth cell starts at 8 + 11 * 8 = 96, and its top left pixel is ink in the code
      // font, so this one pixel gives the value's colour.
      EXPECT_EQ(at(left, 103 - 7, 133), PANEL_CYAN);
      EXPECT_EQ(at(left, 8, 103), PANEL_LABEL);
      EXPECT_EQ(at(left, 96, 103), PANEL_VALUE);
    } else {
      EXPECT_EQ(row(left, 63), labelled("INSERT COIN", ""));
      EXPECT_EQ(row(left, 93), labelled("THEN PRESS", ""));
      EXPECT_EQ(row(left, 107), labelled("START", ""));
    }
    EXPECT_EQ(read_text(left, 8, 185, 5, PANEL_BOX_FILL), "STAGE");
    EXPECT_EQ(row(left, 221), labelled("AREA", c.area_text));
    EXPECT_EQ(row(left, 235), labelled("LOOP", c.loop_text));
    EXPECT_EQ(row(left, 249), labelled("RANK", c.rank_text));
    for (int x = 8; x <= 103; x++) EXPECT_EQ(at(left, x, 265), x <= c.bar_end ? PANEL_RED : PANEL_DARK) << x;
    EXPECT_EQ(at(left, 7, 265), PANEL_BOX_FILL);
  }
}

// The frame is one pixel wide on columns 0 and 111 of the 112. The title rule stops three pixels
// short of it on both sides, hence the fill at x 3 and 108 and the rule at 4 and 107.
TEST_F(PanelDrawTest, BoxesFrameAndRule) {
  PanelInfo info = idle_info();
  panel_draw_both(&left, &right, &info);
  // The stage box: rows 178-294, its title rule on row 197.
  EXPECT_EQ(at(left, 50, 177), PANEL_BACKGROUND);
  EXPECT_EQ(at(left, 50, 178), PANEL_BOX_FRAME);
  EXPECT_EQ(at(left, 0, 230), PANEL_BOX_FRAME);
  EXPECT_EQ(at(left, 111, 230), PANEL_BOX_FRAME);
  EXPECT_EQ(at(left, 50, 294), PANEL_BOX_FRAME);
  EXPECT_EQ(at(left, 50, 295), PANEL_BACKGROUND);
  EXPECT_EQ(at(left, 3, 197), PANEL_BOX_FILL);
  EXPECT_EQ(at(left, 4, 197), PANEL_BOX_FRAME);
  EXPECT_EQ(at(left, 107, 197), PANEL_BOX_FRAME);
  EXPECT_EQ(at(left, 108, 197), PANEL_BOX_FILL);
  EXPECT_EQ(at(left, 50, 200), PANEL_BOX_FILL);
}

TEST_F(PanelDrawTest, ControlDiagramsAndCoinStart) {
  PanelInfo info = idle_info();
  // The exclusive or clears the bits of the held controls. The masks 0x18 and 0x27 share no bit
  // and together make 0x3F, so each of the six controls is lit in exactly one of the two diagrams
  // and a mix-up of players or bits shows.
  info.p1 = 0xFF ^ 0x18;        // up and attack held
  info.p2 = 0xFF ^ 0x27;        // right, left, down and jump held
  info.system = 0xFF ^ 0x40;    // coin 1
  panel_draw_both(&left, &right, &info);
  // dy counts from the top of a player's diagram, row 348 for player 1 and row 406 for player 2;
  // one probe thus checks the same spot in both.
  struct Probe {
    int x, dy;
    uint32_t p1, p2;
  } probes[] = {
      {26, 20, PANEL_TITLE, PANEL_DARK},  // up
      {16, 30, PANEL_DARK, PANEL_TITLE},  // left
      {26, 30, PANEL_DARK, PANEL_DARK},   // centre
      {35, 30, PANEL_DARK, PANEL_TITLE},  // right
      {26, 39, PANEL_DARK, PANEL_TITLE},  // down
      {62, 25, PANEL_RED, PANEL_DARK},    // attack
      {90, 25, PANEL_DARK, PANEL_CYAN},   // jump
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(at(left, p.x, 348 + p.dy), p.p1) << p.x << "," << p.dy;
    EXPECT_EQ(at(left, p.x, 406 + p.dy), p.p2) << p.x << "," << p.dy;
  }
  EXPECT_EQ(row(left, 348), labelled("PLAYER 1", ""));
  EXPECT_EQ(read_text(left, 51, 348 + 39, 3, PANEL_BOX_FILL), "ATK");
  EXPECT_EQ(read_text(left, 79, 406 + 39, 3, PANEL_BOX_FILL), "JMP");
  EXPECT_EQ(read_text(left, 8, 468, 4, PANEL_BOX_FILL), "COIN");
  EXPECT_EQ(at(left, 8, 468), PANEL_TITLE);
  EXPECT_EQ(read_text(left, 64, 468, 5, PANEL_BOX_FILL), "START");
  // No start bit is cleared in the system byte, so START stays dark beside a lit COIN.
  EXPECT_EQ(at(left, 64, 468), PANEL_DARK);
}

// The 504 rows less the 10-row gaps and the heights asked for are shared equally. Four boxes: 504
// - 30 - 325 = 149, so 37 each, and the odd row goes to the last box (112 + 37 + 1 = 150). Five
// boxes: 504 - 40 - 379 = 85, so 17 each.
TEST(PanelLayout, RightBoxesShareTheFreeHeight) {
  const int four[] = {70, 75, 68, 112}, five[] = {70, 75, 54, 68, 112};
  int top[5], height[5], content[5];
  panel_layout_boxes(4, four, top, height, content);
  EXPECT_EQ(std::vector<int>(top, top + 4), (std::vector<int>{0, 117, 239, 354}));
  EXPECT_EQ(std::vector<int>(height, height + 4), (std::vector<int>{107, 112, 105, 150}));
  // The content begins 24 rows below the box's top plus half the box's share, rounded down: 24 +
  // 37 / 2 = 42. The last box has 38 spare rows, so 354 + 24 + 19 = 397. The drawing tests below
  // read their text at these rows.
  EXPECT_EQ(std::vector<int>(content, content + 4), (std::vector<int>{42, 159, 281, 397}));
  panel_layout_boxes(5, five, top, height, content);
  EXPECT_EQ(std::vector<int>(top, top + 5), (std::vector<int>{0, 97, 199, 280, 375}));
  EXPECT_EQ(std::vector<int>(height, height + 5), (std::vector<int>{87, 92, 71, 85, 129}));
  EXPECT_EQ(std::vector<int>(content, content + 5), (std::vector<int>{32, 129, 231, 312, 407}));
}

// Without the debug setting there are four boxes, so titles lie 7 rows below the tops 0, 117, 239
// and 354, and contents start at rows 42, 159, 281 and 397.
TEST_F(PanelDrawTest, RightPanelInMameMode) {
  PanelInfo info = idle_info();
  info.fps = 59.637;
  info.frames_lost = 12;
  info.lost_last_60 = 2;
  // Entry 0 is the oldest frame and entry 59 the newest. Marking just the two ends shows both the
  // direction of the graph and its exact width.
  info.lag_history[0] = 1;
  info.lag_history[59] = 1;
  info.replay = 1;
  info.recording = 1;
  info.state_slot = 3;
  const char* keys[PANEL_KEY_COUNT] = {"ESCAPE", "P", "F5", "F7", "F6", "", "F12"};
  for (int k = 0; k < PANEL_KEY_COUNT; k++) std::strcpy(info.key_names[k], keys[k]);
  panel_draw_both(&left, &right, &info);

  EXPECT_EQ(row(right, 7), labelled("THE BOARD", ""));
  EXPECT_EQ(row(right, 42), labelled("MODE", ""));
  EXPECT_EQ(row(right, 52), labelled("", "MAME 1:1"));
  // Right-aligned text ends before x 104, so the eight characters of the mode begin 64 pixels to
  // the left of it, at x 40.
  EXPECT_EQ(at(right, 104 - 64, 52), PANEL_CYAN);
  EXPECT_EQ(row(right, 72), labelled("FPS", "59.64"));

  EXPECT_EQ(row(right, 124), "SLOWDOWN NOW");
  // x 80 is the tenth cell, the N of NOW, after the eight letters of SLOWDOWN and a space.
  EXPECT_EQ(at(right, 80, 124), PANEL_RED);
  EXPECT_EQ(row(right, 159), labelled("LOST", "12"));
  EXPECT_EQ(row(right, 173), labelled("LAST SEC", "2"));
  EXPECT_EQ(at(right, 96, 173), PANEL_RED);
  // The history: the oldest frame at the left, the newest at the right, above the axis.
  for (int y = 159 + 29; y <= 159 + 41; y++) {
    // Sixty frames share 96 columns, so the bars are one or two pixels wide. Entry 0 covers x 8
    // alone, since entry 1 starts at 8 + 96 / 60 = 9; entry 59 starts at 8 + 59 * 96 / 60 = 102
    // and covers 102 and 103.
    EXPECT_EQ(at(right, 8, y), PANEL_RED);
    EXPECT_EQ(at(right, 9, y), PANEL_BOX_FILL);
    EXPECT_EQ(at(right, 101, y), PANEL_BOX_FILL);
    EXPECT_EQ(at(right, 102, y), PANEL_RED);
    EXPECT_EQ(at(right, 103, y), PANEL_RED);
  }
  EXPECT_EQ(at(right, 56, 159 + 42), PANEL_DARK);
  EXPECT_EQ(at(right, 104, 159 + 42), PANEL_BOX_FILL);

  EXPECT_EQ(row(right, 281), labelled("REPLAY", ""));
  EXPECT_EQ(at(right, 8, 281), PANEL_CYAN);
  EXPECT_EQ(row(right, 295), labelled("STATE SLOT", "3"));
  EXPECT_EQ(row(right, 309), labelled("RECORDING", ""));
  EXPECT_EQ(at(right, 8, 309), PANEL_RED);

  const char* names[PANEL_KEY_COUNT] = {"MENU", "PAUSE", "SAVE", "LOAD", "SLOT", "RESET", "REC"};
  const char* shown[PANEL_KEY_COUNT] = {"ESCAPE", "P", "F5", "F7", "F6", "-", "F12"};
  // The key lines are 12 rows apart, and an empty name, a function bound to no key, is shown as a
  // dash.
  for (int k = 0; k < PANEL_KEY_COUNT; k++) EXPECT_EQ(row(right, 397 + 12 * k), labelled(names[k], shown[k]));
}

// The debug setting adds the palette box as the third of five, which moves the others to the
// five-box rows of the layout test. Paused and replay are both set here, and PAUSED must win the
// status line.
TEST_F(PanelDrawTest, RightPanelStatusAndPaletteBox) {
  PanelInfo info = idle_info();
  info.panels_debug = 1;
  info.paused = 1;
  info.replay = 1;
  info.board_mode = 1;
  info.palette_flash_frames = 4;
  panel_draw_both(&left, &right, &info);
  EXPECT_EQ(row(right, 32 + 10), labelled("", "BOARD"));
  EXPECT_EQ(at(right, 64, 42), PANEL_GREEN);
  EXPECT_EQ(row(right, 97 + 7), labelled("SLOWDOWN", "")) << "no NOW without lag";
  EXPECT_EQ(row(right, 199 + 7), labelled("PALETTE", ""));
  EXPECT_EQ(row(right, 231), labelled("FLASHES", "4"));
  EXPECT_EQ(row(right, 312), labelled("PAUSED", ""));
  EXPECT_EQ(at(right, 8, 312), PANEL_TITLE);
  EXPECT_EQ(row(right, 312 + 28), labelled("", "")) << "not recording";

  // The count of 4 is still in the record, but outside board mode it must give way to a dash and a
  // note.
  info.board_mode = 0;
  panel_draw_both(&left, &right, &info);
  EXPECT_EQ(row(right, 231), labelled("FLASHES", "-"));
  EXPECT_EQ(at(right, 96, 231), PANEL_LABEL);
  EXPECT_EQ(row(right, 245), labelled("BOARD ONLY", ""));
  EXPECT_EQ(at(right, 8, 245), PANEL_DARK);
}

// Words wrap at 12 characters and come out in capitals. A word longer than a line is cut at 12,
// the run of spaces at a break is dropped, and a missing title becomes MENU.
TEST_F(PanelDrawTest, MenuHelpWrapsIntoTheRightPanel) {
  struct Case {
    const char* title;
    const char* help;
    std::vector<std::string> lines;
  } cases[] = {
      {nullptr, "the quick brown fox jumps over the lazy dog",
       {"THE QUICK", "BROWN FOX", "JUMPS OVER", "THE LAZY DOG"}},
      {"SOUND", "ABCDEFGHIJKLMNOPQ RS", {"ABCDEFGHIJKL", "MNOPQ RS"}},
      {"SOUND", "ABCDEFGHIJKL    MNO", {"ABCDEFGHIJKL", "MNO"}},
      {"SOUND", nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.help ? c.help : "no help");
    PanelInfo info = idle_info();
    info.menu_shown = 1;
    info.menu_title = c.title;
    info.menu_help = c.help;
    panel_draw_both(&left, &right, &info);
    EXPECT_EQ(row(right, 7), labelled(c.title ? c.title : "MENU", ""));
    // Goes one line past the last expected one, which must be blank, so extra text is caught too.
    for (size_t k = 0; k <= c.lines.size(); k++)
      EXPECT_EQ(row(right, 24 + 12 * static_cast<int>(k)), labelled(k < c.lines.size() ? c.lines[k] : "", ""));
    EXPECT_EQ(at(right, 0, 503), PANEL_BOX_FRAME) << "one box over the whole panel";
  }

  // Only 39 lines fit: rows 24 to 480.
  std::string help;
  // Each word fills a line of 12, so 45 words ask for 45 lines where (480 - 24) / 12 + 1 = 39 fit.
  // The last shown is word 38 counting from 0, a line of M, since 38 % 26 = 12.
  for (int k = 0; k < 45; k++) help += std::string(12, static_cast<char>('A' + k % 26)) + " ";
  PanelInfo info = idle_info();
  info.menu_shown = 1;
  info.menu_help = help.c_str();
  panel_draw_both(&left, &right, &info);
  EXPECT_EQ(row(right, 480), std::string(12, 'A' + 38 % 26));
  // A fortieth line would start at row 492; not even part of it may appear above the bottom frame.
  for (int y = 488; y < 503; y++)
    for (int x = 1; x < 111; x++) ASSERT_EQ(at(right, x, y), PANEL_BOX_FILL) << x << "," << y;
}

// Every title the right panel can show, each menu item's label on every screen
// with the longest texts an update and the replays give, stands whole between
// the box's edges: on one line when it fits, else wrapped between words, the
// rule and the help pushed down under it.
TEST_F(PanelDrawTest, EveryMenuTitleStandsWholeBetweenTheEdges) {
  // Counts the titles that took more than one line. Without it the test could pass on short titles
  // and say nothing about wrapping.
  int wrapped = 0;
  // The body runs once for each menu item. A failed ASSERT inside leaves this lambda only, so the
  // remaining items may still be tried.
  menu_for_every_item("10.20.300-RC.1", [&] {
    PanelInfo info = idle_info();
    info.menu_shown = 1;
    menu_long_help(&info.menu_title, &info.menu_help);
    ASSERT_NE(info.menu_title, nullptr);
    SCOPED_TRACE(info.menu_title);
    panel_draw_both(&left, &right, &info);
    // The lines up to the rule, each read from x 8 to x 110, which holds one cell past the 12.
    std::vector<std::string> lines;
    // The rule lies 12 rows below the start of the last title line: row 19 for one line, row 31
    // for two. The limit of 100 ends the search should no rule be found.
    int y = 7;
    for (; at(right, 50, y + 12) != PANEL_BOX_FRAME && y < 100; y += 12)
      lines.push_back(read_text(right, 8, y, 13, PANEL_BOX_FILL));
    // The loop stops with y on the last title line before storing it, so that line is read here; a
    // title of one line never enters the loop body.
    lines.push_back(read_text(right, 8, y, 13, PANEL_BOX_FILL));
    // The lines read as the title: each break between words, or within a word longer than a whole line
    // (after a mark of it, where one lies within the line).
    const std::string title = info.menu_title;
    size_t at_title = 0;
    for (const std::string& line : lines) {
      EXPECT_EQ(line.back(), ' ') << "a 13th character, cut by the frame: " << line;
      // For an all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so words is
      // empty and the next check reports it.
      std::string words = line.substr(0, line.find_last_not_of(' ') + 1);
      EXPECT_TRUE(!words.empty() && words.front() != ' ') << line;
      EXPECT_EQ(title.compare(at_title, words.size(), words), 0) << line;
      at_title += words.size();
      // Reached when the break falls inside a word. That is accepted if the line is full at 12
      // characters or ends in one of the listed marks.
      if (at_title < title.size() && title[at_title] != ' ') {
        EXPECT_TRUE(words.size() == 12u || std::strchr("./-,:", words.back())) << "a word broken: " << line;
      }
      while (at_title < title.size() && title[at_title] == ' ') at_title++;
    }
    // Each line matched in turn and nothing is left over, so no part of the title was dropped.
    EXPECT_EQ(at_title, title.size());
    wrapped += lines.size() > 1;
    // The help begins under the rule with its first words.
    std::string first_help = row(right, y + 12 + 5);
    std::string help = info.menu_help;
    // rfind at position 0 is a test for "starts with". With a title of one line the help is at 7 +
    // 12 + 5 = row 24, and each further line moves it down by 12. Case is not folded, so the
    // menu's own texts have to be in capitals.
    EXPECT_EQ(help.rfind(first_help.substr(0, first_help.find_last_not_of(' ') + 1), 0), 0u) << first_help;
  });
  EXPECT_GT(wrapped, 0) << "no title long enough to wrap: the check above saw only short ones";
}

// --- Statistics

uint64_t fake_now = 0;
// Time stands still until a test sets fake_now, so the elapsed time between two updates is exact.
uint64_t fake_counter() { return fake_now; }
// 1000 ticks a second, so the times in the tests are milliseconds.
uint64_t fake_frequency() { return 1000; }
void fake_delay(uint32_t) {}

// Calls the statistics functions directly on cleared globals and a clock set by hand; no CPU or
// window takes part.
class PanelStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_clock = pace_clock;
    pace_clock = {fake_counter, fake_frequency, fake_delay};
    fake_now = 5;
    fps_window_start = 0;
    fps_window_frames = 0;
    panel_info = PanelInfo{};
    irq_seen = 0;
    last_irq_frame = 0;
    std::memset(lag_window, 0, sizeof lag_window);
    // A frame counts as a flash when this counter has moved since the update before. A value left
    // by another test would make the first frame count, as panel_board_start() puts the remembered
    // count at 0.
    main_board.palette_flashes = 0;
    panel_board_start();
  }
  void TearDown() override { pace_clock = saved_clock; }
  PaceClock saved_clock;
};

TEST_F(PanelStatsTest, FramesPerSecondOnceAWholeSecondHasPassed) {
  // The clock starts at 5, not 0, to show that the second is measured from the first update: at
  // 1004 a second has passed since 0, but only 999 ms since 5.
  const uint64_t times[] = {5, 505, 1004};
  for (uint64_t t : times) {
    fake_now = t;
    panel_update_stats(0);
    EXPECT_EQ(panel_info.fps, 0.0) << t;
  }
  fake_now = 1005;  // four frames in exactly one second
  panel_update_stats(0);
  EXPECT_DOUBLE_EQ(panel_info.fps, 4.0);
  fake_now = 1505;
  panel_update_stats(0);
  EXPECT_DOUBLE_EQ(panel_info.fps, 4.0) << "kept until the next whole second";
  // Two updates, at 1505 and 3005, fall in the window that began at 1005: 2 frames in 2 seconds
  // give 1.0, so the rate divides by the real time passed and not by one second.
  fake_now = 3005;
  panel_update_stats(0);
  EXPECT_DOUBLE_EQ(panel_info.fps, 1.0);
}

TEST_F(PanelStatsTest, PaletteFlashFramesModeAndInputs) {
  // The counter moves at 3, 4 and 9, which makes three frames with a flash; the repeated values
  // add nothing.
  const uint32_t flashes_by_frame[] = {0, 3, 3, 4, 9, 9};  // several in one frame count once
  for (uint32_t count : flashes_by_frame) {
    main_board.palette_flashes = count;
    panel_update_stats(1);
  }
  EXPECT_EQ(panel_info.palette_flash_frames, 3u);
  main_board.accuracy = ACCURACY_BOARD;
  main_board.p1 = 0x12;
  main_board.p2 = 0x34;
  main_board.system = 0x56;
  panel_update_stats(2);
  EXPECT_EQ(panel_info.board_mode, 1);
  EXPECT_EQ(panel_info.p1, 0x12);
  EXPECT_EQ(panel_info.p2, 0x34);
  EXPECT_EQ(panel_info.system, 0x56);
  main_board.accuracy = ACCURACY_MAME;
  panel_board_start();
  EXPECT_EQ(panel_info.palette_flash_frames, 0u);
  EXPECT_EQ(last_flash_count, 0u);
}

TEST_F(PanelStatsTest, LagHistoryOldestFirst) {
  // Interrupts taken in frames 0-9, none after the boundaries of frames 10 and 11.
  for (uint64_t f = 0; f < 16; f++) {
    // Same order as in a running game: the frame number, the statistics at the boundary, then the
    // interrupt. The update for frame f can therefore judge only the frame before it, and the
    // interrupts missing in 10 and 11 are charged to 11 and 12.
    current_frame = f;
    panel_update_stats(f);
    if (f < 10 || f >= 12) frame_on_irq(0, 0);
  }
  EXPECT_EQ(panel_info.frames_lost, 2u);  // frames 11 and 12
  EXPECT_EQ(panel_info.lost_last_60, 2u);
  // Frame 15 is entry 59; frames 11 and 12 are entries 55 and 56.
  for (int k = 0; k < LAG_WINDOW_FRAMES; k++) EXPECT_EQ(panel_info.lag_history[k], k == 55 || k == 56) << k;
}

// --- Lag frames from a main CPU that holds its interrupt masked

constexpr uint16_t SPIN_PC = 0x7000, IRQ_PC = 0x7100;
bool irq_masked = false;
uint16_t spin(uint16_t pc) {
  m6809.i = irq_masked;
  m6809_update_limit();
  return test_cpu_end(2, pc);
}
// The interrupt's pushed frame is dropped and the spin goes on.
uint16_t irq_handler(uint16_t pc) {
  // An IRQ on the 6809 pushes its whole register set, 12 bytes. The handler leaves by a jump and
  // not by RTI, so without this the stack would creep down 12 bytes at each interrupt.
  m6809.s += 12;
  return test_cpu_end(2, SPIN_PC);
}

// Each read is 20 seconds after the last at a million ticks a second, far beyond a frame's length.
// The pacing finds its deadline already past and the test does not wait in real time.
uint64_t late_counter() { return fake_now += 20000000; }
uint64_t late_frequency() { return 1000000; }

// The interrupt is masked in frames masked_from up to, but not including, masked_from +
// masked_frames; a negative start masks none.
int64_t masked_from = -1, masked_frames = 0;
std::vector<uint32_t> lost_by_frame, last_60_by_frame;
void lag_frame(uint64_t frame) {
  irq_masked = masked_from >= 0 && static_cast<int64_t>(frame) >= masked_from &&
               static_cast<int64_t>(frame) < masked_from + masked_frames;
  // As if the program had set I before the boundary: this frame's interrupt waits.
  m6809.i = irq_masked;
  m6809_update_limit();
  frame_run(frame);
  // Recorded once the frame's own update has run. Frames count from 0, so the index in both lists
  // is the frame number.
  lost_by_frame.push_back(panel_info.frames_lost);
  last_60_by_frame.push_back(panel_info.lost_last_60);
}

// Runs the emulated CPU on a tiny program, a spin and an interrupt handler, with the program's
// real frame and interrupt hooks. lag_frame() wraps frame_run() to set the mask before a boundary
// and note the counts after it.
class PanelLagRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_open_main_window(512, 448)) << SDL_GetError();
    settings_set_defaults(&settings);
    saved_clock = pace_clock;
    pace_clock = {late_counter, late_frequency, fake_delay};
    rom.set_reset_vector(SPIN_PC);
    rom.set_irq_vector(IRQ_PC);
  }
  void TearDown() override {
    pace_clock = saved_clock;
    // The frame limit is a global; -1 takes it off again for the tests that follow.
    frames_option = -1;
    app_close_window();
    SDL_Quit();
  }
  void run(int64_t from, int64_t count, int32_t limit) {
    masked_from = from;
    masked_frames = count;
    lost_by_frame.clear();
    last_60_by_frame.clear();
    quit_requested = reset_requested = paused = menu_shown = 0;
    // This is what ends the run, as the cycle limit given to m6809_run() below is the largest
    // 64-bit number.
    frames_option = limit;
    // Static, so the table outlives this call and the pointer handed to the board stays valid.
    static M6809Ops ops_lag = {lag_frame, frame_on_irq, app_report_fault};
    test_board_start(rom, ACCURACY_MAME, &ops_lag);
    test_add_routine(-1, SPIN_PC, spin);
    test_add_routine(-1, IRQ_PC, irq_handler);
    sound_board.block_sink = app_on_sound_block;
    sound_reset(main_board.rom.sound, 1);
    // What the board start does.
    std::memset(lag_window, 0, sizeof lag_window);
    irq_seen = 0;
    last_irq_frame = 0;
    panel_board_start();
    m6809_run(~0ULL);
  }
  PaceClock saved_clock;
  TestRomImage rom;
};

TEST_F(PanelLagRunTest, EachMissedInterruptIsOneLagFrame) {
  for (int64_t k : {1, 3, 59}) {
    SCOPED_TRACE(k);
    // The last entry read below is 10 + k + 60, so the run goes one frame beyond it. With k = 3
    // the limit is 74, and frames 0 to 74 make 75 entries.
    int32_t limit = static_cast<int32_t>(10 + k + 61);
    run(10, k, limit);
    ASSERT_EQ(lost_by_frame.size(), static_cast<size_t>(limit + 1));
    EXPECT_EQ(lost_by_frame[10], 0u);
    EXPECT_EQ(lost_by_frame[10 + k], static_cast<uint32_t>(k)) << "frames 11 to 10 + k";
    EXPECT_EQ(lost_by_frame[limit], static_cast<uint32_t>(k)) << "none after the interrupt came back";
    // With k = 3, frames 10 to 12 are masked and 11 to 13 are lost. The window still holds frame
    // 13 at frame 72 and has dropped it at 73. With k = 59 all the lost frames still fit in the 60
    // at once.
    EXPECT_EQ(last_60_by_frame[10 + k], static_cast<uint32_t>(k));
    EXPECT_EQ(last_60_by_frame[10 + k + 59], 1u);
    EXPECT_EQ(last_60_by_frame[10 + k + 60], 0u) << "sixty frames after the last one";
  }
}

// Missing interrupts count as lag only after one has been taken, so a program that starts with
// interrupts masked is not reported as slow.
TEST_F(PanelLagRunTest, NoLagBeforeTheFirstInterrupt) {
  run(0, 1000, 30);  // masked from the start: no interrupt is ever taken
  EXPECT_EQ(lost_by_frame.back(), 0u);
  EXPECT_EQ(irq_seen, 0);
}

// --- Placement and the panels on a real renderer

TEST(PanelPlace, MarginsDecideAndTheLeftMarginScales) {
  // Both margins must be at least 56 pixels, half the panel's own width; the first two cases fail
  // on one side each. The panel is centred in the left margin, (149 - 127) / 2 = 11, and in the
  // height, (672 - 571) / 2 = 50. The right one keeps the same distance from the picture's edge:
  // 149 + 896 + 11 = 1056.
  struct Case {
    SDL_Rect picture;
    int w, h;
    int shown;
    SDL_Rect left, right;
  } cases[] = {
      {{55, 0, 400, 300}, 511, 300, 0, {}, {}},                                   // left margin 55
      {{56, 0, 400, 300}, 511, 300, 0, {}, {}},                                   // right margin 55
      {{56, 0, 400, 300}, 512, 300, 1, {5, 46, 46, 207}, {461, 46, 46, 207}},     // 56 on both sides
      {{149, 0, 896, 672}, 1195, 672, 1, {11, 50, 127, 571}, {1056, 50, 127, 571}},
      {{240, 0, 1440, 1080}, 1920, 1080, 1, {17, 76, 206, 927}, {1697, 76, 206, 927}},  // full HD at 4:3
      {{300, 0, 400, 300}, 1000, 300, 1, {121, 20, 57, 260}, {821, 20, 57, 260}},       // limited by the height
      {{0, 0, 1920, 1080}, 1920, 1080, 0, {}, {}},                                // stretched: no margins
  };
  for (const Case& c : cases) {
    SDL_Rect l{}, r{};
    int shown = panel_place(c.picture, c.w, c.h, &l, &r);
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.picture.x));
    ASSERT_EQ(shown, c.shown);
    if (!shown) continue;
    EXPECT_EQ(std::vector<int>({l.x, l.y, l.w, l.h}), std::vector<int>({c.left.x, c.left.y, c.left.w, c.left.h}));
    EXPECT_EQ(std::vector<int>({r.x, r.y, r.w, r.h}), std::vector<int>({c.right.x, c.right.y, c.right.w, c.right.h}));
  }
}

// Takes the panels through scaling and SDL to the window's pixels. RAM is zeroed, so the left
// panel shows DEMO and rank 0.
class PanelRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_open_main_window(1195, 672)) << SDL_GetError();
    settings_set_defaults(&settings);
    settings.panels = 1;
    load_code_font();
    std::memset(main_board.ram, 0, sizeof main_board.ram);
    paused = menu_shown = 0;
    menu_frame = -1;
    // No panel_update_stats() runs in these tests to copy the inputs from the board, so the idle
    // state is written straight into the record.
    panel_info.p1 = panel_info.p2 = panel_info.system = 0xFF;  // nothing held
  }
  void TearDown() override {
    app_close_window();
    std::memset(&decoded_gfx, 0, sizeof decoded_gfx);
    SDL_Quit();
  }
  // The renderer's output after the margins were cleared and the panels drawn.
  std::vector<uint32_t> draw(SDL_Rect picture) {
    // Clearing to black makes any place the panels did not touch read back as 0.
    SDL_SetRenderDrawColor(main_renderer, 0, 0, 0, 255);
    SDL_RenderClear(main_renderer);
    panel_draw_sides(picture, 1195, 672);
    std::vector<uint32_t> pixels(1195 * 672);
    EXPECT_EQ(SDL_RenderReadPixels(main_renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), 1195 * 4), 0)
        << SDL_GetError();
    return pixels;
  }
  // SDL's RGB888 format takes four bytes a pixel with the top one unused; the mask keeps that byte
  // out of the comparisons.
  static uint32_t pixel(const std::vector<uint32_t>& p, int x, int y) { return p[y * 1195 + x] & 0xFFFFFF; }
};

TEST_F(PanelRenderTest, PanelsFillTheMarginsOfTheWindow) {
  SDL_Rect picture = present_dest_rect(1195, 672, SCALING_FIT, ASPECT_4_3);  // 896 x 672 at x 149
  settings.keys[KEY_ROW_WINDOW + WINDOW_KEY_RESET][0] = 0;
  settings.keys[KEY_ROW_WINDOW + WINDOW_KEY_RECORD][0] = SDL_SCANCODE_BACKSPACE;
  std::vector<uint32_t> p = draw(picture);
  // The left panel at 11, 50 (127 x 571) and the right one at 1056, 50: flat areas keep their colour.
  auto left_at = [&](int px, int py) { return pixel(p, 11 + px * 127 / 112, 50 + py * 571 / 504); };
  // Turns the panel's own coordinates into window pixels. (60, 112) lands on x 1056 + 68 and y 50
  // + 126, in the gap between rows 107 and 116. Points well inside flat areas are chosen because
  // filtering blends the edges.
  auto right_at = [&](int px, int py) { return pixel(p, 1056 + px * 127 / 112, 50 + py * 571 / 504); };
  EXPECT_EQ(left_at(100, 150), PANEL_BOX_FILL) << "inside the DEMO box";
  EXPECT_EQ(left_at(50, 172), PANEL_BACKGROUND) << "between two boxes";
  EXPECT_EQ(left_at(55, 265), PANEL_DARK) << "the rank bar at rank 0";
  EXPECT_EQ(left_at(62, 348 + 25), PANEL_DARK) << "the attack button not held";
  EXPECT_EQ(right_at(60, 460), PANEL_BOX_FILL) << "inside the KEYS box";
  EXPECT_EQ(right_at(60, 112), PANEL_BACKGROUND) << "between two boxes";
  EXPECT_EQ(pixel(p, 5, 300), 0u) << "the margin around the panel";
  EXPECT_EQ(pixel(p, 600, 300), 0u) << "the picture's place is left alone";
  EXPECT_STREQ(panel_info.key_names[0], "ESCAPE");
  EXPECT_STREQ(panel_info.key_names[5], "") << "reset bound to nothing";
  EXPECT_STREQ(panel_info.key_names[6], "BACKSP") << "six characters, upper case";

  // Nothing when the setting is off or a margin is too narrow; the record is not refreshed either.
  panel_info.paused = 0;
  // The global and the record now differ on purpose: if a skipped drawing refreshed the record all
  // the same, its paused field would turn to 1.
  paused = 1;
  settings.panels = 0;
  std::vector<uint32_t> off = draw(picture);
  // 1195 - 55 - 1085 = 55, so both margins are one pixel under the limit.
  SDL_Rect narrow = {55, 0, 1085, 672};
  settings.panels = 1;
  std::vector<uint32_t> too_narrow = draw(narrow);
  for (size_t i = 0; i < off.size(); i++) {
    ASSERT_EQ(off[i] & 0xFFFFFF, 0u) << i;
    ASSERT_EQ(too_narrow[i] & 0xFFFFFF, 0u) << i;
  }
  EXPECT_EQ(panel_info.paused, 0);
  // The same call with room for the panels does copy the flag, which shows that the check before
  // it could have failed.
  draw(picture);
  EXPECT_EQ(panel_info.paused, 1);
  paused = 0;
}

TEST_F(PanelRenderTest, MenuHelpFromTheMenuOrAtTheMenuFrame) {
  // Static, so the lambda can use them without a capture.
  static const char* title = "VOLUME";
  static const char* help = "HOW LOUD";
  panel_sources.menu_help = [](const char** t, const char** h) {
    *t = title;
    *h = help;
  };
  SDL_Rect picture = present_dest_rect(1195, 672, SCALING_FIT, ASPECT_4_3);
  draw(picture);
  EXPECT_EQ(panel_info.menu_shown, 0);
  menu_shown = 1;
  draw(picture);
  EXPECT_EQ(panel_info.menu_shown, 1);
  // These compare addresses and not text: the record holds the very pointers the menu handed over.
  EXPECT_EQ(panel_info.menu_title, title);
  EXPECT_EQ(panel_info.menu_help, help);
  menu_shown = 0;
  // With the menu closed, the frame number matching menu_frame is enough to bring up the help
  // panel.
  current_frame = 77;
  menu_frame = 77;  // --menu opens the menu at this frame
  draw(picture);
  EXPECT_EQ(panel_info.menu_shown, 1);
  // The source is a global; left set, later drawings with the menu open would still call this
  // test's lambda.
  panel_sources.menu_help = nullptr;
  menu_frame = -1;
}

}  // namespace

}  // namespace tests::panel_test
