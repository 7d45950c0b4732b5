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

// The installed program (the updater's probe, the program's own app_main, with
// SDL2.dll beside it on Windows), a release of it made by the release script,
// and the local server that publishes it.
class WholeUpdate : public ::testing::Test {
 protected:
  TestFolder folder{"whole-update"};
  std::string base, program, probe, next, installed_dll, dll, package_name, published, package;
  LocalHttpsServer server;
  const std::string latest = "repos/ferrow-test/vostrelan/releases/latest";

  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    base = folder.at("program") + "/";
    program = base + PROGRAM;
    ASSERT_EQ(run_tool({host_tool("make-fixture-romset"), folder.at("rom")}, folder.path()), 0);
    probe = read_whole_file(built_program("update-probe"));
    ASSERT_FALSE(probe.empty());
    // The release's build: the same program with a mark of the new release past
    // its end (a loader reads no further than the image), so the digest of the
    // program that runs after the restart tells which one it is.
    next = probe + "\nvostrelan 0.2.0\n";
    ASSERT_TRUE(write_whole_file(folder.at("release-build/bin/") + PROGRAM, next));
#ifdef _WIN32
    // SDL2.dll lies beside the programs of the build; the installed program has
    // it too. The release's copy carries a mark past its end (it still loads),
    // so that the installed one is seen to be replaced.
    installed_dll = read_whole_file(VF_BINARY_DIR "/bin/SDL2.dll");
    ASSERT_FALSE(installed_dll.empty());
    dll = installed_dll + "\nSDL2 of vostrelan 0.2.0\n";
    ASSERT_TRUE(write_whole_file(folder.at("sdl/bin/SDL2.dll"), dll));
    ASSERT_TRUE(write_whole_file(folder.at("sdl/LICENSE.txt"), "SDL's licence\n"));
#endif
    install_old_version();
    ASSERT_TRUE(write_whole_file(built_version(), "#define VOSTRELAN_VERSION \"" VF_PROJECT_VERSION "\"\n"));
    ASSERT_TRUE(server.start());
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) set_environment(name, nullptr);
    set_environment("VF_TEST_API_HOST", server.host().c_str());
    set_environment("VF_TEST_CA_FILE", server.ca_file().c_str());
    set_environment("VF_TEST_WAIT_UPDATER", "1");
  }

  void TearDown() override {
    for (const char* name : {"VF_TEST_WAIT_UPDATER", "VF_TEST_RESTART", "VF_TEST_PROBE_LOG", "VF_TEST_KILL_WHEN"})
      set_environment(name, nullptr);
  }

  // The folder as the new version leaves it, and as the old one was.
  static std::vector<std::string> new_tree() {
#ifdef _WIN32
    return {"HOW-TO-PLAY.txt", "LICENSE-SDL2.txt", "README.md", "SDL2.dll", UPDATE_OWN_LIST, PROGRAM};
#else
    return {"README.md", PROGRAM, UPDATE_OWN_LIST};
#endif
  }
  static std::vector<std::string> old_tree() {
#ifdef _WIN32
    return {"SDL2.dll", PROGRAM};
#else
    return {PROGRAM};
#endif
  }

  std::string built_version() { return folder.at("release-build/generated/version/vostrelan_version.h"); }

  // The program's folder as the old version left it: the program (and its SDL2.dll), nothing else.
  void install_old_version() {
    fs::remove_all(base);
    fs::create_directories(base);
    ASSERT_TRUE(write_whole_file(program, probe));
    fs::permissions(program, fs::perms(0755));
#ifdef _WIN32
    ASSERT_TRUE(write_whole_file(base + "SDL2.dll", installed_dll));
#endif
  }

  std::vector<std::string> package_args(const std::string& out) {
    std::vector<std::string> args = {"sh", VF_SOURCE_DIR "/tools/release/package.sh", folder.at("release-build"), out};
#ifdef _WIN32
    args.push_back(folder.at("sdl"));
#endif
    return args;
  }

  // Packages the release build and publishes it as the newest release (again, for each run).
  void publish() {
    if (package.empty()) {
      std::string made;
      ASSERT_EQ(run_tool(package_args(folder.at("release")), folder.path(), &made), 0) << made;
      for (const auto& entry : fs::directory_iterator(folder.at("release"))) {
        std::string name = entry.path().filename().string();
        if (name.size() > 7 && name.compare(name.size() - 7, 7, ".sha256") == 0) {
          std::istringstream line(read_whole_file(entry.path().string()));
          line >> published >> package_name;
        }
      }
      package = read_whole_file(folder.at("release/" + package_name));
    }
    server.put("download/v0.2.0/" + package_name, package);
    server.put(latest, "{\"tag_name\": \"v0.2.0\", \"assets\": [{\"name\": \"" + package_name +
                           "\", \"digest\": \"sha256:" + published + "\", \"browser_download_url\": \"" +
                           server.url("/download/v0.2.0/" + package_name) + "\"}]}");
    // Once the first look-up has seen it, the release is the one the restarted program runs.
    server.put(latest + ".next", "{\"tag_name\": \"v0.1.1\", \"assets\": []}");
  }
};

