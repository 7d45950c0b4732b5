// The whole program for the updater's tests: app_main exactly as the shipped
// program runs it, except that the release service is the local test server
// (VF_TEST_API_HOST, trusted through VF_TEST_CA_FILE) instead of the build's
// setting, and that after the program has ended it waits for the look-up it
// started and writes "updater: <status> <latest version>" and then
// "updater message: <the last failure>" to stdout. VF_TEST_HTTPS_LIBRARY, when
// set, names the HTTPS library in place of the build's. With
// VF_TEST_WAIT_UPDATER set, each frame's pacing first waits for a look-up or
// download under way to end, so that what the frames see of the updater does
// not hang on the server's speed.
//
// With VF_TEST_PROBE_LOG set it appends to that file "start <SHA-256 of its
// own program file> <its arguments, each after a tab>" at its start and
// "end <status> <latest version>" at its end: a program started by another
// one (the restart) has no stdout the test can read. With VF_TEST_RESTART set
// and an update installed, it then starts the installed program with its own
// arguments (without VF_TEST_RESTART, so that happens once) as the front end
// does at the end of a run that is no --update-test one, and appends
// "restart <1 or 0>".
//
// With VF_TEST_KILL_WHEN set it ends at once after a step of the updater, as
// a kill would (kill_when_there), whether it is the program or, on Windows, the
// new one started from the staging to finish the install. A start that handed
// the install over logs "handed over" before its end, and one that undid an
// install cut off logs "undone <the bar's cause>".
//
// Its entry is the program's: on Windows SDL's, which hands main the wide
// command line in UTF-8 (the tests' own programs define SDL_MAIN_HANDLED; the
// probe must not).
#undef SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/app.h"
#include "platform/platform.h"
#include "services/pace.h"
#include "updater/sha256.h"
#include "updater/updater.h"

namespace {

void log_line(const std::string& line) {
  const char* log = std::getenv("VF_TEST_PROBE_LOG");
  if (!log) return;
  if (FILE* f = std::fopen(log, "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

// The digest of the program file this process runs from.
std::string own_digest() {
  char path[1200];
  if (!platform_program_path(path, sizeof path)) return "?";
  FILE* f = std::fopen(path, "rb");
  if (!f) return "?";
  std::string bytes;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
  std::fclose(f);
  char digest[65];
  sha256_hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), digest);
  return digest;
}

// VF_TEST_KILL_WHEN names a file of the program's folder ("NAME:finishing":
// the journal once it holds that mark): after the first step of the updater
// that finds it there, this process ends at once, as a kill would, and logs
// "killed <the variable's value>" first.
void kill_when_there(int) {
  const char* when = std::getenv("VF_TEST_KILL_WHEN");
  if (!when) return;
  std::string name = when, mark;
  const size_t colon = name.find(':');
  if (colon != std::string::npos) {
    mark = "\n" + name.substr(colon + 1) + "\n";
    name.resize(colon);
  }
  FILE* f = std::fopen((std::string(updater.base_path) + name).c_str(), "rb");
  if (!f) return;
  std::string bytes;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
  std::fclose(f);
  if (!mark.empty() && bytes.find(mark) == std::string::npos) return;
  log_line(std::string("killed ") + when);
  std::_Exit(42);
}

uint64_t counter_after_the_updater() {
  while (updater_status() == UPDATER_CHECKING || updater_status() == UPDATER_DOWNLOADING) SDL_Delay(5);
  return SDL_GetPerformanceCounter();
}

}  // namespace

int main(int argc, char** argv) {
  updater_step_hook = kill_when_there;
  // The new program finishing an install from the staging is no start of the
  // program's own: it starts the installed one, which logs its start.
  if (argc > 1 && std::strcmp(argv[1], UPDATER_FINISH_OPTION) == 0) return app_main(argc, argv);
  if (std::getenv("VF_TEST_PROBE_LOG")) {
    std::string start = "start " + own_digest();
    for (int k = 1; k < argc; k++) start += std::string("\t") + argv[k];
    log_line(start);
  }
  const char* host = std::getenv("VF_TEST_API_HOST");
  const char* ca = std::getenv("VF_TEST_CA_FILE");
  if (!host || !ca) {
    std::fprintf(stderr, "update_probe: VF_TEST_API_HOST and VF_TEST_CA_FILE name the test server\n");
    return 3;  // never the real service from a test
  }
  std::snprintf(updater_service.api_host, sizeof updater_service.api_host, "%s", host);
  std::snprintf(updater_service.ca_file, sizeof updater_service.ca_file, "%s", ca);
  if (const char* library = std::getenv("VF_TEST_HTTPS_LIBRARY"))
    std::snprintf(updater_service.https_library, sizeof updater_service.https_library, "%s", library);
  if (std::getenv("VF_TEST_WAIT_UPDATER")) pace_clock.counter = counter_after_the_updater;
  int code = app_main(argc, argv);
  while (updater_status() == UPDATER_CHECKING || updater_status() == UPDATER_DOWNLOADING) SDL_Delay(20);
  std::printf("updater: %d %s\n", static_cast<int>(updater_status()), updater_latest_version());
  std::printf("updater message: %s\n", updater_message());
  if (updater.handed_over) log_line("handed over");
  if (updater.undone[0]) log_line(std::string("undone ") + updater.undone_reason);
  log_line("end " + std::to_string(static_cast<int>(updater_status())) + " " + updater_latest_version());
  if (std::getenv("VF_TEST_RESTART") && updater.installed) {
#ifdef _WIN32
    _putenv("VF_TEST_RESTART=");
#else
    unsetenv("VF_TEST_RESTART");
#endif
    log_line("restart " + std::to_string(updater_restart(argv)));
  }
  return code;
}
