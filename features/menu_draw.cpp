#include <cctype>
#include <cstdio>
#include <cstring>

#include "board/video.h"
#include "features/menu.h"
#include "services/run_state.h"
#include "services/tile_text.h"

namespace {

// Brightness of the character pens 0, 1 and 2 out of 256; pen 3 is transparent.
constexpr uint32_t PEN_LEVEL[3] = {256, 170, 110};
constexpr int CELL = 8;
constexpr int BANNER_TOP = 214;  // the bar stands two lines above the bottom text row

// The two columns of a screen. Names start at column 1; values at column 14,
// or further right where a name of the screen is longer, so that every name
// ends at least one cell before the values and all values of a screen stand
// in one column. A name never pushes the values past column 23: they keep
// eight cells, and a longer name is shortened. Values end a cell inside the
// picture's right edge, as names begin a cell inside its left one. A value
// longer than its room goes on in a second line under itself in the values'
// column, beside no name: a name there would read as a second setting. What
// does not fit in two ends in "...".
constexpr int NAME_COLUMN = 1;
constexpr int VALUE_COLUMN = 14;
constexpr int VALUE_END = MENU_COLUMNS - 1;  // the first column right of every value
constexpr int VALUE_COLUMN_LAST = VALUE_END - 8;
constexpr int VALUE_LINES = 2;
const char* const DOTS = "...";
constexpr int DOTS_LENGTH = 3;

uint32_t scaled(uint32_t colour, uint32_t level) {
  uint32_t r = ((colour >> 16 & 0xFF) * level) >> 8;
  uint32_t g = ((colour >> 8 & 0xFF) * level) >> 8;
  uint32_t b = ((colour & 0xFF) * level) >> 8;
  return r << 16 | g << 8 | b;
}

// At most count characters of text from a column; blanks keep their cell, column 32 and beyond are cut.
void draw_text(FramePicture* picture, int column, int row, const char* text, size_t count, uint32_t colour) {
  for (size_t i = 0; i < count && text[i]; i++) {
    int c = column + static_cast<int>(i);
    if (c >= MENU_COLUMNS) break;
    if (text[i] == ' ') continue;
    menu_draw_char(picture, c, row, static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(text[i]))), colour);
  }
}

// The text in the cells from a column up to (not including) the limit: a text
// too long keeps what fits before "...".
void draw_fitted(FramePicture* picture, int column, int limit, int row, const char* text, uint32_t colour) {
  int room = limit - column;
  int length = static_cast<int>(std::strlen(text));
  if (room <= 0) return;
  if (length <= room) {
    draw_text(picture, column, row, text, static_cast<size_t>(length), colour);
    return;
  }
  int kept = room > DOTS_LENGTH ? room - DOTS_LENGTH : 0;
  draw_text(picture, column, row, text, static_cast<size_t>(kept), colour);
  draw_text(picture, column + kept, row, DOTS, static_cast<size_t>(room - kept), colour);
}

// Room for the cells of any text the menu shows: a label, a value, a help line, a message.
constexpr size_t TEXT_CELLS_SIZE = 256;

// A text as the cells it is drawn in (tile_text): every length and line break
// below counts cells, not bytes.
struct Cells {
  char text[TEXT_CELLS_SIZE];
};

Cells cells_of(const char* text) {
  Cells cells;
  tile_text(cells.text, sizeof cells.text, text);
  return cells;
}

void draw_centred(FramePicture* picture, int row, const char* text, uint32_t colour) {
  const Cells shown = cells_of(text);
  int length = static_cast<int>(std::strlen(shown.text));
  draw_text(picture, (MENU_COLUMNS - length) / 2, row, shown.text, static_cast<size_t>(length), colour);
}

void fill_lines(FramePicture* picture, int top, int bottom, int left, int right, uint32_t colour) {
  if (left < 0) left = 0;
  if (right > FRAME_WIDTH) right = FRAME_WIDTH;
  for (int y = top; y < bottom && y < FRAME_HEIGHT; y++)
    for (int x = left; x < right; x++) picture->pixels[y][x] = colour;
}

