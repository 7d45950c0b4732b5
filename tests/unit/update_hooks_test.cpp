// The front end's side of an update: a refused install says why on the
// message bar, not only on the menu's item.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/update_hooks.h"
#include "services/message.h"
#include "services/run_state.h"
#include "services/tile_text.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/small_disk.h"
#include "tests/support/update_test_support.h"
#include "tests/support/update_versions.h"
#include "updater/updater.h"

namespace tests::update_hooks_test {

namespace {

TEST_F(UpdaterFolderTest, ARefusedInstallSaysWhyOnTheMessageBar) {
  // The player's file, and what the bar's tiles draw of its cause: a letter
  // beyond ASCII is one mark, and a folder is written as the system writes it.
  struct Case {
    std::string name;
    std::string drawn;  // the bar's tiles, first
    std::string then;   // and then, "" when none
  };
  const std::vector<Case> cases = {
      // What failed, then why: together they pass the bar's 32 cells.
      {"notes.txt", "UPDATE FAILED", "YOUR FILE NOTES.TXT"},
      // Fits whole, counted in cells rather than bytes.
      {"\xC9\x83.txt", "UPDATE FAILED: YOUR FILE ?.TXT", ""},
      {"docs/\xE1\xBC\x88.txt", "UPDATE FAILED", shown_name("YOUR FILE DOCS/?.TXT")},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base + "docs");
    ASSERT_TRUE(write_whole_file(base + UPDATE_OWN_LIST, std::string("vostrelan\n") + UPDATE_OWN_LIST + "\n"));
    ASSERT_TRUE(write_whole_file(base + "vostrelan", "old"));
    ASSERT_TRUE(write_whole_file(base + c.name, "the player's"));
    updater_free_staged();
    for (const std::string& name : {std::string("vostrelan"), c.name})
      ASSERT_EQ(updater_stage_file(name.c_str(), reinterpret_cast<const uint8_t*>("new"), 3), 1);
    updater.status.store(UPDATER_READY);
    message_text[0] = 0;
    message_then[0] = 0;
    // The poll that installs, then the one that sees the failure.
    frame_poll_updater();
    frame_poll_updater();
    EXPECT_EQ(updater_status(), UPDATER_FAILED) << c.name;
    EXPECT_EQ(quit_requested, 0);
    char drawn[MESSAGE_SIZE], then[MESSAGE_SIZE];
    tile_text(drawn, sizeof drawn, message_text);
    tile_text(then, sizeof then, message_then);
    EXPECT_EQ(drawn, c.drawn) << c.name;
    EXPECT_EQ(then, c.then) << c.name;
    const std::string bar = message_then[0] ? "UPDATE FAILED: " + std::string(message_then) : message_text;
    EXPECT_EQ(message_last_failure(), bar + ": the package would replace your file " + shown_name(c.name));
    EXPECT_EQ(read_whole_file(base + c.name), "the player's") << c.name;
    updater.status.store(UPDATER_IDLE);
  }
  message_text[0] = 0;
  message_then[0] = 0;
}

// What the bar shows of a failure: "WHAT: CAUSE" in one text, or WHAT then CAUSE.
std::string bar_cause(const char* what) {
  const std::string shown = message_text, then = message_then, lead = std::string(what) + ": ";
  if (!then.empty()) return shown == what ? then : "(shown: " + shown + ")";
  return shown.rfind(lead, 0) == 0 ? shown.substr(lead.size()) : "";
}

void stage_files(const std::vector<std::pair<std::string, std::string>>& files) {
  updater_free_staged();
  for (const auto& [name, bytes] : files)
    ASSERT_EQ(updater_stage_file(name.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 1) << name;
  updater.top_folder_length = 0;
}

// Every failure the updater can report has a cause on the bar, within its
// width: the bar is all a player without a console sees.
TEST_F(UpdaterFolderTest, EveryUpdateFailureShowsACauseThatFitsTheBar) {
  const std::string list = std::string("vostrelan\n") + UPDATE_OWN_LIST + "\n";
  const std::string long_name = "a-note-of-the-players-with-a-long-name.txt";
  static std::string made_at;
  struct Case {
    const char* what;
    std::function<void(const std::string& base)> fail;  // from READY or AVAILABLE, to FAILED
    const char* cause;  // what the bar says after UPDATE FAILED
  };
  auto install = [&](const std::vector<std::pair<std::string, std::string>>& files, void (*hook)(int)) {
    stage_files(files);
    updater.status.store(UPDATER_READY);
    // The poll that installs, then the one that sees the failure.
    updater_step_hook = hook;
    frame_poll_updater();
    updater_step_hook = nullptr;
    frame_poll_updater();
  };
  auto offered = [] {
    updater.status.store(UPDATER_AVAILABLE);
    frame_poll_updater();
  };
  const std::vector<Case> cases = {
      {"a player's file of a long name",
       [&](const std::string& b) {
         write_whole_file(b + long_name, "the player's");
         install({{"vostrelan", "new"}, {long_name, "new"}}, nullptr);
       },
       "YOUR FILE ...ITH-A-LONG-NAME.TXT"},
      {"a file of a long name made at a new file's place after the check",
       [&](const std::string& b) {
         made_at = b + long_name;
         install({{"vostrelan", "new"}, {long_name, "new"}, {UPDATE_OWN_LIST, list + long_name + "\n"}},
                 [](int step) {
                   if (step == 3) write_whole_file(made_at, "made meanwhile");
                 });
       },
       "YOUR FILE ...ITH-A-LONG-NAME.TXT"},
      {"update_old.txt cannot be made",
       [&](const std::string& b) {
         std::filesystem::create_directories(b + UPDATE_OLD_LIST);
         install({{"vostrelan", "new"}}, nullptr);
       },
       "UPDATE_OLD.TXT NOT WRITTEN"},
      {"a staged file gone", [&](const std::string& b) {
         stage_files({{"vostrelan", "new"}});
         std::filesystem::remove(b + "update_new/vostrelan");
         updater.status.store(UPDATER_READY);
         frame_poll_updater();
         frame_poll_updater();
       },
       "FILES NOT PUT IN PLACE"},
      {"an earlier update not finished",
       [&](const std::string& b) {
         write_whole_file(b + UPDATE_JOURNAL, "not a journal\n");
         updater_cleanup_old(b.c_str());
         install({{"vostrelan", "new"}}, nullptr);
       },
       "JOURNAL DAMAGED"},
      {"a release without a version", [&](const std::string&) {
         offered();
         updater_parse_release("{}", 2);
         frame_poll_updater();
       },
       "RELEASE HAS NO VERSION"},
      {"a release that is no JSON", [&](const std::string&) {
         offered();
         updater_parse_release("not json", 8);
         frame_poll_updater();
       },
       "RELEASE NOT READABLE"},
      {"a newer release without a package for this system", [&](const std::string&) {
         offered();
         std::snprintf(updater.current_version, sizeof updater.current_version, "0.1.0");
         std::snprintf(updater.asset_suffix, sizeof updater.asset_suffix, "-linux64.tar.gz");
         const std::string release = R"({"tag_name":"v9.0.0","assets":[]})";
         updater_parse_release(release.c_str(), release.size());
         frame_poll_updater();
       },
       "NO PACKAGE FOR THIS SYSTEM"},
      {"a repository that is no owner/name", [&](const std::string& b) {
         offered();
         updater_start_check(b.c_str(), "no-slash", "-linux64.tar.gz", "0.1.0");
         frame_poll_updater();
       },
       "REPOSITORY NOT OWNER/NAME"},
      {"a package that cannot be unpacked", [&](const std::string&) {
         offered();
         updater_stage_package(reinterpret_cast<const uint8_t*>("not a package"), 13);
         frame_poll_updater();
       },
       "PACKAGE NOT UNPACKED"},
      {"a package whose list is not its files",
       [&](const std::string&) { install({{"vostrelan", "new"}, {UPDATE_OWN_LIST, "vostrelan\nother.txt\n"}}, nullptr); },
       "ITS LIST IS NOT ITS FILES"},
      {"a player's folder where a package file goes",
       [&](const std::string& b) {
         write_whole_file(b + "extras/mine.txt", "the player's");
         install({{"vostrelan", "new"}, {"extras", "new"}}, nullptr);
       },
       "YOUR FOLDER EXTRAS"},
      {"a download without a digest", [&](const std::string&) {
         offered();
         updater.expected_sha256[0] = 0;
         updater_download_thread();
         frame_poll_updater();
       },
       "RELEASE CANNOT BE CHECKED"},
  };
  for (UpdaterGetFailure why : {UPDATER_GET_FAILED, UPDATER_GET_CERTIFICATE, UPDATER_GET_TOO_SLOW, UPDATER_GET_UNREACHABLE}) {
    message_text[0] = message_then[0] = 0;
    offered();
    updater_fail_get("the download failed", why);
    frame_poll_updater();
    const std::string cause = bar_cause("UPDATE FAILED");
    EXPECT_FALSE(cause.empty()) << why;
    EXPECT_LE(cause.size(), static_cast<size_t>(MESSAGE_BAR_WIDTH)) << why;
  }
  for (const Case& c : cases) {
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    write_whole_file(base + UPDATE_OWN_LIST, list);
    write_whole_file(base + "vostrelan", "old");
    updater.installed = 0;
    updater.unfinished[0] = updater.unfinished_reason[0] = 0;
    message_text[0] = message_then[0] = 0;
    c.fail(base);
    EXPECT_EQ(updater_status(), UPDATER_FAILED) << c.what;
    const std::string cause = bar_cause("UPDATE FAILED");
    EXPECT_EQ(cause, c.cause) << c.what << ": " << updater_message();
    EXPECT_LE(cause.size(), static_cast<size_t>(MESSAGE_BAR_WIDTH)) << c.what;
    EXPECT_EQ(read_whole_file(base + "vostrelan"), "old") << c.what;
  }
  message_text[0] = message_then[0] = 0;
}

// A program folder that cannot be written: the update's bar names it, not the failed move.
TEST_F(UpdaterFolderTest, AnUpdateInAFolderThatCannotBeWrittenSaysSo) {
  ASSERT_TRUE(write_whole_file(base + UPDATE_OWN_LIST, std::string("vostrelan\n") + UPDATE_OWN_LIST + "\n"));
  ASSERT_TRUE(write_whole_file(base + "vostrelan", "old"));
  ASSERT_TRUE(write_whole_file(base + UPDATE_OLD_LIST, ""));
  stage_files({{"vostrelan", "new"}});
  ReadOnlyFolder locked(base.substr(0, base.size() - 1));
  SKIP_UNLESS_READ_ONLY(locked);
  message_text[0] = message_then[0] = 0;
  updater.status.store(UPDATER_READY);
  frame_poll_updater();
  frame_poll_updater();
  EXPECT_EQ(bar_cause("UPDATE FAILED"), "FOLDER CANNOT BE WRITTEN") << updater_message();
  EXPECT_EQ(read_whole_file(base + "vostrelan"), "old");
  message_text[0] = message_then[0] = 0;
}

// What a case of a table keeps until it ends when its entry could be made: nothing; NULL when it could not.
std::shared_ptr<void> made_if(bool made) { return made ? std::make_shared<int>() : nullptr; }

// A link a case of a table keeps until it ends; NULL when none could be made.
std::shared_ptr<void> link_made(const std::string& target, const std::string& link) {
  auto made = std::make_shared<TestLink>(target, link);
  return made->made ? made : nullptr;
}

// A staging the system refuses says the system's reason, as an install does,
// never a package that could not be unpacked: nothing is staged, the lock is
// let go, nothing is written through a link, and the player's entry stays.
TEST_F(UpdaterFolderTest, AStagingTheSystemRefusesSaysWhy) {
  const std::string outside = folder.at("outside");
  struct Case {
    const char* what;
    // Makes the program's folder refuse the staging. What it gives is kept
    // until the case ends (a disk mounted, a folder made unwritable); NULL
    // when it cannot be made here.
    std::function<std::shared_ptr<void>(const std::string& base)> refuse;
    const char* cause;
  };
  const std::string program = base.substr(0, base.size() - 1);
  const std::vector<Case> cases = {
      {"the program's folder cannot be written",
       [&](const std::string&) -> std::shared_ptr<void> {
         auto locked = std::make_shared<ReadOnlyFolder>(program);
         return locked->made ? locked : nullptr;
       },
       "FOLDER CANNOT BE WRITTEN"},
      {"a full disk",
       [&](const std::string& b) -> std::shared_ptr<void> {
         auto disk = std::make_shared<SmallDisk>(program, "1m");
         if (!disk->made) return nullptr;
         fill_disk(b + "filler");
         return disk;
       },
       "DISK FULL"},
      {"a disk with room for no file more (the lock's)",
       [&](const std::string& b) -> std::shared_ptr<void> {
         auto disk = std::make_shared<SmallDisk>(program, "1m", 16);
         if (!disk->made) return nullptr;
         fill_disk_entries(b + "entry");
         return disk;
       },
       "DISK FULL"},
      {"update_new a link to a folder",
       [&](const std::string& b) { return link_made(outside, b + "update_new"); },
       "UPDATE_NEW IS A LINK"},
      {"update_new a file",
       [&](const std::string& b) { return made_if(write_whole_file(b + "update_new", "the player's")); },
       "UPDATE_NEW IS NOT A FOLDER"},
      {"update_lock a folder",
       [&](const std::string& b) { return made_if(std::filesystem::create_directories(b + UPDATE_LOCK)); },
       "UPDATE_LOCK IS NOT A FILE"},
      {"update_lock a link to a folder",
       [&](const std::string& b) { return link_made(outside, b + UPDATE_LOCK); },
       "UPDATE_LOCK IS NOT A FILE"},
      // Wine shows a link to a file as the file itself.
      {"update_lock a link to a file",
       [&](const std::string& b) {
         return tests_run_under_wine() ? nullptr : link_made(outside + "/file.txt", b + UPDATE_LOCK);
       },
       "UPDATE_LOCK IS NOT A FILE"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    std::filesystem::remove_all(outside);
    ASSERT_TRUE(write_whole_file(outside + "/file.txt", "not the program's"));
    std::shared_ptr<void> refusing = c.refuse(base);
    if (!refusing) {
      std::printf("skipped: %s cannot be made here\n", c.what);
      continue;
    }
    const std::vector<std::string> entries = folder_tree(base), elsewhere = folder_tree(outside);
    message_text[0] = message_then[0] = 0;
    updater.status.store(UPDATER_AVAILABLE);
    frame_poll_updater();
    EXPECT_EQ(stage_package(NEW_VERSION), 0) << c.what;
    frame_poll_updater();
    EXPECT_EQ(updater_status(), UPDATER_FAILED) << c.what;
    EXPECT_EQ(bar_cause("UPDATE FAILED"), c.cause) << c.what << ": " << updater_message();
    EXPECT_FALSE(updater_holds_lock()) << c.what;
    EXPECT_EQ(updater.staged_count, 0) << c.what;
    EXPECT_EQ(folder_tree(base), entries) << c.what;
    EXPECT_EQ(folder_tree(outside), elsewhere) << c.what;
    EXPECT_EQ(read_whole_file(outside + "/file.txt"), "not the program's") << c.what;
  }
  message_text[0] = message_then[0] = 0;
}

// What the start cannot set right of an earlier update is said on the bar, with its cause.
TEST_F(UpdaterFolderTest, AnUpdateTheStartCannotSetRightIsSaid) {
  ASSERT_TRUE(write_whole_file(base + UPDATE_JOURNAL, "vostrelan install journal\ntop 4\nmoved\tpkg/vostrelan\n"));
  message_text[0] = message_then[0] = 0;
  app_settle_update(base.c_str());
  EXPECT_EQ(bar_cause("UPDATE NOT FINISHED"), "JOURNAL DAMAGED");
  EXPECT_TRUE(file_is_there(base + UPDATE_JOURNAL));
  // Nothing left: nothing said.
  std::filesystem::remove(base + UPDATE_JOURNAL);
  message_text[0] = message_then[0] = 0;
  app_settle_update(base.c_str());
  EXPECT_STREQ(message_text, "");
}

// An install cut off in a folder that can no longer be written is said as such.
TEST_F(UpdaterFolderTest, AnUpdateCutOffInAFolderThatCannotBeWrittenIsSaid) {
  ASSERT_TRUE(write_whole_file(base + UPDATE_JOURNAL, "vostrelan install journal\ntop 0\nnew\tx.txt\n"));
  ReadOnlyFolder locked(base.substr(0, base.size() - 1));
  SKIP_UNLESS_READ_ONLY(locked);
  message_text[0] = message_then[0] = 0;
  app_settle_update(base.c_str());
  EXPECT_EQ(bar_cause("UPDATE NOT FINISHED"), "FOLDER CANNOT BE WRITTEN") << updater.unfinished;
  message_text[0] = message_then[0] = 0;
}

// An old copy in a folder that cannot be written is never deleted: the start says so, and keeps its line.
TEST_F(UpdaterFolderTest, AnOldCopyThatCannotBeDeletedIsSaid) {
  ASSERT_TRUE(write_whole_file(base + "docs/guide.txt.old", "old guide"));
  ASSERT_TRUE(write_whole_file(base + UPDATE_OLD_LIST, "docs/guide.txt\n"));
  ReadOnlyFolder locked(base + "docs");
  SKIP_UNLESS_READ_ONLY(locked);
  // Wine deletes by marking the file for deletion at its close, and reports
  // the delete done when the folder then refuses it: the file stays, unsaid.
  if (tests_run_under_wine()) GTEST_SKIP() << "Wine reports a delete the folder refuses as done";
  message_text[0] = message_then[0] = 0;
  app_settle_update(base.c_str());
  EXPECT_EQ(bar_cause("UPDATE NOT FINISHED"), "FOLDER CANNOT BE WRITTEN") << updater.unfinished;
  EXPECT_TRUE(file_is_there(base + "docs/guide.txt.old"));
  EXPECT_EQ(read_text_file(base + UPDATE_OLD_LIST), "docs/guide.txt\n");
  message_text[0] = message_then[0] = 0;
}

// An earlier update's copy that the install must delete first, in a folder
// that cannot be written: the update is refused naming the copy, nothing moves.
TEST_F(UpdaterFolderTest, AnEarlierCopyThatCannotBeDeletedRefusesTheUpdateNamingIt) {
  ASSERT_TRUE(write_whole_file(base + UPDATE_OWN_LIST, std::string("vostrelan\ndocs/guide.txt\n") + UPDATE_OWN_LIST + "\n"));
  ASSERT_TRUE(write_whole_file(base + "vostrelan", "old"));
  ASSERT_TRUE(write_whole_file(base + "docs/guide.txt", "old guide"));
  ASSERT_TRUE(write_whole_file(base + "docs/guide.txt.old", "older guide"));
  ASSERT_TRUE(write_whole_file(base + UPDATE_OLD_LIST, "docs/guide.txt\n"));
  stage_files({{"vostrelan", "new"}, {"docs/guide.txt", "new guide"}});
  ReadOnlyFolder locked(base + "docs");
  SKIP_UNLESS_READ_ONLY(locked);
  if (tests_run_under_wine()) GTEST_SKIP() << "Wine reports a delete the folder refuses as done";
  message_text[0] = message_then[0] = 0;
  updater.status.store(UPDATER_READY);
  frame_poll_updater();
  frame_poll_updater();
  EXPECT_EQ(bar_cause("UPDATE FAILED"), "OLD COPY NOT DELETED") << updater_message();
  EXPECT_STREQ(updater_message(), "the old copy docs/guide.txt.old of an earlier update cannot be deleted: Operation not permitted");
  EXPECT_EQ(read_whole_file(base + "vostrelan"), "old");
  EXPECT_EQ(read_whole_file(base + "docs/guide.txt.old"), "older guide");
  message_text[0] = message_then[0] = 0;
}

}  // namespace

namespace {

// A start that undoes an install cut off says so on the bar, once: the player
// asked for an update and runs the old version.
TEST_F(UpdaterFolderTest, AStartThatUndoesACutInstallSaysSoOnce) {
  lay_out(base, tree_of(OLD_VERSION));
  stage_version(NEW_VERSION);
  // Cut off after its first new file went in.
  ASSERT_TRUE(std::filesystem::remove(base + "update_new/pkg/docs/new.txt"));
  ASSERT_TRUE(write_whole_file(base + "docs/new.txt", NEW_VERSION.at("docs/new.txt")));
  ASSERT_TRUE(write_whole_file(base + UPDATE_JOURNAL, "vostrelan install journal\ntop 4\nnew\tpkg/docs/new.txt\n"));
  updater_free_staged();
  message_text[0] = 0;
  message_then[0] = 0;
  app_settle_update(base.c_str());
  EXPECT_STREQ(message_text, "UPDATE UNDONE: UPDATE CUT OFF");
  EXPECT_EQ(tree_under(base), tree_of(OLD_VERSION));
  message_text[0] = 0;
  app_settle_update(base.c_str());
  EXPECT_STREQ(message_text, "");
}

// The new program that was to finish the install is gone at the restart: the
// player is told the update is not finished and that the next start undoes it,
// not that it was installed.
TEST_F(UpdaterFolderTest, ARestartIntoAFinishingProgramThatIsGoneSaysTheNextStartUndoesIt) {
  updater.installed = 1;
  std::snprintf(updater.program_path, sizeof updater.program_path, "%svostrelan", base.c_str());
  std::snprintf(updater.finisher, sizeof updater.finisher, "%supdate_new/pkg/vostrelan", base.c_str());
  restart_after_update = 1;
  // No box waits for a player here, however the test is run: its text goes to stderr.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  char program[] = "vostrelan";
  char* argv[] = {program, nullptr};
  testing::internal::CaptureStderr();
  app_restart_updated(argv);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("The update could not be finished"), std::string::npos) << said;
  EXPECT_NE(said.find("it undoes the update and runs as before"), std::string::npos) << said;
  EXPECT_EQ(said.find("was installed"), std::string::npos) << said;
  restart_after_update = 0;
  updater.finisher[0] = 0;
}

}  // namespace

}  // namespace tests::update_hooks_test
