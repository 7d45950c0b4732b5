// Replay list: the kept replays of the settings folder's replays/, newest first
// (their names begin with the date and time they were recorded), each with a
// short date label and a description of its mode, its origin and its length,
// for the menu's REPLAYS screen; and deleting one.
//
// Owns `replay_names`, the listed names without ".inp", which the screen's items index.
#pragma once
#include <cstddef>

constexpr int REPLAYLIST_MAX = 20;
constexpr int REPLAY_NAME_SIZE = 64;
constexpr int REPLAY_TEXT_SIZE = 16;  // a label or a description, with its terminator
constexpr int REPLAYLIST_FOLDER_SIZE = 1300;

extern char replay_names[REPLAYLIST_MAX][REPLAY_NAME_SIZE];
extern int replay_name_count;  // entries of replay_names in use

// "<settings folder>replays".
void replaylist_folder(char* out, size_t size);
// The kept replays of folder (files "*.inp", names of 1 to 63 characters before
// ".inp"), newest first: the first `max` names go to names; returns how many.
// A folder that cannot be read lists none.
int replaylist_scan(const char* folder, char (*names)[REPLAY_NAME_SIZE], int max);
// The label "MM-DD HH:MM" and the description "<BOARD|MAME>[+] M:SS" of a kept
// replay, read from its name and, for the "+" of a replay begun from a loaded
// state, its file's first four lines. Fields the name does not hold read as 0.
void replaylist_describe(const char* folder, const char* name, char* label, size_t label_size, char* description,
                         size_t description_size);
// Removes the replay's ".inp" and ".state" files; 1 when its ".inp" is gone, 0 when it is still
// there (errno then tells why).
int replaylist_delete(const char* folder, const char* name);
// Scans the replays folder into replay_names, describes each and fills the menu's REPLAYS screen.
void replaylist_refresh();
