// Every path the program handles reaches the system through the platform's
// calls (platform/), which take a path past MAX_PATH in Windows' long form and
// UTF-8 whatever the code page: a call of the standard library or the C runtime
// on a path anywhere else fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tests::path_calls_test {

namespace {

const char* const PROGRAM_FOLDERS[] = {"board", "frontend", "features", "services", "updater"};

// The standard library's and the C runtime's calls on a path (not a member's
// name, nor a longer name that ends in one), and Windows' own.
const std::regex PATH_CALL(
    R"((^|[^A-Za-z0-9_.>])(fopen|_wfopen|freopen|_wfreopen|open|_wopen|opendir|_wopendir|stat|lstat|_stat|_wstat|)"
    R"(mkdir|_mkdir|_wmkdir|rmdir|_wrmdir|unlink|_unlink|_wunlink|rename|_wrename|remove|_wremove|access|_access|)"
    R"(_waccess|realpath|_wfullpath|truncate|chmod|_wchmod|CreateFile[AW]?|DeleteFile[AW]?|MoveFile(Ex)?[AW]?|)"
    R"(CopyFile[AW]?|FindFirstFile(Ex)?[AW]?|GetFileAttributes(Ex)?[AW]?|SetFileAttributes[AW]?|)"
    R"(CreateDirectory[AW]?|RemoveDirectory[AW]?|SDL_RWFromFile|SDL_LoadBMP|SDL_SaveBMP)\s*\()"
    R"(|std::filesystem|<filesystem>|fstream\b)");

// The lines of a file (given as "folder/name") that call the system on a path themselves; comments are left out.
std::vector<std::string> own_path_calls(const std::string& file, std::istream& text) {
  std::vector<std::string> found;
  std::string line;
  for (int number = 1; std::getline(text, line); number++) {
    size_t comment = line.find("//");
    std::string code = line.substr(0, comment);
    if (std::regex_search(code, PATH_CALL)) found.push_back(file + ":" + std::to_string(number) + ": " + line);
  }
  return found;
}

TEST(PathCalls, TheProgramCallsTheSystemOnPathsOnlyThroughThePlatform) {
  namespace fs = std::filesystem;
  for (const char* name : PROGRAM_FOLDERS) {
    int files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(VF_SOURCE_DIR) / name)) {
      std::string ext = entry.path().extension().string();
      std::string file = std::string(name) + "/" + entry.path().filename().string();
      if (ext != ".h" && ext != ".cpp") continue;
      files++;
      std::ifstream text(entry.path());
      ASSERT_TRUE(text) << entry.path();
      for (const std::string& fault : own_path_calls(file, text)) ADD_FAILURE() << fault;
    }
    EXPECT_GT(files, 0) << name;
  }
}

TEST(PathCalls, TheCheckSeesEveryFormOfACall) {
  struct Case {
    const char* text;
    size_t faults;
  } cases[] = {
      {"#include <filesystem>\n", 1},
      {"  std::error_code e; bool d = std::filesystem::is_directory(p, e);\n", 1},
      {"FILE* f = fopen(path, \"rb\");\nFILE* g = std::fopen (path, \"wb\");\n", 2},
      {"std::ifstream in(path);\n", 1},
      {"if (stat(path, &st) == 0) return;\n", 1},
      {"DWORD a = GetFileAttributesW(wide);\nHANDLE h = CreateFileW(w, 0, 0, nullptr, 3, 0, nullptr);\n", 2},
      {"return std::rename(from, to) == 0;\n", 1},
      {"FILE* f = platform_open_file(path, \"rb\");\nint s = updater_status();\n", 0},
      {"list.remove(x);\nitems->open(y);\nint n = file_stat(p);\n", 0},
      {"// fopen(path) and std::filesystem are named in a comment only\n", 0},
  };
  for (const Case& c : cases) {
    std::istringstream text(c.text);
    EXPECT_EQ(own_path_calls("features/x.cpp", text).size(), c.faults) << c.text;
  }
}

}  // namespace

}  // namespace tests::path_calls_test
