// A program child is handed its run whole: the setup the test names gets the
// text the test gives it, the program gets its arguments as they were, and
// the test's own body does not run again for it (on Windows the child is the
// test program started anew).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "frontend/app.h"
#include "support/program_child.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_folder.h"

namespace tests::program_child_test {

namespace {

std::string read_all(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// In the child, which works in its folder: what it was handed, into "handed".
const ProgramChildSetup* const keep_handed = program_child_setup("keep-handed", [](const std::string& handed) {
  std::ofstream("handed", std::ios::binary) << handed;
});

TEST(ProgramChild, IsHandedItsRunWholeAndRunsNoTestBodyAgain) {
  const TempFolder folder("vf-program-child");
  // A child that ran the test again would add a second line.
  std::ofstream(folder.file("body"), std::ios::app | std::ios::binary) << "the test's body\n";
  const std::string handed = "two lines\nwith \"quotes\", \\\" and a backslash at the end\\\n\n\xC3\xA9";
  const std::string value = "two \"words\\\" \\ \xC3\xA9";
  const int code = program_child_run_in(
      {folder.path, folder.file("out"), folder.file("err"), {"--accuracy", value}, keep_handed, handed});
  EXPECT_EQ(code, APP_EXIT_USAGE);
  // The program refuses the value, saying it back as it was given.
  const std::string err = program_output(folder.file("err"));
  EXPECT_EQ(err.substr(0, err.find('\n') + 1), "vostrelan: --accuracy needs mame|board: " + value + " is neither\n");
  EXPECT_EQ(read_all(folder.file("handed")), handed);
  EXPECT_EQ(read_all(folder.file("body")), "the test's body\n");
}

}  // namespace

}  // namespace tests::program_child_test
