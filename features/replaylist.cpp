/*
 * Builds the rows of the replay menu from the files in a folder, and deletes a replay's files. A
 * refresh collects the matching names through a callback into a growing heap list, sorts them and
 * keeps the first ones in `replay_names`. Each kept name is then parsed for its label and
 * description, and the file's opening lines are searched for a mark. Names, labels and
 * descriptions share one index, so a menu row leads back to its file.
 */
#include "features/replaylist.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "features/menu.h"
#include "features/replay_events.h"
#include "platform/platform.h"
#include "services/settings.h"

char replay_names[REPLAYLIST_MAX][REPLAY_NAME_SIZE];
int replay_name_count = 0;

namespace {

constexpr const char* KEPT_EXTENSION = ".inp";
constexpr size_t KEPT_EXTENSION_LENGTH = 4;
constexpr int NAMES_FIRST_CAPACITY = 64;
constexpr int ORIGIN_LINES = 4;

struct NameList {
  char (*names)[REPLAY_NAME_SIZE];
  int count;
  int capacity;
  int failed;  // memory ran out: the list holds what came before
};

void take_name(const char* file, void* user) {
  NameList* list = static_cast<NameList*>(user);
  size_t length = std::strlen(file);
  // Accepts 5 to 67 characters, which leaves a stem of 1 to 63 and room for its terminator in a
  // 64-byte entry.
  if (length < KEPT_EXTENSION_LENGTH + 1 || length > KEPT_EXTENSION_LENGTH + REPLAY_NAME_SIZE - 1) return;
  if (std::strcmp(file + length - KEPT_EXTENSION_LENGTH, KEPT_EXTENSION) != 0) return;
  if (list->failed) return;
  if (list->count == list->capacity) {
    int capacity = list->capacity ? list->capacity * 2 : NAMES_FIRST_CAPACITY;
    // The result goes to a separate pointer first: when realloc fails, the old block is still
    // valid and replaylist_scan still frees it.
    void* grown = std::realloc(list->names, static_cast<size_t>(capacity) * REPLAY_NAME_SIZE);
    if (!grown) {
      list->failed = 1;
      return;
    }
    list->names = static_cast<char(*)[REPLAY_NAME_SIZE]>(grown);
    list->capacity = capacity;
  }
  size_t stem = length - KEPT_EXTENSION_LENGTH;
  std::memcpy(list->names[list->count], file, stem);
  list->names[list->count][stem] = '\0';
  list->count++;
}

// The swapped arguments give descending text order, which is newest first only because names begin
// with their date and time.
int newest_first(const void* a, const void* b) {
  return std::strcmp(static_cast<const char*>(b), static_cast<const char*>(a));
}

int began_from_loaded_state(const char* folder, const char* name) {
  char path[REPLAYLIST_FOLDER_SIZE + REPLAY_NAME_SIZE + 8];
  std::snprintf(path, sizeof path, "%s/%s%s", folder, name, KEPT_EXTENSION);
  FILE* f = platform_open_file(path, "rb");
  if (!f) return 0;
  int found = 0;
  ReplayLine line;
  for (int i = 0; i < ORIGIN_LINES && !found && replay_read_line(f, &line); i++)
    found = std::strstr(line.text, "# from a loaded state") != nullptr;
  std::fclose(f);
  return found;
}

}  // namespace

void replaylist_folder(char* out, size_t size) {
  std::snprintf(out, size, "%.*sreplays", settings_folder_length(), settings_path);
}

int replaylist_scan(const char* folder, char (*names)[REPLAY_NAME_SIZE], int max) {
  NameList list{nullptr, 0, 0, 0};
  platform_list_files(folder, "*.inp", take_name, &list);
  if (list.count > 1) std::qsort(list.names, static_cast<size_t>(list.count), REPLAY_NAME_SIZE, newest_first);
  int count = list.count < max ? list.count : max;
  // The cut to max comes after sorting the full list, so the order in which files were listed
  // cannot push out a newer replay.
  for (int i = 0; i < count; i++) std::memcpy(names[i], list.names[i], REPLAY_NAME_SIZE);
  std::free(list.names);
  return count;
}

void replaylist_describe(const char* folder, const char* name, char* label, size_t label_size, char* description,
                         size_t description_size) {
  int month = 0, day = 0, hour = 0, minute = 0, seconds = 0;
  char mode[16] = "";
  // Widths bound every number, so a stray name cannot overflow the conversion.
  std::sscanf(name, "%*4d%2d%2d-%2d%2d%*2d-%15[a-z]-%9d", &month, &day, &hour, &minute, mode, &seconds);
  // For example, a name ending in "-board-95" gives "BOARD 1:35", or "BOARD+ 1:35" when the mark
  // is found.
  std::snprintf(label, label_size, "%02d-%02d %02d:%02d", month, day, hour, minute);
  std::snprintf(description, description_size, "%s%s %d:%02d", std::strcmp(mode, "board") == 0 ? "BOARD" : "MAME",
                began_from_loaded_state(folder, name) ? "+" : "", seconds / 60, seconds % 60);
}

int replaylist_delete(const char* folder, const char* name) {
  // The 8 spare bytes cover the slash and ".state", the longer of the two endings.
  char path[REPLAYLIST_FOLDER_SIZE + REPLAY_NAME_SIZE + 8];
  std::snprintf(path, sizeof path, "%s/%s.inp", folder, name);
  // The record is what the list shows: it decides whether the replay is gone.
  int gone = platform_delete_file(path);
  // Saved at once, since the calls below may overwrite errno.
  const int reason = errno;
  // A record that was already absent counts as gone too, even though deleting it failed.
  gone = gone || !platform_file_exists(path);
  std::snprintf(path, sizeof path, "%s/%s.state", folder, name);
  platform_delete_file(path);
  errno = reason;  // why the record is still there, for the message
  return gone;
}

void replaylist_refresh() {
  char folder[REPLAYLIST_FOLDER_SIZE];
  replaylist_folder(folder, sizeof folder);
  replay_name_count = replaylist_scan(folder, replay_names, REPLAYLIST_MAX);
  char labels[REPLAYLIST_MAX][REPLAY_TEXT_SIZE];
  char descriptions[REPLAYLIST_MAX][REPLAY_TEXT_SIZE];
  for (int i = 0; i < replay_name_count; i++)
    replaylist_describe(folder, replay_names[i], labels[i], sizeof labels[i], descriptions[i], sizeof descriptions[i]);
  // Rows from replay_name_count on are uninitialised, so the count must match the rows filled
  // above.
  menu_set_replays(replay_name_count, labels, descriptions);
}
