// Putting staged files in place: the .old copies and their list, the rollback
// of a swap that fails, the clean-up at the next start, and the restart with
// the same arguments.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/update_files.h"
#include "platform/utf8_path.h"
#include "tests/support/update_test_support.h"
#include "updater/updater.h"

namespace tests::updater_install_test {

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
  write_whole_file(at(UPDATE_OWN_LIST), "vostrelan\ndata/tables.bin\n");
  write_whole_file(at("vostrelan"), "old program");
  fs::permissions(at("vostrelan"), fs::perms(0755));
  write_whole_file(at("data/tables.bin"), "old tables");
  write_whole_file(at("keep.txt"), "not in the package");
  // A copy an earlier update left, which the last start could not delete: update_old.txt names it.
  write_whole_file(at("vostrelan.old"), "a leftover backup");
  write_whole_file(at("update_old.txt"), "vostrelan\n");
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
  // Only the files that had an older copy are listed (the earlier update's line, not again); the staging is gone.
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

// A player's copy unpacked from the release script's own package, with the
// player's files beside the program and in its folders; newer releases made
// by the script as well, some with more files in them.
#ifndef _WIN32  // Windows has no run bit, and MinGW's std::filesystem makes no link.
// The program's file a link (to a program kept elsewhere): the link has no
// run bit to give, so the new program keeps its package's (GNU tar's 0755).
TEST_F(Install, AProgramThatReplacesALinkKeepsItsPackagesRunBit) {
  write_whole_file(at(UPDATE_OWN_LIST), "vostrelan\n");
  write_whole_file(folder.at("kept/vostrelan"), "old program");
  fs::permissions(folder.at("kept/vostrelan"), fs::perms(0644));
  fs::create_symlink(folder.at("kept/vostrelan"), at("vostrelan"));
  write_whole_file(folder.at("src/pkg/vostrelan"), "new program");
  fs::permissions(folder.at("src/pkg/vostrelan"), fs::perms(0755));
  write_whole_file(folder.at("src/pkg/README.md"), "not to run");
  fs::permissions(folder.at("src/pkg/README.md"), fs::perms(0644));
  ASSERT_EQ(run_tool({"tar", "-czf", "pkg.tar.gz", "pkg"}, folder.at("src")), 0);
  const std::string package = read_whole_file(folder.at("src/pkg.tar.gz"));
  ASSERT_EQ(updater_unpack(reinterpret_cast<const uint8_t*>(package.data()), package.size()), 1);
  updater.status.store(UPDATER_READY);
  ASSERT_EQ(updater_install(), 1) << updater_message();
  EXPECT_FALSE(fs::is_symlink(at("vostrelan")));
  EXPECT_EQ(content("vostrelan"), "new program");
  EXPECT_EQ(fs::status(at("vostrelan")).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(fs::status(at("README.md")).permissions() & fs::perms::all, fs::perms(0644));
  EXPECT_EQ(read_whole_file(folder.at("kept/vostrelan")), "old program");
}
#endif

TEST_F(Install, AnUpdateReplacesOnlyTheProgramsOwnFiles) {
  const std::string program = std::string("vostrelan") + VF_PROGRAM_SUFFIX;
  const std::string top = "vostrelan-" VF_PROJECT_VERSION;
  const std::string package_name = top + UPDATER_ASSET_SUFFIX;
  // The release of a build whose program holds these bytes, as the script packs it.
  auto release = [&](const std::string& tag, const std::string& bytes) {
    const std::string build = folder.at("build-" + tag);
    EXPECT_TRUE(write_whole_file(build + "/bin/" + program, bytes));
    EXPECT_TRUE(write_whole_file(build + "/generated/version/vostrelan_version.h",
                                 "#define VOSTRELAN_VERSION \"" VF_PROJECT_VERSION "\"\n"));
    std::vector<std::string> args = {"sh", VF_SOURCE_DIR "/tools/release/package.sh", build, folder.at("out-" + tag)};
#ifdef _WIN32
    EXPECT_TRUE(write_whole_file(folder.at("sdl-" + tag + "/LICENSE.txt"), "SDL's licence"));
    args.push_back(folder.at("sdl-" + tag));
#endif
    std::string said;
    EXPECT_EQ(run_tool(args, folder.path(), &said), 0) << said;
    return read_whole_file(folder.at("out-" + tag + "/" + package_name));
  };
  // A release's package with more files in its top folder, named on its own list too
  // (or only held, or only listed).
  int variants = 0;
  auto with_files = [&](const std::string& package, const std::vector<std::pair<std::string, std::string>>& more,
                        bool held = true, bool listed = true) {
    const std::string dir = folder.at("variant-" + std::to_string(variants++));
    EXPECT_TRUE(write_whole_file(dir + "/" + package_name, package));
#ifdef _WIN32
    EXPECT_EQ(run_tool({"unzip", "-q", package_name}, dir), 0);
#else
    EXPECT_EQ(run_tool({"tar", "-xzf", package_name}, dir), 0);
#endif
    fs::remove(dir + "/" + package_name);
    std::string list = read_whole_file(dir + "/" + top + "/" + UPDATE_OWN_LIST);
    for (const auto& [name, bytes] : more) {
      if (held) {
        EXPECT_TRUE(write_whole_file(dir + "/" + top + "/" + name, bytes));
      }
      if (listed) list += name + "\n";
    }
    EXPECT_TRUE(write_whole_file(dir + "/" + top + "/" + UPDATE_OWN_LIST, list));
#ifdef _WIN32
    EXPECT_EQ(run_tool({"zip", "-q", "-r", package_name, top}, dir), 0);
#else
    EXPECT_EQ(run_tool({"tar", "-czf", package_name, top}, dir), 0);
#endif
    return read_whole_file(dir + "/" + package_name);
  };
  // Unpacks and installs a package as the download and the main thread do, then starts
  // again (the clean-up of the old copies); 1 installed, 0 refused by the install, -1 not unpacked.
  auto install = [&](const std::string& package) {
    updater.installed = 0;
    updater.message[0] = 0;
    if (!updater_unpack(reinterpret_cast<const uint8_t*>(package.data()), package.size())) return -1;
    updater.status.store(UPDATER_READY);
    int installed = updater_install();
    updater_cleanup_old(base.c_str());
    return installed;
  };

  // A fresh copy: the first release unpacked into an empty folder.
  ASSERT_EQ(install(release("1", "program 1")), 1);
#ifdef _WIN32
  const std::string own_list =
      "HOW-TO-PLAY.txt\nLICENSE-SDL2.txt\nREADME.md\n" + std::string(UPDATE_OWN_LIST) + "\n" + program + "\n";
#else
  const std::string own_list = "README.md\n" + program + "\n" + UPDATE_OWN_LIST + "\n";
#endif
  EXPECT_EQ(read_whole_file(at(UPDATE_OWN_LIST)), own_list);
  EXPECT_EQ(content(program), "program 1");
  const std::vector<std::pair<std::string, std::string>> players = {
      {"vostrelap.zip", "the set's own ROMs"},   {"tzv.zip", "the parent set's ROMs"},
      {"rom/vostrelap.zip", "ROMs in rom/"},     {"rom/tzv.zip", "parent ROMs in rom/"},
      {"vostrelan-keep.avi", "a recording"},     {"notes.txt", "a note of the player's"},
      {"vostrelan.ini", "settings"},             {"vostrelan.hi", "scores"},
      {"states/vostrelan-1.state", "a state"},   {"replays/vostrelan-20260101-120000.inp", "a replay"},
      // Named as the copy of a file that a release adds (below): a new file has no copy to make room for.
      {"extras.txt.old", "the player's own"},
#ifndef _WIN32  // Windows makes no name that ends in a dot.
      {"draft.txt.", "a name Windows would read as draft.txt"},
#endif
  };
  for (const auto& [name, bytes] : players) ASSERT_TRUE(write_whole_file(at(name), bytes));
  auto players_files_kept = [&](const std::string& what) {
    for (const auto& [name, bytes] : players) EXPECT_EQ(content(name), bytes) << what << ": " << name;
  };
  const std::vector<std::string> tree = folder_tree(base);

  // A newer release that also carries one of the player's names, even on its
  // own list, is refused whole, and the refusal names the file it would replace.
  const std::string second = release("2", "program 2");
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"vostrelap.zip", "vostrelap.zip"},
      {"VOSTRELAP.ZIP", "vostrelap.zip"},
      {"TZV.zip", "tzv.zip"},
      {"rom/vostrelap.zip", "rom/vostrelap.zip"},
      {"Rom/TZV.zip", "Rom/TZV.zip"},
      {"vostrelan-keep.avi", "vostrelan-keep.avi"},
      {"Vostrelan-Keep.AVI", "vostrelan-keep.avi"},
      {"notes.txt", "notes.txt"},
      {"NOTES.txt", "notes.txt"},
      {"vostrelan.ini", "vostrelan.ini"},
      {"VOSTRELAN.HI", "VOSTRELAN.HI"},
      {"states/vostrelan-1.state", "states/vostrelan-1.state"},
      {"replays/vostrelan-20260101-120000.inp", "replays/vostrelan-20260101-120000.inp"},
      // Named where nothing stands yet: the player's own all the same.
      {"states/vostrelan-2.state", "states/vostrelan-2.state"},
#ifndef _WIN32  // Names only Linux can make: as Windows reads them, they are the player's files.
      {"DRAFT.txt", "draft.txt."},
      {"vostrelap.zip.", ""},
      {"notes.txt ", ""},
#endif
  };
  for (const auto& [name, named] : refused) {
    EXPECT_EQ(install(with_files(second, {{name, "from the package"}})), named.empty() ? -1 : 0) << name;
    if (!named.empty()) {
      EXPECT_EQ(updater_message(), "the package would replace your file " + shown_name(named)) << name;
    }
    EXPECT_EQ(content(program), "program 1") << name;
    EXPECT_EQ(folder_tree(base), tree) << name;
    players_files_kept(name);
  }

