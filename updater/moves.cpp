// The install's moves and their undoing. Every move only ever lands where
// nothing stands, so what is on the disk tells which moves were made; a move
// cut off inside itself (where the file system has no rename that never
// replaces, a move is a second name made, then the first removed) leaves one
// file under two names, and is told by that.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_copy.h"
#include "platform/folder_sync.h"
#include "platform/path_parts.h"
#include "platform/platform.h"
#include "platform/update_files.h"
#include "updater/install_steps.h"

namespace {

// 1 when the two files hold the same bytes.
int same_contents(const char* a, const char* b) {
  FILE* fa = platform_open_file(a, "rb");
  if (!fa) return 0;
  FILE* fb = platform_open_file(b, "rb");
  if (!fb) {
    std::fclose(fa);
    return 0;
  }
  static char one[65536], other[65536];
  int same = 1;
  for (;;) {
    const size_t na = std::fread(one, 1, sizeof one, fa), nb = std::fread(other, 1, sizeof other, fb);
    if (na != nb || std::memcmp(one, other, na) != 0) {
      same = 0;
      break;
    }
    if (na < sizeof one) {
      same = !std::ferror(fa) && !std::ferror(fb);
      break;
    }
  }
  std::fclose(fa);
  std::fclose(fb);
  return same;
}

// The folders a sync puts on the disk, each once.
struct Folders {
  char (*paths)[UPDATER_MAX_PATH];
  int count;
  int capacity;
  int ok;
};

void sync_once(Folders* folders, const char* folder) {
  for (int k = 0; k < folders->count; k++)
    if (std::strcmp(folders->paths[k], folder) == 0) return;
  if (folders->count < folders->capacity) std::snprintf(folders->paths[folders->count++], UPDATER_MAX_PATH, "%s", folder);
  // A folder the roll-back took away again has no entries left to keep.
  if (platform_entry_exists(folder)) folders->ok = platform_sync_folder(folder) && folders->ok;
}

// Removes the folders the install made along a new file's name, deepest
// first, while they are empty: one that holds anything keeps those above it.
void remove_made_folders(const char* base, size_t top, const UpdaterMove* move, int* step) {
  if (move->made_from < 0) return;
  const char* rel = move->name + top;
  const size_t length = std::strlen(base);
  char path[UPDATER_MAX_PATH];
  for (size_t end = std::strlen(rel); end > static_cast<size_t>(move->made_from); end--) {
    if (rel[end] != '/') continue;
    if (!updater_fits(std::snprintf(path, sizeof path, "%s%.*s", base, static_cast<int>(end), rel), sizeof path)) return;
    platform_use_separator(path + length);
    if (!platform_entry_exists(path)) continue;  // removed already, by a start cut off after it
    if (!platform_is_real_folder(path) || !platform_remove_folder(path)) return;
    install_step_done(step);
  }
}

// Undoes one move as the disk shows it; 1 when all of it is as before the
// install, else 0 with errno the failed call's.
int undo_move(const char* base, size_t top, const UpdaterMove* move, int* step) {
  MovePaths paths;
  if (!move_paths(base, top, move, &paths)) return 1;
  const int replaced = move->stored[0] != 0;
  if (move->left) {
    // The program's own file, left to the finishing program: while its move
    // is not made the file is the old one, and a copy of it made for the
    // move is all there is to take away. It is never moved back over the
    // program, which may be the very one running this.
    if (move_state(&paths, move) == MOVE_NOT_MADE) {
      char copy[UPDATER_MAX_PATH + 8];
      std::snprintf(copy, sizeof copy, "%s.copy", paths.source);
      if (platform_entry_exists(copy) && !platform_delete_file(copy)) return 0;
      if (platform_entry_exists(paths.backup)) {
        if (!platform_delete_file(paths.backup)) return 0;
        install_step_done(step);
      }
      return 1;
    }
  } else {
    // A move cut off between its second name and the removal of its first.
    // The second name goes (the old file's own name always holds it: a
    // replaced file first gets its copy's name as a second one).
    if (platform_entry_exists(paths.source) && platform_same_entry(paths.source, paths.target)) {
      if (!platform_delete_file(paths.target)) return 0;
      install_step_done(step);
    }
    if (replaced && platform_same_entry(paths.backup, paths.stored)) {
      if (!platform_delete_file(paths.backup)) return 0;
      install_step_done(step);
    }
  }
  // The new file went in. It is not moved back: the staging may be gone, and is cleared after.
  if (move_state(&paths, move) == MOVE_MADE) {
    if (replaced && std::strcmp(paths.target, paths.stored) == 0) {
      // The old file back over the new one in one step: the name never stands empty.
      if (!platform_replace_file(paths.backup, paths.stored)) return 0;
      install_step_done(step);
      return 1;
    }
    if (!platform_delete_file(paths.target)) return 0;
    install_step_done(step);
  }
  if (replaced && platform_entry_exists(paths.backup) && !platform_entry_exists(paths.stored)) {
    if (!platform_move_new(paths.backup, paths.stored)) return 0;
    install_step_done(step);
  }
  remove_made_folders(base, top, move, step);
  return 1;
}

}  // namespace

