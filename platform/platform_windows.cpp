// The platform calls on Windows: UTF-8 paths are turned into wide text for the
// system's wide calls, so that any name works whatever the code page.
#include <windows.h>
#include <io.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <string>

#include "platform/path_parts.h"
#include "platform/platform.h"
#include "platform/utf8_path.h"
#include "platform/windows_path.h"

int platform_wide_text(const char* text, wchar_t* out, size_t count) {
  if (count == 0 || count > 0x7FFFFFFF) {
    errno = EINVAL;
    return 0;
  }
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out, static_cast<int>(count)) > 0) return 1;
  errno = GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : EILSEQ;
  out[0] = 0;
  return 0;
}

int platform_wide_path(const char* path, wchar_t* out, size_t count) {
  if (!platform_wide_text(path, out, count)) return 0;
  if (wcsncmp(out, L"\\\\?\\", 4) == 0 || wcsncmp(out, L"\\\\.\\", 4) == 0) return 1;
  // Past MAX_PATH (less room for a file's name in a folder being made), the
  // working folder's length counted, the plain form fails unless the system was
  // set to take long paths; the "\\?\" form always works, but is taken as
  // written: no working folder, no "." or "..", no "/". GetFullPathNameW makes
  // the path whole as the plain form's calls would have.
  wchar_t full[WIDE_PATH_SIZE];
  const DWORD n = GetFullPathNameW(out, WIDE_PATH_SIZE, full, nullptr);
  if (n > 0 && n < MAX_PATH - 12) return 1;
  out[0] = 0;
  if (n == 0) return platform_fail_with_last_error();
  // A share's \\server\share\... becomes \\?\UNC\server\share\...
  const bool share = full[0] == L'\\' && full[1] == L'\\';
  const wchar_t* prefix = share ? L"\\\\?\\UNC" : L"\\\\?\\";
  const wchar_t* rest = share ? full + 1 : full;
  if (n >= WIDE_PATH_SIZE || wcslen(prefix) + wcslen(rest) >= count) {
    errno = ENAMETOOLONG;
    return 0;
  }
  wcscpy(out, prefix);
  wcscat(out, rest);
  return 1;
}

int platform_utf8_path(const char* path, std::filesystem::path* out) {
  out->clear();
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (n <= 0) {
    errno = EILSEQ;
    return 0;
  }
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), n);
  wide.pop_back();
  *out = std::move(wide);
  return 1;
}

int platform_utf8_of_path(const std::filesystem::path& path, std::string* out) {
  out->clear();
  const std::wstring& wide = path.native();
  if (wide.empty()) return 1;
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) {
    errno = EILSEQ;
    return 0;
  }
  out->resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.c_str(), -1, out->data(), n, nullptr, nullptr);
  out->pop_back();
  return 1;
}

int platform_errno_of(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
      return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return 0;
  }
}

int platform_fail_with_last_error() {
  const int reason = platform_errno_of(GetLastError());
  errno = reason ? reason : EIO;
  return 0;
}

int platform_write_error(const char* path) {
  const int reason = errno;
  if (reason != EINVAL) return reason;
  // EINVAL is how the C library tells a system error it has no value for (a
  // disk full as ERROR_HANDLE_DISK_FULL, a file too large) and, under Wine, a
  // write the system cut short for want of room, which leaves no code at all.
  // The code it kept counts only when a write alone gives it: an older call's
  // (a file not found) may still be there.
  const int kept = platform_errno_of(static_cast<unsigned long>(_doserrno));
  if (kept == ENOSPC || kept == EFBIG) return kept;
  if (!path) return reason;
  // Else the disk's own room tells: a write cut short with less than a
  // megabyte left, the most the C library holds back, met the disk's end.
  char folder[4200];
  const size_t length = platform_folder_length(path, std::strlen(path));
  if (length + 2 > sizeof folder) return reason;
  std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(length), path);
  if (!length) std::snprintf(folder, sizeof folder, ".");
  wchar_t wide[WIDE_PATH_SIZE];
  if (!platform_wide_path(folder, wide, WIDE_PATH_SIZE - 2)) return reason;
  const size_t end = wcslen(wide);
  if (end > 0 && wide[end - 1] != L'\\' && wide[end - 1] != L'/') wcscat(wide, L"\\");  // a share's root needs it
  ULARGE_INTEGER room;
  if (GetDiskFreeSpaceExW(wide, &room, nullptr, nullptr) && room.QuadPart < (1u << 20)) return ENOSPC;
  return reason;
}

