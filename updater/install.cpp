// Putting the staged files in place, starting the new program, and deleting
// the old copies at the next start. A running program's file can be moved
// aside but (on some systems) not deleted or overwritten, hence the ".old"
// copies and their list.
//
// An install may be cut off at any moment (a kill, a power cut, a crash of
// the system), so it keeps a journal on the disk: the moves it is about to
// make, written whole before the first of them, and marked done once the
// last is made. Every move only ever lands where nothing stands, so what is
// on the disk tells which moves were made: the next start undoes an install
// whose journal is not marked done and finishes one that is, before any old
// copy is deleted. A move cut off inside itself (where the file system has no
// rename that never replaces, a move is a second name made, then the first
// removed) leaves one file under two names, and is told by that.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_copy.h"
#include "platform/file_info.h"
#include "platform/folder_sync.h"
#include "platform/path_parts.h"
#include "platform/platform.h"
#include "platform/update_files.h"
#include "platform/write_access.h"
#include "updater/updater.h"

void (*updater_step_hook)(int step) = nullptr;

namespace {

constexpr int MAX_KEPT_LINES = 256;
constexpr const char* JOURNAL_HEADER = "vostrelan install journal";
constexpr const char* JOURNAL_DONE = "done";
// Every move made but those left to the finishing program (left lines): the
// install stands, and whichever program starts next has it finished.
constexpr const char* JOURNAL_FINISHING = "finishing";
// The journal's last line: none, JOURNAL_DONE, JOURNAL_FINISHING.
enum JournalMark { MARK_NONE, MARK_DONE, MARK_FINISHING };

void step_done(int* step) {
  ++*step;
  if (updater_step_hook) updater_step_hook(*step);
}

// The paths of one move, in the system's own separators below the program's folder.
struct MovePaths {
  char source[UPDATER_MAX_PATH];    // the staged file
  char target[UPDATER_MAX_PATH];    // where it goes, as the package names it
  char existing[UPDATER_MAX_PATH];  // the program's file standing there, as the system names it
  char backup[UPDATER_MAX_PATH];    // where that file is kept until the next start
};

// 0 when a path does not fit.
int move_paths(const char* base, size_t top, const UpdaterMove* move, MovePaths* paths) {
  const char* rel = move->name + top;
  if (!updater_fits(std::snprintf(paths->source, sizeof paths->source, "%s%s%s", base, UPDATE_STAGING, move->name),
            sizeof paths->source) ||
      !updater_fits(std::snprintf(paths->target, sizeof paths->target, "%s%s", base, rel), sizeof paths->target) ||
      !updater_fits(std::snprintf(paths->existing, sizeof paths->existing, "%s%s", base, move->stored[0] ? move->stored : rel),
            sizeof paths->existing) ||
      !updater_fits(std::snprintf(paths->backup, sizeof paths->backup, "%s%s.old", base, rel), sizeof paths->backup))
    return 0;
  size_t length = std::strlen(base);
  for (char* path : {paths->source, paths->target, paths->existing, paths->backup}) platform_use_separator(path + length);
  return 1;
}

// 1 when the two paths lie in one folder.
int in_one_folder(const char* a, const char* b) {
  const size_t length = platform_folder_length(a, std::strlen(a));
  return platform_folder_length(b, std::strlen(b)) == length && std::strncmp(a, b, length) == 0;
}

// Puts on the disk, each once, the folders that the moves changed (a backup
// lies beside its target): a journal that says the files moved must not
// reach the disk before their new names do. 1/0.
int sync_moved_folders(const char* base, size_t top, const UpdaterMove* moves, int count) {
  int ok = 1;
  for (int k = 0; k < count; k++) {
    MovePaths paths;
    if (!move_paths(base, top, &moves[k], &paths)) continue;
    const char* const changed[2] = {paths.source, paths.target};
    for (int c = 0; c < 2; c++) {
      int seen = c == 1 && in_one_folder(paths.source, paths.target);
      for (int j = 0; j < k && !seen; j++) {
        MovePaths earlier;
        seen = move_paths(base, top, &moves[j], &earlier) &&
               (in_one_folder(earlier.source, changed[c]) || in_one_folder(earlier.target, changed[c]));
      }
      if (seen) continue;
      // A folder the roll-back took away again has no entries left to keep.
      char folder[UPDATER_MAX_PATH];
      const size_t length = platform_folder_length(changed[c], std::strlen(changed[c]));
      std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(length), changed[c]);
      if (platform_entry_exists(folder)) ok = platform_sync_folder(folder) && ok;
    }
  }
  return ok;
}

// The short cause of a write or a move in the program's folder that failed,
// reason the system's answer; "" when it tells none the player can act on. A
// refusal names the folder only when the folder itself refuses a write: a
// file in use, or a folder where a file was to be written, is refused alike.
const char* cause_of(int reason) {
  switch (reason) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return "disk full";
    case EACCES:
    case EPERM:
    case EROFS:
      return platform_folder_writable(updater.base_path) == PLATFORM_READ_ONLY ? "folder cannot be written" : "";
    default:
      return "";
  }
}

