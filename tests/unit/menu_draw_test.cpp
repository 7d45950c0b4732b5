// The menu and the message bar drawn into a picture with glyphs of the test's
// own: every printable character a solid block of pen 0 (or a pen pattern),
// so that each text cell's colour says what was drawn there.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/video.h"
#include "features/menu.h"
#include "services/settings.h"

namespace {

constexpr uint32_t DIM_OF_WHITE = 0x0F0F0F;

// Solid glyphs for the codes in `solid` (all printable ones when NULL); every other code transparent.
void set_glyphs(const char* solid) {
  std::memset(decoded_gfx.chars, 3, sizeof decoded_gfx.chars);
  for (int code = 0x21; code < 0x7F; code++)
    if (!solid || std::strchr(solid, code)) std::memset(decoded_gfx.chars[code], 0, sizeof decoded_gfx.chars[code]);
}

class MenuDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_set_defaults(&s);
    set_glyphs(nullptr);
    fill(0xFFFFFF);
  }
  void fill(uint32_t colour) {
    for (auto& line : picture.pixels)
      for (uint32_t& p : line) p = colour;
  }
  // The colour of a text cell's top-left pixel.
  uint32_t cell(int column, int row) const { return picture.pixels[row * 8][column * 8]; }
  // One letter per cell of a row: L label, V value, S selected, B bar, d dimmed, ? anything else.
  std::string row_map(int row) const {
    std::string out;
    for (int c = 0; c < MENU_COLUMNS; c++) {
      uint32_t p = cell(c, row);
      out += p == MENU_COLOUR_LABEL ? 'L' : p == MENU_COLOUR_VALUE ? 'V' : p == MENU_COLOUR_SELECTED ? 'S'
           : p == MENU_COLOUR_BAR ? 'B' : p == DIM_OF_WHITE ? 'd' : '?';
    }
    return out;
  }
  Settings s;
  FramePicture picture;
};

}  // namespace

TEST_F(MenuDrawTest, CharacterPensScaleTheColourAndPenThreeLeavesThePicture) {
  for (int x = 0; x < 8; x++) decoded_gfx.chars['A'][0][x] = static_cast<uint8_t>(x % 4);
  menu_draw_char(&picture, 2, 1, 'A', 0xF8D040);
  const uint32_t expected[4] = {0xF8D040, 0xA48A2A, 0x6A591B, 0xFFFFFF};
  for (int x = 0; x < 8; x++) EXPECT_EQ(picture.pixels[8][16 + x], expected[x % 4]) << x;
  EXPECT_EQ(picture.pixels[9][16], 0xF8D040u);
  EXPECT_EQ(picture.pixels[8][15], 0xFFFFFFu);  // nothing outside the cell
  EXPECT_EQ(picture.pixels[16][16], 0xFFFFFFu);
  menu_draw_char(&picture, 32, 0, 'A', 0);  // off the grid: nothing, no write out of bounds
  menu_draw_char(&picture, 0, 28, 'A', 0);
  EXPECT_EQ(picture.pixels[0][0], 0xFFFFFFu);
}

