// Putting the staged files in place, starting the new program, and deleting
// the old copies at the next start. A running program's file can be moved
// aside but (on some systems) not deleted or overwritten, hence the ".old"
// copies and their list.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/update_files.h"
#include "updater/updater.h"

namespace {

constexpr size_t MAX_PATH = 1600;
constexpr int MAX_KEPT_LINES = 256;
constexpr size_t MAX_LINE = 512;

struct Move {
  char target[MAX_PATH];
  char backup[MAX_PATH];
  int had_old;  // the target existed and was moved to the backup
};

// The three paths of staged file i, in the system's own separators below the
// program's folder; 0 when one does not fit.
int install_paths(int i, char* source, Move* move) {
  const char* name = updater.staged[i];
  const char* rel = name + updater.top_folder_length;
  int a = std::snprintf(source, MAX_PATH, "%s%s%s", updater.base_path, UPDATE_STAGING, name);
  int b = std::snprintf(move->target, sizeof move->target, "%s%s", updater.base_path, rel);
  int c = std::snprintf(move->backup, sizeof move->backup, "%s%s.old", updater.base_path, rel);
  if (a <= 0 || a >= static_cast<int>(MAX_PATH) || b <= 0 || b >= static_cast<int>(sizeof move->target) || c <= 0 ||
      c >= static_cast<int>(sizeof move->backup))
    return 0;
  size_t base = std::strlen(updater.base_path);
  for (char* path : {source, move->target, move->backup}) platform_use_separator(path + base);
  return 1;
}

// Puts the files moved so far back as they were, last first.
void roll_back(const Move* moves, int count) {
  for (int k = count - 1; k >= 0; k--) {
    if (moves[k].had_old)
      platform_replace_file(moves[k].backup, moves[k].target);
    else
      platform_delete_file(moves[k].target);  // a new file that had no older copy
  }
}

// A list line that could name a file outside the program's folder.
int line_unsafe(const char* line) {
  if (!line[0] || line[0] == '/' || line[0] == '\\' || std::strchr(line, ':')) return 1;
  for (const char* p = line; (p = std::strstr(p, "..")) != nullptr; p++)
    if ((p == line || p[-1] == '/' || p[-1] == '\\') && (p[2] == 0 || p[2] == '/' || p[2] == '\\')) return 1;
  return 0;
}

}  // namespace

int updater_install() {
  // Once installed the status stays READY; a second call must not move the new files again.
  if (updater_status() != UPDATER_READY || updater.installed) return 0;
  // Refused whole before anything moves: a file of the package would take the place of one of the player's.
  if (!updater_check_replacements()) return 0;
  if (!platform_program_path(updater.program_path, sizeof updater.program_path)) updater.program_path[0] = 0;
  char list_path[MAX_PATH];
  std::snprintf(list_path, sizeof list_path, "%s%s", updater.base_path, UPDATE_OLD_LIST);
  FILE* list = platform_open_text_no_link(list_path, 1);
  if (!list) {
    updater_fail("the program's folder can't be written");
    return 0;
  }
  Move* moves = static_cast<Move*>(std::calloc(UPDATER_MAX_FILES, sizeof(Move)));
  int done = 0;
  int failed = moves == nullptr;
  for (int i = 0; !failed && i < updater.staged_count; i++) {
    char source[MAX_PATH];
    Move* move = &moves[i];
    const char* rel = updater.staged[i] + updater.top_folder_length;
    // A link the player made in the program's folder is never written through:
    // the file would land wherever it points.
    if (!install_paths(i, source, move) || updater_name_is_users(rel) || updater_name_is_alias(rel) ||
        !updater_make_folders(move->target)) {
      failed = 1;
      break;
    }
    if (platform_entry_exists(move->target)) {
      // A leftover copy goes first. A new file has no copy: a file that only
      // bears the name its copy would have stays.
      platform_delete_file(move->backup);
      if (!platform_replace_file(move->target, move->backup)) {
        failed = 1;
        break;
      }
      move->had_old = 1;
      std::fprintf(list, "%s\n", rel);
      std::fflush(list);
      // The new file takes the old one's permissions: the program keeps its run bit.
      platform_copy_mode(move->backup, source);
    }
    if (!platform_replace_file(source, move->target)) {
      if (move->had_old) platform_replace_file(move->backup, move->target);
      failed = 1;
      break;
    }
    done = i + 1;
  }
  std::fclose(list);
  if (!failed) {
    std::free(moves);
    updater_clear_staging();
    updater_free_staged();
    updater.installed = 1;
    return 1;
  }
  if (moves) roll_back(moves, done);
  std::free(moves);
  updater_fail("the new files could not be put in place (is the folder read-only?)");
  return 0;
}

int updater_restart(char** argv) {
  if (!updater.installed || !updater.program_path[0] || !argv || !argv[0]) return 0;
  // The same arguments as an argument vector: no shell ever reads them.
  int count = 0;
  while (argv[count]) count++;
  char** args = static_cast<char**>(std::calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
  if (!args) return 0;
  args[0] = updater.program_path;
  for (int k = 1; k < count; k++) args[k] = argv[k];
  int started = platform_start_program(updater.program_path, args);
  std::free(args);
  return started;
}

void updater_cleanup_old(const char* base) {
  char list_path[MAX_PATH];
  std::snprintf(list_path, sizeof list_path, "%s%s", base, UPDATE_OLD_LIST);
  FILE* list = platform_open_file(list_path, "rb");
  if (!list) return;
  static char kept[MAX_KEPT_LINES][256];
  int kept_count = 0;
  char line[MAX_LINE];
  while (std::fgets(line, sizeof line, list)) {
    if (!std::strchr(line, '\n') && !std::feof(list)) {
      // Longer than a line may be: its pieces must not pass for lines of their own.
      int c;
      while ((c = std::fgetc(list)) != EOF && c != '\n') {
      }
      continue;
    }
    line[std::strcspn(line, "\r\n")] = 0;
    if (line_unsafe(line)) continue;
    char old_path[MAX_PATH];
    int n = std::snprintf(old_path, sizeof old_path, "%s%s.old", base, line);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof old_path) continue;
    platform_use_separator(old_path + std::strlen(base));
    if (platform_delete_file(old_path)) continue;
    FILE* still = platform_open_file(old_path, "rb");
    if (!still) continue;  // already gone
    std::fclose(still);
    size_t length = std::strlen(line);
    if (kept_count < MAX_KEPT_LINES && length < sizeof kept[0]) std::memcpy(kept[kept_count++], line, length + 1);
  }
  std::fclose(list);
  if (kept_count == 0) {
    platform_delete_file(list_path);
    return;
  }
  FILE* out = platform_open_text_no_link(list_path, 0);
  if (!out) return;
  for (int k = 0; k < kept_count; k++) std::fprintf(out, "%s\n", kept[k]);
  std::fclose(out);
}