// Where the folders along a new file's name that do not stand yet begin (the
// install makes them); -1 when every one stands.
int first_missing_folder(const char* base, const char* rel) {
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
    step_done(step);
  }
}

// Undoes one move as the disk shows it; 1 when all of it is as before the
// install, else 0 with errno the failed call's.
int undo_move(const char* base, size_t top, const UpdaterMove* move, int* step) {
  MovePaths paths;
  if (!move_paths(base, top, move, &paths)) return 1;
  const int replaced = move->stored[0] != 0;
  // A move cut off between its second name and the removal of its first: the
  // staged file is also the target, or the old file also its copy. The
  // second name goes (the old file's own name always holds it: a replaced
  // file first gets its copy's name as a second one).
  if (platform_entry_exists(paths.source) && platform_same_entry(paths.source, paths.target)) {
    if (!platform_delete_file(paths.target)) return 0;
    step_done(step);
  }
  if (replaced && platform_same_entry(paths.backup, paths.existing)) {
    if (!platform_delete_file(paths.backup)) return 0;
    step_done(step);
  }
  // The new file went in: its staged file is gone (a move lands only where
  // nothing stands) and, where a file was replaced, the old one is kept as its
  // copy. It is not moved back: the staging may be gone, and is cleared after.
  if (!platform_entry_exists(paths.source) && platform_entry_exists(paths.target) &&
      (!replaced || platform_entry_exists(paths.backup))) {
    if (replaced && std::strcmp(paths.target, paths.existing) == 0) {
      // The old file back over the new one in one step: the name never stands empty.
      if (!platform_replace_file(paths.backup, paths.existing)) return 0;
      step_done(step);
      return 1;
    }
    if (!platform_delete_file(paths.target)) return 0;
    step_done(step);
  }
  if (replaced && platform_entry_exists(paths.backup) && !platform_entry_exists(paths.existing)) {
    if (!platform_move_new(paths.backup, paths.existing)) return 0;
    step_done(step);
  }
  remove_made_folders(base, top, move, step);
  return 1;
}

// Undoes the moves that were made, last first; 1 when all is as before the
// install, else 0 with *reason the first failure's errno.
int roll_back(const char* base, size_t top, const UpdaterMove* moves, int count, int* step, int* reason) {
  int whole = 1;
  for (int k = count - 1; k >= 0; k--) {
    if (undo_move(base, top, &moves[k], step)) continue;
    if (whole) *reason = errno;
    whole = 0;
  }
  return whole;
}

// Puts a staged file in place of the program's own file it replaces, the old
// one kept as its copy; 1/0. Where the file system makes second names, the old
// file first gets its copy's name as a second one, then the new file is
// renamed over it: the name holds a whole file, old or new, at every instant
// (the program itself among them). Elsewhere the old file is moved aside first.
int replace_own_file(const MovePaths* paths, int* step) {
#ifndef _WIN32
  // Only under the name the package gives it: a rename over another spelling would keep that spelling.
  if (std::strcmp(paths->existing, paths->target) == 0) {
    const int linked = platform_link_new(paths->existing, paths->backup);
    if (linked == 0) return 0;
    if (linked > 0) {
      step_done(step);
      if (!platform_replace_file(paths->source, paths->target)) return 0;
      step_done(step);
      return 1;
    }
  }
#endif
  if (!platform_move_new(paths->existing, paths->backup)) return 0;
  step_done(step);
  if (!platform_move_new(paths->source, paths->target)) return 0;
  step_done(step);
  return 1;
}

// Writes the journal whole (a temporary file on the disk, then renamed over
// the journal); 1 when it is on the disk.
int write_journal(const char* base, size_t top, const UpdaterMove* moves, int count, JournalMark mark, int* step) {
  char path[UPDATER_MAX_PATH], temp[UPDATER_MAX_PATH + 8];
  if (!updater_fits(std::snprintf(path, sizeof path, "%s%s", base, UPDATE_JOURNAL), sizeof path)) return 0;
  std::snprintf(temp, sizeof temp, "%s.tmp", path);
  FILE* file = platform_open_text_no_link(temp, 0);
  if (!file) return 0;
  int ok = std::fprintf(file, "%s\ntop %zu\n", JOURNAL_HEADER, top) > 0;
  for (int k = 0; ok && k < count; k++)
    ok = (moves[k].left            ? std::fprintf(file, "left\t%s\t%s\n", moves[k].name, moves[k].stored)
          : moves[k].stored[0]     ? std::fprintf(file, "old\t%s\t%s\n", moves[k].name, moves[k].stored)
          : moves[k].made_from < 0 ? std::fprintf(file, "new\t%s\n", moves[k].name)
                                   : std::fprintf(file, "new\t%s\t%d\n", moves[k].name, moves[k].made_from)) > 0;
  if (ok && mark != MARK_NONE) ok = std::fprintf(file, "%s\n", mark == MARK_DONE ? JOURNAL_DONE : JOURNAL_FINISHING) > 0;
  ok = ok && platform_sync_file(file);
  ok = std::fclose(file) == 0 && ok;
  if (ok) step_done(step);
  ok = ok && platform_replace_file(temp, path);
  if (!ok) platform_delete_file(temp);
  // What the journal says holds only once its name is on the disk.
  return ok && platform_sync_folder(base);
}

