// The platform calls whose Windows forms have rules of their own: the command
// line of a started program, renaming over a file that is open, links, and the
// in-use mark as another process sees it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <atomic>
#include <thread>
#endif

#include "platform/file_info.h"
#include "platform/platform.h"
#include "platform/update_files.h"
#include "tests/support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/windows_path.h"
#endif

namespace tests::platform_windows_test {

namespace {

struct QuoteCase {
  std::vector<const char*> argv;
  const char* line;
};

// What the C runtime and CommandLineToArgvW take apart again into the same arguments.
const QuoteCase QUOTE_CASES[] = {
    {{"C:\\Games\\vostrelan.exe"}, "\"C:\\Games\\vostrelan.exe\""},
    {{"C:\\Program Files\\v.exe", "plain", "two words"}, "\"C:\\Program Files\\v.exe\" \"plain\" \"two words\""},
    {{"v.exe", ""}, "\"v.exe\" \"\""},
    {{"v.exe", "tab\there"}, "\"v.exe\" \"tab\there\""},
    {{"v.exe", "say \"hi\""}, "\"v.exe\" \"say \\\"hi\\\"\""},
    {{"v.exe", "C:\\rom folder\\"}, "\"v.exe\" \"C:\\rom folder\\\\\""},  // a trailing backslash doubled
    {{"v.exe", "a\\\\b"}, "\"v.exe\" \"a\\\\b\""},                        // inner backslashes stand as they are
    {{"v.exe", "a\\\"b"}, "\"v.exe\" \"a\\\\\\\"b\""},                    // one before a quote: 2n+1
    {{"v.exe", "\\\\server\\share\\"}, "\"v.exe\" \"\\\\server\\share\\\\\""},
    {{"v.exe", "--record=Gr\xC3\xBC\xC3\x9F" "e/\xC3\xB1.inp"}, "\"v.exe\" \"--record=Gr\xC3\xBC\xC3\x9F" "e/\xC3\xB1.inp\""},
};

std::vector<char*> argv_of(const QuoteCase& c) {
  std::vector<char*> argv;
  for (const char* a : c.argv) argv.push_back(const_cast<char*>(a));
  argv.push_back(nullptr);
  return argv;
}

#ifdef _WIN32
std::string utf8_of(const wchar_t* text) {
  char out[4096];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
  return n > 0 ? std::string(out) : std::string("<not UTF-8>");
}

std::wstring wide_of(const std::string& text) {
  wchar_t out[4096];
  int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out, 4096);
  return n > 0 ? std::wstring(out) : std::wstring();
}

// Shell32's reading of a command line, in UTF-8.
std::vector<std::string> split_by_shell(const char* line) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(wide_of(line).c_str(), &count);
  for (int k = 0; wide && k < count; k++) args.push_back(utf8_of(wide[k]));
  LocalFree(wide);
  return args;
}
#endif

}  // namespace

TEST(PlatformCommandLine, EachArgumentComesBackWhole) {
  for (const QuoteCase& c : QUOTE_CASES) {
    std::vector<char*> argv = argv_of(c);
    char line[512];
    ASSERT_EQ(platform_quote_command_line(line, sizeof line, argv.data()), 1) << c.line;
    EXPECT_STREQ(line, c.line);
#ifdef _WIN32
    EXPECT_EQ(split_by_shell(line), std::vector<std::string>(c.argv.begin(), c.argv.end())) << line;
#endif
  }
}

TEST(PlatformCommandLine, RefusesWhatCannotBeWritten) {
  char line[64] = "x";
  char* quoted_program[] = {const_cast<char*>("a\"b.exe"), nullptr};
  EXPECT_EQ(platform_quote_command_line(line, sizeof line, quoted_program), 0);
  EXPECT_STREQ(line, "");
  // Too long by one character: nothing rather than a cut line, whose last argument would be another.
  char* argv[] = {const_cast<char*>("v.exe"), const_cast<char*>("abcdef"), nullptr};
  const char* whole = "\"v.exe\" \"abcdef\"";
  EXPECT_EQ(platform_quote_command_line(line, std::strlen(whole), argv), 0);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(platform_quote_command_line(line, std::strlen(whole) + 1, argv), 1);
  EXPECT_STREQ(line, whole);
}

#ifdef _WIN32

