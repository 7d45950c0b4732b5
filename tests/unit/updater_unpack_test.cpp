// Unpacking packages into update_new/: archives made by Info-ZIP zip and GNU
// tar, hostile ones made with Python's zipfile and tarfile, damaged and
// mutated ones. A refused package leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/file_size_limit.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/small_disk.h"
#include "tests/support/update_test_support.h"
#include "updater/updater.h"

namespace tests::updater_unpack_test {

namespace fs = std::filesystem;

namespace {

// Writes zips (zipfile) and tar.gz files (tarfile), one a line of the manifest
// file: kind, output path, then name and bytes pairs, all in hex but the kind.
const char* const MAKE_ARCHIVES = R"py(
import io, sys, tarfile, zipfile
for line in open(sys.argv[1]):
    words = line.split()
    kind, out = words[0], bytes.fromhex(words[1]).decode()
    pairs = [(bytes.fromhex(words[i]).decode('utf-8', 'surrogateescape'), bytes.fromhex(words[i + 1]))
             for i in range(2, len(words), 2)]
    if kind.startswith('zip'):
        method = zipfile.ZIP_STORED if kind == 'zip' else zipfile.ZIP_DEFLATED
        with zipfile.ZipFile(out, 'w', method) as z:
            for name, data in pairs:
                info = zipfile.ZipInfo('x')
                info.filename = name  # as it stands: zipfile would mend "..", "/" and drive letters
                info.compress_type = method
                z.writestr(info, data)
    else:
        fmt = tarfile.PAX_FORMAT if kind == 'pax' else tarfile.GNU_FORMAT
        with tarfile.open(out, 'w:gz', format=fmt) as t:
            for name, data in pairs:
                info = tarfile.TarInfo(name)
                if data.startswith(b'->'):
                    info.type = tarfile.SYMTYPE
                    info.linkname = data[2:].decode()
                    t.addfile(info)
                else:
                    info.size = len(data)
                    t.addfile(info, io.BytesIO(data))
)py";

std::string hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

using Files = std::vector<std::pair<std::string, std::string>>;

class Unpack : public UpdaterFolderTest {
 protected:
  void SetUp() override {
    UpdaterFolderTest::SetUp();
    // Files beside the program that no package may touch.
    write_whole_file(base + "vostrelan.ini", "settings");
    write_whole_file(folder.at("outside.txt"), "outside");
  }
  // Archives are made in batches: starting Python costs more than all the rest.
  std::vector<std::string> archives(const std::vector<std::pair<const char*, Files>>& wanted) {
    std::string manifest;
    for (size_t k = 0; k < wanted.size(); k++) {
      manifest += std::string(wanted[k].first) + " " + hex("made" + std::to_string(k));
      for (const auto& [name, bytes] : wanted[k].second) manifest += " " + hex(name) + " " + hex(bytes);
      manifest += "\n";
    }
    EXPECT_TRUE(write_whole_file(folder.at("manifest"), manifest));
    EXPECT_EQ(run_python(MAKE_ARCHIVES, {"manifest"}, folder.path()), 0);
    std::vector<std::string> made;
    for (size_t k = 0; k < wanted.size(); k++) {
      made.push_back(read_whole_file(folder.at("made" + std::to_string(k))));
      EXPECT_FALSE(made.back().empty()) << "archive " << k << " was not made";
      std::filesystem::remove(folder.at("made" + std::to_string(k)));
    }
    std::filesystem::remove(folder.at("manifest"));
    return made;
  }
  std::string archive(const char* kind, const Files& files) { return archives({{kind, files}})[0]; }

