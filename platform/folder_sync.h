// Putting a folder's entries on the disk: after a rename, the file's new name
// (and the old one's absence) survives a power cut only once the folder
// itself is written. On Linux an fsync of the folder; on Windows the renames
// are made with MOVEFILE_WRITE_THROUGH, which returns once they are on the
// disk, so there is nothing left to push. The system's own calls live in
// folder_sync_posix.cpp and folder_sync_windows.cpp.
#pragma once

// Puts the entries of folder (a path, "/" separators; a trailing separator
// does no harm) on the disk; 1 when done, else 0.
int platform_sync_folder(const char* folder);
// Called with the folder after each platform_sync_folder that worked; null in
// the program. Tests count them, and make one fail as a failing disk does
// (EIO) by answering 0.
extern int (*platform_folder_synced_hook)(const char* folder);
