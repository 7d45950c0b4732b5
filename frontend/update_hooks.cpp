#include "frontend/update_hooks.h"

#include <SDL.h>

#include <cstdio>

#include "services/outputs.h"
#include "services/run_state.h"
#include "services/settings.h"
#include "updater/updater.h"

void app_start_updater() {
  char* folder = SDL_GetBasePath();
  if (!folder) return;  // without the program's folder there is nothing to clean or replace
  updater_cleanup_old(folder);
  if (update_test_repo) {
    updater_start_check(folder, update_test_repo, UPDATER_ASSET_SUFFIX, update_test_version);
  } else if (settings.check_updates && shot_count == 0 && !hidden_option && frames_option < 0 && !drop_option) {
    updater_start_check(folder, updater_release_repository, UPDATER_ASSET_SUFFIX, UPDATER_CURRENT_VERSION);
  }
  SDL_free(folder);
}

namespace {

UpdaterStatus last_polled = UPDATER_IDLE;

}  // namespace

void frame_poll_updater() {
  // Each failure once on stderr too; the menu's update item shows it.
  const UpdaterStatus now = updater_status();
  if (now == UPDATER_FAILED && last_polled != UPDATER_FAILED)
    std::fprintf(stderr, "vostrelan: update: %s\n", updater_message());
  last_polled = now;
  if (now != UPDATER_READY || !updater_install()) return;
  quit_requested = 1;
  menu_shown = 0;
  // An --update-test run only shows that the update went in.
  restart_after_update = update_test_repo == nullptr;
  std::fprintf(stderr, "vostrelan: the update installed\n");
}

void app_restart_updated(char** argv) {
  if (restart_after_update && !updater_restart(argv))
    std::fprintf(stderr, "vostrelan: updated: the new program could not be started, start it again\n");
}
