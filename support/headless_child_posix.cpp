/*
 * Changes the calling process's own folder, environment and descriptors through POSIX calls.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "support/headless_child_system.h"

int headless_child_enter_folder(const char* folder) { return chdir(folder) == 0; }

void headless_child_set_variable(const char* name, const char* value) {
  // The 1 lets the new value replace an inherited one.
  value ? setenv(name, value, 1) : unsetenv(name);
}

void headless_child_output_into(const char* path, int fd) {
  dup2(open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644), fd);
}