int line_unsafe(const char* line);

// A journal as read back.
struct Journal {
  UpdaterMove* moves;
  int count;
  size_t top;
  int lines;
  int done;
  int finishing;  // the moves left to the finishing program are still to make
  int damaged;
};

void take_journal_line(const char* line, UpdaterListLine kind, void* user) {
  Journal* journal = static_cast<Journal*>(user);
  const int first = journal->lines++ == 0;
  if (journal->damaged) return;
  // Nothing may follow the mark: a journal is written whole each time.
  if (kind != UPDATER_LINE_WHOLE || journal->done || journal->finishing) {
    journal->damaged = 1;
  } else if (first) {
    journal->damaged = std::strcmp(line, JOURNAL_HEADER) != 0;
  } else if (std::strncmp(line, "top ", 4) == 0 && journal->count == 0) {
    char* end = nullptr;
    unsigned long top = std::strtoul(line + 4, &end, 10);
    journal->top = top;
    journal->damaged = *end != 0 || top > UPDATER_MAX_NAME;
  } else if (std::strcmp(line, JOURNAL_DONE) == 0) {
    journal->done = 1;
  } else if (std::strcmp(line, JOURNAL_FINISHING) == 0) {
    journal->finishing = 1;
  } else if (journal->count >= UPDATER_MAX_FILES) {
    journal->damaged = 1;
  } else {
    // "new<TAB>name", "new<TAB>name<TAB>made_from", "old<TAB>name<TAB>stored"
    // or "left<TAB>name<TAB>stored" (a replaced file the finishing program
    // moves); a name holds no tab (no control character is staged).
    UpdaterMove* move = &journal->moves[journal->count++];
    move->left = std::strncmp(line, "left\t", 5) == 0;
    const int replaced = move->left || std::strncmp(line, "old\t", 4) == 0;
    if (!replaced && std::strncmp(line, "new\t", 4) != 0) {
      journal->damaged = 1;
      return;
    }
    const char* name = line + 4 + move->left;
    size_t n = std::strcspn(name, "\t");
    const char* rest = name[n] ? name + n + 1 : "";
    const char* stored = replaced ? rest : "";
    move->made_from = -1;
    if (!replaced && rest[0]) {
      char* end = nullptr;
      const unsigned long from = std::strtoul(rest, &end, 10);
      if (rest[0] < '0' || rest[0] > '9' || *end || from > UPDATER_MAX_NAME) {
        journal->damaged = 1;
        return;
      }
      move->made_from = static_cast<int>(from);
    }
    if (n == 0 || n > UPDATER_MAX_NAME || (replaced && !stored[0]) || (!replaced && name[n] && move->made_from < 0) ||
        std::strlen(stored) >= sizeof move->stored || std::strchr(stored, '\t')) {
      journal->damaged = 1;
      return;
    }
    std::memcpy(move->name, name, n);
    move->name[n] = 0;
    std::snprintf(move->stored, sizeof move->stored, "%s", stored);
    // A journal names only places below the program's folder, each past the top folder it gives.
    journal->damaged = line_unsafe(move->name) || (replaced && line_unsafe(move->stored)) ||
                       std::strlen(move->name) <= journal->top;
    // Made folders begin at a part of the name, and a folder follows.
    const char* rel = move->name + (journal->damaged ? 0 : journal->top);
    const int from = move->made_from;
    if (!journal->damaged && from >= 0)
      journal->damaged = static_cast<size_t>(from) >= std::strlen(rel) || (from > 0 && rel[from - 1] != '/') ||
                         !std::strchr(rel + from, '/');
  }
}

// Appends the names of the replaced files to update_old.txt, on the disk; 1/0.
int list_old_copies(FILE* list, size_t top, const UpdaterMove* moves, int count) {
  int ok = 1;
  for (int k = 0; k < count; k++)
    if (moves[k].stored[0]) ok = std::fprintf(list, "%s\n", moves[k].name + top) > 0 && ok;
  return platform_sync_file(list) && ok;
}

// The staging of the journal's moves, cleared as the install clears it.
void clear_staging_of(const Journal* journal) {
  updater_free_staged();
  for (int k = 0; k < journal->count; k++) {
    char* name = strdup(journal->moves[k].name);
    if (name) updater.staged[updater.staged_count++] = name;
  }
  updater.top_folder_length = journal->top;
  updater_clear_staging();
  updater_free_staged();
}

// Says what an earlier update left that could not be set right: message for
// stderr and the menu, reason the bar's short cause.
void leave_unfinished(const char* message, const char* reason) {
  std::snprintf(updater.unfinished, sizeof updater.unfinished, "%s", message);
  std::snprintf(updater.unfinished_reason, sizeof updater.unfinished_reason, "%s", reason);
}

