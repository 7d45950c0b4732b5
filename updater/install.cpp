// Putting the staged files in place and starting the new program. A running
// program's file can be moved aside but (on some systems) not deleted or
// overwritten, hence the ".old" copies and their list (old_copies.cpp).
//
// An install may be cut off at any moment (a kill, a power cut, a crash of
// the system), so it keeps a journal on the disk (journal.cpp): the moves it
// is about to make, written whole before the first of them, and marked done
// once the last is made. What is on the disk tells which moves were made
// (moves.cpp): the next start (settle.cpp) undoes an install whose journal is
// not marked done and finishes one that is, before any old copy is deleted.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_info.h"
#include "platform/path_parts.h"
#include "platform/platform.h"
#include "platform/update_files.h"
#include "platform/write_access.h"
#include "updater/install_steps.h"

void (*updater_step_hook)(int step) = nullptr;

namespace {

// What failed and the system's answer (the menu's and stderr's words) and
// the short cause for the bar: the one way an errno becomes the player's words.
void describe(const char* what, int reason, const char* fallback, char* message, size_t message_size, const char** bar) {
  const char* cause = install_cause_of(reason);
  if (std::strcmp(cause, "folder cannot be written") == 0)
    std::snprintf(message, message_size, "%.110s: the program's folder cannot be written", what);
  else if (cause[0])
    std::snprintf(message, message_size, "%.110s: the disk is full", what);
  else
    std::snprintf(message, message_size, "%.110s: %.40s", what, std::strerror(reason));
  *bar = cause[0] ? cause : fallback;
}

// Marks the move that the finishing program makes (the running program's own
// file): its staged copy is that program (updater.finisher). Their number.
int leave_to_finisher(const char* base, size_t top, UpdaterMove* moves, int count) {
  int left = 0;
  updater.finisher[0] = 0;
  for (int k = 0; k < count; k++) {
    MovePaths paths;
    moves[k].left = moves[k].stored[0] && updater_leaves_to_finisher(moves[k].name + top) == UPDATER_HELD_PROGRAM &&
                    move_paths(base, top, &moves[k], &paths);
    if (!moves[k].left) continue;
    left++;
    std::memcpy(updater.finisher, paths.source, sizeof updater.finisher);
  }
  return left;
}

// The running program kept under a name of the player's: the package's
// program would go in beside it, and the restart would start the old one.
// Refused before anything moves (0), naming it; 1 when it is not so.
int program_kept_its_name(const char* base, size_t top) {
  const char* program = updater.program_path;
  char folder_path[UPDATER_MAX_PATH];
  move_folder_of(program, folder_path, sizeof folder_path);
  // A program run from elsewhere (a test's) updates a folder that is not its own.
  if (!program[0] || !platform_same_file(folder_path, base)) return 1;
  const char* name = program + std::strlen(folder_path);
  while (*name && platform_is_separator(*name)) name++;
  int packaged = 0;
  for (int k = 0; k < updater.staged_count && !packaged; k++)
    packaged = updater_names_same(updater.staged[k] + top, UPDATER_PROGRAM_FILE);
#ifdef _WIN32
  const int same = updater_names_same(name, UPDATER_PROGRAM_FILE);
#else
  const int same = std::strcmp(name, UPDATER_PROGRAM_FILE) == 0;
#endif
  if (!packaged || same) return 1;
  char message[sizeof updater.message];
  std::snprintf(message, sizeof message, "the program was renamed to %.60s: give it back its name %s to update it", name,
                UPDATER_PROGRAM_FILE);
  char reason[sizeof updater.reason];
  message_cause_naming(reason, sizeof reason, "renamed: ", name);
  updater_clear_staging();
  updater_free_staged();
  updater_fail(message, reason);
  return 0;
}

// Everything decided before anything moves: no earlier update left
// unfinished, the program under its own name, no file of the player's in the
// way, the list of old copies writable, an earlier update's copies gone. The
// moves (the caller frees them), or null when the update is refused (said).
UpdaterMove* moves_decided(const char* base, size_t top, const char* journal) {
  // An earlier update not set right: its copies and journal are no files of the player's, and no place to install over.
  if (platform_entry_exists(journal)) {
    char message[sizeof updater.message];
    std::snprintf(message, sizeof message, "an earlier update is not finished%s%.120s", updater.unfinished[0] ? ": " : "",
                  updater.unfinished);
    updater_clear_staging();
    updater_free_staged();
    updater_fail(message, updater.unfinished_reason[0] ? updater.unfinished_reason : "update not finished");
    return nullptr;
  }
  if (!platform_program_path(updater.program_path, sizeof updater.program_path)) updater.program_path[0] = 0;
  if (!program_kept_its_name(base, top)) return nullptr;
  UpdaterMove* moves =
      static_cast<UpdaterMove*>(std::calloc(updater.staged_count > 0 ? updater.staged_count : 1, sizeof(UpdaterMove)));
  if (!moves) {
    updater_fail("no memory", "no memory");
    return nullptr;
  }
  // Refused whole before anything moves: a file of the package would take the place of one of the player's.
  if (!updater_check_replacements(moves)) {
    std::free(moves);
    return nullptr;
  }
  const int count = updater.staged_count;
  // The package's list of its files goes in first (and comes back last): while
  // a new file of it stands, the list that names it stands too, and a start
  // that finds the staging gone still knows that file for the program's.
  for (int k = 1; k < count; k++) {
    if (std::strcmp(moves[k].name + top, UPDATE_OWN_LIST) != 0) continue;
    const UpdaterMove list = moves[k];
    std::memmove(&moves[1], &moves[0], sizeof *moves * static_cast<size_t>(k));
    moves[0] = list;
    break;
  }
  // The list must take the copies' names at the end.
  if (!old_copies_add(base, top, moves, 0)) {
    install_fail_because("update_old.txt cannot be written", errno, "update_old.txt not written");
    std::free(moves);
    return nullptr;
  }
  for (int k = 0; k < count; k++) {
    MovePaths paths;
    if (!move_paths(base, top, &moves[k], &paths)) continue;
    // An earlier update's copy that the last start could not delete.
    if (moves[k].drop_backup && !platform_delete_file(paths.backup)) {
      const int reason = errno;
      char what[sizeof updater.message];
      std::snprintf(what, sizeof what, "the old copy %.100s.old of an earlier update cannot be deleted",
                    moves[k].name + top);
      std::free(moves);
      install_fail_because(what, reason, "old copy not deleted");
      return nullptr;
    }
    if (!moves[k].stored[0]) moves[k].made_from = move_first_missing_folder(base, moves[k].name + top);
  }
  return moves;
}

// Makes the moves not left to the finishing program, in order; 1, or 0 with
// *reason the system's answer and in_the_way the name of a file made at a
// target since the check ("" when none).
int make_moves(const char* base, size_t top, const UpdaterMove* moves, int count, int* step, int* reason,
               char* in_the_way, size_t size) {
  for (int k = 0; k < count; k++) {
    if (moves[k].left) continue;
    MovePaths paths;
    // A link the player made in the program's folder is never written through:
    // the file would land wherever it points.
    if (!move_paths(base, top, &moves[k], &paths) || !updater_make_folders(paths.target)) {
      *reason = errno;
      return 0;
    }
    const int replaced = moves[k].stored[0] != 0;
    // The new file takes the old one's permissions: the program keeps its run
    // bit. An old entry that is a link has none to give: the package's stays.
    if (replaced) platform_copy_mode(paths.stored, paths.source);
    if (replaced ? move_replace_own_file(&paths, step) : platform_move_new(paths.source, paths.target)) {
      if (!replaced) install_step_done(step);
      continue;
    }
    *reason = errno;
    // Something made at the target since the check is kept, and named.
    if (platform_entry_exists(paths.target) && platform_entry_exists(paths.source) &&
        (!replaced || !platform_entry_exists(paths.stored)))
      std::snprintf(in_the_way, size, "%s", moves[k].name + top);
    return 0;
  }
  return 1;
}

// What follows the done mark: the old copies listed, the journal and the
// staging gone. 1 when all went; 0 when the list could not take the copies:
// the install stands and is said as not finished, its journal left for the next start.
int end_after_done_mark(const char* base, size_t top, const UpdaterMove* moves, int count, const char* journal,
                        int* step) {
  if (!old_copies_add(base, top, moves, count)) {
    const int reason = errno;
    updater_free_staged();
    const char* cause = install_cause_of(reason);
    char message[sizeof updater.message];
    std::snprintf(message, sizeof message,
                  "the new files are in place, but the update is not finished (%s): the next start finishes it",
                  cause[0] ? cause : std::strerror(reason));
    install_leave_unfinished_because("the old copies of the update could not be listed in update_old.txt", reason,
                                     "update_old.txt not written");
    char bar[sizeof updater.reason];
    std::snprintf(bar, sizeof bar, "not finished: %s", cause[0] ? cause : "old copies not listed");
    updater_fail(message, bar);
    return 0;
  }
  install_step_done(step);
  platform_delete_file(journal);
  install_step_done(step);
  updater_clear_staging();
  updater_free_staged();
  install_step_done(step);
  return 1;
}

// An install that failed before its done mark, undone as the next start
// would undo it (a journal whose moves could not all be undone stays for it), and said.
void undo_and_fail(const char* base, size_t top, const UpdaterMove* moves, int count, const char* journal,
                   int journal_written, int* step, int reason, const char* in_the_way) {
  int undo_reason = 0;
  if (journal_written) {
    if (move_roll_back(base, top, moves, count, step, &undo_reason) && move_sync_folders(base, top, moves, count))
      platform_delete_file(journal);
    else
      install_leave_unfinished_because("the update could not be undone", undo_reason ? undo_reason : errno,
                                       "files not moved back");
  }
  if (in_the_way[0])
    updater_fail_naming("the package would replace your file ", in_the_way, "", "your file ");
  else
    install_fail_because("the new files could not be put in place", reason, "files not put in place");
}

// The install proper, under the lock; 1/0.
int install_under_lock() {
  const char* base = updater.base_path;
  const size_t top = updater.top_folder_length;
  char journal[UPDATER_MAX_PATH];
  install_folder_file(base, UPDATE_JOURNAL, journal, sizeof journal);
  UpdaterMove* moves = moves_decided(base, top, journal);
  if (!moves) return 0;
  const int count = updater.staged_count;
  const int left = leave_to_finisher(base, top, moves, count);
  int step = 0;
  install_step_done(&step);
  const JournalWritten written = journal_write(base, top, moves, count, MARK_NONE, &step);
  int reason = errno;
  int failed = written != JOURNAL_ON_DISK;
  // Nothing has moved: a journal that may not be on the disk goes again.
  if (written == JOURNAL_NOT_SYNCED) platform_delete_file(journal);
  const int journal_written = !failed;
  if (journal_written) install_step_done(&step);
  char in_the_way[UPDATER_MAX_PATH] = "";
  failed = failed || !make_moves(base, top, moves, count, &step, &reason, in_the_way, sizeof in_the_way);
  // The install stands from the done mark's rename on: whatever fails after
  // it, the next start finishes it, never undoes it.
  if (!failed && !move_sync_folders(base, top, moves, count)) {
    reason = errno;
    failed = 1;
  }
  if (!failed && journal_write(base, top, moves, count, left ? MARK_FINISHING : MARK_DONE, &step) == JOURNAL_NOT_WRITTEN) {
    reason = errno;
    failed = 1;
  }
  if (failed) {
    undo_and_fail(base, top, moves, count, journal, journal_written, &step, reason, in_the_way);
    std::free(moves);
    return 0;
  }
  install_step_done(&step);
  // The finishing program lists the old copies and clears the staging once it has made its move.
  const int ended = left ? 1 : end_after_done_mark(base, top, moves, count, journal, &step);
  std::free(moves);
  if (!ended) return 0;
  updater_free_staged();
  updater.installed = 1;
  return 1;
}

}  // namespace

