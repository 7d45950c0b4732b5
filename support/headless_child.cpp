/*
 * Readies the calling process for a run without display or sound device, then points its output at
 * files.
 */
#include "support/headless_child.h"

#include <cstdio>

#include "support/headless_child_system.h"

int headless_child_enter(const char* folder, const char* stdout_path, const char* stderr_path) {
  if (!headless_child_enter_folder(folder)) return 0;
  headless_child_set_variable("DISPLAY", nullptr);
  headless_child_set_variable("WAYLAND_DISPLAY", nullptr);
  headless_child_set_variable("SDL_VIDEODRIVER", "dummy");
  headless_child_set_variable("SDL_RENDER_DRIVER", "software");
  headless_child_set_variable("SDL_AUDIODRIVER", "dummy");
  // Buffered text leaves through the old descriptors first, else it would land in the new files.
  std::fflush(nullptr);
  headless_child_output_into(stdout_path, 1);
  headless_child_output_into(stderr_path, 2);
  return 1;
}
