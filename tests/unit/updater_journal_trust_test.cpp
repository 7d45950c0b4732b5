// What the start reads, it does not trust: a damaged journal touches nothing
// outside the program's folder and nothing of the player's; an install whose
// done mark is in place is never rolled back, whatever fails after it; and the
// list of old copies, rewritten while a copy cannot be deleted, is never cut
// short by a kill. Kills run in a child (tests/support/test_child.h) that
// ends at once after its k-th change of the disk, or that runs on keeping the
// folder as each change from the k-th on leaves it (keep_folder_as_killed).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/folder_sync.h"
#include "platform/platform.h"
#include "platform/update_files.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/test_child.h"
#include "tests/support/update_test_support.h"
#include "tests/support/update_versions.h"
#include "updater/updater.h"

namespace tests::updater_journal_trust_test {

namespace fs = std::filesystem;

namespace {

constexpr int KILLED = 42;

// The child's counters: it ends after change stop_at (or keeps the folder in
// kept_folders from that change on), and fails sync fail_sync.
int stop_at = -1, changes_made = 0, fail_sync = -1, syncs = 0;
std::string child_folder, kept_folders;
void count_change() {
  ++changes_made;
  if (!kept_folders.empty()) {
    if (changes_made >= stop_at) keep_folder_as_killed(child_folder, kept_folders, changes_made);
  } else if (changes_made == stop_at) {
    std::_Exit(KILLED);
  }
}
void stop_after(int) { count_change(); }
int sync_or_fail(const char*) { return ++syncs != fail_sync; }

const std::string JOURNAL_HEAD = "vostrelan install journal\n";

void child_side();

struct DamagedJournal {
  const char* what;
  std::string journal;  // after its header
  bool with_link;       // the program's docs/ replaced by a link to a folder outside (where links can be made)
};

class JournalTrust : public UpdaterFolderTest {
 protected:
  // The program's folder with the old version and the player's entries, and files beside and below it
  // that no journal may touch.
  void lay_out_folder(bool docs_link) {
    lay_out(base, tree_of(OLD_VERSION));
    lay_out(base, {{"rom/set.zip", "the player's rom set"}, {"states", FOLDER}, {"notes.txt.old", "the player's"}});
    ASSERT_TRUE(write_whole_file(folder.at("victim.txt"), "beside the program's folder"));
    ASSERT_TRUE(write_whole_file(folder.at("outside/guide.txt"), "outside the program's folder"));
    if (docs_link) {
      fs::remove_all(base + "docs");
      fs::create_directory_symlink("../outside", base + "docs");
    }
  }

  // Runs this test program again as a child: phase "install" (the new version staged and installed) or
  // "start" (the next start's settling), ended after change stop (0: never), with sync fail (0: none) failing;
  // given kept, run to its end keeping the folder there as each change from stop on leaves it.
  int child(const char* phase, int stop, int fail, const std::string& kept = "") {
    set_environment("VF_TRUST_FOLDER", base.c_str());
    set_environment("VF_TRUST_KEPT", kept.empty() ? nullptr : kept.c_str());
    set_environment("VF_TRUST_PHASE", phase);
    set_environment("VF_TRUST_STOP", std::to_string(stop).c_str());
    set_environment("VF_TRUST_FAIL_SYNC", std::to_string(fail).c_str());
    const std::string out = folder.at("child.out");
    const int code = test_child_run("JournalTrustChild.Side", child_side, out);
    for (const char* name : {"VF_TRUST_FOLDER", "VF_TRUST_KEPT", "VF_TRUST_PHASE", "VF_TRUST_STOP", "VF_TRUST_FAIL_SYNC"})
      set_environment(name, nullptr);
    return code;
  }

