/*
 * Runs the child as a forked copy of this process and gives its exit code, or -1 when the fork or
 * wait failed or a signal ended it.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "support/program_child.h"

int program_child_run_in(const ProgramChildRun& run) {
  // Text still buffered here would be copied by the fork and could be written twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  // The child has to end inside this call; all that follows is the parent's.
  if (pid == 0) program_child_body(run);
  if (pid < 0) return -1;
  int status = 0;
  pid_t got;
  do got = waitpid(pid, &status, 0);
  while (got < 0 && errno == EINTR);
  return got == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fork is the run already.
void program_child_take_hand_off(int, char**) {}
