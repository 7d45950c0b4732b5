// An install cut off at any step, and the next start that settles it: the
// program's folder holds one whole version, the player's files as they were,
// and nothing of the staging. The install runs in a child process (this test
// program started again) that ends at once, as a kill would, after step k;
// then the start's clean-up runs, itself cut off at each of its steps in turn.
// Also the one reader of the list files, and the updater's paths for every
// path nobody planned for.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/update_files.h"
#include "tests/support/update_test_support.h"
#include "updater/updater.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

constexpr int KILLED = 42;
const char* const FOLDER_VARIABLE = "VF_TEST_KILL_FOLDER";
const char* const STEP_VARIABLE = "VF_TEST_KILL_STEP";
const char* const PHASE_VARIABLE = "VF_TEST_KILL_PHASE";

using Files = std::map<std::string, std::string>;

const Files OLD_VERSION = {{"vostrelan", "old program"},
                           {"README.md", "old readme"},
                           {"docs/guide.txt", "old guide"},
                           {UPDATE_OWN_LIST, "vostrelan\nREADME.md\ndocs/guide.txt\nvostrelan-files.txt\n"}};
const Files NEW_VERSION = {{"vostrelan", "new program"},
                           {"README.md", "new readme"},
                           {"docs/guide.txt", "new guide"},
                           {"docs/new.txt", "a new file"},
                           {UPDATE_OWN_LIST, "vostrelan\nREADME.md\ndocs/guide.txt\ndocs/new.txt\nvostrelan-files.txt\n"}};
const Files PLAYERS = {{"notes.txt", "a note of the player's"},
                       {"docs/mine.txt", "the player's, beside the program's"},
                       {"vostrelan.hi", "scores"}};

// Every file below the folder (not the folders) and its bytes.
Files files_under(const std::string& root) {
  Files found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file()) found[fs::relative(it->path(), root).generic_string()] = read_whole_file(it->path().string());
  return found;
}

Files with_players(Files version) {
  version.insert(PLAYERS.begin(), PLAYERS.end());
  return version;
}

void lay_out(const std::string& base, const Files& files) {
  for (const auto& [name, bytes] : files) ASSERT_TRUE(write_whole_file(base + name, bytes)) << name;
}

[[noreturn]] void killed(int) { std::_Exit(KILLED); }

int stop_at = -1;
void stop_after(int step) {
  if (step == stop_at) killed(step);
}

