// The menu and the message bar drawn into a picture with glyphs of the test's
// own: every printable character a solid block of pen 0 (or a pen pattern),
// so that each text cell's colour says what was drawn there, or a block that
// also carries its code, so that the texts read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "board/video.h"
#include "features/menu.h"
#include "features/panel.h"
#include "services/settings.h"
#include "services/tile_text.h"
#include "tests/support/menu_screens.h"
#include "updater/updater.h"

namespace tests::menu_draw_test {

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
  for (int x = 0; x < 8; x++) decoded_gfx.chars[int{'A'}][0][x] = static_cast<uint8_t>(x % 4);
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
  // The header centred: "VOSTRELAN FERROW V0.1.1" (23 characters) from column 4.
  const std::string header = "VOSTRELAN FERROW V" VF_PROJECT_VERSION;
  std::string header_map(MENU_COLUMNS, 'd');
  for (size_t i = 0; i < header.size(); i++) header_map[(MENU_COLUMNS - header.size()) / 2 + i] = header[i] == ' ' ? 'd' : 'S';
  EXPECT_EQ(row_map(0), header_map);
  EXPECT_EQ(row_map(1), std::string(32, 'd'));
  // PAUSED's title from column 0; RESUME selected on row 3 with the bar behind it.
  EXPECT_EQ(row_map(2).substr(0, 7), std::string(6, '?') + "d");
  EXPECT_EQ(picture.pixels[16][0], MENU_COLOUR_TITLE);
  EXPECT_EQ(row_map(3), "BSSSSSS" + std::string(25, 'B'));
  // SAVE STATE ... SLOT 1 at column 19, the values' column of the screen's longest name, PICTURE AND SOUND.
  EXPECT_EQ(row_map(4), "dLLLLdLLLLL" + std::string(8, 'd') + "VVVVdV" + std::string(7, 'd'));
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

// With the default bindings CONTROLS takes 34 rows: ATTACK's and MENU's
// values go on in a second line.
TEST_F(MenuDrawTest, LongScreensScrollToKeepTheSelectionNearTheMiddle) {
  set_glyphs("");  // text leaves the picture: only the bar shows
  menu_open_pause();
  menu_show(MENU_SCREEN_CONTROLS);
  ASSERT_EQ(menu_count, 32);
  struct Case {
    int selection;
    int bar_row, bar_rows;
  } cases[] = {{21, 15, 1}, {4, 6, 1}, {31, 26, 1}, {14, 14, 1}, {25, 19, 2}, {6, 8, 2}};  // first shown: 8, 0, 8, 3, 8, 0
  for (const Case& c : cases) {
    fill(0xFFFFFF);
    menu_selection = c.selection;
    menu_draw(&picture, &s);
    for (int row = 0; row < MENU_ROWS; row++)
      EXPECT_EQ(cell(0, row), row >= c.bar_row && row < c.bar_row + c.bar_rows ? MENU_COLOUR_BAR : DIM_OF_WHITE)
          << "selection " << c.selection << " row " << row;
  }
}

TEST_F(MenuDrawTest, LongValuesGoOnInASecondLineAndEndInDots) {
  MenuItem items[2] = {{ITEM_CONTROL_BINDING, CONTROL_JUMP, "ABCDEFGHIJKLMNOPQRST"},
                       {ITEM_CONTROL_BINDING, CONTROL_ATTACK, "UP"}};
  const int32_t jump[MAX_BINDINGS] = {SDL_SCANCODE_F10, SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_F4};
  const int32_t attack[MAX_BINDINGS] = {SDL_SCANCODE_F10, SDL_SCANCODE_F11, SDL_SCANCODE_F12, SDL_SCANCODE_PAGEUP};
  std::memcpy(s.keys[CONTROL_JUMP], jump, sizeof jump);
  std::memcpy(s.keys[CONTROL_ATTACK], attack, sizeof attack);
  std::memset(s.pads, 0, sizeof s.pads);
  std::memset(decoded_gfx.chars[int{'.'}], 1, sizeof decoded_gfx.chars[int{'.'}]);  // the dots show as '?'
  menu_items = items;
  menu_count = 2;
  menu_selection = 1;
  menu_draw(&picture, &s);
  // The 20 characters of label put the values of both items at column 22,
  // with 9 cells before the last column, which stays empty: "F10, F2, F3, F4"
  // breaks after a comma, and its second line stands under its first, beside
  // no name.
  EXPECT_EQ(row_map(2), "d" + std::string(20, 'L') + "dVVVVdVVVdd");
  EXPECT_EQ(row_map(3), std::string(22, 'd') + "VVVdVVdddd");
  // "F10, F11, F12, PAGEUP": its second line keeps "F12, P" before the dots.
  EXPECT_EQ(row_map(4), "BSSBBBBBBBBBBBBBBBBBBBSSSSBSSSSB");
  EXPECT_EQ(row_map(5), std::string(22, 'B') + "SSSSBS???B");
  EXPECT_EQ(row_map(6), std::string(32, 'd'));
  // While capturing, the selected item reads PRESS A KEY in its rows and the help goes on with OR A BUTTON.
  menu_capturing = 1;
  fill(0xFFFFFF);
  menu_draw(&picture, &s);
  EXPECT_EQ(row_map(4), "BSSBBBBBBBBBBBBBBBBBBBSSSSSBSBBB");
  EXPECT_EQ(row_map(5), std::string(22, 'B') + "SSSBBBBBBB");
  EXPECT_EQ(cell(2, 27), MENU_COLOUR_HELP);
  EXPECT_EQ(cell(28, 27), MENU_COLOUR_HELP);
  EXPECT_EQ(cell(29, 27), DIM_OF_WHITE);
  menu_capturing = 0;
}

namespace {

// Glyphs that carry their own code: row 0 lit where the code's bits are 1,
// rows 1 to 7 lit whole, so that each cell's colour and character read back.
void set_code_glyphs() {
  std::memset(decoded_gfx.chars, 3, sizeof decoded_gfx.chars);
  for (int code = 0x21; code < 0x7F; code++) {
    for (int x = 0; x < 8; x++) decoded_gfx.chars[code][0][x] = (code >> x & 1) ? 0 : 3;
    for (int y = 1; y < 8; y++) std::memset(decoded_gfx.chars[code][y], 0, sizeof decoded_gfx.chars[code][y]);
  }
}

// The code of the character drawn in colour in a text cell (set_code_glyphs).
int code_at(const FramePicture& picture, int column, int row, uint32_t colour) {
  int code = 0;
  for (int x = 0; x < 8; x++) code |= (picture.pixels[row * 8][column * 8 + x] == colour) << x;
  return code;
}

// What one text row of the menu shows, read back from the picture.
struct ShownRow {
  char kind = 'B';  // T title, I an item (its label), C a value's further line, S the selected item's bar, B blank
  std::string label, value;
  int label_start = -1, label_end = -1, value_start = -1, value_end = -1;
};

ShownRow read_row(const FramePicture& picture, int row) {
  ShownRow shown;
  if (picture.pixels[row * 8][0] == MENU_COLOUR_BAR) {
    shown.kind = 'S';
    return shown;
  }
  std::string* text = nullptr;
  for (int c = 0; c < MENU_COLUMNS; c++) {
    const uint32_t colour = picture.pixels[row * 8 + 1][c * 8];
    const bool label = colour == MENU_COLOUR_LABEL, value = colour == MENU_COLOUR_VALUE,
               title = colour == MENU_COLOUR_TITLE;
    if (!label && !value && !title) {
      if (text) *text += ' ';
      continue;
    }
    const int code = code_at(picture, c, row, colour);
    if (title) {
      shown.kind = 'T';
      text = &shown.label;
    } else if (label) {
      if (shown.label_start < 0) shown.label_start = c;
      shown.label_end = c;
      text = &shown.label;
    } else {
      if (shown.value_start < 0) {
        shown.value_start = c;
        // Blanks after the label belong to neither text.
        while (!shown.label.empty() && shown.label.back() == ' ') shown.label.pop_back();
      }
      text = &shown.value;
      shown.value_end = c;
    }
    *text += static_cast<char>(code);
  }
  for (std::string* t : {&shown.label, &shown.value})
    while (!t->empty() && t->back() == ' ') t->pop_back();
  if (shown.kind != 'T') shown.kind = shown.label_start >= 0 ? 'I' : shown.value_start >= 0 ? 'C' : 'B';
  return shown;
}

std::string without_blanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

// Shown is the whole text (its blanks may fall where its lines break), or a
// beginning of it that ends in "...".
bool shows(const std::string& shown, const std::string& whole) {
  const std::string a = without_blanks(shown), b = without_blanks(whole);
  if (a == b) return true;
  return a.size() > 3 && a.compare(a.size() - 3, 3, "...") == 0 && b.compare(0, a.size() - 3, a, 0, a.size() - 3) == 0 &&
         a.size() - 3 < b.size();
}

// The settings and screens with every text as long as it gets: four keys with
// long names and four pad bindings on every control and window key, each DIP
// row on its longest option, an update with a long version, twenty replays.
void make_everything_long(Settings* s) {
  const int32_t keys[MAX_BINDINGS] = {SDL_SCANCODE_KP_MEMSUBTRACT, SDL_SCANCODE_KP_HEXADECIMAL,
                                      SDL_SCANCODE_KP_MEMMULTIPLY, SDL_SCANCODE_KP_MEMCLEAR};
  const PadBinding pads[MAX_BINDINGS] = {{PAD_KIND_BUTTON, SDL_CONTROLLER_BUTTON_PADDLE1},
                                         {PAD_KIND_BUTTON, SDL_CONTROLLER_BUTTON_TOUCHPAD},
                                         {PAD_KIND_BUTTON, SDL_CONTROLLER_BUTTON_MISC1},
                                         {PAD_KIND_AXIS, SDL_CONTROLLER_AXIS_TRIGGERLEFT}};
  for (int row = 0; row < KEY_ROWS; row++) std::memcpy(s->keys[row], keys, sizeof keys);
  for (int row = 0; row < PAD_ROWS; row++) std::memcpy(s->pads[row], pads, sizeof pads);
  for (int row = 0; row < DIP_SWITCH_COUNT; row++) {
    const DipSwitch& dip = DIP_SWITCHES[row];
    const DipOption* longest = &dip.options[0];
    for (int o = 1; o < dip.option_count; o++)
      if (std::strlen(dip.options[o].name) > std::strlen(longest->name)) longest = &dip.options[o];
    uint8_t* byte = dip.switch_byte == 1 ? &s->dsw1 : &s->dsw2;
    *byte = static_cast<uint8_t>((*byte & ~dip.mask) | longest->value);
  }
  updater.status.store(UPDATER_AVAILABLE);
  std::snprintf(updater.latest_version, sizeof updater.latest_version, "10.20.300-RC.1");
  menu_open_pause();
  char labels[MENU_REPLAYS_MAX][MENU_REPLAY_TEXT_SIZE];
  char descriptions[MENU_REPLAYS_MAX][MENU_REPLAY_TEXT_SIZE];
  for (int k = 0; k < MENU_REPLAYS_MAX; k++) {
    std::snprintf(labels[k], sizeof labels[k], "12-31 23:%02d", k);
    std::snprintf(descriptions[k], sizeof descriptions[k], "BOARD+ 123:%02d", k);
  }
  menu_set_replays(MENU_REPLAYS_MAX, labels, descriptions);
  menu_build_update();
}

}  // namespace

// The header names the program and its version, the project's.
TEST_F(MenuDrawTest, HeaderShowsTheProjectsVersion) {
  set_code_glyphs();
  menu_open_pause();
  menu_draw(&picture, &s);
  std::string shown;
  for (int c = 0; c < MENU_COLUMNS; c++)
    shown += picture.pixels[1][c * 8] == MENU_COLOUR_SELECTED ? static_cast<char>(code_at(picture, c, 0, MENU_COLOUR_SELECTED)) : ' ';
  EXPECT_EQ(shown.substr(shown.find_first_not_of(' '), shown.find_last_not_of(' ') + 1 - shown.find_first_not_of(' ')),
            "VOSTRELAN FERROW V" VF_PROJECT_VERSION);
}

namespace {

// Where the drawn lines of one value meet ("before" the end of one, "after"
// the next): between two words, or inside a word longer than the room, the
// only one that cannot go whole on a line.
bool breaks_between_words(const std::string& before, std::string after, const std::string& whole, int room) {
  if (after.size() > 3 && after.compare(after.size() - 3, 3, "...") == 0) after.resize(after.size() - 3);
  if (whole.find(before + " " + after) != std::string::npos) return true;
  const std::string last = before.substr(before.rfind(' ') == std::string::npos ? 0 : before.rfind(' ') + 1);
  const std::string first = after.substr(0, after.find(' '));
  return static_cast<int>((last + first).size()) > room;
}

// The text of a row drawn in one colour, blanks between its characters kept.
std::string text_in(const FramePicture& picture, int row, uint32_t colour) {
  std::string text;
  for (int c = 0; c < MENU_COLUMNS; c++)
    text += picture.pixels[row * 8 + 1][c * 8] == colour ? static_cast<char>(code_at(picture, c, row, colour)) : ' ';
  size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

}  // namespace

// Every screen, with every selection, with the default texts and with every
// text at its longest, read back from what is drawn: each item's name stands
// from column 1 on its first line only, a value's further lines under its
// first beside no name; the values of a screen share one column, never left of
// column 14 and right of every name by at least one blank cell (a longer name
// is shortened), and end before the last column; what is shown is the whole
// text, or its beginning ending in "...", broken into lines only between
// words; a screen longer than its rows says which way more items lie. The menu is
// drawn in the board's 256 x 224 picture, which the window scales whole: these
// columns hold at every window size.
TEST_F(MenuDrawTest, EveryRowOfEveryScreenKeepsItsWordsAndColumns) {
  set_code_glyphs();
  for (int setup = 0; setup < 2; setup++) {
    settings_set_defaults(&s);
    updater.status.store(UPDATER_IDLE);
    updater.latest_version[0] = 0;
    menu_open_pause();
    if (setup == 1) make_everything_long(&s);
    for (int screen = 0; screen < MENU_SCREEN_COUNT; screen++) {
      menu_show(static_cast<MenuScreen>(screen));
      int screen_column = -1;
      for (int selection = 0; selection < menu_count; selection++) {
        if (!menu_selectable(menu_items[selection].kind)) continue;
        menu_selection = selection;
        fill(0xFFFFFF);
        menu_draw(&picture, &s);
        const std::string where = "setup " + std::to_string(setup) + ", screen " + std::to_string(screen) +
                                  ", selection " + std::to_string(selection);
        std::vector<ShownRow> rows;
        for (int row = MENU_FIRST_ITEM_ROW; row < MENU_HELP_ROW; row++) rows.push_back(read_row(picture, row));

        // One column for the screen's values, whichever part of it is shown.
        for (size_t r = 0; r < rows.size(); r++) {
          const ShownRow& row = rows[r];
          if (row.kind == 'C') {
            // A further line of the value above, never the first row shown (its name would be out of sight).
            EXPECT_TRUE(r > 0 && (rows[r - 1].kind == 'C' || (rows[r - 1].kind == 'I' && rows[r - 1].value_start >= 0)))
                << where << ": a value's line under no value: " << row.value;
          }
          if (row.kind != 'I' && row.kind != 'C') continue;
          if (row.kind == 'I') {
            EXPECT_EQ(row.label_start, 1) << where << ": " << row.label;
          }
          if (row.value_start < 0) continue;
          EXPECT_LT(row.value_end, MENU_COLUMNS - 1) << where << ": " << row.label << " " << row.value;
          EXPECT_GE(row.value_start, 14) << where << ": " << row.label << " " << row.value;
          if (row.kind == 'I') {
            EXPECT_LE(row.label_end + 2, row.value_start) << where << ": " << row.label;
          }
          if (screen_column < 0) screen_column = row.value_start;
          EXPECT_EQ(row.value_start, screen_column) << where << ": " << row.label << " " << row.value;
        }

        // The texts: the rows read as the screen's items from some item on, an
        // item's lines one after the other under its name.
        std::vector<ShownRow> entries;
        std::vector<std::vector<std::string>> lines;  // each entry's value lines
        for (const ShownRow& row : rows) {
          // A name shown again beside a further line would read as a second setting of that name.
          EXPECT_FALSE(!entries.empty() && row.kind == 'I' && entries.back().kind == 'I' &&
                       row.label == entries.back().label && row.value_start >= 0 && !lines.back().empty())
              << where << ": " << row.label << " shown again beside " << row.value;
          const bool same_item = !entries.empty() && ((row.kind == 'S' && entries.back().kind == 'S') ||
                                                      (row.kind == 'C' && entries.back().kind == 'I'));
          if (same_item) {
            if (row.kind == 'C') {
              entries.back().value.append(" ").append(row.value);
              lines.back().push_back(row.value);
            }
          } else {
            entries.push_back(row);
            lines.push_back(row.value.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.value});
          }
        }
        while (!entries.empty() && entries.back().kind == 'B') entries.pop_back();
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const ShownRow& e) { return e.kind == 'S'; }), 1)
            << where;
        int shown_from = -1;
        for (int first = 0; first < menu_count && shown_from < 0; first++) {
          bool all = first + static_cast<int>(entries.size()) <= menu_count;
          for (size_t k = 0; all && k < entries.size(); k++) {
            const int i = first + static_cast<int>(k);
            const MenuItem& item = menu_items[i];
            const ShownRow& e = entries[k];
            char buf[MENU_BINDING_TEXT_SIZE];
            if (item.kind == ITEM_TITLE)
              all = e.kind == 'T' && shows(e.label, item.label);
            else if (item.kind == ITEM_BLANK)
              all = e.kind == 'B';
            else if (i == menu_selection)
              all = e.kind == 'S';
            else if (!menu_item_value(&item, &s, buf, sizeof buf)[0])
              all = e.kind == 'I' && e.label == item.label;  // with no value, the whole row is the name's
            else
              all = e.kind == 'I' && shows(e.label, item.label) &&
                    shows(e.value, menu_item_value(&item, &s, buf, sizeof buf));
          }
          if (all) shown_from = first;
        }
        ASSERT_GE(shown_from, 0) << where << ": the rows do not show the screen's items whole or ending in dots";
        for (size_t k = 0; k < entries.size(); k++) {
          char buf[MENU_BINDING_TEXT_SIZE];
          const std::string whole = menu_item_value(&menu_items[shown_from + k], &s, buf, sizeof buf);
          for (size_t line = 1; line < lines[k].size(); line++)
            EXPECT_TRUE(breaks_between_words(lines[k][line - 1], lines[k][line], whole, MENU_COLUMNS - 1 - screen_column))
                << where << ": \"" << whole << "\" breaks inside a word: " << lines[k][line - 1] << " / "
                << lines[k][line];
        }

