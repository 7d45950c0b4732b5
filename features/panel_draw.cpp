/*
 * Paints the two panels into plain pixel buffers, without any SDL call. panel_draw_both clears
 * them, then draws the left one from board RAM and the right one as either the menu's help or a
 * stack of boxes. For the stack, a table entry gives each box its title, least height and content
 * function, and panel_layout_boxes turns the heights into positions. A box's background must be
 * drawn before its content, which it would otherwise cover. After the clearing, pixels are written
 * only by fill and panel_draw_char, and both clip to the panel.
 */
#include <cctype>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/video.h"
#include "features/panel.h"
#include "ram_map.h"

namespace {

constexpr int CHAR_SIZE = 8;
// A value is placed by counting its characters back from this column.
constexpr int VALUE_END_COLUMN = 13;  // right-aligned values end at x = 13 x 8 - 1 = 103
constexpr int TEXT_SIZE = 32;
constexpr int LINE_LENGTH = PANEL_LINE_LENGTH;  // characters of a line of text between the box's edges
// Characters are 8 rows high, so 4 empty rows separate the lines.
constexpr int LINE_STEP = 12;
// HELP_END limits where a help line may start: one at row 487 ends at 494, still above the bottom
// frame at 503.
constexpr int TITLE_TOP = 7, RULE_BELOW_TITLE = 12, HELP_BELOW_RULE = 5, HELP_END = 488;
constexpr int BOX_GAP = 10;

// Pens 0, 1 and 2 of a character are the colour at three brightnesses; pen 3 is transparent.
constexpr uint32_t PEN_LEVEL[3] = {256, 170, 110};

// Text in lines one under the other from row y while y < end; the row after the last line.
int draw_wrapped(PanelPixels* panel, int y, int end, const char* text, uint32_t colour) {
  // Text that does not fit above end is dropped. The loop always advances, because
  // panel_line_length takes at least one character of a text that is not empty.
  for (; *text && y < end; y += LINE_STEP) {
    int take = panel_line_length(text);
    // Large enough because panel_line_length never returns more than LINE_LENGTH.
    char line[LINE_LENGTH + 1];
    std::memcpy(line, text, static_cast<size_t>(take));
    line[take] = 0;
    panel_draw_label(panel, y, line, colour);
    text += take;
    while (*text == ' ') text++;
  }
  return y;
}

void fill(PanelPixels* panel, int x0, int y0, int x1, int y1, uint32_t colour) {
  // Both corners are inclusive. If x1 lies left of x0 nothing is drawn, which the rank bar relies
  // on at rank 0.
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > PANEL_WIDTH - 1) x1 = PANEL_WIDTH - 1;
  if (y1 > PANEL_HEIGHT - 1) y1 = PANEL_HEIGHT - 1;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++) panel->pixels[y][x] = colour;
}

uint32_t pen_colour(uint32_t colour, int pen) {
  // The table has no entry for the transparent pen 3; the caller must leave it out.
  uint32_t level = PEN_LEVEL[pen];
  // A level is a fraction of 256, so pen 0 keeps the colour. For pen 1 a component of 240 becomes
  // 240 * 170 >> 8 = 159.
  uint32_t r = ((colour >> 16 & 0xFF) * level) >> 8, g = ((colour >> 8 & 0xFF) * level) >> 8,
           b = ((colour & 0xFF) * level) >> 8;
  return r << 16 | g << 8 | b;
}

// The board program's numbers, read through the RAM map.
uint8_t ram_byte(uint16_t address) { return main_board.ram[address]; }

const char* weapon_name(uint8_t weapon) {
  static const char* const names[] = {"TORCH", "LANCE", "AXE", "SHIELD", "DAGGER"};
  // RAM can hold any byte, so a number past the table gives "-" and not a read beyond it.
  // loop_name does the same.
  return weapon < 5 ? names[weapon] : "-";
}

