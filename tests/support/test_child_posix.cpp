#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/spawn.h"
#include "tests/support/test_child.h"

namespace {

// The failed parts of the case running now (a fork inherits the ones before it).
int failed_parts() {
  const testing::TestInfo* running = testing::UnitTest::GetInstance()->current_test_info();
  if (!running) return 0;
  const testing::TestResult* result = running->result();
  int failed = 0;
  for (int k = 0; k < result->total_part_count(); k++) failed += result->GetTestPartResult(k).failed();
  return failed;
}

}  // namespace

int test_child_run(const char*, void (*body)(), const std::string& out_path) {
  const int failed_before = failed_parts();
  // What this process has buffered would otherwise be written twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
      close(out);
    }
    body();
    std::fflush(nullptr);
    std::_Exit(failed_parts() > failed_before ? 1 : 0);
  }
  SpawnedProcess child;
  child.id = pid;  // -1 when none was made
  return spawn_finish(&child);
}
