/*
 * Looks up the running program's path, then waits on a second run of it filtered to gtest_case,
 * both output streams sharing out_path.
 */
#include "tests/support/test_child.h"

#include "platform/platform.h"
#include "tests/support/spawn.h"

int test_child_run(const char* gtest_case, void (*)(), const std::string& out_path) {
  char program[4096];
  if (platform_program_path(program, sizeof program) != 1) return -1;
  return spawn_wait({program, std::string("--gtest_filter=") + gtest_case}, nullptr, out_path.c_str(),
                    out_path.c_str());
}
