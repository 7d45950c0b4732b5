// The settings file: defaults, the reader with its report of rejected lines,
// and the writer with its fixed commented layout.
#include "services/settings.h"

#include <SDL.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "board/timing.h"
#include "platform/file_info.h"
#include "platform/platform.h"

// Starts as zeros, which are not the defaults. settings_set_defaults has to fill a record before
// settings_load reads into it, since a load changes just the fields its lines name and, when there
// is no file, writes the record out as it stands.
Settings settings;
char settings_report[SETTINGS_REPORT_SIZE];
char settings_report_why[SETTINGS_REPORT_SIZE];
char settings_path[SETTINGS_PATH_SIZE];

const char* const SETTINGS_NOT_WRITTEN = "it could not be written";
const char* const SETTINGS_NOT_READ = "it could not be read";

// In these name tables the position is the stored value: the reader keeps the index it finds and
// the writer looks the name up by it. Reordering a table changes what saved settings mean.
const char* const aspect_names[2] = {"4:3", "pixels"};
const char* const scaling_names[3] = {"fit", "integer", "stretch"};
const char* const crtmode_names[4] = {"off", "scanlines", "arcade", "pvm"};
const char* const sync_names[2] = {"board", "display"};
// The index is also the row in Settings::keys and Settings::pads, so the order must agree with the
// CONTROL_ constants. The same names serve the keyboard and the gamepad sections.
const char* const control_names[CONTROL_COUNT] = {
    "up",     "down",    "left",    "right", "attack", "jump",     "start1",    "start2",  "coin1",
    "coin2",  "service", "p2_up",   "p2_down", "p2_left", "p2_right", "p2_attack", "p2_jump"};
const char* const window_key_names[WINDOW_KEY_COUNT] = {
    "reset", "pause", "fullscreen", "quit", "menu", "record", "save_state", "load_state", "state_slot"};
// Parallel to control_names. A null entry makes the writer put no comment line above that control,
// so one text can head a group, as the one at p2_up does.
const char* const control_comments[CONTROL_COUNT] = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "button 1: the weapon thrown",
    "button 2",
    "one player",
    "two players",
    "the coin slots",
    nullptr,
    "the service switch",
    "the second player's controls (a cocktail cabinet's second player; on the gamepad, the second "
    "gamepad)",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};

namespace {

// Option values are the bits as they lie in the switch byte under the row's mask, not shifted
// down. The order of a list is the order in which settings_dip_cycle steps through it.
constexpr DipOption LIVES[] = {{"3", 0x03}, {"4", 0x02}, {"5", 0x01}, {"7", 0x00}};
// Listed by rising difficulty, which is not the order of the bits: one step up from normal goes
// from 0x60 to 0x20.
constexpr DipOption DIFFICULTY[] = {
    {"easy", 0x40}, {"normal", 0x60}, {"difficult", 0x20}, {"very difficult", 0x00}};
constexpr DipOption BONUS_LIFE[] = {{"20k 70k every 70k", 0x18},
                                    {"30k 80k every 80k", 0x10},
                                    {"20k and 80k only", 0x08},
                                    {"30k and 80k only", 0x00}};
// Runs from the dearest credit to the cheapest, with free play last. All sixteen values of the
// four bits appear, so any coinage nibble has a name.
constexpr DipOption COINAGE[] = {
    {"4 coins 1 credit", 0x2},  {"3 coins 1 credit", 0x5},   {"2 coins 1 credit", 0x8},
    {"3 coins 2 credits", 0x4}, {"4 coins 3 credits", 0x1},  {"1 coin 1 credit", 0xF},
    {"3 coins 4 credits", 0x3}, {"2 coins 3 credits", 0x7},  {"1 coin 2 credits", 0xE},
    {"2 coins 5 credits", 0x6}, {"1 coin 3 credits", 0xD},   {"1 coin 4 credits", 0xC},
    {"1 coin 5 credits", 0xB},  {"1 coin 6 credits", 0xA},   {"1 coin 7 credits", 0x9},
    {"free play", 0x0}};
constexpr DipOption COINAGE_AFFECTS[] = {{"coin a", 0x10}, {"coin b", 0x00}};
constexpr DipOption DEMO_SOUNDS[] = {{"off", 0x20}, {"on", 0x00}};
constexpr DipOption FLIP_SCREEN[] = {{"off", 0x80}, {"on", 0x00}};
constexpr DipOption CABINET[] = {{"upright", 0x00}, {"cocktail", 0x04}};
constexpr DipOption SERVICE_MODE[] = {{"off", 0x40}, {"on", 0x00}};

}  // namespace

// One row per setting: its name in the file, which switch byte it lives in (1 or 2), its bits, its
// options and the comment written above it. The masks within a byte do not overlap, so changing
// one row leaves the others alone. Bit 0x80 of the second byte belongs to no row and is carried
// along unchanged. The position here is the row number that the settings_dip_ functions take.
const DipSwitch DIP_SWITCHES[DIP_SWITCH_COUNT] = {
    {"lives", 2, 0x03, LIVES, (int32_t)SDL_arraysize(LIVES), "3, 4, 5 or 7"},
    {"difficulty", 2, 0x60, DIFFICULTY, (int32_t)SDL_arraysize(DIFFICULTY),
     "easy, normal, difficult or very difficult"},
    {"bonus_life", 2, 0x18, BONUS_LIFE, (int32_t)SDL_arraysize(BONUS_LIFE),
     "20k 70k every 70k, 30k 80k every 80k, 20k and 80k only or 30k and 80k only"},
    {"coinage", 1, 0x0F, COINAGE, (int32_t)SDL_arraysize(COINAGE),
     "free play, 1 coin 1 credit, 1 coin 2 credits ... 1 coin 7 credits, 2 coins 1 credit, 2 coins "
     "3 credits, 2 coins 5 credits, 3 coins 1 credit, 3 coins 2 credits, 3 coins 4 credits, 4 coins "
     "1 credit, 4 coins 3 credits"},
    {"coinage_affects", 1, 0x10, COINAGE_AFFECTS, (int32_t)SDL_arraysize(COINAGE_AFFECTS),
     "coin a or coin b: the slot the coinage is for"},
    {"demo_sounds", 1, 0x20, DEMO_SOUNDS, (int32_t)SDL_arraysize(DEMO_SOUNDS),
     "on or off: the attract mode's sound"},
    {"flip_screen", 1, 0x80, FLIP_SCREEN, (int32_t)SDL_arraysize(FLIP_SCREEN),
     "on or off: the picture upside down"},
    {"cabinet", 2, 0x04, CABINET, (int32_t)SDL_arraysize(CABINET),
     "upright or cocktail (the second player's own controls, the picture turned for their turn)"},
    {"service_mode", 1, 0x40, SERVICE_MODE, (int32_t)SDL_arraysize(SERVICE_MODE),
     "on: the board's test mode from the start"},
};

