/*
 * Turns keyboard and pad events into menu commands, moves the selection, edits bindings and
 * carries out what the player picked. menu_apply_action passes an event to menu_handle_event,
 * which changes menu state itself and returns an action for whatever reaches outside the menu;
 * that action then becomes a request flag or a direct call. While menu_capturing is set, events
 * skip the command decoding and go to the binding capture instead. The picked area and replay
 * travel between the two functions in file-level variables. The screens must be built before one
 * is shown, so each opening function goes through make_screens first.
 */
#include <cerrno>
#include <cstring>

#include "board/board.h"
#include "features/menu.h"
#include "features/practice.h"
#include "features/replay.h"
#include "features/replaylist.h"
#include "services/audio.h"
#include "services/message.h"
#include "services/present.h"
#include "services/run_state.h"
#include "services/settings.h"
#include "updater/updater.h"

// The menu and the replay list each have their own constants for these sizes; the build stops if
// one is changed without the other.
static_assert(MENU_REPLAYS_MAX == REPLAYLIST_MAX && MENU_REPLAY_TEXT_SIZE == REPLAY_TEXT_SIZE);

namespace {

// Set once menu_build_all has run, so the screens are built a single time.
int screens_made = 0;
// Kept apart from the selection, because going back to the pause screen moves the selection before
// the action is carried out.
int chosen_area = 0;
// An index into replay_names, checked against replay_name_count before each use there.
int chosen_replay = 0;

// What a key or button means to the menu.
enum Command { COMMAND_NONE, COMMAND_ENTER, COMMAND_BACK, COMMAND_DELETE, COMMAND_UP, COMMAND_DOWN, COMMAND_LEFT,
               COMMAND_RIGHT };

// The trigger axes' reading from which a pull counts as a binding: more than half-way.
constexpr int32_t CAPTURE_TRIGGER_MIN = PAD_AXIS_THRESHOLD + 1;

// What a key means to the menu, held or not.
Command decode_key(const SDL_KeyboardEvent& key, const Settings* s) {
  // Scancodes name a key's position, so the menu's fixed keys do not depend on the keyboard
  // layout.
  SDL_Scancode code = key.keysym.scancode;
  switch (code) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_SPACE:
    case SDL_SCANCODE_KP_ENTER:
      return COMMAND_ENTER;
    case SDL_SCANCODE_BACKSPACE:
      return COMMAND_BACK;
    case SDL_SCANCODE_DELETE:
      return COMMAND_DELETE;
    case SDL_SCANCODE_UP:
      return COMMAND_UP;
    case SDL_SCANCODE_DOWN:
      return COMMAND_DOWN;
    case SDL_SCANCODE_LEFT:
      return COMMAND_LEFT;
    case SDL_SCANCODE_RIGHT:
      return COMMAND_RIGHT;
    default:
      break;
  }
  // Empty slots of a binding list hold 0, the value of SDL_SCANCODE_UNKNOWN; without this test an
  // unnamed key would match an empty slot and act as BACK.
  if (code == SDL_SCANCODE_UNKNOWN) return COMMAND_NONE;
  // The player's own menu keys come after the fixed ones, so a menu key bound to an arrow still
  // moves the selection here.
  for (int i = 0; i < MAX_BINDINGS; i++)
    if (s->keys[KEY_ROW_WINDOW + WINDOW_KEY_MENU][i] == code) return COMMAND_BACK;
  return COMMAND_NONE;
}

