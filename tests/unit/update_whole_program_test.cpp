// A whole update of the program from a local release, as a player's copy goes
// through it: the look-up at start, YES, UPDATE on the menu, the download of
// this system's package as the release script makes it, its digest checked,
// the install over the running program's own files (on Windows the running
// .exe and its SDL2.dll, which can be renamed but not overwritten), the
// restart into the new program with the same arguments, and the old files
// gone at the start after that.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/spawn.h"
#include "tests/support/update_test_support.h"
#include "updater/updater.h"

namespace fs = std::filesystem;

namespace {

const std::string PROGRAM = std::string("vostrelan") + VF_PROGRAM_SUFFIX;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(WholeUpdate, TheProgramUpdatesItselfFromALocalReleaseAndRestartsIntoIt) {
  TestFolder folder("whole-update");
  ASSERT_FALSE(folder.path().empty());
  const std::string base = folder.at("program") + "/";
  fs::create_directories(base);
  ASSERT_EQ(run_tool({host_tool("make-fixture-romset"), folder.at("rom")}, folder.path()), 0);

  // The installed program: the updater's probe (the program's own app_main).
  const std::string probe = read_whole_file(built_program("update-probe"));
  ASSERT_FALSE(probe.empty());
  const std::string program = base + PROGRAM;
  ASSERT_TRUE(write_whole_file(program, probe));
  fs::permissions(program, fs::perms(0755));

  // The release's build: the same program with a mark of the new release past
  // its end (a loader reads no further than the image), so the digest of the
  // program that runs after the restart tells which one it is.
  const std::string next = probe + "\nvostrelan 0.2.0\n";
  ASSERT_TRUE(write_whole_file(folder.at("release-build/bin/") + PROGRAM, next));
  std::vector<std::string> package_args = {"sh", VF_SOURCE_DIR "/tools/release/package.sh", folder.at("release-build"),
                                           folder.at("release")};
#ifdef _WIN32
  // SDL2.dll lies beside the programs of the build; the installed program has
  // it too. The release's copy carries a mark past its end (it still loads),
  // so that the installed one is seen to be replaced.
  const std::string installed_dll = read_whole_file(VF_BINARY_DIR "/bin/SDL2.dll");
  ASSERT_FALSE(installed_dll.empty());
  const std::string dll = installed_dll + "\nSDL2 of vostrelan 0.2.0\n";
  ASSERT_TRUE(write_whole_file(base + "SDL2.dll", installed_dll));
  ASSERT_TRUE(write_whole_file(folder.at("sdl/bin/SDL2.dll"), dll));
  ASSERT_TRUE(write_whole_file(folder.at("sdl/LICENSE.txt"), "SDL's licence\n"));
  package_args.push_back(folder.at("sdl"));
#endif
  // A build made before the version changed is not packaged under the new one.
  const std::string built_version = folder.at("release-build/generated/version/vostrelan_version.h");
  ASSERT_TRUE(write_whole_file(built_version, "#define VOSTRELAN_VERSION \"0.0.9\"\n"));
  std::string made;
  EXPECT_EQ(run_tool(package_args, folder.path(), &made), 1) << made;
  EXPECT_FALSE(file_is_there(folder.at("release")));
  ASSERT_TRUE(write_whole_file(built_version, "#define VOSTRELAN_VERSION \"" VF_PROJECT_VERSION "\"\n"));
  made.clear();
  ASSERT_EQ(run_tool(package_args, folder.path(), &made), 0) << made;
  std::string package_name;
  std::string published;
  for (const auto& entry : fs::directory_iterator(folder.at("release"))) {
    std::string name = entry.path().filename().string();
    if (name.size() > 7 && name.compare(name.size() - 7, 7, ".sha256") == 0) {
      std::istringstream line(read_whole_file(entry.path().string()));
      line >> published >> package_name;
    }
  }
  // Named by the project's version, the one the updater compares with a release's.
  EXPECT_STREQ(UPDATER_CURRENT_VERSION, VF_PROJECT_VERSION);
  ASSERT_EQ(package_name, "vostrelan-" VF_PROJECT_VERSION + std::string(UPDATER_ASSET_SUFFIX));
  const std::string package = read_whole_file(folder.at("release/" + package_name));
  ASSERT_EQ(published, digest_of(package));

  LocalHttpsServer server;
  ASSERT_TRUE(server.start());
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) set_environment(name, nullptr);
  set_environment("VF_TEST_API_HOST", server.host().c_str());
  set_environment("VF_TEST_CA_FILE", server.ca_file().c_str());
  set_environment("VF_TEST_WAIT_UPDATER", "1");
  set_environment("VF_TEST_RESTART", "1");
  set_environment("VF_TEST_PROBE_LOG", folder.at("probe.log").c_str());
  const std::string latest = "repos/ferrow-test/vostrelan/releases/latest";
  server.put("download/v0.2.0/" + package_name, package);
  server.put(latest, "{\"tag_name\": \"v0.2.0\", \"assets\": [{\"name\": \"" + package_name +
                         "\", \"digest\": \"sha256:" + published + "\", \"browser_download_url\": \"" +
                         server.url("/download/v0.2.0/" + package_name) + "\"}]}");
  // Once the first look-up has seen it, the release is the one the restarted program runs.
  server.put(latest + ".next", "{\"tag_name\": \"v0.1.1\", \"assets\": []}");