namespace {

// By the tables above, 0xDF is 1 coin 1 credit (0x0F), coin a (0x10), demo sounds on (0x20 clear),
// service mode off (0x40) and flip screen off (0x80).
constexpr uint8_t DEFAULT_DSW1 = 0xDF;
// 0xFB is 3 lives (0x03), upright (0x04 clear), 20k 70k every 70k (0x18) and normal difficulty
// (0x60).
constexpr uint8_t DEFAULT_DSW2 = 0xFB;
// Both limits count characters without the closing NUL, so the buffers are declared one larger.
constexpr int SECTION_MAX = 63;
constexpr int LINE_MAX_CHARS = 1023;

// Keys not listed in an entry are zero, which is SDL_SCANCODE_UNKNOWN and stands for an empty
// binding.
struct DefaultKeys {
  int32_t row;
  int32_t keys[MAX_BINDINGS];
};
// A row without an entry starts unbound. That is so for the window's quit key, which the writer
// shows as "none" and the player can still bind.
constexpr DefaultKeys DEFAULT_KEYS[] = {
    {CONTROL_UP, {SDL_SCANCODE_UP}},
    {CONTROL_DOWN, {SDL_SCANCODE_DOWN}},
    {CONTROL_LEFT, {SDL_SCANCODE_LEFT}},
    {CONTROL_RIGHT, {SDL_SCANCODE_RIGHT}},
    {CONTROL_ATTACK, {SDL_SCANCODE_LCTRL, SDL_SCANCODE_Z}},
    {CONTROL_JUMP, {SDL_SCANCODE_LALT, SDL_SCANCODE_X}},
    {CONTROL_START1, {SDL_SCANCODE_1}},
    {CONTROL_START2, {SDL_SCANCODE_2}},
    {CONTROL_COIN1, {SDL_SCANCODE_5}},
    {CONTROL_COIN2, {SDL_SCANCODE_6}},
    {CONTROL_SERVICE, {SDL_SCANCODE_9}},
    {CONTROL_P2_UP, {SDL_SCANCODE_R}},
    {CONTROL_P2_DOWN, {SDL_SCANCODE_F}},
    {CONTROL_P2_LEFT, {SDL_SCANCODE_D}},
    {CONTROL_P2_RIGHT, {SDL_SCANCODE_G}},
    {CONTROL_P2_ATTACK, {SDL_SCANCODE_A}},
    {CONTROL_P2_JUMP, {SDL_SCANCODE_S}},
    {KEY_ROW_WINDOW + WINDOW_KEY_RESET, {SDL_SCANCODE_F3}},
    {KEY_ROW_WINDOW + WINDOW_KEY_PAUSE, {SDL_SCANCODE_P, SDL_SCANCODE_PAUSE}},
    {KEY_ROW_WINDOW + WINDOW_KEY_FULLSCREEN, {SDL_SCANCODE_F11}},
    {KEY_ROW_WINDOW + WINDOW_KEY_MENU, {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_F1}},
    {KEY_ROW_WINDOW + WINDOW_KEY_RECORD, {SDL_SCANCODE_F12}},
    {KEY_ROW_WINDOW + WINDOW_KEY_SAVE_STATE, {SDL_SCANCODE_F5}},
    {KEY_ROW_WINDOW + WINDOW_KEY_LOAD_STATE, {SDL_SCANCODE_F7}},
    {KEY_ROW_WINDOW + WINDOW_KEY_STATE_SLOT, {SDL_SCANCODE_F6}},
};

constexpr PadBinding button(SDL_GameControllerButton b) { return {PAD_KIND_BUTTON, b}; }

// The gamepad counterpart of DefaultKeys; row is an index into Settings::pads.
struct DefaultPads {
  int32_t row;
  PadBinding pads[MAX_BINDINGS];
};
// The second player's rows repeat the first player's buttons without a clash, because they are for
// the second gamepad. The second start, the second coin and the service switch have no entry and
// stay unbound.
constexpr DefaultPads DEFAULT_PADS[] = {
    {CONTROL_UP, {button(SDL_CONTROLLER_BUTTON_DPAD_UP)}},
    {CONTROL_DOWN, {button(SDL_CONTROLLER_BUTTON_DPAD_DOWN)}},
    {CONTROL_LEFT, {button(SDL_CONTROLLER_BUTTON_DPAD_LEFT)}},
    {CONTROL_RIGHT, {button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)}},
    {CONTROL_ATTACK, {button(SDL_CONTROLLER_BUTTON_B), button(SDL_CONTROLLER_BUTTON_X)}},
    {CONTROL_JUMP, {button(SDL_CONTROLLER_BUTTON_A)}},
    {CONTROL_START1, {button(SDL_CONTROLLER_BUTTON_START)}},
    {CONTROL_COIN1, {button(SDL_CONTROLLER_BUTTON_BACK)}},
    {CONTROL_P2_UP, {button(SDL_CONTROLLER_BUTTON_DPAD_UP)}},
    {CONTROL_P2_DOWN, {button(SDL_CONTROLLER_BUTTON_DPAD_DOWN)}},
    {CONTROL_P2_LEFT, {button(SDL_CONTROLLER_BUTTON_DPAD_LEFT)}},
    {CONTROL_P2_RIGHT, {button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)}},
    {CONTROL_P2_ATTACK, {button(SDL_CONTROLLER_BUTTON_B), button(SDL_CONTROLLER_BUTTON_X)}},
    {CONTROL_P2_JUMP, {button(SDL_CONTROLLER_BUTTON_A)}},
    {PAD_MENU, {button(SDL_CONTROLLER_BUTTON_RIGHTSTICK), button(SDL_CONTROLLER_BUTTON_GUIDE)}},
};