Command decode(const SDL_Event* event, const Settings* s) {
  if (event->type == SDL_KEYDOWN) {
    Command command = decode_key(event->key, s);
    // A held key repeats: arrows keep moving, but one press of ENTER or BACK
    // acts once, or the menu key that opened the menu would close it again and
    // a held ENTER would go on to act on the next screen's first item.
    if (event->key.repeat && (command == COMMAND_ENTER || command == COMMAND_BACK)) return COMMAND_NONE;
    return command;
  }
  if (event->type == SDL_CONTROLLERBUTTONDOWN) {
    switch (event->cbutton.button) {
      case SDL_CONTROLLER_BUTTON_A:
        return COMMAND_ENTER;
      case SDL_CONTROLLER_BUTTON_B:
      case SDL_CONTROLLER_BUTTON_START:
        return COMMAND_BACK;
      case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return COMMAND_UP;
      case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return COMMAND_DOWN;
      case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return COMMAND_LEFT;
      case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return COMMAND_RIGHT;
      default:
        break;
    }
    // The fixed buttons above win over the player's menu bindings.
    for (int i = 0; i < MAX_BINDINGS; i++) {
      const PadBinding& b = s->pads[PAD_MENU][i];
      // The kind has to match as well, since axes and buttons are numbered separately: SDL's left
      // trigger is axis 4 and its BACK button is button 4.
      if (b.kind == PAD_KIND_BUTTON && b.index == event->cbutton.button) return COMMAND_BACK;
    }
  }
  return COMMAND_NONE;
}

// The selection moves to the first selectable item from index on, wrapping.
void select_from(int index) {
  // Each item is tried once; if none can be selected, the selection stays where it was.
  for (int k = 0; k < menu_count; k++) {
    int i = ((index + k) % menu_count + menu_count) % menu_count;
    if (menu_selectable(menu_items[i].kind)) {
      menu_selection = i;
      return;
    }
  }
}

// The next selectable item in direction step (+1 or -1), wrapping.
void move_selection(int step) {
  // Starting at 1 leaves the current item for last, so a lone selectable item keeps the selection.
  for (int k = 1; k <= menu_count; k++) {
    // The remainder of a negative number is negative in C++, hence the added menu_count: from item
    // 0 of 5 with step -1, -1 % 5 is -1, plus 5 is 4, the last item.
    int i = ((menu_selection + step * k) % menu_count + menu_count) % menu_count;
    if (menu_selectable(menu_items[i].kind)) {
      menu_selection = i;
      return;
    }
  }
}

// Returns to the item the player came from, or to the next selectable one if that can no longer be
// selected. select_from has to follow menu_show, because it searches the list of the screen now
// shown.
void back_to_paused() {
  menu_show(MENU_SCREEN_PAUSED);
  select_from(menu_parent_selection);
  menu_capturing = 0;
}

void enter_screen(MenuScreen screen) {
  // Saved before the screen changes: the index belongs to the list being left, and back_to_paused
  // needs it later.
  menu_parent_selection = menu_selection;
  // The update screen is built anew at each entry, so it does not keep what it held when the menu
  // was first made.
  if (screen == MENU_SCREEN_UPDATE) menu_build_update();
  menu_show(screen);
}

void make_screens() {
  if (screens_made) return;
  menu_build_all();
  screens_made = 1;
}

// Takes one key out of a list of four; later keys move up.
void remove_key(int32_t list[MAX_BINDINGS], int32_t key) {
  // kept never runs ahead of i, so packing the list in place overwrites only entries already read.
  // Taking 4 out of {4, 7, 4, 9} gives {7, 9, 0, 0}.
  int kept = 0;
  for (int i = 0; i < MAX_BINDINGS; i++)
    if (list[i] != key) list[kept++] = list[i];
  while (kept < MAX_BINDINGS) list[kept++] = 0;
}

// Takes every equal pad binding out of a list of four; later ones move up.
void menu_remove_pad_binding(PadBinding list[MAX_BINDINGS], PadBinding binding) {
  int kept = 0;
  for (int i = 0; i < MAX_BINDINGS; i++)
    if (list[i].kind != binding.kind || list[i].index != binding.index) list[kept++] = list[i];
  while (kept < MAX_BINDINGS) list[kept++] = PadBinding{PAD_KIND_NONE, 0};
}

