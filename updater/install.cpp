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
// copy is deleted.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/folder_sync.h"
#include "platform/path_parts.h"
#include "platform/platform.h"
#include "platform/update_files.h"
#include "updater/updater.h"

void (*updater_step_hook)(int step) = nullptr;

namespace {

constexpr int MAX_KEPT_LINES = 256;
constexpr const char* JOURNAL_HEADER = "vostrelan install journal";
constexpr const char* JOURNAL_DONE = "done";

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

// Undoes the moves that were made, last first, as the disk shows them: a new
// file whose staged copy is gone went in (a move lands only where nothing
// stands) and goes back into the staging; a file whose copy stands and whose
// own place is free comes back. 1 when all is as before the install.
int roll_back(const char* base, size_t top, const UpdaterMove* moves, int count, int* step) {
  int whole = 1;
  for (int k = count - 1; k >= 0; k--) {
    MovePaths paths;
    if (!move_paths(base, top, &moves[k], &paths)) continue;
    const int replaced = moves[k].stored[0] != 0;
    // Where a file was replaced, the new one can only have gone in after the old one was moved aside.
    if (!platform_entry_exists(paths.source) && platform_entry_exists(paths.target) &&
        (!replaced || platform_entry_exists(paths.backup))) {
      if (!platform_move_new(paths.target, paths.source)) {
        whole = 0;
        continue;
      }
      step_done(step);
    }
    if (replaced && platform_entry_exists(paths.backup) && !platform_entry_exists(paths.existing)) {
      if (!platform_move_new(paths.backup, paths.existing)) {
        whole = 0;
        continue;
      }
      step_done(step);
    }
  }
  return whole;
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

// Writes the journal whole (a temporary file on the disk, then renamed over
// the journal); 1 when it is on the disk.
int write_journal(const char* base, size_t top, const UpdaterMove* moves, int count, int done, int* step) {
  char path[UPDATER_MAX_PATH], temp[UPDATER_MAX_PATH + 8];
  if (!updater_fits(std::snprintf(path, sizeof path, "%s%s", base, UPDATE_JOURNAL), sizeof path)) return 0;
  std::snprintf(temp, sizeof temp, "%s.tmp", path);
  FILE* file = platform_open_text_no_link(temp, 0);
  if (!file) return 0;
  int ok = std::fprintf(file, "%s\ntop %zu\n", JOURNAL_HEADER, top) > 0;
  for (int k = 0; ok && k < count; k++)
    ok = (moves[k].stored[0] ? std::fprintf(file, "old\t%s\t%s\n", moves[k].name, moves[k].stored)
                             : std::fprintf(file, "new\t%s\n", moves[k].name)) > 0;
  if (ok && done) ok = std::fprintf(file, "%s\n", JOURNAL_DONE) > 0;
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
  int damaged;
};

void take_journal_line(const char* line, UpdaterListLine kind, void* user) {
  Journal* journal = static_cast<Journal*>(user);
  const int first = journal->lines++ == 0;
  if (journal->damaged) return;
  // Nothing may follow the done mark: a journal is written whole each time.
  if (kind != UPDATER_LINE_WHOLE || journal->done) {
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
  } else if (journal->count >= UPDATER_MAX_FILES) {
    journal->damaged = 1;
  } else {
    // "new<TAB>name" or "old<TAB>name<TAB>stored"; a name holds no tab (no control character is staged).
    UpdaterMove* move = &journal->moves[journal->count++];
    const int replaced = std::strncmp(line, "old\t", 4) == 0;
    if (!replaced && std::strncmp(line, "new\t", 4) != 0) {
      journal->damaged = 1;
      return;
    }
    const char* name = line + 4;
    size_t n = std::strcspn(name, "\t");
    const char* stored = name[n] ? name + n + 1 : "";
    if (n == 0 || n > UPDATER_MAX_NAME || replaced != (name[n] != 0) || (replaced && !stored[0]) ||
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

// Finishes or undoes an install cut off, as its journal says; 1 when none is
// left to act on, 0 when the journal stays (it cannot be read, or a move back failed).
int settle_journal(const char* base) {
  char path[UPDATER_MAX_PATH];
  if (!updater_fits(std::snprintf(path, sizeof path, "%s%s", base, UPDATE_JOURNAL), sizeof path)) return 0;
  Journal journal{};
  journal.moves = static_cast<UpdaterMove*>(std::calloc(UPDATER_MAX_FILES, sizeof(UpdaterMove)));
  if (!journal.moves) return 0;
  int read = updater_read_list(path, take_journal_line, &journal);
  int settled = read == 0;
  int step = 0;
  if (read > 0 && !journal.damaged && journal.lines > 0) {
    if (journal.done) {
      // Every move was made: only the list of old copies may be missing lines (listed twice does no harm).
      char list_path[UPDATER_MAX_PATH];
      std::snprintf(list_path, sizeof list_path, "%s%s", base, UPDATE_OLD_LIST);
      FILE* list = platform_open_text_no_link(list_path, 1);
      settled = list && list_old_copies(list, journal.top, journal.moves, journal.count);
      if (list) std::fclose(list);
      if (settled) step_done(&step);
    } else {
      settled = roll_back(base, journal.top, journal.moves, journal.count, &step) &&
                sync_moved_folders(base, journal.top, journal.moves, journal.count);
    }
    if (settled) {
      clear_staging_of(&journal);
      step_done(&step);
      settled = platform_delete_file(path);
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
};

void delete_old_copy(const char* line, UpdaterListLine kind, void* user) {
  OldCopies* old = static_cast<OldCopies*>(user);
  // A line that is not whole names no file: it deletes nothing, and the lines after it are still read.
  if (kind != UPDATER_LINE_WHOLE || line_unsafe(line)) return;
  char old_path[UPDATER_MAX_PATH];
  if (!updater_fits(std::snprintf(old_path, sizeof old_path, "%s%s.old", old->base, line), sizeof old_path)) return;
  platform_use_separator(old_path + std::strlen(old->base));
  if (platform_delete_file(old_path)) return;
  FILE* still = platform_open_file(old_path, "rb");
  if (!still) return;  // already gone
  std::fclose(still);
  size_t length = std::strlen(line);
  if (old->kept_count < MAX_KEPT_LINES && length < sizeof old->kept[0])
    std::memcpy(old->kept[old->kept_count++], line, length + 1);
}

}  // namespace

namespace {

// The install proper, under the lock; 1/0.
int install_under_lock() {
  UpdaterMove* moves = static_cast<UpdaterMove*>(std::calloc(UPDATER_MAX_FILES, sizeof(UpdaterMove)));
  if (!moves) {
    updater_fail("no memory");
    return 0;
  }
  // Refused whole before anything moves: a file of the package would take the place of one of the player's.
  if (!updater_check_replacements(moves)) {
    std::free(moves);
    return 0;
  }
  if (!platform_program_path(updater.program_path, sizeof updater.program_path)) updater.program_path[0] = 0;
  const char* base = updater.base_path;
  const size_t top = updater.top_folder_length;
  const int count = updater.staged_count;
  char list_path[UPDATER_MAX_PATH];
  std::snprintf(list_path, sizeof list_path, "%s%s", base, UPDATE_OLD_LIST);
  FILE* list = platform_open_text_no_link(list_path, 1);
  if (!list) {
    std::free(moves);
    updater_fail("the program's folder can't be written");
    return 0;
  }
  int step = 0;
  // An earlier update's copies that the last start could not delete.
  int failed = 0;
  for (int k = 0; k < count && !failed; k++) {
    MovePaths paths;
    failed = !move_paths(base, top, &moves[k], &paths);
    if (!failed && moves[k].drop_backup) failed = !platform_delete_file(paths.backup);
  }
  if (!failed) step_done(&step);
  failed = failed || !write_journal(base, top, moves, count, 0, &step);
  const int journal_written = !failed;
  if (journal_written) step_done(&step);
  char in_the_way[UPDATER_MAX_PATH] = "";
  for (int k = 0; k < count && !failed; k++) {
    MovePaths paths;
    // A link the player made in the program's folder is never written through:
    // the file would land wherever it points.
    if (!move_paths(base, top, &moves[k], &paths) || !updater_make_folders(paths.target)) {
      failed = 1;
      break;
    }
    if (moves[k].stored[0]) {
      // The new file takes the old one's permissions: the program keeps its run bit.
      platform_copy_mode(paths.existing, paths.source);
      if (!platform_move_new(paths.existing, paths.backup)) {
        failed = 1;
        break;
      }
      step_done(&step);
    }
    if (!platform_move_new(paths.source, paths.target)) {
      // Something made at the target since the check is kept, and named.
      if (platform_entry_exists(paths.target) && platform_entry_exists(paths.source))
        std::snprintf(in_the_way, sizeof in_the_way, "%s", moves[k].name + top);
      failed = 1;
      break;
    }
    step_done(&step);
  }
  // The install stands from here on: the next start finishes it, never undoes it.
  failed = failed || !sync_moved_folders(base, top, moves, count) || !write_journal(base, top, moves, count, 1, &step);
  if (!failed) {
    step_done(&step);
    list_old_copies(list, top, moves, count);
    std::fclose(list);
    step_done(&step);
    char journal[UPDATER_MAX_PATH];
    std::snprintf(journal, sizeof journal, "%s%s", base, UPDATE_JOURNAL);
    platform_delete_file(journal);
    step_done(&step);
    updater_clear_staging();
    updater_free_staged();
    step_done(&step);
    std::free(moves);
    updater.installed = 1;
    return 1;
  }
  std::fclose(list);
  // Undone as the next start would undo it; a journal whose moves could not all be undone stays for it.
  if (journal_written && roll_back(base, top, moves, count, &step) && sync_moved_folders(base, top, moves, count)) {
    char journal[UPDATER_MAX_PATH];
    std::snprintf(journal, sizeof journal, "%s%s", base, UPDATE_JOURNAL);
    platform_delete_file(journal);
  }
  std::free(moves);
  if (in_the_way[0]) {
    char message[sizeof updater.message], reason[sizeof updater.reason];
    std::snprintf(message, sizeof message, "the package would replace your file %s", in_the_way);
    std::snprintf(reason, sizeof reason, "your file %s", in_the_way);
    updater_fail_with_reason(message, reason);
  } else {
    updater_fail("the new files could not be put in place (is the folder read-only?)");
  }
  return 0;
}

void cleanup_under_lock(const char* base);

}  // namespace

int updater_install() {
  // Once installed the status stays READY; a second call must not move the new files again.
  if (updater_status() != UPDATER_READY || updater.installed) return 0;
  // Another copy's staging or install under way is left alone: nothing here
  // touches the staging before the lock is held.
  const UpdaterLockResult locked = updater_lock();
  if (locked != UPDATER_LOCK_TAKEN) {
    if (locked == UPDATER_LOCK_HELD) updater_fail_locked_out();
    else updater_fail("the program's folder can't be written");
    return 0;
  }
  const int installed = install_under_lock();
  updater_unlock();
  return installed;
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
  // Only a folder's path, as the program's is given: an empty one would name the working folder's files.
  size_t length = std::strlen(base);
  if (length == 0 || (base[length - 1] != '/' && base[length - 1] != '\\')) return;
  // The staging and its folders are found from the program's folder.
  if (base != updater.base_path) std::snprintf(updater.base_path, sizeof updater.base_path, "%s", base);
  // A copy of the program updating in this folder is left to finish; its staging and its old copies stay.
  if (updater_lock() != UPDATER_LOCK_TAKEN) return;
  cleanup_under_lock(base);
  updater_unlock();
}

namespace {

void cleanup_under_lock(const char* base) {
  // An install cut off is settled first: until it is, its old copies are the only copies.
  if (!settle_journal(base)) return;
  updater_remove_staging();
  // A journal cut off while it was being written (the install had not begun to move).
  char temp[UPDATER_MAX_PATH];
  if (updater_fits(std::snprintf(temp, sizeof temp, "%s%s.tmp", base, UPDATE_JOURNAL), sizeof temp)) platform_delete_file(temp);
  char list_path[UPDATER_MAX_PATH];
  std::snprintf(list_path, sizeof list_path, "%s%s", base, UPDATE_OLD_LIST);
  static char kept[MAX_KEPT_LINES][256];
  OldCopies old{base, kept, 0};
  if (updater_read_list(list_path, delete_old_copy, &old) <= 0) return;
  if (old.kept_count == 0) {
    platform_delete_file(list_path);
    return;
  }
  FILE* out = platform_open_text_no_link(list_path, 0);
  if (!out) return;
  for (int k = 0; k < old.kept_count; k++) std::fprintf(out, "%s\n", kept[k]);
  std::fclose(out);
}

}  // namespace
