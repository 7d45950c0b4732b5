// A temporary folder of the test's own, removed with everything in it when the test ends.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

struct TempFolder {
  char path[256];
  explicit TempFolder(const char* tag = "vf-test") {
    const char* base = std::getenv("TMPDIR");
    std::snprintf(path, sizeof path, "%s/%s-XXXXXX", base ? base : "/tmp", tag);
    if (!mkdtemp(path)) path[0] = 0;
  }
  ~TempFolder() {
    std::string cmd = std::string("rm -rf '") + path + "'";
    if (path[0] && std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string file(const std::string& name) const { return std::string(path) + "/" + name; }
};
