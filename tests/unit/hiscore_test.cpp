// Kept high scores: the file's checks, the install at a board start, the write
// 60 frames after the last change through a temporary file, the reinstall after
// a state load; and the whole cycle through the frame callback across a restart.
#include <gtest/gtest.h>

#include <SDL.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/m6809.h"
#include "board/sound.h"
#include "features/hiscore.h"
#include "frontend/app.h"
#include "frontend/frame.h"
#include "platform/platform.h"
#include "ram_map.h"
#include "services/message.h"
#include "services/pace.h"
#include "services/run_state.h"
#include "services/settings.h"
#include "tests/support/cpu_harness.h"
#include "tests/support/sdl_window.h"
#include "tests/support/temp_folder.h"

namespace tests::hiscore_test {

namespace {

using Table = std::vector<uint8_t>;

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void put_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// Entry k of a table: 4 bytes of BCD score, 3 initials.
void set_entry(Table& t, int k, uint32_t bcd, const char* initials) {
  uint8_t* e = t.data() + 20 + 7 * k;
  e[0] = bcd >> 24;
  e[1] = bcd >> 16;
  e[2] = bcd >> 8;
  e[3] = bcd;
  std::memcpy(e + 4, initials, 3);
}

void set_pointer(Table& t, int rank, int entry) {
  uint16_t p = ram::hiscore_entries + 7 * entry;
  t[2 * rank] = p >> 8;
  t[2 * rank + 1] = p & 0xFF;
}

// The table the board program writes at its start.
Table default_table() {
  Table t(HISCORE_TABLE_SIZE);
  for (int k = 0; k < 10; k++) {
    set_pointer(t, k, k);
    set_entry(t, k, 0x00010000, "VFR");
  }
  return t;
}

// A table after a player made 123450 points: entry 9 rewritten and put first.
Table played_table() {
  Table t = default_table();
  set_entry(t, 9, 0x00123450, "ACE");
  set_pointer(t, 0, 9);
  for (int k = 1; k < 10; k++) set_pointer(t, k, k - 1);
  return t;
}

std::string file_of(const Table& t) { return std::string(HISCORE_MAGIC) + std::string(t.begin(), t.end()); }

struct Write {
  uint64_t frame;
  uint16_t address;
  uint8_t value;
};
std::vector<Write> logged;
void log_write(uint64_t frame, uint16_t address, uint8_t value) { logged.push_back({frame, address, value}); }

class HiscoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = temp_folder_make("vf-hiscore");
    ASSERT_FALSE(dir.empty());
    path = dir + "/vostrelan.hi";
    std::memset(ram, 0, sizeof ram);
    logged.clear();
    hiscore_armed = hiscore_dirty = hiscore_kept_valid = hiscore_reinstall = 0;
    hiscore_change_frame = 0;
  }
  void TearDown() override { EXPECT_TRUE(temp_folder_remove(dir)); }

  // The board program has just started: its default table and best score.
  void board_writes_defaults() {
    Table t = default_table();
    std::memcpy(ram + ram::hiscore_table, t.data(), t.size());
    const uint8_t best[4] = {0x00, 0x01, 0x00, 0x00};
    std::memcpy(ram + ram::top_score, best, 4);
  }
  void put_table(const Table& t) { std::memcpy(ram + ram::hiscore_table, t.data(), t.size()); }
  Table ram_table() const { return Table(ram + ram::hiscore_table, ram + ram::hiscore_table + HISCORE_TABLE_SIZE); }
  uint32_t top_score() const {
    const uint8_t* p = ram + ram::top_score;
    return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3];
  }

  std::string dir, path;
  uint8_t ram[0x1E00];
};

