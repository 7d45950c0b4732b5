// A disk that fills after a few hundred kilobytes, for the tests of what a full
// disk does: a tmpfs of that size mounted on a folder, which needs root's right
// to mount; under Wine it is mounted by Linux and written through Wine's drive
// as any other folder. Unmounted again by the destructor.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "tests/support/spawn.h"

struct SmallDisk {
  std::string path;
  bool made = false;
  // Mounts a tmpfs of size (mount's form: "512k") on folder; made tells whether it could.
  SmallDisk(const std::string& folder, const char* size) : path(folder) {
    made = tool_available("mount") &&
           spawn_wait({"mount", "-t", "tmpfs", "-o", std::string("size=") + size, "tmpfs", path}, nullptr,
                      "/dev/null", "/dev/null") == 0;
  }
  // Lazily: a file Wine still holds a moment after its program ended keeps the disk busy.
  ~SmallDisk() {
    if (made) spawn_wait({"umount", "-l", path});
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
};

#define SKIP_UNLESS_SMALL_DISK(disk)                                                                         \
  if ((disk).made) {                                                                                        \
  } else                                                                                                    \
    GTEST_SKIP() << "no small disk could be mounted on " << (disk).path                                     \
                 << " (mounting a tmpfs needs root's right to mount, and Linux beneath: Wine, not Windows)"
