// A temporary folder of the test's own, removed with everything in it when the test ends.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <thread>

// A new folder "<the system's temporary folder>/<tag>-<random>", "/" separated;
// "" when none could be made. Tests run in parallel: a name another process
// took first is never reused, since making the folder is what claims it.
inline std::string temp_folder_make(const char* tag) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return "";
  std::random_device device;
  std::mt19937_64 pick(
      (uint64_t(device()) << 32) ^ device() ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int tries = 0; tries < 100; tries++) {
    char name[128];
    std::snprintf(name, sizeof name, "%s-%012llx", tag, static_cast<unsigned long long>(pick() & 0xFFFFFFFFFFFFull));
    const std::filesystem::path folder = base / name;
    if (std::filesystem::create_directory(folder, error)) return folder.generic_string();
    if (error && error != std::errc::file_exists) return "";
  }
  return "";
}

// Removes the folder with everything in it; true when it is gone. On Windows
// a file stays in its folder while any process still holds it open, and
// Wine closes an ended child's files a little after it has ended (seconds on
// a busy machine): tries for up to half a minute.
inline bool temp_folder_remove(const std::string& path) {
  std::error_code error;
  for (int tries = 0; tries < 300; tries++) {
    std::filesystem::remove_all(path, error);
#ifdef _WIN32
    if (error) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
#endif
    break;
  }
  return !error;
}

#ifdef _WIN32
#include <cstdlib>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

// Windows has no fork: there a test's program child is the test run again up
// to that run (program_child.h), and it works in the folders the test had
// made. The folders alive, oldest first, and the child's taking them over.
inline std::vector<std::pair<std::string, std::string>>& temp_folders_alive() {
  static std::vector<std::pair<std::string, std::string>> alive;  // tag, path
  return alive;
}
// "tag<TAB>path" a line: what the child is handed.
inline std::string temp_folders_alive_text() {
  std::string text;
  for (const auto& [tag, path] : temp_folders_alive()) text += tag + "\t" + path + "\n";
  return text;
}
// In the child: the parent's folder that this one, the next of its tag, stands for ("": none).
inline std::string temp_folder_take_over(const char* tag) {
  const char* handed = std::getenv("VF_CHILD_TEMP_FOLDERS");
  if (!handed) return "";
  static std::map<std::string, int> taken;
  std::istringstream lines(handed);
  std::string line;
  for (int seen = 0; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos && line.compare(0, tab, tag) == 0 && seen++ == taken[tag]) {
      taken[tag]++;
      return line.substr(tab + 1);
    }
  }
  return "";
}
inline void temp_folder_note(const char* tag, const std::string& path, bool alive) {
  auto& all = temp_folders_alive();
  if (alive) all.emplace_back(tag, path);
  for (size_t k = 0; !alive && k < all.size(); k++)
    if (all[k].second == path) all.erase(all.begin() + static_cast<std::ptrdiff_t>(k));
}
#else
inline std::string temp_folder_take_over(const char*) { return ""; }
inline void temp_folder_note(const char*, const std::string&, bool) {}
#endif

struct TempFolder {
  char path[512];
  char tag[64];
  bool taken_over = false;  // the parent's folder, left to it
  explicit TempFolder(const char* tag_ = "vf-test") {
    std::snprintf(tag, sizeof tag, "%s", tag_);
    const std::string parents = temp_folder_take_over(tag);
    taken_over = !parents.empty();
    std::snprintf(path, sizeof path, "%s", taken_over ? parents.c_str() : temp_folder_make(tag).c_str());
    if (path[0]) temp_folder_note(tag, path, true);
  }
  ~TempFolder() {
    if (path[0]) temp_folder_note(tag, path, false);
    if (path[0] && !taken_over && !temp_folder_remove(path)) std::fprintf(stderr, "could not remove %s\n", path);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string file(const std::string& name) const { return std::string(path) + "/" + name; }
};
