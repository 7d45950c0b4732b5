// The platform calls on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "platform/utf8_path.h"

int platform_program_path(char* out, size_t size) {
  if (size == 0) return 0;
  out[0] = 0;
  // readlink does not terminate, and a result that fills the buffer may be cut.
  ssize_t n = readlink("/proc/self/exe", out, size);
  if (n <= 0 || static_cast<size_t>(n) >= size) {
    out[0] = 0;
    return 0;
  }
  out[n] = 0;
  return 1;
}

int platform_make_folder(const char* path) {
  if (mkdir(path, 0777) == 0) return 1;
  struct stat st;
  return errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int platform_remove_folder(const char* path) { return rmdir(path) == 0; }

int platform_replace_file(const char* from, const char* to) {
  // rename() replaces an existing target atomically on POSIX file systems.
  return std::rename(from, to) == 0;
}

int platform_sync_file(FILE* file) { return std::fflush(file) == 0 && fsync(fileno(file)) == 0; }

int platform_delete_file(const char* path) { return unlink(path) == 0; }

int platform_truncate_file(FILE* file, unsigned long long size) {
  return std::fflush(file) == 0 && ftruncate(fileno(file), static_cast<off_t>(size)) == 0;
}

// An advisory lock: it goes with the open file and ends when the file is closed or the process ends.
int platform_mark_in_use(FILE* file) { return flock(fileno(file), LOCK_EX | LOCK_NB) == 0; }

int platform_file_in_use(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  int held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

int platform_file_exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

FILE* platform_open_file(const char* path, const char* mode) {
  // "e": the descriptor closes at an exec, as every other file this program opens itself.
  char with_cloexec[16];
  int n = std::snprintf(with_cloexec, sizeof with_cloexec, "%se", mode);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof with_cloexec) {
    errno = EINVAL;
    return nullptr;
  }
  return std::fopen(path, with_cloexec);
}

int platform_list_files(const char* folder, const char* pattern,
                        void (*each)(const char* name, void* user), void* user) {
  DIR* dir = opendir(folder);
  if (!dir) return -1;
  int count = 0;
  char path[4096];
  while (struct dirent* entry = readdir(dir)) {
    if (!platform_name_matches(pattern, entry->d_name)) continue;
    int n = std::snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path || !platform_file_exists(path)) continue;
    if (each) each(entry->d_name, user);
    count++;
  }
  closedir(dir);
  return count;
}

int platform_list_entries(const char* folder, void (*each)(const char* name, void* user), void* user) {
  DIR* dir = opendir(folder);
  if (!dir) return -1;
  int count = 0;
  while (const struct dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (each) each(entry->d_name, user);
    count++;
  }
  closedir(dir);
  return count;
}

int platform_local_time(std::time_t t, std::tm* out) { return localtime_r(&t, out) != nullptr; }

// A path here is bytes, which UTF-8 names are.
int platform_utf8_path(const char* path, std::filesystem::path* out) {
  *out = path;
  return 1;
}

int platform_utf8_of_path(const std::filesystem::path& path, std::string* out) {
  *out = path.native();
  return 1;
}

int platform_write_error(const char*) { return errno; }

// The system tells a name too long itself (ENAMETOOLONG).
int platform_open_error(const char*) { return errno; }