// Where a value's line ends in a room of that many cells. A binding list
// breaks where its keys end and its pad's buttons begin (after the slash),
// else after a comma between two names, other texts between two words; a word
// longer than the room is cut. The next line starts past the blanks that follow.
struct ValueLine {
  int length;  // characters of this line
  int next;    // where the next line starts
};

ValueLine break_line(const char* text, int room) {
  int length = static_cast<int>(std::strlen(text));
  if (length <= room) return {length, length};
  int after_slash = 0, after_comma = 0, between_words = 0;
  for (int end = room; end > 0; end--) {  // a line of the first `end` characters, text[end] the blank after it
    if (text[end] != ' ' || text[end - 1] == ' ') continue;
    if (text[end - 1] == '/' && !after_slash) after_slash = end;
    if (text[end - 1] == ',' && !after_comma) after_comma = end;
    if (!between_words) between_words = end;
  }
  int end = after_slash ? after_slash : after_comma ? after_comma : between_words;
  if (end == 0) return {room, room};
  int next = end;
  while (text[next] == ' ') next++;
  return {end, next};
}

// The lines a value takes in a room of that many cells, at most VALUE_LINES.
int value_lines(const char* text, int room) {
  int lines = 1;
  for (int at = break_line(text, room).next; text[at] && lines < VALUE_LINES; lines++)
    at += break_line(text + at, room).next;
  return lines;
}

// The value's lines from a row down, in the rows the item has; the last line
// that the value does not end in ends in "...".
void draw_value(FramePicture* picture, int column, int row, int rows, const char* text, uint32_t colour) {
  int room = VALUE_END - column;
  for (int line = 0; line < rows && *text; line++) {
    if (line == rows - 1) {
      draw_fitted(picture, column, VALUE_END, row + line, text, colour);
      return;
    }
    ValueLine cut = break_line(text, room);
    draw_text(picture, column, row + line, text, static_cast<size_t>(cut.length), colour);
    text += cut.next;
  }
}

int name_length(const MenuItem& item) { return static_cast<int>(tile_text_cells(item.label)); }

// The value column of a screen: the names of items that show no value (ALL TO
// DEFAULTS, BACK) do not push it, nor does the offered update's, which carries
// a version of any length and is shortened rather than move every value of PAUSED.
int value_column(const MenuItem* items, int count, const Settings* s) {
  int column = VALUE_COLUMN;
  for (int k = 0; k < count; k++) {
    if (!menu_selectable(items[k].kind) || items[k].kind == ITEM_UPDATE) continue;
    char buf[MENU_BINDING_TEXT_SIZE];
    if (!menu_item_value(&items[k], s, buf, sizeof buf)[0]) continue;
    int wanted = NAME_COLUMN + name_length(items[k]) + 1;
    if (wanted > column) column = wanted;
  }
  return column < VALUE_COLUMN_LAST ? column : VALUE_COLUMN_LAST;
}

// The value an item shows; "PRESS A KEY" while its binding is being captured.
const char* shown_value(const MenuItem& item, int selected, const Settings* s, char* buf, size_t size) {
  return selected && menu_capturing ? "PRESS A KEY" : menu_item_value(&item, s, buf, size);
}

// The text rows an item takes: its value's lines (its own value, not the
// capture's prompt, so that the screen stands still while a key is awaited).
int item_rows(const MenuItem& item, int column, const Settings* s) {
  if (!menu_selectable(item.kind)) return 1;
  char buf[MENU_BINDING_TEXT_SIZE];
  const Cells value = cells_of(menu_item_value(&item, s, buf, sizeof buf));
  return value.text[0] ? value_lines(value.text, VALUE_END - column) : 1;
}

// The first item shown: as many rows above the selection as half the list
// holds, then further up while the rest of the screen fills no more than the
// rows there are, so that the selection stays near the middle and the end of
// a long screen stands at the bottom.
int first_shown(int column, const Settings* s) {
  int first = menu_selection, above = 0;
  while (first > 0) {
    int rows = item_rows(menu_items[first - 1], column, s);
    if (above + rows > MENU_ROWS_SHOWN / 2) break;
    above += rows;
    first--;
  }
  int below = 0;
  for (int i = first; i < menu_count; i++) below += item_rows(menu_items[i], column, s);
  while (first > 0) {
    int rows = item_rows(menu_items[first - 1], column, s);
    if (below + rows > MENU_ROWS_SHOWN) break;
    below += rows;
    first--;
  }
  return first;
}