  int unpack(const std::string& bytes) {
    return updater_unpack(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  std::vector<std::string> staged() const {
    return std::vector<std::string>(updater.staged, updater.staged + updater.staged_count);
  }

  std::string staged_file(const std::string& name) const { return read_whole_file(base + "update_new/" + name); }

  // A refused package: failure, no staged name, no staging folder, nothing written anywhere.
  void expect_refused(const std::string& bytes, const std::string& what) {
    std::vector<std::string> before = folder_tree(folder.path());
    EXPECT_EQ(unpack(bytes), 0) << what;
    EXPECT_EQ(updater.staged_count, 0) << what;
    EXPECT_FALSE(file_is_there(base + "update_new")) << what;
    EXPECT_EQ(read_whole_file(base + "vostrelan.ini"), "settings") << what;
    EXPECT_EQ(read_whole_file(folder.at("outside.txt")), "outside") << what;
    EXPECT_EQ(folder_tree(folder.path()), before) << what;
  }

  // The files of the test package, made into a folder for zip and tar.
  void make_source_tree(const std::string& top, const std::string& long_name) {
    std::string big;
    for (int k = 0; k < 20000; k++) big += "line " + std::to_string(k % 97) + "\n";
    write_whole_file(folder.at("src/" + top + "vostrelan"), std::string("\x7f" "ELF program", 12));
    write_whole_file(folder.at("src/" + top + "docs/readme.txt"), big);
    write_whole_file(folder.at("src/" + top + "empty.txt"), "");
    if (!long_name.empty()) write_whole_file(folder.at("src/" + top + long_name), "long");
  }
};

TEST_F(Unpack, InfoZipStoredAndDeflatedUnderOneTopFolder) {
  make_source_tree("ferrow-v2/", "");
  for (const char* level : {"-0", "-9"}) {
    fs::remove(folder.at("pkg.zip"));
    ASSERT_EQ(run_tool({"zip", "-q", "-r", level, "pkg.zip", "ferrow-v2"}, folder.at("src")), 0);
    ASSERT_EQ(unpack(read_whole_file(folder.at("src/pkg.zip"))), 1) << level;
    std::vector<std::string> names = staged();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ferrow-v2/docs/readme.txt", "ferrow-v2/empty.txt",
                                               "ferrow-v2/vostrelan"}));
    EXPECT_EQ(updater.top_folder_length, 10u);
    for (const std::string& name : names) EXPECT_EQ(staged_file(name), read_whole_file(folder.at("src/" + name)));
  }
  fs::rename(folder.at("src/pkg.zip"), folder.at("pkg.zip"));
  // A new unpacking clears the earlier staging first.
  ASSERT_EQ(run_tool({"zip", "-q", "-0", "one.zip", "ferrow-v2/empty.txt"}, folder.at("src")), 0);
  ASSERT_EQ(unpack(read_whole_file(folder.at("src/one.zip"))), 1);
  EXPECT_EQ(folder_tree(base + "update_new"), (std::vector<std::string>{"ferrow-v2/", "ferrow-v2/empty.txt"}));
}

TEST_F(Unpack, GnuTarGzipWithLongNamesInBothFormats) {
  std::string long_name = "deep/" + std::string(120, 'n') + "/" + std::string(150, 'm') + ".txt";
  make_source_tree("", long_name);
  for (const char* format : {"--format=gnu", "--format=pax"}) {
    fs::remove(folder.at("src/pkg.tar.gz"));
    ASSERT_EQ(run_tool({"tar", format, "-czf", "pkg.tar.gz", "vostrelan", "docs", "empty.txt", "deep"},
                       folder.at("src")),
              0);
    ASSERT_EQ(unpack(read_whole_file(folder.at("src/pkg.tar.gz"))), 1) << format;
    std::vector<std::string> names = staged();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{long_name, "docs/readme.txt", "empty.txt", "vostrelan"}))
        << format;
    EXPECT_EQ(updater.top_folder_length, 0u);  // files at the top and in folders
    for (const std::string& name : names) EXPECT_EQ(staged_file(name), read_whole_file(folder.at("src/" + name)));
  }
}

TEST_F(Unpack, PythonArchivesAndPaxPathRecords) {
  const Files files = {{"./top.txt", "top"}, {"sub\\win.txt", "win"}, {"a/b/c.bin", std::string(3000, 'x')}};
  const char* const kinds[] = {"zip", "zipdeflate", "pax", "gnu"};
  // A pax name longer than a ustar header holds.
  std::string name = "p/" + std::string(150, 'q') + "/" + std::string(150, 'r');
  std::vector<std::string> made =
      archives({{kinds[0], files}, {kinds[1], files}, {kinds[2], files}, {kinds[3], files}, {"pax", {{name, "pax"}}}});
  for (int k = 0; k < 4; k++) {
    ASSERT_EQ(unpack(made[k]), 1) << kinds[k];
    EXPECT_EQ(staged(), (std::vector<std::string>{"top.txt", "sub/win.txt", "a/b/c.bin"})) << kinds[k];
    EXPECT_EQ(staged_file("a/b/c.bin"), std::string(3000, 'x'));
  }
  ASSERT_EQ(unpack(made[4]), 1);
  EXPECT_EQ(staged(), (std::vector<std::string>{name}));
  EXPECT_EQ(staged_file(name), "pax");
  EXPECT_EQ(updater.top_folder_length, 2u);
}

