// The versions and trees of update_versions.h.
#include "tests/support/update_versions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "tests/support/update_test_support.h"

namespace fs = std::filesystem;

const std::string FOLDER = "<folder>";
const std::string LINK = "-> ";

const Files OLD_VERSION = {{"vostrelan", "old program"},
                           {"README.md", "old readme"},
                           {"docs/guide.txt", "old guide"},
                           {UPDATE_OWN_LIST, "vostrelan\nREADME.md\ndocs/guide.txt\nvostrelan-files.txt\n"}};
const Files NEW_VERSION = {{"vostrelan", "new program"},
                           {"README.md", "new readme"},
                           {"docs/guide.txt", "new guide"},
                           {"docs/new.txt", "a new file"},
                           {"extras/deep/new.txt", "in folders of its own"},
                           {UPDATE_OWN_LIST, "vostrelan\nREADME.md\ndocs/guide.txt\ndocs/new.txt\n"
                                             "extras/deep/new.txt\nvostrelan-files.txt\n"}};
// Whichever version the start kept, this one replaces every file of it.
const Files NEWER_VERSION = {{"vostrelan", "newer program"},
                             {"README.md", "newer readme"},
                             {"docs/guide.txt", "newer guide"},
                             {"docs/new.txt", "a newer file"},
                             {"extras/deep/new.txt", "newer, in folders of its own"},
                             {UPDATE_OWN_LIST, NEW_VERSION.at(UPDATE_OWN_LIST)}};
const Files PLAYERS = {{"notes.txt", "a note of the player's"},
                       {"docs/mine.txt", "the player's, beside the program's"},
                       {"vostrelan.hi", "scores"},
                       {"empty", FOLDER}
#ifndef _WIN32
                       // MinGW's std::filesystem makes no symbolic link (README, the Windows test run).
                       ,
                       {"docs/to-notes", LINK + "../notes.txt"}
#endif
};

// Every entry below the folder, links not followed: files, folders and links alike.
Files tree_under(const std::string& root) {
  Files found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().lexically_relative(root).generic_string();
    if (it->is_symlink())
      found[name] = LINK + fs::read_symlink(it->path()).generic_string();
    else if (it->is_directory())
      found[name] = FOLDER;
    else if (it->is_regular_file())
      found[name] = read_whole_file(it->path().string());
    else
      found[name] = "<other>";
  }
  return found;
}

// The tree a version and the player's entries make: their files and the folders they stand in.
Files tree_of(Files version) {
  version.insert(PLAYERS.begin(), PLAYERS.end());
  Files tree = version;
  for (const auto& entry : version)
    for (fs::path folder = fs::path(entry.first).parent_path(); !folder.empty(); folder = folder.parent_path())
      tree[folder.generic_string()] = FOLDER;
  return tree;
}

void lay_out(const std::string& base, const Files& files) {
  for (const auto& [name, bytes] : files) {
    if (bytes == FOLDER) {
      fs::create_directories(base + name);
    } else if (bytes.rfind(LINK, 0) == 0) {
      fs::create_directories(fs::path(base + name).parent_path());
      fs::create_symlink(bytes.substr(LINK.size()), base + name);
    } else {
      ASSERT_TRUE(write_whole_file(base + name, bytes)) << name;
    }
  }
}

// Stages a version under pkg/ as the download does, ready to install.
void stage_version(const Files& version) {
  updater_free_staged();
  updater.installed = 0;
  for (const auto& [name, bytes] : version) {
    std::string staged = "pkg/" + name;
    ASSERT_EQ(updater_stage_file(staged.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 1);
  }
  updater.top_folder_length = 4;
  updater.status.store(UPDATER_READY);
}

namespace {

void put_uint(std::string* out, uint32_t value, int bytes) {
  for (int k = 0; k < bytes; k++) out->push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
}

// What a zip's local header and its directory record both hold of a stored
// file, from its flags on: no CRC (the unpacking checks none), its size twice, its name's length.
void put_stored_entry(std::string* out, uint32_t size, const std::string& name) {
  put_uint(out, 0, 4);  // flags, method: stored
  put_uint(out, 0, 4);  // time, date
  put_uint(out, 0, 4);  // CRC
  put_uint(out, size, 4);
  put_uint(out, size, 4);
  put_uint(out, static_cast<uint32_t>(name.size()), 2);
}

}  // namespace

std::string zip_of(const Files& files) {
  std::string zip, directory;
  for (const auto& [rel, bytes] : files) {
    const std::string name = "pkg/" + rel;
    const uint32_t offset = static_cast<uint32_t>(zip.size());
    put_uint(&zip, 0x04034b50, 4);
    put_uint(&zip, 10, 2);  // the version needed
    put_stored_entry(&zip, static_cast<uint32_t>(bytes.size()), name);
    put_uint(&zip, 0, 2);  // extra
    zip += name + bytes;
    put_uint(&directory, 0x02014b50, 4);
    put_uint(&directory, 10, 2);  // made by
    put_uint(&directory, 10, 2);  // needed
    put_stored_entry(&directory, static_cast<uint32_t>(bytes.size()), name);
    put_uint(&directory, 0, 4);  // extra, comment
    put_uint(&directory, 0, 4);  // disk, internal attributes
    put_uint(&directory, 0, 4);  // external attributes
    put_uint(&directory, offset, 4);
    directory += name;
  }
  const uint32_t at = static_cast<uint32_t>(zip.size());
  zip += directory;
  put_uint(&zip, 0x06054b50, 4);
  put_uint(&zip, 0, 4);  // disks
  put_uint(&zip, static_cast<uint32_t>(files.size()), 2);
  put_uint(&zip, static_cast<uint32_t>(files.size()), 2);
  put_uint(&zip, static_cast<uint32_t>(directory.size()), 4);
  put_uint(&zip, at, 4);
  put_uint(&zip, 0, 2);  // comment
  return zip;
}

int stage_package(const Files& files) {
  const std::string zip = zip_of(files);
  return updater_stage_package(reinterpret_cast<const uint8_t*>(zip.data()), zip.size());
}
