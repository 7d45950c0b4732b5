// The whole program (app_main, the real front end and translation) run
// headless in a child process on the fixture set's files in "fix": for the
// tests that drive it from its command line. The child is a fork of the test,
// so what the test sets before the run (hooks, chosen replays) is the child's.
#pragma once
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "frontend/app.h"
#include "support/headless_child.h"
#include "support/temp_folder.h"

// In the child: the run, in the folder with its output into the files, then
// the child's end with the program's exit code.
[[noreturn]] inline void program_child_body(const char* folder, const char* out, const char* err,
                                            std::vector<std::string> args, void (*in_child)()) {
  if (!headless_child_enter(folder, out, err)) std::_Exit(127);
  if (in_child) in_child();
  args.insert(args.begin(), "vostrelan");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int code = app_main(static_cast<int>(args.size()), argv.data());
  std::fflush(nullptr);
  std::_Exit(code);
}

#ifdef _WIN32
// Windows has no fork: the child is the test program started again for this
// test alone, which runs the test up to this run (the runs before it give what
// they gave here, and it works in this test's folders: temp_folder.h), then
// the program, and ends with its code. program_child_windows.cpp.
int program_child_rerun(const char* folder, const char* out, const char* err, std::vector<std::string> args,
                        void (*in_child)());
#endif

// Runs "vostrelan ARGS" in a child in `folder`, its stdout and stderr into
// the files `out` and `err`, after `in_child` (may be null) has set what the
// child needs; returns its exit code (-1: it did not exit or could not start).
inline int program_child_run_in(const char* folder, const char* out, const char* err, std::vector<std::string> args,
                                void (*in_child)()) {
#ifdef _WIN32
  return program_child_rerun(folder, out, err, std::move(args), in_child);
#else
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) program_child_body(folder, out, err, std::move(args), in_child);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// Runs "vostrelan --settings <folder>/vostrelan.ini --hidden ARGS fix" in a
// child in `folder`, its stdout and stderr into .stdout and .stderr there.
inline int program_child_run(const TempFolder& folder, std::vector<std::string> args, void (*in_child)()) {
  std::vector<std::string> all = {"--settings", folder.file("vostrelan.ini"), "--hidden"};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back("fix");
  return program_child_run_in(folder.path, folder.file(".stdout").c_str(), folder.file(".stderr").c_str(), all,
                              in_child);
}

// The program's own lines of its stderr (the sound back end may add its own).
inline std::string program_child_own_lines(const std::string& err) {
  std::string kept;
  size_t at = 0;
  while (at < err.size()) {
    size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    if (err.compare(at, 11, "vostrelan: ") == 0) kept += err.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return kept;
}

// A pace clock whose every reading is far past the last: with it in the
// child's pace_clock the front end's frames run unpaced.
inline uint64_t program_child_racing_counter() {
  static uint64_t now = 0;
  return now += uint64_t(1) << 32;
}
inline uint64_t program_child_racing_frequency() { return 1000000; }
inline void program_child_no_delay(uint32_t) {}