void move_folder_of(const char* path, char* out, size_t size) {
  std::snprintf(out, size, "%.*s", static_cast<int>(platform_folder_length(path, std::strlen(path))), path);
}

int move_paths(const char* base, size_t top, const UpdaterMove* move, MovePaths* paths) {
  const char* rel = move->name + top;
  if (!updater_fits(std::snprintf(paths->source, sizeof paths->source, "%s%s%s", base, UPDATE_STAGING, move->name),
                    sizeof paths->source) ||
      !updater_fits(std::snprintf(paths->target, sizeof paths->target, "%s%s", base, rel), sizeof paths->target) ||
      !updater_fits(std::snprintf(paths->stored, sizeof paths->stored, "%s%s", base, move->stored[0] ? move->stored : rel),
                    sizeof paths->stored) ||
      !updater_fits(std::snprintf(paths->backup, sizeof paths->backup, "%s%s.old", base, rel), sizeof paths->backup))
    return 0;
  size_t length = std::strlen(base);
  for (char* path : {paths->source, paths->target, paths->stored, paths->backup}) platform_use_separator(path + length);
  return 1;
}

MoveState move_state(const MovePaths* paths, const UpdaterMove* move) {
  if (move->left) {
    // The program's own file is made over in one step once its copy is
    // whole: it is the new program when it is no longer its copy. Its staged
    // file tells nothing here: a lost staging leaves the old program as the
    // made move leaves the new one, without it.
    return platform_entry_exists(paths->stored) && platform_entry_exists(paths->backup) &&
                   !platform_same_entry(paths->backup, paths->stored) && !same_contents(paths->backup, paths->stored)
               ? MOVE_MADE
               : MOVE_NOT_MADE;
  }
  // The staged file is gone (a move lands only where nothing stands) and,
  // where a file was replaced, the old one is kept as its copy.
  return !platform_entry_exists(paths->source) && platform_entry_exists(paths->target) &&
                 (!move->stored[0] || platform_entry_exists(paths->backup))
             ? MOVE_MADE
             : MOVE_NOT_MADE;
}

int move_replace_own_file(const MovePaths* paths, int* step) {
#ifndef _WIN32
  // Where the file system makes second names, the old file first gets its
  // copy's name as a second one, then the new file is renamed over it: the
  // name holds a whole file, old or new, at every instant (the program itself
  // among them). Only under the name the package gives it: a rename over
  // another spelling would keep that spelling.
  if (std::strcmp(paths->stored, paths->target) == 0) {
    const int linked = platform_link_new(paths->stored, paths->backup);
    if (linked == 0) return 0;
    if (linked > 0) {
      install_step_done(step);
      if (!platform_replace_file(paths->source, paths->target)) return 0;
      install_step_done(step);
      return 1;
    }
  }
#endif
  // Elsewhere the old file is moved aside first.
  if (!platform_move_new(paths->stored, paths->backup)) return 0;
  install_step_done(step);
  if (!platform_move_new(paths->source, paths->target)) return 0;
  install_step_done(step);
  return 1;
}

