// The program's own files, and the check that an update replaces none but
// them. Whatever else stands in the program's folder is the player's (a ROM
// set kept beside the program, recordings, notes), named or not: a package
// may add a file only where nothing stands, under any spelling Windows would
// take for it.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/update_files.h"
#include "updater/updater.h"

namespace {

constexpr size_t MAX_PATH = 1600;

// What the packages made before the list held: all that a folder without a list may have of the program's own.
#ifdef _WIN32
const char* const OLD_PACKAGE_FILES[] = {"vostrelan.exe", "SDL2.dll", "README.md", "LICENSE-SDL2.txt"};
#else
const char* const OLD_PACKAGE_FILES[] = {"vostrelan", "README.md"};
#endif

// Reads one line of at most size - 1 characters without its line end; a
// longer line is read to its end and given as "" (no piece of it names a
// file). 0 at the end of the file.
int read_line(FILE* file, char* line, size_t size) {
  if (!std::fgets(line, static_cast<int>(size), file)) return 0;
  size_t n = std::strlen(line);
  if (n > 0 && line[n - 1] != '\n' && !std::feof(file)) {
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n') {
    }
    line[0] = 0;
    return 1;
  }
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
  return 1;
}

// The search of updater_find_existing: the folder being listed, the parts
// of the name still to find in it, the first entry found.
struct Lookup {
  char path[MAX_PATH];
  size_t length;
  const char* rest;
  char* found;
  size_t found_size;
};

void look_at(const char* name, void* user) {
  Lookup* lookup = static_cast<Lookup*>(user);
  if (lookup->found[0]) return;
  size_t part_length = std::strcspn(lookup->rest, "/");
  char part[UPDATER_MAX_KEY];
  if (part_length >= sizeof part) return;
  std::memcpy(part, lookup->rest, part_length);
  part[part_length] = 0;
  size_t n = std::strlen(name);
  if (!updater_names_same(part, name) || lookup->length + n + 1 >= sizeof lookup->path) return;
  std::memcpy(lookup->path + lookup->length, name, n + 1);
  if (!lookup->rest[part_length]) {
    std::snprintf(lookup->found, lookup->found_size, "%s", lookup->path + std::strlen(updater.base_path));
  } else if (platform_is_real_folder(lookup->path)) {
    // Only a folder of its own is looked into: the install makes nothing through a link.
    Lookup deeper = *lookup;
    deeper.path[lookup->length + n] = '/';
    deeper.path[lookup->length + n + 1] = 0;
    deeper.length = lookup->length + n + 1;
    deeper.rest = lookup->rest + part_length + 1;
    platform_list_entries(deeper.path, look_at, &deeper);
  }
  lookup->path[lookup->length] = 0;
}

// 1 when the package carries no list of its files, or when its list names
// each of its files and nothing else: a name it listed and did not hold would
// let the next release replace a player's file of that name.
int package_list_is_true() {
  int at = -1;
  for (int k = 0; k < updater.staged_count; k++)
    if (updater_names_same(updater.staged[k] + updater.top_folder_length, UPDATE_OWN_LIST)) at = k;
  if (at < 0) return 1;
  char path[MAX_PATH];
  int n = std::snprintf(path, sizeof path, "%s%s%s", updater.base_path, UPDATE_STAGING, updater.staged[at]);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return 0;
  FILE* list = platform_open_file(path, "rb");
  if (!list) return 0;
  uint8_t listed[UPDATER_MAX_FILES] = {};
  char line[UPDATER_MAX_NAME + 2];
  int is_true = 1;
  while (is_true && read_line(list, line, sizeof line)) {
    if (!line[0]) continue;
    is_true = 0;
    for (int k = 0; k < updater.staged_count; k++)
      if (updater_names_same(updater.staged[k] + updater.top_folder_length, line)) listed[k] = is_true = 1;
  }
  std::fclose(list);
  for (int k = 0; k < updater.staged_count; k++) is_true = is_true && listed[k];
  return is_true;
}

// Refuses the staged package whole with the message.
int refuse(const char* message) {
  // Nothing of a refused package stays behind.
  updater_clear_staging();
  updater_free_staged();
  updater_fail(message);
  return 0;
}

}  // namespace

int updater_is_own_file(const char* rel) {
  if (updater_names_same(rel, UPDATE_OWN_LIST)) return 1;
  char path[MAX_PATH];
  int n = std::snprintf(path, sizeof path, "%s%s", updater.base_path, UPDATE_OWN_LIST);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return 0;
  FILE* list = platform_open_file(path, "rb");
  if (!list) {
    // A list that is there but cannot be read names nothing.
    if (platform_entry_exists(path)) return 0;
    for (const char* name : OLD_PACKAGE_FILES)
      if (updater_names_same(rel, name)) return 1;
    return 0;
  }
  char line[UPDATER_MAX_NAME + 2];
  int own = 0;
  while (!own && read_line(list, line, sizeof line)) own = line[0] && updater_names_same(rel, line);
  std::fclose(list);
  return own;
}

int updater_find_existing(const char* rel, char* out, size_t size) {
  if (size == 0) return 0;
  out[0] = 0;
  Lookup lookup{};
  int n = std::snprintf(lookup.path, sizeof lookup.path, "%s", updater.base_path);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof lookup.path || !rel[0]) return 0;
  lookup.length = static_cast<size_t>(n);
  lookup.rest = rel;
  lookup.found = out;
  lookup.found_size = size;
  platform_list_entries(lookup.path, look_at, &lookup);
  return out[0] != 0;
}

int updater_check_replacements() {
  if (!package_list_is_true()) return refuse("the package's list does not match its files");
  for (int k = 0; k < updater.staged_count; k++) {
    const char* rel = updater.staged[k] + updater.top_folder_length;
    char existing[MAX_PATH];
    const char* theirs = nullptr;
    if (updater_name_is_users(rel))
      theirs = rel;  // the settings, scores, states, replays and ROM set, there yet or not
    else if (updater_find_existing(rel, existing, sizeof existing) && !updater_is_own_file(rel))
      theirs = existing;
    if (!theirs) continue;
    // A name too long for the message is cut: its start says which file.
    static const char SAID[] = "the package would replace your file ";
    char message[sizeof updater.message];
    std::snprintf(message, sizeof message, "%s%.*s", SAID, static_cast<int>(sizeof message - sizeof SAID), theirs);
    return refuse(message);
  }
  return 1;
}
