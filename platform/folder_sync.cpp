// The calls of folder_sync.h that are the same on every system.
#include "platform/folder_sync.h"

int (*platform_folder_synced_hook)(const char* folder) = nullptr;