// The key row of a binding item, or -1.
int key_row(const MenuItem& item) {
  // The range checks matter because the result is used directly as an index into the settings' key
  // table, where the window keys' rows follow from KEY_ROW_WINDOW on.
  if (item.kind == ITEM_CONTROL_BINDING && item.arg >= 0 && item.arg < CONTROL_COUNT) return item.arg;
  if (item.kind == ITEM_WINDOW_KEY_BINDING && item.arg >= 0 && item.arg < WINDOW_KEY_COUNT)
    return KEY_ROW_WINDOW + item.arg;
  return -1;
}

// The pad row a binding item owns, or -1 (window keys other than MENU own none).
int pad_row(const MenuItem& item) {
  if (item.kind == ITEM_CONTROL_BINDING && item.arg >= 0 && item.arg < CONTROL_COUNT) return item.arg;
  if (item.kind == ITEM_WINDOW_KEY_BINDING && item.arg == WINDOW_KEY_MENU) return PAD_MENU;
  return -1;
}

// One event while a binding is being captured.
void menu_capture_event(const SDL_Event* event, Settings* s) {
  // The selection cannot move during a capture, so this is still the item on which ENTER was
  // pressed.
  const MenuItem& item = menu_items[menu_selection];
  // Any pad button is taken as the binding, B and START included; only ESCAPE on the keyboard
  // cancels.
  if (event->type == SDL_CONTROLLERBUTTONDOWN) {
    menu_capture_pad(s, PadBinding{PAD_KIND_BUTTON, event->cbutton.button});
    menu_capturing = 0;
    return;
  }
  if (event->type == SDL_CONTROLLERAXISMOTION) {
    int axis = event->caxis.axis;
    // Stick movement is ignored, and a trigger pulled too little leaves the capture waiting, so a
    // resting trigger's small readings do not end it.
    if ((axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) &&
        event->caxis.value >= CAPTURE_TRIGGER_MIN) {
      menu_capture_pad(s, PadBinding{PAD_KIND_AXIS, axis});
      menu_capturing = 0;
    }
    return;
  }
  // A key SDL cannot name (scancode 0) would read as "no key": it is not taken.
  if (event->type != SDL_KEYDOWN || event->key.repeat || event->key.keysym.scancode == SDL_SCANCODE_UNKNOWN) return;
  int32_t key = event->key.keysym.scancode;
  // ESCAPE ends the capture with the bindings as they were, and so cannot be bound here.
  if (key != SDL_SCANCODE_ESCAPE) {
    // The key is first taken from all rows, so that it serves one purpose only. Doing this after
    // the assignment would remove the new binding too.
    for (int row = 0; row < KEY_ROWS; row++) remove_key(s->keys[row], key);
    int row = key_row(item);
    if (row >= 0) {
      // The captured key replaces the whole row, not just its first slot.
      std::memset(s->keys[row], 0, sizeof s->keys[row]);
      s->keys[row][0] = key;
    }
  }
  menu_capturing = 0;
}

}  // namespace

void menu_open_pause() {
  // Later openings rebuild the pause screen; on the first one make_screens builds it along with
  // the others.
  if (screens_made) menu_build_pause();
  make_screens();
  menu_show(MENU_SCREEN_PAUSED);
  menu_capturing = 0;
  // -1 matches no item index, so no replay is marked for deletion.
  menu_delete_armed = -1;
}

void menu_open_game_over() {
  make_screens();
  menu_show(MENU_SCREEN_GAME_OVER);
  menu_capturing = 0;
  menu_delete_armed = -1;
}

void menu_open_replays(int index) {
  make_screens();
  menu_show(MENU_SCREEN_REPLAYS);
  // The last replay item whose arg does not exceed index wins. If index is 4 and items 0 to 3
  // remain after a deletion, 3 is selected; with no replay items the selection is left as
  // menu_show set it.
  for (int i = 0; i < menu_count; i++)
    if (menu_items[i].kind == ITEM_REPLAY && menu_items[i].arg <= index) menu_selection = i;
  menu_capturing = 0;
  menu_delete_armed = -1;
}