// The child's side: this test program started again with the variables set.
// "install" stages the new version and installs it; "failing" does the same
// with one staged file gone before the install (which then fails and undoes
// its moves); "start" is the next start's clean-up. Each ends at once after
// step VF_TEST_KILL_STEP, else exits as a test that passed.
TEST(InstallKill, ChildSide) {
  const char* folder = std::getenv(FOLDER_VARIABLE);
  const char* step = std::getenv(STEP_VARIABLE);
  const char* phase = std::getenv(PHASE_VARIABLE);
  if (!folder || !step || !phase) GTEST_SKIP() << "only run as the started program";
  std::snprintf(updater.base_path, sizeof updater.base_path, "%s", folder);
  updater_free_staged();
  stop_at = std::atoi(step);
  if (std::string(phase) == "start") {
    updater_step_hook = stop_after;
    updater_cleanup_old(folder);
    return;
  }
  for (const auto& [name, bytes] : NEW_VERSION) {
    std::string staged = "pkg/" + name;
    ASSERT_EQ(updater_stage_file(staged.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 1);
  }
  updater.top_folder_length = 4;
  if (std::string(phase) == "failing") {
    ASSERT_TRUE(fs::remove(std::string(folder) + "update_new/pkg/docs/new.txt"));
  }
  updater.status.store(UPDATER_READY);
  updater_step_hook = stop_after;
  updater_install();
}

class InstallKillTest : public UpdaterFolderTest {
 protected:
  // Runs the child's phase, cut off after step k; its exit code.
  int child(const char* phase, int k) {
    char program[4096];
    EXPECT_EQ(platform_program_path(program, sizeof program), 1);
    set_environment(FOLDER_VARIABLE, base.c_str());
    set_environment(STEP_VARIABLE, std::to_string(k).c_str());
    set_environment(PHASE_VARIABLE, phase);
    // Its test report is of no interest; what it did is on the disk.
    const std::string out = folder.at("child.out");
    int code = spawn_wait({program, "--gtest_filter=InstallKill.ChildSide"}, nullptr, out.c_str(), out.c_str());
    set_environment(FOLDER_VARIABLE, nullptr);
    set_environment(STEP_VARIABLE, nullptr);
    set_environment(PHASE_VARIABLE, nullptr);
    return code;
  }

  void fresh_folder() {
    fs::remove_all(base);
    fs::create_directories(base);
    lay_out(base, with_players(OLD_VERSION));
  }

  // After the start: one whole version beside the player's files, nothing else.
  void expect_one_whole_version(const std::string& what) {
    const Files now = files_under(base);
    EXPECT_TRUE(now == with_players(OLD_VERSION) || now == with_players(NEW_VERSION)) << what;
    EXPECT_FALSE(fs::exists(base + "update_new")) << what;
    for (const auto& [name, bytes] : PLAYERS) EXPECT_EQ(read_whole_file(base + name), bytes) << what << ": " << name;
  }
};

TEST_F(InstallKillTest, AnInstallKilledAfterAnyStepStartsAgainAsOneWholeVersion) {
  const std::string snapshot = folder.at("snapshot");
  const std::string program = base.substr(0, base.size() - 1);  // a folder to copy, without its separator
  for (const char* phase : {"install", "failing"}) {
    int steps = 0;
    for (int k = 1;; k++) {
      ASSERT_LT(k, 100) << phase << ": the install never ended";
      fresh_folder();
      const int code = child(phase, k);
      if (code == 0) {
        steps = k - 1;
        break;
      }
      ASSERT_EQ(code, KILLED) << phase << " step " << k;
      // The next start, itself cut off after each of its own steps in turn, then started once more.
      fs::remove_all(snapshot);
      fs::copy(program, snapshot, fs::copy_options::recursive);
      for (int j = 1;; j++) {
        ASSERT_LT(j, 100) << phase << " step " << k << ": the start never ended";
        fs::remove_all(base);
        fs::copy(snapshot, program, fs::copy_options::recursive);
        const int start = child("start", j);
        const std::string what = std::string(phase) + " killed after step " + std::to_string(k) +
                                 ", its start after step " + std::to_string(j);
        if (start != 0) {
          ASSERT_EQ(start, KILLED) << what;
        }
        updater_cleanup_old(base.c_str());
        expect_one_whole_version(what);
        EXPECT_FALSE(fs::exists(base + UPDATE_JOURNAL)) << what;
        if (start == 0) break;
      }
    }
    // A whole install has steps enough to be cut off between every two moves.
    EXPECT_GE(steps, 8) << phase;
  }
  // Uncut, the install takes the new version and the failing one keeps the old.
  fresh_folder();
  ASSERT_EQ(child("install", 1000), 0);
  updater_cleanup_old(base.c_str());
  EXPECT_EQ(files_under(base), with_players(NEW_VERSION));
  fresh_folder();
  ASSERT_EQ(child("failing", 1000), 0);
  updater_cleanup_old(base.c_str());
  EXPECT_EQ(files_under(base), with_players(OLD_VERSION));
}

// A journal the start cannot read leaves everything as it is, old copies and all.
TEST_F(InstallKillTest, AJournalThatCannotBeReadDeletesNothing) {
  lay_out(base, with_players(OLD_VERSION));
  ASSERT_TRUE(write_whole_file(base + "vostrelan.old", "the only whole program"));
  ASSERT_TRUE(write_whole_file(base + UPDATE_OLD_LIST, "vostrelan\n"));
  ASSERT_TRUE(write_whole_file(folder.at("outside.txt"), "not the program's"));
  for (const std::string& journal :
       {"vostrelan install journal\ntop 4\nold\tpkg/vostrelan\tvos\0trelan\n"s,
        std::string("vostrelan install journal\ntop 4\nmoved\tpkg/vostrelan\n"), std::string("some other file\n"),
        // Places outside the program's folder, which no install of ours names.
        std::string("vostrelan install journal\ntop 0\nnew\t../outside.txt\n"),
        std::string("vostrelan install journal\ntop 4\nold\tpkg/vostrelan\t/etc/x\n"),
        std::string("vostrelan install journal\ntop 9\nnew\tpkg/x\n")}) {
    ASSERT_TRUE(write_whole_file(base + UPDATE_JOURNAL, journal));
    updater_cleanup_old(base.c_str());
    EXPECT_EQ(read_whole_file(base + "vostrelan.old"), "the only whole program");
    EXPECT_TRUE(fs::exists(base + UPDATE_JOURNAL));
    EXPECT_EQ(read_whole_file(folder.at("outside.txt")), "not the program's");
  }
}

// A file made at a new file's place between the check and the move is kept, and the install undone.
TEST_F(InstallKillTest, AFileMadeAfterTheCheckIsNeverReplaced) {
  lay_out(base, with_players(OLD_VERSION));
  for (const auto& [name, bytes] : NEW_VERSION) {
    std::string staged = "pkg/" + name;
    ASSERT_EQ(updater_stage_file(staged.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 1);
  }
  updater.top_folder_length = 4;
  updater.status.store(UPDATER_READY);
  static std::string made_at;
  made_at = base + "docs/new.txt";
  // Step 3: the journal is on the disk, nothing moved yet.
  updater_step_hook = [](int step) {
    if (step == 3) write_whole_file(made_at, "made meanwhile");
  };
  EXPECT_EQ(updater_install(), 0);
  updater_step_hook = nullptr;
  EXPECT_STREQ(updater_message(), "the package would replace your file docs/new.txt");
  EXPECT_STREQ(updater.reason, "your file docs/new.txt");
  updater_cleanup_old(base.c_str());
  Files expected = with_players(OLD_VERSION);
  expected["docs/new.txt"] = "made meanwhile";
  EXPECT_EQ(files_under(base), expected);
}

// The move that never replaces, on its own (and on Linux its way where the file system lacks such a rename).
TEST_F(InstallKillTest, AMoveToANewNameNeverReplaces) {
  std::vector<int (*)(const char*, const char*)> moves = {platform_move_new};
#ifndef _WIN32
  moves.push_back(platform_move_new_by_link);
#endif
  for (auto move : moves) {
    fs::remove_all(base);
    ASSERT_TRUE(write_whole_file(base + "from", "mine"));
    ASSERT_TRUE(write_whole_file(base + "there", "theirs"));
    EXPECT_EQ(move((base + "from").c_str(), (base + "there").c_str()), 0);
    EXPECT_EQ(read_whole_file(base + "there"), "theirs");
    EXPECT_EQ(read_whole_file(base + "from"), "mine");
    EXPECT_EQ(move((base + "from").c_str(), (base + "free").c_str()), 1);
    EXPECT_EQ(read_whole_file(base + "free"), "mine");
    EXPECT_FALSE(file_is_there(base + "from"));
  }
}

struct ReadLine {
  std::string line;
  UpdaterListLine kind;
  bool operator==(const ReadLine& other) const { return line == other.line && kind == other.kind; }
};

std::vector<ReadLine> read_lines(const std::string& path, int* result) {
  std::vector<ReadLine> lines;
  *result = updater_read_list(
      path.c_str(),
      [](const char* line, UpdaterListLine kind, void* user) {
        static_cast<std::vector<ReadLine>*>(user)->push_back({line, kind});
      },
      &lines);
  return lines;
}

TEST_F(UpdaterFolderTest, ListLinesAreReadByTheirLengthsNeverByANul) {
  const UpdaterListLine W = UPDATER_LINE_WHOLE, N = UPDATER_LINE_NUL, L = UPDATER_LINE_TOO_LONG;
  const std::string longest(UPDATER_MAX_LINE - 1, 'x');
  struct Case {
    std::string bytes;
    std::vector<ReadLine> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"a\nb", {{"a", W}, {"b", W}}},
      {"a\r\nb\r\n", {{"a", W}, {"b", W}}},
      {"\n\n", {{"", W}, {"", W}}},
      {"vostrelan\0\nkept\n"s, {{"", N}, {"kept", W}}},
      {"# a\0 comment\nline 2\nline 3\n"s, {{"", N}, {"line 2", W}, {"line 3", W}}},
      {"a\nb\0"s, {{"a", W}, {"", N}}},
      {"\0"s, {{"", N}}},
      {"\0\n\0\nz"s, {{"", N}, {"", N}, {"z", W}}},
      {longest + "\nnext", {{longest, W}, {"next", W}}},
      {longest + "y\nnext", {{"", L}, {"next", W}}},
      {longest + "\0\nnext"s, {{"", L}, {"next", W}}},
  };
  const std::string path = base + "list.txt";
  for (size_t k = 0; k < cases.size(); k++) {
    ASSERT_TRUE(write_whole_file(path, cases[k].bytes));
    int result = 0;
    EXPECT_EQ(read_lines(path, &result), cases[k].lines) << "case " << k;
    EXPECT_EQ(result, 1) << "case " << k;
  }
  int result = 0;
  EXPECT_TRUE(read_lines(base + "missing.txt", &result).empty());
  EXPECT_EQ(result, 0);
#ifndef _WIN32
  // A folder in the list's place is there, but cannot be read as a list.
  fs::create_directories(base + "folder.txt");
  read_lines(base + "folder.txt", &result);
  EXPECT_EQ(result, -1);
#endif
}

// A NUL byte in a line of update_old.txt never deletes anything, nor hides the line after it.
TEST_F(UpdaterFolderTest, AnOldCopyLineWithANulDeletesNothingAndTheNextIsStillRead) {
  struct Case {
    std::string list;
    std::vector<std::string> kept, deleted;
  };
  const std::vector<Case> cases = {
      {"vostrelan\0\nkept\n"s, {"vostrelan.old"}, {"kept.old"}},
      {"kept\nvostrelan\0"s, {"vostrelan.old"}, {"kept.old"}},
      {"vost\0relan\nkept"s, {"vostrelan.old", "vost.old"}, {"kept.old"}},
  };
  for (const Case& c : cases) {
    for (const char* name : {"vostrelan.old", "vost.old", "kept.old"}) ASSERT_TRUE(write_whole_file(base + name, "copy"));
    ASSERT_TRUE(write_whole_file(base + UPDATE_OLD_LIST, c.list));
    updater_cleanup_old(base.c_str());
    for (const std::string& name : c.kept) EXPECT_TRUE(file_is_there(base + name)) << name;
    for (const std::string& name : c.deleted) EXPECT_FALSE(file_is_there(base + name)) << name;
    EXPECT_FALSE(file_is_there(base + UPDATE_OLD_LIST));
  }
}

// A NUL byte in a line of the program's own list, or of the package's, refuses the update, naming the list.
TEST_F(UpdaterFolderTest, AListWithANulRefusesTheUpdate) {
  struct Case {
    std::string own, package, message;
  };
  const std::string own = "vostrelan\nREADME.md\nvostrelan-files.txt\n";
  const std::string damaged_own =
      "the program's list of its files vostrelan-files.txt cannot be read or is damaged";
  const std::vector<Case> cases = {
      {"vostrelan\0\nREADME.md\nvostrelan-files.txt\n"s, own, damaged_own},
      {"vostrelan\nREADME.md\nvostrelan-files.txt\0"s, own, damaged_own},
      {"vostrelan\nREADME.md\0\nvostrelan-files.txt\n"s, own, damaged_own},
      {own, "vostrelan\nREADME.md\0\nvostrelan-files.txt\n"s,
       "the package's list of its files cannot be read"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(write_whole_file(base + "vostrelan", "old program"));
    ASSERT_TRUE(write_whole_file(base + "README.md", "old readme"));
    ASSERT_TRUE(write_whole_file(base + UPDATE_OWN_LIST, c.own));
    updater_free_staged();
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"vostrelan", "new"}, {"README.md", "new"}, {UPDATE_OWN_LIST, c.package}})
      ASSERT_EQ(updater_stage_file(name.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 1);
    updater.status.store(UPDATER_READY);
    EXPECT_EQ(updater_install(), 0);
    EXPECT_EQ(updater_message(), c.message);
    EXPECT_EQ(read_whole_file(base + "vostrelan"), "old program");
    EXPECT_EQ(read_whole_file(base + UPDATE_OWN_LIST), c.own);
    EXPECT_FALSE(fs::exists(base + "update_new"));
  }
}