// The same for a write or a move that failed with errno reason: what failed,
// and the cause the system gave, else fallback as the bar's cause.
void leave_unfinished_because(const char* what, int reason, const char* fallback) {
  char message[sizeof updater.unfinished];
  const char* cause = cause_of(reason);
  std::snprintf(message, sizeof message, "%.110s: %.40s", what, std::strerror(reason));
  leave_unfinished(message, cause[0] ? cause : fallback);
}

// Starts the finishing program (the staged copy of the program that runs)
// with this run's arguments, to make the moves this process cannot: -1, the
// journal stays for it, and updater.handed_over ends this run at once.
int hand_over(const char* base, const Journal* journal) {
  if (updater_hand_over_refused) {
    leave_unfinished("an earlier update could not be finished: a file it replaces is in use (another copy running?)",
                     "files in use");
    return -1;
  }
  for (int k = 0; k < journal->count; k++) {
    MovePaths paths;
    if (!journal->moves[k].left || !move_paths(base, journal->top, &journal->moves[k], &paths) ||
        updater_leaves_to_finisher(journal->moves[k].name + journal->top) != UPDATER_HELD_PROGRAM)
      continue;
    int count = 0;
    while (updater_arguments && updater_arguments[count]) count++;
    char** args = static_cast<char**>(std::calloc(static_cast<size_t>(count) + 3, sizeof(char*)));
    if (!args) break;
    args[0] = paths.source;
    args[1] = const_cast<char*>(UPDATER_FINISH_OPTION);
    for (int a = 1; a < count; a++) args[a + 1] = updater_arguments[a];
    const int started = platform_start_program(paths.source, args);
    std::free(args);
    if (started) {
      updater.handed_over = 1;
      return -1;
    }
    leave_unfinished_because("the new program of an earlier update could not be started to finish it", errno,
                             "new program not started");
    return -1;
  }
  leave_unfinished("an earlier update waits for a new program that is not this one's", "new program not found");
  return -1;
}

// 1 when a move left to the finishing program was made: a new file in place
// (a library's staged file stays), the old one under its copy's name only.
int left_move_made(const MovePaths* paths) {
  return platform_entry_exists(paths->existing) && platform_entry_exists(paths->backup) &&
         !platform_same_entry(paths->backup, paths->existing);
}

// Puts a library left to the finishing program in place in one step, its
// staged file kept: the finishing program has it loaded (started again after
// a cut, it loads it from beside itself again), and a file loaded under any
// of its names cannot be deleted, so what goes in is a copy of it, made in
// the staging (removed with it) and renamed over the old file.
int put_library(const MovePaths* paths, int* step) {
  char copy[UPDATER_MAX_PATH + 8];
  std::snprintf(copy, sizeof copy, "%s.copy", paths->source);
  platform_delete_file(copy);  // one an earlier cut left
  if (!platform_copy_new_file(paths->source, copy)) return 0;
  step_done(step);
  // Where no second names are made the old file was moved aside: its name is free.
  return platform_entry_exists(paths->existing) ? platform_replace_file(copy, paths->existing)
                                                : platform_move_new(copy, paths->existing);
}

// Makes the moves left to the finishing program that are still to make, the
// libraries before the program (an older program starts with a newer library,
// not always the other way), each in one step: the old file gets its copy's
// name as a second one, then the new file is renamed over it (the program's
// staged file itself, which runs, last). Then the journal
// is marked done. 1 when all are made; 0 when staged files of those still to
// make are gone (the install is to be undone); -1 when the journal stays: handed
// to the finishing program (a process that holds the files), or a failure
// (updater.unfinished says which).
int finish_left_moves(const char* base, Journal* journal, int* step) {
  int lost = 0, pending = 0;
  for (int k = 0; k < journal->count; k++) {
    MovePaths paths;
    if (!journal->moves[k].left || !move_paths(base, journal->top, &journal->moves[k], &paths)) continue;
    if (left_move_made(&paths)) continue;
    if (platform_entry_exists(paths.source))
      pending++;
    else
      lost++;
  }
  // Without the new files there is nothing to finish with: the install is
  // undone, as far as the old files can be put back (a library this very
  // process holds cannot, on Windows: that is said, and the journal stays).
  if (lost > 0) {
    // A library put in place kept its staged file, which would pass for one never moved: it goes.
    for (int k = 0; k < journal->count; k++) {
      MovePaths paths;
      if (journal->moves[k].left && move_paths(base, journal->top, &journal->moves[k], &paths) &&
          left_move_made(&paths) && platform_entry_exists(paths.source))
        platform_delete_file(paths.source);
    }
    return 0;
  }
  if (pending > 0 && !updater_may_finish_here()) return hand_over(base, journal);
  for (int pass = 0; pass < 2; pass++) {
    for (int k = 0; k < journal->count; k++) {
      MovePaths paths;
      if (!journal->moves[k].left || !move_paths(base, journal->top, &journal->moves[k], &paths) ||
          left_move_made(&paths))
        continue;
      // The program that runs (the finishing one, renamed into place) last.
      const int program_move = updater_leaves_to_finisher(journal->moves[k].name + journal->top) == UPDATER_HELD_PROGRAM;
      if (program_move != (pass == 1)) continue;
      int linked = 1;
      if (!platform_entry_exists(paths.backup)) {
        linked = platform_link_new(paths.existing, paths.backup);
        // Where the file system makes no second names the old file is moved aside: one rename without it.
        if (linked < 0) linked = platform_move_new(paths.existing, paths.backup);
        if (!linked) {
          leave_unfinished_because("a file of an earlier update could not be kept as its old copy", errno,
                                   "files not moved");
          return -1;
        }
        step_done(step);
      }
      const int aside = !platform_entry_exists(paths.existing);
      const int put = !program_move ? put_library(&paths, step)
                      : aside       ? platform_move_new(paths.source, paths.existing)
                                    : platform_replace_file(paths.source, paths.existing);
      if (!put) {
        leave_unfinished_because("a file of an earlier update could not be put in place", errno, "files not moved");
        return -1;
      }
      step_done(step);
    }
  }
  if (!sync_moved_folders(base, journal->top, journal->moves, journal->count) ||
      !write_journal(base, journal->top, journal->moves, journal->count, MARK_DONE, step)) {
    leave_unfinished_because("the journal of an earlier update could not be marked done", errno, "journal not written");
    return -1;
  }
  step_done(step);
  return 1;
}