TEST_F(Unpack, HostileNamesFailTheWholePackage) {
  const std::vector<std::string> names = {
      "../evil.txt", "a/../../evil.txt", "ok/..", "..", "/abs.txt", "\\abs.txt", "C:/evil.txt", "c:evil.txt",
      "a\\..\\..\\evil.txt", "./../evil.txt", std::string("a\0b", 3), std::string(512, 'z'), "line\nfeed.txt",
      "tab\t.txt", "\x01.txt", "unit\x1f.txt", "del\x7f.txt",
      // Characters that Windows makes no name of.
      "a<b.txt", "a>b.txt", "say\"hi\".txt", "pipe|.txt", "what?.txt", "star*.txt", "docs/a?/x.txt",
      // Names that Windows opens as another file (trailing dots and spaces dropped, short names) or a device.
      "vostrelan.ini.", "vostrelan.hi ", "states./vostrelan-1-mame.state", "VOSTRE~1.INI", "docs~2/x.txt", "x..",
      "vostre~1", "A~1.B", "ab~12345.txt", "\u00c9t\u00e9~1.txt", "~1", "a~1.",
      "NUL", "con.txt", "COM1.zip", "LPT1", "CONIN$", "conout$.log", "docs/Aux.tar.gz", "nul .txt", "lpt9",
      "COM\u00b9", "lpt\u00b3.txt"};
  // Two members that Windows takes for one file (letter case beyond ASCII), or for a file and its folder.
  const std::vector<std::pair<std::string, std::string>> twins = {
      {"\u00c9.txt", "\u00e9.txt"},                    // Latin-1 Supplement
      {"docs/\u00c5ngstr\u00f6m.txt", "DOCS/\u00e5NGSTR\u00d6M.TXT"},
      {"\u0141\u00f3d\u017a.txt", "\u0142\u00f3d\u0179.txt"},  // Latin Extended-A
      {"\u00ff.txt", "\u0178.txt"},
      {"\u03a3\u0391\u03a3.txt", "\u03c3\u03b1\u03c2.txt"},  // Greek, with the final sigma
      {"\u0416\u0401.txt", "\u0436\u0451.txt"},          // Cyrillic
      {"\u212a.txt", "k.txt"},                          // the Kelvin sign
      {"\uff21.txt", "\uff41.txt"},                     // full-width letters
      // A file where the other's folder goes.
      {"docs", "DOCS/x.txt"},
      {"\u00c9b\u00e8ne/a.txt", "\u00e9b\u00e8ne"},
  };
  std::vector<std::pair<const char*, Files>> wanted;
  std::vector<std::string> what;
  for (const char* kind : {"zip", "gnu", "pax"}) {
    for (const std::string& name : names) {
      if (name.find('\0') != std::string::npos && kind[0] != 'z') continue;  // tar names end at a NUL
      wanted.push_back({kind, {{"good.txt", "good"}, {name, "evil"}}});
      what.push_back(std::string(kind) + " " + name);
    }
    for (const auto& [one, other] : twins) {
      wanted.push_back({kind, {{one, "one"}, {"good.txt", "good"}, {other, "other"}}});
      what.push_back(std::string(kind) + " " + one + " and " + other);
    }
  }
  // Bytes that are no UTF-8 (only tar keeps them as they are).
  for (const char* bad : {"\xff.txt", "a\xc3.txt", "\xc0\xaf.txt", "\xed\xa0\x80.txt", "\xf4\x90\x80\x80.txt"}) {
    wanted.push_back({"gnu", {{"good.txt", "good"}, {bad, "evil"}}});
    what.push_back(std::string("gnu, no UTF-8: ") + bad);
  }
  // Not refused: such names inside another folder, names that only look alike
  // (a "~" and digits that no short name can hold; letters that differ beyond
  // case), and the player's names, which the install refuses, naming them.
  const Files alike = {{"docs/rom/readme.txt", "1"}, {"..x/y", "2"}, {"x..y", "3"},       {"romx", "4"},
                       {"COM10.txt", "5"},          {"nully", "6"}, {"console.txt", "7"}, {"lpt", "8"},
                       {"a~b1.txt", "9"},           {"com\u00b9x", "10"}, {".hidden", "11"},
                       {"changes~2024.txt", "12"},  {"zlib~1.2.13.txt", "13"}, {"a~1b2c3d4e.txt", "14"},
                       {"docs~2.long", "15"},       {"ab~1.c.d", "16"}, {"\u00c9.txt", "17"}, {"\u00ca.txt", "18"},
                       {"\u00df.txt", "19"},        {"ss.txt", "20"}, {"\u03a3.txt", "21"}, {"\u0421.txt", "22"},
                       {"C.txt", "23"},             {"vostrelan.ini", "24"}, {"rom/tzv.zip", "25"}};
  wanted.push_back({"zip", alike});
  wanted.push_back({"gnu", alike});
  std::vector<std::string> made = archives(wanted);
  for (size_t k = 0; k + 2 < made.size(); k++) expect_refused(made[k], what[k]);
  for (size_t k = made.size() - 2; k < made.size(); k++) {
    ASSERT_EQ(unpack(made[k]), 1);
    EXPECT_EQ(updater.staged_count, static_cast<int>(alike.size()));
  }
}

