// The whole program (app_main, the real front end and translation) run
// headless in a child process: for the tests and the soak, which drive it from
// its command line. What the child sets before its run (hooks, a replay to
// play) is a named setup given the parent's text: on POSIX the child is a fork
// of the caller; Windows has no fork, and there the child is the calling
// program started anew, whose main hands it straight to the run
// (program_child_take_hand_off), so nothing the caller did before reaches it
// but what the setup is handed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a child sets before its run, from the text its parent hands it.
struct ProgramChildSetup {
  const char* name;
  void (*set)(const std::string& handed);
};
// Registers a setup under its name, for a child started anew to find; made at
// start-up (a namespace-scope initialiser), so that every child has them all.
const ProgramChildSetup* program_child_setup(const char* name, void (*set)(const std::string& handed));
// The setup registered under the name; nullptr when none is.
const ProgramChildSetup* program_child_find_setup(const std::string& name);

// One run of "vostrelan ARGS" in a child.
struct ProgramChildRun {
  std::string folder;               // the child works in it
  std::string out, err;             // its stdout and stderr go into these files
  std::vector<std::string> args;    // the program's arguments after its name
  const ProgramChildSetup* setup = nullptr;  // may be null
  std::string handed;               // what the setup is given
};

// Runs it; the child's exit code (-1: it did not exit or could not start).
// program_child_posix.cpp, program_child_windows.cpp.
int program_child_run_in(const ProgramChildRun& run);
// A main's first call: in a child started anew for a run (Windows), that run,
// which ends the process; elsewhere nothing.
void program_child_take_hand_off(int argc, char** argv);
// In the child: the run, in its folder with its output into the files, then
// the child's end with the program's exit code.
[[noreturn]] void program_child_body(const ProgramChildRun& run);

// Runs "vostrelan --settings <folder>/vostrelan.ini --hidden ARGS fix" in a
// child in `folder`, its stdout and stderr into .stdout and .stderr there.
int program_child_run(const std::string& folder, std::vector<std::string> args,
                      const ProgramChildSetup* setup = nullptr, const std::string& handed = "");

// The program's own lines of its stderr (the sound back end may add its own).
std::string program_child_own_lines(const std::string& err);

// A pace clock whose every reading is far past the last: with it in the
// child's pace_clock the front end's frames run unpaced.
uint64_t program_child_racing_counter();
uint64_t program_child_racing_frequency();
void program_child_no_delay(uint32_t);