// Finishes or undoes an install cut off, as its journal says; 1 when none is
// left to act on, 0 when the journal stays (it cannot be read, or a move back
// failed: updater.unfinished says which).
int settle_journal(const char* base) {
  char path[UPDATER_MAX_PATH];
  if (!updater_fits(std::snprintf(path, sizeof path, "%s%s", base, UPDATE_JOURNAL), sizeof path)) return 0;
  Journal journal{};
  journal.moves = static_cast<UpdaterMove*>(std::calloc(UPDATER_MAX_FILES, sizeof(UpdaterMove)));
  if (!journal.moves) {
    leave_unfinished("the journal of an earlier update could not be read: no memory", "no memory");
    return 0;
  }
  int read = updater_read_list(path, take_journal_line, &journal);
  int settled = read == 0;
  int step = 0;
  if (read < 0 || (read > 0 && (journal.damaged || journal.lines == 0))) {
    leave_unfinished("the journal of an earlier update (update_journal.txt) cannot be read or is damaged",
                     "journal damaged");
  } else if (read > 0) {
    int finished = 1;
    if (journal.finishing) {
      finished = finish_left_moves(base, &journal, &step);
      // All made: the install is done. None made and their staged files gone: it is undone.
      journal.done = finished > 0;
      journal.finishing = 0;
    }
    if (finished < 0) {
      settled = 0;
    } else if (journal.done) {
      // Every move was made: only the list of old copies may be missing lines
      // (listed twice does no harm). The line end first, after a line the disk
      // had no room to end.
      char list_path[UPDATER_MAX_PATH];
      std::snprintf(list_path, sizeof list_path, "%s%s", base, UPDATE_OLD_LIST);
      FILE* list = platform_open_text_no_link(list_path, 1);
      int reason = errno;
      settled = list && std::fputs("\n", list) >= 0 && list_old_copies(list, journal.top, journal.moves, journal.count);
      if (list && !settled) reason = platform_write_error(list_path);
      if (list && std::fclose(list) != 0 && settled) {
        reason = platform_write_error(list_path);
        settled = 0;
      }
      if (settled) {
        step_done(&step);
      } else {
        leave_unfinished_because("the old copies of an earlier update could not be listed in update_old.txt", reason,
                                 "update_old.txt not written");
      }
    } else {
      int reason = 0;
      settled = roll_back(base, journal.top, journal.moves, journal.count, &step, &reason);
      if (settled && !sync_moved_folders(base, journal.top, journal.moves, journal.count)) {
        reason = errno;
        settled = 0;
      }
      if (!settled)
        leave_unfinished_because("an earlier update cut off could not be undone", reason, "files not moved back");
    }
    if (settled) {
      clear_staging_of(&journal);
      step_done(&step);
      settled = platform_delete_file(path);
      if (!settled)
        leave_unfinished_because("the journal of an earlier update (update_journal.txt) could not be deleted", errno,
                                 "journal not deleted");
    }
  }
  std::free(journal.moves);
  return settled;
}

// A list line that could name a file outside the program's folder.
int line_unsafe(const char* line) {
  if (!line[0] || line[0] == '/' || line[0] == '\\' || std::strchr(line, ':')) return 1;
  for (const char* p = line; (p = std::strstr(p, "..")) != nullptr; p++)
    if ((p == line || p[-1] == '/' || p[-1] == '\\') && (p[2] == 0 || p[2] == '/' || p[2] == '\\')) return 1;
  return 0;
}

// The clean-up's pass over update_old.txt: the copies deleted, the lines of those still in use kept.
struct OldCopies {
  const char* base;
  char (*kept)[256];
  int kept_count;
  int unfinished;  // a copy that cannot be deleted was said
};

