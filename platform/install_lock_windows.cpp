// The updater's lock on Windows: a file opened without sharing, which the
// system deletes as its one handle closes, also when the process is killed.
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "platform/install_lock.h"
#include "platform/windows_path.h"

PlatformLockResult platform_lock_take(const char* path, PlatformLock* lock) {
  lock->handle = -1;
  if (std::snprintf(lock->path, sizeof lock->path, "%s", path) >= static_cast<int>(sizeof lock->path)) {
    errno = ENAMETOOLONG;
    return PLATFORM_LOCK_FAILED;
  }
  wchar_t wide[WIDE_PATH_SIZE];
  if (!platform_wide_path(path, wide, WIDE_PATH_SIZE)) return PLATFORM_LOCK_FAILED;
  // Never through a link: the file deleted as the lock is let go would be the
  // one the link leads to. Opened as a link's own entry, a link made after
  // this look is the one deleted, never what it leads to.
  const DWORD attributes = GetFileAttributesW(wide);
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    errno = attributes & FILE_ATTRIBUTE_REPARSE_POINT ? ELOOP : EISDIR;
    return PLATFORM_LOCK_FAILED;
  }
  HANDLE handle = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Its holder opened it without sharing.
    if (GetLastError() == ERROR_SHARING_VIOLATION) return PLATFORM_LOCK_HELD;
    platform_fail_with_last_error();
    return PLATFORM_LOCK_FAILED;
  }
  lock->handle = reinterpret_cast<intptr_t>(handle);
  return PLATFORM_LOCK_TAKEN;
}

void platform_lock_release(PlatformLock* lock) {
  if (lock->handle == -1) return;
  // The file goes with the handle (FILE_FLAG_DELETE_ON_CLOSE). Its name is
  // always still this file: opened without sharing, it can be neither deleted
  // nor renamed while held, so no other process's lock ever has its name.
  CloseHandle(reinterpret_cast<HANDLE>(lock->handle));
  lock->handle = -1;
}
