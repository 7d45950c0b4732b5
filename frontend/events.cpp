/*
 * Sorts each SDL event into an immediate call or a request flag. frame_handle_event takes the
 * events that frame_run polls and those wait_while_paused collects, so the same keys work in both.
 * While menu_shown is set, key, button and axis events go to the menu; otherwise the bindings in
 * settings decide. Quit, reset, save and load only set flags, which the frame code acts on after
 * the event is handled.
 */
#include "frontend/events.h"

#include <cstdio>

#include "features/avi_recorder.h"
#include "features/menu.h"
#include "features/replaylist.h"
#include "services/audio.h"
#include "services/input.h"
#include "services/message.h"
#include "services/present.h"
#include "services/run_state.h"
#include "services/settings.h"

namespace {

// Window keys in the order in which a scancode bound to several of them is tried.
const WindowKey KEY_ORDER[] = {WINDOW_KEY_MENU,       WINDOW_KEY_QUIT,       WINDOW_KEY_RESET,
                               WINDOW_KEY_FULLSCREEN, WINDOW_KEY_RECORD,     WINDOW_KEY_SAVE_STATE,
                               WINDOW_KEY_LOAD_STATE, WINDOW_KEY_STATE_SLOT, WINDOW_KEY_PAUSE};

int window_key_holds(WindowKey key, SDL_Scancode scancode) {
  for (int i = 0; i < MAX_BINDINGS; i++)
    if (settings.keys[KEY_ROW_WINDOW + key][i] == scancode) return 1;
  return 0;
}

// The menu opens over a waiting board, its replay list read afresh.
void open_menu() {
  replaylist_refresh();
  menu_open_pause();
  menu_shown = 1;
  audio_pause(1);
}

int is_menu_button(const Settings& s, int button) {
  for (int i = 0; i < MAX_BINDINGS; i++)
    if (s.pads[PAD_MENU][i].kind == PAD_KIND_BUTTON && s.pads[PAD_MENU][i].index == button) return 1;
  return 0;
}

void act_on_window_key(WindowKey key) {
  switch (key) {
    case WINDOW_KEY_MENU:
      open_menu();
      break;
    case WINDOW_KEY_QUIT:
      quit_requested = 1;
      break;
    case WINDOW_KEY_RESET:
      reset_requested = 1;
      break;
    case WINDOW_KEY_FULLSCREEN:
      present_toggle_fullscreen();
      break;
    case WINDOW_KEY_SAVE_STATE:
      // wait_while_paused does not end for this flag, so a save asked for during a pause is served
      // once the pause is over.
      save_requested = 1;
      break;
    case WINDOW_KEY_LOAD_STATE:
      load_requested = 1;
      break;
    case WINDOW_KEY_STATE_SLOT: {
      // Slots run from 1 to 8 and wrap: 7 becomes 8, and 8 % 8 + 1 gives 1.
      settings.state_slot = settings.state_slot % 8 + 1;
      char text[MESSAGE_SIZE];
      std::snprintf(text, sizeof text, "STATE SLOT %d", settings.state_slot);
      frame_show_message(text);
      break;
    }
    case WINDOW_KEY_PAUSE:
      paused = !paused;
      audio_pause(paused);
      present_update_title();
      break;
    case WINDOW_KEY_RECORD:
      avi_toggle_recording();
      break;
    default:
      break;
  }
}

void handle_key_down(const SDL_KeyboardEvent& key) {
  // A held key sends repeats, and each would flip pause or recording again.
  if (key.repeat || key.keysym.scancode == SDL_SCANCODE_UNKNOWN) return;
  for (WindowKey k : KEY_ORDER) {
    if (window_key_holds(k, key.keysym.scancode)) {
      act_on_window_key(k);
      return;
    }
  }
}

}  // namespace

void frame_handle_event(const SDL_Event* event) {
  switch (event->type) {
    case SDL_QUIT:
      quit_requested = 1;
      return;
    case SDL_KEYDOWN:
      // Tested before the menu and the bindings, so neither sees Alt+Enter; its repeats are
      // swallowed too.
      if (event->key.keysym.scancode == SDL_SCANCODE_RETURN && (event->key.keysym.mod & KMOD_ALT)) {
        if (!event->key.repeat) present_toggle_fullscreen();
        return;
      }
      if (menu_shown)
        menu_apply_action(event);
      else
        handle_key_down(event->key);
      return;
    case SDL_CONTROLLERBUTTONDOWN:
      // With the menu up its own button goes there as well, so it cannot open the menu twice.
      if (menu_shown)
        menu_apply_action(event);
      else if (is_menu_button(settings, event->cbutton.button))
        open_menu();
      return;
    case SDL_CONTROLLERAXISMOTION:
      if (menu_shown) menu_apply_action(event);
      return;
    case SDL_CONTROLLERDEVICEADDED:
      // For an added pad, which is a device index; for a removed one it is the instance id.
      input_open_pad(event->cdevice.which);
      return;
    case SDL_CONTROLLERDEVICEREMOVED:
      input_close_pad(event->cdevice.which);
      return;
    default:
      return;
  }
}
