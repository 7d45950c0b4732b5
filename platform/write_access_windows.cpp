// Whether a folder can be written, on Windows.
#include <windows.h>

#include <cwchar>

#include "platform/windows_path.h"
#include "platform/write_access.h"

PlatformWriteAnswer platform_write_answer(long code) {
  switch (static_cast<DWORD>(code)) {
    case ERROR_SUCCESS:
      return PLATFORM_WRITABLE;
    // Program Files for a player without the administrator's rights, a share
    // or a medium that is read-only.
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
      return PLATFORM_READ_ONLY;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY:
      return PLATFORM_NO_FOLDER;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return PLATFORM_DISK_FULL;
    default:
      return PLATFORM_WRITE_FAILED;
  }
}

PlatformWriteAnswer platform_folder_writable(const char* folder) {
  wchar_t wide[WIDE_PATH_SIZE];
  if (!platform_wide_path(folder[0] ? folder : ".", wide, WIDE_PATH_SIZE - 64)) return PLATFORM_WRITE_FAILED;
  size_t length = wcslen(wide);
  while (length > 0 && (wide[length - 1] == L'\\' || wide[length - 1] == L'/')) length--;
  // A name of this process's own; one left by another of its runs is passed over.
  for (int k = 0; k < 100; k++) {
    swprintf(wide + length, 64, L"\\.vostrelan-write-%lu-%d", GetCurrentProcessId(), k);
    // Gone when closed, whatever happens to this process.
    HANDLE file = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return PLATFORM_WRITABLE;
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return platform_write_answer(static_cast<long>(error));
  }
  return PLATFORM_WRITE_FAILED;
}
