/*
 * Checks the listing, describing, deleting and locating of replays against small files written to
 * disk, not mocks. A replay is known by its bare name: the tests write name plus ".inp", and the
 * scan, describe and delete calls work on the name without the extension. Date, mode and length
 * come from that name, while the plus for a loaded state comes from the file's first lines. The
 * folder test touches no files and depends on the global settings_path instead.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "features/replaylist.h"
#include "platform/platform.h"
#include "services/settings.h"
#include "tests/support/temp_folder.h"

namespace tests::replaylist_test {

namespace {

// An empty text still creates the file, which is enough where only the name matters. The fatal
// assertion leaves just this helper, so the calling test carries on after a failed open.
void write(const TempFolder& folder, const std::string& name, const char* text) {
  FILE* f = std::fopen(folder.file(name).c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(text, f);
  std::fclose(f);
}

// Day 7 with 7 seconds gives 20260307-210533-mame-0007. The zero padding makes the order of the
// names the order of the dates.
std::string kept_name(int day, int seconds) {
  char name[64];
  std::snprintf(name, sizeof name, "202603%02d-210533-mame-%04d", day, seconds);
  return name;
}

}  // namespace

TEST(ReplayList, NewestFirstAndOnlyTheTwentyNewest) {
  TempFolder folder("vf-replays");
  for (int day = 1; day <= 25; day++) write(folder, kept_name(day, day) + ".inp", "");
  char names[REPLAYLIST_MAX][REPLAY_NAME_SIZE];
  // Fatal on a wrong count, because the loop below would otherwise read slots that were never
  // filled. Days 25 down to 6 are expected: the last, i = 19, is day 6.
  ASSERT_EQ(replaylist_scan(folder.path, names, REPLAYLIST_MAX), 20);
  for (int i = 0; i < 20; i++) EXPECT_EQ(std::string(names[i]), kept_name(25 - i, 25 - i)) << i;
}

TEST(ReplayList, ListsOnlyKeptReplayFilesOfTheAllowedLength) {
  TempFolder folder("vf-replays");
  // With its terminating zero the longer accepted name takes 64 bytes.
  std::string longest(63, 'a'), too_long(64, 'b');
  write(folder, ".inp", "");                      // no name at all
  write(folder, too_long + ".inp", "");           // 68 characters
  write(folder, longest + ".inp", "");            // 67 characters: listed
  write(folder, "x.inp", "");                     // 5 characters: listed
  write(folder, "20260314-210533-mame.part", "");  // a recording not yet ended
  write(folder, "20260314-210533-mame.state", "");
  write(folder, "notes.inp.txt", "");
  char names[REPLAYLIST_MAX][REPLAY_NAME_SIZE];
  ASSERT_EQ(replaylist_scan(folder.path, names, REPLAYLIST_MAX), 2);
  // In descending order 'x' comes before 'a', whatever the lengths.
  EXPECT_EQ(std::string(names[0]), "x");
  EXPECT_EQ(std::string(names[1]), longest);
}

TEST(ReplayList, MissingFolderListsNone) {
  char names[REPLAYLIST_MAX][REPLAY_NAME_SIZE];
  // A folder that can't be found gives a count of 0, the same as an empty one, not a negative
  // error.
  EXPECT_EQ(replaylist_scan("/nonexistent-vf-replays", names, REPLAYLIST_MAX), 0);
}

TEST(ReplayList, DescribesDateModeOriginAndLength) {
  TempFolder folder("vf-replays");
  write(folder, "20260314-210533-board-0095.inp",
               "# vostrelan replay (board mode)\n# from a loaded state beside it (frame 1234)\n5 system fe\n");
  write(folder, "20261231-235959-mame-3600.inp",
               "# vostrelan replay (MAME mode)\n# from the state beside it, as the game began (frame 7)\n"
               "# from a loaded state: only within the first four lines counts\n");
  write(folder, "20260101-000000-mame-0001.inp",
               "1 system fe\n2 system ff\n3 system fe\n4 system ff\n# from a loaded state\n");
  write(folder, "odd name.inp", "");
  // The last four digits are seconds: 0095 is 1:35, and 3600 stays 60:00 because minutes are not
  // carried into hours. A name without the expected form falls back to zeros and MAME.
  struct Case {
    const char* name;
    const char* label;
    const char* description;
  } cases[] = {
      {"20260314-210533-board-0095", "03-14 21:05", "BOARD+ 1:35"},
      {"20261231-235959-mame-3600", "12-31 23:59", "MAME+ 60:00"},
      {"20260101-000000-mame-0001", "01-01 00:00", "MAME 0:01"},  // the fifth line does not count
      {"odd name", "00-00 00:00", "MAME 0:00"},
      {"20260314-210533-board-0095-missing", "03-14 21:05", "BOARD 1:35"},  // no file: no origin
  };
  for (const Case& c : cases) {
    char label[REPLAY_TEXT_SIZE], description[REPLAY_TEXT_SIZE];
    replaylist_describe(folder.path, c.name, label, sizeof label, description, sizeof description);
    EXPECT_STREQ(label, c.label) << c.name;
    EXPECT_STREQ(description, c.description) << c.name;
  }
}

TEST(ReplayList, AnOverlongHeadLineIsReadAsOneLine) {
  TempFolder folder("vf-replays");
  // 200 characters on the first line: its tail is not a line of its own, so the marker on the
  // fifth real line stays outside the four looked at.
  std::string text = "#" + std::string(199, 'x') + "\n2\n3\n4\n# from a loaded state\n";
  write(folder, "r-mame-0001.inp", text.c_str());
  char label[REPLAY_TEXT_SIZE], description[REPLAY_TEXT_SIZE];
  replaylist_describe(folder.path, "r-mame-0001", label, sizeof label, description, sizeof description);
  // The final 0001 is not taken as a length here, as the name lacks the date and time in front.
  EXPECT_STREQ(description, "MAME 0:00");
}

TEST(ReplayList, DeleteRemovesTheRecordAndItsState) {
  TempFolder folder("vf-replays");
  write(folder, "a.inp", "");
  write(folder, "a.state", "");
  write(folder, "b.inp", "");
  EXPECT_EQ(replaylist_delete(folder.path, "a"), 1);
  EXPECT_FALSE(platform_file_exists(folder.file("a.inp").c_str()));
  EXPECT_FALSE(platform_file_exists(folder.file("a.state").c_str()));
  EXPECT_TRUE(platform_file_exists(folder.file("b.inp").c_str()));
  // A replay already gone (with no state beside it) counts as deleted.
  EXPECT_EQ(replaylist_delete(folder.path, "a"), 1);
}

TEST(ReplayList, FolderIsBesideTheSettingsFile) {
  char folder[REPLAYLIST_FOLDER_SIZE];
  // replaylist_folder reads this global, so it must be set before each call.
  std::snprintf(settings_path, sizeof settings_path, "/home/p/.config/vostrelan.ini");
  replaylist_folder(folder, sizeof folder);
  EXPECT_STREQ(folder, "/home/p/.config/replays");
  // Without a directory in the settings path the result is relative too, with no leading slash.
  std::snprintf(settings_path, sizeof settings_path, "vostrelan.ini");
  replaylist_folder(folder, sizeof folder);
  EXPECT_STREQ(folder, "replays");
}

}  // namespace tests::replaylist_test
