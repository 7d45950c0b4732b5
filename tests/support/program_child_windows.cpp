/*
 * Runs part of a test in a child process by starting this same test program again, filtered to the
 * current test. The child goes through the test from its beginning: for runs before the wanted one
 * it takes over the codes the parent got, and at the wanted one it calls program_child_body. A run
 * is known only by its position in the test, so parent and child must come to their runs in the
 * same order.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_child.h"
#include "tests/support/spawn.h"
#include "support/temp_folder.h"

namespace {

// The runs of the current test so far, with the codes they gave.
std::string counted_test;
std::vector<int> codes;

std::string current_test() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return test ? std::string(test->test_suite_name()) + "." + test->name() : "";
}

std::string this_program() {
  wchar_t wide[4096];
  const DWORD n = GetModuleFileNameW(nullptr, wide, 4096);
  // A path that does not fit is cut and gives the buffer's size, so n >= 4096 is a failure too.
  if (n == 0 || n >= 4096) return "";
  char utf8[4 * 4096];
  const int m = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), utf8, sizeof utf8, nullptr, nullptr);
  return std::string(utf8, m > 0 ? static_cast<size_t>(m) : 0);
}

// In a child: the code the parent's run `index` gave.
int parents_code(size_t index) {
  std::istringstream list(std::getenv("VF_PROGRAM_CHILD_CODES") ? std::getenv("VF_PROGRAM_CHILD_CODES") : "");
  int code = -1;
  // Reads up to the wanted code: from "0 3 " index 1 gives 3, while index 2 runs out and gives -1.
  for (size_t k = 0; k <= index; k++)
    if (!(list >> code)) return -1;
  return code;
}

}  // namespace

int program_child_rerun(const char* folder, const char* out, const char* err, std::vector<std::string> args,
                        void (*in_child)()) {
  const std::string test = current_test();
  // Run numbers start at 0 in each test, so the codes of the test before must go.
  if (test != counted_test) {
    counted_test = test;
    codes.clear();
  }
  const size_t index = codes.size();
  if (const char* wanted = std::getenv("VF_PROGRAM_CHILD")) {
    if (index == std::strtoull(wanted, nullptr, 10)) {
      // Written before the body runs: it tells the parent that the child got this far, whatever
      // code it ends with. The stream is a temporary, so the file is closed by the end of this
      // statement.
      std::ofstream(std::getenv("VF_PROGRAM_CHILD_REACHED")) << "reached\n";
      program_child_body(folder, out, err, std::move(args), in_child);
    }
    codes.push_back(parents_code(index));
    return codes.back();
  }
  const std::string self = this_program();
  if (test.empty() || self.empty()) return -1;
  std::string earlier;
  for (const int code : codes) earlier += std::to_string(code) + " ";
  const std::string alive = temp_folders_alive_text();
  const TempFolder log("vf-program-child");
  set_environment("VF_PROGRAM_CHILD", std::to_string(index).c_str());
  set_environment("VF_PROGRAM_CHILD_CODES", earlier.c_str());
  set_environment("VF_PROGRAM_CHILD_REACHED", log.file("reached").c_str());
  set_environment("VF_CHILD_TEMP_FOLDERS", alive.c_str());
  std::fflush(nullptr);
  int code = spawn_wait({self, "--gtest_filter=" + test}, nullptr, log.file("stdout").c_str(),
                        log.file("stderr").c_str());
  // Left set, they would send this process's next call into the child's branch above.
  for (const char* name :
       {"VF_PROGRAM_CHILD", "VF_PROGRAM_CHILD_CODES", "VF_PROGRAM_CHILD_REACHED", "VF_CHILD_TEMP_FOLDERS"})
    set_environment(name, nullptr);
  std::ifstream reached(log.file("reached"));
  // The exit code alone does not show that the run was reached: a child that leaves the test early
  // can still end with 0.
  if (!reached) {
    std::ifstream said(log.file("stdout"));
    ADD_FAILURE() << "the child never came to run " << index << " of the test:\n"
                  << std::string(std::istreambuf_iterator<char>(said), std::istreambuf_iterator<char>());
    code = -1;
  }
  codes.push_back(code);
  return code;
}
