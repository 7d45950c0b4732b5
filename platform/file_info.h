// Platform: what the program asks of a path beyond opening it: whether it is a
// folder, a file's size, whether two paths name the very file, and a path made
// whole. Paths are UTF-8 as in platform/platform.h, and on Windows a path too
// long for the plain form reaches the system in the "\\?\" form as there. The
// system's own calls live in file_info_posix.cpp and file_info_windows.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

// 1 when path names a folder, or a link to one (as a dropped folder may be), else 0.
int platform_is_folder(const char* path);
// The size of the regular file path names (a link followed) into *size; 1 when known, else 0.
int platform_file_size(const char* path, uint64_t* size);
// 1 when a and b name the very same existing file or folder (through links, other
// separators or letter case where the file system ignores it), else 0.
int platform_same_file(const char* a, const char* b);
// path made absolute from the working folder, "." and ".." taken away by its
// text alone, into out; 1 when done and it fit, else 0 (out empty).
int platform_absolute_path(const char* path, char* out, size_t size);
