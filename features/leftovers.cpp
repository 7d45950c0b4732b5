#include "features/leftovers.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "board/romset.h"
#include "features/replaylist.h"
#include "features/state_files.h"
#include "platform/platform.h"
#include "services/settings.h"

namespace {

constexpr size_t LEFTOVER_PATH_SIZE = 2 * STATE_PATH_SIZE;

// folder + "/" + name + suffix into out; 0 when it does not fit (a cut path names another file).
int join(char* out, size_t size, const char* folder, const char* name, const char* suffix) {
  int n = std::snprintf(out, size, "%s%s%s%s", folder, folder[0] ? "/" : "", name, suffix);
  return n > 0 && static_cast<size_t>(n) < size;
}

void remove_unless_in_use(const char* path) {
  if (!platform_file_in_use(path)) platform_delete_file(path);
}

void remove_named(const char* folder, const char* name, const char* suffix) {
  char path[LEFTOVER_PATH_SIZE];
  if (join(path, sizeof path, folder, name, suffix)) remove_unless_in_use(path);
}

int digits(const char* s, int n) {
  for (int i = 0; i < n; i++)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return 0;
  return 1;
}

// Length of a recording's base at the start of name ("YYYYmmdd-HHMMSS-board"
// or "-mame", as the recorder forms it), 0 when name does not begin with one.
size_t recording_base_length(const char* name) {
  if (!digits(name, 8) || name[8] != '-' || !digits(name + 9, 6) || name[15] != '-') return 0;
  for (const char* mode : {"board", "mame"})
    if (std::strncmp(name + 16, mode, std::strlen(mode)) == 0) return 16 + std::strlen(mode);
  return 0;
}

// A replay being recorded, its start state, or that state's temporary file;
// kept replays ("<base>-SSSS.inp", "<base>-SSSS.state") are the player's.
void sweep_replay_file(const char* name, void* folder) {
  size_t base = recording_base_length(name);
  const char* rest = name + base;
  if (base == 0 || (std::strcmp(rest, ".part") != 0 && std::strcmp(rest, ".state") != 0 &&
                    std::strcmp(rest, ".state.tmp") != 0))
    return;
  char part[LEFTOVER_PATH_SIZE];
  char base_name[32];
  std::snprintf(base_name, sizeof base_name, "%.*s", static_cast<int>(base), name);
  // The pair belongs to a recording that goes on in another instance.
  if (!join(part, sizeof part, static_cast<const char*>(folder), base_name, ".part") || platform_file_in_use(part))
    return;
  remove_named(static_cast<const char*>(folder), name, "");
}

void sweep_file(const char* name, void* folder) { remove_named(static_cast<const char*>(folder), name, ""); }

}  // namespace

void leftovers_remove() {
  char folder[LEFTOVER_PATH_SIZE];
  char path[LEFTOVER_PATH_SIZE];
  if (join(path, sizeof path, "", settings_path, ".tmp")) remove_unless_in_use(path);
  std::snprintf(folder, sizeof folder, "%.*s", settings_folder_length(), settings_path);
  if (join(path, sizeof path, "", folder, "vostrelan.hi.tmp")) remove_unless_in_use(path);

  std::snprintf(folder, sizeof folder, "%.*sstates", settings_folder_length(), settings_path);
  for (const char* pattern : {"vostrelan-*.state.tmp", "practice-*.state.tmp"})
    platform_list_files(folder, pattern, sweep_file, folder);

  replaylist_folder(folder, sizeof folder);
  platform_list_files(folder, "*", sweep_replay_file, folder);

  if (!platform_program_folder(path, sizeof path) || !join(folder, sizeof folder, "", path, "rom")) return;
  for (int k = 0; k < ROM_FILE_COUNT; k++) remove_named(folder, rom_file_table[k].name, ".tmp");
  for (const char* zip : {"vostrelap.zip", "tzv.zip"}) remove_named(folder, zip, ".tmp");
}