namespace {

// A byte far past any end a file of ours reaches: the lock on it marks the file
// in use without keeping anyone from reading what the file holds, as a lock on
// its bytes would (Windows' locks bar reads and writes of the bytes they cover).
constexpr DWORD IN_USE_BYTE_LOW = 0xFFFFFFF0u;
constexpr DWORD IN_USE_BYTE_HIGH = 0x3FFFFFFFu;

int lock_in_use_byte(HANDLE handle) {
  OVERLAPPED at{};
  at.Offset = IN_USE_BYTE_LOW;
  at.OffsetHigh = IN_USE_BYTE_HIGH;
  return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

// How long a replace is tried again while another program holds one of its files, and the pause between tries.
constexpr ULONGLONG REPLACE_RETRY_MS = 1000;
constexpr DWORD REPLACE_RETRY_PAUSE_MS = 25;

HANDLE handle_of(FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

DWORD attributes_of(const wchar_t* path) { return GetFileAttributesW(path); }

// Windows refuses to delete or rename over a read-only file, which POSIX systems
// allow: a caller that replaces or deletes a file means it, so the mark is taken
// off for the call and put back when the call fails all the same.
template <typename Call>
int clearing_read_only(const wchar_t* path, Call call) {
  if (call()) return 1;
  DWORD error = GetLastError();
  DWORD attributes = attributes_of(path);
  if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
      !(attributes & FILE_ATTRIBUTE_READONLY) || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    SetLastError(error);
    return platform_fail_with_last_error();
  }
  if (!SetFileAttributesW(path, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
    return platform_fail_with_last_error();
  if (call()) return 1;
  error = GetLastError();
  SetFileAttributesW(path, attributes);
  SetLastError(error);
  return platform_fail_with_last_error();
}

// A regular file: no folder, and a link only when what it leads to is a file (as stat follows links).
int is_file(const wchar_t* path) {
  DWORD attributes = attributes_of(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return 1;
  HANDLE target = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info;
  int file = GetFileInformationByHandle(target, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  CloseHandle(target);
  return file;
}

// UTF-8 of wide text into out; 0 (out empty) when it does not fit.
int utf8_of(const wchar_t* text, char* out, size_t size) {
  if (size == 0) return 0;
  int limit = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, out, limit, nullptr, nullptr) > 0) return 1;
  out[0] = 0;
  return 0;
}

}  // namespace

int platform_program_path(char* out, size_t size) {
  if (size == 0) return 0;
  out[0] = 0;
  wchar_t wide[WIDE_PATH_SIZE];
  DWORD n = GetModuleFileNameW(nullptr, wide, WIDE_PATH_SIZE);
  // A name that filled the buffer may have been cut.
  if (n == 0 || n >= WIDE_PATH_SIZE) return 0;
  return utf8_of(wide, out, size);
}

int platform_make_folder(const char* path) {
  wchar_t wide[WIDE_PATH_SIZE];
  if (!platform_wide_path(path, wide, WIDE_PATH_SIZE)) return 0;
  if (CreateDirectoryW(wide, nullptr)) return 1;
  if (GetLastError() != ERROR_ALREADY_EXISTS) return platform_fail_with_last_error();
  DWORD attributes = attributes_of(wide);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 1;
  errno = EEXIST;
  return 0;
}

int platform_remove_folder(const char* path) {
  wchar_t wide[WIDE_PATH_SIZE];
  if (!platform_wide_path(path, wide, WIDE_PATH_SIZE)) return 0;
  // RemoveDirectoryW takes away a link to a folder as well; rmdir does not, nor does this.
  DWORD attributes = attributes_of(wide);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    errno = ENOTDIR;
    return 0;
  }
  return RemoveDirectoryW(wide) ? 1 : platform_fail_with_last_error();
}

int platform_replace_file(const char* from, const char* to) {
  wchar_t wide_from[WIDE_PATH_SIZE], wide_to[WIDE_PATH_SIZE];
  if (!platform_wide_path(from, wide_from, WIDE_PATH_SIZE) || !platform_wide_path(to, wide_to, WIDE_PATH_SIZE))
    return 0;
  // One step on the same volume. The write-through flag only waits for the rename itself to
  // reach the disk, not the file's data: a caller replacing a file flushes it first.
  auto move = [&] { return MoveFileExW(wide_from, wide_to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0; };
  // A virus scanner or the indexer may hold either file for a moment without sharing its
  // deletion: the move is tried again for a short, bounded while before it counts as failed.
  ULONGLONG start = GetTickCount64();
  for (;;) {
    if (clearing_read_only(wide_to, move)) return 1;
    DWORD error = GetLastError();
    DWORD attributes = attributes_of(wide_to);
    int held = (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) &&
               (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY));
    if (!held || GetTickCount64() - start >= REPLACE_RETRY_MS) {
      SetLastError(error);
      return platform_fail_with_last_error();
    }
    Sleep(REPLACE_RETRY_PAUSE_MS);
  }
}

int platform_sync_file(FILE* file) {
  if (std::fflush(file) != 0) return 0;
  HANDLE handle = handle_of(file);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return 0;
  }
  return FlushFileBuffers(handle) ? 1 : platform_fail_with_last_error();
}

int platform_delete_file(const char* path) {
  wchar_t wide[WIDE_PATH_SIZE];
  if (!platform_wide_path(path, wide, WIDE_PATH_SIZE)) return 0;
  return clearing_read_only(wide, [&] { return DeleteFileW(wide) != 0; });
}

int platform_truncate_file(FILE* file, unsigned long long size) {
  if (size > static_cast<unsigned long long>(INT64_MAX)) {
    errno = EINVAL;
    return 0;
  }
  return std::fflush(file) == 0 && _chsize_s(_fileno(file), static_cast<long long>(size)) == 0;
}

// The lock goes with the open file and ends when the file is closed or the process ends.
int platform_mark_in_use(FILE* file) {
  HANDLE handle = handle_of(file);
  return handle != INVALID_HANDLE_VALUE && lock_in_use_byte(handle);
}

int platform_file_in_use(const char* path) {
  wchar_t wide[WIDE_PATH_SIZE];
  if (!platform_wide_path(path, wide, WIDE_PATH_SIZE)) return 0;
  HANDLE handle = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A file another process opened without sharing it is in use as surely as a marked one.
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  int held = 0;
  if (lock_in_use_byte(handle)) {
    OVERLAPPED at{};
    at.Offset = IN_USE_BYTE_LOW;
    at.OffsetHigh = IN_USE_BYTE_HIGH;
    UnlockFileEx(handle, 0, 1, 0, &at);
  } else {
    held = GetLastError() == ERROR_LOCK_VIOLATION;
  }
  CloseHandle(handle);
  return held;
}

int platform_file_exists(const char* path) {
  wchar_t wide[WIDE_PATH_SIZE];
  return platform_wide_path(path, wide, WIDE_PATH_SIZE) && is_file(wide);
}

FILE* platform_open_file(const char* path, const char* mode) {
  wchar_t wide[WIDE_PATH_SIZE];
  if (!platform_wide_path(path, wide, WIDE_PATH_SIZE)) return nullptr;
  // "N": not handed to started programs.
  wchar_t wide_mode[16];
  size_t n = std::strlen(mode);
  if (n + 2 > sizeof wide_mode / sizeof wide_mode[0]) {
    errno = EINVAL;
    return nullptr;
  }
  for (size_t k = 0; k < n; k++) wide_mode[k] = static_cast<wchar_t>(static_cast<unsigned char>(mode[k]));
  wide_mode[n] = L'N';
  wide_mode[n + 1] = 0;
  FILE* file = _wfopen(wide, wide_mode);
  if (!file) errno = platform_open_error(path);
  return file;
}

int platform_open_error(const char* path) {
  const int reason = errno;
  if (reason != ENOENT && reason != EINVAL) return reason;
  // The C library tells a name too long as a file not found or a bad
  // argument; the system's code it kept says which, and where it kept none
  // (Wine keeps none) a part longer than any Windows file system takes does.
  // ERROR_INVALID_NAME alone is also a name with a letter Windows refuses
  // ("?", ":"): such a name is not called too long.
  const unsigned long kept = static_cast<unsigned long>(_doserrno);
  if (kept == ERROR_FILENAME_EXCED_RANGE) return ENAMETOOLONG;
  if (path && platform_longest_name(path) > PLATFORM_NAME_MAX) return ENAMETOOLONG;
  return reason;
}

namespace {

// Which entries a listing gives: found is the entry, named name in UTF-8, and
// search the searched folder's path with its separator, length characters long.
using EntryFilter = int (*)(const WIN32_FIND_DATAW& found, const char* name, const wchar_t* search, size_t length,
                            const char* pattern);

// Calls each for every entry of folder that keep takes; how many, or -1 when the folder cannot be read.
int list_folder(const char* folder, EntryFilter keep, const char* pattern, void (*each)(const char* name, void* user),
                void* user) {
  wchar_t search[WIDE_PATH_SIZE];
  // An empty folder name would search the drive's root.
  if (!folder[0] || !platform_wide_path(folder, search, WIDE_PATH_SIZE - 2)) return -1;
  size_t length = wcslen(search);
  if (search[length - 1] != L'\\' && search[length - 1] != L'/') search[length++] = L'\\';
  search[length] = L'*';
  search[length + 1] = 0;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileExW(search, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : -1;
  int count = 0;
  char name[1024];
  do {
    // A name with a lone surrogate comes out with U+FFFD in its place.
    if (!utf8_of(found.cFileName, name, sizeof name) || !keep(found, name, search, length, pattern)) continue;
    if (each) each(name, user);
    count++;
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return count;
}

// A regular file (or a link to one) whose name matches the pattern.
int is_matching_file(const WIN32_FIND_DATAW& found, const char* name, const wchar_t* search, size_t length,
                     const char* pattern) {
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !platform_name_matches(pattern, name)) return 0;
  if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return 1;
  size_t name_length = wcslen(found.cFileName);
  if (length + name_length >= WIDE_PATH_SIZE) return 0;
  wchar_t path[WIDE_PATH_SIZE];
  std::memcpy(path, search, length * sizeof(wchar_t));
  std::memcpy(path + length, found.cFileName, (name_length + 1) * sizeof(wchar_t));
  return is_file(path);
}

int is_entry(const WIN32_FIND_DATAW& found, const char*, const wchar_t*, size_t, const char*) {
  return std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0;
}

}  // namespace

int platform_list_files(const char* folder, const char* pattern,
                        void (*each)(const char* name, void* user), void* user) {
  // Windows' own wildcards differ (a "*.inp" finds "x.inpx" by its short name):
  // every entry is listed and the shared rules pick the names.
  return list_folder(folder, is_matching_file, pattern, each, user);
}

int platform_list_entries(const char* folder, void (*each)(const char* name, void* user), void* user) {
  return list_folder(folder, is_entry, "", each, user);
}

int platform_local_time(std::time_t t, std::tm* out) { return localtime_s(out, &t) == 0; }
