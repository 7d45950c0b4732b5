/*
 * Does the same process set-up through the Microsoft C runtime.
 */
#include <direct.h>
#include <fcntl.h>
#include <io.h>

#include <cstdlib>

#include "support/headless_child_system.h"

int headless_child_enter_folder(const char* folder) { return _chdir(folder) == 0; }

// An empty value makes _putenv_s remove the variable.
void headless_child_set_variable(const char* name, const char* value) { _putenv_s(name, value ? value : ""); }

void headless_child_output_into(const char* path, int fd) {
  // Binary mode keeps "\n" from becoming CR LF.
  _dup2(_open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0644), fd);
}
