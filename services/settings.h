// Settings: every choice of the player in one record, `settings`, and one
// commented text file (vostrelan.ini: sections [game], [window], [video],
// [sound], [files], [keyboard], [gamepad] of "name = value" lines). At start
// the record takes the defaults and the file is read over them; a missing file
// is written from the defaults. The file is always written whole, in a fixed
// layout, to a temporary file beside it that then replaces it, so it is
// either the old file or the new one, never a part.
//
// Also owns the table of the board's nine DIP settings, `DIP_SWITCHES`, which
// the file, the menu and the board start share. Sections, keys and value names
// are read without regard to case. Nothing here shows anything: results are
// texts (NULL when all went well) for the caller to show.
#pragma once
#include <cstdint>
#include <cstdio>

#include "services/input.h"

// Value names of the enumerated settings, by index.
constexpr int32_t ASPECT_4_3 = 0;
constexpr int32_t ASPECT_PIXELS = 1;
constexpr int32_t SCALING_FIT = 0;
constexpr int32_t SCALING_INTEGER = 1;
constexpr int32_t SCALING_STRETCH = 2;
constexpr int32_t CRT_OFF = 0;
constexpr int32_t CRT_SCANLINES = 1;
constexpr int32_t CRT_ARCADE = 2;
constexpr int32_t CRT_PVM = 3;
constexpr int32_t SYNC_BOARD = 0;
constexpr int32_t SYNC_DISPLAY = 1;

constexpr int SETTINGS_PATH_SIZE = 1024;
constexpr int32_t SETTINGS_ROM_SIZE = 512;     // the ROM-set path, at most 511 characters
constexpr int32_t SETTINGS_REPORT_SIZE = 512;  // the list of rejected lines
constexpr int32_t STATE_SLOTS = 8;

struct Settings {
  uint8_t dsw1;  // DIP switch byte 1 as the board reads it (active low)
  uint8_t dsw2;  // DIP switch byte 2
  int32_t accuracy;  // ACCURACY_MAME or ACCURACY_BOARD
  uint8_t keep_high_scores;
  uint8_t keep_replays;
  uint8_t check_updates;
  int32_t scale;  // 1-8: the window's height in 224-line steps
  uint8_t fullscreen;
  int32_t aspect;   // ASPECT_*
  int32_t scaling;  // SCALING_*
  uint8_t smooth;
  int32_t crt;  // CRT_*
  uint8_t vsync;
  uint8_t panels;
  uint8_t panels_debug;
  int32_t sync;  // SYNC_*
  uint8_t sound;
  int32_t volume;   // 0-100
  int32_t latency;  // 20-250 ms
  char rom[SETTINGS_ROM_SIZE];
  int32_t keys[KEY_ROWS][MAX_BINDINGS];  // SDL scancodes; rows GameControl, then 17 + WindowKey
  PadBinding pads[PAD_ROWS][MAX_BINDINGS];  // rows GameControl, then PAD_MENU
  uint8_t left_stick;
  int32_t stick_dead_zone;  // 5-95, percent of the stick's travel
  int32_t state_slot;       // 1-8; not in the file
};

// The program's settings; the front end loads and writes it, the menu edits it in place.
extern Settings settings;

// The settings file's path (--settings, or vostrelan.ini beside the program);
// its folder part is the folder of every user file.
extern char settings_path[SETTINGS_PATH_SIZE];

// The list of rejected lines of the last read ("line 3, line 9"), empty when none.
extern char settings_report[SETTINGS_REPORT_SIZE];
// What was wrong with them, for the player: the first few lines that are no
// setting, then the settings whose values were refused and keep their defaults
// ("line 1, line 2 and 9 more: not a setting.\nscale (line 4): a value it
// cannot take, so it keeps its default"); empty when none.
extern char settings_report_why[SETTINGS_REPORT_SIZE];

// What settings_save and settings_load return when the file could not be written.
extern const char* const SETTINGS_NOT_WRITTEN;
// What settings_load returns when the file is there but cannot be opened (it is left alone).
extern const char* const SETTINGS_NOT_READ;

// One option of a DIP setting: its name and its bits under the row's mask.
struct DipOption {
  const char* name;
  uint8_t value;
};

// One DIP setting: the switch byte (1 or 2) and mask it owns, and its options in cycling order.
struct DipSwitch {
  const char* name;
  int32_t switch_byte;
  uint8_t mask;
  const DipOption* options;
  int32_t option_count;
  const char* comment;
};

constexpr int32_t DIP_SWITCH_COUNT = 9;
extern const DipSwitch DIP_SWITCHES[DIP_SWITCH_COUNT];

// Value names, key names and the [keyboard] comments, by index.
extern const char* const aspect_names[2];
extern const char* const scaling_names[3];
extern const char* const crtmode_names[4];
extern const char* const sync_names[2];
extern const char* const control_names[CONTROL_COUNT];
extern const char* const window_key_names[WINDOW_KEY_COUNT];
extern const char* const control_comments[CONTROL_COUNT];  // NULL where a control has none

// Fills every field with its default.
void settings_set_defaults(Settings* s);
// Length of settings_path's folder part with its last "/" or "\\"; 0 when it has neither.
int settings_folder_length();
// Reads path over s. NULL when every line was taken, else the text to show; a missing file is
// written from s and *created set to 1 when that worked; a folder under the name is
// SETTINGS_NOT_WRITTEN, as nothing can ever be saved there. On SETTINGS_NOT_WRITTEN and
// SETTINGS_NOT_READ errno tells why.
const char* settings_load(Settings* s, const char* path, int* created);
// Writes the whole file (through a temporary file beside it); NULL, or SETTINGS_NOT_WRITTEN.
const char* settings_save(const Settings* s, const char* path);
// Takes one trimmed line of a section; 1 when taken, 0 when rejected (s unchanged then).
int settings_apply_line(Settings* s, const char* section, const char* key, const char* value);

// 1 on, 0 off, -1 neither.
int settings_parse_bool(const char* text);
// A decimal integer from minimum to maximum into *out; 1 when stored, else 0.
int settings_parse_int(const char* text, int32_t minimum, int32_t maximum, int32_t* out);
// Cuts text in place at each "," into at most max_items trimmed items, skipping empty ones and
// "none"; returns the count.
int settings_split_list(char* text, char** items, int max_items);
// A list of SDL key names into four scancodes (the rest 0); 1, or 0 when a name is unknown.
int settings_parse_key_list(const char* text, int32_t out[MAX_BINDINGS]);
// A list of controller buttons and triggers into four bindings; 1, or 0 when an item is unknown.
int settings_parse_pad_list(const char* text, PadBinding out[MAX_BINDINGS]);
// Cuts trailing blanks, tabs, CR and LF in place; returns the text after its leading blanks and tabs.
char* settings_trim(char* text);
// Writes "name = Key, Key" (or "none") and a line end.
void settings_write_key_line(FILE* file, const char* name, const int32_t keys[MAX_BINDINGS]);
// Writes "name = button, trigger" (or "none") and a line end.
void settings_write_pad_line(FILE* file, const char* name, const PadBinding pads[MAX_BINDINGS]);

// The number of DIP settings (9).
int settings_dip_count();
// The name of DIP row (its key in [game]).
const char* settings_dip_name(int row);
// The name of the row's option in force, or "?" when its bits match none.
const char* settings_dip_value_name(const Settings* s, int row);
// Moves the row to the option delta steps on (wrapping; option 0 when none matched); returns the
// switch byte it changed.
uint8_t settings_dip_cycle(Settings* s, int row, int delta);