  // One whole version beside the player's entries, and then a newer package installs whole.
  void expect_whole_then_newer(const std::string& what) {
    const Files now = tree_under(base);
    EXPECT_TRUE(now == tree_of(OLD_VERSION) || now == tree_of(NEW_VERSION)) << what;
    stage_version(NEWER_VERSION);
    EXPECT_EQ(updater_install(), 1) << what << ": " << updater_message();
    EXPECT_EQ(updater_cleanup_old(base.c_str()), 1) << what << ": " << updater.unfinished;
    EXPECT_EQ(tree_under(base), tree_of(NEWER_VERSION)) << what;
  }
};

// The child's side: the phase the variables name, ended after change VF_TRUST_STOP.
void child_side() {
  const char* base = std::getenv("VF_TRUST_FOLDER");
  const char* phase = std::getenv("VF_TRUST_PHASE");
  updater_record_fresh(base);
  changes_made = 0;
  syncs = 0;
  stop_at = std::atoi(std::getenv("VF_TRUST_STOP"));
  fail_sync = std::atoi(std::getenv("VF_TRUST_FAIL_SYNC"));
  child_folder = base;
  kept_folders = std::getenv("VF_TRUST_KEPT") ? std::getenv("VF_TRUST_KEPT") : "";
  platform_folder_synced_hook = sync_or_fail;
#ifndef _WIN32
  platform_after_link_hook = count_change;
#endif
  updater_step_hook = stop_after;
  if (std::string(phase) == "start") {
    updater_cleanup_old(base);
    return;
  }
  stage_version(NEW_VERSION);
  updater_install();
}

TEST(JournalTrustChild, Side) {
  if (!std::getenv("VF_TRUST_FOLDER") || !std::getenv("VF_TRUST_PHASE")) GTEST_SKIP() << "only run as the started program";
  child_side();
}

TEST_F(JournalTrust, ADamagedJournalTouchesNothingOutsideTheFolderNorThePlayers) {
  const std::vector<DamagedJournal> cases = {
      // The name past its top folder climbs out.
      {"a name that climbs out past its top folder", "top 2\nnew\tab../victim.txt\n", false},
      {"a new line naming the player's rom set", "top 0\nnew\trom/set.zip\n", false},
      {"a new line naming the player's note", "top 0\nnew\tnotes.txt\n", false},
      {"a made folder that is the player's", "top 0\nnew\tstates/x.txt\t0\n", false},
      {"a done old line naming the player's note", "top 0\nold\tnotes.txt\tnotes.txt\ndone\n", false},
      {"a stored name outside the folder", "top 0\nold\tREADME.md\t../victim.txt\n", false},
      {"a top folder of two folders", "top 4\nnew\ta/b/docs/guide.txt\n", false},
      {"a top folder that is no folder", "top 3\nnew\tdocs/guide.txt\n", false},
      {"an unfinished old line of a file on no list", "top 0\nold\tnotes.txt\tnotes.txt\n", false},
#ifndef _WIN32  // MinGW's std::filesystem makes no symbolic link.
      {"the program's docs/ replaced by a link", "top 0\nnew\tdocs/guide.txt\n", true},
      {"a done line through a link", "top 0\nold\tdocs/guide.txt\tdocs/guide.txt\ndone\n", true},
#endif
  };
  for (const DamagedJournal& c : cases) {
    fs::remove_all(folder.path());
    fs::create_directories(base);
    lay_out_folder(c.with_link);
    ASSERT_TRUE(write_whole_file(base + UPDATE_JOURNAL, JOURNAL_HEAD + c.journal));
    const Files before = tree_under(folder.path());
    EXPECT_EQ(updater_cleanup_old(base.c_str()), 0) << c.what;
    EXPECT_STREQ(updater.unfinished_reason, "journal damaged") << c.what;
    // A second start does the same: nothing.
    EXPECT_EQ(updater_cleanup_old(base.c_str()), 0) << c.what;
    EXPECT_EQ(tree_under(folder.path()), before) << c.what;
    // An update is refused while it stays, naming why.
    stage_version(NEW_VERSION);
    EXPECT_EQ(updater_install(), 0) << c.what;
    EXPECT_STREQ(updater.reason, "journal damaged") << c.what;
    EXPECT_EQ(tree_under(folder.path()), before) << c.what;
    // The player's way out, as the README says: the journal deleted, the next start finds nothing to undo.
    ASSERT_TRUE(fs::remove(base + UPDATE_JOURNAL));
    EXPECT_EQ(updater_cleanup_old(base.c_str()), 1) << c.what << ": " << updater.unfinished;
  }
}

TEST_F(JournalTrust, AJournalOfTheProgramsOwnFilesIsStillActedOn) {
  // A new file that the list in place names, a new one that does not stand, a replaced one, and a new one that
  // no list names in the player's empty folder, whose made folders the install never made.
  lay_out(base, tree_of(OLD_VERSION));
  ASSERT_TRUE(write_whole_file(base + "docs/new.txt", "a new file"));
  ASSERT_TRUE(write_whole_file(base + UPDATE_OWN_LIST, NEW_VERSION.at(UPDATE_OWN_LIST)));
  ASSERT_TRUE(write_whole_file(base + std::string(UPDATE_OWN_LIST) + ".old", OLD_VERSION.at(UPDATE_OWN_LIST)));
  ASSERT_TRUE(write_whole_file(base + UPDATE_JOURNAL, JOURNAL_HEAD + "top 4\nold\tpkg/vostrelan-files.txt\tvostrelan-files.txt\n"
                                                                    "new\tpkg/docs/new.txt\nnew\tpkg/extras/deep/new.txt\t0\n"
                                                                    "new\tpkg/empty/x.txt\t0\n"));
  EXPECT_EQ(updater_cleanup_old(base.c_str()), 1) << updater.unfinished;
  EXPECT_EQ(tree_under(base), tree_of(OLD_VERSION));
  EXPECT_STREQ(updater.undone_reason, "update cut off");
}

TEST_F(JournalTrust, NothingRollsBackOnceTheDoneMarkIsInPlace) {
  // The syncs of an uncut install, and the changes made before each.
  lay_out(base, tree_of(OLD_VERSION));
  static std::vector<int> changes_at_sync;
  changes_at_sync.clear();
  changes_made = 0;
  updater_step_hook = [](int) { changes_made++; };
#ifndef _WIN32
  platform_after_link_hook = [] { changes_made++; };
#endif
  platform_folder_synced_hook = [](const char*) {
    changes_at_sync.push_back(changes_made);
    return 1;
  };
  stage_version(NEW_VERSION);
  ASSERT_EQ(updater_install(), 1);
  platform_folder_synced_hook = nullptr;
  updater_step_hook = nullptr;
#ifndef _WIN32
  platform_after_link_hook = nullptr;
#endif
  const int total = static_cast<int>(changes_at_sync.size());
  ASSERT_GE(total, 4);
  // Each sync failing in turn, and the install killed after each change that follows it (a kill before
  // it is the plain kill tests' case).
  // One install a failing sync, run to its end keeping the folder as each of those changes leaves it.
  const std::string kept = folder.at("install-cuts");
  for (int fail = 1; fail <= total && !HasFailure(); fail++) {
    const int first = changes_at_sync[fail - 1] + 1;
    const std::string failed = "sync " + std::to_string(fail) + " failed";
    fs::remove_all(base);
    fs::create_directories(base);
    lay_out(base, tree_of(OLD_VERSION));
    fs::remove_all(kept);
    fs::create_directories(kept);
    const int code = child("install", first, fail, kept);
    ASSERT_EQ(code, 0) << failed << ": the child ended with " << code;
    EXPECT_EQ(updater_cleanup_old(base.c_str()), 1) << failed << ", uncut: " << updater.unfinished;
    expect_whole_then_newer(failed + ", uncut");
    const int cuts = folders_kept(kept, first);
    for (int stop = first; stop < first + cuts && !HasFailure(); stop++) {
      const std::string what = failed + ", killed after change " + std::to_string(stop);
      put_kept_folder(kept, stop, base);
      EXPECT_EQ(updater_cleanup_old(base.c_str()), 1) << what << ": " << updater.unfinished;
      expect_whole_then_newer(what);
    }
  }
}

TEST_F(JournalTrust, TheListOfOldCopiesRewrittenWhileACopyStaysIsNeverCutShort) {
  // Wine reports a delete that the folder refuses as done, and the copy stays unlisted: no start of ours could tell.
  if (tests_run_under_wine()) GTEST_SKIP() << "Wine says a refused delete succeeded";
  lay_out(base, tree_of(OLD_VERSION));
  stage_version(NEW_VERSION);
  ASSERT_EQ(updater_install(), 1);
  const std::string snapshot = folder.at("snapshot"), program = base.substr(0, base.size() - 1);
  for (int stop = 1;; stop++) {
    const std::string what = "the start killed after change " + std::to_string(stop);
    ASSERT_LT(stop, 100) << what << ": the start never ended";
    if (stop == 1) copy_tree(program, snapshot);
    fs::remove_all(base);
    copy_tree(snapshot, program);
    int code;
    {
      // docs/guide.txt.old cannot be deleted while docs/ refuses every write.
      ReadOnlyFolder locked(base + "docs");
      SKIP_UNLESS_READ_ONLY(locked);
      code = child("start", stop, 0);
      ASSERT_TRUE(code == 0 || code == KILLED) << what << ": the child ended with " << code;
      // The copy is still listed, whatever the cut left.
      EXPECT_NE(read_text_file(base + UPDATE_OLD_LIST).find("docs/guide.txt\n"), std::string::npos) << what;
    }
    // Once docs/ takes writes again, the next start deletes it, and the next update installs.
    EXPECT_EQ(updater_cleanup_old(base.c_str()), 1) << what << ": " << updater.unfinished;
    EXPECT_FALSE(file_is_there(base + "docs/guide.txt.old")) << what;
    expect_whole_then_newer(what);
    if (code == 0 || HasFailure()) break;
  }
}

}  // namespace

}  // namespace tests::updater_journal_trust_test
