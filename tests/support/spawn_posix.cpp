/*
 * Starts and waits for programs with posix_spawnp and waitpid. A SpawnedProcess holds the process
 * id until its end has been collected, then -1, so each child is waited for once. spawn_kill first
 * asks spawn_ended, then kills and collects through spawn_finish.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/spawn.h"

extern char** environ;

namespace {

// The environment with SDL's dummy drivers and no display.
std::vector<std::string> headless_environment() {
  std::vector<std::string> kept;
  for (char** e = environ; *e; e++) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER" && name != "SDL_RENDER_DRIVER" &&
        name != "SDL_AUDIODRIVER")
      kept.push_back(entry);
  }
  for (const char* set : {"SDL_VIDEODRIVER=dummy", "SDL_RENDER_DRIVER=software", "SDL_AUDIODRIVER=dummy"})
    kept.push_back(set);
  return kept;
}

// A program ended by a signal has no exit code and gives -1.
int code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

SpawnedProcess spawn_start(const std::vector<std::string>& args, const char* folder, const char* stdout_path,
                           const char* stderr_path, const char* stdin_path, bool headless) {
  SpawnedProcess process;
  if (args.empty()) return process;
  // argv needs writable strings; these copies must stay unchanged until the spawn, as argv points
  // into them.
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = headless ? headless_environment() : std::vector<std::string>();
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the order they are added, so relative stdout, stderr and stdin paths are
  // taken from folder.
  if (folder) posix_spawn_file_actions_addchdir_np(&actions, folder);
  if (stdout_path) posix_spawn_file_actions_addopen(&actions, 1, stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (stderr_path) posix_spawn_file_actions_addopen(&actions, 2, stderr_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (stdin_path) posix_spawn_file_actions_addopen(&actions, 0, stdin_path, O_RDONLY, 0);
  pid_t pid;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), headless ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started == 0) process.id = pid;
  return process;
}

int spawn_finish(SpawnedProcess* process) {
  if (process->id < 0) return -1;
  int status = 0;
  const pid_t pid = static_cast<pid_t>(process->id);
  // Cleared before the wait: once collected, the id may be given to another process, and a second
  // call must not wait for that one.
  process->id = -1;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return code_of(status);
}

int spawn_ended(SpawnedProcess* process, int* code) {
  if (process->id < 0) {
    *code = -1;
    return 1;
  }
  int status = 0;
  const pid_t pid = static_cast<pid_t>(process->id);
  const pid_t seen = waitpid(pid, &status, WNOHANG);
  // With WNOHANG, 0 means the child still runs; an error counts as ended, with code -1.
  if (seen == 0) return 0;
  process->id = -1;
  *code = seen == pid ? code_of(status) : -1;
  return 1;
}

int spawn_kill(SpawnedProcess* process) {
  int code = -1;
  // A program that ended by itself keeps its own code, and no signal goes to an id already
  // collected.
  if (spawn_ended(process, &code)) return code;
  kill(static_cast<pid_t>(process->id), SIGKILL);
  // Collects the killed child, for which code_of gives -1; if it exited just before the signal,
  // its own code comes back.
  return spawn_finish(process);
}

bool tool_available(const char*) { return true; }

void set_environment(const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); }