MenuAction menu_handle_event(const SDL_Event* event, Settings* s, int* flags) {
  *flags = 0;
  // Protects the indexing of menu_items below before any screen has been shown.
  if (!menu_items || menu_count == 0) return MENU_ACTION_NONE;
  if (menu_capturing) {
    menu_capture_event(event, s);
    return MENU_ACTION_NONE;
  }
  // The mark is cleared before the event is decoded; this copy keeps it for the ENTER check
  // further down.
  int armed = menu_delete_armed;
  menu_delete_armed = -1;
  Command command = decode(event, s);
  if (command == COMMAND_NONE) return MENU_ACTION_NONE;
  // The game-over screen is left only through one of its items, so BACK cannot skip the choice
  // about the replay.
  if (menu_screen == MENU_SCREEN_GAME_OVER && (command == COMMAND_BACK || command == COMMAND_DELETE))
    return MENU_ACTION_NONE;
  const MenuItem& item = menu_items[menu_selection];
  switch (command) {
    // On a replay DELETE only marks the item, and ENTER must confirm it. Elsewhere it restores
    // default bindings, which does nothing for an item without a key or pad row.
    case COMMAND_DELETE:
      if (item.kind == ITEM_REPLAY)
        menu_delete_armed = menu_selection;
      else
        menu_reset_bindings(s, &item);
      return MENU_ACTION_NONE;
    case COMMAND_BACK:
      // The pause screen is the top level, so BACK closes the menu there and goes up one level
      // from any other screen.
      if (menu_screen == MENU_SCREEN_PAUSED) return MENU_ACTION_RESUME;
      back_to_paused();
      return MENU_ACTION_NONE;
    case COMMAND_UP:
      move_selection(-1);
      return MENU_ACTION_NONE;
    case COMMAND_DOWN:
      move_selection(+1);
      return MENU_ACTION_NONE;
    case COMMAND_LEFT:
      menu_change_value(s, -1, flags);
      return MENU_ACTION_NONE;
    case COMMAND_RIGHT:
      menu_change_value(s, +1, flags);
      return MENU_ACTION_NONE;
    default:
      break;
  }
  // ENTER.
  if (armed == menu_selection && item.kind == ITEM_REPLAY) {
    // The screen is not changed here: menu_apply_action opens the replay list again after the
    // deletion.
    chosen_replay = item.arg;
    return MENU_ACTION_DELETE_REPLAY;
  }
  switch (item.kind) {
    case ITEM_CONTROLS:
      enter_screen(MENU_SCREEN_CONTROLS);
      return MENU_ACTION_NONE;
    case ITEM_GAME_OPTIONS:
      enter_screen(MENU_SCREEN_GAME_OPTIONS);
      return MENU_ACTION_NONE;
    case ITEM_PICTURE_AND_SOUND:
      enter_screen(MENU_SCREEN_PICTURE_AND_SOUND);
      return MENU_ACTION_NONE;
    case ITEM_PRACTICE:
      enter_screen(MENU_SCREEN_PRACTICE);
      return MENU_ACTION_NONE;
    case ITEM_REPLAYS:
      enter_screen(MENU_SCREEN_REPLAYS);
      return MENU_ACTION_NONE;
    case ITEM_UPDATE:
      // A notice in its place (a failed look-up, a release that cannot be taken) offers nothing to open.
      if (updater_offered()) enter_screen(MENU_SCREEN_UPDATE);
      return MENU_ACTION_NONE;
    case ITEM_RESUME:
      return MENU_ACTION_RESUME;
    case ITEM_RESET_BOARD:
      return MENU_ACTION_RESET;
    case ITEM_QUIT:
      return MENU_ACTION_QUIT;
    case ITEM_CONTROL_BINDING:
    case ITEM_WINDOW_KEY_BINDING:
      // The next event is the first that can be captured. Repeats of the ENTER still held down are
      // dropped there, so it does not bind itself.
      menu_capturing = 1;
      return MENU_ACTION_NONE;
    case ITEM_ALL_TO_DEFAULTS:
      menu_reset_bindings(s, &item);
      return MENU_ACTION_NONE;
    case ITEM_BACK:
    case ITEM_UPDATE_NOT_NOW:
      back_to_paused();
      return MENU_ACTION_NONE;
    case ITEM_SAVE_STATE:
      return MENU_ACTION_SAVE_STATE;
    case ITEM_LOAD_STATE:
      return MENU_ACTION_LOAD_STATE;
    case ITEM_PRACTICE_AREA:
      // Stored before the screen changes, while item still belongs to the list shown.
      chosen_area = item.arg;
      back_to_paused();
      return MENU_ACTION_PRACTICE;
    case ITEM_REPLAY:
      chosen_replay = item.arg;
      back_to_paused();
      return MENU_ACTION_PLAY_REPLAY;
    case ITEM_KEEP_REPLAY:
    case ITEM_LET_IT_GO: {
      MenuAction action = item.kind == ITEM_KEEP_REPLAY ? MENU_ACTION_KEEP_REPLAY : MENU_ACTION_LET_IT_GO;
      menu_show(MENU_SCREEN_PAUSED);
      // The search starts at index 1 and wraps, so item 0 is selected only when nothing else can
      // be.
      select_from(1);
      return action;
    }
    case ITEM_UPDATE_YES:
      // The update screen stays up while the download is started.
      updater_start_download();
      return MENU_ACTION_NONE;
    default:
      // On the remaining items ENTER steps the value forward, just as RIGHT does.
      menu_change_value(s, +1, flags);
      return MENU_ACTION_NONE;
  }
}

