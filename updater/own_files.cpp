// The program's own files, the one decision of what an update may replace,
// and the one reader of the list files. Whatever else stands in the program's
// folder is the player's (a ROM set kept beside the program, recordings,
// notes), named or not. What stands at a target is asked of the system itself
// as the install begins (platform_entry_name), never worked out from a
// listing and a case table of ours: no table is the file system's, and the
// move meets whatever the system finds there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_info.h"
#include "platform/platform.h"
#include "platform/update_files.h"
#include "services/message.h"
#include "updater/updater.h"

namespace {

// What the packages made before the list held: all that a folder without a list may have of the program's own.
#ifdef _WIN32
const char* const OLD_PACKAGE_FILES[] = {"vostrelan.exe", "SDL2.dll", "README.md", "LICENSE-SDL2.txt"};
#else
const char* const OLD_PACKAGE_FILES[] = {"vostrelan", "README.md"};
#endif

// A list file's names, one a whole line; damaged when a line could not be taken as a name.
void take_name(const char* line, UpdaterListLine kind, void* user) {
  UpdaterNameList* list = static_cast<UpdaterNameList*>(user);
  if (kind != UPDATER_LINE_WHOLE)
    list->damaged = 1;
  else if (line[0])
    updater_name_list_add(list, line);
}

// Reads the list at path into list: 1 read whole, 0 no such file, -1 not read or damaged.
int read_names(const char* path, UpdaterNameList* list) {
  list->count = 0;
  list->damaged = 0;
  list->no_memory = 0;
  int read = updater_read_list(path, take_name, list);
  return read > 0 && (list->damaged || list->no_memory) ? -1 : read;
}

// A name of the program's as the system compares names.
int same_name(const char* a, const char* b) {
#ifdef _WIN32
  return updater_names_same(a, b);
#else
  return std::strcmp(a, b) == 0;
#endif
}

// Refuses the staged package whole: the message for the menu's help and
// stderr, the short cause for the bar.
int refuse(const char* message, const char* reason) {
  // Nothing of a refused package stays behind.
  updater_clear_staging();
  updater_free_staged();
  updater_fail(message, reason);
  return 0;
}

// Refuses naming a file or folder, as updater_fail_naming says.
int refuse_naming(const char* before, const char* name, const char* after, const char* reason_before) {
  // The name may be a staged one's, which the clearing frees.
  char named[UPDATER_MAX_PATH];
  std::snprintf(named, sizeof named, "%s", name);
  updater_clear_staging();
  updater_free_staged();
  updater_fail_naming(before, named, after, reason_before);
  return 0;
}

// Refuses naming a file of the player's that the package would replace.
int refuse_yours(const char* name) { return refuse_naming("the package would replace your file ", name, "", "your file "); }

// A folder below the program's folder that the system cannot answer for.
int refuse_unknown_folder(const char* stored) {
  if (!stored[0]) return refuse("the program's folder cannot be read: what the package would replace is not known",
                                "folder cannot be read");
  return refuse_naming("the folder ", stored, " cannot be read: what the package would replace is not known",
                       "cannot read ");
}

// The names the installed version owns: its list, or without one the files of the packages made before it.
struct OwnFiles {
  UpdaterNameList list;
  int has_list;
};

int is_own(const OwnFiles* own, const char* name) {
  if (std::strcmp(name, UPDATE_OWN_LIST) == 0) return 1;
  if (own->has_list) return updater_name_list_has(&own->list, name);
  for (const char* old : OLD_PACKAGE_FILES)
    if (std::strcmp(name, old) == 0) return 1;
  return 0;
}

// stored + "/" + part (or part alone), bounded; 0 when it does not fit.
int append_part(char* stored, size_t size, const char* part) {
  size_t n = std::strlen(stored);
  int w = std::snprintf(stored + n, size - n, "%s%s", n ? "/" : "", part);
  return w > 0 && static_cast<size_t>(w) < size - n;
}

// The search for a player's entry that Windows would take for a name: the
// case table may only refuse more, so it finds what to refuse, never what to replace.
struct Clash {
  const char* name;    // the package's name of the file
  const char* target;  // the entry standing at the name, as the system named it ("" when none)
  const OwnFiles* own;
  const char* parent;  // the folder's stored name below the program's folder ("" for the program's folder)
  char found[UPDATER_MAX_PATH];
};

void look_for_clash(const char* entry, void* user) {
  Clash* clash = static_cast<Clash*>(user);
  if (clash->found[0] || std::strcmp(entry, clash->target) == 0 || !updater_names_same(entry, clash->name)) return;
  char rel[UPDATER_MAX_PATH];
  if (!updater_fits(std::snprintf(rel, sizeof rel, "%s%s%s", clash->parent, clash->parent[0] ? "/" : "", entry), sizeof rel) ||
      !is_own(clash->own, rel))
    std::snprintf(clash->found, sizeof clash->found, "%s", rel);
}

// 1 when no entry of the folder but the target itself is one that Windows would take for name; else refuses (0).
int no_clash(const char* folder, const char* name, const char* target, const OwnFiles* own, const char* parent) {
  Clash clash{name, target, own, parent, ""};
  if (platform_list_entries(folder, look_for_clash, &clash) < 0) return refuse_unknown_folder(parent);
  if (clash.found[0]) return refuse_yours(clash.found);
  return 1;
}

// Decides one staged file's target by asking the system along its path; 1
// when it may go in (move filled), else refuses the package (0).
int decide(const char* rel, const OwnFiles* own, const UpdaterNameList* old_copies, UpdaterMove* move) {
  char folder[UPDATER_MAX_PATH], stored[UPDATER_MAX_PATH] = "";
  std::snprintf(folder, sizeof folder, "%s", updater.base_path);
  for (const char* part = rel;;) {
    size_t n = std::strcspn(part, "/");
    char name[UPDATER_MAX_NAME + 1], found[1024];
    std::memcpy(name, part, n);
    name[n] = 0;
    const int last = part[n] == 0;
    PlatformEntry entry = platform_entry_name(folder, name, found, sizeof found);
    if (entry == PLATFORM_ENTRY_NONE) return !last || no_clash(folder, name, "", own, stored);  // the rest is new
    if (entry == PLATFORM_ENTRY_UNLISTED && last && !is_own(own, rel))
      return refuse_yours(rel);
    if (entry != PLATFORM_ENTRY_THERE) return refuse_unknown_folder(stored);
    char path[UPDATER_MAX_PATH], parent[UPDATER_MAX_PATH];
    std::memcpy(parent, stored, sizeof parent);
    int w = std::snprintf(path, sizeof path, "%s%s", folder, found);
    if (w <= 0 || static_cast<size_t>(w) + 2 >= sizeof path || !append_part(stored, sizeof stored, found))
      return refuse_yours(rel);
    const int is_folder = platform_is_real_folder(path);
    if (!last) {
      // A player's file (or link) where the package needs a folder: it would never be moved, nor written through.
      if (!is_folder) return refuse_naming("your file ", stored, " stands where the package puts a folder", "your file ");
      if (!updater_fits(std::snprintf(folder, sizeof folder, "%s/", path), sizeof folder))
        return refuse_yours(rel);
      part += n + 1;
      continue;
    }
    if (is_folder) return refuse_naming("the package would replace your folder ", stored, "", "your folder ");
    // The running program itself under a spelling the system takes for the
    // package's (Vostrelan.exe on Windows) is the program's own all the same.
    const int running = updater.program_path[0] && updater_names_same(stored, rel) &&
                        platform_same_file(path, updater.program_path);
    if (!is_own(own, stored) && !running) return refuse_yours(stored);
    if (!no_clash(folder, name, found, own, parent)) return 0;
    std::snprintf(move->stored, sizeof move->stored, "%s", stored);
    // Its copy goes beside it: only an earlier update's copy may stand there, which update_old.txt names.
    char backup[UPDATER_MAX_NAME + 8], backup_found[1024];
    std::snprintf(backup, sizeof backup, "%s.old", name);
    entry = platform_entry_name(folder, backup, backup_found, sizeof backup_found);
    if (entry == PLATFORM_ENTRY_NONE) return 1;
    if (entry == PLATFORM_ENTRY_UNKNOWN) return refuse_unknown_folder(parent);
    if (entry == PLATFORM_ENTRY_THERE && std::strcmp(backup_found, backup) == 0 && updater_name_list_has(old_copies, rel)) {
      move->drop_backup = 1;
      return 1;
    }
    append_part(parent, sizeof parent, entry == PLATFORM_ENTRY_THERE ? backup_found : backup);
    return refuse_yours(parent);
  }
}

// 1 when the package carries no list of its files, or when its list names
// each of its files, byte for byte, and nothing else: a name it listed and did
// not hold would let the next release replace a player's file of that name,
// one spelt otherwise would name no file of the program's. -1 when its list
// cannot be read or is damaged.
int package_list_is_true(UpdaterNameList* list) {
  int at = -1;
  for (int k = 0; k < updater.staged_count; k++)
    if (std::strcmp(updater.staged[k] + updater.top_folder_length, UPDATE_OWN_LIST) == 0) at = k;
  if (at < 0) return 1;
  char path[UPDATER_MAX_PATH];
  int n = std::snprintf(path, sizeof path, "%s%s%s", updater.base_path, UPDATE_STAGING, updater.staged[at]);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path || read_names(path, list) <= 0) return -1;
  for (int k = 0; k < updater.staged_count; k++)
    if (!updater_name_list_has(list, updater.staged[k] + updater.top_folder_length)) return 0;
  for (int k = 0; k < list->count; k++) {
    int held = 0;
    for (int j = 0; j < updater.staged_count && !held; j++)
      held = std::strcmp(list->names[k], updater.staged[j] + updater.top_folder_length) == 0;
    if (!held) return 0;
  }
  return 1;
}

}  // namespace

