// The pause menu: fixed screens of items drawn over the game's own picture
// with the board's 8 x 8 characters, driven by keyboard or game controller.
// Each item has a kind that decides its value text, what LEFT, RIGHT and ENTER
// do, and its help. The menu edits the front end's `settings` in place,
// captures new key and pad bindings, and hands the front end an action
// (resume, reset, quit, save or load a state, practice, a replay) that
// `menu_apply_action` carries out on the run flags. The two-second message bar
// is drawn here too.
//
// Owns the eight screens (static arrays and their label buffers), the current
// screen and selection, the capture state, the armed DELETE and the chosen
// practice area and replay. Main thread only. Drawing only ever writes the
// picture it is given: the frame callback hands it copies of the board's
// picture.
#pragma once
#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "board/video.h"
#include "services/input.h"

struct Settings;

// What an item is; kinds 0 and 1 cannot be selected.
enum MenuItemKind : uint32_t {
  ITEM_TITLE = 0,
  ITEM_BLANK = 1,
  ITEM_DIP_SWITCH = 2,
  ITEM_ACCURACY = 3,
  ITEM_SHAPE = 4,
  ITEM_SCALING = 5,
  ITEM_PIXELS = 6,
  ITEM_FULL_SCREEN = 7,
  ITEM_VOLUME = 8,
  ITEM_CONTROLS = 9,
  ITEM_RESUME = 10,
  ITEM_RESET_BOARD = 11,
  ITEM_QUIT = 12,
  ITEM_CONTROL_BINDING = 13,
  ITEM_WINDOW_KEY_BINDING = 14,
  ITEM_ALL_TO_DEFAULTS = 15,
  ITEM_BACK = 16,
  ITEM_GAME_OPTIONS = 17,
  ITEM_PICTURE_AND_SOUND = 18,
  ITEM_SIDE_PANELS = 19,
  ITEM_SAVE_STATE = 20,
  ITEM_LOAD_STATE = 21,
  ITEM_PRACTICE = 22,
  ITEM_PRACTICE_AREA = 23,
  ITEM_REPLAYS = 24,
  ITEM_REPLAY = 25,
  ITEM_KEEP_REPLAY = 26,
  ITEM_LET_IT_GO = 27,
  ITEM_UPDATE = 28,
  ITEM_UPDATE_YES = 29,
  ITEM_UPDATE_NOT_NOW = 30,
  ITEM_CHECK_FOR_UPDATES = 31,
  ITEM_CRT = 32,
  MENU_ITEM_KIND_COUNT = 33
};

struct MenuItem {
  uint32_t kind;      // a MenuItemKind
  int32_t arg;        // DIP row, control, window key, area or replay index, by kind
  const char* label;  // static text or a buffer of the menu
};

// What menu_handle_event hands back.
enum MenuAction : int32_t {
  MENU_ACTION_NONE = 0,
  MENU_ACTION_RESUME = 1,
  MENU_ACTION_RESET = 2,
  MENU_ACTION_QUIT = 3,
  MENU_ACTION_SAVE_STATE = 4,
  MENU_ACTION_LOAD_STATE = 5,
  MENU_ACTION_PRACTICE = 6,
  MENU_ACTION_PLAY_REPLAY = 7,
  MENU_ACTION_DELETE_REPLAY = 8,
  MENU_ACTION_KEEP_REPLAY = 9,
  MENU_ACTION_LET_IT_GO = 10
};

// Flags beside the action.
constexpr int MENU_FLAG_FULLSCREEN = 1;  // toggle full screen
constexpr int MENU_FLAG_VOLUME = 2;      // the volume changed

// The screens.
enum MenuScreen : int32_t {
  MENU_SCREEN_PAUSED,
  MENU_SCREEN_GAME_OPTIONS,
  MENU_SCREEN_PICTURE_AND_SOUND,
  MENU_SCREEN_CONTROLS,
  MENU_SCREEN_PRACTICE,
  MENU_SCREEN_REPLAYS,
  MENU_SCREEN_GAME_OVER,
  MENU_SCREEN_UPDATE,
  MENU_SCREEN_COUNT
};

constexpr int MENU_REPLAYS_MAX = 20;
constexpr int MENU_REPLAY_TEXT_SIZE = 16;  // a replay's label or description with its terminator
constexpr int MENU_BINDING_TEXT_SIZE = 64;
constexpr int MENU_COLUMNS = 32;
constexpr int MENU_ROWS = 28;
constexpr int MENU_MORE_ROW = 1;  // "MORE ABOVE", "MORE BELOW" on a screen that scrolls
constexpr int MENU_FIRST_ITEM_ROW = 2;
constexpr int MENU_HELP_ROW = 27;
constexpr int MENU_ROWS_SHOWN = MENU_HELP_ROW - MENU_FIRST_ITEM_ROW;  // 25

