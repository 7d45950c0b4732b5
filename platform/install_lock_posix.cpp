// The updater's lock on POSIX systems: flock on a file of its own.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/install_lock.h"

namespace {

// 1 when path names the very file open as fd (a link to it is another entry).
int names_open_file(const char* path, int fd) {
  struct stat open_one, named;
  return fstat(fd, &open_one) == 0 && lstat(path, &named) == 0 && open_one.st_dev == named.st_dev &&
         open_one.st_ino == named.st_ino;
}

}  // namespace

PlatformLockResult platform_lock_take(const char* path, PlatformLock* lock) {
  lock->handle = -1;
  if (std::snprintf(lock->path, sizeof lock->path, "%s", path) >= static_cast<int>(sizeof lock->path)) {
    errno = ENAMETOOLONG;
    return PLATFORM_LOCK_FAILED;
  }
  // The holder before us removes the name as it lets go: a lock taken on the
  // file it removed would lock nothing, so the name must still be that file.
  for (int tries = 0; tries < 100; tries++) {
    int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return PLATFORM_LOCK_FAILED;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int reason = errno;
      close(fd);
      errno = reason;
      return reason == EWOULDBLOCK ? PLATFORM_LOCK_HELD : PLATFORM_LOCK_FAILED;
    }
    if (names_open_file(path, fd)) {
      lock->handle = fd;
      return PLATFORM_LOCK_TAKEN;
    }
    close(fd);
  }
  return PLATFORM_LOCK_FAILED;
}

void platform_lock_release(PlatformLock* lock) {
  if (lock->handle < 0) return;
  const int fd = static_cast<int>(lock->handle);
  // Removed while still held: whoever opens the name next makes a new file and
  // locks that. Only while the name is still this very file: deleted under its
  // holder, the name may since be another process's lock, which it still holds.
  if (names_open_file(lock->path, fd)) unlink(lock->path);
  close(fd);
  lock->handle = -1;
}