TEST_F(Unpack, PlayersFilesAreFoundHoweverTheirNamesAreSpelt) {
  // Each behind the top folder "pkg/" that the install strips, so each would
  // land on a player's file: staged, then refused by the install, which names
  // the file as it would land ("" where the unpacking refuses it already).
  const std::vector<std::pair<std::string, std::string>> names = {
      {"pkg/./vostrelan.ini", "vostrelan.ini"},   {"pkg//vostrelan.ini", "vostrelan.ini"},
      {"pkg/.//./vostrelan.hi", "vostrelan.hi"},  {"pkg\\.\\vostrelan.ini", "vostrelan.ini"},
      {"pkg/\\vostrelan.hi", "vostrelan.hi"},    {"./pkg/./vostrelan.ini", "vostrelan.ini"},
      {"pkg/STATES/x", "STATES/x"},               {"pkg/./states/slot1.state", "states/slot1.state"},
      {"pkg/states//x", "states/x"},              {"pkg/Replays/./x.inp", "Replays/x.inp"},
      {"pkg/a/../vostrelan.hi", ""},              {"pkg//rom/tzv.zip", "rom/tzv.zip"},
      {"pkg/./update_old.txt", "update_old.txt"}, {"pkg/update_new//x", "update_new/x"},
      {"pkg/./states", "states"},                 {"pkg/Vostrelan.Ini", "Vostrelan.Ini"},
      {"pkg/vostrelan.\u0130ni", "vostrelan.\u0130ni"},
      // One file twice: the same name spelt otherwise, or in another case.
      {"pkg/./vostrelan", ""}, {"pkg//vostrelan", ""}, {"pkg/VOSTRELAN", ""}};
  std::vector<std::pair<const char*, Files>> wanted;
  std::vector<std::string> what, refusal;
  for (const char* kind : {"zip", "gnu", "pax"}) {
    for (const auto& [name, landing] : names) {
      wanted.push_back({kind, {{"pkg/vostrelan", "program"}, {name, "evil"}}});
      what.push_back(std::string(kind) + " " + name);
      refusal.push_back(landing);
    }
  }
  // Spelt otherwise but no player's file: staged under the plain name.
  wanted.push_back({"pax", {{"pkg/vostrelan", "program"}, {"pkg/.//docs/./readme.txt", "doc"}, {"pkg//docs/.", "a folder"}}});
  std::vector<std::string> made = archives(wanted);
  for (size_t k = 0; k + 1 < made.size(); k++) {
    if (refusal[k].empty()) {
      expect_refused(made[k], what[k]);
      continue;
    }
    std::vector<std::string> before = folder_tree(folder.path());
    ASSERT_EQ(unpack(made[k]), 1) << what[k];
    updater.status.store(UPDATER_READY);
    EXPECT_EQ(updater_install(), 0) << what[k];
    EXPECT_EQ(updater_status(), UPDATER_FAILED) << what[k];
    EXPECT_EQ(updater_message(), "the package would replace your file " + shown_name(refusal[k])) << what[k];
    EXPECT_EQ(updater.staged_count, 0) << what[k];
    EXPECT_EQ(read_whole_file(base + "vostrelan.ini"), "settings") << what[k];
    EXPECT_EQ(folder_tree(folder.path()), before) << what[k];
  }
  ASSERT_EQ(unpack(made.back()), 1);
  EXPECT_EQ(staged(), (std::vector<std::string>{"pkg/vostrelan", "pkg/docs/readme.txt"}));
  EXPECT_EQ(updater.top_folder_length, 4u);
  EXPECT_EQ(staged_file("pkg/docs/readme.txt"), "doc");
}