// A 1/0 setting of the record, for the table-driven parts of reading and writing.
struct BoolField {
  const char* section;
  const char* key;
  // A pointer to member, so one loop in take_line can set the right field of whichever record it
  // is given.
  uint8_t Settings::*field;
};
constexpr BoolField BOOL_FIELDS[] = {
    {"game", "keep_high_scores", &Settings::keep_high_scores},
    {"game", "keep_replays", &Settings::keep_replays},
    {"game", "check_updates", &Settings::check_updates},
    {"window", "fullscreen", &Settings::fullscreen},
    {"video", "smooth", &Settings::smooth},
    {"video", "vsync", &Settings::vsync},
    {"video", "panels", &Settings::panels},
    {"video", "panels_debug", &Settings::panels_debug},
    {"sound", "sound", &Settings::sound},
    {"gamepad", "left_stick", &Settings::left_stick},
};

struct IntField {
  const char* section;
  const char* key;
  int32_t Settings::*field;
  // Both limits are themselves allowed. A number outside them is refused, not moved to the nearest
  // limit.
  int32_t minimum, maximum;
};
constexpr IntField INT_FIELDS[] = {
    {"window", "scale", &Settings::scale, 1, 8},
    {"sound", "volume", &Settings::volume, 0, 100},
    {"sound", "latency", &Settings::latency, 20, 250},
    {"gamepad", "stick_dead_zone", &Settings::stick_dead_zone, 5, 95},
};

// A setting stored as an index into a list of names. The count has to match the length of names,
// since find_name reads that many entries.
struct NameField {
  const char* section;
  const char* key;
  int32_t Settings::*field;
  const char* const* names;
  int32_t count;
};
const char* const accuracy_names[2] = {"mame", "board"};
constexpr NameField NAME_FIELDS[] = {
    {"game", "accuracy", &Settings::accuracy, accuracy_names, 2},
    {"video", "aspect", &Settings::aspect, aspect_names, 2},
    {"video", "scaling", &Settings::scaling, scaling_names, 3},
    {"video", "crt", &Settings::crt, crtmode_names, 4},
    {"video", "sync", &Settings::sync, sync_names, 2},
};

// Section names, keys and values are compared without regard to case, so "Volume" and "FIT" are
// taken as well.
bool same(const char* a, const char* b) { return SDL_strcasecmp(a, b) == 0; }

