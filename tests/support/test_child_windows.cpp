#include <windows.h>

#include "tests/support/test_child.h"

#include "platform/platform.h"
#include "tests/support/spawn.h"

int test_child_run(const char* gtest_case, void (*)(), const std::string& out_path) {
  char program[4096];
  if (platform_program_path(program, sizeof program) != 1) return -1;
  // Wine on a loaded machine now and then fails a program at its start
  // (ERROR_INTERNAL_ERROR): no outcome of the child's, so it is started again.
  for (int tries = 0; tries < 5; tries++) {
    SpawnedProcess child = spawn_start({program, std::string("--gtest_filter=") + gtest_case}, nullptr,
                                       out_path.c_str(), out_path.c_str());
    if (child.id != -1) return spawn_finish(&child);
    Sleep(200);
  }
  return -1;
}
