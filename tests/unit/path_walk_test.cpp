// Every path the program splits or walks up, however it is written: a root, a
// share, a drive alone, separators doubled, mixed or at the end, a name longer
// than any buffer, and strings of separators, colons, dots and letters at
// random. Each split ends, stays inside its buffer and gives a part of the path.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "board/romset.h"
#include "features/avi_recorder.h"
#include "platform/path_parts.h"
#include "services/message.h"
#include "services/settings.h"
#include "tests/support/temp_folder.h"

namespace tests::path_walk_test {

namespace {

struct Split {
  const char* path;
  PlatformPathRules rules;
  size_t root;
  const char* folder;
};

const Split SPLITS[] = {
    // On POSIX a backslash and a colon are letters of a name.
    {"\\", PLATFORM_PATH_POSIX, 0, ""},
    {"\\\\", PLATFORM_PATH_POSIX, 0, ""},
    {"\\\\server\\share\\x", PLATFORM_PATH_POSIX, 0, ""},
    {"C:", PLATFORM_PATH_POSIX, 0, ""},
    {"C:\\", PLATFORM_PATH_POSIX, 0, ""},
    {"\\\\?\\C:\\x", PLATFORM_PATH_POSIX, 0, ""},
    {"\\a\\b/c.avi", PLATFORM_PATH_POSIX, 0, "\\a\\b"},
    {"a\\", PLATFORM_PATH_POSIX, 0, ""},
    {"/", PLATFORM_PATH_POSIX, 1, "/"},
    {"//", PLATFORM_PATH_POSIX, 2, "//"},
    {"//a/b", PLATFORM_PATH_POSIX, 2, "//a"},
    {"/a", PLATFORM_PATH_POSIX, 1, "/"},
    {".", PLATFORM_PATH_POSIX, 0, ""},
    {"..", PLATFORM_PATH_POSIX, 0, ""},
    {"../x", PLATFORM_PATH_POSIX, 0, ".."},
    {"a/b/", PLATFORM_PATH_POSIX, 0, "a/b"},
    {"a//b", PLATFORM_PATH_POSIX, 0, "a"},
    {"a/b//", PLATFORM_PATH_POSIX, 0, "a/b"},
    {"", PLATFORM_PATH_POSIX, 0, ""},
    // On Windows both separate, and a drive, a share and the long forms are roots.
    {"\\", PLATFORM_PATH_WINDOWS, 1, "\\"},
    {"\\\\", PLATFORM_PATH_WINDOWS, 2, "\\\\"},
    {"//", PLATFORM_PATH_WINDOWS, 2, "//"},
    {"/", PLATFORM_PATH_WINDOWS, 1, "/"},
    {"\\\\server", PLATFORM_PATH_WINDOWS, 8, "\\\\server"},
    {"\\\\server\\share", PLATFORM_PATH_WINDOWS, 14, "\\\\server\\share"},
    {"\\\\server\\share\\x", PLATFORM_PATH_WINDOWS, 15, "\\\\server\\share\\"},
    {"//server/share/a/x", PLATFORM_PATH_WINDOWS, 15, "//server/share/a"},
    {"C:", PLATFORM_PATH_WINDOWS, 2, "C:"},
    {"C:\\", PLATFORM_PATH_WINDOWS, 3, "C:\\"},
    {"c:x.avi", PLATFORM_PATH_WINDOWS, 2, "c:"},
    {"C:\\x.avi", PLATFORM_PATH_WINDOWS, 3, "C:\\"},
    {"C:/a\\\\b", PLATFORM_PATH_WINDOWS, 3, "C:/a"},
    {"\\\\?\\C:\\x", PLATFORM_PATH_WINDOWS, 7, "\\\\?\\C:\\"},
    {"\\\\?\\C:", PLATFORM_PATH_WINDOWS, 6, "\\\\?\\C:"},
    {"\\\\?\\", PLATFORM_PATH_WINDOWS, 4, "\\\\?\\"},
    {"\\\\?\\UNC\\srv\\sh\\x", PLATFORM_PATH_WINDOWS, 15, "\\\\?\\UNC\\srv\\sh\\"},
    {"\\\\?\\unc", PLATFORM_PATH_WINDOWS, 7, "\\\\?\\unc"},
    {"\\\\?\\UNCLE\\x", PLATFORM_PATH_WINDOWS, 10, "\\\\?\\UNCLE\\"},
    {"\\\\.\\pipe\\x", PLATFORM_PATH_WINDOWS, 9, "\\\\.\\pipe\\"},
    {"\\a\\b/c.avi", PLATFORM_PATH_WINDOWS, 1, "\\a\\b"},
    {"\xC3\xA9:\\x", PLATFORM_PATH_WINDOWS, 0, "\xC3\xA9:"},  // not a drive
    {".", PLATFORM_PATH_WINDOWS, 0, ""},
    {"..", PLATFORM_PATH_WINDOWS, 0, ""},
    {"a\\", PLATFORM_PATH_WINDOWS, 0, "a"},
    {"a/b\\", PLATFORM_PATH_WINDOWS, 0, "a/b"},
    {"a\\.\\..\\", PLATFORM_PATH_WINDOWS, 0, "a\\.\\.."},
    {"", PLATFORM_PATH_WINDOWS, 0, ""},
};

const char* rules_name(PlatformPathRules rules) { return rules == PLATFORM_PATH_WINDOWS ? "Windows" : "POSIX"; }

// What must hold of every split of path's first length bytes, and the folder's length.
size_t checked_folder(const std::string& path, size_t length, PlatformPathRules rules) {
  const size_t root = platform_root_length(path.data(), length, rules);
  const size_t folder = platform_folder_length(path.data(), length, rules);
  EXPECT_LE(root, length) << path;
  EXPECT_GE(folder, root) << path;
  EXPECT_LE(folder, length) << path;
  // Nothing is above a root, and every other path has a shorter folder.
  EXPECT_EQ(folder == length, length == root) << rules_name(rules) << " " << path.substr(0, length);
  // The folder keeps the root it lies under, and its text ends in a name unless it is that root.
  EXPECT_EQ(platform_root_length(path.data(), folder, rules), root) << path.substr(0, length);
  if (folder > root) {
    EXPECT_FALSE(platform_is_separator(path[folder - 1], rules)) << path.substr(0, length);
  }
  if (folder < length && folder > root) {
    EXPECT_TRUE(platform_is_separator(path[folder], rules)) << path;
  }
  return folder;
}

// The folders message_write_cause asks about, as a stand-in answers that none is there.
std::vector<std::string> asked;
PlatformWriteAnswer none_there(const char* folder) {
  asked.emplace_back(folder);
  // A walk that never ends is cut here, and the test says so.
  return asked.size() > 100000 ? PLATFORM_WRITE_FAILED : PLATFORM_NO_FOLDER;
}

struct StandIn {
  StandIn() {
    asked.clear();
    message_ask_folder = none_there;
  }
  ~StandIn() { message_ask_folder = platform_folder_writable; }
};

// The walk of message_write_cause up path: each folder shorter than the last
// and a beginning of path, at most one more than the path has bytes.
std::vector<std::string> checked_walk(const std::string& path) {
  StandIn stand_in;
  char detail[300];
  std::memset(detail, 'x', sizeof detail);
  message_write_cause(path.c_str(), ENOENT, detail, 200);
  EXPECT_LT(std::strlen(detail), 200u);
  EXPECT_EQ(detail[299], 'x') << "written past its size";
  EXPECT_LE(asked.size(), path.size() + 1) << path;
  for (size_t k = 0; k < asked.size(); k++) {
    EXPECT_EQ(path.compare(0, asked[k].size(), asked[k]), 0) << asked[k] << " is no folder of " << path;
    if (k > 0 && asked[k].size() >= asked[k - 1].size()) {
      ADD_FAILURE() << path << ": " << asked[k] << " asked after " << asked[k - 1];
      break;
    }
  }
  return asked;
}

}  // namespace

TEST(PathParts, RootsAndFoldersOfEveryShape) {
  for (const Split& s : SPLITS) {
    const std::string path = s.path;
    EXPECT_EQ(platform_root_length(s.path, path.size(), s.rules), s.root) << rules_name(s.rules) << " " << path;
    const size_t folder = checked_folder(path, path.size(), s.rules);
    EXPECT_EQ(path.substr(0, folder), s.folder) << rules_name(s.rules) << " " << path;
  }
}

// The walk up a path asks each folder once, from the nearest, and ends at the
// root or the working folder ("" is asked as the working folder).
TEST(PathParts, TheWalkOfAFailedWriteEndsAtTheTop) {
  struct Walk {
    const char* path;
    std::vector<std::string> folders;
  } walks[] = {
#ifdef _WIN32
      {"\\a\\b/c.avi", {"\\a\\b", "\\a", "\\"}},
      {"\\x.avi", {"\\"}},
      {"\\\\server\\share\\a\\x.avi", {"\\\\server\\share\\a", "\\\\server\\share\\"}},
      {"C:x.avi", {"C:"}},
      {"\\\\?\\C:\\a\\x.avi", {"\\\\?\\C:\\a", "\\\\?\\C:\\"}},
#else
      {"\\a\\b/c.avi", {"\\a\\b", ""}},
      {"\\x.avi", {""}},
      {"//a//b/", {"//a//b", "//a", "//"}},
      {"C:\\x.avi", {""}},
#endif
      {"a/b/c.avi", {"a/b", "a", ""}},
      {"/x.avi", {"/"}},
      {"x.avi", {""}},
      {"", {""}},
  };
  for (const Walk& w : walks) EXPECT_EQ(checked_walk(w.path), w.folders) << w.path;
}

// Names longer than every buffer on the way: a folder too long to ask about is
// not asked, and the message still says why from the system's answer.
TEST(PathParts, NamesLongerThanTheBuffers) {
  for (size_t n : {1400u, 1500u, 4199u, 4200u, 4300u, 9000u}) {
    const std::string name(n, 'a');
    for (const std::string& path : {name, name + "/x.avi", "d/" + name + "/x.avi", "/" + name + "/", name + "\\"}) {
      checked_folder(path, path.size(), PLATFORM_PATH_POSIX);
      checked_folder(path, path.size(), PLATFORM_PATH_WINDOWS);
      std::vector<std::string> folders = checked_walk(path);
      for (const std::string& folder : folders) EXPECT_LT(folder.size(), 4200u);
      StandIn stand_in;
      char detail[100];
      EXPECT_STREQ(message_write_cause(path.c_str(), ENAMETOOLONG, detail, sizeof detail), "NAME TOO LONG");
      EXPECT_EQ(std::strlen(detail), sizeof detail - 1);
    }
  }
}

// A zip named alone is looked for beside its folder's other zip: the folder it
// truly lies in, however the path to it is written.
TEST(PathParts, TheFolderOfAZipIsTheOneItLiesIn) {
  TempFolder temp;
  const std::string folder = temp.path;
  struct Case {
    std::string name;  // made in the folder
    std::string path;  // the zip as named
  } cases[] = {
      {"x.zip", folder + "/x.zip"},
      {"x.zip", folder + "//x.zip"},
#ifdef _WIN32
      {"x.zip", folder + "\\x.zip"},
      {"x.zip", folder + "/\\x.zip"},
#else
      {"a\\b.zip", folder + "/a\\b.zip"},  // a backslash is a letter of the name
      {"\\", folder + "/\\"},
#endif
  };
  for (const Case& c : cases) {
    std::ofstream(temp.file(c.name)) << "zip";
    char out[1024];
    ASSERT_EQ(romset_folder_of_file(c.path.c_str(), out, sizeof out), 1) << c.path;
    EXPECT_EQ(std::string(out), folder) << c.path;
    // One byte too few for the folder: refused, not cut.
    EXPECT_EQ(romset_folder_of_file(c.path.c_str(), out, folder.size()), 0) << c.path;
  }
}

// Many thousands of strings of "/", "\", ":", ".", "a" and "é": every split
// holds its rules, every walk ends within the path's length, and the other
// splitters of the program stay within their buffers.
TEST(PathParts, RandomPathsSplitAndWalkWithinBounds) {
  const char* const pieces[] = {"/", "\\", ":", ".", "a", "\xC3\xA9"};
  std::mt19937 pick(91);
  for (int round = 0; round < 20000; round++) {
    std::string path;
    const int count = static_cast<int>(pick() % 24);
    for (int k = 0; k < count; k++) path += pieces[pick() % 6];
    for (PlatformPathRules rules : {PLATFORM_PATH_POSIX, PLATFORM_PATH_WINDOWS}) {
      // Up the folders by the splits alone: each step shorter, until the root.
      size_t length = path.size(), steps = 0;
      for (;;) {
        size_t above = checked_folder(path, length, rules);
        if (above == length) break;
        length = above;
        ASSERT_LE(++steps, path.size()) << path;
      }
      EXPECT_EQ(length, platform_root_length(path.data(), path.size(), rules)) << path;
    }
    checked_walk(path);

    char out[48];
    std::memset(out, 'x', sizeof out);
    message_path(out, 32, path.c_str());
    EXPECT_EQ(out[40], 'x');
    std::tm when{};
    avi_recording_name(out, 32, path.c_str(), &when, 0);
    EXPECT_EQ(out[40], 'x');
    EXPECT_LT(std::strlen(out), 32u);
    if (romset_folder_of_file(path.c_str(), out, 32)) {
      EXPECT_LT(std::strlen(out), 32u);
    }
    EXPECT_EQ(out[40], 'x');
    std::snprintf(settings_path, sizeof settings_path, "%s", path.c_str());
    const int folder = settings_folder_length();
    EXPECT_TRUE(folder >= 0 && static_cast<size_t>(folder) <= path.size()) << path;
  }
}

}  // namespace tests::path_walk_test
