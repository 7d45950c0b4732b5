/*
 * Builds a command line for the program, runs it inside a child process and picks its messages out
 * of the captured stderr. program_child_run fills a ProgramChildRun and passes it to
 * program_child_run_in; in the child, program_child_body redirects output, applies the setup,
 * calls app_main and exits.
 */
#include "support/program_child.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "frontend/app.h"
#include "support/headless_child.h"

namespace {

// A static inside the function exists before its first use, whichever file's initialiser registers
// first; unique_ptr keeps handed-out pointers valid as the vector grows.
std::vector<std::unique_ptr<ProgramChildSetup>>& setups() {
  static std::vector<std::unique_ptr<ProgramChildSetup>> all;
  return all;
}

}  // namespace

const ProgramChildSetup* program_child_setup(const char* name, void (*set)(const std::string& handed)) {
  setups().push_back(std::make_unique<ProgramChildSetup>(ProgramChildSetup{name, set}));
  return setups().back().get();
}

const ProgramChildSetup* program_child_find_setup(const std::string& name) {
  for (const auto& setup : setups())
    if (name == setup->name) return setup.get();
  return nullptr;
}

void program_child_body(const ProgramChildRun& run) {
  if (!headless_child_enter(run.folder.c_str(), run.out.c_str(), run.err.c_str())) std::_Exit(127);
  if (run.setup) run.setup->set(run.handed);
  std::vector<std::string> args = run.args;
  args.insert(args.begin(), "vostrelan");
  std::vector<char*> argv;
  // Pointers are taken only once args is complete, as an insertion could move the strings.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int code = app_main(static_cast<int>(args.size()), argv.data());
  // _Exit need not flush stdio, so buffered output is written here.
  std::fflush(nullptr);
  std::_Exit(code);
}

int program_child_run(const std::string& folder, std::vector<std::string> args, const ProgramChildSetup* setup,
                      const std::string& handed) {
  ProgramChildRun run{folder, folder + "/.stdout", folder + "/.stderr",
                      {"--settings", folder + "/vostrelan.ini", "--hidden"}, setup, handed};
  run.args.insert(run.args.end(), args.begin(), args.end());
  run.args.push_back("fix");
  return program_child_run_in(run);
}

std::string program_child_own_lines(const std::string& err) {
  std::string kept;
  size_t at = 0;
  while (at < err.size()) {
    size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    // 11 is the length of "vostrelan: ".
    if (err.compare(at, 11, "vostrelan: ") == 0) kept += err.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return kept;
}

uint64_t program_child_racing_counter() {
  static uint64_t now = 0;
  // Each reading adds 2^32 ticks, about 4295 seconds at the 1000000 a second given below.
  return now += uint64_t(1) << 32;
}
uint64_t program_child_racing_frequency() { return 1000000; }
void program_child_no_delay(uint32_t) {}
