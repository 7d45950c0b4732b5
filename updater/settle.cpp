// What each start does before anything else of the updater: an install cut
// off is finished or undone as its journal and the disk say, what is left of
// a staging is removed, and the old copies of the last update are deleted.
// Nothing is deleted while the journal cannot be acted on: until it is, its
// old copies are the only copies.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_info.h"
#include "platform/platform.h"
#include "platform/update_files.h"
#include "updater/install_steps.h"

namespace {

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

// Starts the finishing program (the staged copy of the program that runs)
// with this run's arguments, to make the move this process cannot: -1, the
// journal stays for it, and updater.handed_over ends this run at once.
int hand_over(const char* base, const Journal* journal) {
  if (updater_hand_over_refused) {
    install_leave_unfinished(
        "an earlier update could not be finished: the program's file is in use (another copy running?); the next "
        "start finishes it",
        "files in use");
    return -1;
  }
  for (int k = 0; k < journal->count; k++) {
    MovePaths paths;
    if (!journal->moves[k].left || !move_paths(base, journal->top, &journal->moves[k], &paths)) continue;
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
    install_leave_unfinished_because("the new program of an earlier update could not be started to finish it", errno,
                                     "new program not started");
    return -1;
  }
  install_leave_unfinished("an earlier update waits for a new program that is not this one's", "new program not found");
  return -1;
}

// Makes the move left to the finishing program (the program's own file) when
// it is still to make, and marks the journal done. 1 when made; 0 when its
// staged file is gone (the install is to be undone); -1 when the journal
// stays: handed to the finishing program (a process that holds the file), or
// a failure (updater.unfinished says which).
int finish_left_moves(const char* base, Journal* journal, int* step) {
  int lost = 0, pending = 0;
  for (int k = 0; k < journal->count; k++) {
    MovePaths paths;
    if (!journal->moves[k].left || !move_paths(base, journal->top, &journal->moves[k], &paths)) continue;
    if (move_state(&paths, &journal->moves[k]) == MOVE_MADE) continue;
    if (platform_entry_exists(paths.source))
      pending++;
    else
      lost++;
  }
  // Without the new program there is nothing to finish with: the install is undone.
  if (lost > 0) return 0;
  if (pending > 0 && !updater_may_finish_here()) return hand_over(base, journal);
  for (int k = 0; k < journal->count; k++) {
    MovePaths paths;
    if (!journal->moves[k].left || !move_paths(base, journal->top, &journal->moves[k], &paths) ||
        move_state(&paths, &journal->moves[k]) == MOVE_MADE)
      continue;
    if (!move_finish_program(&paths, step)) {
      install_leave_unfinished_because("the program's file of an earlier update could not be replaced", errno,
                                       "files not moved");
      return -1;
    }
  }
  // From the done mark's rename on the install stands, its folder put on the disk or not.
  if (!move_sync_folders(base, journal->top, journal->moves, journal->count) ||
      journal_write(base, journal->top, journal->moves, journal->count, MARK_DONE, step) == JOURNAL_NOT_WRITTEN) {
    install_leave_unfinished_because("the journal of an earlier update could not be marked done", errno,
                                     "journal not written");
    return -1;
  }
  install_step_done(step);
  return 1;
}

// Undoes an install cut off before its done mark; 1 when all is as before it.
int undo(const char* base, const Journal* journal, int* step) {
  // Said once, on the bar: the player asked for the update, and gets the old version.
  int lost_program = 0;
  for (int k = 0; k < journal->count; k++) {
    MovePaths paths;
    lost_program = lost_program || (journal->moves[k].left && journal->finishing &&
                                    move_paths(base, journal->top, &journal->moves[k], &paths) &&
                                    !platform_entry_exists(paths.source));
  }
  int reason = 0;
  int settled = move_roll_back(base, journal->top, journal->moves, journal->count, step, &reason);
  if (settled && !move_sync_folders(base, journal->top, journal->moves, journal->count)) {
    reason = errno;
    settled = 0;
  }
  if (!settled) {
    install_leave_unfinished_because("an earlier update cut off could not be undone", reason, "files not moved back");
    return 0;
  }
  std::snprintf(updater.undone, sizeof updater.undone, "%s",
                lost_program ? "an earlier update was undone: its new program was gone before it could be put in place"
                             : "an earlier update was cut off, and has been undone");
  std::snprintf(updater.undone_reason, sizeof updater.undone_reason, "%s",
                lost_program ? "new program missing" : "update cut off");
  return 1;
}

// Settles the folder under the update lock; 1 when nothing of an earlier update is left unfinished.
int cleanup_under_lock(const char* base) {
  if (!settle_journal(base)) return 0;
  updater_remove_staging();
  // A journal or a list cut off while it was being written.
  char temp[UPDATER_MAX_PATH];
  for (const char* name : {UPDATE_JOURNAL, UPDATE_OLD_LIST})
    if (updater_fits(std::snprintf(temp, sizeof temp, "%s%s.tmp", base, name), sizeof temp)) platform_delete_file(temp);
  return old_copies_delete(base);
}

}  // namespace

