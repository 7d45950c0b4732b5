#include "support/headless_child.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <direct.h>
#include <io.h>

namespace {
int enter_folder(const char* folder) { return _chdir(folder) == 0; }
void set_variable(const char* name, const char* value) { _putenv_s(name, value ? value : ""); }
int open_output(const char* path) { return _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0644); }
void put_output(int fd, int into) { _dup2(fd, into); }
}  // namespace
#else
#include <unistd.h>

namespace {
int enter_folder(const char* folder) { return chdir(folder) == 0; }
void set_variable(const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); }
int open_output(const char* path) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644); }
void put_output(int fd, int into) { dup2(fd, into); }
}  // namespace
#endif

int headless_child_enter(const char* folder, const char* stdout_path, const char* stderr_path) {
  if (!enter_folder(folder)) return 0;
  set_variable("DISPLAY", nullptr);
  set_variable("WAYLAND_DISPLAY", nullptr);
  set_variable("SDL_VIDEODRIVER", "dummy");
  set_variable("SDL_RENDER_DRIVER", "software");
  set_variable("SDL_AUDIODRIVER", "dummy");
  std::fflush(nullptr);
  put_output(open_output(stdout_path), 1);
  put_output(open_output(stderr_path), 2);
  return 1;
}
