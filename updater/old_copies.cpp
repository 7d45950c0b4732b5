// The list of old copies, update_old.txt: the names of the files an install
// replaced, whose ".old" copies the next start deletes. It is always written
// whole, as the journal is: a list cut off halfway would forget a copy, and a
// forgotten copy reads as the player's file to every later update.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/folder_sync.h"
#include "platform/platform.h"
#include "platform/update_files.h"
#include "platform/write_access.h"
#include "updater/install_steps.h"

namespace {

// A name too long for a list, or past the most a list holds, is dropped (no_memory tells a name lost otherwise).
void add(UpdaterNameList* lines, const char* name) {
  if (!updater_name_list_has(lines, name)) updater_name_list_add(lines, name);
}

// A line that is not whole, or could name a file outside the folder, names no copy: it is dropped.
void take(const char* line, UpdaterListLine kind, void* user) {
  if (kind == UPDATER_LINE_WHOLE && !journal_name_unsafe(line)) add(static_cast<UpdaterNameList*>(user), line);
}

// Writes the list whole (or deletes it when no line is left); 1/0 with errno the cause.
int write_whole(const char* base, const UpdaterNameList* lines, int* step) {
  char path[UPDATER_MAX_PATH], temp[UPDATER_MAX_PATH + 8];
  if (!install_folder_file(base, UPDATE_OLD_LIST, path, sizeof path)) {
    errno = ENAMETOOLONG;
    return 0;
  }
  // A list that is a link or a folder is the player's doing: it is neither written through nor replaced.
  if (platform_entry_exists(path)) {
    FILE* standing = platform_open_text_no_link(path, 1);
    if (!standing) return 0;
    std::fclose(standing);
  }
  if (lines->count == 0) {
    if (!platform_entry_exists(path)) return 1;
    if (!platform_delete_file(path)) return 0;
    install_step_done(step);
    return platform_sync_folder(base);
  }
  std::snprintf(temp, sizeof temp, "%s.tmp", path);
  FILE* file = platform_open_text_no_link(temp, 0);
  if (!file) return 0;
  int ok = 1;
  for (int k = 0; ok && k < lines->count; k++) ok = std::fprintf(file, "%s\n", lines->names[k]) > 0;
  ok = ok && platform_sync_file(file);
  int reason = ok ? 0 : platform_write_error(temp);
  if (std::fclose(file) != 0 && ok) {
    reason = platform_write_error(temp);
    ok = 0;
  }
  if (ok) install_step_done(step);
  if (ok && !platform_replace_file(temp, path)) {
    reason = errno;
    ok = 0;
  }
  if (ok) install_step_done(step);
  if (!ok) {
    platform_delete_file(temp);
    errno = reason;
    return 0;
  }
  return platform_sync_folder(base);
}

// Reads the list as it stands into lines; 0 (errno set) when it stands and cannot be read.
int read_lines(const char* base, UpdaterNameList* lines) {
  char path[UPDATER_MAX_PATH];
  if (!install_folder_file(base, UPDATE_OLD_LIST, path, sizeof path)) {
    errno = ENAMETOOLONG;
    return 0;
  }
  if (updater_read_list(path, take, lines) >= 0) {
    if (!lines->no_memory) return 1;
    errno = ENOMEM;
    return 0;
  }
  if (errno == 0) errno = EIO;
  return 0;
}

}  // namespace

int old_copies_add(const char* base, size_t top, const UpdaterMove* moves, int count) {
  UpdaterNameList lines{};
  int step = 0;
  int ok = read_lines(base, &lines);
  for (int k = 0; ok && k < count; k++)
    if (moves[k].stored[0]) add(&lines, moves[k].name + top);
  if (ok && lines.no_memory) {
    errno = ENOMEM;
    ok = 0;
  }
  ok = ok && write_whole(base, &lines, &step);
  const int reason = errno;
  updater_name_list_free(&lines);
  errno = reason;
  return ok;
}

int old_copies_delete(const char* base) {
  UpdaterNameList lines{}, kept{};
  int step = 0;
  int ok = read_lines(base, &lines);
  int unfinished = 0;
  for (int k = 0; ok && k < lines.count; k++) {
    const char* line = lines.names[k];
    char old_path[UPDATER_MAX_PATH];
    if (!updater_fits(std::snprintf(old_path, sizeof old_path, "%s%s.old", base, line), sizeof old_path)) continue;
    platform_use_separator(old_path + std::strlen(base));
    if (platform_delete_file(old_path)) {
      install_step_done(&step);
      continue;
    }
    const int reason = errno;
    FILE* still = platform_open_file(old_path, "rb");
    if (!still) continue;  // already gone
    std::fclose(still);
    add(&kept, line);
    // A copy still in use (a program that still runs, on Windows) goes at a
    // later start; one in a folder that cannot be written never goes: the player is told.
    char folder[UPDATER_MAX_PATH];
    move_folder_of(old_path, folder, sizeof folder);
    if (!unfinished && platform_folder_writable(folder) == PLATFORM_READ_ONLY) {
      char what[sizeof updater.unfinished];
      std::snprintf(what, sizeof what, "the old copy %.100s.old of an earlier update cannot be deleted", line);
      install_leave_unfinished_because(what, reason == EACCES || reason == EPERM || reason == EROFS ? reason : EACCES,
                                       "folder cannot be written");
      unfinished = 1;
    }
  }
  // A copy kept that the list could not take is not written out of it.
  if (ok && !kept.no_memory && (kept.count == 0 || kept.count != lines.count) && !write_whole(base, &kept, &step)) {
    if (!unfinished)
      install_leave_unfinished_because("the list of old copies update_old.txt could not be written", errno,
                                       "update_old.txt not written");
    unfinished = 1;
  }
  updater_name_list_free(&lines);
  updater_name_list_free(&kept);
  return !unfinished;
}
