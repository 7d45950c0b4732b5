// The whole program in folders whose names Windows' narrow calls get wrong:
// letters outside ASCII (read there by the code page, not as UTF-8) and paths
// past MAX_PATH. Every name is handed to the program and read back as UTF-8.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/drop_fixture.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_folder.h"

namespace tests::folder_names_program_test {

namespace {

std::string read_file(const std::string& path) {
  FILE* f = platform_open_file(path.c_str(), "rb");
  if (!f) return "<none>";
  std::string bytes;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

// The path with the system's own separators, as the program keeps a folder.
std::string native(std::string path) {
  platform_use_separator(path.data());
  return path;
}

class FolderNamesProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TOOL("zip");
    dir = temp_folder_make("vf_folder_names");
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(drop_fixture_make(dir, host_tool("make-fixture-romset").c_str()), 1);
  }
  void TearDown() override {
    if (!dir.empty()) {
      EXPECT_TRUE(temp_folder_remove(dir));
    }
  }

  // Runs program in folder with the settings file ini; err gets its stderr.
  int run(const std::string& program, const std::string& folder, const std::string& ini,
          std::vector<std::string> args) {
    args.insert(args.begin(), {program, "--settings", ini, "--hidden"});
    const int code =
        spawn_wait(args, folder.c_str(), (dir + "/out.txt").c_str(), (dir + "/err.txt").c_str(), nullptr, true);
    err = program_output(dir + "/err.txt");
    return code;
  }

  std::string dir, err;
};

// The drop, the set found at the next start, a state saved and loaded, a
// replay's recording and an AVI, all in a folder named with a space, an
// accent, a sharp s and a CJK letter.
TEST_F(FolderNamesProgram, EverythingWorksInAFolderNamedOutsideAscii) {
  const std::string base = dir + "/Mes Jeux \xC3\xA9 \xC3\x9F \xE6\x97\xA5";
  for (const std::string& folder : {base, base + "/set", base + "/work"})
    ASSERT_EQ(platform_make_folder(folder.c_str()), 1) << folder;
  for (const char* zip : {"/vostrelap.zip", "/tzv.zip"}) {
    const std::string bytes = read_file(dir + "/set" + zip);
    ASSERT_EQ(platform_write_file((base + "/set" + zip).c_str(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                  bytes.size()),
              1);
  }
  const std::string program = copy_built_program("vostrelan", base + "/bin");
  ASSERT_NE(program, "");
  const std::string ini = base + "/vostrelan.ini", work = base + "/work";

  // A dropped folder becomes the setting, and the next start finds the set through it.
  EXPECT_EQ(run(program, work, ini, {"--frames", "1", "--drop", base + "/set"}), 0) << err;
  const std::string settings = read_file(ini);
  EXPECT_NE(settings.find("\nrom = " + native(base + "/set") + "\n"), std::string::npos) << settings;
  EXPECT_EQ(run(program, work, ini, {"--frames", "1"}), 0) << err;

  // Dropped zips are copied beside the program, where the next start finds them.
  ASSERT_EQ(platform_delete_file(ini.c_str()), 1);
  EXPECT_EQ(run(program, work, ini, {"--frames", "1", "--drop", base + "/set/vostrelap.zip," + base + "/set/tzv.zip"}),
            0);
  EXPECT_EQ(err.find("not copied"), std::string::npos) << err;
  for (const char* zip : {"/vostrelap.zip", "/tzv.zip"})
    EXPECT_TRUE(read_file(base + "/bin/rom" + zip) == read_file(base + "/set" + zip)) << zip;

  const std::string state = base + "/\xC3\xA9tat 1.state", avi = base + "/film \xE6\x97\xA5.avi";
  EXPECT_EQ(run(program, work, ini, {"--frames", "3", "--save-state", "2", state}), 0) << err;
  EXPECT_EQ(platform_file_exists(state.c_str()), 1);
  // A start from a state begins a replay's recording in the settings folder.
  EXPECT_EQ(run(program, work, ini, {"--frames", "6", "--load-state", state, "--record", avi}), 0);
  EXPECT_NE(err.find("vostrelan: STATE LOADED\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("NOT RECORDED"), std::string::npos) << err;
  EXPECT_EQ(platform_list_files((base + "/replays").c_str(), "*", [](const char*, void*) {}, nullptr), 0);
  const std::string film = read_file(avi);
  EXPECT_EQ(film.substr(0, 4), "RIFF");
  EXPECT_EQ(film.substr(8, 4), "AVI ");
}

// Past Windows' MAX_PATH (260 characters) the program's files are still made
// and read: the settings, a state saved and loaded, a recording, a set dropped.
TEST_F(FolderNamesProgram, FilesAreKeptInAFolderPastThreeHundredCharacters) {
  std::string deep = dir;
  for (char letter : {'a', 'b', 'c'}) {
    deep += "/" + std::string(100, letter);
    ASSERT_EQ(platform_make_folder(deep.c_str()), 1) << deep.size();
  }
  ASSERT_GT(deep.size(), 300u);
  const std::string ini = deep + "/vostrelan.ini", state = deep + "/x.state", avi = deep + "/x.avi";
  const std::string program = built_program("vostrelan");
  EXPECT_EQ(run(program, dir, ini, {"--frames", "3", "--save-state", "2", state, dir + "/set"}), 0) << err;
  EXPECT_EQ(platform_file_exists(ini.c_str()), 1);
  EXPECT_EQ(platform_file_exists(state.c_str()), 1);
  EXPECT_EQ(run(program, dir, ini, {"--frames", "6", "--load-state", state, "--record", avi, dir + "/set"}), 0);
  EXPECT_NE(err.find("vostrelan: STATE LOADED\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("NOT RECORDED"), std::string::npos) << err;
  EXPECT_EQ(read_file(avi).substr(0, 4), "RIFF");
  // A set dropped from there is read as a folder and remembered.
  ASSERT_EQ(platform_make_folder((deep + "/set").c_str()), 1);
  for (const char* zip : {"/vostrelap.zip", "/tzv.zip"}) {
    const std::string bytes = read_file(dir + "/set" + zip);
    ASSERT_EQ(platform_write_file((deep + "/set" + zip).c_str(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                  bytes.size()),
              1);
  }
  ASSERT_EQ(platform_delete_file(ini.c_str()), 1);
  EXPECT_EQ(run(program, dir, ini, {"--frames", "1", "--drop", deep + "/set"}), 0) << err;
  EXPECT_NE(read_file(ini).find("\nrom = " + native(deep + "/set") + "\n"), std::string::npos) << read_file(ini);
  // Removed through the platform's calls, which reach it on every system.
  for (std::string folder : {deep + "/set", deep + "/replays", deep}) {
    std::vector<std::string> files;
    platform_list_files(folder.c_str(), "*", [](const char* name, void* user) {
      static_cast<std::vector<std::string>*>(user)->push_back(name);
    }, &files);
    for (const std::string& file : files) EXPECT_EQ(platform_delete_file((folder + "/" + file).c_str()), 1) << file;
  }
  platform_remove_folder((deep + "/replays").c_str());
  EXPECT_EQ(platform_remove_folder((deep + "/set").c_str()), 1);
  for (std::string folder = deep; folder.size() > dir.size(); folder.resize(folder.rfind('/')))
    EXPECT_EQ(platform_remove_folder(folder.c_str()), 1) << folder.size();
}

}  // namespace

}  // namespace tests::folder_names_program_test
