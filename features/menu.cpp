/*
 * Builds the menu's screens as lists of items in fixed arrays, turns each item into its value and
 * help text, and applies left and right presses to the settings. The menu_build_ functions and
 * menu_set_replays fill the arrays; menu_show then points menu_items and menu_count at one of
 * them, so a screen has to be built before it is shown. The value, change and help functions work
 * from the item itself or from the current selection, and read the settings and the updater's
 * state at each call. Items hold pointers to their labels, so label text made at run time lives in
 * the static buffers here.
 */
#include "features/menu.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "features/practice.h"
#include "platform/platform.h"
#include "services/run_state.h"
#include "services/settings.h"
#include "updater/updater.h"

MenuScreen menu_screen = MENU_SCREEN_PAUSED;
// Starts null and is set by menu_show; menu_change_value and menu_long_help check for that before
// they use the selection.
MenuItem* menu_items = nullptr;
int32_t menu_count = 0;
int32_t menu_selection = 0;
int32_t menu_capturing = 0;
int32_t menu_parent_selection = 0;
// Index in menu_items of the replay whose deletion waits for a second key, negative when there is
// none; menu_item_value then shows the question in place of that replay's description.
int32_t menu_delete_armed = -1;

namespace {

// One screen's storage: count is how many of the items are in use, and a builder sets it to 0
// before it adds anything, so building twice replaces the list and does not lengthen it.
struct Screen {
  MenuItem* items;
  int32_t capacity;
  int32_t count;
};

MenuItem paused_items[40];
MenuItem game_options_items[40];
MenuItem picture_items[40];
MenuItem controls_items[40];
MenuItem practice_items[16];
MenuItem replays_items[24];
MenuItem game_over_items[6];
MenuItem update_items[6];

// Indexed by MenuScreen, so the order here must follow that enum. Each capacity repeats the size
// of its array above and must change with it, since add() has no other bound.
Screen screens[MENU_SCREEN_COUNT] = {
    {paused_items, 40, 0},   {game_options_items, 40, 0}, {picture_items, 40, 0}, {controls_items, 40, 0},
    {practice_items, 16, 0}, {replays_items, 24, 0},      {game_over_items, 6, 0}, {update_items, 6, 0},
};

char update_label[32];
char update_title[40];
// The 80 bytes beyond the updater's message hold what menu_long_help puts after it: a full stop
// and at most a 75-character sentence, 76 in all.
char update_help[sizeof updater.message + 80];
// One label per DIP switch row, at most 23 characters each; menu_build_game_options stops at 16
// rows because of this array.
char dip_labels[16][24];
// Copies of the caller's texts, so its arrays may go away after menu_set_replays. The items point
// at the labels; the descriptions are found through the item's arg.
char replay_labels[MENU_REPLAYS_MAX][MENU_REPLAY_TEXT_SIZE];
char replay_descriptions[MENU_REPLAYS_MAX][MENU_REPLAY_TEXT_SIZE];

// Indexed by control number, which is also the row in the settings' keys and pads. The directions,
// ATTACK and JUMP come twice, once per player; the headings that menu_build_controls adds tell
// them apart.
const char* const CONTROL_LABELS[CONTROL_COUNT] = {"UP",       "DOWN",   "LEFT",    "RIGHT", "ATTACK", "JUMP",
                                                   "START 1P", "START 2P", "COIN 1", "COIN 2", "SERVICE", "UP",
                                                   "DOWN",     "LEFT",   "RIGHT",   "ATTACK", "JUMP"};
const char* const WINDOW_KEY_LABELS[WINDOW_KEY_COUNT] = {"RESET",  "PAUSE",      "FULL SCREEN", "QUIT",      "MENU",
                                                         "RECORD", "SAVE STATE", "LOAD STATE",  "STATE SLOT"};
const char* const AREA_LABELS[PRACTICE_AREAS] = {"AREA 1", "AREA 2", "AREA 3", "AREA 4",
                                                "AREA 5", "AREA 6", "AREA 7"};

// Pad names shown shorter than SDL writes them.
struct PadName {
  // Compared whole and with case against what SDL returns, so it must be spelled just as SDL
  // spells it.
  const char* sdl;
  const char* shown;
};
// A name that is not listed is shown in capitals as SDL gives it: "start" becomes "START".
const PadName PAD_NAMES[] = {
    {"leftshoulder", "LB"}, {"rightshoulder", "RB"}, {"lefttrigger", "LT"}, {"righttrigger", "RT"},
    {"leftstick", "LS"},    {"rightstick", "RS"},    {"dpup", "D UP"},      {"dpdown", "D DOWN"},
    {"dpleft", "D LEFT"},   {"dpright", "D RIGHT"},
};

// Indexed by item kind, so the texts must stand in the order of the ITEM_ values; a new kind in
// the middle of the enum needs its entry at the same place here. Where the entry is null,
// menu_long_help falls back to menu_short_help.
const char* const LONG_HELP[MENU_ITEM_KIND_COUNT] = {
    nullptr,
    nullptr,
    "READ AS THE BOARD STARTS: RESET IT (F3) FOR A CHANGE TO COUNT.",
    "MAME 1:1: THE BOARD AS MAME 0.289 MODELS IT. BOARD: WHAT THE REAL BOARD ALSO DOES: THE SPRITE COPY HALTING "
    "THE CPU (MORE SLOWDOWN) AND THE PALETTE'S FLASHES. FROM THE BOARD'S START (F3).",
    "4:3 AS THE ARCADE'S MONITOR SHOWS IT, OR EACH PIXEL SQUARE.",
    "FIT: AS LARGE AS IT GOES. INTEGER: WHOLE TIMES THE PICTURE'S LINES. STRETCH: THE WHOLE WINDOW.",
    "SHARP PIXELS, OR A SOFT PICTURE.",
    "THE PICTURE ON THE WHOLE SCREEN, OR IN A WINDOW. KEY: F11.",
    "THE SOUND'S LOUDNESS FROM 0 (SILENT) TO 100 (LEFT, RIGHT: BY 10).",
    "EVERY KEY AND BUTTON, PLAYER 2'S TOO, AND THE WINDOW'S OWN KEYS.",
    "BACK TO THE GAME, FROM THE SAME FRAME.",
    "THE BOARD'S POWER CYCLED: ITS CHECKS AND THE BOOT AGAIN.",
    "THE SETTINGS ARE KEPT IN VOSTRELAN.INI.",
    "ENTER: CHANGE IT (A KEY, OR THE PAD'S BUTTON). DELETE: ITS DEFAULT.",
    "ENTER: CHANGE IT (A KEY, OR THE PAD'S BUTTON). DELETE: ITS DEFAULT.",
    "EVERY CONTROL BACK TO ITS DEFAULT.",
    "BACK TO THE MENU'S FIRST SCREEN.",
    "THE BOARD'S DIP SWITCHES: LIVES, DIFFICULTY, BONUS LIFE, COINAGE... READ AS THE BOARD STARTS (F3).",
    "THE PICTURE'S SHAPE AND SIZE, SHARP OR SMOOTH PIXELS, FULL SCREEN, THESE PANELS, THE VOLUME.",
    "THESE PANELS, WHERE THE WINDOW IS WIDER THAN THE PICTURE.",
    "THE WHOLE BOARD INTO THE SLOT (LEFT, RIGHT: WHICH ONE), TO GO ON FROM LATER EXACTLY AS IT WOULD HAVE. KEYS: F5 "
    "SAVES, F6 THE NEXT SLOT, F7 LOADS.",
    "THE GAME BACK AS THE SLOT KEPT IT (LEFT, RIGHT: WHICH ONE). A STATE IS FOR THE ACCURACY MODE IT WAS SAVED IN.",
    "A GAME FROM THE START OF ANY AREA OF THE FIRST LOOP.",
    "A NEW GAME FROM THIS AREA'S START: THE BOARD'S OWN GAME WITH ITS STAGE SET AS THE PLAYER STARTS, THE LANCE, THE "
    "LIVES OF THE GAME OPTIONS. THE FIRST TIME IT IS PREPARED (A FEW SECONDS), THEN KEPT IN STATES"
    PLATFORM_SEPARATOR_TEXT ".",
    "THE GAMES KEPT, AS THEY WERE PLAYED: AT EACH GAME OVER, KEEP ITS REPLAY OR LET IT GO. THEY ARE IN REPLAYS"
    PLATFORM_SEPARATOR_TEXT ".",
    "THIS GAME AGAIN, FRAME FOR FRAME, FROM ITS COIN (OR THE STATE IT STARTED FROM: +) TO ITS GAME OVER, IN THE MODE "
    "IT WAS PLAYED IN. THE KEYS WAIT; AT ITS END THE GAME IS YOURS. RESET (F3) ENDS IT. DELETE, THEN ENTER: GONE.",
    "THE GAME JUST PLAYED KEPT IN REPLAYS" PLATFORM_SEPARATOR_TEXT
    ", FROM ITS COIN TO ITS GAME OVER: THE MENU'S REPLAYS PLAYS IT.",
    "THE GAME JUST PLAYED NOT KEPT.",
    "A NEWER VERSION OF THE GAME IS OUT: DOWNLOADED AND PUT IN PLACE OF THIS ONE IF YOU SAY SO, THEN THE GAME STARTS "
    "AGAIN. YOUR SETTINGS, SCORES, STATES, REPLAYS AND ROM SET ARE KEPT.",
    "THE NEW VERSION DOWNLOADED FROM GITHUB, CHECKED, PUT IN PLACE; THE GAME STARTS AGAIN.",
    "LATER: IT STAYS ON THE MENU.",
    "THE NEWEST VERSION LOOKED UP ON GITHUB AS THE GAME STARTS (NOTHING IS SENT BUT THE REQUEST): OFFERED ON THE "
    "MENU, INSTALLED ONLY IF YOU CHOOSE IT. FROM THE NEXT START.",
    "THE PICTURE AS A CRT SHOWS IT. SCANLINES: THE BEAM'S LINES, WIDER WHERE IT IS BRIGHT. ARCADE: A SLOT MASK TOO. "
    "PVM: AN APERTURE GRILLE, A SHARPER BEAM. BEST FULL SCREEN OR IN A LARGE WINDOW.",
};

const char* const CAPTURE_HELP = "PRESS THE KEY OR THE PAD'S BUTTON FOR IT. ESC: AS IT WAS";

// Appends one item to a screen being built; a full screen takes no more.
void add(Screen* screen, uint32_t kind, int32_t arg, const char* label) {
  if (screen->count >= screen->capacity) return;
  // Only the pointer to the label is kept, so the text must outlive the screen: a literal or one
  // of the static buffers above.
  screen->items[screen->count++] = MenuItem{kind, arg, label};
}

// Fixed runs of items, in screen order.
const MenuItem PAUSED_REST[] = {
    {ITEM_RESUME, 0, "RESUME"},
    {ITEM_SAVE_STATE, 0, "SAVE STATE"},
    {ITEM_LOAD_STATE, 0, "LOAD STATE"},
    {ITEM_PRACTICE, 0, "PRACTICE"},
    {ITEM_REPLAYS, 0, "REPLAYS"},
    {ITEM_BLANK, 0, ""},
    {ITEM_GAME_OPTIONS, 0, "GAME OPTIONS"},
    {ITEM_PICTURE_AND_SOUND, 0, "PICTURE AND SOUND"},
    {ITEM_CONTROLS, 0, "CONTROLS"},
    {ITEM_ACCURACY, 0, "ACCURACY"},
    {ITEM_BLANK, 0, ""},
    {ITEM_RESET_BOARD, 0, "RESET THE BOARD"},
    {ITEM_QUIT, 0, "QUIT"},
};
const MenuItem PICTURE_AND_SOUND[] = {
    {ITEM_TITLE, 0, "PICTURE AND SOUND"},
    {ITEM_SHAPE, 0, "SHAPE"},
    {ITEM_SCALING, 0, "SCALING"},
    {ITEM_PIXELS, 0, "PIXELS"},
    {ITEM_CRT, 0, "CRT"},
    {ITEM_FULL_SCREEN, 0, "FULL SCREEN"},
    {ITEM_SIDE_PANELS, 0, "SIDE PANELS"},
    {ITEM_VOLUME, 0, "VOLUME"},
    {ITEM_BLANK, 0, ""},
    {ITEM_BACK, 0, "BACK"},
};
const MenuItem GAME_OVER[] = {
    {ITEM_TITLE, 0, "GAME OVER"},
    {ITEM_BLANK, 0, ""},
    {ITEM_KEEP_REPLAY, 0, "KEEP REPLAY"},
    {ITEM_LET_IT_GO, 0, "LET IT GO"},
};

// Copies a constant run into a screen through add(), so the capacity check holds for these items
// too.
void add_all(Screen* screen, const MenuItem* items, size_t count) {
  for (size_t i = 0; i < count; i++) add(screen, items[i].kind, items[i].arg, items[i].label);
}

const char* on_off(int on) { return on ? "ON" : "OFF"; }

// Adds text at the end of a terminated string and cuts what does not fit. With size 8 and 5
// characters used, 3 bytes are left: two more characters and the terminator.
void append(char* out, size_t size, const char* text) {
  size_t used = std::strlen(out);
  if (used + 1 < size) std::snprintf(out + used, size - used, "%s", text);
}

// The name of one pad binding as the menu shows it; "" for a kind it cannot name.
void pad_name(PadBinding binding, char* out, size_t size) {
  const char* sdl = nullptr;
  if (binding.kind == PAD_KIND_BUTTON)
    sdl = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(binding.index));
  else if (binding.kind == PAD_KIND_AXIS)
    sdl = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(binding.index));
  // Reached for a kind that is neither button nor axis, and for an index SDL has no name for,
  // where its functions return null.
  if (!sdl) {
    std::snprintf(out, size, "?");
    return;
  }
  for (const PadName& p : PAD_NAMES) {
    if (std::strcmp(p.sdl, sdl) == 0) {
      std::snprintf(out, size, "%s", p.shown);
      return;
    }
  }
  // Cut to 31 characters at most, however large the caller's buffer is.
  menu_copy_upper(out, size < 32 ? size : 32, sdl);
}

