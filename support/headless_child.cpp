#include "support/headless_child.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

int headless_child_enter(const char* folder, const char* stdout_path, const char* stderr_path) {
  if (chdir(folder) != 0) return 0;
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  int o = open(stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int e = open(stderr_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(o, 1);
  dup2(e, 2);
  return 1;
}