int settle_journal(const char* base) {
  char path[UPDATER_MAX_PATH];
  if (!install_folder_file(base, UPDATE_JOURNAL, path, sizeof path)) return 0;
  Journal journal;
  const int read = journal_read(base, &journal);
  int settled = read == 0;
  int step = 0;
  if (read < 0 || (read > 0 && journal.damaged)) {
    install_leave_unfinished(
        "the journal of an earlier update (update_journal.txt) cannot be read or is damaged: nothing of it was "
        "touched",
        "journal damaged");
  } else if (read > 0) {
    // A done journal is finished whatever fails after its mark: it never rolls back.
    int finished = journal.done;
    if (journal.finishing) finished = finish_left_moves(base, &journal, &step);
    if (finished < 0) {
      settled = 0;
    } else if (finished > 0) {
      // Every move was made: only the list of old copies may be missing lines.
      settled = old_copies_add(base, journal.top, journal.moves, journal.count);
      if (settled)
        install_step_done(&step);
      else
        install_leave_unfinished_because("the old copies of an earlier update could not be listed in update_old.txt",
                                         errno, "update_old.txt not written");
    } else {
      settled = undo(base, &journal, &step);
    }
    if (settled) {
      clear_staging_of(&journal);
      install_step_done(&step);
      settled = platform_delete_file(path);
      if (!settled)
        install_leave_unfinished_because("the journal of an earlier update (update_journal.txt) could not be deleted",
                                         errno, "journal not deleted");
    }
  }
  journal_free(&journal);
  return settled;
}

int updater_journal_waits_for(const char* base, const char* program, char* target, size_t size) {
  if (size == 0) return 0;
  target[0] = 0;
  Journal journal;
  int waits = 0;
  if (journal_read(base, &journal) > 0 && !journal.damaged && journal.finishing) {
    for (int k = 0; k < journal.count && !waits; k++) {
      MovePaths paths;
      waits = journal.moves[k].left && move_paths(base, journal.top, &journal.moves[k], &paths) &&
              platform_same_file(paths.source, program) && updater_fits(std::snprintf(target, size, "%s", paths.stored), size);
    }
  }
  journal_free(&journal);
  if (!waits) target[0] = 0;
  return waits;
}

int updater_cleanup_old(const char* base) {
  updater.unfinished[0] = 0;
  updater.unfinished_reason[0] = 0;
  updater.undone[0] = 0;
  updater.undone_reason[0] = 0;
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
    if (!install_folder_file(base, UPDATE_JOURNAL, journal, sizeof journal) || !platform_entry_exists(journal)) return 1;
    install_leave_unfinished_because("an earlier update cut off cannot be set right (its lock file cannot be made)",
                                     reason, "update_lock not made");
    return 0;
  }
  const int settled = cleanup_under_lock(base);
  updater_unlock();
  // Handed to the finishing program, the install is that program's to settle: nothing is left for this run to say.
  return settled || updater.handed_over;
}