// Paths nobody planned for: every call that splits a path or walks it upward
// returns, stays inside its buffers (the sanitizer build sees that) and makes
// nothing outside the program's folder.
class UpdaterPaths : public UpdaterFolderTest {
 protected:
  // make: also make the folders of the path below the program's folder, and stage a file
  // under the name (each write synced to the disk: for the table's paths and some random ones).
  void exercise(const std::string& path, bool make = true) {
    const uint8_t byte = 'x';
    updater_name_is_users(path.c_str());
    updater_name_is_alias(path.c_str());
    updater_name_is_utf8(path.c_str());
    char key[UPDATER_MAX_KEY];
    updater_name_key(path.c_str(), key, sizeof key);
    // A path of its own is no folder of the program's: nothing is made for it.
    EXPECT_EQ(updater_make_folders(path.c_str()), 0) << path;
    if (make) {
      updater_make_folders((base + path).c_str());
      if (updater_stage_file(path.c_str(), &byte, 1)) updater_clear_staging();
    }
    updater_free_staged();
    // The program's folder itself named so, where it stays in the test's folder
    // (on Windows a ":" would name a drive or a stream).
    if (path.find("..") == std::string::npos && path.find(':') == std::string::npos) {
      const std::string odd_base = folder.at("odd") + "/" + path;
      updater_cleanup_old(odd_base.c_str());
      updater_cleanup_old((odd_base + "/").c_str());
      std::snprintf(updater.base_path, sizeof updater.base_path, "%s", base.c_str());
    }
  }