int find_name(const char* const* names, int count, const char* value) {
  for (int i = 0; i < count; i++) {
    if (same(names[i], value)) return i;
  }
  return -1;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

const char* on_off(uint8_t value) { return value ? "true" : "false"; }

// Gives the address of the switch byte a row lives in, for changing it; the overload below returns
// the value from a constant record. Any switch_byte other than 1 means the second byte.
uint8_t* dip_byte(Settings* s, const DipSwitch& row) {
  return row.switch_byte == 1 ? &s->dsw1 : &s->dsw2;
}

uint8_t dip_byte(const Settings* s, const DipSwitch& row) {
  return row.switch_byte == 1 ? s->dsw1 : s->dsw2;
}

// Finds which option the row's bits spell. For 0xFB and the difficulty row, 0xFB & 0x60 is 0x60,
// which is option 1, "normal". The present tables name every combination under their masks, so -1
// would come only from a table with a gap.
int dip_option_index(uint8_t byte, const DipSwitch& row) {
  for (int i = 0; i < row.option_count; i++) {
    if (row.options[i].value == (byte & row.mask)) return i;
  }
  return -1;
}

// Cuts text into items at each ",". A comma is kept as (part of) an item when the item up to and
// including it is one of SDL's key names ("," and "Keypad ,") and only blanks follow it before the
// next comma or the end: without that, a key bound to the comma could be written but not read back.
int split_items(char* text, char** items, int max_items, bool commas_in_key_names) {
  // Works in place: it writes NULs into text and the items point into it, so text must be writable
  // and outlive them. Items past max_items are dropped without an error.
  int count = 0;
  char* p = text;
  while (count < max_items) {
    char* start = p;
    char* end = p;
    for (;;) {
      while (*end && *end != ',') end++;
      // With the flag off, every comma separates and the search ends at the first one.
      if (*end != ',' || !commas_in_key_names) break;
      char* after = end + 1;
      while (is_blank(*after)) after++;
      // Other text after the comma shows it to be a separator, as in "A, B".
      if (*after && *after != ',') break;
      char* name = start;
      while (is_blank(*name)) name++;
      // Ends the string just after the comma for the lookup, then puts the character back, because
      // the scan still needs it. For "Keypad ,, Z" the lookup sees "Keypad ,", a key name, so the
      // first comma stays in the item and the second one separates it from Z.
      char saved = end[1];
      end[1] = '\0';
      bool key_name = SDL_GetScancodeFromName(name) != SDL_SCANCODE_UNKNOWN;
      end[1] = saved;
      if (!key_name) break;
      end = after;  // the comma belongs to the item; the item ends at the next comma or the end
      if (!*end) break;
    }
    // Noted before the NUL is written over the end, after which a comma and the true end of the
    // text would look alike.
    bool last = *end == '\0';
    *end = '\0';
    char* item = settings_trim(start);
    // Empty items and the word "none" add nothing, so "none" gives a count of 0, which the list
    // parsers turn into an unbound row.
    if (*item && !same(item, "none")) items[count++] = item;
    if (last) break;
    p = end + 1;
  }
  return count;
}

// Writes the whole file in a fixed order, so comments and unknown lines a player added are not
// carried over. Each section, name and value has to be one that take_line accepts, or the setting
// would be refused at the next load. Print errors are not looked at here; settings_save asks the
// stream once at the end.
void write_settings(FILE* f, const Settings* s) {
  std::fputs(
      "; Vostrelan Ferrow's settings. Lines are \"name = value\"; a line it cannot take keeps its "
      "default, and\n; deleting this file brings every default back.\n\n",
      f);
  std::fputs(
      "[game]\n; The board's DIP switches, as MAME's vostrelap names them. They are read as the "
      "board starts\n; (and at a reset, F3)\n",
      f);
  // Any value but ACCURACY_MAME is written as "board", so no index into accuracy_names is needed
  // here.
  std::fprintf(f,
               "; mame: the board exactly as MAME 0.289 models it (checked against MAME frame by "
               "frame); board: what\n; the real board does and MAME leaves out (docs/accuracy.md: "
               "the sprite DMA halting the CPU, the palette flashes). From the\n; board's start "
               "(F3)\naccuracy = %s\n",
               s->accuracy != ACCURACY_MAME ? "board" : "mame");
  std::fprintf(f,
               "; the ranking kept between sessions in vostrelan.hi beside this file (written back "
               "as the board starts)\nkeep_high_scores = %s\n",
               on_off(s->keep_high_scores));
  std::fprintf(f,
               "; each game recorded, and kept as a replay in replays/ beside this file if you say "
               "so at its game over\n; (the menu's REPLAYS plays them)\nkeep_replays = %s\n",
               on_off(s->keep_replays));
  std::fprintf(f,
               "; the newest release looked up on GitHub as the game starts: offered on the menu "
               "(UPDATE TO ...),\n; downloaded and installed only when it is chosen (this file, the "
               "scores, states and replays are kept)\ncheck_updates = %s\n",
               on_off(s->check_updates));
  // These lines still belong to [game], the section under which take_line looks for the DIP
  // switches.
  for (const DipSwitch& row : DIP_SWITCHES) {
    int option = dip_option_index(dip_byte(s, row), row);
    std::fprintf(f, "; %s\n%s = %s\n", row.comment, row.name,
                 option >= 0 ? row.options[option].name : "");
  }
  std::fprintf(f,
               "\n[window]\n; the window's size: the picture's height times this (224 lines "
               "each)\nscale = %d\n; full screen (also F11 or Alt+Enter)\nfullscreen = %s\n",
               s->scale, on_off(s->fullscreen));
  // The comparison yields 0 or 1, so the index stays inside the two names whatever the field
  // holds.
  std::fprintf(f,
               "\n[video]\n; 4:3 (the shape of the arcade's monitor: its 256 x 224 picture's "
               "pixels a little wider than tall)\n; or pixels (each pixel square)\naspect = %s\n",
               aspect_names[s->aspect == ASPECT_PIXELS]);
  // A value outside the table is written as entry 0, "fit", instead of reading past the names.
  std::fprintf(f,
               "; fit (as large as the window lets it), integer (a whole number of times the "
               "picture's lines) or stretch\nscaling = %s\n",
               scaling_names[s->scaling >= 0 && s->scaling < 3 ? s->scaling : 0]);
  std::fprintf(f, "; true: a soft picture; false: sharp pixels\nsmooth = %s\n", on_off(s->smooth));
  std::fprintf(f,
               "; the picture as a CRT shows it: off; scanlines (the beam's lines); arcade (a slot "
               "mask, a soft\n; beam); pvm (an aperture grille, a sharper beam). Best full screen "
               "or in a large window\ncrt = %s\n",
               crtmode_names[s->crt >= 0 && s->crt < 4 ? s->crt : 0]);
  std::fprintf(f, "; the picture shown at the display's refresh (no tearing)\nvsync = %s\n",
               on_off(s->vsync));
  std::fprintf(f,
               "; the side panels beside the picture (the player, the board; the menu's help), "
               "where the window is wider\n; than the picture (full screen on a wide display; the "
               "window opens wide for them)\npanels = %s\n",
               on_off(s->panels));
  std::fprintf(f,
               "; the panels' sections for checking the port too: board mode's palette flashes "
               "(docs/accuracy.md)\npanels_debug = %s\n",
               on_off(s->panels_debug));
  // The figures follow from the two rates: 60 / 59.637 is about 1.006, hence 0.6% fast, and 60 -
  // 59.637 leaves 0.363 spare refreshes a second. The percent sign is doubled because this is a
  // format string.
  std::fprintf(f,
               "; board: the board's own pace, 59.637 frames a second, by the clock (exact: on a "
               "60 Hz display a\n; frame is shown twice every 2.7 seconds); display: a frame a "
               "refresh of the display when it is near\n; 59.637 Hz (smooth, but at 60 Hz the "
               "game runs 0.6%% fast, the sound with it)\nsync = %s\n",
               sync_names[s->sync == SYNC_DISPLAY]);
  std::fprintf(f,
               "\n[sound]\nsound = %s\n; 0-100\nvolume = %d\n; the sound queued ahead, in ms "
               "(20-250): lower answers sooner, higher is safer from gaps\nlatency = %d\n",
               on_off(s->sound), s->volume, s->latency);
  // The precision limits the print to what the rom field can hold.
  std::fprintf(f,
               "\n[files]\n; the ROM set: a .zip or a folder holding vostrelap.zip and tzv.zip "
               "(MAME's). Empty: looked for\n; beside the program, in its rom folder, and in the "
               "folder it is started from\nrom = %.*s\n",
               SETTINGS_ROM_SIZE - 1, s->rom);
  std::fprintf(f,
               "\n[keyboard]\n; SDL's key names (\"Z\", \"Left Ctrl\", \"Keypad 8\", \"Space\"...), "
               "up to %d each, with commas; none for none\n",
               MAX_BINDINGS);
  // Every control gets a line, even an unbound one. Leaving it out would bring its default keys
  // back at the next load, while "none" keeps it unbound.
  for (int i = 0; i < CONTROL_COUNT; i++) {
    if (control_comments[i]) std::fprintf(f, "; %s\n", control_comments[i]);
    settings_write_key_line(f, control_names[i], s->keys[i]);
  }
  std::fputs(
      "; the port's own: the board's reset, pause, full screen, quit (also in the menu), the "
      "menu\n",
      f);
  // The window's keys share the keys array with the controls and begin at row KEY_ROW_WINDOW.
  for (int k = 0; k < WINDOW_KEY_COUNT; k++) {
    settings_write_key_line(f, window_key_names[k], s->keys[KEY_ROW_WINDOW + k]);
  }
  std::fputs(
      "\n[gamepad]\n; the Xbox layout's names: a, b, x, y, back, start, leftshoulder, "
      "rightshoulder, lefttrigger,\n; righttrigger, dpup, dpdown, dpleft, dpright, leftstick, "
      "rightstick. The first gamepad is player 1's (and\n; the coins, the starts, the menu), the "
      "second one player 2's (p2_...)\n",
      f);
  for (int i = 0; i < CONTROL_COUNT; i++) settings_write_pad_line(f, control_names[i], s->pads[i]);
  std::fputs("; the menu (pressing the right stick, or the guide button)\n", f);
  settings_write_pad_line(f, "menu", s->pads[PAD_MENU]);
  std::fprintf(f,
               "; the left stick moves too (each gamepad's); how far it goes before it counts, in "
               "%%\nleft_stick = %s\nstick_dead_zone = %d\n",
               on_off(s->left_stick), s->stick_dead_zone);
}

// The lines of each kind that settings_report_why names before "and N more".
constexpr int WHY_NAMED = 5;

// Why the lines of a read were refused, gathered as it goes: the first few
// lines that are no setting, and the settings whose values were refused.
struct Refusals {
  // Both counts go on past WHY_NAMED although the naming stops there, so write_why can tell how
  // many were left out.
  int not_settings;
  char not_settings_named[160];
  int values;
  char values_named[SETTINGS_REPORT_SIZE / 2];
};

// Adds text to a comma-separated list in out. count already includes this entry, so the fifth is
// still named and the sixth is not. A full buffer cuts the text short and keeps its NUL.
void append_named(char* out, size_t size, int count, const char* text) {
  size_t used = std::strlen(out);
  if (count <= WHY_NAMED && used + 1 < size)
    std::snprintf(out + used, size - used, "%s%s", used ? ", " : "", text);
}

// Records one refused line twice: its number in settings_report, and its reason in refusals. A
// refused_key means the setting exists but its value was not taken; null means the line is no
// setting.
void report_line(int line_number, Refusals* refusals, const char* refused_key) {
  size_t used = std::strlen(settings_report);
  if (used + 1 < sizeof settings_report)
    std::snprintf(settings_report + used, sizeof settings_report - used, "%sline %d", used ? ", " : "", line_number);
  char named[80];
  if (refused_key) {
    // The key is cut to 40 characters, so that it and the line number fit in named whatever the
    // file holds.
    std::snprintf(named, sizeof named, "%.40s (line %d)", refused_key, line_number);
    append_named(refusals->values_named, sizeof refusals->values_named, ++refusals->values, named);
  } else {
    std::snprintf(named, sizeof named, "line %d", line_number);
    append_named(refusals->not_settings_named, sizeof refusals->not_settings_named, ++refusals->not_settings, named);
  }
}

// settings_report_why from what the read refused.
void write_why(const Refusals& refusals) {
  // With seven lines that are no setting, five are named and this becomes " and 2 more". It stays
  // empty for five or fewer.
  char more[2][40] = {"", ""};
  if (refusals.not_settings > WHY_NAMED)
    std::snprintf(more[0], sizeof more[0], " and %d more", refusals.not_settings - WHY_NAMED);
  if (refusals.values > WHY_NAMED) std::snprintf(more[1], sizeof more[1], " and %d more", refusals.values - WHY_NAMED);
  char parts[2][SETTINGS_REPORT_SIZE];
  std::snprintf(parts[0], sizeof parts[0], "%s%s: not a setting", refusals.not_settings_named, more[0]);
  std::snprintf(parts[1], sizeof parts[1], "%s%s: %s", refusals.values_named, more[1],
                refusals.values == 1 ? "a value it cannot take, so it keeps its default"
                                     : "values they cannot take, so they keep their defaults");
  // Cut at its size, as the list of lines is.
  if (std::snprintf(settings_report_why, sizeof settings_report_why, "%s%s%s", refusals.not_settings ? parts[0] : "",
                    refusals.not_settings && refusals.values ? ".\n" : "", refusals.values ? parts[1] : "") < 0)
    settings_report_why[0] = 0;
}

// Declared ahead because read_line calls it, while its body stands further down, after
// settings_set_defaults.
int take_line(Settings* s, const char* section, const char* key, const char* value);

// One line of the file, already cut to its text: a comment, a section, or a
// setting. Returns 1 when taken, 0 when its value was refused (*key then names
// its setting), -1 when it is no setting at all.
int read_line(Settings* s, char* line, char* section, const char** key) {
  char* text = settings_trim(line);
  // Only a whole line can be a comment. Text after a value belongs to the value, so "scale = 3 ;
  // big" is refused as a number.
  if (!*text || *text == ';' || *text == '#') return 1;
  if (*text == '[') {
    // Without a closing bracket the line is treated like any other: it needs an "=" to be a
    // setting, and "[window" alone is reported.
    char* close = std::strchr(text, ']');
    if (close) {
      *close = '\0';
      char* name = settings_trim(text + 1);
      // Stays in the caller's buffer and applies to the lines that follow. An unknown section is
      // accepted here; it is the settings under it that get reported.
      std::snprintf(section, SECTION_MAX + 1, "%s", name);
      return 1;
    }
  }
  // Splits at the first "=", so a value such as the ROM path may contain more of them.
  char* equals = std::strchr(text, '=');
  if (!equals) return -1;
  *equals = '\0';
  *key = settings_trim(text);
  return take_line(s, section, *key, settings_trim(equals + 1));
}

// Takes a DIP switch line: 1 when set, 0 when the switch has no such option, -1 when no switch has
// that name.
int apply_game_line(Settings* s, const char* key, const char* value) {
  for (const DipSwitch& row : DIP_SWITCHES) {
    if (!same(key, row.name)) continue;
    for (int i = 0; i < row.option_count; i++) {
      if (same(value, row.options[i].name)) {
        // Clears the row's bits and puts the option's in. Setting difficulty to easy turns 0xFB
        // into 0x9B and then 0xDB, with lives, bonus and cabinet untouched.
        uint8_t* byte = dip_byte(s, row);
        *byte = (uint8_t)((*byte & ~row.mask) | row.options[i].value);
        return 1;
      }
    }
    return 0;
  }
  return -1;
}

// Finds the row for a key or gamepad line and hands the value to the list parser, whose 1 or 0 is
// passed on. A refused list leaves the row as it was.
int apply_binding_line(Settings* s, const char* section, const char* key, const char* value) {
  if (same(section, "keyboard")) {
    int row = find_name(control_names, CONTROL_COUNT, key);
    if (row < 0) {
      // The controls are searched first, then the window's keys, whose index is moved up to their
      // part of the array.
      int k = find_name(window_key_names, WINDOW_KEY_COUNT, key);
      if (k < 0) return -1;
      row = KEY_ROW_WINDOW + k;
    }
    return settings_parse_key_list(value, s->keys[row]);
  }
  if (same(section, "gamepad")) {
    // On the gamepad "menu" has a row of its own, outside control_names; on the keyboard the same
    // word is one of the window's keys.
    int row = same(key, "menu") ? PAD_MENU : find_name(control_names, CONTROL_COUNT, key);
    if (row < 0) return -1;
    return settings_parse_pad_list(value, s->pads[row]);
  }
  return -1;
}

}  // namespace