const char* loop_name(uint8_t loop) {
  static const char* const names[] = {"1ST", "2ND", "END"};
  return loop < 3 ? names[loop] : "-";
}

void draw_player_box(PanelPixels* panel, uint8_t player) {
  char text[TEXT_SIZE];
  // The left panel's boxes have fixed places: rows 0 to 167, 178 to 294 and 305 to 503, with 10
  // free rows between them.
  panel_draw_box(panel, 0, 168, player == 0 ? "PLAYER 1" : "PLAYER 2", PANEL_TITLE);
  panel_draw_label(panel, 43, "SCORE", PANEL_LABEL);
  // Four BCD bytes make at most eight digits, 64 pixels wide, which fits the panel.
  panel_format_bcd(text, sizeof text, main_board.ram + ram::score, 4);
  panel_draw_value(panel, 53, text, PANEL_VALUE);
  panel_draw_label(panel, 73, "NEXT LIFE", PANEL_LABEL);
  panel_format_bcd(text, sizeof text, main_board.ram + ram::next_life_score, 4);
  panel_draw_value(panel, 83, text, PANEL_VALUE);
  panel_draw_label(panel, 103, "LIVES", PANEL_LABEL);
  uint8_t lives = ram_byte(ram::lives);
  // Shows "-" for 100 and above, so the value never takes more than two digits beside its label.
  if (lives < 100)
    std::snprintf(text, sizeof text, "%u", lives);
  else
    std::snprintf(text, sizeof text, "-");
  panel_draw_value(panel, 103, text, PANEL_VALUE);
  panel_draw_label(panel, 123, "WEAPON", PANEL_LABEL);
  panel_draw_value(panel, 133, weapon_name(ram_byte(ram::weapon)), PANEL_CYAN);
}

void draw_demo_box(PanelPixels* panel) {
  // Has the same height as the player box it replaces, so the boxes below do not move.
  panel_draw_box(panel, 0, 168, "DEMO", PANEL_TITLE);
  panel_draw_label(panel, 63, "INSERT COIN", PANEL_LABEL);
  panel_draw_label(panel, 93, "THEN PRESS", PANEL_LABEL);
  panel_draw_label(panel, 107, "START", PANEL_LABEL);
}

void draw_stage_box(PanelPixels* panel) {
  char text[TEXT_SIZE];
  panel_draw_box(panel, 178, 117, "STAGE", PANEL_TITLE);
  uint8_t area = ram_byte(ram::area);
  panel_draw_label(panel, 221, "AREA", PANEL_LABEL);
  // The area counts from 0 in RAM, so 0 is shown as 1/7 and 6 as 7/7.
  if (area < 7)
    std::snprintf(text, sizeof text, "%u/7", area + 1u);
  else
    std::snprintf(text, sizeof text, "-");
  panel_draw_value(panel, 221, text, PANEL_VALUE);
  panel_draw_label(panel, 235, "LOOP", PANEL_LABEL);
  panel_draw_value(panel, 235, loop_name(ram_byte(ram::loop_count)), PANEL_VALUE);
  // Only the low six bits are used, which is why the scale ends at 63.
  unsigned rank = ram_byte(ram::rank) & 0x3F;
  panel_draw_label(panel, 249, "RANK", PANEL_LABEL);
  std::snprintf(text, sizeof text, "%u/63", rank);
  panel_draw_value(panel, 249, text, PANEL_VALUE);
  fill(panel, 8, 263, 103, 267, PANEL_DARK);
  // Drawn over the dark track. Rank 63 fills x = 8 to 103, rank 21 covers 32 pixels up to x = 39,
  // and rank 0 ends at x = 7, so nothing is drawn.
  fill(panel, 8, 263, 8 + static_cast<int>(rank * 96 / 63) - 1, 267, PANEL_RED);
}