// What the PAUSED screen's update item shows: ">" while the update is offered,
// else why nothing is (the version is in the item's name, which may be
// shortened; the value stays whole in the screen's column).
const char* update_value() {
  switch (updater_notice()) {
    case UPDATER_NOTICE_NOT_LOOKED_UP:
      return "NOT LOOKED UP";
    case UPDATER_NOTICE_NO_PACKAGE:
      return "NOT FOR THIS SYSTEM";
    case UPDATER_NOTICE_UNCHECKABLE:
      return "CANNOT BE CHECKED";
    default:
      return ">";
  }
}

// The cause of a notice in a line of the help row.
const char* update_short_help() {
  switch (updater_notice()) {
    // Only a failed look-up has causes to tell apart; one that is not listed leaves the help row
    // empty.
    case UPDATER_NOTICE_NOT_LOOKED_UP:
      switch (updater_cause()) {
        case UPDATER_GET_CERTIFICATE:
          return "THE CERTIFICATE WAS REFUSED";
        case UPDATER_GET_TOO_SLOW:
          return "THE SERVER WAS TOO SLOW";
        case UPDATER_GET_UNREACHABLE:
          return "THE SERVER COULD NOT BE REACHED";
        default:
          return "";
      }
    case UPDATER_NOTICE_NO_PACKAGE:
      return "NOTHING TO DOWNLOAD";
    case UPDATER_NOTICE_UNCHECKABLE:
      return "NO SHA-256: NOT OFFERED";
    default:
      return "";
  }
}

}  // namespace

