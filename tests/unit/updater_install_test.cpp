// Putting staged files in place: the .old copies and their list, the rollback
// of a swap that fails, the clean-up at the next start, and the restart with
// the same arguments.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/update_test_support.h"
#include "updater/updater.h"

namespace fs = std::filesystem;

namespace {

class Install : public UpdaterFolderTest {
 protected:
  void stage(const std::vector<std::pair<std::string, std::string>>& files, size_t top) {
    for (const auto& [name, bytes] : files)
      ASSERT_EQ(updater_stage_file(name.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 1);
    updater.top_folder_length = top;
    updater.status.store(UPDATER_READY);
  }

  std::string at(const std::string& name) const { return base + name; }
  std::string content(const std::string& name) const { return read_whole_file(at(name)); }
  bool there(const std::string& name) const { return file_is_there(at(name)); }
};

TEST_F(Install, ReplacedFilesMoveAsideAndTheNextStartDeletesThem) {
  write_whole_file(at("vostrelan"), "old program");
  fs::permissions(at("vostrelan"), fs::perms(0755));
  write_whole_file(at("data/tables.bin"), "old tables");
  write_whole_file(at("keep.txt"), "not in the package");
  write_whole_file(at("vostrelan.old"), "a leftover backup");
  stage({{"ferrow-v2/vostrelan", "new program"}, {"ferrow-v2/data/tables.bin", "new tables"},
         {"ferrow-v2/docs/new.txt", "a new file"}},
        10);

  ASSERT_EQ(updater_install(), 1);
  EXPECT_EQ(updater.installed, 1);
  EXPECT_EQ(updater_status(), UPDATER_READY);
  EXPECT_FALSE(updater.program_path[0] == 0);
  EXPECT_EQ(content("vostrelan"), "new program");
  EXPECT_EQ(content("data/tables.bin"), "new tables");
  EXPECT_EQ(content("docs/new.txt"), "a new file");
  EXPECT_EQ(content("keep.txt"), "not in the package");
  EXPECT_EQ(content("vostrelan.old"), "old program");
  EXPECT_EQ(content("data/tables.bin.old"), "old tables");
  EXPECT_FALSE(there("docs/new.txt.old"));
#ifndef _WIN32  // Windows has no run bit.
  // The new program keeps the run bit of the one it replaced.
  EXPECT_EQ(fs::status(at("vostrelan")).permissions() & fs::perms::all, fs::perms(0755));
#endif
  // Only the files that had an older copy are listed; the staging is gone.
  EXPECT_EQ(read_text_file(at("update_old.txt")), "vostrelan\ndata/tables.bin\n");
  EXPECT_FALSE(there("update_new"));
  // A second call (the frame callback polls READY once more) changes nothing.
  EXPECT_EQ(updater_install(), 0);
  EXPECT_EQ(content("vostrelan.old"), "old program");

  updater_cleanup_old(base.c_str());
  EXPECT_FALSE(there("vostrelan.old"));
  EXPECT_FALSE(there("data/tables.bin.old"));
  EXPECT_FALSE(there("update_old.txt"));
  EXPECT_EQ(content("vostrelan"), "new program");
  EXPECT_EQ(content("data/tables.bin"), "new tables");
}

TEST_F(Install, AFailedSwapIsRolledBack) {
  struct Case {
    const char* what;
    void (*spoil)(const std::string& base);
  };
  const Case cases[] = {
      {"a staged file is gone", [](const std::string& b) { fs::remove(b + "update_new/c.txt"); }},
      {"the backup cannot be made", [](const std::string& b) { write_whole_file(b + "c.txt.old/in", "x"); }},
  };
  for (const Case& c : cases) {
    fs::remove_all(base);
    fs::create_directories(base);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_whole_file(at(name), std::string("old ") + name);
    updater.status.store(UPDATER_IDLE);
    updater_free_staged();
    stage({{"a.txt", "new a"}, {"sub/new.txt", "new"}, {"b.txt", "new b"}, {"c.txt", "new c"}}, 0);
    c.spoil(base);

    EXPECT_EQ(updater_install(), 0) << c.what;
    EXPECT_EQ(updater_status(), UPDATER_FAILED) << c.what;
    EXPECT_STREQ(updater_message(), "the new files could not be put in place (is the folder read-only?)");
    EXPECT_EQ(updater.installed, 0);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(content(name), std::string("old ") + name) << c.what;
    EXPECT_FALSE(there("a.txt.old")) << c.what;
    EXPECT_FALSE(there("b.txt.old")) << c.what;
    EXPECT_FALSE(there("sub/new.txt")) << c.what;
  }
}

TEST_F(Install, LinksInTheProgramFolderAreNotWrittenThrough) {
  struct Case {
    const char* what;
    const char* link;     // made in the program's folder
    const char* to;       // what it points at, in the folder "elsewhere" beside it
    const char* name;     // staged after "a.txt"
    int installs;
  };
  const Case cases[] = {
      {"a folder link", "extras", "", "extras/readme.txt", 0},
      {"a new file through a folder link", "extras", "", "extras/new.txt", 0},
      {"a new folder through a folder link", "extras", "", "extras/sub/new.txt", 0},
      {"a folder link deeper down", "docs/extras", "", "docs/extras/readme.txt", 0},
      {"the list a link", "update_old.txt", "readme.txt", "b.txt", 0},
      // A link in the file's own place is replaced, never written through.
      {"a file link", "vostrelan", "readme.txt", "vostrelan", 1},
  };
  const std::string elsewhere = folder.at("elsewhere");
  for (const Case& c : cases) {
    fs::remove_all(base);
    fs::remove_all(elsewhere);
    write_whole_file(elsewhere + "/readme.txt", "theirs");
    const std::vector<std::string> outside = folder_tree(elsewhere);
    write_whole_file(at("a.txt"), "old a");
    fs::create_directories(fs::path(at(c.link)).parent_path());
    fs::create_symlink(elsewhere + "/" + c.to, at(c.link));
    updater.status.store(UPDATER_IDLE);
    updater.installed = 0;
    updater_free_staged();
    stage({{"a.txt", "new a"}, {c.name, "new"}}, 0);

    EXPECT_EQ(updater_install(), c.installs) << c.what;
    EXPECT_EQ(folder_tree(elsewhere), outside) << c.what;
    EXPECT_EQ(read_whole_file(elsewhere + "/readme.txt"), "theirs") << c.what;
    if (c.installs) {
      EXPECT_EQ(content("a.txt"), "new a") << c.what;
      EXPECT_EQ(content(c.name), "new") << c.what;
      EXPECT_FALSE(fs::is_symlink(at(c.name))) << c.what;
    } else {
      EXPECT_EQ(content("a.txt"), "old a") << c.what;
      EXPECT_FALSE(there("a.txt.old")) << c.what;
      EXPECT_TRUE(fs::is_symlink(at(c.link))) << c.what;
    }
  }
  // Nor does the next start's clean-up rewrite its list through a link.
  fs::remove_all(base);
  write_whole_file(elsewhere + "/list.txt", "busy\ngone\n");
  write_whole_file(at("busy.old/in"), "a folder cannot be deleted as a file");
  fs::create_symlink(elsewhere + "/list.txt", at("update_old.txt"));
  updater_cleanup_old(base.c_str());
  EXPECT_EQ(read_whole_file(elsewhere + "/list.txt"), "busy\ngone\n");
}

TEST_F(Install, AFolderThatCannotTakeTheListMovesNothing) {
  write_whole_file(at("a.txt"), "old");
  fs::create_directories(at("update_old.txt"));
  stage({{"a.txt", "new"}}, 0);
  EXPECT_EQ(updater_install(), 0);
  EXPECT_EQ(updater_status(), UPDATER_FAILED);
  EXPECT_STREQ(updater_message(), "the program's folder can't be written");
  EXPECT_EQ(content("a.txt"), "old");
  EXPECT_FALSE(there("a.txt.old"));
  // Not READY: nothing to install.
  EXPECT_EQ(updater_install(), 0);
}

TEST_F(Install, CleanupKeepsFilesInUseAndSkipsLinesThatClimbOut) {
  write_whole_file(folder.at("outside.old"), "outside");
  write_whole_file(at("sub/outside.old"), "kept by the sub line");
  write_whole_file(at("a.txt.old"), "old a");
  write_whole_file(at("sub/deep.txt.old"), "old deep");
  write_whole_file(at("a2.txt.old"), "only a piece of a long line names it");
#ifdef _WIN32
  // A file held open, as a running program's own file is, cannot be deleted but can be read.
  write_whole_file(at("busy.old"), "in use");
  FILE* busy = std::fopen(at("busy.old").c_str(), "rb");
  ASSERT_NE(busy, nullptr);
#else
  write_whole_file(at("busy.old/in"), "a folder cannot be deleted as a file and can still be opened");
#endif
  write_whole_file(at("update_old.txt"), "gone\n"
                                         "a.txt\r\n"
                                         "busy\n"
                                         "../outside\n"
                                         "/abs\n"
                                         "\\abs\n"
                                         "C:x\n"
                                         "sub/../../outside\n"
                                         "sub\\..\\..\\outside\n"
                                         "\n"
                                         "sub\\deep.txt\n" +
                                             std::string(511, 'x') + "a2.txt\n");
  updater_cleanup_old(base.c_str());
  EXPECT_FALSE(there("a.txt.old"));
  EXPECT_FALSE(there("sub/deep.txt.old"));
  EXPECT_EQ(read_whole_file(folder.at("outside.old")), "outside");
  EXPECT_TRUE(there("sub/outside.old"));
  EXPECT_TRUE(there("a2.txt.old"));
  EXPECT_TRUE(there("busy.old"));
  EXPECT_EQ(read_text_file(at("update_old.txt")), "busy\n");
  // Once it can go, the next start deletes it and the list.
#ifdef _WIN32
  std::fclose(busy);
#else
  fs::remove(at("busy.old/in"));
  fs::remove(at("busy.old"));
#endif
  updater_cleanup_old(base.c_str());
  EXPECT_FALSE(there("update_old.txt"));
  // No list: nothing happens.
  updater_cleanup_old(base.c_str());
  EXPECT_FALSE(there("update_old.txt"));
}

TEST_F(Install, RestartGivesTheNewProgramTheSameArguments) {
  // The "program" is the updater's probe, which logs the arguments it received
  // (a tab before each) before anything else.
  std::string log = folder.at("received.txt");
  std::string program = copy_built_program("update-probe", base, "vostrelan");
  ASSERT_FALSE(program.empty());
  // The last argument is UTF-8 beyond ASCII: "deja strasse" with its accent, sharp s and a CJK letter.
  std::vector<std::string> args = {"old-name", "--settings", "my settings.ini", "say \"hi\"", "$(touch pwned)",
                                   "; rm -rf x", "*", "", "back\\slash\\", "%PATH%", "a\\\"b",
                                   "d\xc3\xa9j\xc3\xa0 stra\xc3\x9f" "e \xe6\x97\xa5"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  updater.installed = 0;
  std::snprintf(updater.program_path, sizeof updater.program_path, "%s", program.c_str());
  EXPECT_EQ(updater_restart(argv.data()), 0);  // nothing installed
  updater.installed = 1;
  std::snprintf(updater.program_path, sizeof updater.program_path, "%s", at("missing").c_str());
  EXPECT_EQ(updater_restart(argv.data()), 0);  // no such program
  std::snprintf(updater.program_path, sizeof updater.program_path, "%s", program.c_str());
  set_environment("VF_TEST_PROBE_LOG", log.c_str());
  ASSERT_EQ(updater_restart(argv.data()), 1);
  set_environment("VF_TEST_PROBE_LOG", nullptr);

  std::string expected;
  for (size_t k = 1; k < args.size(); k++) expected += "\t" + args[k];
  std::string received;
  for (int tries = 0; tries < 1200 && received.find('\n') == std::string::npos; tries++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    received = read_whole_file(log);
  }
  EXPECT_EQ(received.substr(0, received.find('\n')), "start " + digest_of(read_whole_file(program)) + expected);
  EXPECT_FALSE(file_is_there(folder.at("pwned")));
  EXPECT_FALSE(file_is_there(at("pwned")));
}

}  // namespace