void draw_controls_box(PanelPixels* panel, const PanelInfo* info) {
  panel_draw_box(panel, 305, 199, "CONTROLS", PANEL_TITLE);
  panel_draw_pad(panel, 348, info->p1, "PLAYER 1");
  panel_draw_pad(panel, 406, info->p2, "PLAYER 2");
  bool coin = (info->system & 0xC0) != 0xC0;  // either coin input held (active low)
  // A 0 in either of the two lowest bits lights the word.
  bool start = (info->system & 0x03) != 0x03;
  panel_draw_text(panel, 8, 468, "COIN", coin ? PANEL_TITLE : PANEL_DARK);
  panel_draw_text(panel, 64, 468, "START", start ? PANEL_TITLE : PANEL_DARK);
}

void draw_board_box(PanelPixels* panel, const PanelInfo* info, int top, int r) {
  char text[TEXT_SIZE];
  panel_draw_label(panel, r, "MODE", PANEL_LABEL);
  if (info->board_mode)
    panel_draw_value(panel, r + 10, "BOARD", PANEL_GREEN);
  else
    panel_draw_value(panel, r + 10, "MAME 1:1", PANEL_CYAN);
  panel_draw_label(panel, r + 30, "FPS", PANEL_LABEL);
  std::snprintf(text, sizeof text, "%.2f", info->fps);
  panel_draw_value(panel, r + 30, text, PANEL_VALUE);
}

void draw_slowdown_box(PanelPixels* panel, const PanelInfo* info, int top, int r) {
  char text[TEXT_SIZE];
  // Placed in the title's row at the right, hence measured from top; the rest of the content
  // follows r, which moves with the layout.
  if (info->lost_last_60) panel_draw_text(panel, 80, top + 7, "NOW", PANEL_RED);
  panel_draw_label(panel, r, "LOST", PANEL_LABEL);
  std::snprintf(text, sizeof text, "%u", info->frames_lost);
  panel_draw_value(panel, r, text, PANEL_VALUE);
  panel_draw_label(panel, r + 14, "LAST SEC", PANEL_LABEL);
  std::snprintf(text, sizeof text, "%u", info->lost_last_60);
  panel_draw_value(panel, r + 14, text, info->lost_last_60 ? PANEL_RED : PANEL_VALUE);
  // A base line one row below the bars, visible even when no frame was lost.
  fill(panel, 8, r + 42, 103, r + 42, PANEL_DARK);
  // 60 frames over 96 pixels, newest at the right.
  for (int k = 0; k < LAG_WINDOW_FRAMES; k++) {
    if (info->lag_history[k] != 1) continue;
    // Each bar ends just before the next begins, so the widths vary between 1 and 2 pixels: k = 0
    // covers x = 8, k = 1 covers 9 and 10, and k = 59 covers 102 and 103.
    fill(panel, 8 + 96 * k / LAG_WINDOW_FRAMES, r + 29, 8 + 96 * (k + 1) / LAG_WINDOW_FRAMES - 1, r + 41, PANEL_RED);
  }
}

void draw_palette_box(PanelPixels* panel, const PanelInfo* info, int top, int r) {
  char text[TEXT_SIZE];
  panel_draw_label(panel, r, "FLASHES", PANEL_LABEL);
  if (info->board_mode) {
    std::snprintf(text, sizeof text, "%u", info->palette_flash_frames);
    panel_draw_value(panel, r, text, PANEL_VALUE);
  } else {
    // Only the beam-chasing renderer shows palette writes as flashes.
    panel_draw_text(panel, 96, r, "-", PANEL_LABEL);
    panel_draw_label(panel, r + 14, "BOARD ONLY", PANEL_DARK);
  }
}

void draw_status_box(PanelPixels* panel, const PanelInfo* info, int top, int r) {
  char text[TEXT_SIZE];
  // Pause takes precedence: a replay that is paused shows PAUSED.
  if (info->paused)
    panel_draw_label(panel, r, "PAUSED", PANEL_TITLE);
  else if (info->replay)
    panel_draw_label(panel, r, "REPLAY", PANEL_CYAN);
  else
    panel_draw_label(panel, r, "RUNNING", PANEL_GREEN);
  panel_draw_label(panel, r + 14, "STATE SLOT", PANEL_LABEL);
  std::snprintf(text, sizeof text, "%d", info->state_slot);
  panel_draw_value(panel, r + 14, text, PANEL_VALUE);
  if (info->recording) panel_draw_label(panel, r + 28, "RECORDING", PANEL_RED);
}

