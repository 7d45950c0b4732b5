// Whether a folder can be written, on POSIX systems.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/write_access.h"

PlatformWriteAnswer platform_write_answer(long code) {
  switch (code) {
    case 0:
      return PLATFORM_WRITABLE;
    // Root is refused only by a read-only mount (EROFS) or an immutable folder (EPERM).
    case EACCES:
    case EPERM:
    case EROFS:
      return PLATFORM_READ_ONLY;
    case ENOENT:
    case ENOTDIR:
      return PLATFORM_NO_FOLDER;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return PLATFORM_DISK_FULL;
    default:
      return PLATFORM_WRITE_FAILED;
  }
}

PlatformWriteAnswer platform_folder_writable(const char* folder) {
  // A name of this process's own; one left by another of its runs is passed over.
  for (int k = 0; k < 100; k++) {
    char path[4200];
    int n = std::snprintf(path, sizeof path, "%s/.vostrelan-write-%ld-%d", folder[0] ? folder : ".",
                          static_cast<long>(getpid()), k);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return PLATFORM_WRITE_FAILED;
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      unlink(path);
      return PLATFORM_WRITABLE;
    }
    if (errno != EEXIST) return platform_write_answer(errno);
  }
  return PLATFORM_WRITE_FAILED;
}
