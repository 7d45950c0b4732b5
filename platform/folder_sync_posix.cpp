// Putting a folder's entries on the disk on POSIX systems: fsync of the folder.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folder_sync.h"

int platform_sync_folder(const char* folder) {
  int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  // A file system that keeps no folder to sync (EINVAL) has its entries where they will stay.
  const int synced = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  if (synced && platform_folder_synced_hook && !platform_folder_synced_hook(folder)) {
    errno = EIO;
    return 0;
  }
  return synced;
}
