// Side panels: when the picture leaves margins at its left and right, two
// panels of 112 x 504 pixels fill them, scaled alike by the left margin. The
// left one shows the player's state read from board RAM (by the RAM map's
// names) and the players' controls; the right one how the board runs (mode,
// measured frame rate, slowdown, palette flashes, status, keys) or, while the
// menu is up, the selected item's help. All text is drawn with the board's own
// 8 x 8 characters.
//
// Owns `panel_info` (what the front end measures and the board's RAM does not
// hold), the per-frame statistics behind it (lag frames and their 60-frame
// history, palette-flash frames, frames per second), the two pixel buffers and
// their two textures on the main renderer. Reads the run state's lag record
// (`last_irq_frame`, `irq_seen`, `lag_window`), run flags and settings.
// panel_draw_sides is what the start hands the presentation as
// `present_draw_margins`.
// Main thread only; nothing is allocated per frame.
#pragma once
#include <SDL.h>

#include <cstdint>

constexpr int PANEL_WIDTH = 112;
constexpr int PANEL_HEIGHT = 504;
constexpr int PANEL_MIN_MARGIN = 56;  // renderer output pixels on each side
constexpr int LAG_WINDOW_FRAMES = 60;
constexpr int PANEL_KEY_COUNT = 7;    // menu, pause, save, load, slot, reset, record
constexpr int PANEL_KEY_NAME_SIZE = 7;

// Colours of the panels, 0x00RRGGBB.
constexpr uint32_t PANEL_BACKGROUND = 0x000000;
constexpr uint32_t PANEL_BOX_FILL = 0x0C1020;
constexpr uint32_t PANEL_BOX_FRAME = 0x303A58;
constexpr uint32_t PANEL_TITLE = 0xF8D040;
constexpr uint32_t PANEL_LABEL = 0x8890A0;
constexpr uint32_t PANEL_VALUE = 0xF0F0F0;
constexpr uint32_t PANEL_CYAN = 0x60D8F0;
constexpr uint32_t PANEL_GREEN = 0x60E070;
constexpr uint32_t PANEL_RED = 0xF06070;
constexpr uint32_t PANEL_DARK = 0x2C3448;

struct PanelInfo {
  double fps;                       // emulated frames per real second; 0 until a whole second has passed
  uint8_t board_mode;               // 1 in board accuracy
  uint32_t frames_lost;             // lag frames since the board start
  uint32_t lost_last_60;            // lag frames among the last 60
  uint8_t lag_history[LAG_WINDOW_FRAMES];  // oldest first: 1 = a lag frame
  uint32_t palette_flash_frames;    // frames with at least one palette flash since the board start
  uint8_t recording;                // an AVI recording is open
  uint8_t paused;                   // the pause key's pause
  uint8_t replay;                   // a replay is being played back
  uint8_t menu_shown;               // the right panel shows the menu's help
  uint8_t panels_debug;             // adds the PALETTE box
  const char* menu_title;           // label of the selected menu item, or NULL
  const char* menu_help;            // its long help, or NULL
  uint8_t p1, p2, system;           // the board's input bytes of this frame (active low)
  char key_names[PANEL_KEY_COUNT][PANEL_KEY_NAME_SIZE];  // first key of each window key, upper case, "" = none
  int32_t state_slot;
};

// One panel's pixels, 448 bytes a row.
struct PanelPixels {
  uint32_t pixels[PANEL_HEIGHT][PANEL_WIDTH];
};

// What the other player features tell the panels; each is NULL while its feature is absent.
struct PanelSources {
  int (*recording)();       // 1 while an AVI recording is open
  int (*replay_playing)();  // 1 while a replay is played back
  void (*menu_help)(const char** title, const char** help);  // the selected menu item's label and long help
};

extern PanelInfo panel_info;
extern PanelSources panel_sources;
extern uint32_t last_flash_count;     // the board's palette_flashes as the last update saw it
extern uint64_t fps_window_start;     // performance counter at the start of the measuring window, 0 before
extern int32_t fps_window_frames;     // frames counted in that window
extern PanelPixels panel_pixels_left, panel_pixels_right;
extern SDL_Texture* panel_texture_left;   // made on first use on the main renderer
extern SDL_Texture* panel_texture_right;

// --- Statistics and placement (panel.cpp)

// First thing of each frame: lag, its history, palette-flash frames, mode, input bytes, frame rate.
void panel_update_stats(uint64_t frame);
// At every board start: the counts of lost and palette-flash frames and the last flash count to 0.
void panel_board_start();
// Where the two panels go beside the picture rectangle in an output of w x h; 1 when both margins
// are at least PANEL_MIN_MARGIN wide, else 0 (and no panel shows).
int panel_place(SDL_Rect picture, int w, int h, SDL_Rect* left, SDL_Rect* right);
// After the picture is drawn: fills the rest of panel_info, draws both panels and copies them
// into the margins of the main renderer (nothing when the setting is off or a margin too narrow).
void panel_draw_sides(SDL_Rect picture, int w, int h);
// Destroys the two textures (before the renderer goes).
void panel_release();

// --- Drawing (panel_draw.cpp); every operation clips to the panel

// Clears both panels and draws the left one from board RAM and the right one from info.
void panel_draw_both(PanelPixels* left, PanelPixels* right, const PanelInfo* info);
// Score box, stage box and controls from main_board's RAM and info's input bytes.
void panel_draw_left(PanelPixels* panel, const PanelInfo* info);
// The board, slowdown, palette, status and keys boxes, or only the menu's help.
void panel_draw_right(PanelPixels* panel, const PanelInfo* info);
// One 8 x 8 board character (toupper of c) with its top-left at (x, y); a space draws nothing.
void panel_draw_char(PanelPixels* panel, int x, int y, char c, uint32_t colour);
// Characters left to right from x while x < PANEL_WIDTH.
void panel_draw_text(PanelPixels* panel, int x, int y, const char* text, uint32_t colour);
// Text from x = 8.
void panel_draw_label(PanelPixels* panel, int y, const char* text, uint32_t colour);
// Text ending at x = 103; an empty text draws nothing.
void panel_draw_value(PanelPixels* panel, int y, const char* text, uint32_t colour);
// A framed box over all columns of rows top .. top + height - 1 with its title (wrapped in
// lines of at most 12 characters, as the menu's help) and the rule under it; the rule's row.
int panel_draw_box(PanelPixels* panel, int top, int height, const char* title, uint32_t colour);
// Packed BCD as decimal without leading zeros ("0" for zero), "-" when a nibble is above 9.
void panel_format_bcd(char* out, int size, const uint8_t* bcd, int count);
// A player's control diagram below the label at row y, from an active-low input byte.
void panel_draw_pad(PanelPixels* panel, int y, uint8_t input, const char* label);
// The selected menu item's title and its help wrapped in lines of at most 12 characters.
void panel_draw_menu_help(PanelPixels* panel, const PanelInfo* info);
// The panel's lines of wrapped text: how many characters of text its next line
// takes. Lines break at blanks; a word longer than a line (a file's name) after
// its last ".", "/", "-", "," or ":" that fits, and only where it has none, at
// the line's end.
constexpr int PANEL_LINE_LENGTH = 12;
int panel_line_length(const char* text);
// The right panel's box layout for n boxes of the given base heights: tops, heights and first
// content rows (the free height shared out evenly).
void panel_layout_boxes(int n, const int* base, int* top, int* height, int* content);
