// A disk that fills after a few hundred kilobytes, for the tests of what a full
// disk does: a tmpfs of that size mounted on a folder, which needs root's right
// to mount; under Wine it is mounted by Linux and written through Wine's drive
// as any other folder. Unmounted again by the destructor.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/spawn.h"

struct SmallDisk {
  std::string path;
  bool made = false;
  // Mounts a tmpfs of size (mount's form: "512k") on folder, with room for at
  // most files entries when files > 0; made tells whether it could.
  SmallDisk(const std::string& folder, const char* size, int files = 0) : path(folder) {
    std::string options = std::string("size=") + size;
    if (files > 0) options += ",nr_inodes=" + std::to_string(files);
    made = tool_available("mount") &&
           spawn_wait({"mount", "-t", "tmpfs", "-o", options, "tmpfs", path}, nullptr, "/dev/null", "/dev/null") == 0;
  }
  // Lazily: a file Wine still holds a moment after its program ended keeps the disk busy.
  ~SmallDisk() {
    if (made) spawn_wait({"umount", "-l", path});
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
};

// Writes the file at path until the disk it is on takes no byte more.
inline void fill_disk(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  std::setvbuf(file, nullptr, _IONBF, 0);
  const std::string chunk(65536, 'f');
  for (size_t size = chunk.size(); size > 0; size /= 2)
    while (std::fwrite(chunk.data(), 1, size, file) == size) {
    }
  std::fclose(file);
}

// Makes empty files named prefix0, prefix1... until the disk takes no more (a
// disk mounted with room for few files): no file or folder can be made on it.
inline void fill_disk_entries(const std::string& prefix) {
  for (int k = 0; k < 100000; k++) {
    FILE* file = std::fopen((prefix + std::to_string(k)).c_str(), "wb");
    if (!file) return;
    std::fclose(file);
  }
}

#define SKIP_UNLESS_SMALL_DISK(disk)                                                                         \
  if ((disk).made) {                                                                                        \
  } else                                                                                                    \
    GTEST_SKIP() << "no small disk could be mounted on " << (disk).path                                     \
                 << " (mounting a tmpfs needs root's right to mount, and Linux beneath: Wine, not Windows)"