void settings_set_defaults(Settings* s) {
  // Also empties the ROM path and unbinds every row, which the two tables below rely on: they fill
  // only the rows they list.
  std::memset(s, 0, sizeof *s);
  s->dsw1 = DEFAULT_DSW1;
  s->dsw2 = DEFAULT_DSW2;
  s->accuracy = ACCURACY_MAME;
  s->keep_high_scores = 1;
  s->keep_replays = 1;
  s->check_updates = 1;
  s->scale = 3;
  s->fullscreen = 0;
  s->aspect = ASPECT_4_3;
  s->scaling = SCALING_FIT;
  s->smooth = 0;
  s->crt = CRT_OFF;
  s->vsync = 1;
  s->panels = 1;
  s->panels_debug = 0;
  s->sync = SYNC_BOARD;
  s->sound = 1;
  s->volume = 100;
  s->latency = 50;
  // Copies whole rows, so the unused places of a listed row are zeroed too.
  for (const DefaultKeys& d : DEFAULT_KEYS) std::memcpy(s->keys[d.row], d.keys, sizeof d.keys);
  for (const DefaultPads& d : DEFAULT_PADS) std::memcpy(s->pads[d.row], d.pads, sizeof d.pads);
  s->left_stick = 1;
  s->stick_dead_zone = 50;
  // No reader table or writer line covers this field, so the settings file neither stores nor
  // changes it.
  s->state_slot = 1;
}

