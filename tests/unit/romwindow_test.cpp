// ROM-set drop window: scripted and pushed drops of the fixture set's zips,
// folders and loose files; what the status says; what lands in the rom folder;
// bad input; the window's picture read back by ffmpeg and compared with goldens.
#include "features/romwindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/romset.h"
#include "features/state_files.h"
#include "services/message.h"
#include "tests/support/drop_fixture.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_folder.h"

namespace tests::romwindow_test {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

const char* const PARENT_MISSING =
    "tz2.bin, tz1.bin, tz11.bin, tz10.bin, tz9.bin, tz8.bin, tz7.bin, tz6.bin, tz16.bin, tz15.bin, tz13.bin, "
    "tz12.bin, tbp24s10.14k, 63s141.2e";
const char* const ALL_MISSING =
    "rw04g.bin, rw03g.bin, rw05g.bin, tz2.bin, tz1.bin, tz11.bin, tz10.bin, tz9.bin, tz8.bin, tz7.bin, tz6.bin, "
    "tzv13.n4, tz16.bin, tz15.bin, tzv16.l4, tz13.bin, tz12.bin, tbp24s10.14k, 63s141.2e";

// The window's picture as 768 x 432 RGB triples, decoded by ffmpeg (PNG or BMP).
Bytes decode(const fs::path& picture, const fs::path& scratch) {
  fs::path raw = scratch / (picture.filename().string() + ".rgb");
  if (spawn_wait({"ffmpeg", "-v", "error", "-y", "-i", picture.string(), "-f", "rawvideo", "-pix_fmt", "rgb24",
                  raw.string()}) != 0)
    return {};
  return read_bytes(raw);
}

uint32_t pixel(const Bytes& rgb, int x, int y) {
  size_t at = (static_cast<size_t>(y) * ROMWINDOW_WIDTH + x) * 3;
  return static_cast<uint32_t>(rgb[at] << 16 | rgb[at + 1] << 8 | rgb[at + 2]);
}

// The smallest box around every pixel of a colour in the rows from top up to
// bottom (not included): {left, top, right, bottom}, or all -1.
std::vector<int> box_of(const Bytes& rgb, uint32_t colour, int top = 0, int bottom = ROMWINDOW_HEIGHT) {
  std::vector<int> box = {-1, -1, -1, -1};
  for (int y = top; y < bottom; y++)
    for (int x = 0; x < ROMWINDOW_WIDTH; x++)
      if (pixel(rgb, x, y) == colour) {
        if (box[0] < 0 || x < box[0]) box[0] = x;
        if (box[1] < 0) box[1] = y;
        if (x > box[2]) box[2] = x;
        box[3] = y;
      }
  return box;
}

// Pixels of the grey text in the rows from top up to bottom (not included).
int grey_in_rows(const Bytes& rgb, int top, int bottom) {
  int count = 0;
  for (int y = top; y < bottom; y++)
    for (int x = 0; x < ROMWINDOW_WIDTH; x++) count += pixel(rgb, x, y) == ROMWINDOW_GREY;
  return count;
}

// Each test: its own folder with the fixture set, the two zips split as the
// window counts them, a program folder whose rom folder starts absent, and SDL
// with the dummy video driver.
class RomWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TOOL("zip");
    dir = temp_folder_make("vf_romwindow");
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(drop_fixture_make(dir, host_tool("make-fixture-romset").c_str()), 1);
    loose = dir / "fixture" / "loose";
    set = dir / "set";
    own_zip = (set / "vostrelap.zip").string();
    parent_zip = (set / "tzv.zip").string();
    rom = dir / "program" / "rom";
    fs::create_directories(dir / "program");
    image = std::make_unique<RomSetImage>();
    romset_clear(image.get());
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override {
    romwindow_keep_folder = nullptr;
    SDL_Quit();
    temp_folder_remove(dir.string());
  }

  // A scripted run of the comma-separated drops.
  int run_script(const std::string& drops, const char* shot = nullptr) {
    romwindow_set_test(drops.c_str(), shot);
    return romwindow_run(image.get(), rom.string().c_str(), found, sizeof found);
  }

  std::string status() const { return romwindow_status; }

