// Putting a folder's entries on the disk on Windows: every rename of the
// updater is made with MOVEFILE_WRITE_THROUGH, which returns only once the
// rename is on the disk, so the folder holds nothing more to push. (A folder
// cannot be flushed as a file can without the backup privilege.)
#include <cerrno>

#include "platform/folder_sync.h"

int platform_sync_folder(const char* folder) {
  if (platform_folder_synced_hook && !platform_folder_synced_hook(folder)) {
    errno = EIO;
    return 0;
  }
  return 1;
}
