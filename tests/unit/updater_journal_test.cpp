// An install cut off at any step, and the next start that settles it: the
// program's folder holds one whole version, the player's files as they were,
// and nothing of the staging. The install runs in a child process
// (tests/support/test_child.h) that either ends at once, as a kill would,
// after step k, or runs on and keeps a copy of the folder as each step leaves
// it, which is what a kill there would leave; then the start's clean-up runs,
// itself cut off at each of its steps in turn.
// Also the one reader of the list files, and the updater's paths for every
// path nobody planned for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/update_files.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_child.h"
#include "tests/support/update_test_support.h"
#include "tests/support/update_versions.h"
#include "updater/updater.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

constexpr int KILLED = 42;
const char* const FOLDER_VARIABLE = "VF_TEST_KILL_FOLDER";
const char* const STEP_VARIABLE = "VF_TEST_KILL_STEP";
const char* const PHASE_VARIABLE = "VF_TEST_KILL_PHASE";
const char* const NO_RENAME_VARIABLE = "VF_TEST_KILL_NO_RENAME";
const char* const KEPT_VARIABLE = "VF_TEST_KILL_KEPT";

#ifndef _WIN32
// The rename of a file system that has none that never replaces (NFS).
int rename_refused(const char*, const char*) {
  errno = EINVAL;
  return -1;
}
#endif

[[noreturn]] void killed(int) { std::_Exit(KILLED); }

// The program's own file taken for the file the running program holds, as Windows takes it.
UpdaterHeldFile held_program(const char* rel) {
  return std::string(rel) == "vostrelan" ? UPDATER_HELD_PROGRAM : UPDATER_NOT_HELD;
}

// The child ends after its stop_at-th change of the disk: a step of the
// updater, or the second name of a move made by link and unlink. Or, given a
// folder for them, it keeps the program's folder as each change leaves it
// there (keep_folder_as_killed) and runs on: one such run stands for a run
// killed at each change, and a case needs hundreds of those, whose process
// starts under Wine took longer than the runs themselves.
int stop_at = -1;
int changes_made = 0;
std::string child_folder, kept_folders;
void count_change() {
  ++changes_made;
  if (!kept_folders.empty())
    keep_folder_as_killed(child_folder, kept_folders, changes_made);
  else if (changes_made == stop_at)
    killed(changes_made);
}
void stop_after(int) { count_change(); }

// The child's side (tests/support/test_child.h), with the variables set.
// "install" stages the new version and installs it; "held" does so leaving
// two files to the finishing program, and then makes those moves; "failing" does the same
// with the staged program gone before the install (which then fails after the
// moves before it, new folders among them, and undoes them); "start" is the next start's clean-up. Each ends at once
// after change VF_TEST_KILL_STEP, else exits as a test that passed. With
// VF_TEST_KILL_KEPT it runs to its end, keeping the folder as each
// change leaves it. With VF_TEST_KILL_NO_RENAME every move goes by link and unlink.
void child_side() {
  const char* folder = std::getenv(FOLDER_VARIABLE);
  const std::string phase = std::getenv(PHASE_VARIABLE);
  updater_record_fresh(folder);
#ifndef _WIN32
  if (std::getenv(NO_RENAME_VARIABLE)) platform_rename_no_replace = rename_refused;
  platform_after_link_hook = count_change;
#endif
  changes_made = 0;
  stop_at = std::atoi(std::getenv(STEP_VARIABLE));
  child_folder = folder;
  kept_folders = std::getenv(KEPT_VARIABLE) ? std::getenv(KEPT_VARIABLE) : "";
  // Each run plays the finishing program too: on Windows only that program
  // makes the moves left to it (the program started would hand them over).
  updater_finishing_here = 1;
  if (phase == "start") {
    updater_step_hook = stop_after;
    updater_cleanup_old(folder);
    return;
  }
  stage_version(NEW_VERSION);
  if (phase == "failing") {
    ASSERT_TRUE(fs::remove(std::string(folder) + "update_new/pkg/vostrelan"));
  }
  if (phase == "held") updater_leaves_to_finisher = held_program;
  updater_step_hook = stop_after;
  ASSERT_EQ(updater_install(), phase != "failing");
  // The finishing program's part, which this process may play here: the moves
  // left to it, made by the settling of the journal that waits for it.
  if (phase == "held") {
    ASSERT_TRUE(file_is_there(std::string(folder) + UPDATE_JOURNAL));
    updater_cleanup_old(folder);
  }
}

TEST(InstallKill, ChildSide) {
  if (!std::getenv(FOLDER_VARIABLE) || !std::getenv(STEP_VARIABLE) || !std::getenv(PHASE_VARIABLE))
    GTEST_SKIP() << "only run as the started program";
  child_side();
}

