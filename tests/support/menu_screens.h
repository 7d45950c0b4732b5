// Every item the menu can select, for the tests that check something of each.
#pragma once

#include <cstdio>
#include <functional>

#include "features/menu.h"
#include "updater/updater.h"

// Builds every screen with an update to version latest on offer and one replay,
// then calls each with every selectable item of every screen selected in turn;
// the updater is left with nothing on offer.
inline void menu_for_every_item(const char* latest, const std::function<void()>& each) {
  updater.status.store(UPDATER_AVAILABLE);
  std::snprintf(updater.latest_version, sizeof updater.latest_version, "%s", latest);
  menu_open_pause();
  const char labels[1][MENU_REPLAY_TEXT_SIZE] = {"12-31 23:59"};
  const char descriptions[1][MENU_REPLAY_TEXT_SIZE] = {"BOARD+ 123:59"};
  menu_set_replays(1, labels, descriptions);
  menu_build_update();
  for (int screen = 0; screen < MENU_SCREEN_COUNT; screen++) {
    menu_show(static_cast<MenuScreen>(screen));
    for (int i = 0; i < menu_count; i++) {
      if (!menu_selectable(menu_items[i].kind)) continue;
      menu_selection = i;
      each();
    }
  }
  updater.status.store(UPDATER_IDLE);
  updater.latest_version[0] = 0;
}