// Headings and gaps cannot hold the selection; menu_show uses this to step over them.
int menu_selectable(uint32_t kind) { return kind != ITEM_TITLE && kind != ITEM_BLANK; }

// Copies at most size - 1 characters and always ends the string, except for size 0, when out is
// not touched. "Space" into 4 bytes gives "SPA".
void menu_copy_upper(char* out, size_t size, const char* text) {
  if (size == 0) return;
  size_t n = 0;
  // toupper is defined only for unsigned char values and EOF; without the inner cast a byte above
  // 127 could reach it as a negative number.
  for (; text[n] && n + 1 < size; n++) out[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[n])));
  out[n] = 0;
}

// Lists the keys, then the pad's inputs, as in "UP, W / D UP". Each list ends at its first empty
// slot, so a binding after a gap is not shown. pads may be null for a row that has keys only.
void menu_binding_text(const int32_t keys[MAX_BINDINGS], const PadBinding* pads, char* out, size_t size) {
  if (size == 0) return;
  // append() measures the string already in out, so it has to be a terminated, empty one before
  // the first name.
  out[0] = 0;
  int any = 0;
  for (int i = 0; i < MAX_BINDINGS && keys[i] != 0; i++) {
    char name[32];
    menu_copy_upper(name, sizeof name, SDL_GetScancodeName(static_cast<SDL_Scancode>(keys[i])));
    if (any) append(out, size, ", ");
    append(out, size, name);
    any = 1;
  }
  for (int i = 0; pads && i < MAX_BINDINGS && pads[i].kind != PAD_KIND_NONE; i++) {
    char name[32];
    pad_name(pads[i], name, sizeof name);
    // The slash parts the pad's names from the keys, so it comes only before the first pad name,
    // and only when a key stands before it; with no keys the text starts with the pad name itself.
    if (any) append(out, size, i == 0 ? " / " : ", ");
    append(out, size, name);
    any = 1;
  }
  if (!any) std::snprintf(out, size, "NONE");
}