void draw_keys_box(PanelPixels* panel, const PanelInfo* info, int top, int r) {
  // The order must match KEYS_SHOWN in features/panel.cpp, which fills key_names; the two are
  // joined by index alone.
  static const char* const labels[PANEL_KEY_COUNT] = {"MENU", "PAUSE", "SAVE", "LOAD", "SLOT", "RESET", "REC"};
  for (int k = 0; k < PANEL_KEY_COUNT; k++) {
    panel_draw_label(panel, r + 12 * k, labels[k], PANEL_LABEL);
    panel_draw_value(panel, r + 12 * k, info->key_names[k][0] ? info->key_names[k] : "-", PANEL_VALUE);
  }
}

// One box of the right panel. base_height is the least it needs, and the layout may add rows; draw
// gets the box's top row and its first content row.
struct RightBox {
  const char* title;
  int base_height;
  void (*draw)(PanelPixels* panel, const PanelInfo* info, int top, int content);
};

constexpr RightBox BOARD_BOX = {"THE BOARD", 70, draw_board_box};
constexpr RightBox SLOWDOWN_BOX = {"SLOWDOWN", 75, draw_slowdown_box};
constexpr RightBox PALETTE_BOX = {"PALETTE", 54, draw_palette_box};
constexpr RightBox STATUS_BOX = {"STATUS", 68, draw_status_box};
constexpr RightBox KEYS_BOX = {"KEYS", 112, draw_keys_box};
// Four boxes are always shown and PALETTE may be added; the arrays in panel_draw_right depend on
// this limit.
constexpr int MAX_RIGHT_BOXES = 5;

}  // namespace

void panel_draw_char(PanelPixels* panel, int x, int y, char c, uint32_t colour) {
  if (c == ' ') return;
  // The cast is needed because toupper is undefined for negative values, which a plain char can
  // hold.
  uint32_t code = static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(c)));
  for (int row = 0; row < CHAR_SIZE; row++) {
    int py = y + row;
    // Clipping is done pixel by pixel, so a character across an edge is still drawn in part.
    if (py < 0 || py >= PANEL_HEIGHT) continue;
    for (int column = 0; column < CHAR_SIZE; column++) {
      int px = x + column;
      if (px < 0 || px >= PANEL_WIDTH) continue;
      uint8_t pen = video_char_pixel(code, column, row);
      // Pen 3 leaves the pixel alone, and the box's fill shows through.
      if (pen < 3) panel->pixels[py][px] = pen_colour(colour, pen);
    }
  }
}

void panel_draw_text(PanelPixels* panel, int x, int y, const char* text, uint32_t colour) {
  for (; *text && x < PANEL_WIDTH; text++, x += CHAR_SIZE) panel_draw_char(panel, x, y, *text, colour);
}

void panel_draw_label(PanelPixels* panel, int y, const char* text, uint32_t colour) {
  panel_draw_text(panel, 8, y, text, colour);
}

void panel_draw_value(PanelPixels* panel, int y, const char* text, uint32_t colour) {
  int n = static_cast<int>(std::strlen(text));
  if (n == 0) return;
  // "12" starts at (13 - 2) * 8 = 88 and its last pixel column is 103. Longer texts grow to the
  // left.
  panel_draw_text(panel, (VALUE_END_COLUMN - n) * CHAR_SIZE, y, text, colour);
}

