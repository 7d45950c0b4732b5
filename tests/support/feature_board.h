// An in-process board for the player features' tests: a ROM image in memory,
// the board reset as a board start leaves it, the settings at their defaults
// with their file in a temporary folder (so states/ and replays/ go there), and
// the front end's run state cleared. No dispatcher runs: a state load returns
// as it does at a board start.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

// Resets the board in a mode (ACCURACY_MAME or ACCURACY_BOARD) and every
// global the features and the frame callback share; the settings folder is `folder`.
void feature_board_start(const TempFolder& folder, int32_t accuracy);
// A whole save-state image of the board as it stands, resuming at pc, with its frame number.
std::vector<uint8_t> feature_board_image(uint16_t pc, uint64_t frame);
// The file's bytes ("" when it cannot be read).
std::string feature_read_file(const std::string& path);
// Writes bytes into a file; true when all were written.
bool feature_write_file(const std::string& path, const void* bytes, size_t size);
// The names of the folder's files, sorted ("" entries never).
std::vector<std::string> feature_list_folder(const std::string& folder);
