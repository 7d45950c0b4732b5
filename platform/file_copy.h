// Copying a file to a new name, the copy on the disk before it is used: the
// updater's way to keep the old program as a file of its own, which no
// program has loaded, while the new one takes its name. The system's own calls live in
// file_copy_posix.cpp and file_copy_windows.cpp.
#pragma once

// Copies from (its bytes and, on Linux, its permission bits) to a new file to,
// made only where nothing stands, synced to the disk; 1 when done, else 0 and
// no part of a copy is left.
int platform_copy_new_file(const char* from, const char* to);
