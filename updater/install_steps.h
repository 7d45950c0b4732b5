// The install's parts, shared by its files and by nothing else: the paths in
// the program's folder, a failure's cause, the moves and their undoing
// (moves.cpp), the journal (journal.cpp), the list of old copies
// (old_copies.cpp) and the settling at a start (settle.cpp). updater.h says
// what the rest of the program calls.
#pragma once
#include <cstddef>
#include <cstdio>

#include "updater/updater.h"

// base + name, a file of the updater's own in the program's folder (the
// journal, the list of old copies); 0 when it does not fit.
int install_folder_file(const char* base, const char* name, char* out, size_t size);
// Counts a step that changed the disk and calls updater_step_hook with it.
void install_step_done(int* step);

// --- Causes (install.cpp) ---
// The short cause of a write or a move in the program's folder that failed,
// reason the system's answer; "" when it tells none the player can act on.
const char* install_cause_of(int reason);
// The failure of the install: what failed and the system's answer for the
// menu and stderr, its short cause (else fallback) for the bar.
void install_fail_because(const char* what, int reason, const char* fallback);
// What an earlier update left that could not be set right (updater.unfinished
// and its short cause): message for stderr and the menu, reason for the bar.
void install_leave_unfinished(const char* message, const char* reason);
// The same for a write or a move that failed with errno reason.
void install_leave_unfinished_because(const char* what, int reason, const char* fallback);

// --- Moves (moves.cpp) ---
// The paths of one move, in the system's own separators below the program's folder.
struct MovePaths {
  char source[UPDATER_MAX_PATH];    // the staged file
  char target[UPDATER_MAX_PATH];    // where it goes, as the package names it
  char stored[UPDATER_MAX_PATH];    // the program's file standing there, by the name the system holds it under
  char backup[UPDATER_MAX_PATH];    // where that file is kept until the next start
};
// The folder part of path (without its last name) into out.
void move_folder_of(const char* path, char* out, size_t size);
// 0 when a path does not fit.
int move_paths(const char* base, size_t top, const UpdaterMove* move, MovePaths* paths);
// Whether a move was made, as the disk shows it (the one rule for the
// install's undoing, the start's and the finishing program's).
// A move cut off inside itself (a second name made, the first not yet
// removed) is neither: its undoing takes the second name away first.
enum MoveState { MOVE_NOT_MADE = 0, MOVE_MADE = 1 };
MoveState move_state(const MovePaths* paths, const UpdaterMove* move);
// Puts a staged file in place of the program's own file it replaces, the old
// one kept as its copy; 1/0 with errno the failed call's.
int move_replace_own_file(const MovePaths* paths, int* step);
// Makes a move left to the finishing program (the program's own file): a
// copy of the old file under its copy's name, then the new file renamed over
// the old one in one step. 1/0 with errno the failed call's.
int move_finish_program(const MovePaths* paths, int* step);
// Undoes the moves that were made, last first; 1 when all is as before the
// install, else 0 with *reason the first failure's errno.
int move_roll_back(const char* base, size_t top, const UpdaterMove* moves, int count, int* step, int* reason);
// Puts on the disk, each once, the folders that the moves changed and those
// above the folders they made; 1/0.
int move_sync_folders(const char* base, size_t top, const UpdaterMove* moves, int count);
// Where the folders along a new file's name that do not stand yet begin; -1 when every one stands.
int move_first_missing_folder(const char* base, const char* rel);

// --- The journal (journal.cpp) ---
// The journal's last line.
enum JournalMark { MARK_NONE, MARK_DONE, MARK_FINISHING };
// How far a journal's write went.
enum JournalWritten {
  JOURNAL_NOT_WRITTEN = 0,  // the journal on the disk is as it was
  JOURNAL_NOT_SYNCED = 1,   // in place under its name, but its folder could not be put on the disk
  JOURNAL_ON_DISK = 2,
};
// Writes the journal whole (a temporary file on the disk, renamed over the journal).
JournalWritten journal_write(const char* base, size_t top, const UpdaterMove* moves, int count, JournalMark mark,
                             int* step);
// A journal as read back.
struct Journal {
  UpdaterMove* moves;  // room for room of them, grown as lines come (a journal holds a package's few files)
  int count;
  int room;
  int no_memory;
  size_t top;
  int lines;
  int done;
  int finishing;  // the move left to the finishing program is still to make
  int damaged;    // a line that no install writes, or one that names what no install moves
};
// Reads the journal of the folder base (moves allocated; journal_free frees
// them): 1 read, 0 none, -1 not read (no memory, or the file cannot be read).
// Every name is checked: below the folder, past its top folder, no link along
// it, and one of the program's own files (a new file only where it stands).
int journal_read(const char* base, Journal* journal);
void journal_free(Journal* journal);
// 1 when a list line (update_old.txt) or a journal's name could name a file outside the program's folder.
int journal_name_unsafe(const char* name);

// --- The list of old copies, update_old.txt (old_copies.cpp) ---
// Adds the names of the files the moves replaced to the list (a name listed
// already is not repeated). The list is written whole: a temporary file on the
// disk, renamed over the list, and the folder put on the disk. 1 when done,
// else 0 with errno the cause.
int old_copies_add(const char* base, size_t top, const UpdaterMove* moves, int count);
// Deletes the copies the list names, keeping the lines of those still in use
// (a program that still runs, on Windows); 0 when a copy stays in a folder
// that cannot be written, or the list cannot be rewritten (updater.unfinished says).
int old_copies_delete(const char* base);

// --- At a start (settle.cpp) ---
// Finishes or undoes an install cut off, as its journal says; 1 when none is
// left to act on, 0 when the journal stays (updater.unfinished says why).
int settle_journal(const char* base);