const char* install_cause_of(int reason) {
  // A refusal names the folder only when the folder itself refuses a write: a
  // file in use, or a folder where a file was to be written, is refused alike.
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

void install_fail_because(const char* what, int reason, const char* fallback) {
  char message[sizeof updater.message];
  const char* bar = fallback;
  describe(what, reason, fallback, message, sizeof message, &bar);
  updater_fail(message, bar);
}

void install_leave_unfinished(const char* message, const char* reason) {
  std::snprintf(updater.unfinished, sizeof updater.unfinished, "%s", message);
  std::snprintf(updater.unfinished_reason, sizeof updater.unfinished_reason, "%s", reason);
}

void install_leave_unfinished_because(const char* what, int reason, const char* fallback) {
  char message[sizeof updater.unfinished];
  const char* bar = fallback;
  describe(what, reason, fallback, message, sizeof message, &bar);
  install_leave_unfinished(message, bar);
}

int updater_install() {
  // Once installed the status stays READY; a second call must not move the new files again.
  if (updater_status() != UPDATER_READY || updater.installed) return 0;
  // Another copy's staging or install under way is left alone: nothing here
  // touches the staging before the lock is held.
  const UpdaterLockResult locked = updater_lock();
  if (locked != UPDATER_LOCK_TAKEN) {
    updater_fail_lock(locked, errno);
    return 0;
  }
  const int installed = install_under_lock();
  // The move left waits for this process's end, which the finishing program
  // learns by taking the lock: the system lets it go then.
  if (!installed || !updater.finisher[0]) updater_unlock();
  return installed;
}

int updater_restart(char** argv) {
  if (!updater.installed || !updater.program_path[0] || !argv || !argv[0]) return 0;
  // The same arguments as an argument vector: no shell ever reads them. Where
  // the file this process runs from is still to replace, the new program
  // finishes the install first, from the staging, and then starts the installed one.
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