TEST_F(Unpack, LinksAreNeitherMadeNorFollowed) {
  // A symbolic link in the package is skipped; a file under its name is a plain folder's.
  const char* const names[] = {"file.txt", "dir/outside.txt", "dir/new.txt", "dir/sub/new.txt"};
  std::vector<std::string> made = archives({{"gnu", {{"link", "->" + folder.path()}, {"link/x.txt", "inside"}}},
                                            {"zip", {{names[0], "evil"}}},
                                            {"zip", {{names[1], "evil"}}},
                                            {"zip", {{names[2], "evil"}}},
                                            {"zip", {{names[3], "evil"}}}});
  ASSERT_EQ(unpack(made[0]), 1);
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(base + "update_new/link")));
  EXPECT_EQ(staged(), (std::vector<std::string>{"link/x.txt"}));
  updater_unpack(nullptr, 0);

  // Links that something else laid in update_new are not written through.
  fs::create_directories(base + "update_new");
  fs::create_symlink(folder.at("outside.txt"), base + "update_new/file.txt");
  fs::create_directory_symlink(folder.path(), base + "update_new/dir");
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(unpack(made[k + 1]), 0) << names[k];
    EXPECT_EQ(read_whole_file(folder.at("outside.txt")), "outside");
    EXPECT_FALSE(file_is_there(folder.at("new.txt")));
    EXPECT_FALSE(file_is_there(folder.at("sub"))) << names[k];  // not even a folder made through the link
  }
}

#ifndef _WIN32  // Windows has no limit on a process's file size to stand in for a full disk.
TEST_F(Unpack, AFullDiskLeavesNothingStaged) {
  std::string big;
  for (int k = 0; k < 40000; k++) big += std::to_string(k * 7919 % 100003) + "\n";
  write_whole_file(folder.at("src/pkg/small.txt"), "small");
  write_whole_file(folder.at("src/pkg/data/big.bin"), big);
  write_whole_file(folder.at("src/pkg/last.txt"), "last");
  // The file that fills the disk after others, and as the first of its package.
  const std::vector<std::vector<std::string>> tools = {
      {"zip", "-q", "-9", "pkg.zip", "pkg/small.txt", "pkg/data/big.bin", "pkg/last.txt"},
      {"zip", "-q", "-0", "pkg.zip", "pkg/data/big.bin", "pkg/small.txt"},
      {"tar", "-czf", "pkg.tar.gz", "pkg/small.txt", "pkg/data/big.bin", "pkg/last.txt"},
      {"tar", "-czf", "pkg.tar.gz", "pkg/data/big.bin", "pkg/small.txt"}};
  for (const std::vector<std::string>& tool : tools) {
    const std::string& out = tool[tool[0] == "zip" ? 3 : 2];
    fs::remove(folder.at("src/" + out));
    ASSERT_EQ(run_tool(tool, folder.at("src")), 0);
    std::string package = read_whole_file(folder.at("src/" + out));
    std::string what;
    for (const std::string& word : tool) what += word + " ";
    {
      FileSizeLimit full(big.size() / 2);
      ASSERT_TRUE(full.active());
      expect_refused(package, what);
    }
    // The same package on a disk with room.
    ASSERT_EQ(unpack(package), 1) << what;
    EXPECT_EQ(staged_file("pkg/data/big.bin"), big) << what;
    updater_unpack(nullptr, 0);
  }
}
#endif

