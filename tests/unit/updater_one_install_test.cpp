// One update at a time in a folder, and the order in which an install puts
// its work on the disk.
//
// A first copy of the program (this test program started again) stages and
// installs an update, or starts and settles an install cut off, and is held
// still after each of its steps in turn (one run, held at each step). While
// it is held, a second copy (this process) starts, stages a package of its own
// and installs what it believes staged: each is refused, and nothing on the
// disk changes. Once let go, the first goes on as it would have alone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/folder_sync.h"
#include "platform/platform.h"
#include "tests/support/update_test_support.h"
#include "tests/support/update_versions.h"
#include "updater/updater.h"

namespace fs = std::filesystem;

namespace {

constexpr int KILLED = 42;
constexpr int LOCK_ANSWER = 60;  // a "try" copy's exit code: this plus updater_lock's answer
const char* const FOLDER_VARIABLE = "VF_TEST_HOLD_FOLDER";
const char* const STEP_VARIABLE = "VF_TEST_HOLD_STEP";
const char* const PHASE_VARIABLE = "VF_TEST_HOLD_PHASE";
const char* const EACH_VARIABLE = "VF_TEST_HOLD_EACH";
const char* const KEPT_VARIABLE = "VF_TEST_HOLD_KEPT";

std::string hold_folder, child_folder, kept_folders;
int hold_at = -1;
bool hold_each = false;

// Held still after step hold_at (or, hold_each, after each step from it on):
// says so in the file "held", goes on once the file "go" is there, and takes
// "go" away for the next hold.
void hold_after(int step) {
  if (step != hold_at && !(hold_each && step > hold_at)) return;
  write_whole_file(hold_folder + "held", "");
  for (int tries = 0; tries < 120000 && !file_is_there(hold_folder + "go"); tries++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (hold_each) fs::remove(hold_folder + "go");
}

// Ends at once after step hold_at, as a kill would; or, given a folder for
// them, keeps the folder as each step leaves it (keep_folder_as_killed) and
// runs on. The list of old copies counts its own steps anew: a kill ends the install
// at the first step of its number, and only that one is kept.
void kill_after(int step) {
  if (kept_folders.empty()) {
    if (step == hold_at) std::_Exit(KILLED);
  } else if (!fs::exists(kept_folders + "/" + std::to_string(step))) {
    keep_folder_as_killed(child_folder, kept_folders, step);
  }
}

// The first copy: this test program started again with the variables set.
// "install" stages the new version as the download does and installs it,
// held after step VF_TEST_HOLD_STEP (0: staged, the install not begun);
// "start" is a start's settling, held after that step; "cut" installs and ends
// at once after that step, as a kill would (or keeps the folder as each step
// leaves it, with VF_TEST_HOLD_KEPT). With VF_TEST_HOLD_EACH "install" and
// "start" are held after each step from that one on. "lock" takes the lock, is held
// (step 0) and lets it go as an install's end does; "try" ends at once, its
// exit code LOCK_ANSWER plus what updater_lock answered.
TEST(OneInstall, ChildSide) {
  const char* folder = std::getenv(FOLDER_VARIABLE);
  const char* step = std::getenv(STEP_VARIABLE);
  const char* phase = std::getenv(PHASE_VARIABLE);
  if (!folder || !step || !phase) GTEST_SKIP() << "only run as the started program";
  std::snprintf(updater.base_path, sizeof updater.base_path, "%s", folder);
  hold_folder = std::string(folder) + "../";
  hold_at = std::atoi(step);
  hold_each = std::getenv(EACH_VARIABLE) != nullptr;
  child_folder = folder;
  kept_folders = std::getenv(KEPT_VARIABLE) ? std::getenv(KEPT_VARIABLE) : "";
  if (std::string(phase) == "try") std::_Exit(LOCK_ANSWER + updater_lock());
  if (std::string(phase) == "lock") {
    ASSERT_EQ(updater_lock(), UPDATER_LOCK_TAKEN);
    hold_after(0);
    updater_unlock();
    return;
  }
  if (std::string(phase) == "start") {
    updater_step_hook = hold_after;
    updater_cleanup_old(folder);
    return;
  }
  ASSERT_EQ(stage_package(NEW_VERSION), 1) << updater_message();
  if (std::string(phase) == "cut") {
    updater_step_hook = kill_after;
  } else {
    hold_after(0);
    updater_step_hook = hold_after;
  }
  ASSERT_EQ(updater_install(), 1) << updater_message();
}

class OneInstallTest : public UpdaterFolderTest {
 protected:
  // Starts the first copy's phase, held (or cut) after step k; with each, held
  // after each step from k on; with kept, a cut run keeping its folders there.
  SpawnedProcess first_copy(const char* phase, int k, bool each = false, const std::string& kept = "") {
    char program[4096];
    EXPECT_EQ(platform_program_path(program, sizeof program), 1);
    set_environment(FOLDER_VARIABLE, base.c_str());
    set_environment(STEP_VARIABLE, std::to_string(k).c_str());
    set_environment(PHASE_VARIABLE, phase);
    set_environment(EACH_VARIABLE, each ? "1" : nullptr);
    set_environment(KEPT_VARIABLE, kept.empty() ? nullptr : kept.c_str());
    const std::string out = folder.at("child.out");
    SpawnedProcess child = spawn_start({program, "--gtest_filter=OneInstall.ChildSide"}, nullptr, out.c_str(), out.c_str());
    for (const char* name : {FOLDER_VARIABLE, STEP_VARIABLE, PHASE_VARIABLE, EACH_VARIABLE, KEPT_VARIABLE})
      set_environment(name, nullptr);
    return child;
  }

  // Waits until the first copy is held (1) or has ended (0, its code in *code).
  int held_or_ended(SpawnedProcess* child, int* code) {
    for (;;) {
      if (file_is_there(folder.at("held"))) return 1;
      if (spawn_ended(child, code)) return file_is_there(folder.at("held"));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void fresh_folder() {
    fs::remove_all(base);
    fs::create_directories(base);
    lay_out(base, tree_of(OLD_VERSION));
  }

  // The second copy, while the first holds the lock: its start, its staging
  // and its install (of what the first staged, as if it were its own) are
  // each refused, and nothing on the disk changes.
  void second_copy_is_refused(const std::string& what) {
    const Files before = tree_under(base);
    updater_cleanup_old(base.c_str());
    EXPECT_EQ(tree_under(base), before) << what << ": a start";
    updater.status.store(UPDATER_AVAILABLE);
    EXPECT_EQ(stage_package(NEWER_VERSION), 0) << what;
    EXPECT_EQ(updater_status(), UPDATER_FAILED) << what;
    EXPECT_STREQ(updater_message(), "another copy of the program is updating it") << what;
    EXPECT_STREQ(updater.reason, "another copy is updating") << what;
    EXPECT_EQ(tree_under(base), before) << what << ": a staging";
    updater_free_staged();
    for (const auto& [name, bytes] : NEW_VERSION) updater.staged[updater.staged_count++] = strdup(("pkg/" + name).c_str());
    updater.top_folder_length = 4;
    updater.status.store(UPDATER_READY);
    updater.message[0] = 0;
    EXPECT_EQ(updater_install(), 0) << what;
    EXPECT_STREQ(updater_message(), "another copy of the program is updating it") << what;
    EXPECT_EQ(tree_under(base), before) << what << ": an install";
    updater_free_staged();
    EXPECT_FALSE(updater_holds_lock()) << what;
  }

  // Two starts leave one whole version, nothing of the update's, the player's
  // files as they were; then a newer package installs whole.
  void settles_whole(const std::string& what, bool new_expected) {
    updater_cleanup_old(base.c_str());
    updater_cleanup_old(base.c_str());
    EXPECT_EQ(tree_under(base), tree_of(new_expected ? NEW_VERSION : OLD_VERSION)) << what;
    updater.status.store(UPDATER_AVAILABLE);
    ASSERT_EQ(stage_package(NEWER_VERSION), 1) << what << ": " << updater_message();
    ASSERT_EQ(updater_install(), 1) << what << ": " << updater_message();
    updater.installed = 0;
    updater_cleanup_old(base.c_str());
    EXPECT_EQ(tree_under(base), tree_of(NEWER_VERSION)) << what;
  }

  // Lets a first copy held after each step go on to its next. The file "go"
  // appears whole, by a rename: the copy deletes it the moment it sees it,
  // and Windows deletes no file that another process still has open.
  void go_on() {
    fs::remove(folder.at("held"));
    ASSERT_TRUE(write_whole_file(folder.at("go.new"), ""));
    fs::rename(folder.at("go.new"), folder.at("go"));
  }

  void let_go(SpawnedProcess* child, const std::string& what) {
    ASSERT_TRUE(write_whole_file(folder.at("go"), "")) << what;
    EXPECT_EQ(spawn_finish(child), 0) << what;
    fs::remove(folder.at("go"));
    fs::remove(folder.at("held"));
  }
};

TEST_F(OneInstallTest, ASecondCopyLeavesAnInstallHeldAtEachStepAlone) {
  fresh_folder();
  SpawnedProcess child = first_copy("install", 0, true);
  int steps = -1, code = -1;
  while (held_or_ended(&child, &code)) {
    ASSERT_LT(++steps, 100) << "the install never ended";
    second_copy_is_refused("the install held after step " + std::to_string(steps));
    go_on();
  }
  ASSERT_EQ(code, 0) << "the install held after each step\n" << read_whole_file(folder.at("child.out"));
  fs::remove(folder.at("go"));
  settles_whole("the install held after each step", true);
  EXPECT_GE(steps, 8);
}

TEST_F(OneInstallTest, ASecondCopyLeavesAStartSettlingACutInstallAlone) {
  // The install run once, its folder kept as each step leaves it.
  const std::string cuts = folder.at("install-cuts");
  fresh_folder();
  fs::create_directories(cuts);
  SpawnedProcess install = first_copy("cut", 0, false, cuts);
  ASSERT_EQ(spawn_finish(&install), 0) << read_whole_file(folder.at("child.out"));
  const int steps = folders_kept(cuts);
  ASSERT_GE(steps, 8);
  for (int cut = 1; cut <= steps && !HasFailure(); cut++) {
    put_kept_folder(cuts, cut, base);
    // Every third cut, and each that left the journal marked done: a start that undoes, and one that finishes.
    if (cut % 3 != 0 && read_text_file(base + UPDATE_JOURNAL).find("\ndone\n") == std::string::npos) continue;
    const std::string what = "an install cut after step " + std::to_string(cut) + ", its start held after each step";
    SpawnedProcess start = first_copy("start", 0, true);
    int ended = -1;
    for (int j = 1; held_or_ended(&start, &ended); j++) {
      ASSERT_LT(j, 100) << what;
      second_copy_is_refused(what + ", at " + std::to_string(j));
      go_on();
    }
    ASSERT_EQ(ended, 0) << what << "\n" << read_whole_file(folder.at("child.out"));
    fs::remove(folder.at("go"));
    updater_cleanup_old(base.c_str());
    settles_whole(what, tree_under(base) == tree_of(NEW_VERSION));
  }
}

// A lock let go by its holder's end, however it ended, is taken by the next;
// one let go normally leaves no file behind.
TEST_F(OneInstallTest, TheLockGoesWithItsHolder) {
  fresh_folder();
  SpawnedProcess child = first_copy("install", 0);
  int code = -1;
  ASSERT_TRUE(held_or_ended(&child, &code));
  EXPECT_EQ(updater_lock(), UPDATER_LOCK_HELD);
  EXPECT_EQ(spawn_kill(&child), -1);
  EXPECT_EQ(updater_lock(), UPDATER_LOCK_TAKEN);
  EXPECT_EQ(updater_lock(), UPDATER_LOCK_TAKEN);  // held already: taken again without waiting on itself
  updater_unlock();
  EXPECT_FALSE(fs::exists(base + UPDATE_LOCK));
  fs::remove(folder.at("held"));
}

// A lock file deleted under its holder: the next copy makes a lock of its own,
// which the first one's end must leave alone, or a third copy would take the
// lock while the second holds it. Windows refuses the delete itself.
TEST_F(OneInstallTest, ALockFileDeletedUnderItsHolderIsNeverHeldTwice) {
  fresh_folder();
  SpawnedProcess first = first_copy("lock", 0);
  int code = -1;
  ASSERT_TRUE(held_or_ended(&first, &code)) << "the first copy ended with " << code;
  std::error_code deleted, moved;
  fs::remove(base + UPDATE_LOCK, deleted);
#ifdef _WIN32
  // Opened without sharing, the held file can be neither deleted nor renamed:
  // its name is the holder's to the end, and the next copy waits its turn.
  EXPECT_TRUE(deleted) << "the held lock file was deleted";
  fs::rename(base + UPDATE_LOCK, base + "moved", moved);
  EXPECT_TRUE(moved) << "the held lock file was renamed";
  EXPECT_EQ(updater_lock(), UPDATER_LOCK_HELD);
  let_go(&first, "the first copy");
  EXPECT_EQ(updater_lock(), UPDATER_LOCK_TAKEN);
#else
  ASSERT_FALSE(deleted) << deleted.message();
  EXPECT_EQ(updater_lock(), UPDATER_LOCK_TAKEN);
  let_go(&first, "the first copy");
#endif
  EXPECT_TRUE(file_is_there(base + UPDATE_LOCK));
  SpawnedProcess third = first_copy("try", 0);
  EXPECT_EQ(spawn_finish(&third), LOCK_ANSWER + UPDATER_LOCK_HELD);
  updater_unlock();
  EXPECT_FALSE(file_is_there(base + UPDATE_LOCK));
  SpawnedProcess after = first_copy("try", 0);
  EXPECT_EQ(spawn_finish(&after), LOCK_ANSWER + UPDATER_LOCK_TAKEN);
}

// Where each sync of a folder comes among the install's steps, and what the disk held then.
struct DiskMoment {
  std::string what;  // "sync <folder below the program's, or .>" or "step"
  bool journal;      // the journal is there
  bool done;         // and marked done
  int moved;         // how many staged files have left the staging
};
std::vector<DiskMoment> moments;
std::string moment_base;

DiskMoment moment_now(const std::string& what) {
  const std::string journal = read_text_file(moment_base + UPDATE_JOURNAL);
  int moved = 0;
  for (const auto& [name, bytes] : NEW_VERSION) moved += !file_is_there(moment_base + "update_new/pkg/" + name);
  return {what, file_is_there(moment_base + UPDATE_JOURNAL), journal.find("\ndone\n") != std::string::npos, moved};
}

std::string below_base(const char* folder) {
  std::string path = folder;
  for (char& c : path)
    if (c == '\\') c = '/';
  while (!path.empty() && path.back() == '/') path.pop_back();
  std::string root = moment_base.substr(0, moment_base.size() - 1);
  if (path == root) return ".";
  return path.rfind(root + "/", 0) == 0 ? path.substr(root.size() + 1) : path;
}

TEST_F(OneInstallTest, TheFoldersAreOnTheDiskBeforeTheJournalSaysTheyChanged) {
  fresh_folder();
  moments.clear();
  moment_base = base;
  ASSERT_EQ(stage_package(NEW_VERSION), 1) << updater_message();
  updater_step_hook = [](int) { moments.push_back(moment_now("step")); };
  platform_folder_synced_hook = [](const char* synced) {
    moments.push_back(moment_now("sync " + below_base(synced)));
    return 1;
  };
  ASSERT_EQ(updater_install(), 1) << updater_message();
  updater_step_hook = nullptr;
  platform_folder_synced_hook = nullptr;
  const int all = static_cast<int>(NEW_VERSION.size());
  // The journal's name on the disk before the first move.
  bool journal_synced = false;
  for (const DiskMoment& m : moments) {
    if (m.moved > 0) break;
    journal_synced = journal_synced || (m.what == "sync ." && m.journal && !m.done);
  }
  EXPECT_TRUE(journal_synced);
  // Every folder the moves changed, after the last move and before the done
  // mark; extras/, which holds the folder deep/ the install made, among them.
  std::map<std::string, int> synced;
  for (const DiskMoment& m : moments)
    if (m.moved == all && m.journal && !m.done && m.what.rfind("sync ", 0) == 0) synced[m.what.substr(5)] = 1;
  for (const char* changed :
       {".", "docs", "extras", "extras/deep", "update_new/pkg", "update_new/pkg/docs", "update_new/pkg/extras/deep"})
    EXPECT_TRUE(synced.count(changed)) << changed;
  // The done mark itself.
  bool done_synced = false;
  for (const DiskMoment& m : moments) done_synced = done_synced || (m.what == "sync ." && m.done);
  EXPECT_TRUE(done_synced);
  EXPECT_FALSE(fs::exists(base + UPDATE_LOCK));
}

}  // namespace