  // A list that names a file the package does not hold would give the next
  // release that file; one that leaves out a file of the package, the player.
  EXPECT_EQ(install(with_files(second, {{"vostrelap.zip", ""}}, false, true)), 0);
  EXPECT_STREQ(updater_message(), "the package's list does not match its files");
  EXPECT_EQ(install(with_files(second, {{"docs/new.txt", "new"}}, true, false)), 0);
  EXPECT_STREQ(updater_message(), "the package's list does not match its files");
  EXPECT_EQ(content(program), "program 1");
  EXPECT_EQ(folder_tree(base), tree);

  // A newer release of the program's own files installs.
  ASSERT_EQ(install(second), 1) << updater_message();
  EXPECT_EQ(content(program), "program 2");
  EXPECT_EQ(folder_tree(base), tree);
  players_files_kept("the second release");

  // A folder without the list (from a package made before it) owns only what such packages held.
  ASSERT_TRUE(fs::remove(at(UPDATE_OWN_LIST)));
#ifdef _WIN32
  ASSERT_TRUE(fs::remove(at("HOW-TO-PLAY.txt")));  // which those packages did not hold either
#endif
  const std::string third = release("3", "program 3");
  EXPECT_EQ(install(with_files(third, {{"notes.txt", "from the package"}})), 0);
  EXPECT_EQ(updater_message(), std::string("the package would replace your file notes.txt"));
  EXPECT_EQ(content(program), "program 2");
  ASSERT_EQ(install(third), 1) << updater_message();
  EXPECT_EQ(content(program), "program 3");
  EXPECT_EQ(read_whole_file(at(UPDATE_OWN_LIST)), own_list);
  EXPECT_EQ(folder_tree(base), tree);