void delete_old_copy(const char* line, UpdaterListLine kind, void* user) {
  OldCopies* old = static_cast<OldCopies*>(user);
  // A line that is not whole names no file: it deletes nothing, and the lines after it are still read.
  if (kind != UPDATER_LINE_WHOLE || line_unsafe(line)) return;
  char old_path[UPDATER_MAX_PATH];
  if (!updater_fits(std::snprintf(old_path, sizeof old_path, "%s%s.old", old->base, line), sizeof old_path)) return;
  platform_use_separator(old_path + std::strlen(old->base));
  if (platform_delete_file(old_path)) return;
  const int reason = errno;
  FILE* still = platform_open_file(old_path, "rb");
  if (!still) return;  // already gone
  std::fclose(still);
  // A copy still in use (a program that still runs, on Windows) goes at a later
  // start; one in a folder that cannot be written never goes: the player is told.
  char folder[UPDATER_MAX_PATH];
  std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(platform_folder_length(old_path, std::strlen(old_path))),
                old_path);
  if (!old->unfinished && platform_folder_writable(folder) == PLATFORM_READ_ONLY) {
    char what[sizeof updater.unfinished];
    std::snprintf(what, sizeof what, "the old copy %.100s.old of an earlier update cannot be deleted", line);
    leave_unfinished_because(what, reason == EACCES || reason == EPERM || reason == EROFS ? reason : EACCES,
                             "folder cannot be written");
    old->unfinished = 1;
  }
  size_t length = std::strlen(line);
  if (old->kept_count < MAX_KEPT_LINES && length < sizeof old->kept[0])
    std::memcpy(old->kept[old->kept_count++], line, length + 1);
}

}  // namespace