void draw_item(FramePicture* picture, int i, int row, int rows, int column, const Settings* s) {
  const MenuItem& item = menu_items[i];
  if (item.kind == ITEM_BLANK) return;
  const Cells label = cells_of(item.label);
  if (item.kind == ITEM_TITLE) {
    draw_fitted(picture, 0, MENU_COLUMNS, row, label.text, MENU_COLOUR_TITLE);
    return;
  }
  int selected = i == menu_selection;
  if (selected) fill_lines(picture, row * CELL, (row + rows) * CELL, 0, FRAME_WIDTH, MENU_COLOUR_BAR);
  char buf[MENU_BINDING_TEXT_SIZE];
  const Cells value = cells_of(shown_value(item, selected, s, buf, sizeof buf));
  // A name with no value beside it (it did not count for the column) may take the whole row.
  const int name_limit = value.text[0] ? column - 1 : MENU_COLUMNS;
  draw_fitted(picture, NAME_COLUMN, name_limit, row, label.text, selected ? MENU_COLOUR_SELECTED : MENU_COLOUR_LABEL);
  draw_value(picture, column, row, rows, value.text, selected ? MENU_COLOUR_SELECTED : MENU_COLOUR_VALUE);
}

}  // namespace

void menu_draw_char(FramePicture* picture, int column, int row, uint8_t code, uint32_t colour) {
  if (column < 0 || column >= MENU_COLUMNS || row < 0 || row >= MENU_ROWS) return;
  for (int y = 0; y < CELL; y++) {
    for (int x = 0; x < CELL; x++) {
      uint8_t pen = video_char_pixel(code, x, y);
      if (pen > 2) continue;
      picture->pixels[row * CELL + y][column * CELL + x] = scaled(colour, PEN_LEVEL[pen]);
    }
  }
}

void menu_draw(FramePicture* picture, const Settings* s) {
  for (auto& line : picture->pixels)
    for (uint32_t& p : line) p = (p >> 4) & 0x0F0F0F;
  char header[33];
  std::snprintf(header, sizeof header, "VOSTRELAN FERROW V%s", APP_VERSION);
  draw_centred(picture, 0, header, MENU_COLOUR_SELECTED);
  if (!menu_items) return;
  // An item is shown whole or not at all: the last row may stay empty.
  const int column = value_column(menu_items, menu_count, s);
  const int first = first_shown(column, s);
  int i = first;
  for (int row = MENU_FIRST_ITEM_ROW; i < menu_count; i++) {
    int rows = item_rows(menu_items[i], column, s);
    if (row + rows > MENU_HELP_ROW) break;
    draw_item(picture, i, row, rows, column, s);
    row += rows;
  }
  // A screen longer than its rows says so under the header, right of the page.
  const char* more = first > 0 && i < menu_count ? "MORE ABOVE AND BELOW"
                     : first > 0                  ? "MORE ABOVE"
                     : i < menu_count             ? "MORE BELOW"
                                                  : nullptr;
  if (more) draw_text(picture, MENU_COLUMNS - static_cast<int>(std::strlen(more)), MENU_MORE_ROW, more,
                      std::strlen(more), MENU_COLOUR_HELP);
  const char* help = menu_capturing ? "OR A BUTTON. ESC: AS IT WAS" : menu_short_help(&menu_items[menu_selection]);
  draw_centred(picture, MENU_HELP_ROW, help, MENU_COLOUR_HELP);
}

void menu_draw_banner(FramePicture* picture, const char* message) {
  const Cells shown = cells_of(message);
  const char* text = shown.text;
  int a = static_cast<int>(std::strlen(text));
  if (a > MENU_COLUMNS) a = MENU_COLUMNS;
  int c = (MENU_COLUMNS - a) / 2;
  fill_lines(picture, BANNER_TOP, FRAME_HEIGHT, CELL * c - CELL, CELL * (c + a) + CELL, MENU_COLOUR_BAR);
  draw_text(picture, c, MENU_HELP_ROW, text, static_cast<size_t>(a), MENU_COLOUR_SELECTED);
}