  // A release that adds a file installs, and the next one may replace it: it is on the list now.
  const std::string added = "docs/changes~2024.txt";
  ASSERT_EQ(install(with_files(release("4", "program 4"), {{added, "changes 4"}, {"extras.txt", "extras"}})), 1)
      << updater_message();
  EXPECT_EQ(content(added), "changes 4");
  EXPECT_EQ(content("extras.txt"), "extras");
  ASSERT_EQ(install(with_files(release("5", "program 5"), {{added, "changes 5"}})), 1) << updater_message();
  EXPECT_EQ(content(added), "changes 5");
  EXPECT_EQ(content(program), "program 5");
  players_files_kept("the releases that add a file");
  EXPECT_FALSE(there("update_old.txt"));
  EXPECT_FALSE(there("update_new"));
}

// Files written and read by the platform's calls, whose paths are UTF-8 on every system.
bool put(const std::string& path, const std::string& bytes) {
  std::error_code ignored;
  std::filesystem::path folder;
  if (platform_utf8_path(path.c_str(), &folder)) fs::create_directories(folder.parent_path(), ignored);
  return platform_write_file(path.c_str(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1;
}

std::string got(const std::string& path) {
  FILE* file = platform_open_file(path.c_str(), "rb");
  if (!file) return "(none)";
  std::string bytes;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, n);
  std::fclose(file);
  return bytes;
}

// What the install meets at each target is the system's answer at that
// moment, never a listing compared through a case table of ours: a player's
// file is refused by the name it has there, and named.
TEST_F(Install, ThePlayersFileIsFoundByTheSystemAndNamed) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> there;  // the program's and the player's, with the list
    std::vector<std::pair<std::string, std::string>> package;
    const char* refused;  // the message, "" when it installs
    const char* reason;   // the bar's cause
  };
  const std::string list = UPDATE_OWN_LIST;
  const std::vector<Case> cases = {
#ifndef _WIN32  // Two names that differ only in case: a system that tells them apart.
      {"a release that changes only the letter case of its own file",
       {{list, "README.md\nvostrelan\n" + list + "\n"}, {"README.md", "old readme"}, {"vostrelan", "old"},
        {"readme.md", "the player's"}},
       {{"readme.md", "new"}, {"vostrelan", "new"}, {list, "readme.md\nvostrelan\n" + list + "\n"}},
       "the package would replace your file readme.md", "your file readme.md"},
#endif
      {"a player's file where a package folder goes",
       {{list, "vostrelan\n" + list + "\n"}, {"vostrelan", "old"}, {"docs", "the player's"}},
       {{"vostrelan", "new"}, {"docs/readme.txt", "new"}, {list, "vostrelan\ndocs/readme.txt\n" + list + "\n"}},
       "your file docs stands where the package puts a folder", "your file docs"},
      {"a player's folder where a package file goes",
       {{list, "vostrelan\n" + list + "\n"}, {"vostrelan", "old"}, {"extras/mine.txt", "the player's"}},
       {{"vostrelan", "new"}, {"extras", "new"}, {list, "vostrelan\nextras\n" + list + "\n"}},
       "the package would replace your folder extras", "your folder extras"},
      {"a player's file where a replaced file's copy goes",
       {{list, "vostrelan\n" + list + "\n"}, {"vostrelan", "old"}, {"vostrelan.old", "the player's"}},
       {{"vostrelan", "new"}, {list, "vostrelan\n" + list + "\n"}},
       "the package would replace your file vostrelan.old", "your file vostrelan.old"},
      {"a list of the program's files that cannot be read",
       {{list + "/in", "a folder in the list's place"}, {"vostrelan", "old"}},
       {{"vostrelan", "new"}, {list, "vostrelan\n" + list + "\n"}},
       "the program's list of its files vostrelan-files.txt cannot be read or is damaged",
       "damaged vostrelan-files.txt"},
      {"a name too long for the bar keeps its end there",
       {{list, "vostrelan\n" + list + "\n"}, {"vostrelan", "old"},
        {"a-folder-with-a-long-name/notes-of-mine.txt", "the player's"}},
       {{"vostrelan", "new"}, {"a-folder-with-a-long-name/notes-of-mine.txt", "new"},
        {list, "vostrelan\na-folder-with-a-long-name/notes-of-mine.txt\n" + list + "\n"}},
       "the package would replace your file a-folder-with-a-long-name/notes-of-mine.txt",
       "your file ...e/notes-of-mine.txt"},
  };
  for (const Case& c : cases) {
    fs::remove_all(base);
    fs::create_directories(base);
    for (const auto& [name, bytes] : c.there) ASSERT_TRUE(put(at(name), bytes)) << c.what;
    const std::vector<std::string> tree = folder_tree(base);
    updater.status.store(UPDATER_IDLE);
    updater_free_staged();
    stage(c.package, 0);
    EXPECT_EQ(updater_install(), c.refused[0] ? 0 : 1) << c.what;
    EXPECT_EQ(updater_message(), shown_name(c.refused)) << c.what;
    EXPECT_EQ(updater.reason, upper_shown(c.reason)) << c.what;
    for (const auto& [name, bytes] : c.there) EXPECT_EQ(got(at(name)), bytes) << c.what << ": " << name;
    EXPECT_EQ(folder_tree(base), tree) << c.what;
  }
}

