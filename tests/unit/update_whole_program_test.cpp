// A whole update of the program from a local release, as a player's copy goes
// through it: the look-up at start, YES, UPDATE on the menu, the download of
// this system's package as the release script makes it, its digest checked,
// the install over the running program's own files (on Windows the running
// .exe, which can be renamed but not overwritten, and is one file: SDL2 is
// linked in), the restart into the new program with the same arguments, and
// the old files gone at the start after that.
#include <gtest/gtest.h>

#include <algorithm>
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

// The installed program (the updater's probe, the program's own app_main), a
// release of it made by the release script, and the local server that publishes it.
class WholeUpdate : public ::testing::Test {
 protected:
  TestFolder folder{"whole-update"};
  std::string base, program, probe, next, package_name, published, package;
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
    // The SDL the program was linked with: the package carries its licence.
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
    return {"HOW-TO-PLAY.txt", "LICENSE-SDL2.txt", "README.md", UPDATE_OWN_LIST, PROGRAM};
#else
    return {"README.md", PROGRAM, UPDATE_OWN_LIST};
#endif
  }
  static std::vector<std::string> old_tree() { return {PROGRAM}; }

  std::string built_version() { return folder.at("release-build/generated/version/vostrelan_version.h"); }

  // The program's folder as the old version left it: the program, nothing else.
  void install_old_version() {
    fs::remove_all(base);
    fs::create_directories(base);
    ASSERT_TRUE(write_whole_file(program, probe));
    fs::permissions(program, fs::perms(0755));
  }

  std::vector<std::string> package_args(const std::string& out) {
    std::vector<std::string> args = {"sh", VF_SOURCE_DIR "/tools/release/package.sh", folder.at("release-build"), out};
#ifdef _WIN32
    args.push_back(folder.at("sdl"));
#endif
    return args;
  }

  std::vector<std::string> update_args() {
    return {program, "--settings", folder.at("vostrelan.ini"), "--hidden", "--frames", "30", "--update-test",
            "ferrow-test/vostrelan", "0.1.1", "--menu", "2", "--menu-keys", "Return,Return", folder.at("rom")};
  }

  int lines_with(const std::string& word) {
    int count = 0;
    for (const std::string& line : lines_of(read_whole_file(folder.at("probe.log")))) count += line.rfind(word, 0) == 0;
    return count;
  }

  // Waits for count lines of the probe log that begin with word (programs started by others end on their own time).
  void wait_for_lines(const std::string& word, int count, const std::string& what) {
    for (int tries = 0; tries < 1200 && lines_with(word) < count; tries++)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(lines_with(word), count) << what << ": no \"" << word << "\"\n" << read_whole_file(folder.at("probe.log"));
  }

  // The old version installed, the release published, and its update run and killed when `when` appears.
  void cut_off_when(const std::string& when, const std::string& what) {
    install_old_version();
    publish();
    const std::string log_path = folder.at("probe.log");
    fs::remove(log_path);
    set_environment("VF_TEST_RESTART", "1");
    set_environment("VF_TEST_PROBE_LOG", log_path.c_str());
    set_environment("VF_TEST_KILL_WHEN", when.c_str());
    run_tool(update_args(), folder.path());
    // Killed in the old program, or in the one it started to finish the install.
    wait_for_lines("killed ", 1, what);
    EXPECT_EQ(lines_with("killed " + when), 1) << what << "\n" << read_whole_file(log_path);
    set_environment("VF_TEST_KILL_WHEN", nullptr);
    set_environment("VF_TEST_RESTART", nullptr);
  }

  // Two plain starts, each a program that starts; then the folder holds one whole version, nothing else.
  void expect_two_starts_then_whole(const std::string& what) {
    const std::vector<std::string> start = {program, "--settings", folder.at("vostrelan.ini"), "--hidden",
                                            "--frames", "1", folder.at("rom")};
    const std::string log_path = folder.at("probe.log");
    set_environment("VF_TEST_PROBE_LOG", log_path.c_str());
    int undone = 0;
    for (int k = 1; k <= 2; k++) {
      fs::remove(log_path);
      std::string out;
      EXPECT_EQ(run_tool(start, folder.path(), &out), 0) << what << ", start " << k << ": the program did not start\n"
                                                         << out;
      // A start that handed the install over has ended; the program that
      // finishes it then starts the installed one, which runs to its end.
      const int runs = lines_with("handed over") ? 2 : 1;
      wait_for_lines("end ", runs, what + ", start " + std::to_string(k));
      EXPECT_EQ(lines_with("end "), runs) << what << ", start " << k << "\n" << read_whole_file(log_path);
      undone += lines_with("undone ") * k;
    }
    const std::vector<std::string> now = folder_tree(base);
    const bool is_new = now == new_tree();
    // An update the player asked for and a cut undid is said once, by the first start; a finished one is not.
    EXPECT_EQ(undone, is_new ? 0 : 1) << what << ": the starts said the update undone " << undone << " times";
    EXPECT_TRUE(is_new || now == old_tree()) << what << ": " << ::testing::PrintToString(now);
    // (Compared as a truth: a difference would print a program.)
    EXPECT_TRUE(read_whole_file(program) == (is_new ? next : probe)) << what << ": the program is of the other version";
  }

  // The next update, uncut, installs whole and restarts into the new version.
  void expect_the_next_update_whole(const std::string& what) {
    if (folder_tree(base) == new_tree()) return;  // nothing newer to install
    publish();
    const std::string log_path = folder.at("probe.log");
    fs::remove(log_path);
    set_environment("VF_TEST_RESTART", "1");
    set_environment("VF_TEST_PROBE_LOG", log_path.c_str());
    std::string out;
    EXPECT_EQ(run_tool(update_args(), folder.path(), &out), 0) << what;
    set_environment("VF_TEST_RESTART", nullptr);
    EXPECT_NE(out.find("updater: 5 0.2.0\n"), std::string::npos) << what << ": the next update\n" << out;
    wait_for_lines("start " + digest_of(next), 1, what + ": the next update");
    wait_for_lines("end ", 2, what + ": the next update");
    EXPECT_EQ(folder_tree(base), new_tree()) << what << ": the next update";
    EXPECT_TRUE(read_whole_file(program) == next) << what << ": the next update left the old program";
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
  EXPECT_FALSE(file_is_there(base + "update_new"));
#ifdef _WIN32
  EXPECT_EQ(read_whole_file(base + "LICENSE-SDL2.txt"), "SDL's licence\n");
  // The finishing program deleted the old copies before it started the new version.
  EXPECT_FALSE(file_is_there(base + PROGRAM + ".old"));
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
            "HOW-TO-PLAY.txt\nLICENSE-SDL2.txt\nREADME.md\n" + std::string(UPDATE_OWN_LIST) + "\n" + PROGRAM +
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
// whole version, nothing of the update's beside it. On Windows also with
// update_new/ deleted after the cut, or only its program (as a virus scanner
// takes a new program): the folder still ends whole, and the next update installs.
// What is lost after the cut: nothing, update_new/, or only its program.
class CutOff : public WholeUpdate, public ::testing::WithParamInterface<const char*> {};

TEST_P(CutOff, AsEachFileAppearsItStartsAgainAsOneWholeVersion) {
  publish();
  const std::string staged_program = "update_new/vostrelan-" VF_PROJECT_VERSION "/" + PROGRAM;
  const std::vector<std::string> cuts = {UPDATE_JOURNAL, UPDATE_OWN_LIST, "README.md", PROGRAM + ".old", UPDATE_OLD_LIST
#ifdef _WIN32
                                         ,
                                         "LICENSE-SDL2.txt", "HOW-TO-PLAY.txt", std::string(UPDATE_JOURNAL) + ":finishing",
                                         staged_program + ".copy", std::string(UPDATE_JOURNAL) + ":done"
#endif
  };
  const std::string lost = GetParam();
  for (const std::string& cut : cuts) {
    const std::string what = cut + (lost.empty() ? "" : ", then " + lost + " deleted");
    cut_off_when(cut, what);
    // The killed program (the finishing one runs from the staging) may take a moment to be gone.
    const std::string gone = lost == "update_new" ? base + "update_new" : base + staged_program;
    std::error_code error;
    for (int tries = 0; !lost.empty() && tries < 200 && (fs::remove_all(gone, error), error); tries++)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(!lost.empty() && error) << what << ": " << error.message();
    expect_two_starts_then_whole(what);
    if (!lost.empty()) expect_the_next_update_whole(what);
    if (HasFailure()) return;
  }
}

// On Linux no move waits for a finishing program: the staging's loss is the kill tests' case.
INSTANTIATE_TEST_SUITE_P(Update, CutOff,
#ifdef _WIN32
                         ::testing::Values("", "update_new", "its program"),
#else
                         ::testing::Values(""),
#endif
                         [](const ::testing::TestParamInfo<const char*>& lost) {
                           const std::string name = lost.param;
                           return name.empty() ? std::string("StagingKept")
                                  : name == "update_new" ? std::string("StagingDeleted")
                                                         : std::string("StagedProgramDeleted");
                         });

#ifdef _WIN32
// A second copy of the program runs through the whole update, so that the new
// program cannot be put in place over the file it runs from: the finishing
// program says so through the program it starts, and once the second copy has
// ended, the next start has the update finished; or, when the new program was
// lost meanwhile, undone. Either way the next update installs.
TEST_F(WholeUpdate, ASecondCopyRunningThroughTheUpdateNeverBlocksIt) {
  for (const bool lose_program : {false, true}) {
    const std::string what = lose_program ? "the new program lost meanwhile" : "the new program kept";
    install_old_version();
    publish();
    const std::string log_path = folder.at("probe.log");
    fs::remove(log_path);
    set_environment("VF_TEST_PROBE_LOG", log_path.c_str());
    SpawnedProcess second = spawn_start({program, "--settings", folder.at("second.ini"), "--hidden", "--frames",
                                         "2000000000", folder.at("rom")},
                                        folder.path().c_str(), nullptr, nullptr, nullptr, true);
    ASSERT_NE(second.id, -1);
    for (int tries = 0; tries < 1200 && lines_with("start ") == 0; tries++)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    set_environment("VF_TEST_RESTART", "1");
    run_tool(update_args(), folder.path());
    set_environment("VF_TEST_RESTART", nullptr);
    // The update, the finishing program, and the program that finishing program started: it says why.
    wait_for_lines("end ", 2, what);
    EXPECT_EQ(read_whole_file(program), probe) << what << ": the program changed under a running copy";
    spawn_kill(&second);
    if (lose_program) {
      ASSERT_TRUE(fs::remove(base + "update_new/vostrelan-" VF_PROJECT_VERSION "/" + PROGRAM)) << what;
    }
    expect_two_starts_then_whole(what);
    const bool is_new = folder_tree(base) == new_tree();
    EXPECT_EQ(is_new, !lose_program) << what;
    expect_the_next_update_whole(what);
    if (HasFailure()) return;
  }
}
#endif

// A program file the player renamed is not updated: the new program would go
// in beside it, and the restart would start the old one. Nothing moves, and
// the bar names it. On Windows a name that differs only in case is the
// program's own, and updates.
TEST_F(WholeUpdate, ARenamedProgramIsRefusedAndOneSpeltInAnotherCaseUpdates) {
  const std::string renamed = base + "Vostrelan Ferrow" + VF_PROGRAM_SUFFIX;
  fs::rename(program, renamed);
  publish();
  std::vector<std::string> args = update_args();
  args[0] = renamed;
  std::string out;
  EXPECT_EQ(run_tool(args, folder.path(), &out), 0);
  EXPECT_NE(out.find("updater: 6 0.2.0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("the program was renamed to Vostrelan Ferrow" + std::string(VF_PROGRAM_SUFFIX)), std::string::npos)
      << out;
  EXPECT_EQ(folder_tree(base), std::vector<std::string>{"Vostrelan Ferrow" + std::string(VF_PROGRAM_SUFFIX)});
#ifdef _WIN32
  const std::string other_case = base + "Vostrelan.exe";
  fs::rename(renamed, other_case);
  publish();
  args[0] = other_case;
  set_environment("VF_TEST_RESTART", "1");
  const std::string log_path = folder.at("probe.log");
  fs::remove(log_path);
  set_environment("VF_TEST_PROBE_LOG", log_path.c_str());
  out.clear();
  EXPECT_EQ(run_tool(args, folder.path(), &out), 0);
  set_environment("VF_TEST_RESTART", nullptr);
  EXPECT_NE(out.find("updater: 5 0.2.0\n"), std::string::npos) << out;
  // The restarted program is the new one, under the player's spelling.
  wait_for_lines("start " + digest_of(next), 1, "Vostrelan.exe");
  wait_for_lines("end ", 2, "Vostrelan.exe");
  std::vector<std::string> tree = new_tree();
  std::replace(tree.begin(), tree.end(), PROGRAM, std::string("Vostrelan.exe"));
  std::sort(tree.begin(), tree.end());
  EXPECT_EQ(folder_tree(base), tree);
  EXPECT_TRUE(read_whole_file(other_case) == next);
#endif
}

}  // namespace
