// The end of a run that installed an update, in the whole program: what the
// program keeps is written before the new program starts (which would read
// the high scores at its start and later write over the score just made), and
// a new program that cannot be started is named in a box.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "features/hiscore.h"
#include "services/run_state.h"
#include "support/program_child.h"
#include "tests/support/update_test_support.h"
#include "updater/updater.h"

namespace tests::update_restart_test {

namespace fs = std::filesystem;

namespace {

// In the child: high scores to write (which cannot be, their file's place
// being a folder) and an update installed whose program cannot be started.
const ProgramChildSetup* const scores_then_restart =
    program_child_setup("scores-then-restart", [](const std::string& handed) {
      hiscore_dirty = 1;
      restart_after_update = 1;
      updater.installed = 1;
      std::snprintf(updater.program_path, sizeof updater.program_path, "%s", handed.c_str());
    });

TEST(UpdateRestart, TheHighScoresAreWrittenBeforeTheNewProgramStarts) {
  TestFolder folder("update-restart");
  ASSERT_FALSE(folder.path().empty());
  SKIP_WITHOUT_TOOL(host_tool("make-fixture-romset").c_str());
  ASSERT_EQ(spawn_wait({host_tool("make-fixture-romset"), folder.at("fix")}, folder.path().c_str(),
                       folder.at("fixture.txt").c_str()),
            0);
  fs::create_directories(folder.at("vostrelan.hi"));
  const std::string program = folder.at("no such program");
  EXPECT_EQ(program_child_run(folder.path(), {"--frames", "5"}, scores_then_restart, program), 0);
  const std::string own = program_child_own_lines(program_output(folder.at(".stderr")));
  // Each fails and says so: the order of their lines is the order of the calls.
  const size_t scores = own.find("vostrelan: HIGH SCORES NOT SAVED");
  const size_t restart = own.find("vostrelan: updated: the new program could not be started, start it again\n");
  ASSERT_NE(scores, std::string::npos) << own;
  ASSERT_NE(restart, std::string::npos) << own;
  EXPECT_LT(scores, restart) << own;
  // Without a display the box's text goes to stderr: it names the program.
  EXPECT_NE(own.find("vostrelan: The update was installed, but the new program could not be started:\n"),
            std::string::npos)
      << own;
  EXPECT_NE(program_output(folder.at(".stderr")).find(program), std::string::npos) << own;
}

}  // namespace

}  // namespace tests::update_restart_test