namespace {

void write_text(const std::string& path, const char* text) {
  FILE* f = platform_open_file(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fputs(text, f);
  std::fclose(f);
}

std::string read_text(const std::string& path) {
  FILE* f = platform_open_file(path.c_str(), "rb");
  if (!f) return "<none>";
  char buf[4096];
  size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  return std::string(buf, n);
}

const char* const CHILD_OUT = "VF_PLATFORM_CHILD_OUT";

}  // namespace

// A path too long for the calls' plain form goes to them in the "\\?\" form,
// which they take as written: made absolute, with backslashes and without "."
// or "..". Wine takes long paths in the plain form as well, so only the form
// itself shows that they reach Windows.
TEST(PlatformWindows, LongPathsTakeTheLongForm) {
  const std::string x(250, 'x');
  const std::wstring wide_x(250, L'x');
  struct Case {
    std::string path;
    std::wstring wide;
  } cases[] = {
      {"C:/games/v.ini", L"C:/games/v.ini"},  // short: as written
      {"C:/" + x + "/./sub/../f.state", L"\\\\?\\C:\\" + wide_x + L"\\f.state"},
      {"//server/share/" + x, L"\\\\?\\UNC\\server\\share\\" + wide_x},
      {"\\\\?\\C:\\" + x + "/.", L"\\\\?\\C:\\" + wide_x + L"/."},  // already long: as written
  };
  wchar_t out[WIDE_PATH_SIZE];
  for (const Case& c : cases) {
    ASSERT_EQ(platform_wide_path(c.path.c_str(), out, WIDE_PATH_SIZE), 1) << c.path;
    EXPECT_TRUE(std::wstring(out) == c.wide) << c.path;
  }
  // The long form must fit too.
  errno = 0;
  EXPECT_EQ(platform_wide_path(("C:/" + x).c_str(), out, 256), 0);
  EXPECT_EQ(errno, ENAMETOOLONG);
}

// The wide paths that reached Windows' calls while a test's hooks were in place.
std::vector<std::wstring> paths_seen;

decltype(&GetFileAttributesW) real_get_file_attributes;
decltype(&CreateFileW) real_create_file;
decltype(&FindFirstFileExW) real_find_first_file;

DWORD WINAPI seen_get_file_attributes(LPCWSTR path) {
  paths_seen.emplace_back(path);
  return real_get_file_attributes(path);
}

HANDLE WINAPI seen_create_file(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD how,
                               DWORD flags, HANDLE model) {
  paths_seen.emplace_back(path);
  return real_create_file(path, access, share, security, how, flags, model);
}

HANDLE WINAPI seen_find_first_file(LPCWSTR path, FINDEX_INFO_LEVELS level, LPVOID found, FINDEX_SEARCH_OPS search,
                                   LPVOID filter, DWORD flags) {
  paths_seen.emplace_back(path);
  return real_find_first_file(path, level, found, search, filter, flags);
}

// The slot of this program's import table through which its code calls function
// of kernel32.dll; NULL when it imports no such function.
void** import_slot(const char* function) {
  BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name; dll++) {
    if (_stricmp(reinterpret_cast<const char*>(base + dll->Name), "kernel32.dll") != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
    for (; names->u1.AddressOfData; names++, slots++) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) == 0)
        return reinterpret_cast<void**>(&slots->u1.Function);
    }
  }
  return nullptr;
}

