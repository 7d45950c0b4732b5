// The finishing program's side of an install whose last move waits for the
// old program to end (updater.h). The install, the journal and its settling
// are install.cpp's, journal.cpp's and settle.cpp's; this is the choice of the
// file, and the run that starts from the staging, finds its install, waits and hands on.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/platform.h"
#include "platform/update_files.h"
#include "updater/updater.h"

namespace {

// On Windows the running program's own file: it loads no library of its own.
UpdaterHeldFile held_files(const char* rel) {
#ifdef _WIN32
  if (std::strchr(rel, '/') || std::strchr(rel, '\\')) return UPDATER_NOT_HELD;
  char program[UPDATER_MAX_PATH];
  if (platform_program_path(program, sizeof program)) {
    const char* name = program + std::strlen(program);
    while (name > program && name[-1] != '\\' && name[-1] != '/') name--;
    if (updater_names_same(rel, name)) return UPDATER_HELD_PROGRAM;
  }
  return UPDATER_NOT_HELD;
#else
  (void)rel;
  return UPDATER_NOT_HELD;
#endif
}

// How long the finishing program waits for the old one to end: its high
// scores and window go first, and a loaded machine may take its time.
constexpr int WAIT_TRIES = 6000;
constexpr int WAIT_PAUSE_MS = 20;

}  // namespace

UpdaterHeldFile (*updater_leaves_to_finisher)(const char* rel) = held_files;
char** updater_arguments = nullptr;
int updater_hand_over_refused = 0;

int updater_finishing_here = 0;

int updater_may_finish_here() {
#ifdef _WIN32
  return updater_finishing_here;
#else
  return 1;
#endif
}

int updater_finish_update(char** argv) {
  char program[UPDATER_MAX_PATH];
  if (!argv || !argv[0] || !argv[1] || !platform_program_path(program, sizeof program)) return 2;
  // The program's folder lies above the staging folder this program runs from;
  // only a journal there that names this very file as its finishing program is acted on.
  const size_t staging = std::strlen(UPDATE_STAGING) - 1;  // without its "/"
  char base[UPDATER_MAX_PATH] = "", target[UPDATER_MAX_PATH] = "";
  for (const char* p = program; *p && !base[0]; p++) {
    if ((p != program && p[-1] != '/' && p[-1] != '\\') || std::strncmp(p, UPDATE_STAGING, staging) != 0 ||
        (p[staging] != '/' && p[staging] != '\\'))
      continue;
    std::snprintf(base, sizeof base, "%.*s", static_cast<int>(p - program), program);
    if (!updater_journal_waits_for(base, program, target, sizeof target)) base[0] = 0;
  }
  if (!base[0]) return 2;
  std::snprintf(updater.base_path, sizeof updater.base_path, "%s", base);
  // The old program holds the lock until it ends (then it holds none of its files).
  UpdaterLockResult locked = UPDATER_LOCK_HELD;
  for (int tries = 0; tries < WAIT_TRIES && locked == UPDATER_LOCK_HELD; tries++) {
    locked = updater_lock();
    if (locked == UPDATER_LOCK_HELD) std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_PAUSE_MS));
  }
  // Not taken: the next start settles the install (it hands it here again).
  if (locked != UPDATER_LOCK_TAKEN) return 2;
  updater_finishing_here = 1;
  const int whole = updater_cleanup_old(base);
  updater_finishing_here = 0;
  // The installed program, with the arguments that the one which started this
  // had; told when the install could not be finished.
  int count = 0;
  while (argv[count]) count++;
  char** args = static_cast<char**>(std::calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
  if (!args) return 1;
  args[0] = target;
  if (!whole) args[1] = const_cast<char*>(UPDATER_UNFINISHED_OPTION);
  for (int k = 2; k < count; k++) args[k - whole] = argv[k];
  const int started = platform_start_program(target, args);
  std::free(args);
  return started ? 0 : 1;
}