        // Items out of sight are announced under the header.
        int after = shown_from + static_cast<int>(entries.size());
        while (after < menu_count && menu_items[after].kind == ITEM_BLANK) after++;
        const std::string more = text_in(picture, MENU_MORE_ROW, MENU_COLOUR_HELP);
        const std::string expected = shown_from > 0 && after < menu_count ? "MORE ABOVE AND BELOW"
                                     : shown_from > 0                    ? "MORE ABOVE"
                                     : after < menu_count                ? "MORE BELOW"
                                                                         : "";
        EXPECT_EQ(more, expected) << where;
      }
    }
  }
  updater.status.store(UPDATER_IDLE);
  updater.latest_version[0] = 0;
}

// Every help the menu gives, on its bottom row and in the side panel, as the
// panel lays out its lines: no line splits a word, but where a word is longer
// than a line, and then after a mark within it ("VOSTRELAN." "INI.").
TEST_F(MenuDrawTest, EveryHelpKeepsItsWords) {
  auto check_panel_lines = [](const std::string& where, const char* text) {
    for (const char* at = text; *at;) {
      const int take = panel_line_length(at);
      ASSERT_GT(take, 0) << where;
      ASSERT_LE(take, PANEL_LINE_LENGTH) << where;
      const char* rest = at + take;
      if (*rest && *rest != ' ' && at[take - 1] != ' ') {
        // Inside a word: only one longer than a line, and after a mark where it has one.
        const char* word = at + take;
        while (word > text && word[-1] != ' ') word--;
        const char* word_end = rest;
        while (*word_end && *word_end != ' ') word_end++;
        EXPECT_GT(word_end - word, PANEL_LINE_LENGTH) << where << ": \"" << text << "\" splits a word at "
                                                      << std::string(at, static_cast<size_t>(take));
        bool mark_in_reach = false;
        for (const char* m = word; m < at + PANEL_LINE_LENGTH && m < word_end; m++)
          mark_in_reach = mark_in_reach || std::strchr("./-,:", *m);
        if (mark_in_reach) {
          EXPECT_TRUE(std::strchr("./-,:", at[take - 1])) << where << ": " << text;
        }
      }
      at = rest;
      while (*at == ' ') at++;
    }
  };
  menu_for_every_item("10.20.300-RC.1", [&] {
    const std::string where = std::string("screen ") + std::to_string(menu_screen) + ", " +
                              menu_items[menu_selection].label;
    EXPECT_LE(std::strlen(menu_short_help(&menu_items[menu_selection])), static_cast<size_t>(MENU_COLUMNS)) << where;
    for (int capturing = 0; capturing < 2; capturing++) {
      menu_capturing = capturing;
      const char *title = nullptr, *help = nullptr;
      menu_long_help(&title, &help);
      ASSERT_TRUE(title && help) << where;
      check_panel_lines(where, title);
      check_panel_lines(where, help);
    }
    menu_capturing = 0;
  });
  // The layout itself, on the forms of the faults.
  struct Case {
    const char* text;
    int take;
  } cases[] = {
      {"IN VOSTRELAN.INI.", 2},
      {"VOSTRELAN.INI.", 10},            // "VOSTRELAN." then "INI."
      {"ABCDEFGHIJKLMNOP", 12},          // no mark: the line's end
      {"LEFT CTRL, Z / B, X", 12},       // "LEFT CTRL, Z" fits whole
      {"SHORT", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(panel_line_length(c.text), c.take) << c.text;
}

// An update on offer adds its item to PAUSED with a name longer than the
// others: the values of the other items stay in the column they have without it.
TEST_F(MenuDrawTest, PausedValuesKeepTheirColumnWhenAnUpdateIsOffered) {
  set_code_glyphs();
  auto value_columns = [&](const char* latest) {
    updater.status.store(latest[0] ? UPDATER_AVAILABLE : UPDATER_IDLE);
    std::snprintf(updater.latest_version, sizeof updater.latest_version, "%s", latest);
    menu_open_pause();
    menu_selection = menu_count - 1;  // QUIT, so that every other item reads back
    fill(0xFFFFFF);
    menu_draw(&picture, &s);
    std::vector<std::pair<std::string, int>> columns;
    for (int row = MENU_FIRST_ITEM_ROW; row < MENU_HELP_ROW; row++) {
      ShownRow shown = read_row(picture, row);
      if (shown.kind == 'I' && shown.value_start >= 0) columns.push_back({shown.label, shown.value_start});
    }
    return columns;
  };
  const auto without = value_columns("");
  ASSERT_GE(without.size(), 5u);
  for (const char* latest : {"0.2.0", "10.20.300-RC.1"}) {
    auto with = value_columns(latest);
    ASSERT_FALSE(with.empty()) << latest;
    EXPECT_EQ(with.front().first.rfind("UPDATE TO", 0), 0u) << latest;
    with.erase(with.begin());
    EXPECT_EQ(with, without) << latest;
  }
  updater.status.store(UPDATER_IDLE);
  updater.latest_version[0] = 0;
}

// In place of an offer, the update item says why none is: the whole text in
// the values' column, its words kept whole where its two lines break.
TEST_F(MenuDrawTest, TheUpdateNoticeIsShownWholeInItsColumn) {
  set_code_glyphs();
  struct Case {
    const char* latest;
    const char* url;
  } cases[] = {{"", ""},
               {"0.2.0", ""},
               {"0.2.0", "https://x/p"},
               {"10.20.300-RC.1", ""},
               {"10.20.300-RC.1", "https://x/p"}};
  for (const Case& c : cases) {
    std::snprintf(updater.latest_version, sizeof updater.latest_version, "%s", c.latest);
    std::snprintf(updater.asset_url, sizeof updater.asset_url, "%s", c.url);
    updater.expected_sha256[0] = 0;
    updater.status.store(UPDATER_FAILED);
    menu_open_pause();
    ASSERT_EQ(menu_items[1].kind, ITEM_UPDATE) << c.latest;
    menu_selection = menu_count - 1;  // QUIT, so that the update item reads back
    fill(0xFFFFFF);
    menu_draw(&picture, &s);
    const ShownRow first = read_row(picture, MENU_FIRST_ITEM_ROW + 1);
    const ShownRow second = read_row(picture, MENU_FIRST_ITEM_ROW + 2);
    char buf[MENU_BINDING_TEXT_SIZE];
    const std::string whole = menu_item_value(&menu_items[1], &s, buf, sizeof buf);
    // The screen's one column, where every other value of PAUSED stands.
    int column = -1;
    for (int row = MENU_FIRST_ITEM_ROW; row < MENU_HELP_ROW; row++) {
      const ShownRow other = read_row(picture, row);
      if (other.label == "ACCURACY") column = other.value_start;
    }
    ASSERT_GT(column, 0) << whole;
    EXPECT_EQ(first.label.rfind("UPDATE", 0), 0u) << first.label;
    EXPECT_EQ(first.value_start, column) << whole;
    std::string shown = first.value;
    // A second line of the value stands under its first, beside no name.
    if (second.kind == 'C') {
      EXPECT_EQ(second.value_start, column) << whole;
      shown += " " + second.value;
    }
    EXPECT_EQ(shown, whole);
  }
  updater.status.store(UPDATER_IDLE);
  updater.latest_version[0] = 0;
  updater.asset_url[0] = 0;
}

// Every text drawn on the board's tiles takes a cell a letter: a letter beyond
// ASCII, whatever its UTF-8 length, and a byte that begins no whole letter are
// each one "?", never a tile for each of their bytes; on the message bar as on
// the menu, and in the count that centres the bar.
TEST_F(MenuDrawTest, ALetterBeyondAsciiIsOneMarkOnTheBarAndTheMenu) {
  set_code_glyphs();
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"YOUR FILE \xC9\x83.TXT", "YOUR FILE ?.TXT"},      // two bytes
      {"YOUR FILE \xE1\xBC\x88.TXT", "YOUR FILE ?.TXT"},  // three
      {"\xF0\x9F\x8E\xAE X", "? X"},                      // four
      {"A\xC9" "B", "A?B"},                               // a lead byte without its letter
      {"A\x83\x83" "B", "A??B"},                          // bytes that begin nothing
      {"AB\xE1\xBC", "AB?"},                              // a letter cut at the text's end
      {"\xFF\xFE", "??"},
  };
  for (const Case& c : cases) {
    char cells[64];
    EXPECT_EQ(tile_text(cells, sizeof cells, c.text), std::strlen(c.shown)) << c.shown;
    EXPECT_STREQ(cells, c.shown);
    fill(0xFFFFFF);
    menu_draw_banner(&picture, c.text);
    const int length = static_cast<int>(std::strlen(c.shown)), first = (MENU_COLUMNS - length) / 2;
    std::string read;
    for (int column = first; column < first + length; column++) {
      const int code = code_at(picture, column, MENU_HELP_ROW, MENU_COLOUR_SELECTED);
      read += code ? static_cast<char>(code) : ' ';
    }
    EXPECT_EQ(read, c.shown);
    // The bar is one cell wider than the text each side, and no wider.
    EXPECT_EQ(picture.pixels[MENU_HELP_ROW * 8 - 1][(first - 1) * 8], MENU_COLOUR_BAR) << c.shown;
    EXPECT_NE(picture.pixels[MENU_HELP_ROW * 8 - 1][(first - 2) * 8 + 7], MENU_COLOUR_BAR) << c.shown;
    EXPECT_EQ(picture.pixels[MENU_HELP_ROW * 8 - 1][(first + length) * 8 + 7], MENU_COLOUR_BAR) << c.shown;
    EXPECT_NE(picture.pixels[MENU_HELP_ROW * 8 - 1][(first + length + 1) * 8], MENU_COLOUR_BAR) << c.shown;
  }
  // A cut to the room a caller has keeps whole cells and still counts them all.
  char small[4];
  EXPECT_EQ(tile_text(small, sizeof small, "\xC9\x83\xC9\x83\xC9\x83\xC9\x83"), 4u);
  EXPECT_STREQ(small, "???");
  // A version from the release server is a name in the menu: its letter is one cell there too.
  updater.status.store(UPDATER_AVAILABLE);
  std::snprintf(updater.latest_version, sizeof updater.latest_version, "2.0-\xE1\xBC\x88" "b");
  menu_open_pause();
  menu_selection = menu_count - 1;
  fill(0xFFFFFF);
  menu_draw(&picture, &s);
  EXPECT_EQ(read_row(picture, MENU_FIRST_ITEM_ROW + 1).label, "UPDATE TO V2.0-?B");
  updater.status.store(UPDATER_IDLE);
  updater.latest_version[0] = 0;
}

}  // namespace tests::menu_draw_test