// A folder that cannot be made leaves the system's answer in errno, which
// the install tells the player; one that stands as something else says so.
TEST_F(Unpack, AFolderNotMadeKeepsTheSystemsAnswer) {
  const std::string program = base.substr(0, base.size() - 1), outside = folder.at("elsewhere");
  struct Case {
    const char* what;
    // Makes the folder a/ refuse; what it gives is kept until the case ends, NULL when it cannot be made here.
    std::function<std::shared_ptr<void>()> refuse;
    std::vector<int> reasons;  // errno as it may be, by the system
  };
  const std::vector<Case> cases = {
      {"a disk with room for no folder more",
       [&]() -> std::shared_ptr<void> {
         auto disk = std::make_shared<SmallDisk>(program, "1m", 16);
         if (!disk->made) return nullptr;
         fill_disk_entries(base + "entry");
         return disk;
       },
       {ENOSPC}},
      {"a folder that cannot be written",
       [&]() -> std::shared_ptr<void> {
         auto locked = std::make_shared<ReadOnlyFolder>(program);
         return locked->made ? locked : nullptr;
       },
       {EPERM, EACCES, EROFS}},
      {"a link to a folder",
       [&]() -> std::shared_ptr<void> {
         auto link = std::make_shared<TestLink>(outside, base + "a");
         return link->made ? link : nullptr;
       },
       {ELOOP}},
      {"a file",
       [&]() -> std::shared_ptr<void> {
         if (!write_whole_file(base + "a", "the player's")) return nullptr;
         return std::make_shared<int>();
       },
       {ENOTDIR}},
  };
  for (const Case& c : cases) {
    fs::remove_all(base);
    fs::create_directories(base);
    fs::remove_all(outside);
    fs::create_directories(outside);
    std::shared_ptr<void> refusing = c.refuse();
    if (!refusing) {
      std::printf("skipped: %s cannot be made here\n", c.what);
      continue;
    }
    errno = 0;
    EXPECT_EQ(updater_make_folders((base + "a/b/new.txt").c_str()), 0) << c.what;
    const int reason = errno;
    EXPECT_TRUE(std::count(c.reasons.begin(), c.reasons.end(), reason)) << c.what << ": " << std::strerror(reason);
    EXPECT_TRUE(fs::is_empty(outside)) << c.what;
  }
}

TEST_F(Unpack, ZipEndRecordFoundBehindUpTo65536Bytes) {
  std::string zip = archive("zip", {{"a.txt", "a"}});
  ASSERT_EQ(unpack(zip + std::string(65536, 'c')), 1);
  EXPECT_EQ(staged(), (std::vector<std::string>{"a.txt"}));
  updater_unpack(nullptr, 0);
  expect_refused(zip + std::string(65537, 'c'), "65537 bytes after the record");
}

TEST_F(Unpack, AtMost256Files) {
  Files files;
  for (int k = 0; k < 257; k++) files.push_back({"f" + std::to_string(k), "x"});
  Files fewer(files.begin(), files.end() - 1);
  std::vector<std::string> made = archives({{"zip", files}, {"zip", fewer}});
  expect_refused(made[0], "257 files");
  ASSERT_EQ(unpack(made[1]), 1);
  EXPECT_EQ(updater.staged_count, 256);
}