  std::vector<std::string> rom_folder_files() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(rom, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir, loose, set, rom;
  std::string own_zip, parent_zip;
  std::unique_ptr<RomSetImage> image;
  char found[1100] = "unchanged";
};

TEST_F(RomWindow, StatusCountsTheFilesAndAsksForTheZipsStillMissing) {
  struct Case {
    const char* what;
    std::vector<std::string> drops;
    int result;
    std::string status;
    uint32_t colour;
  };
  const Case cases[] = {
      {"the set's own zip", {"own"}, 0,
       std::string("5 OF THE 19 FILES FOUND.\nNOW DROP TZV.ZIP.\n") + PARENT_MISSING, ROMWINDOW_AMBER},
      {"the parent's zip", {"parent"}, 0, "14 OF THE 19 FILES FOUND.\nNOW DROP VOSTRELAP.ZIP.\n" + std::string(
                                              "rw04g.bin, rw03g.bin, rw05g.bin, tzv13.n4, tzv16.l4"), ROMWINDOW_AMBER},
      {"both", {"own", "parent"}, 1, "FOUND IT ALL! STARTING...", ROMWINDOW_GREEN},
      {"neither", {"text"}, 0,
       std::string("THAT HAS NONE OF THE SET'S FILES.\n0 OF THE 19 FILES FOUND.\nNOW DROP VOSTRELAP.ZIP AND TZV.ZIP.\n") +
           ALL_MISSING,
       ROMWINDOW_RED},
  };
  write_text(dir / "notes.txt", "not a ROM");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    romset_clear(image.get());
    std::string drops;
    for (const std::string& d : c.drops)
      drops += (drops.empty() ? "" : ",") + (d == "own" ? own_zip : d == "parent" ? parent_zip : (dir / "notes.txt").string());
    EXPECT_EQ(run_script(drops), c.result);
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(romwindow_status_colour, c.colour);
  }
}

TEST_F(RomWindow, StatusOfFilesMissingFromBothZips) {
  for (int row = 0; row < ROM_FILE_COUNT; row++) image->present[row] = 1;
  image->present[3] = 0;   // tz2.bin, the parent's
  image->present[14] = 0;  // tzv16.l4, the set's own
  char text[800];
  romwindow_status_text(image.get(), text, sizeof text);
  EXPECT_STREQ(text, "17 OF THE 19 FILES FOUND.\nNOW DROP VOSTRELAP.ZIP AND TZV.ZIP.\ntz2.bin, tzv16.l4");
}

TEST_F(RomWindow, FilesAlreadyFoundShowAtOnceAndNoneShowNothing) {
  EXPECT_EQ(run_script(""), 0);
  EXPECT_EQ(status(), "");
  ASSERT_EQ(romset_load_path(image.get(), parent_zip.c_str()), 14);
  EXPECT_EQ(run_script(""), 0);
  EXPECT_EQ(status(), "14 OF THE 19 FILES FOUND.\nNOW DROP VOSTRELAP.ZIP.\nrw04g.bin, rw03g.bin, rw05g.bin, tzv13.n4, tzv16.l4");
  EXPECT_EQ(romwindow_status_colour, ROMWINDOW_AMBER);
}

TEST_F(RomWindow, TheSameZipTwiceBringsNothingTheSecondTime) {
  EXPECT_EQ(run_script(own_zip + "," + own_zip), 0);
  EXPECT_EQ(status(), std::string("THAT HAS NONE OF THE SET'S FILES.\n5 OF THE 19 FILES FOUND.\nNOW DROP TZV.ZIP.\n") +
                          PARENT_MISSING);
  EXPECT_EQ(romwindow_status_colour, ROMWINDOW_RED);
  EXPECT_EQ(romwindow_dropped_count, 1);
  EXPECT_STREQ(found, "");
  EXPECT_FALSE(fs::exists(rom));  // an incomplete set copies nothing
}

TEST_F(RomWindow, CompletedZipsAreCopiedIntoTheRomFolder) {
  EXPECT_EQ(run_script(own_zip + "," + parent_zip), 1);
  EXPECT_EQ(rom_folder_files(), (std::vector<std::string>{"tzv.zip", "vostrelap.zip"}));
  EXPECT_EQ(read_bytes(rom / "vostrelap.zip"), read_bytes(own_zip));
  EXPECT_EQ(read_bytes(rom / "tzv.zip"), read_bytes(parent_zip));
  EXPECT_STREQ(found, "");
  // The next start's search finds the whole set there.
  romset_clear(image.get());
  EXPECT_EQ(romset_load_path(image.get(), rom.string().c_str()), 19);
}

TEST_F(RomWindow, ZipsUnderOtherNamesAreCopiedUnderTheNamesTheSearchOpens) {
  fs::copy_file(own_zip, dir / "vostrelap (1).zip");
  fs::copy_file(parent_zip, dir / "TZV.ZIP");
  EXPECT_EQ(run_script((dir / "TZV.ZIP").string() + "," + (dir / "vostrelap (1).zip").string()), 1);
  EXPECT_EQ(rom_folder_files(), (std::vector<std::string>{"tzv.zip", "vostrelap.zip"}));
  EXPECT_EQ(read_bytes(rom / "vostrelap.zip"), read_bytes(own_zip));
  romset_clear(image.get());
  EXPECT_EQ(romset_load_path(image.get(), rom.string().c_str()), 19);
}

