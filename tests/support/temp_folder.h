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

#include "platform/platform.h"

// A new folder "<base>/<tag>-<random>", "/" separated; "" when none could be
// made. Tests run in parallel: a name another process took first is never
// reused, since making the folder is what claims it.
inline std::string temp_folder_make_in(const std::filesystem::path& base, const char* tag) {
  std::error_code error;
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

// A new folder "<the system's temporary folder>/<tag>-<random>" (see temp_folder_make_in).
inline std::string temp_folder_make(const char* tag) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  return error ? "" : temp_folder_make_in(base, tag);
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

struct TempFolder {
  char path[512];
  explicit TempFolder(const char* tag = "vf-test") {
    std::snprintf(path, sizeof path, "%s", temp_folder_make(tag).c_str());
  }
  ~TempFolder() {
    if (path[0] && !temp_folder_remove(path)) std::fprintf(stderr, "could not remove %s\n", path);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string file(const std::string& name) const { return std::string(path) + "/" + name; }
  // Folders a/b/c of 100 letters each, made one in the other in it: a path
  // past Windows' MAX_PATH (260 characters); "" when one could not be made.
  std::string long_folder() const {
    std::string folder = path;
    for (char letter : {'a', 'b', 'c'}) {
      folder += "/" + std::string(100, letter);
      if (platform_make_folder(folder.c_str()) != 1) return "";
    }
    return folder;
  }
};