TEST_F(HiscoreTest, OnlyAWholeValidFileIsTaken) {
  Table good = played_table();
  Table twice = good;
  set_pointer(twice, 4, 9);  // entry 9 named twice, entry 3 not at all
  Table not_bcd = good;
  not_bcd[20 + 7 * 2 + 1] = 0x1A;
  Table between = good;
  between[1] += 3;  // not on an entry's start
  Table beyond = good;
  set_pointer(beyond, 2, 10);  // one past the last entry
  Table below = good;
  below[0] = 0x15, below[1] = 0x2B;
  struct Case {
    const char* what;
    std::string bytes;
    bool taken;
  } cases[] = {
      {"whole and valid", file_of(good), true},
      {"96 bytes", file_of(good).substr(0, 96), false},
      {"98 bytes", file_of(good) + "\n", false},
      {"another magic", "VFRHI2\n" + file_of(good).substr(7), false},
      // The magic is the file's one line of text: a NUL byte there is no part of it (the
      // table's own bytes may well be 0, as in the good table's scores).
      {"a NUL for the magic's line feed", std::string("VFRHI1\0", 7) + file_of(good).substr(7), false},
      {"a NUL in the magic", std::string("VFR\0I1\n", 7) + file_of(good).substr(7), false},
      {"an entry named twice", file_of(twice), false},
      {"a score that is not BCD", file_of(not_bcd), false},
      {"a pointer between entries", file_of(between), false},
      {"a pointer past the entries", file_of(beyond), false},
      {"a pointer below the entries", file_of(below), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_file(path, c.bytes);
    hiscore_load(path.c_str());
    EXPECT_EQ(hiscore_kept_valid, c.taken ? 1 : 0);
    // A refused file leaves the board's own table as it is.
    std::memset(ram, 0, sizeof ram);
    board_writes_defaults();
    hiscore_rearm();
    logged.clear();
    hiscore_frame(ram, 7, log_write);
    EXPECT_EQ(ram_table(), c.taken ? good : default_table());
    EXPECT_EQ(logged.empty(), !c.taken);
  }
  std::remove(path.c_str());
  hiscore_load(path.c_str());  // a missing file
  EXPECT_EQ(hiscore_kept_valid, 0);
}

TEST_F(HiscoreTest, KeptTableInstalledOnceTheBoardWroteItsDefaults) {
  Table kept = played_table();
  put_file(path, file_of(kept));
  hiscore_load(path.c_str());
  hiscore_rearm();
  hiscore_frame(ram, 3, log_write);  // RAM not yet set up by the board program
  EXPECT_EQ(hiscore_armed, 0);
  EXPECT_TRUE(logged.empty());

  board_writes_defaults();
  hiscore_frame(ram, 4, log_write);
  EXPECT_EQ(hiscore_armed, 1);
  EXPECT_EQ(ram_table(), kept);
  EXPECT_EQ(top_score(), 0x00123450u);
  // Exactly the bytes that differed, in address order, then the best score's four bytes.
  Table defaults = default_table();
  std::vector<Write> expected;
  for (int i = 0; i < HISCORE_TABLE_SIZE; i++)
    if (defaults[i] != kept[i]) expected.push_back({4, static_cast<uint16_t>(ram::hiscore_table + i), kept[i]});
  const uint8_t best[4] = {0x00, 0x12, 0x34, 0x50};
  for (int i = 0; i < 4; i++) expected.push_back({4, static_cast<uint16_t>(ram::top_score + i), best[i]});
  ASSERT_EQ(logged.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(logged[i].frame, expected[i].frame);
    EXPECT_EQ(logged[i].address, expected[i].address) << i;
    EXPECT_EQ(logged[i].value, expected[i].value) << i;
  }
  EXPECT_EQ(hiscore_dirty, 0);  // installing is not a change
  hiscore_flush();
  EXPECT_EQ(slurp(path), file_of(kept));
}

TEST_F(HiscoreTest, WrittenSixtyFramesAfterTheLastChange) {
  hiscore_load(path.c_str());  // no file yet
  board_writes_defaults();
  hiscore_frame(ram, 10, log_write);
  EXPECT_EQ(hiscore_armed, 1);
  hiscore_flush();
  EXPECT_FALSE(platform_file_exists(path.c_str())) << "the defaults are never saved by themselves";

  Table first = default_table();
  set_entry(first, 9, 0x00020000, "AAA");
  set_pointer(first, 0, 9);
  for (int k = 1; k < 10; k++) set_pointer(first, k, k - 1);
  put_table(first);
  hiscore_frame(ram, 100, log_write);
  Table moving = first;
  set_pointer(moving, 1, 9);  // the board program half way through moving entries
  put_table(moving);
  hiscore_frame(ram, 120, log_write);
  EXPECT_EQ(hiscore_change_frame, 100u) << "an inconsistent table is not taken";
  Table second = played_table();
  put_table(second);
  hiscore_frame(ram, 130, log_write);
  EXPECT_EQ(hiscore_change_frame, 130u);
  for (uint64_t f = 131; f < 190; f++) hiscore_frame(ram, f, log_write);
  EXPECT_FALSE(platform_file_exists(path.c_str()));
  hiscore_frame(ram, 190, log_write);
  EXPECT_EQ(slurp(path), file_of(second));
  EXPECT_EQ(hiscore_dirty, 0);
  EXPECT_TRUE(logged.empty()) << "the watch writes RAM only when it installs";
  EXPECT_FALSE(platform_file_exists((path + ".tmp").c_str()));

  std::remove(path.c_str());
  hiscore_frame(ram, 400, log_write);
  hiscore_flush();
  EXPECT_FALSE(platform_file_exists(path.c_str())) << "written once per change";
}

#ifndef _WIN32  // Windows has no full device (/dev/full) to write the temporary file on.
TEST_F(HiscoreTest, FileIsReplacedWholeNeverRewrittenInPlace) {
  put_file(path, file_of(default_table()));
  hiscore_load(path.c_str());
  board_writes_defaults();
  hiscore_frame(ram, 1, nullptr);
  put_table(played_table());
  hiscore_frame(ram, 2, nullptr);

  // Writing fails half way (the temporary file's device is full): the old file stays whole.
  std::string temporary = path + ".tmp";
  ASSERT_EQ(symlink("/dev/full", temporary.c_str()), 0);
  EXPECT_EQ(hiscore_write(), 0);
  EXPECT_EQ(slurp(path), file_of(default_table()));
  EXPECT_EQ(hiscore_dirty, 1) << "still pending";
  struct stat st;
  EXPECT_NE(lstat(temporary.c_str(), &st), 0) << "the failed temporary file is removed";

  // A second name for the old file keeps the old bytes: the new file took the name's place.
  std::string old_link = dir + "/old.hi";
  ASSERT_EQ(link(path.c_str(), old_link.c_str()), 0);
  hiscore_flush();
  EXPECT_EQ(hiscore_dirty, 0);
  EXPECT_EQ(slurp(path), file_of(played_table()));
  EXPECT_EQ(slurp(old_link), file_of(default_table()));
}
#endif

TEST_F(HiscoreTest, UnwritableFileStaysPendingAndIsTriedAgain) {
  hiscore_load((dir + "/missing/vostrelan.hi").c_str());
  board_writes_defaults();
  hiscore_frame(ram, 1, nullptr);
  put_table(played_table());
  hiscore_frame(ram, 2, nullptr);
  hiscore_frame(ram, 62, nullptr);
  EXPECT_EQ(hiscore_dirty, 1);
  ASSERT_TRUE(platform_make_folder((dir + "/missing").c_str()));
  hiscore_frame(ram, 63, nullptr);
  EXPECT_EQ(hiscore_dirty, 0);
  EXPECT_EQ(slurp(dir + "/missing/vostrelan.hi"), file_of(played_table()));
}

// A file that cannot be written is said so, as the other writers say theirs:
// once for each change, though it is tried again every frame, and at the end.
TEST_F(HiscoreTest, UnwritableFileIsReportedOnceAChangeAndAtTheEnd) {
  hiscore_load(path.c_str());
  ASSERT_TRUE(platform_make_folder((path + ".tmp").c_str()));  // no file can be made under that name
  board_writes_defaults();
  hiscore_frame(ram, 1, nullptr);
  Table played = played_table();
  put_table(played);
  ::testing::internal::CaptureStderr();
  for (uint64_t f = 2; f < 200; f++) hiscore_frame(ram, f, nullptr);
  // The line names the file and the system's reason (a folder stands where the file would be made).
  const std::string line = ::testing::internal::GetCapturedStderr();
  char shown[HISCORE_PATH_SIZE];
  message_path(shown, sizeof shown, path.c_str());
  EXPECT_EQ(line.rfind("vostrelan: HIGH SCORES NOT SAVED", 0), 0u) << line;
  EXPECT_NE(line.find(std::string(shown) + ": "), std::string::npos) << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  set_entry(played, 5, 0x00030000, "BBB");
  put_table(played);
  ::testing::internal::CaptureStderr();
  for (uint64_t f = 200; f < 300; f++) hiscore_frame(ram, f, nullptr);
  hiscore_flush();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), line + line);
  EXPECT_EQ(hiscore_dirty, 1);
  EXPECT_FALSE(platform_file_exists(path.c_str()));
}

