/*
 * Runs the platform layer's file, folder, path and clock calls against the real system and
 * compares their answers with what is then on the disk. Most tests work in a TempFolder of their
 * own, and their steps build on one another, so the order within a test matters. The small helpers
 * write and read through platform_open_file themselves, while permissions are set and read through
 * std::filesystem, as a second opinion on the platform's calls. Most calls answer 1 for done or
 * yes and 0 for failed or no; listing files gives a count, or -1 for a folder that is not there.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "platform/file_info.h"
#include "platform/platform.h"
#include "platform/update_files.h"
#include "platform/utf8_path.h"
#include "tests/support/temp_folder.h"

namespace tests::platform_test {

namespace {

// Replaces whatever path held, since "wb" empties the file first. A failed ASSERT leaves this
// helper only: the calling test runs on and fails again at its next check of the contents.
void write_text(const std::string& path, const char* text) {
  FILE* f = platform_open_file(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(text, f);
  std::fclose(f);
}

std::string read_text(const std::string& path) {
  FILE* f = platform_open_file(path.c_str(), "rb");
  if (!f) return "<none>";
  char buf[256];
  size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  return std::string(buf, n);
}

// "whole" written into path through its temporary file.
void write_through_temporary(const std::string& path) {
  // Receives the name of the temporary file, which the finishing call needs again to move it to
  // path.
  char temp[4200];
  FILE* part = platform_open_temporary(temp, sizeof temp, path.c_str());
  ASSERT_NE(part, nullptr);
  std::fputs("whole", part);
  // The finishing call takes over part, which is why nothing here closes it. The text is read
  // under path only after that, once the file has its final name.
  ASSERT_EQ(platform_finish_temporary(part, temp, path.c_str(), 1), 1);
  EXPECT_EQ(read_text(path), "whole");
}

// Called once for each listed file; user is the std::set<std::string> the caller passed to
// platform_list_files. The set copies the name and makes the order of the listing irrelevant.
void collect(const char* name, void* user) { static_cast<std::set<std::string>*>(user)->insert(name); }

// The standard library's own name of a UTF-8 path, whatever the system's code page.
std::filesystem::path std_path(const std::string& utf8) {
  // The char8_t string is what tells std::filesystem that the bytes are UTF-8. From a plain char
  // string, Windows would read them in the code page and name another file.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Judges by the owner's write permission alone. A status that cannot be read answers false, so a
// true answer also shows that the file is there.
bool read_only(const std::string& path) {
  std::error_code error;
  auto perms = std::filesystem::status(std_path(path), error).permissions();
  return !error && (perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
}

// Replaces all the permissions rather than adding or taking one: read for everybody when on, read
// and write for the owner alone when off. It reads the result back, so a file system that ignores
// the change fails here and not in a later check.
void set_read_only(const std::string& path, bool on) {
  using std::filesystem::perms;
  std::error_code error;
  std::filesystem::permissions(std_path(path), on ? perms::owner_read | perms::group_read | perms::others_read
                                                  : perms::owner_read | perms::owner_write, error);
  ASSERT_FALSE(error) << path;
  ASSERT_EQ(read_only(path), on) << path;
}

}  // namespace

// Checks that the program's path is its folder followed by a bare file name, and that the folder
// text already ends in the separator, so a name can be appended to it directly.
TEST(Platform, ProgramPathIsThisTestAndFolderEndsInSeparator) {
  char path[1024], folder[1024];
  ASSERT_EQ(platform_program_path(path, sizeof path), 1);
  // The program's name as it was started (argv[0]).
  std::string started = testing::internal::GetArgvs().at(0);
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
  // kept. "build/tests" has its last separator at 5 and leaves "tests".
  started = started.substr(started.find_last_of("/\\") + 1);
  // Looked for inside the path rather than compared with it, because the path has folders in front
  // and may end in ".exe" where the started name did not.
  EXPECT_NE(std::strstr(path, started.c_str()), nullptr) << path << " is not " << started;
  ASSERT_EQ(platform_program_folder(folder, sizeof folder), 1);
  size_t n = std::strlen(folder);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(folder[n - 1], PLATFORM_SEPARATOR);
  EXPECT_EQ(std::strncmp(path, folder, n), 0);
  // No separator may follow the folder's text, which shows that it is the folder the program lies
  // in and not one further up.
  EXPECT_EQ(std::strchr(path + n, PLATFORM_SEPARATOR), nullptr);
  // A buffer too small gives 0 and an empty text, never a cut path.
  char tiny[4] = "xyz";
  // The buffer starts as "xyz", so an empty text afterwards can only come from the call itself
  // having cleared it.
  EXPECT_EQ(platform_program_path(tiny, sizeof tiny), 0);
  EXPECT_EQ(tiny[0], 0);
}

// Making a folder that exists counts as success, but only one level is made and a file of that
// name is a failure. Removing takes an empty folder only: "a" must be deleted before "states" can
// go, and a second removal gives 0.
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

// The source's name is gone after the rename. With a source that does not exist the call gives 0,
// and the target must still hold its earlier contents.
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

// A pattern has to cover the whole name: "*.inp" takes "a.inp" and "b.inp" but not "b.inp.state",
// nor "c.INP" or ".hidden.inp".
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
    // The count is checked beside the set because a set folds duplicates: a name handed over twice
    // would show only in the count.
    EXPECT_EQ(platform_list_files(t.path, c.pattern, collect, &got), static_cast<int>(c.names.size())) << c.pattern;
    EXPECT_EQ(got, c.names) << c.pattern;
  }
  // A missing folder gives -1, which differs from the 0 of a folder where nothing matches. No file
  // is handed over, so collect never uses the null set.
  EXPECT_EQ(platform_list_files(t.file("nope").c_str(), "*", collect, nullptr), -1);
}

TEST(Platform, CutAndMarkedInUse) {
  TempFolder t;
  std::string path = t.file("f.bin");
  write_text(path, "0123456789");
  // "r+b" opens the existing file for writing and keeps its ten bytes; "wb" would empty it and
  // leave nothing for the cut to show.
  FILE* f = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(platform_file_in_use(path.c_str()), 0);
  // The mark belongs to the open file f. It is absent before this call, is seen by a separate
  // question about the path while f is open, and goes with fclose. The cut is made through f
  // itself while the mark is held, and leaves "0123" of "0123456789".
  ASSERT_EQ(platform_mark_in_use(f), 1);
  EXPECT_EQ(platform_file_in_use(path.c_str()), 1) << "another open file sees the mark";
  ASSERT_EQ(platform_truncate_file(f, 4), 1);
  std::fclose(f);
  EXPECT_EQ(platform_file_in_use(path.c_str()), 0) << "the mark ends with the file";
  EXPECT_EQ(read_text(path), "0123");
  EXPECT_EQ(platform_file_in_use(t.file("none").c_str()), 0);
}

TEST(Platform, NamesMatchByTheSameRulesOnEverySystem) {
  struct Case {
    const char* pattern;
    const char* name;
    int matches;
  } cases[] = {
      {"*.inp", "a.inp", 1},
      {"*.inp", "a.INP", 0},  // letter case counts, on Windows too
      {"*.inp", "a.inpx", 0},
      {"*.inp", ".a.inp", 0},  // a leading point is matched only by a point
      {".*", ".a.inp", 1},
      {"*", ".hidden", 0},
      {"*", "x", 1},
      {"?.state", "x.state", 1},
      {"?.state", "xy.state", 0},
      {"?.state", "\xC3\xB1.state", 1},  // one letter of two bytes
      {"??.state", "\xC3\xB1.state", 0},
      {"vostrelan-*.state.tmp", "vostrelan-3.state.tmp", 1},
      {"vostrelan-*.state.tmp", "vostrelan-3.state.tmp.x", 0},
      {"a*b*c", "aXbYbZc", 1},
      {"a*b*c", "aXbYcZ", 0},
      {"[ab].inp", "[ab].inp", 1},  // no bracket sets: a bracket is itself
      {"[ab].inp", "a.inp", 0},
  };
  // In "a*b*c" against "aXbYbZc" a star must be able to run past the first "b"; against "aXbYcZ"
  // the match fails because a letter is left after the final "c".
  for (const Case& c : cases)
    EXPECT_EQ(platform_name_matches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

// Spaces and letters outside ASCII in both the folder and the file, through every call.
TEST(Platform, NamesWithSpacesAndAccentsWorkInEveryCall) {
  TempFolder t;
  // The literal is split after \x9F because a hex escape takes every hex digit that follows:
  // joined, the "e" of "e folder" would become part of the number.
  std::string folder = t.file("Gr\xC3\xBC\xC3\x9F" "e folder");
  std::string file = folder + "/\xC3\xB1.txt";
  std::string other = folder + "/\xC3\xA9t\xC3\xA9 2.txt";
  ASSERT_EQ(platform_make_folder(folder.c_str()), 1);
  EXPECT_EQ(platform_is_real_folder(folder.c_str()), 1);
  const unsigned char bytes[] = {'h', 'e', 'l', 'l', 'o'};
  ASSERT_EQ(platform_write_file(file.c_str(), bytes, sizeof bytes), 1);
  EXPECT_EQ(read_text(file), "hello");
  EXPECT_EQ(platform_file_exists(file.c_str()), 1);
  EXPECT_EQ(platform_entry_exists(file.c_str()), 1);
  ASSERT_EQ(platform_write_new_file(other.c_str(), "new", 3), 1);
  std::set<std::string> got;
  // "?.txt" finds only the file whose name is one letter before the ending, although that letter
  // is two bytes; the other name is five letters long before it.
  EXPECT_EQ(platform_list_files(folder.c_str(), "?.txt", collect, &got), 1);
  EXPECT_EQ(got, std::set<std::string>{"\xC3\xB1.txt"});

  FILE* f = platform_open_file(file.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(platform_mark_in_use(f), 1);
  EXPECT_EQ(platform_file_in_use(file.c_str()), 1);
  // Cuts "hello" to "he" through the handle that holds the mark, then sends it to the disk before
  // closing. The contents are read back only after fclose.
  EXPECT_EQ(platform_truncate_file(f, 2), 1);
  EXPECT_EQ(platform_sync_file(f), 1);
  std::fclose(f);
  EXPECT_EQ(platform_file_in_use(file.c_str()), 0);
  EXPECT_EQ(read_text(file), "he");

  // With 1 the text is added at the end, so "he" becomes "hey"; with 0, below, the file starts
  // empty and holds just "z".
  FILE* text = platform_open_text_no_link(file.c_str(), 1);
  ASSERT_NE(text, nullptr);
  std::fputs("y", text);
  std::fclose(text);
  EXPECT_EQ(read_text(file), "hey");
  text = platform_open_text_no_link(file.c_str(), 0);
  ASSERT_NE(text, nullptr);
  std::fputs("z", text);  // from empty, not over the old text
  std::fclose(text);
  EXPECT_EQ(read_text(file), "z");
  EXPECT_EQ(platform_copy_mode(file.c_str(), other.c_str()), 1);
  // Moves other over file, so file now holds "new" and other is gone. The write through a
  // temporary file below then makes other afresh.
  ASSERT_EQ(platform_replace_file(other.c_str(), file.c_str()), 1);
  EXPECT_EQ(read_text(file), "new");
  EXPECT_EQ(platform_entry_exists(other.c_str()), 0);

  write_through_temporary(other);

  // The standard library's paths, made from and told as UTF-8.
  std::filesystem::path standard;
  ASSERT_EQ(platform_utf8_path(folder.c_str(), &standard), 1);
  std::error_code error;
  EXPECT_TRUE(std::filesystem::is_directory(standard, error)) << folder;
  std::string told;
  // Goes the opposite way: a std::filesystem path, joined from two parts, is turned back into
  // UTF-8 and must still open the file that holds "new".
  ASSERT_EQ(platform_utf8_of_path(standard / std_path("\xC3\xB1.txt"), &told), 1);
  EXPECT_EQ(read_text(told), "new");
#ifdef _WIN32
  // Bytes that are no UTF-8 have no wide name.
  EXPECT_EQ(platform_utf8_path("\xC3(.txt", &standard), 0);
  // standard still held the folder's path from the call above, so being empty shows that the
  // failed call cleared it.
  EXPECT_TRUE(standard.empty());
#endif

  EXPECT_EQ(platform_delete_file(file.c_str()), 1);
  EXPECT_EQ(platform_delete_file(other.c_str()), 1);
  EXPECT_EQ(platform_remove_folder(folder.c_str()), 1);
  EXPECT_EQ(platform_entry_exists(folder.c_str()), 0);
}

// Past Windows' MAX_PATH (260 characters) every call works, with "/" and ".."
// as in shorter paths (Windows' own long form takes neither).
TEST(Platform, PathsPastMaxPathWorkInEveryCall) {
  TempFolder t;
  std::string folder = t.long_folder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(platform_is_real_folder(folder.c_str()), 1);
  const std::string file = folder + "/\xC3\xA9t\xC3\xA9.state";
  // Leads out of the folder and back into it, since its last part is a hundred letters "c". It
  // therefore names folder + "/other" in a longer way, which the read after the rename relies on.
  const std::string other = folder + "/../" + std::string(100, 'c') + "/other";
  ASSERT_GT(file.size(), 300u);
  const unsigned char bytes[] = {'l', 'o', 'n', 'g'};
  ASSERT_EQ(platform_write_file(file.c_str(), bytes, sizeof bytes), 1);
  EXPECT_EQ(read_text(file), "long");
  EXPECT_EQ(platform_file_exists(file.c_str()), 1);
  EXPECT_EQ(platform_entry_exists(file.c_str()), 1);
  std::set<std::string> got;
  EXPECT_EQ(platform_list_files(folder.c_str(), "*", collect, &got), 1);
  EXPECT_EQ(got, std::set<std::string>{"\xC3\xA9t\xC3\xA9.state"});

  ASSERT_EQ(platform_replace_file(file.c_str(), other.c_str()), 1);
  EXPECT_EQ(read_text(folder + "/other"), "long");
  EXPECT_EQ(platform_file_exists(file.c_str()), 0);
  FILE* f = platform_open_file(other.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(platform_mark_in_use(f), 1);
  EXPECT_EQ(platform_file_in_use(other.c_str()), 1);
  std::fclose(f);
  // The rename above took file away, so this makes it anew, and the temporary file beside it has a
  // long path too.
  write_through_temporary(file);
  ASSERT_EQ(platform_write_new_file((folder + "/new").c_str(), "new", 3), 1);
  EXPECT_EQ(read_text(folder + "/new"), "new");

  for (const std::string& name : {file, other, folder + "/new"})
    EXPECT_EQ(platform_delete_file(name.c_str()), 1) << name;
  EXPECT_EQ(platform_file_exists(other.c_str()), 0);
  // Removes the innermost folder first, because only an empty one can go, and cuts the text at its
  // last "/" each time. The loop ends when the text is as short as t.path, leaving that folder to
  // TempFolder.
  for (; folder.size() > std::strlen(t.path); folder.resize(folder.rfind('/')))
    EXPECT_EQ(platform_remove_folder(folder.c_str()), 1) << folder.size();
}

// What the program asks of a dropped path (a folder? a file's size? the file
// it would copy over?) gets its answer past MAX_PATH too, through "/" and "..".
TEST(Platform, PathQuestionsAreAnsweredPastMaxPath) {
  TempFolder t;
  std::string folder = t.long_folder();
  ASSERT_FALSE(folder.empty());
  const std::string file = folder + "/\xC3\xA9t\xC3\xA9.zip";
  // A second spelling of file, through the parent and back. Size, sameness and the absolute form
  // are asked with it, so each answer depends on ".." being resolved.
  const std::string through_parent = folder + "/../" + std::string(100, 'c') + "/\xC3\xA9t\xC3\xA9.zip";
  const std::string other = folder + "/other.zip";
  ASSERT_GT(file.size(), 300u);
  const unsigned char bytes[] = {'l', 'o', 'n', 'g', '!'};
  ASSERT_EQ(platform_write_file(file.c_str(), bytes, sizeof bytes), 1);
  ASSERT_EQ(platform_write_file(other.c_str(), bytes, sizeof bytes), 1);

  EXPECT_EQ(platform_is_folder(folder.c_str()), 1);
  EXPECT_EQ(platform_is_folder((folder + "/").c_str()), 1);
  EXPECT_EQ(platform_is_folder(file.c_str()), 0);
  EXPECT_EQ(platform_is_folder((folder + "/none").c_str()), 0);
  uint64_t size = 0;
  EXPECT_EQ(platform_file_size(through_parent.c_str(), &size), 1);
  EXPECT_EQ(size, sizeof bytes);
  EXPECT_EQ(platform_file_size(folder.c_str(), &size), 0) << "a folder has no file size";
  EXPECT_EQ(platform_file_size((folder + "/none").c_str(), &size), 0);
  // Sameness is about the file and not its text or contents: two spellings of one file give 1, two
  // files with equal bytes give 0, and so does a name that does not exist.
  EXPECT_EQ(platform_same_file(file.c_str(), through_parent.c_str()), 1);
  EXPECT_EQ(platform_same_file(folder.c_str(), (folder + "/.").c_str()), 1);
  EXPECT_EQ(platform_same_file(file.c_str(), other.c_str()), 0) << "two files of the same bytes";
  EXPECT_EQ(platform_same_file(file.c_str(), (folder + "/none").c_str()), 0);

  char whole[4200];
  ASSERT_EQ(platform_absolute_path(through_parent.c_str(), whole, sizeof whole), 1);
  EXPECT_EQ(platform_same_file(whole, file.c_str()), 1);
  EXPECT_EQ(std::string(whole).find(".."), std::string::npos) << whole;
  // Once "/.." and the repeated folder name are gone, the path has the same length as file, so
  // nothing else was added or lost.
  EXPECT_EQ(std::strlen(whole), file.size()) << whole;
  // The path is over 300 bytes, as asserted above, so a size of 300 cannot hold it. whole still
  // had the full path from the call before, so the empty text shows that it was cleared.
  EXPECT_EQ(platform_absolute_path(through_parent.c_str(), whole, 300), 0) << "a cut path would name another";
  EXPECT_STREQ(whole, "");

  for (const std::string& name : {file, other}) EXPECT_EQ(platform_delete_file(name.c_str()), 1) << name;
  for (; folder.size() > std::strlen(t.path); folder.resize(folder.rfind('/')))
    EXPECT_EQ(platform_remove_folder(folder.c_str()), 1) << folder.size();
}

// A path named from the working folder is made whole from it, by its text alone.
TEST(Platform, AbsolutePathsAreMadeFromTheWorkingFolder) {
  char here[4200], whole[4200];
  ASSERT_EQ(platform_absolute_path(".", here, sizeof here), 1);
  // "." may keep the separator after its folder's name (as POSIX's own form does).
  size_t end = std::strlen(here);
  // Drops that separator so each expected path can add exactly one: "/work/" becomes "/work", and
  // "rom" is then expected as "/work/rom".
  if (end > 1 && here[end - 1] == PLATFORM_SEPARATOR) here[end - 1] = 0;
  struct Case {
    const char* path;
    std::string whole;
  } cases[] = {
      {"rom", std::string(here) + PLATFORM_SEPARATOR + "rom"},
      {"./a/../rom", std::string(here) + PLATFORM_SEPARATOR + "rom"},
      {"a/./b", std::string(here) + PLATFORM_SEPARATOR + "a" + PLATFORM_SEPARATOR + "b"},
  };
  // Neither "a" nor "rom" is made here: "./a/../rom" loses "a" together with "..", and "a/./b"
  // loses only the point.
  for (const Case& c : cases) {
    ASSERT_EQ(platform_absolute_path(c.path, whole, sizeof whole), 1) << c.path;
    EXPECT_EQ(std::string(whole), c.whole) << c.path;
  }
#ifdef _WIN32
  ASSERT_EQ(platform_absolute_path("C:/games/x/../rom", whole, sizeof whole), 1);
  EXPECT_STREQ(whole, "C:\\games\\rom");
#else
  ASSERT_EQ(platform_absolute_path("/games/x/../rom", whole, sizeof whole), 1);
  EXPECT_STREQ(whole, "/games/rom");
#endif
}

// Replacing or deleting a file is what the caller asked for, read-only or not,
// as on POSIX systems (Windows' own calls refuse a read-only file).
TEST(Platform, ReadOnlyFilesAreReplacedAndDeleted) {
  TempFolder t;
  std::string target = t.file("vostrelan.hi");
  write_text(target, "old");
  write_text(t.file("new"), "new");
  set_read_only(target, true);
  ASSERT_EQ(platform_replace_file(t.file("new").c_str(), target.c_str()), 1);
  EXPECT_EQ(read_text(target), "new");
  // The target was read-only and the new file was not. The attribute must not pass from the
  // replaced file to the one that takes its name.
  EXPECT_FALSE(read_only(target)) << "the new file keeps its own attributes";
  set_read_only(target, true);
  EXPECT_EQ(platform_delete_file(target.c_str()), 1);
  EXPECT_EQ(platform_entry_exists(target.c_str()), 0);
  // A failure for another reason leaves the read-only file as it was.
  write_text(target, "kept");
  set_read_only(target, true);
  // The missing source makes the call fail. Any lifting of the read-only attribute on the way must
  // be undone by then, which the two checks below show.
  EXPECT_EQ(platform_replace_file(t.file("missing").c_str(), target.c_str()), 0);
  EXPECT_EQ(read_text(target), "kept");
  EXPECT_TRUE(read_only(target));
  set_read_only(target, false);
}

// Copies in both directions, since a call that could only add the attribute would pass the first
// half. The target must lose it again once the source is writable.
TEST(Platform, CopyModeCarriesReadOnly) {
  TempFolder t;
  std::string from = t.file("from"), to = t.file("to");
  write_text(from, "x");
  write_text(to, "y");
  set_read_only(from, true);
  ASSERT_EQ(platform_copy_mode(from.c_str(), to.c_str()), 1);
  EXPECT_TRUE(read_only(to));
  set_read_only(from, false);
  ASSERT_EQ(platform_copy_mode(from.c_str(), to.c_str()), 1);
  EXPECT_FALSE(read_only(to));
  EXPECT_EQ(platform_copy_mode(t.file("missing").c_str(), to.c_str()), 0);
}

#ifndef _WIN32
namespace {

// The pages of a file's data that the system holds but has not yet sent to the
// disk, dirty or on their way (Linux's cachestat call; -1 where it has none).
long pages_not_on_disk(const std::string& path) {
  // The kernel reads and fills these two structs by position, so the order and the 64-bit width of
  // their fields must stay. A length of 0 means up to the end of the file.
  struct Range {
    uint64_t offset, length;
  } range = {0, 0};
  struct Stat {
    uint64_t cache, dirty, writeback, evicted, recently_evicted;
  } stat = {};
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  constexpr long CACHESTAT = 451;  // the same number on every Linux architecture
  long got = syscall(CACHESTAT, fd, &range, &stat, 0);
  close(fd);
  // Pages being written count as well as dirty ones, because neither is known to be on the disk
  // yet. A system without the call gives -1, which the test keeps apart from 0.
  return got == 0 ? static_cast<long>(stat.dirty + stat.writeback) : -1;
}

}  // namespace

// A file that takes another's name is on the disk first, so that a power cut
// just after the rename cannot leave an empty file where a whole one was. What
// a test can see of it: no page of the new file is left for the system to write
// later, where a file written plainly has its pages waiting.
TEST(Platform, FilesThatReplaceOthersAreOnTheDiskFirst) {
  TempFolder t;
  const std::string data(64 * 1024, 'd');
  std::string plain = t.file("plain");
  FILE* f = platform_open_file(plain.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
  // The plain file is the yardstick. If it shows no waiting pages, or the call gives -1, a 0 for
  // the files below would prove nothing, so the test is skipped.
  if (pages_not_on_disk(plain) <= 0) GTEST_SKIP() << "this system or file system shows no page waiting for the disk";

  const auto bytes = reinterpret_cast<const unsigned char*>(data.data());
  // Two rounds, under separate names: first the targets do not exist, then each already holds an
  // old file to be replaced.
  for (const char* old_one : {"", "an old file"}) {
    std::string over = old_one[0] ? "-over" : "";
    std::string written = t.file("written" + over), finished = t.file("finished" + over),
                staged = t.file("staged" + over);
    if (old_one[0])
      for (const std::string& path : {written, finished, staged}) write_text(path, old_one);
    // Three ways of writing a whole file are checked alike: in one call, through a temporary file
    // that is finished, and as a new file. In the second round the last one also finds a file
    // under its name and must still succeed.
    ASSERT_EQ(platform_write_file(written.c_str(), bytes, data.size()), 1);
    char temp[4200];
    FILE* part = platform_open_temporary(temp, sizeof temp, finished.c_str());
    ASSERT_NE(part, nullptr);
    std::fwrite(data.data(), 1, data.size(), part);
    ASSERT_EQ(platform_finish_temporary(part, temp, finished.c_str(), 1), 1);
    ASSERT_EQ(platform_write_new_file(staged.c_str(), data.data(), data.size()), 1);
    for (const std::string& path : {written, finished, staged}) {
      EXPECT_EQ(pages_not_on_disk(path), 0) << path;
      // read_text stops at 256 bytes, so only the beginning of the 64 KiB is compared.
      EXPECT_EQ(read_text(path), data.substr(0, 256)) << path;
    }
  }
}
#endif

TEST(Platform, LocalTimeIsTheCLibrarysLocalTime) {
  for (std::time_t t : {std::time_t{0}, std::time_t{1700000000}, std::time(nullptr)}) {
    std::tm got{};
    ASSERT_EQ(platform_local_time(t, &got), 1);
    // localtime returns a pointer to storage that the C library shares between calls, so the value
    // is copied before mktime or another call can change it.
    std::tm want = *std::localtime(&t);
    // mktime also normalises the fields it is given, so the hour and the day of the year are
    // compared after both structs went through it.
    EXPECT_EQ(std::mktime(&got), std::mktime(&want));
    EXPECT_EQ(got.tm_hour, want.tm_hour);
    EXPECT_EQ(got.tm_yday, want.tm_yday);
  }
}

}  // namespace tests::platform_test