// The result is either a literal or buf, so it must be used before buf is filled again. Kinds
// without a value give an empty string.
const char* menu_item_value(const MenuItem* item, const Settings* s, char* buf, size_t size) {
  switch (item->kind) {
    case ITEM_DIP_SWITCH:
      menu_copy_upper(buf, size, settings_dip_value_name(s, item->arg));
      return buf;
    case ITEM_ACCURACY:
      return s->accuracy == 1 ? "BOARD" : "MAME 1:1";
    case ITEM_SHAPE:
      return s->aspect == ASPECT_PIXELS ? "SQUARE PIXELS" : "4:3 MONITOR";
    case ITEM_SCALING:
      // Any value other than INTEGER and STRETCH reads as FIT.
      return s->scaling == SCALING_INTEGER ? "INTEGER" : s->scaling == SCALING_STRETCH ? "STRETCH" : "FIT";
    case ITEM_PIXELS:
      return s->smooth ? "SMOOTH" : "SHARP";
    case ITEM_FULL_SCREEN:
      return on_off(s->fullscreen);
    case ITEM_VOLUME:
      std::snprintf(buf, size, "%d", static_cast<int>(s->volume));
      return buf;
    case ITEM_CONTROLS:
    case ITEM_GAME_OPTIONS:
    case ITEM_PICTURE_AND_SOUND:
    case ITEM_PRACTICE:
    case ITEM_REPLAYS:
      return ">";
    case ITEM_UPDATE:
      return update_value();
    case ITEM_CONTROL_BINDING:
      if (item->arg < 0 || item->arg >= CONTROL_COUNT) return "";
      menu_binding_text(s->keys[item->arg], s->pads[item->arg], buf, size);
      return buf;
    case ITEM_WINDOW_KEY_BINDING:
      if (item->arg < 0 || item->arg >= WINDOW_KEY_COUNT) return "";
      // The window's keys stand in the same table as the controls, from row KEY_ROW_WINDOW on; of
      // them only MENU also has pad bindings.
      menu_binding_text(s->keys[KEY_ROW_WINDOW + item->arg], item->arg == WINDOW_KEY_MENU ? s->pads[PAD_MENU] : nullptr,
                        buf, size);
      return buf;
    case ITEM_SIDE_PANELS:
      return on_off(s->panels);
    case ITEM_SAVE_STATE:
    case ITEM_LOAD_STATE:
      std::snprintf(buf, size, "SLOT %d", static_cast<int>(s->state_slot));
      return buf;
    case ITEM_REPLAY:
      // Compares addresses, not args, so only the armed item of the screen now shown matches. This
      // comes before the description because it replaces it.
      if (menu_delete_armed >= 0 && menu_items && item == &menu_items[menu_delete_armed]) return "DELETE? ENTER";
      if (item->arg < 0 || item->arg >= MENU_REPLAYS_MAX) return "";
      std::snprintf(buf, size, "%s", replay_descriptions[item->arg]);
      return buf;
    case ITEM_UPDATE_YES:
      switch (updater_status()) {
        case UPDATER_DOWNLOADING:
          std::snprintf(buf, size, "%d%%", updater_percent());
          return buf;
        case UPDATER_READY:
          return "INSTALLING";
        case UPDATER_FAILED:
          return "FAILED: AGAIN?";
        default:
          return "";
      }
    case ITEM_CHECK_FOR_UPDATES:
      return on_off(s->check_updates);
    case ITEM_CRT: {
      static const char* const CRT_VALUES[4] = {"OFF", "SCANLINES", "ARCADE", "PVM"};
      // A value outside 0 to 3 reads as OFF and does not index past the four names.
      return s->crt >= 0 && s->crt < 4 ? CRT_VALUES[s->crt] : "OFF";
    }
    default:
      return "";
  }
}

