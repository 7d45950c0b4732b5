#include "frontend/update_hooks.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "features/menu.h"
#include "frontend/frame.h"
#include "services/message.h"
#include "services/outputs.h"
#include "services/run_state.h"
#include "services/settings.h"
#include "updater/updater.h"

namespace {

// One failure of the updater's at the start on the bar: what, its short cause (lower case), the whole message.
void show_at_start(const char* what, const char* reason, const char* message) {
  char cause[MESSAGE_SIZE] = "";
  menu_copy_upper(cause, sizeof cause, reason);
  frame_show_failure(what, cause[0] ? cause : nullptr, message);
}

// A box for a run that has no window and, on Windows, no console: where no
// box can be shown (no display) its text goes to stderr instead.
void tell_in_a_box(const char* text) {
  if (app_message_box(SDL_MESSAGEBOX_ERROR, text, nullptr) != 0) std::fprintf(stderr, "vostrelan: %s\n", text);
}

}  // namespace

void app_settle_update(const char* folder) {
  // Said, or the player would never learn why no update installs.
  const int settled = updater_cleanup_old(folder);
  // An update the player asked for that a cut undid: the old version runs, and the player is told once.
  if (updater.undone[0]) show_at_start("UPDATE UNDONE", updater.undone_reason, updater.undone);
  if (!settled) show_at_start("UPDATE NOT FINISHED", updater.unfinished_reason, updater.unfinished);
}

int app_finish_update(char** argv) {
  const int result = updater_finish_update(argv);
  char text[UPDATER_MAX_PATH + 200];
  if (result == 1) {
    std::fprintf(stderr, "vostrelan: updated: the new program could not be started, start it again\n");
    std::snprintf(text, sizeof text, "The update was installed, but the program could not be started.\n\nStart it again.");
    tell_in_a_box(text);
  }
  if (result == 2) {
    std::snprintf(text, sizeof text, "%s: no update of this folder waits for this program.", argv[1]);
    tell_in_a_box(text);
  }
  return result;
}

int app_start_updater() {
  char* folder = SDL_GetBasePath();
  if (!folder) return 1;  // without the program's folder there is nothing to clean or replace
  app_settle_update(folder);
  // The install's last moves are the new program's to make, and this run holds the files they replace.
  if (updater.handed_over) {
    SDL_free(folder);
    return 0;
  }
  if (update_test_repo) {
    updater_start_check(folder, update_test_repo, UPDATER_ASSET_SUFFIX, update_test_version);
  } else if (settings.check_updates && shot_count == 0 && !hidden_option && frames_option < 0 && !drop_option) {
    updater_start_check(folder, updater_release_repository, UPDATER_ASSET_SUFFIX, UPDATER_CURRENT_VERSION);
  }
  SDL_free(folder);
  return 1;
}

namespace {

UpdaterStatus last_polled = UPDATER_IDLE;

// A failure of an update the player asked for, on the message bar as well as
// on the menu's item: with the side panels off, or full screen on a 4:3
// display, the bar is all a player sees of why: the updater's short cause.
void show_update_failure() {
  char cause[MESSAGE_SIZE] = "";
  menu_copy_upper(cause, sizeof cause, updater.reason);
  frame_show_failure("UPDATE FAILED", cause[0] ? cause : nullptr, updater_message());
}

}  // namespace

void frame_poll_updater() {
  // Each failure once on stderr too; the menu's update item shows it.
  const UpdaterStatus now = updater_status();
  if (now == UPDATER_FAILED && last_polled != UPDATER_FAILED) {
    if (last_polled == UPDATER_AVAILABLE || last_polled == UPDATER_DOWNLOADING || last_polled == UPDATER_READY)
      show_update_failure();
    else
      std::fprintf(stderr, "vostrelan: update: %s\n", updater_message());
  }
  last_polled = now;
  if (now != UPDATER_READY || !updater_install()) return;
  quit_requested = 1;
  menu_shown = 0;
  // An --update-test run only shows that the update went in.
  restart_after_update = update_test_repo == nullptr;
  std::fprintf(stderr, "vostrelan: the update installed\n");
}

void app_restart_updated(char** argv) {
  if (!restart_after_update || updater_restart(argv)) return;
  // Without a console the window would just vanish: the player is told what
  // happened and which program to start.
  char text[sizeof updater.program_path + sizeof updater.finisher + 240];
  if (updater.finisher[0]) {
    // The new program that was to put itself in place did not start: the
    // program's file is still the old one, and its next start undoes the rest.
    std::fprintf(stderr, "vostrelan: update: the new program could not be started to finish the update\n");
    std::snprintf(text, sizeof text,
                  "The update could not be finished: its new program could not be started:\n%s\n\nStart the program "
                  "again: it undoes the update and runs as before.",
                  updater.finisher);
  } else {
    std::fprintf(stderr, "vostrelan: updated: the new program could not be started, start it again\n");
    std::snprintf(text, sizeof text, "The update was installed, but the new program could not be started:\n%s\n\nStart it again.",
                  updater.program_path[0] ? updater.program_path : "(its path is not known)");
  }
  tell_in_a_box(text);
}
