// Platform: a path's parts as the system reads them, from its text alone: which
// characters separate folders, where its root ends (the part no folder lies
// above) and where its folder part ends. A walk up a path's folders goes by
// platform_folder_length, which gives a shorter text at every step until the
// root, and then the same: the walk ends however the path is written.
//
// Both systems' rules are here on every system, so that each can be checked
// anywhere; the program takes its own system's (the default).
#pragma once
#include <cstddef>

enum PlatformPathRules {
  PLATFORM_PATH_POSIX,   // "/" separates; "\" and ":" are letters of a name
  PLATFORM_PATH_WINDOWS  // "/" and "\" separate; drives, shares and the "\\?\" form are roots
};

#ifdef _WIN32
constexpr PlatformPathRules PLATFORM_PATH_RULES = PLATFORM_PATH_WINDOWS;
#else
constexpr PlatformPathRules PLATFORM_PATH_RULES = PLATFORM_PATH_POSIX;
#endif

// 1 when c separates a path's parts under rules, else 0.
int platform_is_separator(char c, PlatformPathRules rules = PLATFORM_PATH_RULES);
// The length of the root that begins the first length bytes of path: the
// leading "/"s (POSIX); "C:", "C:\", "\", "\\server\share\", "\\?\C:\",
// "\\?\UNC\server\share\", "\\.\device\" (Windows); 0 for a path from the
// working folder. At most length.
size_t platform_root_length(const char* path, size_t length, PlatformPathRules rules = PLATFORM_PATH_RULES);
// The length of the folder part of the first length bytes of path: without its
// last name and the separators before that name, the root kept whole; 0 when it
// has no folder part (a name in the working folder). Less than length unless the
// text is a root or empty, where it is length: there is nothing above.
size_t platform_folder_length(const char* path, size_t length, PlatformPathRules rules = PLATFORM_PATH_RULES);
// The longest name among path's parts, in the UTF-16 units Windows counts a
// name in (a letter past U+FFFF is two): a part longer than
// PLATFORM_NAME_MAX is a name no Windows file system takes.
size_t platform_longest_name(const char* path, PlatformPathRules rules = PLATFORM_PATH_RULES);
constexpr size_t PLATFORM_NAME_MAX = 255;
