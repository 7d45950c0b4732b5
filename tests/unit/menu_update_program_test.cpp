// A newer release offered on the pause menu and installed through it, in the
// whole program: the updater's probe (app_main against a local HTTPS server)
// with --update-test, --menu and --menu-keys choosing UPDATE TO V0.2.0, then
// YES, UPDATE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/update_test_support.h"
#include "updater/updater.h"

namespace tests::menu_update_program_test {

namespace fs = std::filesystem;

namespace {

// A program folder holding the updater's probe as the program, and the fixture ROM set beside it.
class MenuUpdate : public ::testing::Test {
 protected:
  TestFolder folder{"menu-update"};
  std::string base;
  std::string program;

  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    base = folder.at("program") + "/";
    fs::create_directories(base);
    ASSERT_EQ(run_tool({host_tool("make-fixture-romset"), folder.at("rom")}, folder.path()), 0);
    program = copy_built_program("update-probe", base, "vostrelan");
    ASSERT_NE(program, "");
  }
};

}  // namespace

TEST_F(MenuUpdate, YesUpdateOnTheMenuDownloadsAndInstallsTheNewRelease) {
  // The package: a top folder holding the new program.
  fs::create_directories(folder.at("src/ferrow-v2"));
  const std::string name = std::string("vostrelan") + VF_PROGRAM_SUFFIX;
  ASSERT_TRUE(write_whole_file(folder.at("src/ferrow-v2/" + name), "the new program\n"));
  ASSERT_EQ(run_tool({"tar", "-czf", "pkg.tar.gz", "ferrow-v2"}, folder.at("src")), 0);
  std::string pkg = read_whole_file(folder.at("src/pkg.tar.gz"));

  LocalHttpsServer server;
  ASSERT_TRUE(server.start());
  for (const char* variable : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "DISPLAY", "WAYLAND_DISPLAY"})
    set_environment(variable, nullptr);
  set_environment("VF_TEST_API_HOST", server.host().c_str());
  set_environment("VF_TEST_CA_FILE", server.ca_file().c_str());
  set_environment("VF_TEST_WAIT_UPDATER", "1");
  std::string package_url = server.url("/files/vf" + std::string(UPDATER_ASSET_SUFFIX));
  server.put("files/vf" + std::string(UPDATER_ASSET_SUFFIX), pkg);
  server.put("repos/ferrow-test/vostrelan/releases/latest",
             "{\"tag_name\": \"v0.2.0\", \"assets\": [{\"digest\": \"sha256:" + digest_of(pkg) +
                 "\", \"browser_download_url\": \"" + package_url + "\"}]}");

  // Frame 0 waits for the look-up, so the menu of frame 2 offers the update on its first item.
  std::string out;
  std::vector<std::string> args = {program,   "--settings", folder.at("vostrelan.ini"),
                                   "--hidden", "--frames", "30",
                                   "--update-test", "ferrow-test/vostrelan", "0.1.1",
                                   "--menu",   "2",        "--menu-keys",
                                   "Return,Return", folder.at("rom")};
  EXPECT_EQ(run_tool(args, folder.path(), &out), 0);
  EXPECT_NE(out.find("updater: 5 0.2.0\n"), std::string::npos) << out;
  // The install ended the run long before --frames would have.
  EXPECT_EQ(out.find("30 frames"), std::string::npos) << out;
#ifdef _WIN32
  // The running program's own file is the new program's to replace, started
  // from the staging at the end of a run that restarts (an --update-test run
  // does not): it waits in update_new/, named in the journal.
  EXPECT_TRUE(read_whole_file(program) != "the new program\n");
  EXPECT_EQ(read_whole_file(base + "update_new/ferrow-v2/" + name), "the new program\n");
  EXPECT_NE(read_text_file(base + UPDATE_JOURNAL).find("left\tferrow-v2/" + name + "\t"), std::string::npos);
#else
  EXPECT_EQ(read_whole_file(program), "the new program\n");
  EXPECT_TRUE(file_is_there(base + name + ".old"));
  EXPECT_EQ(read_text_file(base + "update_old.txt"), name + "\n");
#endif
  EXPECT_NE(server.log().find("/files/vf" + std::string(UPDATER_ASSET_SUFFIX) + "\tFerrow-updater"), std::string::npos);
  set_environment("VF_TEST_WAIT_UPDATER", nullptr);
}

// A look-up that fails leaves a trace the player can see: the pause menu's
// update item says so (the menu's own tests read it), and the program writes
// the message with its cause to stderr, once.
TEST_F(MenuUpdate, AFailedLookUpIsWrittenToStderrWithItsCause) {
  // The server's certificate is the test CA's; the CA file holds only the second CA.
  LocalHttpsServer server;
  ASSERT_TRUE(server.start(true));
  for (const char* variable : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "DISPLAY", "WAYLAND_DISPLAY"})
    set_environment(variable, nullptr);
  set_environment("VF_TEST_API_HOST", server.host().c_str());
  set_environment("VF_TEST_CA_FILE", server.other_ca_file().c_str());
  set_environment("VF_TEST_WAIT_UPDATER", "1");
  server.put("repos/ferrow-test/vostrelan/releases/latest", "{\"tag_name\": \"v0.2.0\", \"assets\": []}");

  std::string out;
  std::vector<std::string> args = {program,   "--settings", folder.at("vostrelan.ini"), "--hidden", "--frames", "5",
                                   "--update-test", "ferrow-test/vostrelan", "0.1.1", folder.at("rom")};
  EXPECT_EQ(spawn_capture(args, &out, folder.path().c_str(), folder.at("stderr.txt").c_str()), 0);
  set_environment("VF_TEST_WAIT_UPDATER", nullptr);
  EXPECT_NE(out.find("updater: 6 \n"), std::string::npos) << out;
  const std::string line =
      "vostrelan: update: the newest release could not be looked up (the server's certificate was refused)\n";
  const std::string errors = read_text_file(folder.at("stderr.txt"));
  ASSERT_NE(errors.find(line), std::string::npos) << errors;
  EXPECT_EQ(errors.find(line, errors.find(line) + 1), std::string::npos) << errors;  // once
}

}  // namespace tests::menu_update_program_test