// Moves the selected item's value by delta, -1 or 1 for one step left or right. Settings change in
// place; what also needs work outside the menu is added to flags with OR, so bits the caller
// already set stay. Items without a value, and a selection outside the list, change nothing.
void menu_change_value(Settings* s, int delta, int* flags) {
  if (!menu_items || menu_selection < 0 || menu_selection >= menu_count) return;
  const MenuItem& item = menu_items[menu_selection];
  switch (item.kind) {
    case ITEM_DIP_SWITCH:
      settings_dip_cycle(s, item.arg, delta);
      break;
    case ITEM_ACCURACY:
      s->accuracy = !s->accuracy;
      break;
    case ITEM_SHAPE:
      // The number of choices is added before the remainder is taken, because in C++ the remainder
      // of a negative number is not positive: from 0 a step of -1 gives (0 + 2 - 1) % 2 = 1.
      // SCALING and CRT wrap the same way with 3 and 4.
      s->aspect = (s->aspect + 2 + delta) % 2;
      break;
    case ITEM_SCALING:
      s->scaling = (s->scaling + 3 + delta) % 3;
      break;
    case ITEM_PIXELS:
      s->smooth = !s->smooth;
      break;
    // Only the flag is raised here; s->fullscreen is left as it is.
    case ITEM_FULL_SCREEN:
      *flags |= MENU_FLAG_FULLSCREEN;
      break;
    case ITEM_VOLUME: {
      int v = s->volume + 10 * delta;
      // The volume stops at its ends and does not wrap: 95 and a step up make 105, kept as 100.
      s->volume = v < 0 ? 0 : v > 100 ? 100 : v;
      *flags |= MENU_FLAG_VOLUME;
      break;
    }
    case ITEM_SIDE_PANELS:
      s->panels = !s->panels;
      break;
    case ITEM_SAVE_STATE:
    case ITEM_LOAD_STATE:
      // Slots count from 1 to 8. Slot 1 and a step of -1 give (1 + 7 - 1) % 8 + 1 = 8; slot 8 and
      // a step of 1 give (8 + 7 + 1) % 8 + 1 = 1.
      s->state_slot = ((s->state_slot + 7 + delta) % 8) + 1;
      break;
    case ITEM_CHECK_FOR_UPDATES:
      s->check_updates = !s->check_updates;
      break;
    case ITEM_CRT:
      s->crt = (s->crt + 4 + delta) % 4;
      break;
    default:
      break;
  }
}

