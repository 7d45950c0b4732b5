#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "platform/platform.h"
#include "support/temp_folder.h"

namespace {

void write_text(const std::string& path, const char* text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(text, f);
  std::fclose(f);
}

std::string read_text(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "<none>";
  char buf[256];
  size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  return std::string(buf, n);
}

void collect(const char* name, void* user) { static_cast<std::set<std::string>*>(user)->insert(name); }

}  // namespace

TEST(Platform, ProgramPathIsThisTestAndFolderEndsInSeparator) {
  char path[1024], folder[1024];
  ASSERT_EQ(platform_program_path(path, sizeof path), 1);
  EXPECT_NE(std::strstr(path, "platform_test"), nullptr);
  ASSERT_EQ(platform_program_folder(folder, sizeof folder), 1);
  size_t n = std::strlen(folder);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(folder[n - 1], '/');
  EXPECT_EQ(std::strncmp(path, folder, n), 0);
  EXPECT_EQ(std::strchr(path + n, '/'), nullptr);
  // A buffer too small gives 0 and an empty text, never a cut path.
  char tiny[4] = "xyz";
  EXPECT_EQ(platform_program_path(tiny, sizeof tiny), 0);
  EXPECT_EQ(tiny[0], 0);
}

TEST(Platform, FoldersAreMadeOnceAndRemovedWhenEmpty) {
  TempFolder t;
  std::string sub = t.file("states");
  EXPECT_EQ(platform_make_folder(sub.c_str()), 1);
  EXPECT_EQ(platform_make_folder(sub.c_str()), 1);  // already there
  write_text(t.file("plain"), "x");
  EXPECT_EQ(platform_make_folder(t.file("plain").c_str()), 0);  // a file is in the way
  EXPECT_EQ(platform_make_folder(t.file("no/such/parent").c_str()), 0);
  write_text(sub + "/a", "x");
  EXPECT_EQ(platform_remove_folder(sub.c_str()), 0);  // not empty
  EXPECT_EQ(platform_delete_file((sub + "/a").c_str()), 1);
  EXPECT_EQ(platform_remove_folder(sub.c_str()), 1);
  EXPECT_EQ(platform_remove_folder(sub.c_str()), 0);
}

TEST(Platform, ReplaceRenamesOverAnExistingFile) {
  TempFolder t;
  write_text(t.file("new"), "new contents");
  write_text(t.file("old"), "old");
  ASSERT_EQ(platform_replace_file(t.file("new").c_str(), t.file("old").c_str()), 1);
  EXPECT_EQ(read_text(t.file("old")), "new contents");
  EXPECT_EQ(platform_file_exists(t.file("new").c_str()), 0);
  EXPECT_EQ(platform_replace_file(t.file("missing").c_str(), t.file("old").c_str()), 0);
  EXPECT_EQ(read_text(t.file("old")), "new contents");
}

TEST(Platform, DeleteAndExists) {
  TempFolder t;
  write_text(t.file("f"), "x");
  EXPECT_EQ(platform_file_exists(t.file("f").c_str()), 1);
  EXPECT_EQ(platform_file_exists(t.path), 0);  // a folder is not a file
  EXPECT_EQ(platform_delete_file(t.file("f").c_str()), 1);
  EXPECT_EQ(platform_file_exists(t.file("f").c_str()), 0);
  EXPECT_EQ(platform_delete_file(t.file("f").c_str()), 0);
}

TEST(Platform, ListMatchesFilesByPattern) {
  TempFolder t;
  for (const char* name : {"a.inp", "b.inp", "b.inp.state", "c.INP", ".hidden.inp", "x.state"})
    write_text(t.file(name), "x");
  ASSERT_EQ(platform_make_folder(t.file("dir.inp").c_str()), 1);  // folders are not listed
  struct Case {
    const char* pattern;
    std::set<std::string> names;
  } cases[] = {
      {"*.inp", {"a.inp", "b.inp"}},
      {"?.state", {"x.state"}},
      {"*.state", {"b.inp.state", "x.state"}},
      {"*.avi", {}},
  };
  for (const Case& c : cases) {
    std::set<std::string> got;
    EXPECT_EQ(platform_list_files(t.path, c.pattern, collect, &got), static_cast<int>(c.names.size())) << c.pattern;
    EXPECT_EQ(got, c.names) << c.pattern;
  }
  EXPECT_EQ(platform_list_files(t.file("nope").c_str(), "*", collect, nullptr), -1);
}

TEST(Platform, CutAndMarkedInUse) {
  TempFolder t;
  std::string path = t.file("f.bin");
  write_text(path, "0123456789");
  FILE* f = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(platform_file_in_use(path.c_str()), 0);
  ASSERT_EQ(platform_mark_in_use(f), 1);
  EXPECT_EQ(platform_file_in_use(path.c_str()), 1) << "another open file sees the mark";
  ASSERT_EQ(platform_truncate_file(f, 4), 1);
  std::fclose(f);
  EXPECT_EQ(platform_file_in_use(path.c_str()), 0) << "the mark ends with the file";
  EXPECT_EQ(read_text(path), "0123");
  EXPECT_EQ(platform_file_in_use(t.file("none").c_str()), 0);
}