TEST_F(RomWindow, AFolderCompletesTheSetCopiesNothingAndIsHandedBack) {
  EXPECT_EQ(run_script(set.string()), 1);
  EXPECT_STREQ(found, set.string().c_str());
  EXPECT_TRUE(rom_folder_files().empty());
  // A zip and then a folder: the zip is copied, the folder still handed back.
  romset_clear(image.get());
  fs::create_directories(dir / "parent-only");
  fs::copy_file(parent_zip, dir / "parent-only" / "tzv.zip");
  EXPECT_EQ(run_script(own_zip + "," + (dir / "parent-only").string()), 1);
  EXPECT_STREQ(found, (dir / "parent-only").string().c_str());
  EXPECT_EQ(rom_folder_files(), std::vector<std::string>{"vostrelap.zip"});
}

TEST_F(RomWindow, ZipsDroppedFromTheRomFolderItselfStayAsTheyAre) {
  fs::create_directories(rom);
  fs::copy_file(own_zip, rom / "vostrelap.zip");
  fs::copy_file(parent_zip, rom / "tzv.zip");
  const Bytes own_before = read_bytes(rom / "vostrelap.zip");
  // Reached once through a link to the folder: the same file under another name.
  fs::create_directory_symlink(rom, dir / "link");
  EXPECT_EQ(run_script((rom / "vostrelap.zip").string() + "," + (dir / "link" / "tzv.zip").string()), 1);
  EXPECT_EQ(read_bytes(rom / "vostrelap.zip"), own_before);
  EXPECT_EQ(read_bytes(rom / "tzv.zip"), read_bytes(parent_zip));
  EXPECT_EQ(rom_folder_files(), (std::vector<std::string>{"tzv.zip", "vostrelap.zip"}));
}

TEST_F(RomWindow, LooseFilesOneByOneAreAllCopiedUnderTheirNames) {
  // A file named otherwise is recognised by size and CRC-32 and copied under its own name.
  fs::copy_file(loose / "tz2.bin", dir / "SOUND.ROM");
  std::string drops = (dir / "SOUND.ROM").string();
  for (const RomFile& file : rom_file_table)
    if (std::strcmp(file.name, "tz2.bin") != 0) drops += "," + (loose / file.name).string();
  EXPECT_EQ(run_script(drops), 1);
  EXPECT_EQ(romwindow_dropped_count, ROM_FILE_COUNT);
  std::vector<std::string> expected;
  for (const RomFile& file : rom_file_table) expected.push_back(file.name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(rom_folder_files(), expected);
  for (const RomFile& file : rom_file_table) EXPECT_EQ(read_bytes(rom / file.name), read_bytes(loose / file.name));
  romset_clear(image.get());
  EXPECT_EQ(romset_load_path(image.get(), rom.string().c_str()), 19);
}

TEST_F(RomWindow, BadDropsArePassedOverAndTheStatusSaysWhatIsMissing) {
  // A zip cut short, a loose file one byte too long, a zip and a loose file of
  // 17 MiB, a folder of strangers and a path that does not exist.
  Bytes zip = read_bytes(own_zip);
  zip.resize(zip.size() / 2);
  std::ofstream(dir / "broken.zip", std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));
  Bytes rom_file = read_bytes(loose / "tz2.bin");
  rom_file.push_back(0);
  std::ofstream(dir / "tz2.bin", std::ios::binary).write(reinterpret_cast<const char*>(rom_file.data()), static_cast<std::streamsize>(rom_file.size()));
  for (const char* huge : {"huge.zip", "huge.bin"}) {
    write_text(dir / huge, "");
    fs::resize_file(dir / huge, 17u << 20);
  }
  fs::create_directories(dir / "strangers" / "vostrelap");
  write_text(dir / "strangers" / "tzv.zip", "PK not really");
  write_text(dir / "strangers" / "vostrelap" / "rw04g.bin", "too short");
  // A file found under one of the set's names is marked in the list as refused,
  // and a zip that cannot be read heads the list.
  struct Drop {
    std::string path;
    std::string refused;  // the list's name with its mark ("" none)
    std::string zip;      // what the list begins with for an unreadable zip
  } const drops[] = {
      {(dir / "broken.zip").string(), "", "broken.zip (not a readable zip), "},
      {(dir / "tz2.bin").string(), "tz2.bin (wrong size)", ""},
      {(dir / "huge.zip").string(), "", "huge.zip (not a readable zip), "},
      {(dir / "huge.bin").string(), "", ""},
      {(dir / "strangers").string(), "rw04g.bin (wrong size)", "tzv.zip (not a readable zip), "},
      {(dir / "no-such-file.zip").string(), "", ""},
  };
  auto marked = [](std::string list, const std::string& refused) {
    std::string name = refused.substr(0, refused.find(' '));
    size_t at = list.find(name + ",");
    if (!refused.empty() && at != std::string::npos) list.replace(at, name.size(), refused);
    return list;
  };
  for (const Drop& drop : drops) {
    SCOPED_TRACE(drop.path);
    romset_clear(image.get());
    EXPECT_EQ(run_script(drop.path + "," + own_zip), 0);  // the good zip after it still counts
    EXPECT_EQ(status(),
              "5 OF THE 19 FILES FOUND.\nNOW DROP TZV.ZIP.\n" + drop.zip + marked(PARENT_MISSING, drop.refused));
    romset_clear(image.get());
    EXPECT_EQ(run_script(drop.path), 0);
    EXPECT_EQ(status(), "THAT HAS NONE OF THE SET'S FILES.\n0 OF THE 19 FILES FOUND.\nNOW DROP "
                        "VOSTRELAP.ZIP AND TZV.ZIP.\n" + drop.zip + marked(ALL_MISSING, drop.refused));
    EXPECT_EQ(romwindow_dropped_count, 0);
  }
}