int move_finish_program(const MovePaths* paths, int* step) {
  // The copy is made whole under another name, in the staging, and then
  // given its name: a copy cut off halfway would pass for the new program.
  // A copy, not a second name: a program running from the old file could
  // never take a second name of itself away again, were the move undone.
  if (!platform_entry_exists(paths->backup)) {
    char copy[UPDATER_MAX_PATH + 8];
    std::snprintf(copy, sizeof copy, "%s.copy", paths->source);
    platform_delete_file(copy);  // one an earlier cut left
    if (!platform_copy_new_file(paths->stored, copy)) return 0;
    install_step_done(step);
    if (!platform_move_new(copy, paths->backup)) return 0;
    install_step_done(step);
  }
  if (!platform_replace_file(paths->source, paths->stored)) return 0;
  install_step_done(step);
  return 1;
}

int move_roll_back(const char* base, size_t top, const UpdaterMove* moves, int count, int* step, int* reason) {
  int whole = 1;
  for (int k = count - 1; k >= 0; k--) {
    if (undo_move(base, top, &moves[k], step)) continue;
    if (whole) *reason = errno;
    whole = 0;
  }
  return whole;
}

int move_sync_folders(const char* base, size_t top, const UpdaterMove* moves, int count) {
  // A journal that says the files moved must not reach the disk before their
  // new names do, nor a folder the install made before the entry that names it.
  int capacity = 0;
  for (int k = 0; k < count; k++) {
    capacity += 2;
    for (const char* p = moves[k].name + top; *p; p++) capacity += *p == '/';
  }
  Folders folders{static_cast<char(*)[UPDATER_MAX_PATH]>(std::calloc(capacity > 0 ? capacity : 1, UPDATER_MAX_PATH)), 0,
                  capacity, 1};
  if (!folders.paths) {
    errno = ENOMEM;
    return 0;
  }
  const size_t length = std::strlen(base);
  for (int k = 0; k < count; k++) {
    MovePaths paths;
    if (!move_paths(base, top, &moves[k], &paths)) continue;
    char folder[UPDATER_MAX_PATH];
    move_folder_of(paths.source, folder, sizeof folder);
    sync_once(&folders, folder);
    move_folder_of(paths.target, folder, sizeof folder);
    sync_once(&folders, folder);
    if (moves[k].made_from < 0) continue;
    // Each folder the install made is an entry of the one above it.
    const char* rel = moves[k].name + top;
    for (size_t end = static_cast<size_t>(moves[k].made_from); rel[end]; end++) {
      if (end > static_cast<size_t>(moves[k].made_from) && rel[end] != '/') continue;
      std::snprintf(folder, sizeof folder, "%s%.*s", base, static_cast<int>(end), rel);
      platform_use_separator(folder + length);
      sync_once(&folders, folder);
    }
  }
  const int ok = folders.ok;
  std::free(folders.paths);
  return ok;
}

int move_first_missing_folder(const char* base, const char* rel) {
  const size_t length = std::strlen(base);
  char path[UPDATER_MAX_PATH];
  for (const char* slash = rel; (slash = std::strchr(slash, '/')) != nullptr; slash++) {
    if (!updater_fits(std::snprintf(path, sizeof path, "%s%.*s", base, static_cast<int>(slash - rel), rel), sizeof path))
      return -1;
    platform_use_separator(path + length);
    if (platform_entry_exists(path)) continue;
    const char* part = slash;
    while (part > rel && part[-1] != '/') part--;
    return static_cast<int>(part - rel);
  }
  return -1;
}
