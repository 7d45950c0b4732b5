// Platform calls of the updater beyond the common ones (platform/platform.h):
// writing a staged file or the list of old copies without following a link,
// telling real folders from links, carrying a file's permission bits over to its replacement, and
// starting a program from an argument vector (no shell, no inherited files
// beyond the standard three). Paths are UTF-8 with "/" separators (Windows
// takes a backslash as well). The system's own calls live in
// update_files_posix.cpp and update_files_windows.cpp.
#pragma once
#include <cstddef>
#include <cstdio>

// Creates or empties path and writes size bytes; refuses when path is a link. 1 when written, on the disk and
// closed; else 0 with errno telling why, and a file it began to write is removed (a full disk keeps no half file).
int platform_write_new_file(const char* path, const void* data, size_t size);
// Opens path for writing text, appending or from empty, creating it; NULL when path is a link or cannot be opened.
FILE* platform_open_text_no_link(const char* path, int append);
// 1 when path is a folder itself, not a link to one.
int platform_is_real_folder(const char* path);
// 1 when anything (file, folder, link) has this name.
int platform_entry_exists(const char* path);
// What stands at a name in a folder, as the system answers at the moment it is asked.
enum PlatformEntry : int {
  PLATFORM_ENTRY_UNKNOWN = -1,  // the system could not say (the folder cannot be searched or listed)
  PLATFORM_ENTRY_NONE = 0,      // nothing: a file made under that name would be new
  PLATFORM_ENTRY_THERE = 1,     // an entry, its name as the folder holds it in stored
  PLATFORM_ENTRY_UNLISTED = 2,  // an entry, but the folder cannot be listed to say under what name
};
// Asks the system what a file or folder made as folder/name would meet: on
// Windows its own lookup, which answers in its own case rules and gives the
// entry's name as it is stored; on Linux the name's exact bytes, and the
// stored name from the folder's listing. stored ("" unless THERE) takes at most size - 1 bytes.
PlatformEntry platform_entry_name(const char* folder, const char* name, char* stored, size_t size);
// Renames from to to only when nothing stands at to, in one step: a file made
// at to meanwhile is kept and the rename fails. 1 when done, else 0.
int platform_move_new(const char* from, const char* to);
#ifndef _WIN32
// What platform_move_new falls back on where the file system has no rename that
// never replaces: a second name made only where none stands, then the first
// removed; 1/0. Cut off between the two, the file has both names.
int platform_move_new_by_link(const char* from, const char* to);
// The system's rename that never replaces (renameat2 with RENAME_NOREPLACE):
// 0 or -1 with errno. Tests put one in its place that answers EINVAL, as a
// file system without such a rename (NFS) does.
extern int (*platform_rename_no_replace)(const char* from, const char* to);
// Called after platform_move_new_by_link made its second name and before it
// removes the first; null in the program. Tests stop there.
extern void (*platform_after_link_hook)();
#endif
// Gives from a second name at to, only where nothing stands: 1 when made, 0
// when it failed, -1 when the file system makes no second names (hard links).
int platform_link_new(const char* from, const char* to);
// 1 when a and b are two names of the very same entry (the same file, not
// through a link: a link is an entry of its own), else 0.
int platform_same_entry(const char* a, const char* b);
// Gives to the permission bits of from (so a program keeps its run bit; on
// Windows, which has none, the read-only attribute), only when from is a
// regular file itself (never through a link, which may point anywhere); 1/0.
int platform_copy_mode(const char* from, const char* to);
// Gives a staged file the run bit its package gives it (owner, group and
// others may run it; Windows has none: nothing to do); 1/0.
int platform_make_runnable(const char* path);
// Starts path as a new process with argv (NULL-terminated; argv[0] is its name); 1 when it started.
int platform_start_program(const char* path, char* const* argv);
// Starts path as platform_start_program does and waits for it to end; its exit
// code, -1 when it could not be started or did not exit by itself.
int platform_run_program(const char* path, char* const* argv);
// Writes argv (NULL-terminated) as one Windows command line that the C runtime and
// CommandLineToArgvW split back into the same arguments: each in double quotes,
// a quote inside one and the backslashes before it or before the closing quote
// escaped. argv[0], the program, is split by other rules and is written as it is
// in quotes; 0 (out empty) when it holds a quote or the line does not fit, else 1.
int platform_quote_command_line(char* out, size_t size, char* const* argv);
