// One update at a time in a folder: the lock that a copy of the program holds
// from its staging to the end of its install, and that each start holds while
// it settles what an install left. A second copy started in the same folder
// then neither deletes the first one's staging nor undoes its install halfway.
#include <cerrno>
#include <cstdio>

#include "platform/install_lock.h"
#include "updater/updater.h"

namespace {

PlatformLock lock{-1, ""};

}  // namespace

UpdaterLockResult updater_lock() {
  if (lock.handle != -1) return UPDATER_LOCK_TAKEN;
  char path[UPDATER_MAX_PATH];
  if (!updater_fits(std::snprintf(path, sizeof path, "%s%s", updater.base_path, UPDATE_LOCK), sizeof path)) {
    errno = ENAMETOOLONG;
    return UPDATER_LOCK_FAILED;
  }
  switch (platform_lock_take(path, &lock)) {
    case PLATFORM_LOCK_TAKEN:
      return UPDATER_LOCK_TAKEN;
    case PLATFORM_LOCK_HELD:
      return UPDATER_LOCK_HELD;
    default:
      return UPDATER_LOCK_FAILED;
  }
}

void updater_unlock() { platform_lock_release(&lock); }

int updater_holds_lock() { return lock.handle != -1; }


void updater_fail_lock(UpdaterLockResult result, int reason) {
  if (result == UPDATER_LOCK_TAKEN) return;
  if (result == UPDATER_LOCK_HELD) {
    updater_fail("another copy of the program is updating it", "another copy is updating");
    return;
  }
  // Made by the player or a tool, not by an update: it stays until the player takes it away.
  if (reason == ELOOP || reason == EISDIR) {
    updater_fail("the update's lock file update_lock cannot be made: a folder or a link has its name",
                 "update_lock is not a file");
    return;
  }
  char path[UPDATER_MAX_PATH];
  std::snprintf(path, sizeof path, "%s%s", updater.base_path, UPDATE_LOCK);
  updater_fail_writing("the update's lock file cannot be made", path, reason);
}