namespace {

// Fails the install for a write or a move that failed with errno reason: what
// failed and the system's answer for the menu and stderr, its short cause (else fallback) for the bar.
void fail_because(const char* what, int reason, const char* fallback) {
  char message[sizeof updater.message];
  const char* cause = cause_of(reason);
  if (std::strcmp(cause, "folder cannot be written") == 0)
    std::snprintf(message, sizeof message, "%.110s: the program's folder cannot be written", what);
  else if (cause[0])
    std::snprintf(message, sizeof message, "%.110s: the disk is full", what);
  else
    std::snprintf(message, sizeof message, "%.110s: %.40s", what, std::strerror(reason));
  updater_fail(message, cause[0] ? cause : fallback);
}

// Marks the moves that the finishing program makes (the running program's
// own file and the libraries it holds), when the running program is among
// them: its staged copy is that program (updater.finisher). Their number.
int leave_to_finisher(const char* base, size_t top, UpdaterMove* moves, int count) {
  int left = 0;
  updater.finisher[0] = 0;
  for (int k = 0; k < count; k++) {
    MovePaths paths;
    const UpdaterHeldFile held = moves[k].stored[0] ? updater_leaves_to_finisher(moves[k].name + top) : UPDATER_NOT_HELD;
    moves[k].left = held != UPDATER_NOT_HELD && move_paths(base, top, &moves[k], &paths);
    if (!moves[k].left) continue;
    left++;
    if (held == UPDATER_HELD_PROGRAM) std::memcpy(updater.finisher, paths.source, sizeof updater.finisher);
  }
  if (updater.finisher[0]) return left;
  // No staged program to finish them: the install moves them itself, as best it can.
  for (int k = 0; k < count; k++) moves[k].left = 0;
  return 0;
}

// The install proper, under the lock; 1/0.
int install_under_lock() {
  const char* base = updater.base_path;
  char journal[UPDATER_MAX_PATH];
  std::snprintf(journal, sizeof journal, "%s%s", base, UPDATE_JOURNAL);
  // An earlier update not set right: its copies and journal are no files of the player's, and no place to install over.
  if (platform_entry_exists(journal)) {
    char message[sizeof updater.message];
    std::snprintf(message, sizeof message, "an earlier update is not finished%s%.120s", updater.unfinished[0] ? ": " : "",
                  updater.unfinished);
    updater_clear_staging();
    updater_free_staged();
    updater_fail(message, updater.unfinished_reason[0] ? updater.unfinished_reason : "update not finished");
    return 0;
  }
  UpdaterMove* moves = static_cast<UpdaterMove*>(std::calloc(UPDATER_MAX_FILES, sizeof(UpdaterMove)));
  if (!moves) {
    updater_fail("no memory", "no memory");
    return 0;
  }
  // Refused whole before anything moves: a file of the package would take the place of one of the player's.
  if (!updater_check_replacements(moves)) {
    std::free(moves);
    return 0;
  }
  if (!platform_program_path(updater.program_path, sizeof updater.program_path)) updater.program_path[0] = 0;
  const size_t top = updater.top_folder_length;
  const int count = updater.staged_count;
  char list_path[UPDATER_MAX_PATH];
  std::snprintf(list_path, sizeof list_path, "%s%s", base, UPDATE_OLD_LIST);
  FILE* list = platform_open_text_no_link(list_path, 1);
  if (!list) {
    fail_because("update_old.txt cannot be written", errno, "update_old.txt not written");
    std::free(moves);
    return 0;
  }
  int step = 0;
  // An earlier update's copies that the last start could not delete.
  int failed = 0, reason = 0;
  for (int k = 0; k < count && !failed; k++) {
    MovePaths paths;
    failed = !move_paths(base, top, &moves[k], &paths);
    if (!failed && moves[k].drop_backup && !platform_delete_file(paths.backup)) {
      reason = errno;
      char what[sizeof updater.message];
      std::snprintf(what, sizeof what, "the old copy %.100s.old of an earlier update cannot be deleted",
                    moves[k].name + top);
      std::fclose(list);
      std::free(moves);
      fail_because(what, reason, "old copy not deleted");
      return 0;
    }
    if (!failed && !moves[k].stored[0]) moves[k].made_from = first_missing_folder(base, moves[k].name + top);
  }
  if (!failed) step_done(&step);
  const int left = leave_to_finisher(base, top, moves, count);
  failed = failed || !write_journal(base, top, moves, count, MARK_NONE, &step);
  if (failed) reason = errno;
  const int journal_written = !failed;
  if (journal_written) step_done(&step);
  char in_the_way[UPDATER_MAX_PATH] = "";
  for (int k = 0; k < count && !failed; k++) {
    if (moves[k].left) continue;
    MovePaths paths;
    // A link the player made in the program's folder is never written through:
    // the file would land wherever it points.
    if (!move_paths(base, top, &moves[k], &paths) || !updater_make_folders(paths.target)) {
      reason = errno;
      failed = 1;
      break;
    }
    const int replaced = moves[k].stored[0] != 0;
    // The new file takes the old one's permissions: the program keeps its run bit.
    if (replaced) platform_copy_mode(paths.existing, paths.source);
    if (replaced ? replace_own_file(&paths, &step) : platform_move_new(paths.source, paths.target)) {
      if (!replaced) step_done(&step);
      continue;
    }
    reason = errno;
    // Something made at the target since the check is kept, and named.
    if (platform_entry_exists(paths.target) && platform_entry_exists(paths.source) &&
        (!replaced || !platform_entry_exists(paths.existing)))
      std::snprintf(in_the_way, sizeof in_the_way, "%s", moves[k].name + top);
    failed = 1;
  }
  // The install stands from here on: the next start finishes it, never undoes it.
  if (!failed && (!sync_moved_folders(base, top, moves, count) ||
                  !write_journal(base, top, moves, count, left ? MARK_FINISHING : MARK_DONE, &step))) {
    reason = errno;
    failed = 1;
  }
  // The finishing program lists the old copies and clears the staging once it has made its moves.
  if (!failed && left) {
    step_done(&step);
    std::fclose(list);
    std::free(moves);
    updater_free_staged();
    updater.installed = 1;
    return 1;
  }
  if (!failed) {
    step_done(&step);
    // Until update_old.txt holds every copy the done journal stays: the next start lists them.
    int listed = list_old_copies(list, top, moves, count);
    if (!listed) reason = platform_write_error(list_path);
    if (std::fclose(list) != 0 && listed) {
      reason = platform_write_error(list_path);
      listed = 0;
    }
    std::free(moves);
    if (!listed) {
      updater_free_staged();
      const char* cause = cause_of(reason);
      char message[sizeof updater.message];
      std::snprintf(message, sizeof message,
                    "the new files are in place, but the update is not finished (%s): the next start finishes it",
                    cause[0] ? cause : std::strerror(reason));
      leave_unfinished_because("the old copies of the update could not be listed in update_old.txt", reason,
                               "update_old.txt not written");
      char bar[sizeof updater.reason];
      std::snprintf(bar, sizeof bar, "not finished: %s", cause[0] ? cause : "old copies not listed");
      updater_fail(message, bar);
      return 0;
    }
    step_done(&step);
    platform_delete_file(journal);
    step_done(&step);
    updater_clear_staging();
    updater_free_staged();
    step_done(&step);
    updater.installed = 1;
    return 1;
  }
  std::fclose(list);
  // Undone as the next start would undo it; a journal whose moves could not all be undone stays for it.
  int undo_reason = 0;
  if (journal_written) {
    if (roll_back(base, top, moves, count, &step, &undo_reason) && sync_moved_folders(base, top, moves, count))
      platform_delete_file(journal);
    else
      leave_unfinished_because("the update could not be undone", undo_reason ? undo_reason : errno, "files not moved back");
  }
  std::free(moves);
  if (in_the_way[0]) {
    updater_fail_naming("the package would replace your file ", in_the_way, "", "your file ");
  } else {
    fail_because("the new files could not be put in place", reason, "files not put in place");
  }
  return 0;
}

int cleanup_under_lock(const char* base);

}  // namespace