void updater_fail_naming(const char* before, const char* name, const char* after, const char* reason_before) {
  // The name as the player's system writes a path, in the message and on the bar alike.
  char shown[UPDATER_MAX_PATH];
  message_path(shown, sizeof shown, name);
  char message[sizeof updater.message];
  int room = static_cast<int>(sizeof message - std::strlen(before) - std::strlen(after) - 1);
  std::snprintf(message, sizeof message, "%s%.*s%s", before, room > 0 ? room : 0, shown, after);
  // Trimmed by the bar's cells, never inside a letter, keeping the file's own name.
  char reason[sizeof updater.reason];
  message_cause_naming(reason, sizeof reason, reason_before, name);
  updater_fail(message, reason);
}

int updater_read_list(const char* path, void (*each)(const char* line, UpdaterListLine kind, void* user),
                      void* user) {
  FILE* file = platform_open_file(path, "rb");
  if (!file) return platform_entry_exists(path) ? -1 : 0;
  char* line = static_cast<char*>(std::malloc(UPDATER_MAX_LINE));
  if (!line) {
    std::fclose(file);
    return -1;
  }
  size_t length = 0;       // bytes of the line so far (those kept: at most UPDATER_MAX_LINE - 1)
  int too_long = 0, nul = 0, pending = 0;
  char chunk[4096];
  size_t got;
  auto end_line = [&] {
    // A "\r" before the "\n" is the line end's.
    if (!too_long && length > 0 && line[length - 1] == '\r') length--;
    line[too_long || nul ? 0 : length] = 0;
    each(line, too_long ? UPDATER_LINE_TOO_LONG : nul ? UPDATER_LINE_NUL : UPDATER_LINE_WHOLE, user);
    length = 0;
    too_long = nul = pending = 0;
  };
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    for (size_t k = 0; k < got; k++) {
      if (chunk[k] == '\n') {
        end_line();
        continue;
      }
      pending = 1;
      if (chunk[k] == 0) nul = 1;
      if (length + 1 < UPDATER_MAX_LINE)
        line[length++] = chunk[k];
      else
        too_long = 1;
    }
  }
  const int failed = std::ferror(file) != 0;
  if (pending) end_line();  // the last line, without its line end
  std::fclose(file);
  std::free(line);
  return failed ? -1 : 1;
}

