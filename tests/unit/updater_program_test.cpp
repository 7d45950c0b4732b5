// The updater inside the whole program: the clean-up of an earlier update's
// old files at start, and --update-test starting the look-up of the named
// repository with the given version (through a probe that runs the program's
// app_main against the local HTTPS server).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/update_test_support.h"
#include "updater/updater.h"

namespace tests::updater_program_test {

namespace fs = std::filesystem;

namespace {

class Program : public ::testing::Test {
 protected:
  TestFolder folder{"update-program"};
  std::string base;

  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    base = folder.at("program") + "/";
    fs::create_directories(base);
    ASSERT_EQ(run_tool({host_tool("make-fixture-romset"), folder.at("rom")}, folder.path()), 0);
  }

  // Copies a program of the build into the program folder as the program's own file.
  std::string install_program(const char* built) { return copy_built_program(built, base, "vostrelan"); }

  int run(const std::string& program, std::vector<std::string> options, std::string* out = nullptr) {
    std::vector<std::string> args = {program, "--settings", folder.at("vostrelan.ini"), "--hidden", "--frames", "1"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(folder.at("rom"));
    return run_tool(args, folder.path(), out);
  }
};

TEST_F(Program, TheStartDeletesTheOldFilesOfTheLastUpdate) {
  std::string program = install_program("vostrelan");
  write_whole_file(base + "vostrelan.old", "the program before the update");
  write_whole_file(base + "data/tables.bin.old", "old tables");
  write_whole_file(folder.at("escape.old"), "not the program's");
  write_whole_file(base + "update_old.txt", "vostrelan\ndata/tables.bin\n../escape\n");

  EXPECT_EQ(run(program, {}), 0);
  EXPECT_FALSE(file_is_there(base + "vostrelan.old"));
  EXPECT_FALSE(file_is_there(base + "data/tables.bin.old"));
  EXPECT_FALSE(file_is_there(base + "update_old.txt"));
  EXPECT_TRUE(file_is_there(folder.at("escape.old")));
  EXPECT_TRUE(file_is_there(program));
}

// The finishing program's option typed by hand, where no update waits for
// that program: nothing is done, and the player is told (in a box where there
// is a display, else on stderr; the tests' SDL has none).
TEST_F(Program, FinishUpdateWithNothingWaitingSaysSoAndDoesNothing) {
  std::string program = install_program("vostrelan");
  write_whole_file(base + "README.md", "the program's readme");
  const std::string err = folder.at("err.txt");
  EXPECT_EQ(spawn_wait({program, UPDATER_FINISH_OPTION, "--hidden"}, folder.path().c_str(), nullptr, err.c_str(), nullptr,
                       true),
            2);
  EXPECT_NE(read_text_file(err).find("--finish-update: no update of this folder waits for this program."),
            std::string::npos)
      << read_text_file(err);
  EXPECT_EQ(folder_tree(base), (std::vector<std::string>{"README.md", "vostrelan" VF_PROGRAM_SUFFIX}));
}

TEST_F(Program, UpdateTestLooksUpTheNamedRepositoryWithTheGivenVersion) {
  LocalHttpsServer server;
  ASSERT_TRUE(server.start());
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) set_environment(name, nullptr);
  set_environment("VF_TEST_API_HOST", server.host().c_str());
  set_environment("VF_TEST_CA_FILE", server.ca_file().c_str());
  server.put("repos/ferrow-test/vostrelan/releases/latest",
             "{\"tag_name\": \"v0.2.0\", \"assets\": [{\"digest\": \"sha256:" + std::string(64, 'a') +
                 "\", \"browser_download_url\": \"" + server.url("/dl/vf" + std::string(UPDATER_ASSET_SUFFIX)) +
                 "\"}]}");
  std::string probe = install_program("update-probe");
  struct Case {
    std::vector<std::string> options;
    const char* result;
  };
  const Case cases[] = {
      {{"--update-test", "ferrow-test/vostrelan", "0.1.1"}, "updater: 3 0.2.0\n"},
      {{"--update-test", "ferrow-test/vostrelan", "v0.2.0"}, "updater: 2 0.2.0\n"},
      {{"--update-test", "ferrow-test/vostrelan", "0.3.0"}, "updater: 2 0.2.0\n"},
      {{"--update-test", "ferrow-test/missing", "0.1.1"}, "updater: 6 \n"},
      {{}, "updater: 0 \n"},  // a headless run looks nothing up
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(run(probe, c.options, &out), 0);
    EXPECT_NE(out.find(c.result), std::string::npos) << out;
  }
  // What is no repository is refused with the command line, before anything is looked up.
  std::string out;
  EXPECT_EQ(run(probe, {"--update-test", "../../evil", "0.1.1"}, &out), 2);
  EXPECT_NE(out.find("updater: 0 \n"), std::string::npos) << out;
  // Exactly the three looks-ups of the first three runs and the missing one, with the service's headers.
  std::string log = server.log();
  std::string line = "/repos/ferrow-test/vostrelan/releases/latest\tFerrow-updater\tapplication/vnd.github+json, */*\n";
  EXPECT_EQ(log, line + line + line +
                     "/repos/ferrow-test/missing/releases/latest\tFerrow-updater\tapplication/vnd.github+json, */*\n");
}

// The HTTPS library is loaded by the updater's first request: the program does
// not need it to start, and a program without it runs and says why it cannot update.
#ifndef _WIN32  // Looks for the HTTPS library among an ELF program's needed libraries.
TEST_F(Program, TheHttpsLibraryIsLoadedOnlyByTheUpdater) {
  std::string needed;
  ASSERT_EQ(run_tool({"readelf", "-d", VF_BINARY_DIR "/bin/vostrelan"}, folder.path(), &needed), 0);
  EXPECT_NE(needed.find("(NEEDED)"), std::string::npos) << needed;
  EXPECT_EQ(needed.find("curl"), std::string::npos) << needed;

  LocalHttpsServer server;
  ASSERT_TRUE(server.start());
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) set_environment(name, nullptr);
  set_environment("VF_TEST_API_HOST", server.host().c_str());
  set_environment("VF_TEST_CA_FILE", server.ca_file().c_str());
  set_environment("VF_TEST_HTTPS_LIBRARY", "libvf-no-such-curl.so.4");
  std::string probe = install_program("update-probe");
  std::string out;
  EXPECT_EQ(run(probe, {"--update-test", "ferrow-test/vostrelan", "0.1.1"}, &out), 0);
  set_environment("VF_TEST_HTTPS_LIBRARY", nullptr);
  EXPECT_NE(out.find("updater: 6 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("updater message: the https library (libvf-no-such-curl.so.4) could not be loaded\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(server.log(), "");  // nothing was asked
}
#endif

}  // namespace

}  // namespace tests::updater_program_test
