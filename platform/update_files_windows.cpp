// The updater's platform calls on Windows.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/update_files.h"
#include "platform/windows_path.h"

namespace {

// Opens path for writing, made when missing, without following a link (a
// reparse point: a symbolic link or a junction); INVALID_HANDLE_VALUE with
// errno set when it cannot be opened or is a link.
HANDLE open_no_link(const wchar_t* path) {
  HANDLE handle = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    platform_fail_with_last_error();
    return handle;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    CloseHandle(handle);
    errno = ELOOP;
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

}  // namespace

int platform_write_new_file(const char* path, const void* data, size_t size) {
  wchar_t wide[WIDE_PATH_SIZE];
  if (!platform_wide_path(path, wide, WIDE_PATH_SIZE)) return 0;
  HANDLE handle = open_no_link(wide);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  // errno tells the first failure's cause.
  int ok = SetEndOfFile(handle) ? 1 : platform_fail_with_last_error();
  const char* p = static_cast<const char*>(data);
  while (ok && size > 0) {
    DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, p, part, &written, nullptr)) {
      ok = platform_fail_with_last_error();
    } else if (written == 0) {
      errno = EIO;
      ok = 0;
    }
    p += written;
    size -= written;
  }
  // On the disk before the install renames it over a file of the program.
  if (ok && !FlushFileBuffers(handle)) ok = platform_fail_with_last_error();
  if (!CloseHandle(handle) && ok) ok = platform_fail_with_last_error();
  // Half a file is no use to anyone, and on a full disk it keeps the disk full.
  if (!ok) DeleteFileW(wide);
  return ok;
}

FILE* platform_open_text_no_link(const char* path, int append) {
  wchar_t wide[WIDE_PATH_SIZE];
  if (!platform_wide_path(path, wide, WIDE_PATH_SIZE)) return nullptr;
  HANDLE handle = open_no_link(wide);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  if (!append && !SetEndOfFile(handle)) {
    platform_fail_with_last_error();
    CloseHandle(handle);
    return nullptr;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | (append ? _O_APPEND : 0));
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE* file = _fdopen(fd, append ? "ab" : "wb");
  if (!file) _close(fd);
  return file;
}

int platform_is_real_folder(const char* path) {
  wchar_t wide[WIDE_PATH_SIZE];
  if (!platform_wide_path(path, wide, WIDE_PATH_SIZE)) return 0;
  DWORD attributes = GetFileAttributesW(wide);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

int platform_entry_exists(const char* path) {
  wchar_t wide[WIDE_PATH_SIZE];
  return platform_wide_path(path, wide, WIDE_PATH_SIZE) && GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES;
}

PlatformEntry platform_entry_name(const char* folder, const char* name, char* stored, size_t size) {
  if (size == 0) return PLATFORM_ENTRY_UNKNOWN;
  stored[0] = 0;
  char path[4096];
  size_t length = std::strlen(folder);
  const char* between = length == 0 || folder[length - 1] == '/' || folder[length - 1] == '\\' ? "" : "\\";
  int n = std::snprintf(path, sizeof path, "%s%s%s", folder, between, name);
  wchar_t wide[WIDE_PATH_SIZE];
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path || !name[0] || std::strpbrk(name, "/\\*?") ||
      !platform_wide_path(path, wide, WIDE_PATH_SIZE))
    return PLATFORM_ENTRY_UNKNOWN;
  // The system's own lookup, in its own case rules (which no table of ours
  // matches) and its short names: what it finds is what a move to the name meets.
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileExW(wide, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return PLATFORM_ENTRY_NONE;
    return GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES ? PLATFORM_ENTRY_UNLISTED : PLATFORM_ENTRY_UNKNOWN;
  }
  FindClose(find);
  const int limit = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
  if (WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, stored, limit, nullptr, nullptr) <= 0) {
    stored[0] = 0;
    return PLATFORM_ENTRY_UNKNOWN;
  }
  return PLATFORM_ENTRY_THERE;
}

int platform_move_new(const char* from, const char* to) {
  wchar_t wide_from[WIDE_PATH_SIZE], wide_to[WIDE_PATH_SIZE];
  if (!platform_wide_path(from, wide_from, WIDE_PATH_SIZE) || !platform_wide_path(to, wide_to, WIDE_PATH_SIZE))
    return 0;
  // Without MOVEFILE_REPLACE_EXISTING the move itself refuses a file standing at to.
  // A virus scanner or the indexer may hold the file for a moment: tried again for a bounded while.
  for (int tries = 0;; tries++) {
    if (MoveFileExW(wide_from, wide_to, MOVEFILE_WRITE_THROUGH)) return 1;
    DWORD error = GetLastError();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || tries >= 40) {
      SetLastError(error);
      return platform_fail_with_last_error();
    }
    Sleep(25);
  }
}