// Colours, 0x00RRGGBB.
constexpr uint32_t MENU_COLOUR_SELECTED = 0xF8D040;  // header, selected label and value, message text
constexpr uint32_t MENU_COLOUR_LABEL = 0xF0F0F0;
constexpr uint32_t MENU_COLOUR_VALUE = 0x60D8F0;
constexpr uint32_t MENU_COLOUR_TITLE = 0xF06070;
constexpr uint32_t MENU_COLOUR_HELP = 0x9098A0;
constexpr uint32_t MENU_COLOUR_BAR = 0x203070;

// The current screen.
extern MenuScreen menu_screen;
extern MenuItem* menu_items;
extern int32_t menu_count;
extern int32_t menu_selection;         // always a selectable item
extern int32_t menu_capturing;         // a binding is being captured
extern int32_t menu_parent_selection;  // PAUSED's selection to return to
extern int32_t menu_delete_armed;      // the ITEM_REPLAY DELETE was pressed on, for the next event; -1 none

// --- Model and screens (menu.cpp)

// 1 for every kind but ITEM_TITLE and ITEM_BLANK.
int menu_selectable(uint32_t kind);
// The value text shown right of the item's label: a static text or buf.
const char* menu_item_value(const MenuItem* item, const Settings* s, char* buf, size_t size);
// LEFT (-1) or RIGHT (+1) on the selected item; flags collects MENU_FLAG_*.
void menu_change_value(Settings* s, int delta, int* flags);
// The help line under the menu for an item ("" for most).
const char* menu_short_help(const MenuItem* item);
// The selected item's label and long help, for the side panel.
void menu_long_help(const char** title, const char** help);
// "KEY, KEY / PAD, PAD" of four keys and (when pads is not NULL) four pad bindings; "NONE" when empty.
void menu_binding_text(const int32_t keys[MAX_BINDINGS], const PadBinding* pads, char* out, size_t size);
// Copies text upper-cased, cut to size - 1 characters.
void menu_copy_upper(char* out, size_t size, const char* text);
// Builds PAUSED (with the update item while the updater offers one).
void menu_build_pause();
// Builds GAME OPTIONS from the DIP table.
void menu_build_game_options();
// Builds CONTROLS.
void menu_build_controls();
// Builds every screen made once: CONTROLS, PICTURE AND SOUND, PRACTICE, GAME OPTIONS, GAME OVER, then PAUSED.
void menu_build_all();
// Fills UPDATE with this version and the newest one.
void menu_build_update();
// Fills REPLAYS with count entries (at most 20); the screen keeps copies of the texts.
void menu_set_replays(int count, const char (*labels)[MENU_REPLAY_TEXT_SIZE],
                      const char (*descriptions)[MENU_REPLAY_TEXT_SIZE]);
// Makes a screen current with its first selectable item selected.
void menu_show(MenuScreen screen);

// --- Input, capture and actions (menu_input.cpp)

// PAUSED, rebuilt (every screen made the first time), first item selected, capturing off.
void menu_open_pause();
// GAME OVER current with KEEP REPLAY selected.
void menu_open_game_over();
// REPLAYS current, on the last replay whose index is not above index.
void menu_open_replays(int index);
// One SDL event through the current screen; the action, with flags set.
MenuAction menu_handle_event(const SDL_Event* event, Settings* s, int* flags);
// A caught pad binding onto the selected binding item, taken from the other controls of its pad slot.
void menu_capture_pad(Settings* s, PadBinding binding);
// DELETE on an item: its bindings (or all, for ALL TO DEFAULTS) back to the defaults.
void menu_reset_bindings(Settings* s, const MenuItem* item);
// The front end's entry: handles the event and carries its action out on the run flags.
void menu_apply_action(const SDL_Event* event);
// Writes the settings file, as every closing of the menu does; a failure is
// said on the bar with its cause and on stderr with the path.
void menu_write_settings();
// The practice area last chosen.
int menu_chosen_area();
// The replay index last chosen (to play or delete).
int menu_chosen_replay();

// --- Drawing (menu_draw.cpp)

// One board character at a text cell, in colour scaled by its pen.
void menu_draw_char(FramePicture* picture, int column, int row, uint8_t code, uint32_t colour);
// The whole menu over the picture (dimmed first).
void menu_draw(FramePicture* picture, const Settings* s);
// The message bar on the bottom text row (at most 32 characters).
void menu_draw_banner(FramePicture* picture, const char* text);