// One line for the help row, empty for kinds that need none; it also stands in for the long help
// of kinds without one.
const char* menu_short_help(const MenuItem* item) {
  switch (item->kind) {
    case ITEM_DIP_SWITCH:
      return "READ AS THE BOARD STARTS: F3";
    case ITEM_ACCURACY:
      return "FROM THE BOARD'S START: F3";
    case ITEM_SHAPE:
      return "AS THE ARCADE'S MONITOR, OR 1:1";
    case ITEM_RESET_BOARD:
      return "THE BOARD'S POWER CYCLED";
    case ITEM_CONTROL_BINDING:
    case ITEM_WINDOW_KEY_BINDING:
      return "ENTER: CHANGE  DELETE: DEFAULT";
    case ITEM_SAVE_STATE:
    case ITEM_LOAD_STATE:
      return "LEFT, RIGHT: THE SLOT";
    case ITEM_REPLAY:
      return "ENTER: PLAY  DELETE: DELETE IT";
    case ITEM_UPDATE:
      return update_short_help();
    default:
      return "";
  }
}

// Gives the selected item's label and its help text, both null when nothing is selected. The first
// case that applies wins: a capture in progress, a failed update, an updater notice, the kind's
// own text, then the short help. The notice's text is put together in update_help, so the next
// such call overwrites it.
void menu_long_help(const char** title, const char** help) {
  if (!menu_items || menu_selection < 0 || menu_selection >= menu_count) {
    *title = nullptr;
    *help = nullptr;
    return;
  }
  const MenuItem& item = menu_items[menu_selection];
  *title = item.label;
  // Checked first, so that during a capture the help tells which key to press or how to leave,
  // whatever the item's own text says.
  if (menu_capturing) {
    *help = CAPTURE_HELP;
  } else if (item.kind == ITEM_UPDATE_YES && updater_status() == UPDATER_FAILED) {
    *help = updater_message();
  } else if (item.kind == ITEM_UPDATE && updater_notice() != UPDATER_NOTICE_NONE) {
    // The updater's whole message (also on stderr), as a sentence of the menu's.
    char message[sizeof updater.message];
    menu_copy_upper(message, sizeof message, updater_message());
    std::snprintf(update_help, sizeof update_help, "%s.%s", message,
                  updater_notice() == UPDATER_NOTICE_NOT_LOOKED_UP
                      ? " IT IS LOOKED UP AS THE GAME STARTS: CHECK FOR UPDATES IN THE GAME OPTIONS."
                      : "");
    *help = update_help;
  } else if (item.kind < MENU_ITEM_KIND_COUNT && LONG_HELP[item.kind]) {
    *help = LONG_HELP[item.kind];
  } else {
    *help = menu_short_help(&item);
  }
}