  // What lies in the test's folder but outside the program's folder and the odd bases' folder.
  std::string outside() {
    std::string all;
    for (const std::string& entry : folder_tree(folder.path()))
      if (entry.rfind("program/", 0) != 0 && entry.rfind("odd/", 0) != 0) all += entry + "\n";
    return all;
  }
};

TEST_F(UpdaterPaths, EveryPathEndsAndStaysInside) {
  fs::create_directories(folder.at("odd"));
  const std::vector<std::string> table = {
      "\\", "\\\\", "\\\\server\\share\\x", "C:", "C:\\", "\\\\?\\C:\\x", "//", "/", ".", "..", "a\\", "a/",
      "a//b\\\\c/", "./../x", "a/../../x", "..\\..\\x", "x/..", "\\/\\/", "a\\b/c\\", ":", "::", "...", ". .",
      std::string(1400, 'a'), std::string(1500, 'a') + "/b", std::string(700, 'a') + "/" + std::string(800, 'b') + "/c",
      std::string(2000, '/'), std::string(1600, '\\') + "x", "\xc3\xa9/\xc3\xa9\\.", ""};
  const std::string before = outside();
  for (const std::string& path : table) {
    exercise(path);
    EXPECT_EQ(outside(), before) << path;
  }
  // Thousands of random strings of the characters paths are made of.
  const std::vector<std::string> pieces = {"/", "\\", ":", ".", "a", "\xc3\xa9"};
  std::mt19937 random(20261217);
  for (int k = 0; k < 3000; k++) {
    std::string path;
    const int length = static_cast<int>(random() % (k % 100 == 0 ? 1700 : 24));
    for (int c = 0; c < length; c++) path += pieces[random() % pieces.size()];
    exercise(path, k % 25 == 0);
  }
  EXPECT_EQ(outside(), before);
}

}  // namespace