int updater_install() {
  // Once installed the status stays READY; a second call must not move the new files again.
  if (updater_status() != UPDATER_READY || updater.installed) return 0;
  // Another copy's staging or install under way is left alone: nothing here
  // touches the staging before the lock is held.
  const UpdaterLockResult locked = updater_lock();
  if (locked != UPDATER_LOCK_TAKEN) {
    if (locked == UPDATER_LOCK_HELD)
      updater_fail_locked_out();
    else
      fail_because("the update's lock file cannot be made", errno, "update_lock not made");
    return 0;
  }
  const int installed = install_under_lock();
  // Left moves wait for this process's end, which the finishing program learns
  // by taking the lock: the system lets it go then.
  if (!installed || !updater.finisher[0]) updater_unlock();
  return installed;
}

int updater_journal_waits_for(const char* base, const char* program, char* target, size_t size) {
  char path[UPDATER_MAX_PATH];
  if (size == 0 || !updater_fits(std::snprintf(path, sizeof path, "%s%s", base, UPDATE_JOURNAL), sizeof path)) return 0;
  target[0] = 0;
  Journal journal{};
  journal.moves = static_cast<UpdaterMove*>(std::calloc(UPDATER_MAX_FILES, sizeof(UpdaterMove)));
  if (!journal.moves) return 0;
  int waits = 0;
  if (updater_read_list(path, take_journal_line, &journal) > 0 && !journal.damaged && journal.finishing) {
    for (int k = 0; k < journal.count && !waits; k++) {
      MovePaths paths;
      waits = journal.moves[k].left && move_paths(base, journal.top, &journal.moves[k], &paths) &&
              platform_same_file(paths.source, program) && updater_fits(std::snprintf(target, size, "%s", paths.existing), size);
    }
  }
  std::free(journal.moves);
  if (!waits) target[0] = 0;
  return waits;
}

int updater_restart(char** argv) {
  if (!updater.installed || !updater.program_path[0] || !argv || !argv[0]) return 0;
  // The same arguments as an argument vector: no shell ever reads them. Where
  // files this process holds are still to replace, the new program finishes
  // the install first, from the staging, and then starts the installed one.
  const int finishing = updater.finisher[0] != 0;
  const char* program = finishing ? updater.finisher : updater.program_path;
  int count = 0;
  while (argv[count]) count++;
  char** args = static_cast<char**>(std::calloc(static_cast<size_t>(count) + 2, sizeof(char*)));
  if (!args) return 0;
  args[0] = const_cast<char*>(program);
  if (finishing) args[1] = const_cast<char*>(UPDATER_FINISH_OPTION);
  for (int k = 1; k < count; k++) args[k + finishing] = argv[k];
  int started = platform_start_program(program, args);
  std::free(args);
  return started;
}

int updater_cleanup_old(const char* base) {
  updater.unfinished[0] = 0;
  updater.unfinished_reason[0] = 0;
  // Only a folder's path, as the program's is given: an empty one would name the working folder's files.
  size_t length = std::strlen(base);
  if (length == 0 || (base[length - 1] != '/' && base[length - 1] != '\\')) return 1;
  // The staging and its folders are found from the program's folder.
  if (base != updater.base_path) std::snprintf(updater.base_path, sizeof updater.base_path, "%s", base);
  // A copy of the program updating in this folder is left to finish; its staging and its old copies stay.
  const UpdaterLockResult locked = updater_lock();
  if (locked == UPDATER_LOCK_HELD) return 1;
  if (locked != UPDATER_LOCK_TAKEN) {
    // Nothing can be set right without the lock; an install cut off is said all the same.
    const int reason = errno;
    char journal[UPDATER_MAX_PATH];
    std::snprintf(journal, sizeof journal, "%s%s", base, UPDATE_JOURNAL);
    if (!platform_entry_exists(journal)) return 1;
    leave_unfinished_because("an earlier update cut off cannot be set right (its lock file cannot be made)", reason,
                             "update_lock not made");
    return 0;
  }
  const int settled = cleanup_under_lock(base);
  updater_unlock();
  // Handed to the finishing program, the install is that program's to settle: nothing is left for this run to say.
  return settled || updater.handed_over;
}

namespace {

int cleanup_under_lock(const char* base) {
  // An install cut off is settled first: until it is, its old copies are the only copies.
  if (!settle_journal(base)) return 0;
  updater_remove_staging();
  // A journal cut off while it was being written (the install had not begun to move).
  char temp[UPDATER_MAX_PATH];
  if (updater_fits(std::snprintf(temp, sizeof temp, "%s%s.tmp", base, UPDATE_JOURNAL), sizeof temp)) platform_delete_file(temp);
  char list_path[UPDATER_MAX_PATH];
  std::snprintf(list_path, sizeof list_path, "%s%s", base, UPDATE_OLD_LIST);
  static char kept[MAX_KEPT_LINES][256];
  OldCopies old{base, kept, 0, 0};
  if (updater_read_list(list_path, delete_old_copy, &old) <= 0) return !old.unfinished;
  if (old.kept_count == 0) {
    platform_delete_file(list_path);
    return 1;
  }
  FILE* out = platform_open_text_no_link(list_path, 0);
  if (out) {
    for (int k = 0; k < old.kept_count; k++) std::fprintf(out, "%s\n", kept[k]);
    std::fclose(out);
  }
  return !old.unfinished;
}

}  // namespace
