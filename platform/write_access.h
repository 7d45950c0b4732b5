// Platform: whether a folder can be written, as the system answers a write in
// it, so that a program kept in a folder the player cannot write (Program
// Files, a read-only share or medium) is named as the cause of what it cannot
// keep, not a missing file. The system's own calls live in
// write_access_posix.cpp and write_access_windows.cpp.
#pragma once

// What the system answered a write.
enum PlatformWriteAnswer {
  PLATFORM_WRITABLE = 0,
  PLATFORM_READ_ONLY,  // refused: no right to write there, a read-only medium or mount
  PLATFORM_NO_FOLDER,  // the folder is not there (or is no folder)
  PLATFORM_DISK_FULL,
  PLATFORM_WRITE_FAILED  // any other failure
};

// Makes a temporary file in folder ("" is the working folder) and removes it:
// the system's answer to that write.
PlatformWriteAnswer platform_folder_writable(const char* folder);
// The answer a system error code stands for: an errno value on POSIX systems,
// a GetLastError value on Windows.
PlatformWriteAnswer platform_write_answer(long code);