// Depends on the updater's state at the time of the call, so it has to run again when that
// changes. The update adds two items at the top and moves the rest down; menu_count and the
// selection follow only at the next menu_show.
void menu_build_pause() {
  Screen* p = &screens[MENU_SCREEN_PAUSED];
  p->count = 0;
  add(p, ITEM_TITLE, 0, "PAUSED");
  // The update on offer, or why none is: a failed look-up or a newer release that cannot be taken.
  if (updater_offered() || updater_notice() != UPDATER_NOTICE_NONE) {
    // The version is left out only when nothing is offered and the look-up failed; the label is
    // then plain "UPDATE".
    if (updater_offered() || updater_notice() != UPDATER_NOTICE_NOT_LOOKED_UP) {
      char version[sizeof updater.latest_version];
      menu_copy_upper(version, sizeof version, updater_latest_version());
      // The precision cuts the version to what the label has room for: 32 bytes less 12 for
      // "UPDATE TO V" and the terminator leave 20 characters.
      std::snprintf(update_label, sizeof update_label, "UPDATE TO V%.*s",
                    static_cast<int>(sizeof update_label - sizeof "UPDATE TO V"), version);
    }
    else
      std::snprintf(update_label, sizeof update_label, "UPDATE");
    add(p, ITEM_UPDATE, 0, update_label);
    // Apart from the items below: its name is longer than theirs.
    add(p, ITEM_BLANK, 0, "");
  }
  add_all(p, PAUSED_REST, sizeof PAUSED_REST / sizeof PAUSED_REST[0]);
}

void menu_build_game_options() {
  Screen* g = &screens[MENU_SCREEN_GAME_OPTIONS];
  g->count = 0;
  add(g, ITEM_TITLE, 0, "GAME OPTIONS");
  int rows = settings_dip_count();
  // dip_labels has 16 rows; without this cut a longer switch list would write past it.
  if (rows > 16) rows = 16;
  for (int row = 0; row < rows; row++) {
    const char* name = settings_dip_name(row);
    char* label = dip_labels[row];
    // This switch gets a label of its own; the others show their settings name in capitals with
    // spaces for underscores.
    if (std::strcmp(name, "coinage_affects") == 0) {
      std::snprintf(label, sizeof dip_labels[row], "COINAGE FOR");
    } else {
      menu_copy_upper(label, sizeof dip_labels[row], name);
      for (char* c = label; *c; c++)
        if (*c == '_') *c = ' ';
    }
    // The row goes along as arg, and menu_item_value and menu_change_value hand it back to the
    // settings_dip_ functions, so it must stay the settings' own row number.
    add(g, ITEM_DIP_SWITCH, row, label);
  }
  add(g, ITEM_BLANK, 0, "");
  add(g, ITEM_CHECK_FOR_UPDATES, 0, "CHECK FOR UPDATES");
  add(g, ITEM_BLANK, 0, "");
  add(g, ITEM_BACK, 0, "BACK");
}

void menu_build_controls() {
  Screen* c = &screens[MENU_SCREEN_CONTROLS];
  c->count = 0;
  add(c, ITEM_TITLE, 0, "CONTROLS");
  // Each player's keys under a heading of their own: the second group's alone would leave whose the first is unsaid.
  add(c, ITEM_TITLE, 0, "PLAYER 1: 1ST PAD");
  for (int k = 0; k < CONTROL_COUNT; k++) {
    // Put in just before the first control after player 1's group, so the heading follows the
    // enum's order and takes no control number of its own.
    if (k == CONTROL_LAST_OF_SLOT0 + 1) add(c, ITEM_TITLE, 0, "PLAYER 2: 2ND PAD");
    add(c, ITEM_CONTROL_BINDING, k, CONTROL_LABELS[k]);
  }
  add(c, ITEM_TITLE, 0, "THE WINDOW'S KEYS");
  for (int k = 0; k < WINDOW_KEY_COUNT; k++) add(c, ITEM_WINDOW_KEY_BINDING, k, WINDOW_KEY_LABELS[k]);
  add(c, ITEM_ALL_TO_DEFAULTS, 0, "ALL TO DEFAULTS");
  add(c, ITEM_BACK, 0, "BACK");
}