// Letters whose cases our table does not pair (and no table of ours is the
// file system's): the system alone says whether the package's name reaches
// the player's file. Where it does (Windows; Wine takes U+0180 for U+0243),
// the package is refused naming the player's file; where it does not, the
// package's file is a file of its own beside it. Either way the player's file is kept.
TEST_F(Install, ACasePairOnlyTheSystemKnowsNeverReplacesThePlayersFile) {
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"\u0243.txt", "\u0180.txt"},  // Latin Extended-B
      {"\u0189.txt", "\u0256.txt"},  // IPA
      {"\u1F08.txt", "\u1F00.txt"},  // Greek Extended
      {"\u10A0.txt", "\u2D00.txt"},  // Georgian
      {"\u2C00.txt", "\u2C30.txt"},  // Glagolitic
      {"\u2C80.txt", "\u2C81.txt"},  // Coptic
  };
  for (const auto& [players, packaged] : pairs) {
    fs::remove_all(base);
    fs::create_directories(base);
    const std::string list = std::string("vostrelan\n") + packaged + "\n" + UPDATE_OWN_LIST + "\n";
    ASSERT_TRUE(put(at(UPDATE_OWN_LIST), std::string("vostrelan\n") + UPDATE_OWN_LIST + "\n"));
    ASSERT_TRUE(put(at("vostrelan"), "old"));
    ASSERT_TRUE(put(at(players), "the player's"));
    const int same = platform_entry_exists(at(packaged).c_str());
#ifdef _WIN32
    if (players == "\u0243.txt") {
      EXPECT_TRUE(same) << "the system takes " << packaged << " for " << players;
    }
#else
    EXPECT_FALSE(same) << packaged;
#endif
    updater.status.store(UPDATER_IDLE);
    updater.installed = 0;
    updater_free_staged();
    updater.message[0] = 0;
    stage({{"vostrelan", "new"}, {packaged, "new"}, {UPDATE_OWN_LIST, list}}, 0);
    EXPECT_EQ(updater_install(), same ? 0 : 1) << packaged;
    if (same) {
      EXPECT_EQ(updater_message(), "the package would replace your file " + shown_name(players)) << packaged;
      EXPECT_EQ(got(at("vostrelan")), "old");
    } else {
      EXPECT_EQ(got(at(packaged)), "new");
    }
    EXPECT_EQ(got(at(players)), "the player's") << packaged;
    updater_cleanup_old(base.c_str());
    EXPECT_EQ(got(at(players)), "the player's") << packaged;
  }
}

