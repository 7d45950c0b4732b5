// What the program asks of a path, on Windows: every path reaches the system
// through platform_wide_path, so that one past MAX_PATH takes the "\\?\" form
// whatever the system's long-path setting.
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/file_info.h"
#include "platform/windows_path.h"

namespace {

// The file or folder path names, links followed, opened for its attributes only
// and shared with every other use; INVALID_HANDLE_VALUE when it cannot be.
HANDLE open_for_information(const char* path) {
  wchar_t wide[WIDE_PATH_SIZE];
  if (!platform_wide_path(path, wide, WIDE_PATH_SIZE)) return INVALID_HANDLE_VALUE;
  // A folder opens only with the backup flag.
  return CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

int information_of(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE handle = open_for_information(path);
  if (handle == INVALID_HANDLE_VALUE) return platform_fail_with_last_error();
  int known = GetFileInformationByHandle(handle, info) != 0;
  if (!known) platform_fail_with_last_error();
  CloseHandle(handle);
  return known;
}

}  // namespace

int platform_is_folder(const char* path) {
  wchar_t wide[WIDE_PATH_SIZE];
  if (!platform_wide_path(path, wide, WIDE_PATH_SIZE)) return 0;
  DWORD attributes = GetFileAttributesW(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return 1;
  // A link to a folder counts only when what it leads to is there.
  BY_HANDLE_FILE_INFORMATION info;
  return information_of(path, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

int platform_file_size(const char* path, uint64_t* size) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!information_of(path, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  *size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  return 1;
}

int platform_same_file(const char* a, const char* b) {
  BY_HANDLE_FILE_INFORMATION first, second;
  return information_of(a, &first) && information_of(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

// GetFullPathNameW only works on the text (and the working folder), so the
// plain form serves at any length; "/" becomes "\".
int platform_absolute_path(const char* path, char* out, size_t size) {
  if (size == 0) return 0;
  out[0] = 0;
  wchar_t wide[WIDE_PATH_SIZE], full[WIDE_PATH_SIZE];
  if (!platform_wide_text(path, wide, WIDE_PATH_SIZE)) return 0;
  DWORD n = GetFullPathNameW(wide, WIDE_PATH_SIZE, full, nullptr);
  if (n == 0) return platform_fail_with_last_error();
  int limit = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
  if (n >= WIDE_PATH_SIZE || WideCharToMultiByte(CP_UTF8, 0, full, -1, out, limit, nullptr, nullptr) <= 0) {
    out[0] = 0;
    errno = ENAMETOOLONG;
    return 0;
  }
  return 1;
}