namespace {

// The volume and the file's index of the entry at path itself (a link not followed); 1/0.
int entry_identity(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
  wchar_t wide[WIDE_PATH_SIZE];
  if (!platform_wide_path(path, wide, WIDE_PATH_SIZE)) return 0;
  HANDLE handle = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  const int ok = GetFileInformationByHandle(handle, info) != 0;
  CloseHandle(handle);
  return ok;
}

}  // namespace

int platform_link_new(const char* from, const char* to) {
  wchar_t wide_from[WIDE_PATH_SIZE], wide_to[WIDE_PATH_SIZE];
  if (!platform_wide_path(from, wide_from, WIDE_PATH_SIZE) || !platform_wide_path(to, wide_to, WIDE_PATH_SIZE))
    return 0;
  // A second name is made only where none stands. A running program's file takes one.
  if (CreateHardLinkW(wide_to, wide_from, nullptr)) return 1;
  const DWORD error = GetLastError();
  // What a volume without hard links answers (FAT, exFAT, some shares).
  if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) return -1;
  SetLastError(error);
  return platform_fail_with_last_error();
}

int platform_same_entry(const char* a, const char* b) {
  BY_HANDLE_FILE_INFORMATION first, second;
  return entry_identity(a, &first) && entry_identity(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

int platform_make_runnable(const char*) { return 1; }

// Windows has no run bit: what a file can carry over is whether it is read-only.
int platform_copy_mode(const char* from, const char* to) {
  wchar_t wide_from[WIDE_PATH_SIZE], wide_to[WIDE_PATH_SIZE];
  if (!platform_wide_path(from, wide_from, WIDE_PATH_SIZE) || !platform_wide_path(to, wide_to, WIDE_PATH_SIZE))
    return 0;
  DWORD source = GetFileAttributesW(wide_from);
  DWORD target = GetFileAttributesW(wide_to);
  if (source == INVALID_FILE_ATTRIBUTES || target == INVALID_FILE_ATTRIBUTES) return platform_fail_with_last_error();
  // A link's own attributes say nothing of a file, and a folder is none.
  if (source & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return 0;
  DWORD mode = (target & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) | (source & FILE_ATTRIBUTE_READONLY);
  if (mode == target) return 1;
  return SetFileAttributesW(wide_to, mode) ? 1 : platform_fail_with_last_error();
}

namespace {

// The new process's handles in *started (to be closed); 0 when it did not start.
int start_process(const char* path, char* const* argv, PROCESS_INFORMATION* started) {
  // The longest command line CreateProcessW takes is 32767 wide characters.
  constexpr size_t LINE_SIZE = 32768;
  wchar_t wide_path[WIDE_PATH_SIZE];
  if (!platform_wide_path(path, wide_path, WIDE_PATH_SIZE)) return 0;
  char* line = static_cast<char*>(std::malloc(LINE_SIZE));
  wchar_t* wide_line = static_cast<wchar_t*>(std::malloc(LINE_SIZE * sizeof(wchar_t)));
  int ok = line && wide_line && platform_quote_command_line(line, LINE_SIZE, argv) &&
           platform_wide_text(line, wide_line, LINE_SIZE);
  if (ok) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // No handle of ours goes to the new program: it must not hold our files open after we end.
    ok = CreateProcessW(wide_path, wide_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, started) != 0;
    if (ok) CloseHandle(started->hThread);
    else platform_fail_with_last_error();
  }
  std::free(line);
  std::free(wide_line);
  return ok;
}

}  // namespace

int platform_start_program(const char* path, char* const* argv) {
  PROCESS_INFORMATION started{};
  if (!start_process(path, argv, &started)) return 0;
  CloseHandle(started.hProcess);
  return 1;
}

int platform_run_program(const char* path, char* const* argv) {
  PROCESS_INFORMATION started{};
  if (!start_process(path, argv, &started)) return -1;
  DWORD code = 0;
  const bool ended = WaitForSingleObject(started.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                     GetExitCodeProcess(started.hProcess, &code);
  CloseHandle(started.hProcess);
  return ended ? static_cast<int>(code) : -1;
}