TEST_F(HiscoreTest, StateLoadShowsTheKeptTable) {
  put_file(path, file_of(played_table()));
  hiscore_load(path.c_str());
  struct Case {
    const char* what;
    int armed;
    Table state_table;
    uint32_t state_top, expected_top;
    bool replaced;
  } cases[] = {
      {"armed: the kept table over the state's", 1, default_table(), 0x00010000, 0x00123450, true},
      {"not armed, valid table: armed and replaced", 0, default_table(), 0x00010000, 0x00123450, true},
      {"a higher best score stays", 1, default_table(), 0x00500000, 0x00500000, true},
      {"not armed, table not valid: left alone", 0, Table(HISCORE_TABLE_SIZE, 0xEE), 0x00010000, 0x00010000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hiscore_armed = c.armed;
    put_table(c.state_table);
    for (int i = 0; i < 4; i++) ram[ram::top_score + i] = static_cast<uint8_t>(c.state_top >> (24 - 8 * i));
    std::vector<uint8_t> state_ram(ram, ram + sizeof ram);
    logged.clear();
    hiscore_after_state_load(ram, 77, log_write);
    EXPECT_EQ(ram_table(), c.replaced ? played_table() : c.state_table);
    EXPECT_EQ(top_score(), c.expected_top);
    EXPECT_EQ(hiscore_armed, c.replaced ? 1 : 0);
    // A recording begun from the state replays these writes: they must rebuild the RAM exactly.
    for (const Write& w : logged) {
      EXPECT_EQ(w.frame, 77u);
      state_ram[w.address] = w.value;
    }
    EXPECT_TRUE(std::memcmp(state_ram.data(), ram, sizeof ram) == 0);
  }
  // Without a kept table the state's own table becomes the one watched.
  hiscore_kept_valid = 0;
  hiscore_armed = 0;
  Table state = played_table();
  set_entry(state, 5, 0x00777700, "OLD");
  put_table(state);
  hiscore_after_state_load(ram, 0, nullptr);
  EXPECT_EQ(hiscore_armed, 1);
  EXPECT_EQ(Table(hiscore_kept, hiscore_kept + HISCORE_TABLE_SIZE), state);
  EXPECT_EQ(hiscore_kept_valid, 0);
}

// --- The whole cycle through the frame callback, across a restart of the program.

constexpr uint16_t SPIN_PC = 0x7000;
uint16_t spin(uint16_t pc) { return test_cpu_end(2, pc); }

uint64_t fake_now = 0;
uint64_t fake_counter() { return fake_now += 20000000; }
uint64_t fake_frequency() { return 1000000; }
void fake_delay(uint32_t) {}

// What the board program does to its table, frame by frame, in a test run.
Table new_score_table;
int64_t default_frame = -1, score_frame = -1, file_seen_frame = -1;
std::string watched_path;
void scripted_frame(uint64_t frame) {
  uint8_t* ram = main_board.ram;
  if (static_cast<int64_t>(frame) == default_frame) {
    Table t = default_table();
    std::memcpy(ram + ram::hiscore_table, t.data(), t.size());
    const uint8_t best[4] = {0x00, 0x01, 0x00, 0x00};
    std::memcpy(ram + ram::top_score, best, 4);
  }
  if (static_cast<int64_t>(frame) == score_frame)
    std::memcpy(ram + ram::hiscore_table, new_score_table.data(), new_score_table.size());
  frame_run(frame);
  if (file_seen_frame < 0 && platform_file_exists(watched_path.c_str())) file_seen_frame = static_cast<int64_t>(frame);
}

class HiscoreRunTest : public HiscoreTest {
 protected:
  void SetUp() override {
    HiscoreTest::SetUp();
    ASSERT_TRUE(test_open_main_window(512, 448)) << SDL_GetError();
    settings_set_defaults(&settings);
    saved_clock = pace_clock;
    pace_clock = {fake_counter, fake_frequency, fake_delay};
    rom.set_reset_vector(SPIN_PC);
    watched_path = path;
  }
  void TearDown() override {
    pace_clock = saved_clock;
    app_close_window();
    if (record_file) std::fclose(record_file);
    record_file = nullptr;
    frames_option = -1;
    SDL_Quit();
    HiscoreTest::TearDown();
  }
  // A program run: the file read at start, one board pass of frames 0-limit, the flush at the end.
  void run_program(int32_t limit) {
    hiscore_load(path.c_str());
    quit_requested = reset_requested = paused = menu_shown = 0;
    frames_option = limit;
    file_seen_frame = -1;
    static M6809Ops ops_scripted = {scripted_frame, frame_on_irq, app_report_fault};
    test_board_start(rom, ACCURACY_MAME, &ops_scripted);
    test_add_routine(-1, SPIN_PC, spin);
    sound_board.block_sink = app_on_sound_block;
    sound_reset(main_board.rom.sound, 1);
    hiscore_rearm();
    m6809_run(~0ULL);
    hiscore_flush();
  }
  PaceClock saved_clock;
  TestRomImage rom;
};

TEST_F(HiscoreRunTest, HighScoresSurviveARestart) {
  new_score_table = played_table();
  default_frame = 5;
  score_frame = 20;
  run_program(100);
  EXPECT_EQ(file_seen_frame, 80) << "written 60 frames after the change";
  EXPECT_EQ(slurp(path), file_of(played_table()));

  // The next run: the board program writes its defaults again and gets the kept table,
  // and the install goes into the input record as RAM-write lines.
  std::string record = dir + "/record.inp";
  record_file = std::fopen(record.c_str(), "wb");
  score_frame = -1;
  run_program(10);
  std::fclose(record_file);
  record_file = nullptr;
  EXPECT_EQ(Table(main_board.ram + ram::hiscore_table, main_board.ram + ram::hiscore_table + HISCORE_TABLE_SIZE),
            played_table());
  EXPECT_EQ(main_board.ram[ram::top_score + 1], 0x12);
  std::string lines = slurp(record);
  EXPECT_NE(lines.find("5 m1519 6b\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("5 m00d1 12\n"), std::string::npos) << lines;
}

TEST_F(HiscoreRunTest, SettingOffNeitherInstallsNorWrites) {
  put_file(path, file_of(played_table()));
  settings.keep_high_scores = 0;
  new_score_table = played_table();
  set_entry(new_score_table, 3, 0x00900000, "NEW");
  default_frame = 5;
  score_frame = 8;
  run_program(80);
  EXPECT_EQ(Table(main_board.ram + ram::hiscore_table, main_board.ram + ram::hiscore_table + HISCORE_TABLE_SIZE),
            new_score_table);
  EXPECT_EQ(main_board.ram[ram::top_score + 1], 0x01) << "not raised";
  EXPECT_EQ(slurp(path), file_of(played_table())) << "the file is left alone";
}

}  // namespace

}  // namespace tests::hiscore_test