namespace {

// settings_apply_line, telling a setting it does not know (-1) from a value it refused (0).
int take_line(Settings* s, const char* section, const char* key, const char* value) {
  // A setting above the first section header has an empty section and counts as unknown.
  if (!*section || !*key) return -1;
  for (const BoolField& b : BOOL_FIELDS) {
    if (!same(section, b.section) || !same(key, b.key)) continue;
    // Kept as an int until checked, since -1 for an unreadable word would not survive in the byte
    // field.
    int on = settings_parse_bool(value);
    if (on < 0) return 0;
    s->*b.field = (uint8_t)on;
    return 1;
  }
  for (const IntField& n : INT_FIELDS) {
    if (same(section, n.section) && same(key, n.key)) {
      // The parser writes the field only when it returns 1, so a refused number leaves the earlier
      // value in place.
      return settings_parse_int(value, n.minimum, n.maximum, &(s->*n.field));
    }
  }
  for (const NameField& n : NAME_FIELDS) {
    if (!same(section, n.section) || !same(key, n.key)) continue;
    int index = find_name(n.names, n.count, value);
    if (index < 0) return 0;
    s->*n.field = index;
    return 1;
  }
  // Comes after the tables because [game] also holds accuracy and the keep_ settings. What they do
  // not know can only be a DIP switch.
  if (same(section, "game")) return apply_game_line(s, key, value);
  if (same(section, "files") && same(key, "rom")) {
    // Any text is taken, an empty one included, and it is cut to the field's size. Whether the
    // path exists is not checked here.
    std::snprintf(s->rom, sizeof s->rom, "%s", value);
    return 1;
  }
  return apply_binding_line(s, section, key, value);
}

}  // namespace