int updater_own_names_read(const char* base, const char* staged_list, int with_older_packages, UpdaterOwnNames* own) {
  *own = UpdaterOwnNames{};
  own->with_older_packages = with_older_packages;
  const char* const lists[UPDATER_OWN_LISTS][2] = {{UPDATE_OWN_LIST, ""}, {UPDATE_OWN_LIST, ".old"}, {staged_list, ""}};
  for (int k = 0; k < UPDATER_OWN_LISTS; k++) {
    char path[UPDATER_MAX_PATH];
    if (!lists[k][0][0]) continue;
    if (!updater_fits(std::snprintf(path, sizeof path, "%s%s%s", base, lists[k][0], lists[k][1]), sizeof path)) return 0;
    platform_use_separator(path + std::strlen(base));
    if (read_names(path, &own->lists[k]) < 0) return 0;
  }
  return 1;
}

int updater_own_names_has(const UpdaterOwnNames* own, const char* name) {
  if (same_name(name, UPDATE_OWN_LIST)) return 1;
  for (const UpdaterNameList& list : own->lists)
    for (int k = 0; k < list.count; k++)
      if (same_name(list.names[k], name)) return 1;
  for (const char* old : OLD_PACKAGE_FILES)
    if (own->with_older_packages && same_name(old, name)) return 1;
  return 0;
}

