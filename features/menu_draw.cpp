#include <cctype>
#include <cstdio>
#include <cstring>

#include "board/video.h"
#include "features/menu.h"
#include "services/run_state.h"

namespace {

// Brightness of the character pens 0, 1 and 2 out of 256; pen 3 is transparent.
constexpr uint32_t PEN_LEVEL[3] = {256, 170, 110};
constexpr int CELL = 8;
constexpr int VALUE_COLUMN = 14;
constexpr int BANNER_TOP = 214;  // the bar stands two lines above the bottom text row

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

void draw_centred(FramePicture* picture, int row, const char* text, uint32_t colour) {
  int length = static_cast<int>(std::strlen(text));
  draw_text(picture, (MENU_COLUMNS - length) / 2, row, text, std::strlen(text), colour);
}

void fill_lines(FramePicture* picture, int top, int bottom, int left, int right, uint32_t colour) {
  if (left < 0) left = 0;
  if (right > FRAME_WIDTH) right = FRAME_WIDTH;
  for (int y = top; y < bottom && y < FRAME_HEIGHT; y++)
    for (int x = left; x < right; x++) picture->pixels[y][x] = colour;
}

void draw_item(FramePicture* picture, const MenuItem& item, int row, int selected, const Settings* s) {
  if (item.kind == ITEM_BLANK) return;
  if (item.kind == ITEM_TITLE) {
    draw_text(picture, 0, row, item.label, std::strlen(item.label), MENU_COLOUR_TITLE);
    return;
  }
  if (selected) fill_lines(picture, row * CELL, row * CELL + CELL, 0, FRAME_WIDTH, MENU_COLOUR_BAR);
  int label_length = static_cast<int>(std::strlen(item.label));
  draw_text(picture, 1, row, item.label, label_length, selected ? MENU_COLOUR_SELECTED : MENU_COLOUR_LABEL);
  char buf[MENU_BINDING_TEXT_SIZE];
  const char* value = selected && menu_capturing ? "PRESS A KEY" : menu_item_value(&item, s, buf, sizeof buf);
  int length = static_cast<int>(std::strlen(value));
  int room = 30 - label_length;
  if (value == buf && length > room) length = room < 0 ? 0 : room;
  if (length == 0) return;
  int column = label_length + 2 > VALUE_COLUMN ? label_length + 2 : VALUE_COLUMN;
  if (column + length > MENU_COLUMNS) column = MENU_COLUMNS - length;
  draw_text(picture, column, row, value, static_cast<size_t>(length), selected ? MENU_COLOUR_SELECTED : MENU_COLOUR_VALUE);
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
  int first = 0;
  if (menu_count > MENU_ROWS_SHOWN) {
    first = menu_selection - MENU_ROWS_SHOWN / 2;
    if (first > menu_count - MENU_ROWS_SHOWN) first = menu_count - MENU_ROWS_SHOWN;
    if (first < 0) first = 0;
  }
  for (int i = first, row = MENU_FIRST_ITEM_ROW; i < menu_count && row < MENU_HELP_ROW; i++, row++)
    draw_item(picture, menu_items[i], row, i == menu_selection, s);
  const char* help = menu_capturing ? "OR A BUTTON. ESC: AS IT WAS" : menu_short_help(&menu_items[menu_selection]);
  draw_centred(picture, MENU_HELP_ROW, help, MENU_COLOUR_HELP);
}

void menu_draw_banner(FramePicture* picture, const char* text) {
  int a = static_cast<int>(std::strlen(text));
  if (a > MENU_COLUMNS) a = MENU_COLUMNS;
  int c = (MENU_COLUMNS - a) / 2;
  fill_lines(picture, BANNER_TOP, FRAME_HEIGHT, CELL * c - CELL, CELL * (c + a) + CELL, MENU_COLOUR_BAR);
  draw_text(picture, c, MENU_HELP_ROW, text, static_cast<size_t>(a), MENU_COLOUR_SELECTED);
}