// Folds "unknown" (-1) and "refused" (0) into 0 for callers that only need to know whether the
// line was taken.
int settings_apply_line(Settings* s, const char* section, const char* key, const char* value) {
  return take_line(s, section, key, value) > 0;
}

// Returns null when every line was taken, settings_report when some were refused, or a fixed text
// when the file could not be read or made. Lines are applied one by one to s, so a later duplicate
// wins and good lines count even beside refused ones. created becomes 1 only when a new file was
// written.
const char* settings_load(Settings* s, const char* path, int* created) {
  *created = 0;
  // Emptied before the early returns, so a failed load does not show the lines of an earlier one.
  settings_report[0] = '\0';
  settings_report_why[0] = '\0';
  // A folder opens and reads as an empty file on some systems, and no save can
  // ever replace it: the player is told at once, not after a session of changes.
  if (platform_is_folder(path)) {
    // Sets the error code by hand, as no system call has failed here that would give a caller the
    // reason.
    errno = EISDIR;
    return SETTINGS_NOT_WRITTEN;
  }
  // Binary mode keeps the carriage returns of Windows line ends; settings_trim takes them off
  // later.
  FILE* f = platform_open_file(path, "rb");
  if (!f) {
    // Only a file that is not there is made anew: one that is there but cannot be opened holds
    // the player's settings and is left as it is.
    if (errno != ENOENT) return SETTINGS_NOT_READ;
    // Writes the record as it was passed in, which is why the defaults have to be set before the
    // load.
    const char* result = settings_save(s, path);
    *created = result == nullptr;
    return result;
  }
  char section[SECTION_MAX + 1] = "";
  char line[LINE_MAX_CHARS + 1];
  int line_number = 0;
  size_t length = 0;
  // pending tells that the current line has at least one character, which decides whether the end
  // of the file closes a last line.
  bool overlong = false, has_nul = false, pending = false;
  Refusals refusals{};
  for (;;) {
    // Read character by character, so that a NUL byte or an overlong line is noticed and the line
    // numbers stay right. c is an int to keep EOF apart from every byte value.
    int c = std::getc(f);
    if (c != EOF && c != '\n') {
      pending = true;
      if (c == '\0') has_nul = true;
      if (length < (size_t)LINE_MAX_CHARS) {
        line[length++] = (char)c;
      } else {
        // The rest of the line is still read, only not stored, so the next line starts where it
        // should.
        overlong = true;
      }
      continue;
    }
    // A file that ends in a newline has no further line to count; one that ends without it still
    // gets its last line handled below.
    if (c == EOF && !pending) break;
    line_number++;
    line[length] = '\0';
    char* text = line;
    // Editors on Windows may begin a UTF-8 file with a byte-order mark.
    if (line_number == 1 && std::strncmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
    // A line too long to hold, or with a NUL byte, is no text of ours: reported whole, under its
    // own number, and no piece of it taken.
    const char* key = nullptr;
    const int taken = overlong || has_nul ? -1 : read_line(s, text, section, &key);
    // Only a refused value passes its key on; a line that is no setting is reported by number
    // alone.
    if (taken <= 0) report_line(line_number, &refusals, taken == 0 ? key : nullptr);
    // The per-line state starts afresh, while section is kept for the lines to come.
    length = 0;
    overlong = has_nul = pending = false;
    if (c == EOF) break;
  }
  std::fclose(f);
  write_why(refusals);
  return settings_report[0] ? settings_report : nullptr;
}

const char* settings_save(const Settings* s, const char* path) {
  // Marked in use (not a killed run's leftover to another instance's start), on the disk before
  // it replaces the old file in one step: a reader, a crash or a power cut finds the old file or
  // the new one, never a part.
  char temporary[1100];
  // temporary receives the name of the file being written, which the finishing call needs together
  // with the final path.
  FILE* f = platform_open_temporary(temporary, sizeof temporary, path);
  if (!f) return SETTINGS_NOT_WRITTEN;
  write_settings(f, s);
  // A stream's error flag stays set after a failed write, so this one check covers every print in
  // write_settings. It is passed on as whether the writing succeeded.
  return platform_finish_temporary(f, temporary, path, !std::ferror(f)) ? nullptr : SETTINGS_NOT_WRITTEN;
}

// Returns 1, 0, or -1 for a word it does not know, which callers must tell from false.
int settings_parse_bool(const char* text) {
  if (same(text, "true") || same(text, "on") || same(text, "yes") || std::strcmp(text, "1") == 0) {
    return 1;
  }
  if (same(text, "false") || same(text, "off") || same(text, "no") || std::strcmp(text, "0") == 0) {
    return 0;
  }
  return -1;
}

// Takes a whole decimal number with optional blanks around it and writes out only on success. For
// limits 0 to 100, "80" is taken, while "300" and "80%" are refused.
int settings_parse_int(const char* text, int32_t minimum, int32_t maximum, int32_t* out) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would look
  // like one of its own.
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE) return 0;
  while (is_blank(*end)) end++;
  // Compared as a long, before the cast, so a number too large for 32 bits cannot wrap into the
  // allowed range.
  if (*end || value < minimum || value > maximum) return 0;
  *out = (int32_t)value;
  return 1;
}

// Trims in place: the result points into text past the leading blanks, and a NUL is written after
// the last kept character. The text must be writable, and the returned pointer is not the start of
// the buffer.
char* settings_trim(char* text) {
  while (is_blank(*text)) text++;
  size_t n = std::strlen(text);
  while (n > 0 && (is_blank(text[n - 1]) || text[n - 1] == '\r' || text[n - 1] == '\n')) n--;
  text[n] = '\0';
  return text;
}

// Every comma separates here, which suits gamepad names, as none of them contains one.
int settings_split_list(char* text, char** items, int max_items) {
  return split_items(text, items, max_items, false);
}

