// The updater's platform calls on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/update_files.h"

int platform_write_new_file(const char* path, const void* data, size_t size) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  const char* p = static_cast<const char*>(data);
  int reason = 0;  // the first failure's errno
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reason = n < 0 ? errno : EIO;
      break;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  // On the disk before the install renames it over a file of the program.
  if (!reason && fsync(fd) != 0) reason = errno;
  if (close(fd) != 0 && !reason) reason = errno;
  if (!reason) return 1;
  // Half a file is no use to anyone, and on a full disk it keeps the disk full.
  unlink(path);
  errno = reason;
  return 0;
}

FILE* platform_open_text_no_link(const char* path, int append) {
  int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, append ? "a" : "w");
  if (!file) close(fd);
  return file;
}

int platform_is_real_folder(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int platform_entry_exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

PlatformEntry platform_entry_name(const char* folder, const char* name, char* stored, size_t size) {
  if (size == 0) return PLATFORM_ENTRY_UNKNOWN;
  stored[0] = 0;
  char path[4096];
  size_t length = std::strlen(folder);
  const char* between = length == 0 || folder[length - 1] == '/' ? "" : "/";
  int n = std::snprintf(path, sizeof path, "%s%s%s", folder, between, name);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path || !name[0] || std::strchr(name, '/'))
    return PLATFORM_ENTRY_UNKNOWN;
  struct stat st;
  const int there = lstat(path, &st) == 0;
  if (!there && errno != ENOENT) return PLATFORM_ENTRY_UNKNOWN;
  DIR* dir = opendir(length ? folder : ".");
  if (!dir) return there ? PLATFORM_ENTRY_UNLISTED : PLATFORM_ENTRY_UNKNOWN;
  if (!there) {
    closedir(dir);
    return PLATFORM_ENTRY_NONE;
  }
  // The entry of that exact name, or on a file system that folds case the one the name reached (the same file).
  int exact = 0, same = 0;
  errno = 0;
  while (const struct dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, name) == 0) {
      exact = 1;
      break;
    }
    struct stat other;
    if (!same && entry->d_ino == st.st_ino && fstatat(dirfd(dir), entry->d_name, &other, AT_SYMLINK_NOFOLLOW) == 0 &&
        other.st_ino == st.st_ino && other.st_dev == st.st_dev && std::strlen(entry->d_name) < size) {
      std::snprintf(stored, size, "%s", entry->d_name);
      same = 1;
    }
    errno = 0;
  }
  const int failed = errno != 0;
  closedir(dir);
  if (exact) {
    if (std::strlen(name) >= size) return PLATFORM_ENTRY_UNKNOWN;
    std::snprintf(stored, size, "%s", name);
    return PLATFORM_ENTRY_THERE;
  }
  if (same && !failed) return PLATFORM_ENTRY_THERE;
  stored[0] = 0;
  return failed ? PLATFORM_ENTRY_UNKNOWN : PLATFORM_ENTRY_UNLISTED;
}

namespace {

int rename_no_replace(const char* from, const char* to) {
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

}  // namespace

int (*platform_rename_no_replace)(const char* from, const char* to) = rename_no_replace;
void (*platform_after_link_hook)() = nullptr;

int platform_move_new(const char* from, const char* to) {
  if (platform_rename_no_replace(from, to) == 0) return 1;
  if (errno != EINVAL && errno != ENOSYS) return 0;
  return platform_move_new_by_link(from, to);
}

int platform_move_new_by_link(const char* from, const char* to) {
  // A second name made only where none stands (link never replaces), then the first taken away.
  if (link(from, to) != 0) return 0;
  if (platform_after_link_hook) platform_after_link_hook();
  if (unlink(from) == 0) return 1;
  const int reason = errno;
  unlink(to);
  errno = reason;
  return 0;
}

int platform_link_new(const char* from, const char* to) {
  if (link(from, to) == 0) return 1;
  // What a file system without hard links answers (FAT, some shares), or one at the most links a file may have.
  return errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == ENOSYS ? -1 : 0;
}

int platform_same_entry(const char* a, const char* b) {
  struct stat first, second;
  return lstat(a, &first) == 0 && lstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

int platform_make_runnable(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0 && S_ISREG(st.st_mode) && chmod(path, (st.st_mode & 07777) | 0111) == 0;
}

int platform_copy_mode(const char* from, const char* to) {
  struct stat st;
  return lstat(from, &st) == 0 && S_ISREG(st.st_mode) && chmod(to, st.st_mode & 07777) == 0;
}

namespace {

// The new process's id in *started; 0 when it could not be started.
int start_process(const char* path, char* const* argv, pid_t* started) {
  // The child reports a failed exec through a pipe that the exec itself closes.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return 0;
  pid_t pid = fork();
  if (pid < 0) {
    close(report[0]);
    close(report[1]);
    return 0;
  }
  if (pid == 0) {
    // Only async-signal-safe calls until the exec: the parent has other threads.
    int keep = report[1];
    if (keep > 3) close_range(3, static_cast<unsigned>(keep) - 1, 0);
    close_range(static_cast<unsigned>(keep) + 1, ~0U, 0);
    execv(path, argv);
    int error = errno;
    ssize_t ignored = write(keep, &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  int error = 0;
  ssize_t n;
  do n = read(report[0], &error, sizeof error);
  while (n < 0 && errno == EINTR);
  close(report[0]);
  *started = pid;
  return n == 0;  // closed by the exec without a word: the program runs
}

}  // namespace

int platform_start_program(const char* path, char* const* argv) {
  pid_t pid = -1;
  return start_process(path, argv, &pid);
}

int platform_run_program(const char* path, char* const* argv) {
  pid_t pid = -1;
  if (!start_process(path, argv, &pid)) return -1;
  int status = 0;
  pid_t got;
  do got = waitpid(pid, &status, 0);
  while (got < 0 && errno == EINTR);
  return got == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
