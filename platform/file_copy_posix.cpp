// Copying a file to a new name on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_copy.h"

int platform_copy_new_file(const char* from, const char* to) {
  // O_NOFOLLOW makes the open fail when from itself is a symbolic link.
  int in = open(from, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return 0;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return 0;
  }
  // O_EXCL fails if to exists, and that return comes before the unlink, so a file already there is
  // left alone.
  int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    close(in);
    return 0;
  }
  char buffer[65536];
  int ok = 1;
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // A write may take less than asked: after 40000 of 65536 bytes, the next starts at offset
    // 40000 with 25536 left.
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = 0;
      else done += w;
    }
    if (!ok) break;
  }
  close(in);
  if (ok && fsync(out) != 0) ok = 0;
  if (close(out) != 0) ok = 0;
  if (!ok) unlink(to);
  return ok;
}
