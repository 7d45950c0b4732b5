// A folder that truly cannot be written, for the tests of what the program
// says then. The tests run as root, whom permission bits do not stop: the
// folder is made immutable (chattr +i), which the kernel refuses every write
// in, root's too, and which Wine's server, running as the same user, meets as
// Windows' access denied. Removed again by the destructor.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "tests/support/spawn.h"

struct ReadOnlyFolder {
  std::string path;
  bool made = false;
  // Makes path unwritable; made tells whether it could be (see skip_reason).
  explicit ReadOnlyFolder(const std::string& folder) : path(folder) {
    made = tool_available("chattr") && spawn_wait({"chattr", "+i", path}) == 0;
  }
  ~ReadOnlyFolder() {
    if (made) spawn_wait({"chattr", "-i", path});
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
};

#define SKIP_UNLESS_READ_ONLY(folder)                                                                        \
  if ((folder).made) {                                                                                      \
  } else                                                                                                    \
    GTEST_SKIP() << "chattr +i could not make " << (folder).path                                            \
                 << " unwritable (no chattr, a file system without the immutable mark, or no right to set it)"