int panel_line_length(const char* text) {
  int length = static_cast<int>(std::strlen(text));
  if (length <= LINE_LENGTH) return length;
  // Starts one past a full line, so a word of exactly 12 characters followed by a blank stays
  // whole. "PICTURE AND SOUND" breaks at index 11, after "PICTURE AND".
  for (int i = LINE_LENGTH; i >= 1; i--)
    if (text[i] == ' ') return i;
  // The mark stays at the end of its line: "replays/run-0001.inp" gives "replays/run-" first.
  // Stopping at 2 keeps a leading mark from standing alone on a line.
  for (int i = LINE_LENGTH; i >= 2; i--)
    if (std::strchr("./-,:", text[i - 1])) return i;
  return LINE_LENGTH;
}

int panel_draw_box(PanelPixels* panel, int top, int height, const char* title, uint32_t colour) {
  int bottom = top + height - 1;
  // The fill comes first, because the frame lines are drawn over its edges.
  fill(panel, 0, top, PANEL_WIDTH - 1, bottom, PANEL_BOX_FILL);
  fill(panel, 0, top, PANEL_WIDTH - 1, top, PANEL_BOX_FRAME);
  fill(panel, 0, bottom, PANEL_WIDTH - 1, bottom, PANEL_BOX_FRAME);
  fill(panel, 0, top, 0, bottom, PANEL_BOX_FRAME);
  fill(panel, PANEL_WIDTH - 1, top, PANEL_WIDTH - 1, bottom, PANEL_BOX_FRAME);
  // A title too long for one line (a menu item's) goes on under itself and pushes the rule down.
  int after = draw_wrapped(panel, top + TITLE_TOP, bottom, title, colour);
  // The rule lies 12 rows below the last title line: at top + 19 for one line and top + 31 for
  // two. An empty title is treated like one line.
  int rule = (after > top + TITLE_TOP ? after - LINE_STEP : top + TITLE_TOP) + RULE_BELOW_TITLE;
  fill(panel, 4, rule, 107, rule, PANEL_BOX_FRAME);
  return rule;
}

void panel_format_bcd(char* out, int size, const uint8_t* bcd, int count) {
  if (size <= 0) return;
  int n = 0;
  for (int i = 0; i < count; i++) {
    // The high nibble holds the earlier digit of each byte.
    uint8_t nibbles[2] = {static_cast<uint8_t>(bcd[i] >> 4), static_cast<uint8_t>(bcd[i] & 15)};
    for (uint8_t digit : nibbles) {
      // One bad nibble replaces the whole number with "-", including digits already written.
      if (digit > 9) {
        std::snprintf(out, static_cast<size_t>(size), "-");
        return;
      }
      // Zeros are skipped until a first digit is stored: bytes 00 12 05 00 give "120500". Digits
      // beyond the buffer are dropped, with room kept for the terminator.
      if ((n > 0 || digit != 0) && n < size - 1) out[n++] = static_cast<char>('0' + digit);
    }
  }
  // Every digit was a skipped zero, so a single one is written.
  if (n == 0 && size > 1) out[n++] = '0';
  out[n] = 0;
}

void panel_draw_pad(PanelPixels* panel, int y, uint8_t input, const char* label) {
  struct Part {
    uint8_t bit;  // 0: always unpressed
    int top, bottom, left, right;
    uint32_t pressed;
  };
  const Part parts[] = {
      {0x08, y + 16, y + 24, 22, 30, PANEL_TITLE},  // up
      {0x02, y + 26, y + 34, 12, 20, PANEL_TITLE},  // left
      {0x00, y + 26, y + 34, 22, 30, PANEL_DARK},   // centre
      {0x01, y + 26, y + 34, 31, 39, PANEL_TITLE},  // right
      {0x04, y + 35, y + 43, 22, 30, PANEL_TITLE},  // down
      {0x10, y + 17, y + 34, 54, 71, PANEL_RED},    // attack
      {0x20, y + 17, y + 34, 82, 99, PANEL_CYAN},   // jump
  };
  panel_draw_label(panel, y, label, PANEL_LABEL);
  for (const Part& part : parts) {
    // Bit 0 marks the centre of the cross, which has no input and stays dark.
    bool down = part.bit && !(input & part.bit);  // active low
    fill(panel, part.left, part.top, part.right, part.bottom, down ? part.pressed : PANEL_DARK);
  }
  panel_draw_text(panel, 51, y + 39, "ATK", PANEL_LABEL);
  panel_draw_text(panel, 79, y + 39, "JMP", PANEL_LABEL);
}