// How an install is cut off, and what befalls the folder before the next start.
struct KillCase {
  const char* phase;
  bool no_rename;       // the file system has no rename that never replaces
  bool staging_gone;    // the player (or a cleaner) deletes update_new/ before the next start
};

void PrintTo(const KillCase& c, std::ostream* out) {
  *out << c.phase << (c.no_rename ? " by link" : "") << (c.staging_gone ? " with update_new/ deleted" : "");
}

class InstallKillTest : public UpdaterFolderTest {
 protected:
  InstallKillTest() = default;
  explicit InstallKillTest(bool in_memory) : UpdaterFolderTest(in_memory) {}

  // Runs the child's phase, cut off after change k (or, given kept, run
  // to its end keeping the folder after each change there); its exit code.
  int child(const char* phase, int k, bool no_rename, const std::string& kept = "") {
    // A fork would take the lock along, and would make no lock file of its own.
    EXPECT_FALSE(updater_holds_lock());
    set_environment(FOLDER_VARIABLE, base.c_str());
    set_environment(STEP_VARIABLE, std::to_string(k).c_str());
    set_environment(PHASE_VARIABLE, phase);
    set_environment(NO_RENAME_VARIABLE, no_rename ? "1" : nullptr);
    set_environment(KEPT_VARIABLE, kept.empty() ? nullptr : kept.c_str());
    // Its test report is of no interest; what it did is on the disk.
    const int code = test_child_run("InstallKill.ChildSide", child_side, folder.at("child.out"));
    set_environment(FOLDER_VARIABLE, nullptr);
    set_environment(STEP_VARIABLE, nullptr);
    set_environment(PHASE_VARIABLE, nullptr);
    set_environment(NO_RENAME_VARIABLE, nullptr);
    set_environment(KEPT_VARIABLE, nullptr);
    return code;
  }

  void fresh_folder() {
    fs::remove_all(base);
    fs::create_directories(base);
    lay_out(base, tree_of(OLD_VERSION));
  }

  // At every instant the program's own file is a whole program, old or new.
  // On Windows the running program's file can only be moved aside, never
  // replaced: another process swaps it, and its own test kills that.
  void expect_a_program(const std::string& what) {
#ifdef _WIN32
    (void)what;
    return;
#endif
    const std::string program = read_whole_file(base + "vostrelan");
    EXPECT_TRUE(program == OLD_VERSION.at("vostrelan") || program == NEW_VERSION.at("vostrelan"))
        << what << ": the program is \"" << program << "\"";
  }

  // After the start: one whole version beside the player's entries, nothing
  // else (no copy, journal, staging or folder of the update's); then a newer
  // package installs whole.
  void expect_one_whole_version(const std::string& what) {
    const Files now = tree_under(base);
    EXPECT_TRUE(now == tree_of(OLD_VERSION) || now == tree_of(NEW_VERSION)) << what << "\n" << describe(now);
    stage_version(NEWER_VERSION);
    EXPECT_EQ(updater_install(), 1) << what << ": " << updater_message();
    EXPECT_EQ(updater_cleanup_old(base.c_str()), 1) << what;
    EXPECT_EQ(tree_under(base), tree_of(NEWER_VERSION)) << what;
  }

  static std::string describe(const Files& tree) {
    std::string all;
    for (const auto& [name, bytes] : tree) all += "  " + name + (bytes == FOLDER ? "/" : "") + "\n";
    return all;
  }

  // The folder as a run of phase leaves it after each of its changes, kept
  // in a folder of its own by change; their number (the run's own end left in place).
  int changes_of(const char* phase, bool no_rename, const std::string& kept, const std::string& what) {
    fs::remove_all(kept);
    fs::create_directories(kept);
    const int code = child(phase, 0, no_rename, kept);
    EXPECT_EQ(code, 0) << what << ": the " << phase << " ended with " << code << "\n" << read_whole_file(folder.at("child.out"));
    return folders_kept(kept);
  }

  // The start after a cut, itself cut off after change j of its own (0: uncut): then started once more.
  void expect_a_start_then_whole(const std::string& what, int j) {
    if (j > 0) expect_a_program(what);
    EXPECT_EQ(updater_cleanup_old(base.c_str()), 1) << what << ": " << updater.unfinished;
    expect_one_whole_version(what);
  }