#ifndef _WIN32
// A folder the program's user can enter but not list (mode 0300): what stands
// in it under which name cannot be known, and a file that is found there by
// its exact name is the player's unless the list names it. Root lists every
// folder, so as root the install runs in a child that has dropped to an
// unprivileged user, the folder's owner.
TEST_F(Install, AFolderThatCannotBeListedRefusesThePackageAndNamesWhatIsUnknown) {
  struct Case {
    const char* what;
    const char* packaged;  // below docs/
    const char* message;
  };
  const Case cases[] = {
      {"a player's file in it", "notes.txt", "the package would replace your file docs/notes.txt"},
      {"a new file in it", "new.txt",
       "the folder docs cannot be read: what the package would replace is not known"},
  };
  for (const Case& c : cases) {
    fs::remove_all(base);
    fs::create_directories(base);
    const std::string packaged = std::string("docs/") + c.packaged;
    ASSERT_TRUE(write_whole_file(at(UPDATE_OWN_LIST), std::string("vostrelan\n") + UPDATE_OWN_LIST + "\n"));
    ASSERT_TRUE(write_whole_file(at("vostrelan"), "old"));
    ASSERT_TRUE(write_whole_file(at("docs/notes.txt"), "the player's"));
    updater.status.store(UPDATER_IDLE);
    updater_free_staged();
    stage({{"vostrelan", "new"},
           {packaged, "new"},
           {UPDATE_OWN_LIST, "vostrelan\n" + packaged + "\n" + UPDATE_OWN_LIST + "\n"}},
          0);
    int result = -1;
    std::string message;
    if (geteuid() != 0) {
      ASSERT_EQ(chmod(at("docs").c_str(), 0300), 0);
      result = updater_install();
      message = updater_message();
    } else {
      // The program's folder and all in it belong to the unprivileged user, as a player's own folder does.
      const uid_t player = 65534;
      for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        ASSERT_EQ(lchown(entry.path().c_str(), player, player), 0) << entry.path();
      ASSERT_EQ(chown(folder.path().c_str(), player, player), 0);
      ASSERT_EQ(chmod(at("docs").c_str(), 0300), 0);
      int report[2];
      ASSERT_EQ(pipe(report), 0);
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(report[0]);
        if (setgid(player) != 0 || setuid(player) != 0) _exit(90);
        int installed = updater_install();
        const char* said = updater_message();
        ssize_t ignored = write(report[1], said, std::strlen(said));
        (void)ignored;
        _exit(installed);
      }
      close(report[1]);
      char buffer[512];
      ssize_t n;
      while ((n = read(report[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<size_t>(n));
      close(report[0]);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      result = WEXITSTATUS(status);
      ASSERT_NE(result, 90) << "the child could not drop its rights";
    }
    chmod(at("docs").c_str(), 0755);
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(message, c.message) << c.what;
    EXPECT_EQ(read_whole_file(at("docs/notes.txt")), "the player's") << c.what;
    EXPECT_EQ(read_whole_file(at("vostrelan")), "old") << c.what;
    EXPECT_FALSE(there("docs/notes.txt.old")) << c.what;
    updater_free_staged();
  }
}
#endif

TEST_F(Install, AFailedSwapIsRolledBack) {
  struct Case {
    const char* what;
    void (*spoil)(const std::string& base);
    void (*hook)(int step);  // during the install
    const char* message;
  };
  static std::string spoilt;
  const Case cases[] = {
      {"a staged file is gone", [](const std::string& b) { fs::remove(b + "update_new/c.txt"); }, nullptr,
       "the new files could not be put in place: No such file or directory"},
      // Made after the check, when the journal is on the disk (step 3): the move aside never replaces it.
      {"the backup's name taken meanwhile", [](const std::string& b) { spoilt = b + "c.txt.old"; },
       [](int step) {
         if (step == 3) write_whole_file(spoilt, "the player's");
       },
       "the new files could not be put in place: File exists"},
      // There before the install and not an earlier update's copy: the player's, refused before anything moves.
      {"the backup's name taken", [](const std::string& b) { write_whole_file(b + "c.txt.old/in", "x"); }, nullptr,
       "the package would replace your file c.txt.old"},
  };
  for (const Case& c : cases) {
    fs::remove_all(base);
    fs::create_directories(base);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_whole_file(at(name), std::string("old ") + name);
    write_whole_file(at(UPDATE_OWN_LIST), "a.txt\nb.txt\nc.txt\n");
    updater.status.store(UPDATER_IDLE);
    updater_free_staged();
    stage({{"a.txt", "new a"}, {"sub/new.txt", "new"}, {"b.txt", "new b"}, {"c.txt", "new c"}}, 0);
    c.spoil(base);
    updater_step_hook = c.hook;
    EXPECT_EQ(updater_install(), 0) << c.what;
    updater_step_hook = nullptr;
    EXPECT_EQ(updater_status(), UPDATER_FAILED) << c.what;
    EXPECT_STREQ(updater_message(), c.message) << c.what;
    EXPECT_FALSE(there("update_journal.txt")) << c.what;
    EXPECT_EQ(updater.installed, 0);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(content(name), std::string("old ") + name) << c.what;
    EXPECT_FALSE(there("a.txt.old")) << c.what;
    EXPECT_FALSE(there("b.txt.old")) << c.what;
    EXPECT_FALSE(fs::exists(at("sub"))) << c.what << ": the folder the install made";
    if (c.hook) {
      EXPECT_EQ(content("c.txt.old"), "the player's");
    }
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
#ifndef _WIN32
    // A mode no file of the package has: a file put in place through the link would take it.
    fs::permissions(elsewhere + "/readme.txt", fs::perms(0751));
#endif
    const std::vector<std::string> outside = folder_tree(elsewhere);
    write_whole_file(at("a.txt"), "old a");
    write_whole_file(at(UPDATE_OWN_LIST), std::string("a.txt\n") + c.name + "\n");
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
#ifndef _WIN32
      EXPECT_NE(fs::status(at(c.name)).permissions() & fs::perms::all, fs::perms(0751)) << c.what;
      EXPECT_EQ(fs::status(elsewhere + "/readme.txt").permissions() & fs::perms::all, fs::perms(0751)) << c.what;
#endif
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
  write_whole_file(at(UPDATE_OWN_LIST), "a.txt\n");
  fs::create_directories(at("update_old.txt"));
  stage({{"a.txt", "new"}}, 0);
  EXPECT_EQ(updater_install(), 0);
  EXPECT_EQ(updater_status(), UPDATER_FAILED);
  // The system's own words follow (a folder there is no folder that cannot be written).
  EXPECT_EQ(std::string(updater_message()).rfind("update_old.txt cannot be written: ", 0), 0u) << updater_message();
  EXPECT_STREQ(updater.reason, "update_old.txt not written");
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

}  // namespace tests::updater_install_test
