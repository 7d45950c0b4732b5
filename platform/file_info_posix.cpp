// What the program asks of a path, on POSIX systems.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file_info.h"

int platform_is_folder(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int platform_file_size(const char* path, uint64_t* size) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  *size = static_cast<uint64_t>(st.st_size);
  return 1;
}

int platform_same_file(const char* a, const char* b) {
  struct stat first, second;
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// A path here is bytes, which UTF-8 names are: the standard library's calls take it as it is.
int platform_absolute_path(const char* path, char* out, size_t size) {
  if (size == 0) return 0;
  out[0] = 0;
  std::error_code error;
  const std::string whole = std::filesystem::absolute(path, error).lexically_normal().native();
  if (error || whole.size() >= size) {
    errno = error ? error.value() : ENAMETOOLONG;
    return 0;
  }
  std::memcpy(out, whole.c_str(), whole.size() + 1);
  return 1;
}