// Bindings form two groups: the controls up to CONTROL_LAST_OF_SLOT0 together with PAD_MENU, and
// the controls after them. Duplicates are removed only within the selected item's group, so the
// same button can serve both players at once.
void menu_capture_pad(Settings* s, PadBinding binding) {
  const MenuItem& item = menu_items[menu_selection];
  int player2 = item.kind == ITEM_CONTROL_BINDING && item.arg > CONTROL_LAST_OF_SLOT0;
  if (player2) {
    for (int k = CONTROL_LAST_OF_SLOT0 + 1; k < CONTROL_COUNT; k++) menu_remove_pad_binding(s->pads[k], binding);
  } else {
    for (int k = 0; k <= CONTROL_LAST_OF_SLOT0; k++) menu_remove_pad_binding(s->pads[k], binding);
    menu_remove_pad_binding(s->pads[PAD_MENU], binding);
  }
  int row = pad_row(item);
  if (row < 0) return;  // window keys other than MENU have no pad bindings
  for (int i = 0; i < MAX_BINDINGS; i++) s->pads[row][i] = PadBinding{PAD_KIND_NONE, 0};
  s->pads[row][0] = binding;
}

// Builds a complete set of defaults but copies only bindings from it, so volume and other settings
// keep their values.
void menu_reset_bindings(Settings* s, const MenuItem* item) {
  Settings defaults;
  settings_set_defaults(&defaults);
  if (item->kind == ITEM_ALL_TO_DEFAULTS) {
    std::memcpy(s->keys, defaults.keys, sizeof s->keys);
    std::memcpy(s->pads, defaults.pads, sizeof s->pads);
    return;
  }
  // The two rows are looked up separately because a window key other than MENU has a key row but
  // no pad row.
  int keys = key_row(*item);
  if (keys >= 0) std::memcpy(s->keys[keys], defaults.keys[keys], sizeof s->keys[keys]);
  int pads = pad_row(*item);
  if (pads >= 0) std::memcpy(s->pads[pads], defaults.pads[pads], sizeof s->pads[pads]);
}

void menu_write_settings() {
  // settings_save returns 0 on success, which needs no message.
  if (!settings_save(&settings, settings_path)) return;
  // errno is copied at once, before another library call can change it.
  int reason = errno;
  char detail[SETTINGS_PATH_SIZE + 100];
  const char* cause = message_write_cause(settings_path, reason, detail, sizeof detail);
  frame_show_failure("SETTINGS NOT WRITTEN", cause, detail);
}