  // Kills the install after each change of the disk in turn, then the next start after each of its own, and
  // starts once more; the number of changes an uncut install makes.
  int kill_at_every_change(const KillCase& c) {
#ifndef _WIN32
    int (*const system_rename)(const char*, const char*) = platform_rename_no_replace;
    if (c.no_rename) platform_rename_no_replace = rename_refused;
#endif
    updater_finishing_here = 1;  // as the child does
    const std::string installs = folder.at("install-cuts"), starts = folder.at("start-cuts");
    const std::string name = std::string(c.phase) + (c.no_rename ? " by link" : "") +
                             (c.staging_gone ? " with update_new/ deleted" : "");
    fresh_folder();
    const int changes = changes_of(c.phase, c.no_rename, installs, name);
    for (int k = 1; k <= changes && !HasFailure(); k++) {
      const std::string killed_at = name + " killed after change " + std::to_string(k);
      put_kept_folder(installs, k, base);
      expect_a_program(killed_at);
      if (c.staging_gone) fs::remove_all(base + "update_new");
      // The next start, cut off after each of its own changes in turn, and uncut.
      const int start_changes = changes_of("start", c.no_rename, starts, killed_at);
      expect_a_start_then_whole(killed_at + ", its start uncut", 0);
      for (int j = 1; j <= start_changes && !HasFailure(); j++) {
        put_kept_folder(starts, j, base);
        expect_a_start_then_whole(killed_at + ", its start after change " + std::to_string(j), j);
      }
    }
#ifndef _WIN32
    platform_rename_no_replace = system_rename;
#endif
    updater_finishing_here = 0;
    return changes;
  }
};

// Its folders in memory where the system has a file system there: what a
// process's end leaves is the same on any, and on a disk the updater's syncs,
// some two thousand a case, kept it waiting most of its time.
class InstallKilledAtEveryChange : public InstallKillTest, public ::testing::WithParamInterface<KillCase> {
 protected:
  InstallKilledAtEveryChange() : InstallKillTest(true) {}
};

TEST_P(InstallKilledAtEveryChange, StartsAgainAsOneWholeVersion) {
  // A whole install has changes enough to be cut off between every two moves.
  EXPECT_GE(kill_at_every_change(GetParam()), 8);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, InstallKilledAtEveryChange,
    ::testing::Values(KillCase{"install", false, false}, KillCase{"failing", false, false},
                      KillCase{"install", false, true}, KillCase{"failing", false, true},
                      KillCase{"held", false, false}, KillCase{"held", false, true}
#ifndef _WIN32
                      // Where the file system has no rename that never replaces, every move is a link then an
                      // unlink, cut between them too.
                      ,
                      KillCase{"install", true, false}, KillCase{"failing", true, false},
                      KillCase{"install", true, true}
#endif
                      ),
    [](const ::testing::TestParamInfo<KillCase>& kill) {
      return std::string(kill.param.phase) + (kill.param.no_rename ? "ByLink" : "") +
             (kill.param.staging_gone ? "WithoutStaging" : "");
    });

TEST_F(InstallKillTest, UncutTheInstallTakesTheNewVersionAndTheFailingOneKeepsTheOld) {
  fresh_folder();
  ASSERT_EQ(child("install", 1000, false), 0);
  EXPECT_EQ(updater_cleanup_old(base.c_str()), 1);
  EXPECT_EQ(tree_under(base), tree_of(NEW_VERSION));
  fresh_folder();
  ASSERT_EQ(child("failing", 1000, false), 0);
  EXPECT_EQ(updater_cleanup_old(base.c_str()), 1);
  EXPECT_EQ(tree_under(base), tree_of(OLD_VERSION));
}

// A disk that fills as the install ends: the new files are in place, but
// update_old.txt cannot take their copies' names. That is no success, and the
// done journal stays until the list holds every copy: a start on the full disk
// says so and deletes nothing, the next one with room lists the copies and
// deletes them.
TEST_F(InstallKillTest, ADiskThatFillsAsTheInstallEndsLeavesItToTheNextStart) {
  SmallDisk disk(base.substr(0, base.size() - 1), "1m");
  SKIP_UNLESS_SMALL_DISK(disk);
  static std::string journal, filler;
  journal = base + UPDATE_JOURNAL;
  filler = base + "filler";
  lay_out(base, tree_of(OLD_VERSION));
  stage_version(NEW_VERSION);
  // Filled the moment the journal says done.
  updater_step_hook = [](int) {
    const std::string text = read_whole_file(journal);
    if (!file_is_there(filler) && text.size() >= 5 && text.compare(text.size() - 5, 5, "done\n") == 0) fill_disk(filler);
  };
  EXPECT_EQ(updater_install(), 0);
  updater_step_hook = nullptr;
  EXPECT_EQ(updater_status(), UPDATER_FAILED);
  EXPECT_STREQ(updater.reason, "not finished: disk full") << updater_message();
  EXPECT_EQ(updater.installed, 0);
  ASSERT_TRUE(file_is_there(filler));
  EXPECT_TRUE(file_is_there(journal));
  EXPECT_EQ(read_whole_file(base + "vostrelan"), NEW_VERSION.at("vostrelan"));
  // A start while the disk is full deletes no copy, and says why.
  EXPECT_EQ(updater_cleanup_old(base.c_str()), 0);
  EXPECT_STREQ(updater.unfinished_reason, "disk full") << updater.unfinished;
  EXPECT_EQ(read_whole_file(base + "vostrelan.old"), OLD_VERSION.at("vostrelan"));
  // So does an update tried meanwhile, in place of naming a copy as the player's file.
  fs::remove(filler);
  stage_version(NEWER_VERSION);
  fill_disk(filler);
  EXPECT_EQ(updater_install(), 0);
  EXPECT_EQ(read_whole_file(base + "vostrelan"), NEW_VERSION.at("vostrelan"));
  EXPECT_STREQ(updater.reason, "disk full") << updater_message();
  // With room again, the next start finishes it.
  fs::remove(filler);
  EXPECT_EQ(updater_cleanup_old(base.c_str()), 1) << updater.unfinished;
  EXPECT_EQ(tree_under(base), tree_of(NEW_VERSION));
  stage_version(NEWER_VERSION);
  EXPECT_EQ(updater_install(), 1) << updater_message();
  EXPECT_EQ(updater_cleanup_old(base.c_str()), 1);
  EXPECT_EQ(tree_under(base), tree_of(NEWER_VERSION));
}

