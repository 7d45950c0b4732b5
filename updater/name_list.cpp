/*
 * Grows an array of fixed-size name slots; a refused add leaves damaged or no_memory set, so
 * callers can add many names and check once.
 */
#include <cstdlib>
#include <cstring>

#include "updater/updater.h"

int updater_name_list_add(UpdaterNameList* list, const char* name) {
  const size_t n = std::strlen(name);
  // A name of exactly UPDATER_MAX_NAME bytes fits: the slot has one more for the closing zero.
  if (n > UPDATER_MAX_NAME || list->count >= UPDATER_MAX_LIST_NAMES) {
    list->damaged = 1;
    return 0;
  }
  if (list->count == list->room) {
    const int room = list->room ? 2 * list->room : 8;
    void* grown = std::realloc(list->names, static_cast<size_t>(room) * sizeof *list->names);
    // A failed realloc leaves the old block, still the list's to free.
    if (!grown) {
      list->no_memory = 1;
      return 0;
    }
    list->names = static_cast<char(*)[UPDATER_MAX_NAME + 1]>(grown);
    list->room = room;
  }
  std::memcpy(list->names[list->count++], name, n + 1);
  return 1;
}

int updater_name_list_has(const UpdaterNameList* list, const char* name) {
  for (int k = 0; k < list->count; k++)
    if (std::strcmp(list->names[k], name) == 0) return 1;
  return 0;
}

void updater_name_list_free(UpdaterNameList* list) {
  // Emptied, the list can be filled or freed again.
  std::free(list->names);
  *list = UpdaterNameList{};
}
