// Shared by the Windows platform files only: UTF-8 paths turned into the wide
// text that Windows' own calls take, and Windows' errors told as errno values.
#pragma once
#ifdef _WIN32
#include <cstddef>

// The longest path, in wide characters with its end, that the calls take without the "\\?\" form.
constexpr size_t WIDE_PATH_SIZE = 4096;

// path (UTF-8) as wide text in out (count wide characters); 1 when it was
// valid UTF-8 and fit, else 0 with errno set (EILSEQ, ENAMETOOLONG).
int platform_wide_path(const char* path, wchar_t* out, size_t count);
// Sets errno to what GetLastError's value means; always returns 0, the failure's result.
int platform_fail_with_last_error();
#endif