void menu_apply_action(const SDL_Event* event) {
  int flags = 0;
  MenuAction action = menu_handle_event(event, &settings, &flags);
  // Flags are handled before the action is looked at, since changing a value returns
  // MENU_ACTION_NONE with its flag set.
  if (flags & MENU_FLAG_FULLSCREEN) present_toggle_fullscreen();
  if (flags & MENU_FLAG_VOLUME) audio_set_volume(settings.volume);
  if (action == MENU_ACTION_NONE) return;
  if (action == MENU_ACTION_DELETE_REPLAY) {
    char folder[REPLAYLIST_FOLDER_SIZE];
    replaylist_folder(folder, sizeof folder);
    // An index outside the list is reported as a missing file and never used to read replay_names.
    const int listed = chosen_replay >= 0 && chosen_replay < replay_name_count;
    const int deleted = listed && replaylist_delete(folder, replay_names[chosen_replay]);
    // Read directly after the deletion, because the calls below may overwrite errno.
    const int reason = listed ? errno : ENOENT;
    // The 8 spare bytes hold the slash, the four characters of ".inp" and the terminator, 6 in
    // all.
    char record[REPLAYLIST_FOLDER_SIZE + REPLAY_NAME_SIZE + 8], detail[sizeof record + 100];
    std::snprintf(record, sizeof record, "%s/%s.inp", folder, listed ? replay_names[chosen_replay] : "");
    // Comes after the path is written, while chosen_replay still indexes the name it was picked
    // from, and before the list is shown again.
    replaylist_refresh();
    menu_open_replays(chosen_replay);
    if (deleted)
      frame_show_message("REPLAY DELETED");
    else
      frame_show_failure("REPLAY NOT DELETED", message_write_cause(record, reason, detail, sizeof detail), detail);
    return;
  }
  // The board reads its DIP switches as it starts, so a change counts from the next reset.
  main_board.dsw1 = settings.dsw1;
  main_board.dsw2 = settings.dsw2;
  // All actions that get this far close the menu; the settings are written once at this point and
  // not at each change.
  menu_shown = 0;
  menu_write_settings();
  audio_pause(paused);
  switch (action) {
    case MENU_ACTION_RESET:
      reset_requested = 1;
      break;
    case MENU_ACTION_QUIT:
      quit_requested = 1;
      break;
    case MENU_ACTION_SAVE_STATE:
      save_requested = 1;
      break;
    case MENU_ACTION_LOAD_STATE:
      load_requested = 1;
      break;
    case MENU_ACTION_PRACTICE:
      practice_request = chosen_area;
      break;
    case MENU_ACTION_PLAY_REPLAY:
      // An index outside the list starts nothing; the menu still closes.
      if (chosen_replay >= 0 && chosen_replay < replay_name_count) {
        char folder[REPLAYLIST_FOLDER_SIZE];
        replaylist_folder(folder, sizeof folder);
        char path[sizeof replay_to_play + 1];
        int n = std::snprintf(path, sizeof path, "%s/%s", folder, replay_names[chosen_replay]);
        if (n > 0 && static_cast<size_t>(n) < sizeof replay_to_play) {  // a cut path would name another file
          // The extra byte copies the terminator.
          std::memcpy(replay_to_play, path, static_cast<size_t>(n) + 1);
          reset_requested = 1;
          // -1 cancels a menu opening planned for a given frame, which would otherwise interrupt
          // the replay.
          menu_frame = -1;
        }
      }
      break;
    case MENU_ACTION_KEEP_REPLAY:
      replay_keep();
      break;
    case MENU_ACTION_LET_IT_GO:
      replay_discard();
      break;
    default:
      break;
  }
}

// Holds the last pick, or 0 before the first.
int menu_chosen_area() { return chosen_area; }

int menu_chosen_replay() { return chosen_replay; }