TEST_F(WholeUpdate, TheProgramUpdatesItselfFromALocalReleaseAndRestartsIntoIt) {
  // A build made before the version changed is not packaged under the new one.
  ASSERT_TRUE(write_whole_file(built_version(), "#define VOSTRELAN_VERSION \"0.0.9\"\n"));
  std::string made;
  EXPECT_EQ(run_tool(package_args(folder.at("early-release")), folder.path(), &made), 1) << made;
  EXPECT_FALSE(file_is_there(folder.at("early-release")));
  ASSERT_TRUE(write_whole_file(built_version(), "#define VOSTRELAN_VERSION \"" VF_PROJECT_VERSION "\"\n"));
  publish();
  // Named by the project's version, the one the updater compares with a release's.
  EXPECT_STREQ(UPDATER_CURRENT_VERSION, VF_PROJECT_VERSION);
  ASSERT_EQ(package_name, "vostrelan-" VF_PROJECT_VERSION + std::string(UPDATER_ASSET_SUFFIX));
  ASSERT_EQ(published, digest_of(package));
  set_environment("VF_TEST_RESTART", "1");
  set_environment("VF_TEST_PROBE_LOG", folder.at("probe.log").c_str());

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
#ifndef _WIN32
  // (On Windows the SDL2.dll that the finishing program had loaded may stay
  // in update_new/ until a start after that program ended: the next one.)
  EXPECT_FALSE(file_is_there(base + "update_new"));
#endif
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
  EXPECT_EQ(folder_tree(base), new_tree());
#ifdef _WIN32
  EXPECT_EQ(read_whole_file(base + UPDATE_OWN_LIST),
            "HOW-TO-PLAY.txt\nLICENSE-SDL2.txt\nREADME.md\nSDL2.dll\n" + std::string(UPDATE_OWN_LIST) + "\n" + PROGRAM +
                "\n");
#else
  EXPECT_EQ(read_whole_file(base + UPDATE_OWN_LIST), "README.md\n" + PROGRAM + "\n" + UPDATE_OWN_LIST + "\n");
#endif
  std::string requests = server.log();
  EXPECT_NE(requests.find("/download/v0.2.0/" + package_name + "\tFerrow-updater"), std::string::npos) << requests;
}

// The update cut off the moment each file of it appears (the program ends at
// once after the step that made it: the old program, or on Windows the new one
// that finishes the install from the staging), then the program started
// twice: each start is a program that starts, and the folder then holds one
// whole version, nothing of the update's beside it.
TEST_F(WholeUpdate, CutOffAsEachFileAppearsItStartsAgainAsOneWholeVersion) {
  publish();
  const std::vector<std::string> cuts = {UPDATE_JOURNAL, "README.md", UPDATE_OWN_LIST, PROGRAM + ".old", UPDATE_OLD_LIST
#ifdef _WIN32
                                         ,
                                         "LICENSE-SDL2.txt", "HOW-TO-PLAY.txt", std::string(UPDATE_JOURNAL) + ":finishing",
                                         "SDL2.dll.old"
#endif
  };
  const std::vector<std::string> update = {program, "--settings", folder.at("vostrelan.ini"), "--hidden", "--frames",
                                           "30", "--update-test", "ferrow-test/vostrelan", "0.1.1", "--menu", "2",
                                           "--menu-keys", "Return,Return", folder.at("rom")};
  const std::vector<std::string> start = {program,     "--settings", folder.at("vostrelan.ini"), "--hidden",
                                          "--frames", "1",          folder.at("rom")};
  const std::string log_path = folder.at("probe.log");
  auto lines_with = [&](const std::string& word) {
    int count = 0;
    for (const std::string& line : lines_of(read_whole_file(log_path))) count += line.rfind(word, 0) == 0;
    return count;
  };
  for (const std::string& cut : cuts) {
    install_old_version();
    publish();
    fs::remove(log_path);
    set_environment("VF_TEST_RESTART", "1");
    set_environment("VF_TEST_PROBE_LOG", log_path.c_str());
    set_environment("VF_TEST_KILL_WHEN", cut.c_str());
    run_tool(update, folder.path());
    // Killed in the old program, or in the one it started to finish the install.
    for (int tries = 0; tries < 1200 && lines_with("killed ") == 0; tries++)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(lines_with("killed " + cut), 1) << cut << "\n" << read_whole_file(log_path);
    set_environment("VF_TEST_KILL_WHEN", nullptr);
    set_environment("VF_TEST_RESTART", nullptr);
    for (int k = 1; k <= 2; k++) {
      fs::remove(log_path);
      std::string out;
      EXPECT_EQ(run_tool(start, folder.path(), &out), 0) << cut << ", start " << k << ": the program did not start\n" << out;
      // A start that handed the install over has ended; the program that
      // finishes it then starts the installed one, which runs to its end.
      const int runs = lines_with("handed over") ? 2 : 1;
      for (int tries = 0; tries < 1200 && lines_with("end ") < runs; tries++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(lines_with("end "), runs) << cut << ", start " << k << "\n" << read_whole_file(log_path);
    }
    const std::vector<std::string> now = folder_tree(base);
    const bool is_new = now == new_tree();
    EXPECT_TRUE(is_new || now == old_tree()) << cut << ": " << ::testing::PrintToString(now);
    // (Compared as a truth: a difference would print a program.)
    EXPECT_TRUE(read_whole_file(program) == (is_new ? next : probe)) << cut << ": the program is of the other version";
#ifdef _WIN32
    EXPECT_TRUE(read_whole_file(base + "SDL2.dll") == (is_new ? dll : installed_dll))
        << cut << ": SDL2.dll is of the other version";
#endif
    if (HasFailure()) break;
  }
}

}  // namespace