// A disk full before the install: nothing moves, and the cause is the full disk, not a folder said to be read-only.
TEST_F(InstallKillTest, AFullDiskIsCalledSo) {
  SmallDisk disk(base.substr(0, base.size() - 1), "1m");
  SKIP_UNLESS_SMALL_DISK(disk);
  lay_out(base, tree_of(OLD_VERSION));
  ASSERT_TRUE(write_whole_file(base + UPDATE_OLD_LIST, ""));
  stage_version(NEW_VERSION);
  fill_disk(base + "filler");
  EXPECT_EQ(updater_install(), 0);
  EXPECT_STREQ(updater.reason, "disk full") << updater_message();
  EXPECT_EQ(std::string(updater_message()).find("read-only"), std::string::npos) << updater_message();
  fs::remove(base + "filler");
  EXPECT_EQ(updater_cleanup_old(base.c_str()), 1);
  Files old_tree = tree_of(OLD_VERSION);
  EXPECT_EQ(tree_under(base), old_tree);
}

// A journal the start cannot read leaves everything as it is, old copies and all.
TEST_F(InstallKillTest, AJournalThatCannotBeReadDeletesNothing) {
  lay_out(base, tree_of(OLD_VERSION));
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
  lay_out(base, tree_of(OLD_VERSION));
  stage_version(NEW_VERSION);
  static std::string made_at;
  made_at = base + "docs/new.txt";
  // Step 3: the journal is on the disk, nothing moved yet.
  updater_step_hook = [](int step) {
    if (step == 3) write_whole_file(made_at, "made meanwhile");
  };
  EXPECT_EQ(updater_install(), 0);
  updater_step_hook = nullptr;
  EXPECT_EQ(updater_message(), "the package would replace your file " + shown_name("docs/new.txt"));
  EXPECT_EQ(updater.reason, upper_shown("your file docs/new.txt"));
  updater_cleanup_old(base.c_str());
  Files expected = tree_of(OLD_VERSION);
  expected["docs/new.txt"] = "made meanwhile";
  EXPECT_EQ(tree_under(base), expected);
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

// Two names of one file are one entry, as a move cut between its link and its
// unlink leaves them; two files of the same bytes, or a link and the file it points at, are not.
TEST_F(InstallKillTest, TwoNamesOfOneFileAreOneEntry) {
  ASSERT_TRUE(write_whole_file(base + "file", "bytes"));
  ASSERT_TRUE(write_whole_file(base + "copy", "bytes"));
  fs::create_hard_link(base + "file", base + "second");
  EXPECT_EQ(platform_same_entry((base + "file").c_str(), (base + "second").c_str()), 1);
  EXPECT_EQ(platform_same_entry((base + "file").c_str(), (base + "copy").c_str()), 0);
  EXPECT_EQ(platform_same_entry((base + "file").c_str(), (base + "none").c_str()), 0);
#ifndef _WIN32  // MinGW's std::filesystem makes no links
  fs::create_symlink("file", base + "link");
  EXPECT_EQ(platform_same_entry((base + "file").c_str(), (base + "link").c_str()), 0);
  // The second name is made only where nothing stands.
  EXPECT_EQ(platform_link_new((base + "file").c_str(), (base + "copy").c_str()), 0);
  EXPECT_EQ(read_whole_file(base + "copy"), "bytes");
  EXPECT_EQ(platform_link_new((base + "file").c_str(), (base + "third").c_str()), 1);
  EXPECT_EQ(platform_same_entry((base + "file").c_str(), (base + "third").c_str()), 1);
#endif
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