// Builds every screen but UPDATE, which menu_build_update fills. A replay list already set is
// kept: even an empty list leaves a title, a blank and BACK, so a count of 0 means that none was
// ever set.
void menu_build_all() {
  menu_build_controls();
  Screen* p = &screens[MENU_SCREEN_PICTURE_AND_SOUND];
  p->count = 0;
  add_all(p, PICTURE_AND_SOUND, sizeof PICTURE_AND_SOUND / sizeof PICTURE_AND_SOUND[0]);
  Screen* a = &screens[MENU_SCREEN_PRACTICE];
  a->count = 0;
  add(a, ITEM_TITLE, 0, "PRACTICE: THE 1ST LOOP");
  for (int k = 0; k < PRACTICE_AREAS; k++) add(a, ITEM_PRACTICE_AREA, k, AREA_LABELS[k]);
  add(a, ITEM_BLANK, 0, "");
  add(a, ITEM_BACK, 0, "BACK");
  menu_build_game_options();
  Screen* o = &screens[MENU_SCREEN_GAME_OVER];
  o->count = 0;
  add_all(o, GAME_OVER, sizeof GAME_OVER / sizeof GAME_OVER[0]);
  // REPLAYS is empty until the replay list fills it.
  if (screens[MENU_SCREEN_REPLAYS].count == 0) menu_set_replays(0, nullptr, nullptr);
  menu_build_pause();
}

// Has to run before UPDATE is shown, since menu_build_all leaves that screen out. The title is
// made from the versions known at this moment; its 39 characters leave 25 for the two versions
// together after the 14 of fixed text.
void menu_build_update() {
  Screen* u = &screens[MENU_SCREEN_UPDATE];
  u->count = 0;
  std::snprintf(update_title, sizeof update_title, "UPDATE: V%s TO V%s", APP_VERSION, updater_latest_version());
  add(u, ITEM_TITLE, 0, update_title);
  add(u, ITEM_BLANK, 0, "");
  add(u, ITEM_UPDATE_YES, 0, "YES, UPDATE");
  add(u, ITEM_UPDATE_NOT_NOW, 0, "NOT NOW");
}

// Replaces the replay list with copies of the caller's texts, in the caller's order. A negative
// count or a null array counts as no replays, and a longer list is cut to MENU_REPLAYS_MAX, the
// number of text buffers.
void menu_set_replays(int count, const char (*labels)[MENU_REPLAY_TEXT_SIZE],
                      const char (*descriptions)[MENU_REPLAY_TEXT_SIZE]) {
  if (count < 0 || !labels || !descriptions) count = 0;
  if (count > MENU_REPLAYS_MAX) count = MENU_REPLAYS_MAX;
  Screen* r = &screens[MENU_SCREEN_REPLAYS];
  r->count = 0;
  add(r, ITEM_TITLE, 0, count ? "REPLAYS: THE NEWEST FIRST" : "NO REPLAYS YET");
  for (int k = 0; k < count; k++) {
    std::snprintf(replay_labels[k], sizeof replay_labels[k], "%s", labels[k]);
    std::snprintf(replay_descriptions[k], sizeof replay_descriptions[k], "%s", descriptions[k]);
    // k is both the place in the list and the item's arg, by which menu_item_value finds the
    // description.
    add(r, ITEM_REPLAY, k, replay_labels[k]);
  }
  add(r, ITEM_BLANK, 0, "");
  add(r, ITEM_BACK, 0, "BACK");
  // The list can change while it is on screen, so the shown count is renewed at once. The
  // selection is not moved; one that now lies past the end is caught by the range checks in
  // menu_change_value and menu_long_help.
  if (menu_screen == MENU_SCREEN_REPLAYS) menu_count = r->count;
}

// Makes a built screen the current one and selects its first item that can be chosen. CONTROLS
// begins with two headings, so its selection starts at 2; PAUSED has one, so it starts at 1, on
// the update when there is one and on RESUME otherwise.
void menu_show(MenuScreen screen) {
  menu_screen = screen;
  menu_items = screens[screen].items;
  menu_count = screens[screen].count;
  menu_selection = 0;
  while (menu_selection < menu_count && !menu_selectable(menu_items[menu_selection].kind)) menu_selection++;
  // An empty screen, or one with nothing to choose, gets selection 0, not an index past its end.
  if (menu_selection >= menu_count) menu_selection = 0;
}
