// Shared by the Windows platform files only: UTF-8 paths turned into the wide
// text that Windows' own calls take, and Windows' errors told as errno values.
#pragma once
#ifdef _WIN32
#include <cstddef>

// The longest path, in wide characters with its end, that the platform's calls
// take; past MAX_PATH they reach it through the "\\?\" form (platform_wide_path).
constexpr size_t WIDE_PATH_SIZE = 4096;

// text (UTF-8) as wide text in out (count wide characters); 1 when it was
// valid UTF-8 and fit, else 0 with errno set (EILSEQ, ENAMETOOLONG).
int platform_wide_text(const char* text, wchar_t* out, size_t count);
// path (UTF-8) as the wide path that Windows' calls take: as platform_wide_text
// gives it, or, when it is too long for their plain form (the working folder
// counted), made absolute in the "\\?\" form.
int platform_wide_path(const char* path, wchar_t* out, size_t count);
// The errno value that a system error code (GetLastError's) stands for; 0 for one it has none for.
int platform_errno_of(unsigned long code);
// Sets errno to what GetLastError's value means (EIO when none); always returns 0, the failure's result.
int platform_fail_with_last_error();
#endif
