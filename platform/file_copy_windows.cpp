// Copying a file to a new name on Windows.
#include <windows.h>

#include "platform/file_copy.h"
#include "platform/windows_path.h"

int platform_copy_new_file(const char* from, const char* to) {
  wchar_t wide_from[WIDE_PATH_SIZE], wide_to[WIDE_PATH_SIZE];
  if (!platform_wide_path(from, wide_from, WIDE_PATH_SIZE) || !platform_wide_path(to, wide_to, WIDE_PATH_SIZE))
    return 0;
  // TRUE: never over a file that stands at to. The copy reads a file another
  // process has loaded, which its sharing allows.
  if (!CopyFileW(wide_from, wide_to, TRUE)) return platform_fail_with_last_error();
  HANDLE copy = CreateFileW(wide_to, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const int synced = copy != INVALID_HANDLE_VALUE && FlushFileBuffers(copy);
  if (copy != INVALID_HANDLE_VALUE) CloseHandle(copy);
  if (synced) return 1;
  const DWORD error = GetLastError();
  DeleteFileW(wide_to);
  SetLastError(error);
  return platform_fail_with_last_error();
}
