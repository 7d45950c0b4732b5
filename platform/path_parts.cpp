// A path's root and folder part, by the text alone: nothing here asks the file
// system, so a path that names nothing is split as well as one that does.
#include "platform/path_parts.h"

namespace {

// Past the name that begins at i (up to the next separator or the end).
size_t past_name(const char* path, size_t i, size_t length, PlatformPathRules rules) {
  while (i < length && !platform_is_separator(path[i], rules)) i++;
  return i;
}

// Past one separator at i, when there is one.
size_t past_separator(const char* path, size_t i, size_t length, PlatformPathRules rules) {
  return i < length && platform_is_separator(path[i], rules) ? i + 1 : i;
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "UNC" in any case, then a separator or the end.
bool is_unc(const char* path, size_t i, size_t length, PlatformPathRules rules) {
  if (i + 3 > length) return false;
  for (int k = 0; k < 3; k++)
    if ((path[i + k] & ~0x20) != "UNC"[k]) return false;
  return i + 3 == length || platform_is_separator(path[i + 3], rules);
}

// "\\server\share\" begun at i (past the two separators), as far as it goes.
size_t past_share(const char* path, size_t i, size_t length, PlatformPathRules rules) {
  i = past_name(path, i, length, rules);  // the server
  i = past_separator(path, i, length, rules);
  i = past_name(path, i, length, rules);  // the share
  return past_separator(path, i, length, rules);
}

size_t windows_root_length(const char* path, size_t length) {
  const PlatformPathRules rules = PLATFORM_PATH_WINDOWS;
  auto separator_at = [&](size_t i) { return i < length && platform_is_separator(path[i], rules); };
  if (separator_at(0) && separator_at(1)) {
    // "\\?\" and "\\.\": what follows is a drive, a volume or a device, or UNC and a share.
    if (length >= 4 && (path[2] == '?' || path[2] == '.') && separator_at(3)) {
      if (is_unc(path, 4, length, rules)) return past_share(path, past_separator(path, 7, length, rules), length, rules);
      return past_separator(path, past_name(path, 4, length, rules), length, rules);
    }
    return past_share(path, 2, length, rules);
  }
  if (length >= 2 && is_letter(path[0]) && path[1] == ':') return separator_at(2) ? 3 : 2;
  return separator_at(0) ? 1 : 0;
}

}  // namespace

int platform_is_separator(char c, PlatformPathRules rules) {
  return c == '/' || (rules == PLATFORM_PATH_WINDOWS && c == '\\');
}

size_t platform_root_length(const char* path, size_t length, PlatformPathRules rules) {
  if (rules == PLATFORM_PATH_WINDOWS) return windows_root_length(path, length);
  // "//" is the root as "/" is; so is any run of them.
  size_t i = 0;
  while (i < length && path[i] == '/') i++;
  return i;
}

size_t platform_folder_length(const char* path, size_t length, PlatformPathRules rules) {
  const size_t root = platform_root_length(path, length, rules);
  size_t i = length;
  while (i > root && !platform_is_separator(path[i - 1], rules)) i--;  // the last name
  while (i > root && platform_is_separator(path[i - 1], rules)) i--;   // the separators before it
  return i;
}

size_t platform_longest_name(const char* path, PlatformPathRules rules) {
  size_t longest = 0, units = 0;
  for (const char* p = path; *p; p++) {
    const unsigned char byte = static_cast<unsigned char>(*p);
    if (platform_is_separator(*p, rules)) {
      units = 0;
      continue;
    }
    // A letter's lead byte counts it once, a letter past U+FFFF (four bytes) twice: a surrogate pair.
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    if (units > longest) longest = units;
  }
  return longest;
}
