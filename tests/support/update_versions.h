// The versions of a program folder that the updater's kill and lock tests
// install over each other, the player's entries beside them, and whole trees
// of entries (files, folders, links) read, laid out and copied as the disk holds them.
#pragma once
#include <map>
#include <string>

#include "updater/updater.h"

// Entries below a folder: a file's bytes, FOLDER for a folder, LINK + where a link points.
using Files = std::map<std::string, std::string>;
extern const std::string FOLDER;
extern const std::string LINK;

extern const Files OLD_VERSION;
extern const Files NEW_VERSION;
// Whichever version the start kept, this one replaces every file of it.
extern const Files NEWER_VERSION;
extern const Files PLAYERS;

// Every entry below the folder, links not followed: files, folders and links alike.
Files tree_under(const std::string& root);
// The tree a version and the player's entries make: their files and the folders they stand in.
Files tree_of(Files version);
// Makes the entries below base (a path ending in a separator); a gtest failure names one that cannot be made.
void lay_out(const std::string& base, const Files& files);
// Stages a version under pkg/ as the download does, ready to install.
void stage_version(const Files& version);
// A zip of stored files under the top folder "pkg/": a release's package.
std::string zip_of(const Files& files);
// Stages that package of the files as the download does (updater_stage_package): 1/0.
int stage_package(const Files& files);