TEST_F(Unpack, AllTheFilesOfAPackageTogetherHaveACap) {
  auto stage = [](const char* name, const std::string& bytes) {
    return updater_stage_file(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  // As if the package had already written all but three bytes of what it may.
  updater.staged_bytes = UPDATER_MAX_TOTAL - 3;
  EXPECT_EQ(stage("four.txt", "four"), 0);
  EXPECT_FALSE(file_is_there(base + "update_new/four.txt"));
  EXPECT_EQ(stage("three.txt", "abc"), 1);
  EXPECT_EQ(stage("one.txt", "a"), 0);
  EXPECT_EQ(stage("empty.txt", ""), 1);
  updater_clear_staging();
}

TEST_F(Unpack, DamagedArchivesAreRefused) {
  std::vector<std::string> made = archives({{"zipdeflate", {{"a.txt", std::string(500, 'a')}, {"b.txt", "bbbb"}}},
                                            {"gnu", {{"a.txt", std::string(500, 'a')}}},
                                            {"zip", {{"s.txt", "stored"}}}});
  const std::string& zip = made[0];
  const std::string& tgz = made[1];
  auto patched = [](std::string s, size_t at, const std::string& bytes) { return s.replace(at, bytes.size(), bytes); };
  size_t central = zip.rfind(std::string("PK\1\2", 4));
  size_t first_central = zip.find(std::string("PK\1\2", 4));
  size_t end = zip.rfind(std::string("PK\5\6", 4));
  ASSERT_NE(central, std::string::npos);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "empty"},
      {"PK\3", "three bytes"},
      {std::string(100, 'x'), "not an archive"},
      {zip.substr(0, zip.size() / 2), "cut in half"},
      {patched(zip, first_central, "PK\1\3"), "a bad central signature"},
      {patched(zip, end + 16, std::string("\xff\xff\xff\x00", 4)), "directory past the end"},
      {patched(zip, end + 10, std::string("\x03\x00", 2)), "one entry more than there are"},
      {patched(zip, first_central + 10, std::string("\x0c\x00", 2)), "an unknown method"},
      {patched(zip, first_central + 8, std::string("\x01\x00", 2)), "encrypted"},
      {patched(zip, first_central + 24, std::string("\xf5\x01\x00\x00", 4)), "inflates to another size"},
      {patched(zip, first_central + 24, std::string("\x01\x00\x00\x10", 4)), "over 256 MiB"},
      {patched(zip, first_central + 42, std::string("\xff\xff\xff\x7f", 4)), "local header past the end"},
      {patched(zip, first_central + 20, std::string("\xff\xff\xff\x7f", 4)), "data past the end"},
      {patched(zip, central + 28, std::string("\x00\x02", 2)), "a name of 512 bytes"},
      {patched(tgz, tgz.size() - 4, std::string(4, '\0')), "gzip trailer says 0 bytes"},
      {patched(tgz, tgz.size() - 4, std::string("\x00\x00\x00\x20", 4)), "gzip trailer over 256 MiB"},
      {patched(tgz, tgz.size() - 4, std::string("\x01\x02\x00\x00", 4)), "gzip trailer another size"},
      {patched(tgz, 2, std::string(1, '\x07')), "gzip with another method"},
      {tgz.substr(0, 18), "gzip without its body"},
  };
  for (const auto& [bytes, what] : cases) expect_refused(bytes, what);
  // A stored member whose two sizes differ.
  const std::string& stored = made[2];
  size_t c = stored.find(std::string("PK\1\2", 4));
  expect_refused(patched(stored, c + 24, std::string("\x05\x00\x00\x00", 4)), "stored sizes differ");
}

TEST_F(Unpack, GzipHeaderFieldsAreSkipped) {
  // FEXTRA, FNAME, FCOMMENT and FHCRC before a body made by Python's zlib.
  const char* script = R"py(
import io, struct, sys, tarfile, zlib
tar = io.BytesIO()
with tarfile.open(fileobj=tar, mode='w') as t:
    info = tarfile.TarInfo('g.txt'); info.size = 5; t.addfile(info, io.BytesIO(b'hello'))
raw = tar.getvalue()
c = zlib.compressobj(9, zlib.DEFLATED, -15); body = c.compress(raw) + c.flush()
head = b'\x1f\x8b\x08' + bytes([2 | 4 | 8 | 16]) + b'\0\0\0\0\0\xff' + struct.pack('<H', 3) + b'xyz' + b'name\0' + b'comment\0' + b'\0\0'
open(sys.argv[1], 'wb').write(head + body + struct.pack('<II', zlib.crc32(raw), len(raw)))
)py";
  ASSERT_EQ(run_python(script, {folder.at("made")}), 0);
  ASSERT_EQ(unpack(read_whole_file(folder.at("made"))), 1);
  EXPECT_EQ(staged_file("g.txt"), "hello");
}

TEST_F(Unpack, MutatedArchivesNeverWriteOutside) {
  const Files files = {{"a/one.txt", std::string(700, 'o')}, {"a/two.txt", "two"}};
  const std::vector<std::string> made = archives({{"zipdeflate", files}, {"pax", files}});
  const std::string& zip = made[0];
  const std::string& tgz = made[1];
  const std::vector<std::string> before = folder_tree(folder.path());
  uint32_t x = 2024;
  for (const std::string* original : {&zip, &tgz}) {
    for (int round = 0; round < 300; round++) {
      std::string bytes = *original;
      for (int flips = 0; flips < 1 + round % 4; flips++) {
        x = x * 1664525u + 1013904223u;
        bytes[(x >> 8) % bytes.size()] = static_cast<char>(x >> 24);
      }
      if (!unpack(bytes)) {
        EXPECT_EQ(updater.staged_count, 0);
      }
      updater_unpack(nullptr, 0);  // clears what was staged
      ASSERT_EQ(folder_tree(folder.path()), before) << "round " << round;
      EXPECT_EQ(read_whole_file(folder.at("outside.txt")), "outside");
    }
  }
}

}  // namespace

}  // namespace tests::updater_unpack_test