void panel_draw_menu_help(PanelPixels* panel, const PanelInfo* info) {
  // The returned rule row moves down with a long title, and the help text starts relative to it.
  int rule = panel_draw_box(panel, 0, PANEL_HEIGHT, info->menu_title ? info->menu_title : "MENU", PANEL_TITLE);
  draw_wrapped(panel, rule + HELP_BELOW_RULE, HELP_END, info->menu_help ? info->menu_help : "", PANEL_VALUE);
}

void panel_layout_boxes(int n, const int* base, int* top, int* height, int* content) {
  // The gaps lie between boxes only, so there is one fewer than there are boxes.
  int free_rows = PANEL_HEIGHT - BOX_GAP * (n - 1);
  for (int k = 0; k < n; k++) free_rows -= base[k];
  int y = 0;
  for (int k = 0; k < n; k++) {
    // Taking differences of rounded totals loses no row to division. Without PALETTE 149 rows are
    // free for 4 boxes, which get 37, 37, 37 and 38, and the last one ends exactly at the panel's
    // bottom.
    int extra = (k + 1) * free_rows / n - k * free_rows / n;
    top[k] = y;
    height[k] = base[k] + extra;
    // The title and its rule take the first 24 rows; half of the extra height goes above the
    // content, which keeps it centred.
    content[k] = y + 24 + extra / 2;
    y += height[k] + BOX_GAP;
  }
}

void panel_draw_left(PanelPixels* panel, const PanelInfo* info) {
  uint8_t player = ram_byte(ram::current_player);
  // The player and area are checked as well as the running flag, so values out of range show the
  // demo box.
  if (ram_byte(ram::game_running) != 0 && player < 2 && ram_byte(ram::area) < 7)
    draw_player_box(panel, player);
  else
    draw_demo_box(panel);
  draw_stage_box(panel);
  draw_controls_box(panel, info);
}

void panel_draw_right(PanelPixels* panel, const PanelInfo* info) {
  // The help takes the full panel, so none of the boxes is drawn while the menu is up.
  if (info->menu_shown) {
    panel_draw_menu_help(panel, info);
    return;
  }
  const RightBox* boxes[MAX_RIGHT_BOXES];
  int n = 0;
  boxes[n++] = &BOARD_BOX;
  boxes[n++] = &SLOWDOWN_BOX;
  if (info->panels_debug) boxes[n++] = &PALETTE_BOX;
  boxes[n++] = &STATUS_BOX;
  boxes[n++] = &KEYS_BOX;
  int base[MAX_RIGHT_BOXES], top[MAX_RIGHT_BOXES], height[MAX_RIGHT_BOXES], content[MAX_RIGHT_BOXES];
  for (int k = 0; k < n; k++) base[k] = boxes[k]->base_height;
  // Runs after the boxes are chosen, because adding PALETTE changes the height and place of the
  // others.
  panel_layout_boxes(n, base, top, height, content);
  for (int k = 0; k < n; k++) {
    panel_draw_box(panel, top[k], height[k], boxes[k]->title, PANEL_TITLE);
    boxes[k]->draw(panel, info, top[k], content[k]);
  }
}

void panel_draw_both(PanelPixels* left, PanelPixels* right, const PanelInfo* info) {
  // Clearing bytes works because the background is 0; another colour would have to be written
  // pixel by pixel.
  std::memset(left, 0, sizeof *left);  // PANEL_BACKGROUND
  std::memset(right, 0, sizeof *right);
  panel_draw_left(left, info);
  panel_draw_right(right, info);
}