TEST_F(MenuDrawTest, BannerCentresTheTextOnABarOneCellWider) {
  struct Case {
    std::string text;
    int left, right;  // the bar's x range, right exclusive
    std::string map;  // row 27
  } cases[] = {
      {"XXXXXXXXXX", 80, 176, "ddddddddddBSSSSSSSSSSBdddddddddd"},
      {"XX XX", 96, 152, "ddddddddddddBSSBSSBddddddddddddd"},  // 5 characters from column 13
      {std::string(32, '.') + "XXXXXXXX", 0, 256, std::string(32, 'B')},  // only the first 32 characters show
  };
  set_glyphs("X");
  for (const Case& c : cases) {
    fill(DIM_OF_WHITE);
    menu_draw_banner(&picture, c.text.c_str());
    EXPECT_EQ(row_map(27), c.map) << c.text;
    for (int y = 200; y < FRAME_HEIGHT; y++) {
      for (int x = 0; x < FRAME_WIDTH; x++) {
        bool in_bar = y >= 214 && x >= c.left && x < c.right;
        uint32_t p = picture.pixels[y][x];
        if (!in_bar) {
          ASSERT_EQ(p, DIM_OF_WHITE) << c.text << " at " << x << "," << y;
        } else if (y < 216) {
          ASSERT_EQ(p, MENU_COLOUR_BAR) << c.text << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(MenuDrawTest, PictureDimmedHeaderCentredHelpOnTheBottomRow) {
  menu_open_pause();
  menu_draw(&picture, &s);
  // "VOSTRELAN FERROW V0.1.1" is 23 characters: from column 4.
  EXPECT_EQ(row_map(0), "ddddSSSSSSSSSdSSSSSSdSSSSSSddddd");
  EXPECT_EQ(row_map(1), std::string(32, 'd'));
  // PAUSED's title from column 0; RESUME selected on row 3 with the bar behind it.
  EXPECT_EQ(row_map(2).substr(0, 7), std::string(6, '?') + "d");
  EXPECT_EQ(picture.pixels[16][0], MENU_COLOUR_TITLE);
  EXPECT_EQ(row_map(3), "BSSSSSS" + std::string(25, 'B'));
  EXPECT_EQ(row_map(4), "dLLLLdLLLLLdddVVVVdV" + std::string(12, 'd'));  // SAVE STATE ... SLOT 1 at column 14
  // RESUME has no short help: the bottom row stays dimmed; SAVE STATE's is centred there.
  EXPECT_EQ(row_map(27), std::string(32, 'd'));
  menu_selection = 2;
  fill(0xFFFFFF);
  menu_draw(&picture, &s);
  // "LEFT, RIGHT: THE SLOT": 21 characters from column 5.
  EXPECT_EQ(cell(4, 27), DIM_OF_WHITE);
  EXPECT_EQ(cell(5, 27), MENU_COLOUR_HELP);
  EXPECT_EQ(cell(25, 27), MENU_COLOUR_HELP);
  EXPECT_EQ(cell(26, 27), DIM_OF_WHITE);
  // Every pixel of a blank row is the picture divided by 16.
  for (int x = 0; x < FRAME_WIDTH; x++) ASSERT_EQ(picture.pixels[12][x], DIM_OF_WHITE) << x;
}

TEST_F(MenuDrawTest, LongScreensScrollToKeepTheSelectionNearTheMiddle) {
  set_glyphs("");  // text leaves the picture: only the bar shows
  menu_open_pause();
  menu_show(MENU_SCREEN_CONTROLS);
  ASSERT_EQ(menu_count, 31);
  struct Case {
    int selection;
    int bar_row;
  } cases[] = {{20, 16}, {3, 5}, {30, 26}, {13, 14}};  // first shown: 6, 0, 6, 1
  for (const Case& c : cases) {
    fill(0xFFFFFF);
    menu_selection = c.selection;
    menu_draw(&picture, &s);
    for (int row = 0; row < MENU_ROWS; row++)
      EXPECT_EQ(cell(0, row), row == c.bar_row ? MENU_COLOUR_BAR : DIM_OF_WHITE)
          << "selection " << c.selection << " row " << row;
  }
}

TEST_F(MenuDrawTest, ValuesAreCutAfterLongLabelsAndEndAtTheRightEdge) {
  MenuItem items[2] = {{ITEM_CONTROL_BINDING, CONTROL_JUMP, "ABCDEFGHIJKLMNOPQRST"},
                       {ITEM_CONTROL_BINDING, CONTROL_ATTACK, "UP"}};
  const int32_t jump[MAX_BINDINGS] = {SDL_SCANCODE_F10, SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_F4};
  const int32_t attack[MAX_BINDINGS] = {SDL_SCANCODE_F10, SDL_SCANCODE_F11, SDL_SCANCODE_F12, SDL_SCANCODE_PAGEUP};
  std::memcpy(s.keys[CONTROL_JUMP], jump, sizeof jump);
  std::memcpy(s.keys[CONTROL_ATTACK], attack, sizeof attack);
  std::memset(s.pads, 0, sizeof s.pads);
  menu_items = items;
  menu_count = 2;
  menu_selection = 1;
  menu_draw(&picture, &s);
  // "F10, F2, F3, F4" beside 20 characters of label: cut to "F10, F2, F" from column 22.
  EXPECT_EQ(row_map(2), "d" + std::string(20, 'L') + "dVVVVdVVVdV");
  // "F10, F11, F12, PAGEUP" (21 characters) would end past the edge from column 14: it starts at 11.
  EXPECT_EQ(row_map(3), "BSSBBBBBBBBSSSSBSSSSBSSSSBSSSSSS");
  // While capturing, the selected item reads PRESS A KEY and the help goes on with OR A BUTTON.
  menu_capturing = 1;
  fill(0xFFFFFF);
  menu_draw(&picture, &s);
  EXPECT_EQ(row_map(3), "BSSBBBBBBBBBBBSSSSSBSBSSSBBBBBBB");
  EXPECT_EQ(cell(2, 27), MENU_COLOUR_HELP);
  EXPECT_EQ(cell(28, 27), MENU_COLOUR_HELP);
  EXPECT_EQ(cell(29, 27), DIM_OF_WHITE);
  menu_capturing = 0;
}
