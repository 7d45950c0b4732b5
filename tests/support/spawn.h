// Runs another program without a shell: the test's way to call the fixture
// writer, zip, ffmpeg and the program itself.
//
// On Windows a program of the build (a ".exe") is started directly. The Linux
// tools the tests compare against (zip, ffmpeg, python3, openssl, the natively
// built fixture writer...) can only run when the tests run under Wine: they are
// then started through /bin/sh, their Windows paths turned into Unix ones.
// On Windows itself they cannot run; tool_available() says so, and such a test
// skips (SKIP_WITHOUT_TOOL) rather than fails.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "platform/utf8_path.h"

// A program started and not yet waited for.
struct SpawnedProcess {
  long long id = -1;   // the process id (POSIX) or handle (Windows); -1 when it did not start
  std::string marker;  // through Wine's bridge to Linux: the file its exit code is written to
  std::string pid_file;  // and the file holding its Linux process id
};

// Starts args[0] (searched on PATH) with the arguments as they are, in
// `folder` when one is given, with stdout and stderr into the files and stdin
// from its file when given (else inherited); headless: with SDL's dummy drivers
// and no display, for the program itself. Its id is -1 when it could not be started.
SpawnedProcess spawn_start(const std::vector<std::string>& args, const char* folder = nullptr,
                           const char* stdout_path = nullptr, const char* stderr_path = nullptr,
                           const char* stdin_path = nullptr, bool headless = false);
// Waits for it; its exit code, or -1 when it did not start or did not exit by itself.
int spawn_finish(SpawnedProcess* process);
// 1 when it has ended (its code then in *code, as spawn_finish gives it), 0 while it runs.
int spawn_ended(SpawnedProcess* process, int* code);
// Ends it at once, as a power cut or a kill would, and waits for it; -1 when
// it was killed, else the exit code it had ended with by itself.
int spawn_kill(SpawnedProcess* process);

// spawn_start and spawn_finish: the exit code, or -1 when it could not be run or did not exit.
int spawn_wait(const std::vector<std::string>& args, const char* folder = nullptr,
               const char* stdout_path = nullptr, const char* stderr_path = nullptr,
               const char* stdin_path = nullptr, bool headless = false);

// What a program wrote into the file its stdout or stderr went to, its lines
// ended with "\n" as on Linux (Windows' text mode ends them with "\r\n").
std::string program_output(const std::string& path);

// spawn_wait with stdout into *out (appended, its lines ended with "\n" as
// program_output gives them); the exit code.
int spawn_capture(const std::vector<std::string>& args, std::string* out, const char* folder = nullptr,
                  const char* stderr_path = nullptr);

// Sets an environment variable of this process (and so of the programs it
// starts); value null removes it.
void set_environment(const char* name, const char* value);

// Whether the outside program `name` can be run here: on Linux always (the
// README's install line brings each); on Windows only under Wine, when Linux has it.
bool tool_available(const char* name);
#define SKIP_WITHOUT_TOOL(name) \
  if (tool_available(name)) {   \
  } else                        \
    GTEST_SKIP() << (name) << " is a Linux program: it runs here only under Wine, and Linux must have it"

// A program this build makes (bin/NAME, ".exe" on Windows), and a tool built
// to run on the build machine (the fixture writer): in a cross build, the
// native build's, which the test runs like any Linux tool.
#ifdef VF_BINARY_DIR
#ifndef VF_HOST_BIN_DIR
#define VF_HOST_BIN_DIR VF_BINARY_DIR "/bin"
#endif
#ifdef _WIN32
#define VF_PROGRAM_SUFFIX ".exe"
#else
#define VF_PROGRAM_SUFFIX ""
#endif
inline std::string built_program(const char* name) { return VF_BINARY_DIR "/bin/" + std::string(name) + VF_PROGRAM_SUFFIX; }
inline std::string host_tool(const char* name) { return VF_HOST_BIN_DIR "/" + std::string(name); }
// Copies the build's program NAME into folder (UTF-8) as AS (default NAME),
// alone: a program is one file, on Windows too (SDL2 is linked in); the copy's
// path (UTF-8, "/" separated), "" when it could not be copied.
inline std::string copy_built_program(const char* name, const std::string& folder, const char* as = nullptr) {
  namespace fs = std::filesystem;
  fs::path into;
  std::string copied;
  if (!platform_utf8_path(folder.c_str(), &into)) return "";
  const fs::path copy = into / (std::string(as ? as : name) + VF_PROGRAM_SUFFIX);
  std::error_code error;
  fs::create_directories(into, error);
  if (!fs::copy_file(built_program(name), copy, fs::copy_options::overwrite_existing, error)) return "";
  if (!platform_utf8_of_path(copy, &copied)) return "";
  for (char& c : copied)
    if (c == '\\') c = '/';
  return copied;
}
#endif
