// The platform calls built on the system's own (platform_posix.cpp,
// platform_windows.cpp): the program's folder, writing through a temporary
// file, and the file-name patterns, which are the same on every system so
// that a folder lists alike wherever the program runs.
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int platform_program_folder(char* out, size_t size) {
  if (!platform_program_path(out, size)) return 0;
  char* slash = std::strrchr(out, '/');
  if constexpr (PLATFORM_SEPARATOR == '\\') {
    char* backslash = std::strrchr(out, '\\');
    if (backslash && (!slash || backslash > slash)) slash = backslash;
  }
  if (!slash) {
    out[0] = 0;
    return 0;
  }
  slash[1] = 0;
  return 1;
}

FILE* platform_open_temporary(char* out, size_t size, const char* path) {
  int n = std::snprintf(out, size, "%s.tmp", path);
  if (n <= 0 || static_cast<size_t>(n) >= size) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  FILE* f = platform_open_file(out, "wb");
  if (f) platform_mark_in_use(f);
  return f;
}

int platform_finish_temporary(FILE* file, const char* temp, const char* path, int ok) {
  // The first failure's errno is the reason: what follows it (the close, the delete) would hide it.
  // The data is on the disk before the name moves to it: a power cut just after the rename
  // would otherwise leave an empty or partial file where the old whole one was.
  int reason = ok ? 0 : platform_write_error(temp);
  if (ok && !platform_sync_file(file)) {
    ok = 0;
    reason = errno;
  }
  if (std::fclose(file) != 0 && ok) {
    ok = 0;
    reason = platform_write_error(temp);
  }
  if (ok && !platform_replace_file(temp, path)) {
    ok = 0;
    reason = errno;
  }
  if (!ok) {
    platform_delete_file(temp);
    errno = reason;
  }
  return ok;
}

int platform_write_file(const char* path, const unsigned char* bytes, size_t size) {
  char temp[4200];
  FILE* f = platform_open_temporary(temp, sizeof temp, path);
  if (!f) return 0;
  return platform_finish_temporary(f, temp, path, std::fwrite(bytes, 1, size, f) == size);
}

namespace {

// The length of the UTF-8 sequence that begins at text (1 for a stray byte), so
// that "?" takes a letter, not half of one.
size_t utf8_length(const char* text) {
  unsigned char c = static_cast<unsigned char>(text[0]);
  size_t n = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  for (size_t k = 1; k < n; k++)
    if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return 1;
  return n;
}

}  // namespace

int platform_name_matches(const char* pattern, const char* name) {
  if (name[0] == '.' && pattern[0] != '.') return 0;
  // The last "*" seen and where in the name it began: on a mismatch it takes one character more.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = ++pattern;
      resume = name;
    } else if (*pattern == '?') {
      pattern++;
      name += utf8_length(name);
    } else if (*pattern && *pattern == *name) {
      pattern++;
      name++;
    } else if (star) {
      pattern = star;
      resume += utf8_length(resume);
      name = resume;
    } else {
      return 0;
    }
  }
  while (*pattern == '*') pattern++;
  return *pattern == 0;
}

void platform_use_separator(char* path) {
  for (char* p = path; *p; p++)
    if (*p == '/' || *p == '\\') *p = PLATFORM_SEPARATOR;
}
