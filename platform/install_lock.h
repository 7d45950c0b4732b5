// A lock on a file of its own that one process at a time holds: the
// updater's, so that two copies of the program in one folder never stage,
// install or settle an install at once. It is let go when its holder lets it
// go or ends in any way (a kill, a crash); a normal let-go also removes the
// file. On Linux an advisory lock (flock) on the file; on Windows the file
// opened without sharing, deleted when its last handle closes. The system's
// own calls live in install_lock_posix.cpp and install_lock_windows.cpp.
#pragma once
#include <cstdint>

struct PlatformLock {
  intptr_t handle;  // the open file (a descriptor or a HANDLE); -1 when none is held
  char path[1600];  // the lock file's name, removed as the lock is let go
};

enum PlatformLockResult : int {
  // The file cannot be made or locked; errno tells why: the system's answer (a
  // read-only folder, a full disk), ELOOP where a link has the file's name,
  // EISDIR where a folder has it.
  PLATFORM_LOCK_FAILED = -1,
  PLATFORM_LOCK_HELD = 0,     // another process holds it
  PLATFORM_LOCK_TAKEN = 1,    // this one holds it now
};

// Takes the lock on path without waiting; on TAKEN *lock holds it.
PlatformLockResult platform_lock_take(const char* path, PlatformLock* lock);
// Removes the lock file and lets the lock go; nothing when none is held.
void platform_lock_release(PlatformLock* lock);
