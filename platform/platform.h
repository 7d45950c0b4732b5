// Platform: the few file-system and process calls that the C++ standard
// library and SDL leave out: the program's own path and folder, making and
// removing folders, replacing a file by renaming it over another, listing a
// folder's files by pattern or all its entries, deleting and cutting files, marking a file as
// being written by this process, and the local time. Every call reports a
// plain result and never throws; paths are UTF-8, and "/" is a separator on
// every system (Windows takes a backslash as well). The system's own calls live in
// platform_posix.cpp and platform_windows.cpp, of which the build takes one.
#pragma once
#include <cstddef>
#include <cstdio>
#include <ctime>

// The system's own separator, for the paths of the program's own files that the
// updater moves and deletes; "/" does everywhere else.
#ifdef _WIN32
constexpr char PLATFORM_SEPARATOR = '\\';
#define PLATFORM_SEPARATOR_TEXT "\\"  // for a text written whole, a folder's name in a help line
#else
constexpr char PLATFORM_SEPARATOR = '/';
#define PLATFORM_SEPARATOR_TEXT "/"
#endif

// The running program's own file, as an absolute path; 1 when it fit in out, else 0 (out empty).
int platform_program_path(char* out, size_t size);
// The running program's folder with its trailing separator; 1 when known and it fit, else 0 (out empty).
int platform_program_folder(char* out, size_t size);
// Makes one folder; 1 when it was made or already is a folder, else 0.
int platform_make_folder(const char* path);
// Removes an empty folder; 1 when removed, else 0.
int platform_remove_folder(const char* path);
// Renames from over to in one step (to is replaced when it exists); 1 when done, else 0.
// It moves the name only: a caller whose file takes another's place syncs it first. On
// Windows a file held by another program (a scanner, the indexer) is waited for up to a second.
int platform_replace_file(const char* from, const char* to);
// Pushes what the C library and the system hold of an open file to the disk, so
// that a file about to replace another survives a power cut; 1 when done, else 0.
int platform_sync_file(FILE* file);
// Deletes one file; 1 when deleted, else 0 (also when it did not exist).
int platform_delete_file(const char* path);
// Cuts an open file to size bytes (its position is left as it was); 1 when done, else 0.
int platform_truncate_file(FILE* file, unsigned long long size);
// Marks an open file as being written by this process until it is closed, so
// that another instance's start does not take it for a killed run's leftover;
// 1 when marked, else 0.
int platform_mark_in_use(FILE* file);
// Opens "<path>.tmp" for writing, marked in use, and puts its name in out;
// NULL when it cannot be opened or its name does not fit.
FILE* platform_open_temporary(char* out, size_t size, const char* path);
// Ends a write begun with platform_open_temporary: ok says the writes so far
// worked (errno then tells why not); the file is synced to the disk, closed and,
// when every step worked, renamed over path (1), else deleted (0, errno the first failure's).
int platform_finish_temporary(FILE* file, const char* temp, const char* path, int ok);
// Writes bytes to path through "<path>.tmp" renamed over it, so that a full
// disk or a crash never leaves part of a file under its name; 1 when all was
// written, else 0 with errno telling why and no temporary file left behind.
int platform_write_file(const char* path, const unsigned char* bytes, size_t size);
// 1 when another process holds path marked in use (platform_mark_in_use), else 0.
int platform_file_in_use(const char* path);
// 1 when path names an existing regular file, else 0.
int platform_file_exists(const char* path);
// Opens path as std::fopen does (mode "rb", "wb", "r+b", ...), the path taken as
// UTF-8 on every system, the file not handed to started programs; NULL on failure.
FILE* platform_open_file(const char* path, const char* mode);
// 1 when name matches pattern by platform_list_files' rules, else 0.
int platform_name_matches(const char* pattern, const char* name);
// Calls each(name, user) for every regular file of folder whose name matches the
// pattern ("*" any run of characters, "?" one character (a whole UTF-8 sequence),
// every other character itself, case-sensitive on every system; a leading "."
// only matches a "." in the pattern), in no particular order; returns how many matched, or -1 when the folder cannot be read.
int platform_list_files(const char* folder, const char* pattern,
                        void (*each)(const char* name, void* user), void* user);
// Calls each(name, user) for every entry of folder (files, folders, links,
// hidden ones; not "." and ".."), in no particular order; returns how many, or
// -1 when the folder cannot be read.
int platform_list_entries(const char* folder, void (*each)(const char* name, void* user), void* user);
// Why a write, flush or close of the C library's on the file path just failed,
// as an errno value: errno; on Windows, where the C library tells a full disk
// and a file too large as EINVAL, what the system says (the code the C library
// kept, else the room left on path's disk). path may be NULL.
int platform_write_error(const char* path);
// Why an open of path just failed, as an errno value: errno; ENAMETOOLONG for
// a name too long on Windows too, where the C library tells it as ENOENT or
// EINVAL: the system's code it kept (_doserrno's ERROR_FILENAME_EXCED_RANGE)
// or, where it kept none, a part of path longer than PLATFORM_NAME_MAX.
// platform_open_file gives its errno so; path may be NULL.
int platform_open_error(const char* path);
// Writes every slash and backslash of path as PLATFORM_SEPARATOR.
void platform_use_separator(char* path);
// The local time of t, as localtime gives it but safe from other threads; 1 when known, else 0.
int platform_local_time(std::time_t t, std::tm* out);