namespace {

// What the hook that keeps a dropped folder answers, and the folder it was given.
struct KeepAnswer {
  int kept = 1;
  const char* cause = nullptr;
  std::string detail, given;
};
KeepAnswer keep_answer;

int answer_keep(const char* folder, const char** cause, char* detail, size_t size) {
  keep_answer.given = folder;
  if (!keep_answer.kept) {
    *cause = keep_answer.cause;
    std::snprintf(detail, size, "%s", keep_answer.detail.c_str());
  }
  return keep_answer.kept;
}

}  // namespace

TEST_F(RomWindow, AFileThatCannotBeCopiedIsReportedAndTheSetStaysComplete) {
  write_text(dir / "in-the-way", "a file where the program folder should be");
  rom = dir / "in-the-way" / "rom";
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_script(own_zip + "," + parent_zip), 1);
  std::string err = testing::internal::GetCapturedStderr();
  const std::string each = "vostrelan: " + own_zip + " not copied into " + rom.string() + "\n" + "vostrelan: " +
                           parent_zip + " not copied into " + rom.string() + "\n";
  EXPECT_EQ(err.substr(0, each.size()), each);
  // Then once what it means, with the first failure's cause and path.
  EXPECT_EQ(err.substr(each.size()).rfind("vostrelan: ROM SET NOT KEPT: ", 0), 0u) << err;
  char shown_rom[1100];
  message_path(shown_rom, sizeof shown_rom, rom.string().c_str());
  EXPECT_NE(err.find(shown_rom, each.size()), std::string::npos) << err;
  EXPECT_EQ(romset_missing(image.get(), nullptr, 0), 0);
  EXPECT_EQ(status().rfind("FOUND IT ALL, BUT IT CANNOT BE KEPT.\n", 0), 0u) << status();
  // A folder dropped with the zip is kept all the same: it may be all the next start needs of it.
  romset_clear(image.get());
  fs::create_directories(dir / "parent-only");
  fs::copy_file(parent_zip, dir / "parent-only" / "tzv.zip");
  romwindow_keep_folder = answer_keep;
  keep_answer = KeepAnswer{};
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_script(own_zip + "," + (dir / "parent-only").string()), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(keep_answer.given, (dir / "parent-only").string());
}