void updater_own_names_free(UpdaterOwnNames* own) {
  for (UpdaterNameList& list : own->lists) updater_name_list_free(&list);
}

int updater_check_replacements(UpdaterMove* moves) {
  UpdaterNameList package{}, old_copies{};
  OwnFiles own{};
  int ok = 0;
  char path[UPDATER_MAX_PATH];
  if (int is_true = package_list_is_true(&package); is_true <= 0) {
    ok = refuse(is_true < 0 ? "the package's list of its files cannot be read" : "the package's list does not match its files",
                "its list is not its files");
  } else if (std::snprintf(path, sizeof path, "%s%s", updater.base_path, UPDATE_OWN_LIST) >= static_cast<int>(sizeof path) ||
             (own.has_list = read_names(path, &own.list)) < 0) {
    ok = refuse_naming("the program's list of its files ", UPDATE_OWN_LIST, " cannot be read or is damaged",
                       "damaged ");
  } else {
    // Only to know an earlier update's copies: a line not taken (or no list) leaves a copy the player's, refused.
    if (std::snprintf(path, sizeof path, "%s%s", updater.base_path, UPDATE_OLD_LIST) < static_cast<int>(sizeof path))
      read_names(path, &old_copies);
    ok = 1;
    for (int k = 0; ok && k < updater.staged_count; k++) {
      const char* rel = updater.staged[k] + updater.top_folder_length;
      UpdaterMove* move = &moves[k];
      std::snprintf(move->name, sizeof move->name, "%s", updater.staged[k]);
      move->stored[0] = 0;
      move->drop_backup = 0;
      move->made_from = -1;
      // The settings, scores, states, replays and ROM set, there yet or not, under any spelling.
      if (updater_name_is_users(rel))
        ok = refuse_yours(rel);
      else
        ok = decide(rel, &own, &old_copies, move);
    }
  }
  updater_name_list_free(&package);
  updater_name_list_free(&own.list);
  updater_name_list_free(&old_copies);
  return ok;
}
