#include "features/replay_events.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/board.h"
#include "services/run_state.h"

namespace {

class ReplayEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vf-replay-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    replay_clear_events();
    dsw1_override = dsw2_override = -1;
    record_file = nullptr;
  }
  void TearDown() override {
    replay_clear_events();
    dsw1_override = dsw2_override = -1;
    if (record_file) std::fclose(record_file);
    record_file = nullptr;
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
  }
  std::string write(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return path;
  }
  std::string dir;
};

}  // namespace

TEST_F(ReplayEventsTest, LinesReadAndRefused) {
  struct Case {
    const char* line;
    int event;
    int32_t frame, kind;
    uint8_t value;
  } cases[] = {
      {"10 system fe\n", 1, 10, 0, 0xFE},
      {"  7 p1 F7\n", 1, 7, 1, 0xF7},
      {"8 p2 0x3\n", 1, 8, 2, 0x03},
      {"5 p1 1fe\n", 1, 5, 1, 0xFE},  // only the low byte counts
      {"5 p1 123456789abcdef0fe\n", 1, 5, 1, 0xFE},
      {"-3 p1 00\n", 1, -3, 1, 0x00},
      {"9 m1dff 12\n", 1, 9, 3 + 0x1DFF, 0x12},
      {"9 M1dff 12\n", 0, 0, 0, 0},
      {"9 m0 12\n", 1, 9, 3, 0x12},
      {"9 m1e00 12\n", 0, 0, 0, 0},
      {"9 m000000001dff 12\n", 1, 9, 3 + 0x1DFF, 0x12},
      {"9 m100000000001 12\n", 0, 0, 0, 0},  // past 32 bits: out of range, never wrapped
      {"9 m 12\n", 0, 0, 0, 0},
      {"#10 system fe\n", 0, 0, 0, 0},
      {"10 coin fe\n", 0, 0, 0, 0},
      {"10 system\n", 0, 0, 0, 0},
      {"10 system zz\n", 0, 0, 0, 0},
      {"system 10 fe\n", 0, 0, 0, 0},
      {"99999999999 p1 fe\n", 0, 0, 0, 0},  // does not fit the frame number
      {"2147483647 p1 fe\n", 1, 2147483647, 1, 0xFE},
      {"1 systemsystemsystem fe\n", 0, 0, 0, 0},
      {"\n", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    InputEvent e = {-1, -1, 0};
    EXPECT_EQ(replay_parse_line(c.line, &e), c.event) << c.line;
    if (!c.event) continue;
    EXPECT_EQ(e.frame, c.frame) << c.line;
    EXPECT_EQ(e.kind, c.kind) << c.line;
    EXPECT_EQ(e.value, c.value) << c.line;
  }
  EXPECT_EQ(dsw1_override, -1);
}

TEST_F(ReplayEventsTest, DipLinesSetTheOverridesWhateverTheFrame) {
  InputEvent e;
  EXPECT_EQ(replay_parse_line("12 dsw1 1df\n", &e), 0);
  EXPECT_EQ(dsw1_override, 0xDF);
  EXPECT_EQ(replay_parse_line("0 dsw2 3\n", &e), 0);
  EXPECT_EQ(dsw2_override, 0x03);
}

TEST_F(ReplayEventsTest, FileReadInOrderWithOverlongLinesSplit) {
  std::string longline = "1 p1 aa" + std::string(300, ' ') + "\n";
  std::string path = write("s.inp", "# header\n5 p1 fe\n3 p2 01\n" + longline + "x\n6 m0010 77\n");
  ASSERT_EQ(replay_read_events(path.c_str()), 1);
  ASSERT_EQ(input_event_count, 4);
  EXPECT_EQ(input_events[0].frame, 5);
  EXPECT_EQ(input_events[1].frame, 3);  // file order, not sorted
  EXPECT_EQ(input_events[2].value, 0xAA);
  EXPECT_EQ(input_events[3].kind, 3 + 0x10);
  replay_clear_events();
  EXPECT_EQ(replay_read_events((dir + "/none.inp").c_str()), 0);
  EXPECT_EQ(input_events, nullptr);
  // A file with no events still replaces the live inputs.
  ASSERT_EQ(replay_read_events(write("empty.inp", "# nothing\n").c_str()), 1);
  EXPECT_NE(input_events, nullptr);
  EXPECT_EQ(input_event_count, 0);
}

TEST_F(ReplayEventsTest, ListGrowsPastItsFirstCapacity) {
  std::string text;
  for (int k = 0; k < 1000; k++) text += std::to_string(k) + " p1 " + std::to_string(k % 10) + "\n";
  ASSERT_EQ(replay_read_events(write("big.inp", text).c_str()), 1);
  ASSERT_EQ(input_event_count, 1000);
  EXPECT_GE(input_event_capacity, 1000);
  EXPECT_EQ(input_events[999].frame, 999);
  EXPECT_EQ(input_events[999].value, 9);
}

TEST_F(ReplayEventsTest, EventsTakeEffectAtTheirFrameInFileOrder) {
  std::string path = write("s.inp", "100 p1 fe\n100 p1 fd\n90 p2 7f\n200 system fe\n200 m0100 42\n500 p1 ef\n");
  ASSERT_EQ(replay_read_events(path.c_str()), 1);
  std::string rec = dir + "/rec.inp";
  record_file = std::fopen(rec.c_str(), "w");
  main_board.system = main_board.p1 = main_board.p2 = 0xFF;
  main_board.ram[0x100] = 0;
  replay_apply_events(99);
  EXPECT_EQ(main_board.p1, 0xFF);
  replay_apply_events(100);
  EXPECT_EQ(main_board.p1, 0xFD);  // the later of one frame wins
  EXPECT_EQ(main_board.p2, 0x7F);  // an earlier frame after a later one goes with it
  replay_apply_events(200);
  EXPECT_EQ(main_board.system, 0xFE);
  EXPECT_EQ(main_board.ram[0x100], 0x42);
  replay_apply_events(500);
  replay_apply_events(900);
  EXPECT_EQ(main_board.p1, 0xEF);  // the last event's byte holds for every later frame
  EXPECT_EQ(input_event_next, input_event_count);
  replay_write_end_line(901);
  std::fclose(record_file);
  record_file = nullptr;
  FILE* f = std::fopen(rec.c_str(), "r");
  char text[256] = {0};
  size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(text, n), "200 m0100 42\n# end 901\n");
}