// Drops as SDL delivers them, pushed into its queue before the window runs.
void push_drop(Uint32 type, const std::string& path) {
  SDL_Event event;
  SDL_zero(event);
  event.type = type;
  event.drop.file = path.empty() ? nullptr : SDL_strdup(path.c_str());
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

namespace {

// The status of a set that cannot be kept, taken apart: the cause and the
// lines of the detail between the first line and the last, or the fault.
struct NotKeptStatus {
  std::string fault, cause;
  std::vector<std::string> lines;
};

NotKeptStatus read_not_kept(const std::string& status) {
  NotKeptStatus out;
  const std::string first = "FOUND IT ALL, BUT IT CANNOT BE KEPT.\n";
  const std::string last = "\nIT PLAYS THIS TIME ONLY: A KEY STARTS IT.\n";
  if (status.rfind(first, 0) != 0 || status.size() < first.size() + last.size() ||
      status.compare(status.size() - last.size(), last.size(), last) != 0) {
    out.fault = "not the status of a set that cannot be kept: " + status;
    return out;
  }
  std::string middle = status.substr(first.size(), status.size() - first.size() - last.size());
  size_t feed = middle.find('\n');
  out.cause = middle.substr(0, feed);
  while (feed != std::string::npos) {
    size_t next = middle.find('\n', feed + 1);
    out.lines.push_back(middle.substr(feed + 1, next == std::string::npos ? std::string::npos : next - feed - 1));
    feed = next;
  }
  return out;
}

// The lines of a detail, as the window must give them: at most three of at
// most 45 characters, no letter split between two, together the detail whole
// (always when it fits one line) or its end after "...".
std::string check_detail_lines(const std::vector<std::string>& lines, const std::string& detail) {
  if (lines.size() > 3) return "more than three lines";
  std::string joined;
  for (const std::string& line : lines) {
    if (line.size() > 45) return "a line past 45 characters: " + line;
    if (!line.empty() && (static_cast<unsigned char>(line[0]) & 0xC0) == 0x80) return "a line begins inside a letter";
    if (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0xC0) return "a line ends inside a letter";
    joined += line;
  }
  auto squeezed = [](const std::string& text) {  // blanks where a line broke are not shown
    std::string out;
    for (char c : text)
      if (c != ' ') out += c;
    return out;
  };
  const std::string all = squeezed(detail), shown = squeezed(joined);
  if (shown == all) return "";
  if (shown.rfind("...", 0) == 0 && shown.size() > 3 && all.size() >= shown.size() - 3 &&
      all.compare(all.size() - (shown.size() - 3), shown.size() - 3, shown, 3) == 0 && detail.size() > 45)
    return "";
  return "the lines are neither the detail nor its end: " + joined;
}

}  // namespace

// In a program folder that cannot be written the completed set cannot be
// copied into its rom folder: it plays all the same, and the window says so
// before the game starts, naming the folder, as does the failure line.
TEST_F(RomWindow, ASetThatCannotBeKeptPlaysAndTheWindowSaysWhy) {
  ReadOnlyFolder read_only((dir / "program").string());
  SKIP_UNLESS_READ_ONLY(read_only);
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_script(own_zip + "," + parent_zip), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(romset_missing(image.get(), nullptr, 0), 0);
  EXPECT_EQ(romwindow_status_colour, ROMWINDOW_AMBER);
  char shown[1100];
  message_path(shown, sizeof shown, (dir / "program").string().c_str());
  const std::string detail = std::string(shown) + ": the folder cannot be written";
  NotKeptStatus got = read_not_kept(status());
  ASSERT_EQ(got.fault, "");
  EXPECT_EQ(got.cause, "FOLDER CANNOT BE WRITTEN:");
  EXPECT_EQ(check_detail_lines(got.lines, shown), "");  // the cause says why: the folder alone
  EXPECT_NE(err.find("vostrelan: ROM SET NOT KEPT: FOLDER CANNOT BE WRITTEN: " + detail + "\n"), std::string::npos)
      << err;
  EXPECT_STREQ(message_text, "ROM SET NOT KEPT");
  EXPECT_STREQ(message_then, "FOLDER CANNOT BE WRITTEN");
  // Dropped by a player, the window waits for a key to be read; a quit asked
  // meanwhile starts no game but is passed on for the program to end.
  romset_clear(image.get());
  ::romwindow_test = 0;
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  push_drop(SDL_DROPFILE, own_zip);
  push_drop(SDL_DROPFILE, parent_zip);
  SDL_Event quit;
  SDL_zero(quit);
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  EXPECT_EQ(romwindow_run(image.get(), rom.string().c_str(), found, sizeof found), 1);
  EXPECT_EQ(read_not_kept(status()).fault, "");
  SDL_Event left;
  EXPECT_EQ(SDL_PeepEvents(&left, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT), 1);
}

// A dropped folder is kept through the front end's hook: what it answers is
// what the window says, whatever the shape or length of the detail; the lines
// stay within the window's width and three lines, and keep the detail's end:
// its path where a short cause says why, else the system's reason too.
TEST_F(RomWindow, AFolderThatCannotBeKeptSaysWhyInLinesThatFit) {
  romwindow_keep_folder = answer_keep;
  keep_answer = KeepAnswer{};
  EXPECT_EQ(run_script(set.string()), 1);
  EXPECT_EQ(keep_answer.given, set.string());
  EXPECT_EQ(status(), "FOUND IT ALL! STARTING...");

  const std::string reason = ": the folder cannot be written";
  struct Case {
    const char* cause;
    std::string detail;
  } cases[] = {
      {"DISK FULL", "/p/vostrelan.ini: No space left on device"},
      {nullptr, "/p/vostrelan.ini: Input/output error"},
      {"FOLDER CANNOT BE WRITTEN", "/a: b/c: the folder cannot be written"},
      {"FOLDER CANNOT BE WRITTEN", std::string(45, 'a')},
      {"FOLDER CANNOT BE WRITTEN", std::string(46, 'a')},
      {"FOLDER CANNOT BE WRITTEN", std::string(135, 'a')},
      {"FOLDER CANNOT BE WRITTEN", std::string(136, 'a')},
      {"FOLDER CANNOT BE WRITTEN", std::string(1400, 'a') + reason},
      {"FOLDER CANNOT BE WRITTEN", "C:\\" + std::string(60, 'x') + "\\" + std::string(60, 'y') + "\\z" + reason},
      {"FOLDER CANNOT BE WRITTEN", "/" + std::string(44, 'x') + "/" + std::string(44, 'y') + "/" + std::string(44, 'z') + reason},
      {"FOLDER CANNOT BE WRITTEN", "/J\xC3\xA9r\xC3\xB4me/" + std::string(30, 'a') + "\xC3\xA9\xC3\xA9\xC3\xA9" + std::string(80, 'b') + reason},
      {"FOLDER CANNOT BE WRITTEN", std::string(200, ' ') + "x"},
      {"FOLDER CANNOT BE WRITTEN", ""},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // And random details of separators, blanks, colons, dots and two-byte letters.
  std::mt19937 random(91);
  const std::vector<std::string> pieces = {"/", "\\", ":", ".", " ", "a", "\xC3\xA9"};
  for (int k = 0; k < 60; k++) {
    std::string detail;
    const int length = static_cast<int>(random() % 400);
    for (int i = 0; i < length; i++) detail += pieces[random() % pieces.size()];
    all.push_back({"FOLDER CANNOT BE WRITTEN", detail});
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.detail);
    romset_clear(image.get());
    keep_answer = KeepAnswer{0, c.cause, c.detail, ""};
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_script(set.string()), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    NotKeptStatus got = read_not_kept(status());
    ASSERT_EQ(got.fault, "");
    EXPECT_EQ(got.cause, std::string(c.cause ? c.cause : "NOT WRITTEN") + ":");
    const size_t path_end = c.cause ? c.detail.rfind(": ") : std::string::npos;
    EXPECT_EQ(check_detail_lines(got.lines, c.detail.substr(0, path_end)), "");
    EXPECT_EQ(err, "vostrelan: ROM SET NOT KEPT" + std::string(c.cause ? ": " : "") + (c.cause ? c.cause : "") +
                       (c.detail.empty() ? "" : ": " + c.detail) + "\n");
  }
}


TEST_F(RomWindow, PushedDropsCompleteTheSet) {
  ::romwindow_test = 0;
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
  SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
  push_drop(SDL_DROPBEGIN, "");
  push_drop(SDL_DROPFILE, own_zip);
  push_drop(SDL_DROPFILE, parent_zip);
  push_drop(SDL_DROPFILE, set.string());  // still queued when the set is complete: discarded
  push_drop(SDL_DROPCOMPLETE, "");
  EXPECT_EQ(romwindow_run(image.get(), rom.string().c_str(), found, sizeof found), 1);
  EXPECT_EQ(rom_folder_files(), (std::vector<std::string>{"tzv.zip", "vostrelap.zip"}));
  EXPECT_STREQ(found, "");
  SDL_Event left;
  EXPECT_EQ(SDL_PeepEvents(&left, 1, SDL_PEEKEVENT, SDL_DROPFILE, SDL_DROPCOMPLETE), 0);
}

TEST_F(RomWindow, QuitCloseOrEscapeEndsTheWindowWithTheDropsKept) {
  SDL_Event quit;
  SDL_zero(quit);
  quit.type = SDL_QUIT;
  SDL_Event close;
  SDL_zero(close);
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_Event escape;
  SDL_zero(escape);
  escape.type = SDL_KEYDOWN;
  escape.key.keysym.sym = SDLK_ESCAPE;
  escape.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  ::romwindow_test = 0;
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  for (SDL_Event ending : {quit, close, escape}) {
    romset_clear(image.get());
    push_drop(SDL_DROPFILE, own_zip);
    ASSERT_EQ(SDL_PushEvent(&ending), 1);
    EXPECT_EQ(romwindow_run(image.get(), rom.string().c_str(), found, sizeof found), 0);
    EXPECT_EQ(romset_missing(image.get(), nullptr, 0), 14);
    EXPECT_EQ(status(), std::string("5 OF THE 19 FILES FOUND.\nNOW DROP TZV.ZIP.\n") + PARENT_MISSING);
    EXPECT_FALSE(fs::exists(rom));
  }
}

// The shots of three states of the window against goldens of ours, decoded
// by ffmpeg: nothing found, a drop that brought nothing, and the set complete.
TEST_F(RomWindow, ShotsMatchTheGoldens) {
  struct Case {
    const char* golden;
    std::string drops;
    int result;
  };
  const Case cases[] = {
      {"romwindow-empty.png", "", 0},
      {"romwindow-nothing-new.png", own_zip + "," + own_zip, 0},
      {"romwindow-found.png", own_zip + "," + parent_zip, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    romset_clear(image.get());
    fs::path shot = dir / (std::string(c.golden) + ".bmp");
    EXPECT_EQ(run_script(c.drops, shot.string().c_str()), c.result);
    Bytes got = decode(shot, dir);
    ASSERT_EQ(got.size(), static_cast<size_t>(ROMWINDOW_WIDTH * ROMWINDOW_HEIGHT * 3));
    Bytes want = decode(fs::path(VF_SOURCE_DIR "/tests/golden") / c.golden, dir);
    EXPECT_TRUE(got == want);
    if (std::getenv("VF_UPDATE_GOLDEN") && got != want)
      spawn_wait({"ffmpeg", "-v", "error", "-y", "-i", shot.string(), VF_SOURCE_DIR "/tests/golden/" + std::string(c.golden)});
  }
}

// What the goldens must show, checked on their own: the frames' colours and the
// places of the centred texts.
TEST_F(RomWindow, ShotShowsFramesAndCentredTexts) {
  fs::path shot = dir / "shot.bmp";
  EXPECT_EQ(run_script(own_zip + "," + own_zip, shot.string().c_str()), 0);
  Bytes rgb = decode(shot, dir);
  ASSERT_EQ(rgb.size(), static_cast<size_t>(ROMWINDOW_WIDTH * ROMWINDOW_HEIGHT * 3));
  struct Spot {
    int x, y;
    uint32_t colour;
  };
  const Spot spots[] = {{0, 0, ROMWINDOW_BACKGROUND},   {11, 200, ROMWINDOW_BACKGROUND}, {12, 12, ROMWINDOW_OUTER_FRAME},
                        {755, 419, ROMWINDOW_OUTER_FRAME}, {14, 14, ROMWINDOW_BACKGROUND},  {18, 18, ROMWINDOW_INNER_FRAME},
                        {749, 413, ROMWINDOW_INNER_FRAME}, {19, 19, ROMWINDOW_BACKGROUND},  {767, 431, ROMWINDOW_BACKGROUND}};
  for (const Spot& s : spots) EXPECT_EQ(pixel(rgb, s.x, s.y), s.colour) << s.x << "," << s.y;
  // "VOSTRELAN" at scale 6: 9 characters from x = ((1 - 72) x 6 + 768) / 2 = 171,
  // 426 pixels wide; V's first column and N's last are lit in rows 1 and 7.
  EXPECT_EQ(box_of(rgb, ROMWINDOW_TITLE), (std::vector<int>{171, 44, 596, 85}));
  std::vector<int> shadow = box_of(rgb, ROMWINDOW_TITLE_SHADOW);  // 4 pixels lower, partly covered
  EXPECT_EQ(shadow[0], 171);
  EXPECT_EQ(shadow[2], 596);
  EXPECT_EQ(shadow[3], 89);
  // The red first line "THAT HAS NONE OF THE SET'S FILES." (33 characters, scale 2)
  // at y 232 from x = ((1 - 264) x 2 + 768) / 2 = 121; its last lit column is
  // the full stop's third, 32 cells on: 121 + 32 x 16 + 2 x 2 + 1.
  EXPECT_EQ(box_of(rgb, ROMWINDOW_RED), (std::vector<int>{121, 232, 638, 245}));
  // The list of missing names from the fourth line, at scale 2 as the lines
  // above it: 14 pixels high, 18 apart, broken after a comma at 45 characters.
  const int list_y = 232 + 3 * 22;
  EXPECT_EQ(grey_in_rows(rgb, list_y - 4, list_y), 0);
  EXPECT_GT(grey_in_rows(rgb, list_y + 12, list_y + 14), 0);  // the commas' and Z's last row, doubled
  EXPECT_EQ(grey_in_rows(rgb, list_y + 14, list_y + 18), 0);
  EXPECT_GT(grey_in_rows(rgb, list_y + 18, list_y + 32), 0);
  // How to close the window, on its own line at the bottom of the frame:
  // "ESCAPE CLOSES THIS WINDOW" (25 characters, scale 2) from x = ((1 - 200) x 2 + 768) / 2 = 185
  // to W's last lit column, 24 cells on: 185 + 24 x 16 + 6 x 2 + 1.
  EXPECT_EQ(box_of(rgb, ROMWINDOW_GREY, 386, 400), (std::vector<int>{185, 386, 582, 399}));
}

// Every file there but refused: the marked list runs over as many lines of
// 45 characters as fit above the closing line, the last of them ending in "...".
TEST_F(RomWindow, ALongListWrapsAsFarAsTheFrameAllows) {
  fs::path bad = dir / "bad";
  fs::create_directories(bad);
  std::string list;
  for (const RomFile& file : rom_file_table) {
    Bytes data = read_bytes(loose / file.name);
    data[0] ^= 1;
    std::ofstream(bad / file.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    list += (list.empty() ? "" : ", ") + std::string(file.name) + " (wrong CRC-32)";
  }
  fs::path shot = dir / "bad.bmp";
  EXPECT_EQ(run_script(bad.string(), shot.string().c_str()), 0);
  EXPECT_EQ(status(), "THAT HAS NONE OF THE SET'S FILES.\n0 OF THE 19 FILES FOUND.\nNOW DROP VOSTRELAP.ZIP AND "
                      "TZV.ZIP.\n" + list);
  Bytes rgb = decode(shot, dir);
  ASSERT_EQ(rgb.size(), static_cast<size_t>(ROMWINDOW_WIDTH * ROMWINDOW_HEIGHT * 3));
  // Four lines from y 232 + 3 x 22, 18 apart: a fifth would not end 14 rows
  // above the closing line's gap; below the last, nothing until the closing line.
  const int last_y = 232 + 3 * 22 + 3 * 18;
  EXPECT_GT(grey_in_rows(rgb, last_y, last_y + 14), 0);
  EXPECT_EQ(grey_in_rows(rgb, last_y + 14, 386), 0);
  // The last line ends in "...": its final cell holds a full stop, lit at rows 6-7 only.
  int x = ((1 - 8 * 45) * 2 + 768) / 2 + 44 * 16;
  EXPECT_EQ(pixel(rgb, x + 2, last_y + 10), ROMWINDOW_GREY);
  EXPECT_NE(pixel(rgb, x + 2, last_y + 9), ROMWINDOW_GREY);
}

// Texts too long for their scale keep what fits with "..." at the end.
TEST_F(RomWindow, LongTextsEndInDots) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, ROMWINDOW_WIDTH, 48, 32, SDL_PIXELFORMAT_XRGB8888);
  ASSERT_NE(surface, nullptr);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  ASSERT_NE(renderer, nullptr);
  struct Case {
    int scale;
    int fit;
  };
  for (Case c : {Case{1, 90}, Case{2, 45}, Case{3, 30}, Case{6, 15}}) {
    SCOPED_TRACE(c.scale);
    SDL_FillRect(surface, nullptr, 0);
    romwindow_draw_text(renderer, 0, std::string(120, 'H').c_str(), c.scale, 0xFFFFFF);
    SDL_RenderPresent(renderer);
    const uint32_t* pixels = static_cast<const uint32_t*>(surface->pixels);
    int stride = surface->pitch / 4;
    auto lit = [&](int x, int y) { return (pixels[y * stride + x] & 0xFFFFFF) != 0; };
    int left = ((1 - 8 * c.fit) * c.scale + 768) / 2;
    int s = c.scale;
    // The last H sits just before the dots, which fill only rows 6 and 7, columns 2 and 3.
    int last_h = left + (c.fit - 4) * 8 * s;
    EXPECT_TRUE(lit(last_h, 0));
    EXPECT_TRUE(lit(last_h + 6 * s, 0));
    for (int k = c.fit - 3; k < c.fit; k++) {
      int x = left + k * 8 * s;
      EXPECT_FALSE(lit(x + 1 * s, 4 * s)) << k;
      EXPECT_TRUE(lit(x + 1 * s, 5 * s)) << k;
      EXPECT_TRUE(lit(x + 2 * s + s - 1, 6 * s + s - 1)) << k;
      EXPECT_FALSE(lit(x + 3 * s, 6 * s)) << k;
    }
    EXPECT_FALSE(lit(left + c.fit * 8 * s, 0));  // nothing after the last cell
    EXPECT_FALSE(lit(left - 1, 0));
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}

TEST_F(RomWindow, CopyFileCopiesWholeFilesAndReportsFailure) {
  Bytes data(200000);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  std::ofstream(dir / "big", std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  EXPECT_EQ(state_copy_file((dir / "big").string().c_str(), (dir / "copy").string().c_str()), 1);
  EXPECT_EQ(read_bytes(dir / "copy"), data);
  EXPECT_EQ(state_copy_file((dir / "none").string().c_str(), (dir / "copy2").string().c_str()), 0);
  EXPECT_EQ(state_copy_file((dir / "big").string().c_str(), (dir / "no" / "copy").string().c_str()), 0);
  EXPECT_FALSE(fs::exists(dir / "copy2"));
  EXPECT_FALSE(fs::exists(dir / "copy.tmp"));  // the copy went through its temporary name
}

}  // namespace

}  // namespace tests::romwindow_test