// Puts hook in function's import slot and the former call in *real, or back (hook NULL); 1 when done.
template <typename Call>
int swap_import(const char* function, Call hook, Call* real) {
  void** slot = import_slot(function);
  DWORD protection;
  if (!slot || !VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return 0;
  if (hook) {
    *real = reinterpret_cast<Call>(*slot);
    *slot = reinterpret_cast<void*>(hook);
  } else {
    *slot = reinterpret_cast<void*>(*real);
  }
  VirtualProtect(slot, sizeof *slot, protection, &protection);
  return 1;
}

// Wine takes any length in the plain form, so a call that forgot the long form
// would pass every test of results there: what shows it is the path that the
// platform's calls hand to Windows, read in this program's import table.
TEST(PlatformWindows, EveryCallHandsALongPathInTheLongForm) {
  TempFolder t;
  std::string folder = t.long_folder();
  ASSERT_FALSE(folder.empty());
  const std::string file = folder + "/../" + std::string(100, 'c') + "/set.zip";
  ASSERT_EQ(platform_write_file(file.c_str(), reinterpret_cast<const unsigned char*>("zip"), 3), 1);
  ASSERT_EQ(swap_import("GetFileAttributesW", &seen_get_file_attributes, &real_get_file_attributes), 1);
  ASSERT_EQ(swap_import("CreateFileW", &seen_create_file, &real_create_file), 1);
  ASSERT_EQ(swap_import("FindFirstFileExW", &seen_find_first_file, &real_find_first_file), 1);
  paths_seen.clear();
  uint64_t size = 0;
  const int answers[] = {
      platform_is_folder(folder.c_str()),
      !platform_is_folder(file.c_str()),
      platform_file_size(file.c_str(), &size),
      platform_same_file(file.c_str(), (folder + "/set.zip").c_str()),
      platform_file_exists(file.c_str()),
      platform_list_files(folder.c_str(), "*.zip", nullptr, nullptr),
  };
  const std::vector<std::wstring> seen = paths_seen;
  swap_import<decltype(&GetFileAttributesW)>("GetFileAttributesW", nullptr, &real_get_file_attributes);
  swap_import<decltype(&CreateFileW)>("CreateFileW", nullptr, &real_create_file);
  swap_import<decltype(&FindFirstFileExW)>("FindFirstFileExW", nullptr, &real_find_first_file);
  for (int answer : answers) EXPECT_EQ(answer, 1);
  EXPECT_EQ(size, 3u);
  ASSERT_GE(seen.size(), 6u) << "every call asks Windows";
  for (const std::wstring& path : seen) {
    EXPECT_EQ(path.rfind(L"\\\\?\\", 0), 0u) << "a plain path past MAX_PATH reached Windows";
    EXPECT_EQ(path.find(L'/'), std::wstring::npos) << "the long form takes no \"/\"";
  }
  EXPECT_EQ(platform_delete_file(file.c_str()), 1);
  for (; folder.size() > std::strlen(t.path); folder.resize(folder.rfind('/')))
    EXPECT_EQ(platform_remove_folder(folder.c_str()), 1) << folder.size();
}

// Windows keeps a file's name while it is open unless it was opened to allow
// that; held past the replace's short retries, the rename fails and both files
// stay as they were, so that the caller can report it and try again later.
TEST(PlatformWindows, ReplacingAnOpenFileFailsAndKeepsBoth) {
  TempFolder t;
  std::string target = t.file("settings.ini"), source = t.file("settings.ini.tmp");
  write_text(target, "old");
  write_text(source, "new");
  FILE* open = platform_open_file(target.c_str(), "rb");
  ASSERT_NE(open, nullptr);
  errno = 0;
  EXPECT_EQ(platform_replace_file(source.c_str(), target.c_str()), 0);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(read_text(target), "old");
  EXPECT_EQ(read_text(source), "new");
  EXPECT_EQ(platform_delete_file(target.c_str()), 0) << "nor can it be deleted while open";
  std::fclose(open);
  EXPECT_EQ(platform_replace_file(source.c_str(), target.c_str()), 1);
  EXPECT_EQ(read_text(target), "new");
}

// A scanner that holds the old file for a moment, without sharing its deletion,
// delays the replace and does not fail it: the hold here begins before the
// call and ends from another thread while the call is trying again.
TEST(PlatformWindows, ReplacingAFileHeldForAMomentWaitsForIt) {
  TempFolder t;
  for (const char* held_one : {"target", "source"}) {
    std::string target = t.file("vostrelan.ini"), source = t.file("vostrelan.ini.tmp");
    write_text(target, "old");
    write_text(source, "new");
    std::string held_path = std::strcmp(held_one, "target") == 0 ? target : source;
    HANDLE held = CreateFileW(wide_of(held_path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::atomic<bool> calling{false};
    std::thread scanner([&] {
      while (!calling) Sleep(1);
      Sleep(100);
      CloseHandle(held);
    });
    calling = true;
    int replaced = platform_replace_file(source.c_str(), target.c_str());
    scanner.join();
    EXPECT_EQ(replaced, 1) << held_one;
    EXPECT_EQ(read_text(target), "new") << held_one;
    EXPECT_EQ(platform_entry_exists(source.c_str()), 0) << held_one;
  }
}

// The mark is a lock on a byte past the file's end: it keeps other handles
// from marking the file, not from reading it.
TEST(PlatformWindows, InUseMarkLeavesTheFileReadable) {
  TempFolder t;
  std::string path = t.file("replay.part");
  FILE* f = platform_open_file(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(platform_mark_in_use(f), 1);
  std::fputs("frames", f);
  std::fflush(f);
  EXPECT_EQ(read_text(path), "frames");
  EXPECT_EQ(platform_file_in_use(path.c_str()), 1);
  FILE* again = platform_open_file(path.c_str(), "rb");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(platform_mark_in_use(again), 0) << "one mark at a time";
  std::fclose(again);
  std::fclose(f);
  EXPECT_EQ(platform_file_in_use(path.c_str()), 0);
}

TEST(PlatformWindows, AFileOpenedWithoutSharingIsInUse) {
  TempFolder t;
  std::string path = t.file("locked");
  write_text(path, "x");
  HANDLE held = CreateFileW(wide_of(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform_file_in_use(path.c_str()), 1);
  CloseHandle(held);
  EXPECT_EQ(platform_file_in_use(path.c_str()), 0);
}

TEST(PlatformWindows, LinksAreNotWrittenThroughNorTakenForFolders) {
  TempFolder t;
  std::string target = t.file("real.txt"), link = t.file("link.txt");
  std::string folder = t.file("real"), folder_link = t.file("folder link");
  write_text(target, "mine");
  ASSERT_EQ(platform_make_folder(folder.c_str()), 1);
  DWORD unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  CreateSymbolicLinkW(wide_of(link).c_str(), wide_of(target).c_str(), unprivileged);
  CreateSymbolicLinkW(wide_of(folder_link).c_str(), wide_of(folder).c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | unprivileged);
  // Without the privilege (or under Wine, whose call reports a link it never made) there is nothing to test.
  for (const std::string& made : {link, folder_link}) {
    DWORD attributes = GetFileAttributesW(wide_of(made).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      GTEST_SKIP() << "this system made no symbolic link for us";
  }
  EXPECT_EQ(platform_write_new_file(link.c_str(), "theirs", 6), 0);
  FILE* text = platform_open_text_no_link(link.c_str(), 1);
  EXPECT_EQ(text, nullptr);
  if (text) std::fclose(text);
  EXPECT_EQ(read_text(target), "mine");
  EXPECT_EQ(platform_entry_exists(link.c_str()), 1);
  EXPECT_EQ(platform_file_exists(link.c_str()), 1) << "a link to a file lists as the file, as stat sees it";
  EXPECT_EQ(platform_is_real_folder(folder.c_str()), 1);
  EXPECT_EQ(platform_is_real_folder(folder_link.c_str()), 0);
  EXPECT_EQ(platform_is_folder(folder_link.c_str()), 1) << "a dropped link to a folder is read as the folder";
  uint64_t size = 0;
  EXPECT_EQ(platform_file_size(link.c_str(), &size), 1);
  EXPECT_EQ(size, 4u) << "the size of what the link leads to";
  EXPECT_EQ(platform_remove_folder(folder_link.c_str()), 0);
  EXPECT_EQ(platform_is_real_folder(folder.c_str()), 1);
  RemoveDirectoryW(wide_of(folder_link).c_str());
  DeleteFileW(wide_of(link).c_str());
}

// The other process's side of StartedProgramGetsItsArgumentsAndSeesTheMark:
// this test program started again with that variable set. It writes what its
// C runtime split the command line into and whether it sees the file of its
// last argument in use.
TEST(PlatformWindows, ChildSide) {
  const char* out = std::getenv(CHILD_OUT);
  if (!out) GTEST_SKIP() << "only run as the started program";
  std::string report;
  for (int k = 0; k < __argc; k++) report += std::string(__argv[k]) + '\0';
  report += platform_file_in_use(__argv[__argc - 1]) ? "in use" : "free";
  ASSERT_EQ(platform_write_file(out, reinterpret_cast<const unsigned char*>(report.data()), report.size()), 1);
}

TEST(PlatformWindows, StartedProgramGetsItsArgumentsAndSeesTheMark) {
  TempFolder t;
  std::string out = t.file("child.txt"), marked = t.file("marked file.part");
  FILE* f = platform_open_file(marked.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(platform_mark_in_use(f), 1);
  char program[4096];
  ASSERT_EQ(platform_program_path(program, sizeof program), 1);
  std::vector<std::string> args = {program, "--gtest_filter=PlatformWindows.ChildSide", "two words", "",
                                   "say \"hi\"", "C:\\rom folder\\", "a\\\\\"b", "tab\there",
                                   // A line past MAX_PATH is no path, and is not made one.
                                   std::string(300, 'x'), marked};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ASSERT_TRUE(SetEnvironmentVariableW(wide_of(CHILD_OUT).c_str(), wide_of(out).c_str()));
  int started = platform_start_program(program, argv.data());
  SetEnvironmentVariableW(wide_of(CHILD_OUT).c_str(), nullptr);
  ASSERT_EQ(started, 1);
  // The child writes its report whole under its name; it is not a measure of speed, only a bound on a hang.
  for (int k = 0; k < 1200 && !platform_file_exists(out.c_str()); k++) Sleep(50);
  std::string report = read_text(out);
  std::string want;
  for (const std::string& a : args) want += a + '\0';
  EXPECT_EQ(report, want + "in use");
  std::fclose(f);
}

#endif

}  // namespace tests::platform_windows_test