  // The menu of frame 2 offers the update on its first item: YES, UPDATE.
  const std::vector<std::string> options = {"--settings", folder.at("vostrelan.ini"), "--hidden", "--frames", "30",
                                            "--update-test", "ferrow-test/vostrelan", "0.1.1", "--menu", "2",
                                            "--menu-keys", "Return,Return", folder.at("rom")};
  std::vector<std::string> args = {program};
  args.insert(args.end(), options.begin(), options.end());
  std::string out;
  EXPECT_EQ(run_tool(args, folder.path(), &out), 0);
  set_environment("VF_TEST_RESTART", nullptr);
  EXPECT_NE(out.find("updater: 5 0.2.0\n"), std::string::npos) << out;

  // The restarted program logs its start and its end.
  std::vector<std::string> log;
  for (int tries = 0; tries < 1200; tries++) {
    log = lines_of(read_whole_file(folder.at("probe.log")));
    if (log.size() >= 5) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string same;
  for (const std::string& option : options) same += "\t" + option;
  ASSERT_EQ(log.size(), 5u) << read_whole_file(folder.at("probe.log"));
  EXPECT_EQ(log[0], "start " + digest_of(probe) + same);
  EXPECT_EQ(log[1], "end 5 0.2.0");
  EXPECT_EQ(log[2], "restart 1");
  EXPECT_EQ(log[3], "start " + digest_of(next) + same);
  EXPECT_EQ(log[4], "end 2 0.1.1");

  // The new files in place, the old ones aside until the next start.
  EXPECT_EQ(read_whole_file(program), next);
  EXPECT_TRUE(file_is_there(base + "README.md"));
  EXPECT_FALSE(file_is_there(base + "update_new"));
#ifdef _WIN32
  EXPECT_EQ(read_whole_file(base + "LICENSE-SDL2.txt"), "SDL's licence\n");
  EXPECT_EQ(read_whole_file(base + "SDL2.dll"), dll);
#endif

  // The start after that deletes what the update left behind (the restarted
  // program's own start may have come while the old one still ran).
  set_environment("VF_TEST_PROBE_LOG", nullptr);
  out.clear();
  EXPECT_EQ(run_tool({program, "--settings", folder.at("vostrelan.ini"), "--hidden", "--frames", "1", folder.at("rom")},
                     folder.path(), &out),
            0)
      << out;
  // The package's list of its files, written by the script, stays beside the program.
  EXPECT_EQ(folder_tree(base), (std::vector<std::string>{
#ifdef _WIN32
                                   "HOW-TO-PLAY.txt", "LICENSE-SDL2.txt", "README.md", "SDL2.dll", UPDATE_OWN_LIST, PROGRAM
#else
                                   "README.md", PROGRAM, UPDATE_OWN_LIST
#endif
                               }));
#ifdef _WIN32
  EXPECT_EQ(read_whole_file(base + UPDATE_OWN_LIST),
            "HOW-TO-PLAY.txt\nLICENSE-SDL2.txt\nREADME.md\nSDL2.dll\n" + std::string(UPDATE_OWN_LIST) + "\n" + PROGRAM +
                "\n");
#else
  EXPECT_EQ(read_whole_file(base + UPDATE_OWN_LIST), "README.md\n" + PROGRAM + "\n" + UPDATE_OWN_LIST + "\n");
#endif
  std::string requests = server.log();
  EXPECT_NE(requests.find("/download/v0.2.0/" + package_name + "\tFerrow-updater"), std::string::npos) << requests;
  set_environment("VF_TEST_WAIT_UPDATER", nullptr);
}

}  // namespace
