// The system's calls a headless child starts with: headless_child_posix.cpp,
// headless_child_windows.cpp.
#pragma once

// 1 when the process now works in the folder.
int headless_child_enter_folder(const char* folder);
// Sets an environment variable of the process; value null removes it.
void headless_child_set_variable(const char* name, const char* value);
// The file (made or emptied) in place of the process's stream `fd` (1 stdout, 2 stderr).
void headless_child_output_into(const char* path, int fd);