// Replaces a whole row of keys or, on an unknown name, returns 0 and leaves out as it was. An
// empty text or "none" succeeds and unbinds the row. Names past MAX_BINDINGS are ignored, not
// refused.
int settings_parse_key_list(const char* text, int32_t out[MAX_BINDINGS]) {
  char copy[LINE_MAX_CHARS + 1];
  // The splitting writes into its text, so it works on a copy and the caller's string stays whole.
  std::snprintf(copy, sizeof copy, "%s", text);
  char* items[MAX_BINDINGS];
  int count = split_items(copy, items, MAX_BINDINGS, true);
  // Zeros first, so the places after the last given name end up unbound.
  int32_t keys[MAX_BINDINGS] = {};
  for (int i = 0; i < count; i++) {
    keys[i] = SDL_GetScancodeFromName(items[i]);
    if (keys[i] == SDL_SCANCODE_UNKNOWN) return 0;
  }
  std::memcpy(out, keys, sizeof keys);
  return 1;
}

// Works as the key list does, but each name may be a button or a trigger.
int settings_parse_pad_list(const char* text, PadBinding out[MAX_BINDINGS]) {
  char copy[LINE_MAX_CHARS + 1];
  std::snprintf(copy, sizeof copy, "%s", text);
  char* items[MAX_BINDINGS];
  int count = settings_split_list(copy, items, MAX_BINDINGS);
  PadBinding pads[MAX_BINDINGS] = {};
  for (int i = 0; i < count; i++) {
    SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(items[i]);
    if (b != SDL_CONTROLLER_BUTTON_INVALID) {
      pads[i] = {PAD_KIND_BUTTON, b};
      continue;
    }
    // Buttons are tried first. Of the axes only the two triggers are accepted, so a stick axis
    // such as "leftx" refuses the whole list.
    SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(items[i]);
    if (a != SDL_CONTROLLER_AXIS_TRIGGERLEFT && a != SDL_CONTROLLER_AXIS_TRIGGERRIGHT) return 0;
    pads[i] = {PAD_KIND_AXIS, a};
  }
  std::memcpy(out, pads, sizeof pads);
  return 1;
}

// Writes "name = a, b" from the names SDL gives; bindings without a name are left out.
static void write_list_line(FILE* file, const char* name, const char* const names[MAX_BINDINGS]) {
  std::fprintf(file, "%s = ", name);
  int written = 0;
  for (int i = 0; i < MAX_BINDINGS; i++) {
    if (!names[i] || !*names[i]) continue;
    // The comma depends on what has been written, not on i, so an empty first place leaves no
    // stray comma in front.
    std::fprintf(file, "%s%s", written ? ", " : "", names[i]);
    written++;
  }
  std::fputs(written ? "\n" : "none\n", file);
}

void settings_write_key_line(FILE* file, const char* name, const int32_t keys[MAX_BINDINGS]) {
  const char* names[MAX_BINDINGS] = {};
  for (int i = 0; i < MAX_BINDINGS; i++) {
    // Skips 0, the empty binding, and keeps the cast within SDL's range of scancodes.
    if (keys[i] > 0 && keys[i] < SDL_NUM_SCANCODES) {
      names[i] = SDL_GetScancodeName((SDL_Scancode)keys[i]);
    }
  }
  write_list_line(file, name, names);
}

void settings_write_pad_line(FILE* file, const char* name, const PadBinding pads[MAX_BINDINGS]) {
  const char* names[MAX_BINDINGS] = {};
  for (int i = 0; i < MAX_BINDINGS; i++) {
    // The kind decides which of SDL's two name tables the index belongs to; an entry of neither
    // kind keeps a null name and is left out.
    if (pads[i].kind == PAD_KIND_BUTTON) {
      names[i] = SDL_GameControllerGetStringForButton((SDL_GameControllerButton)pads[i].index);
    } else if (pads[i].kind == PAD_KIND_AXIS) {
      names[i] = SDL_GameControllerGetStringForAxis((SDL_GameControllerAxis)pads[i].index);
    }
  }
  write_list_line(file, name, names);
}

int settings_dip_count() { return DIP_SWITCH_COUNT; }

const char* settings_dip_name(int row) {
  // A row outside the table gives "?" rather than null, so the result can be printed as it is.
  return row >= 0 && row < DIP_SWITCH_COUNT ? DIP_SWITCHES[row].name : "?";
}

const char* settings_dip_value_name(const Settings* s, int row) {
  if (row < 0 || row >= DIP_SWITCH_COUNT) return "?";
  const DipSwitch& dip = DIP_SWITCHES[row];
  int option = dip_option_index(dip_byte(s, dip), dip);
  return option >= 0 ? dip.options[option].name : "?";
}

// Moves a row delta options on, wrapping at both ends, and returns the whole changed switch byte.
// A row outside the table changes nothing and returns 0.
uint8_t settings_dip_cycle(Settings* s, int row, int delta) {
  if (row < 0 || row >= DIP_SWITCH_COUNT) return 0;
  const DipSwitch& dip = DIP_SWITCHES[row];
  uint8_t* byte = dip_byte(s, dip);
  int count = dip.option_count;
  int current = dip_option_index(*byte, dip);
  // The second modulo handles negative steps, as the remainder keeps the sign in C++. From 3 lives
  // (option 0) a delta of -1 gives (-1 + 4) % 4 = 3, "7", and 0xFB becomes 0xF8. Bits that match
  // no option start again at the first.
  int next = current < 0 ? 0 : ((current + delta) % count + count) % count;
  *byte = (uint8_t)((*byte & ~dip.mask) | dip.options[next].value);
  return *byte;
}

// Counts the characters of settings_path up to and including its last separator, of either kind:
// "cfg/a.ini" gives 4. A bare file name gives 0, so the folder part is then empty.
int settings_folder_length() {
  int length = 0;
  for (int i = 0; settings_path[i]; i++)
    if (settings_path[i] == '/' || settings_path[i] == '\\') length = i + 1;
  return length;
}
