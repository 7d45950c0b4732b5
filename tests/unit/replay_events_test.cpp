/*
 * Drives the reader and player of input scripts, text files whose lines name a frame, an input and
 * a hexadecimal byte. The tests follow a script through its stages: raw lines cut from a file, one
 * line parsed into an event, a whole file taken into the global event list or refused, and events
 * applied to the board as frames pass. The list, the DIP overrides and the record file are
 * globals, so the fixture resets them around every test. Scripts are written as real files in a
 * temporary folder, since the file reader takes a path.
 */
#include "features/replay_events.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "services/message.h"
#include "services/run_state.h"
#include "tests/support/temp_folder.h"

namespace tests::replay_events_test {

namespace {

class ReplayEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = temp_folder_make("vf-replay");
    ASSERT_FALSE(dir.empty());
    replay_clear_events();
    // -1 stands for no override; it lies outside 0 to 255, so it cannot be confused with a DIP
    // byte a script sets.
    dsw1_override = dsw2_override = -1;
    record_file = nullptr;
  }
  void TearDown() override {
    replay_clear_events();
    dsw1_override = dsw2_override = -1;
    // A test that closes the record file itself must also set the pointer to null, or this would
    // close it a second time.
    if (record_file) std::fclose(record_file);
    record_file = nullptr;
    EXPECT_TRUE(temp_folder_remove(dir));
  }
  // Binary mode and the string's own size put carriage returns, line feeds and NUL bytes on disk
  // exactly as given. Writing the same name again replaces the earlier file.
  std::string write(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
  }
  std::string dir;
};

}  // namespace

TEST_F(ReplayEventsTest, LinesReadAndRefused) {
  struct Case {
    const char* line;
    int result;  // 1 event, 0 nothing, -1 refused
    // Kinds 0, 1 and 2 are system, p1 and p2, and a RAM address is stored as 3 plus the address:
    // m1dff gives 3 + 7679 = 7682. The DIP banks have constants of their own.
    int32_t frame, kind;
    uint8_t value;
    const char* why;
  } cases[] = {
      {"10 system fe\n", 1, 10, 0, 0xFE, ""},
      {"  7 p1 F7\r\n", 1, 7, 1, 0xF7, ""},
      {"8 p2 0x3\n", 1, 8, 2, 0x03, ""},
      {"5 p1 000000000000fe\n", 1, 5, 1, 0xFE, ""},
      {"5 p1 0xff\n", 1, 5, 1, 0xFF, ""},
      {"9 m1dff 12\n", 1, 9, 3 + 0x1DFF, 0x12, ""},
      {"9 m0 12 # a note\n", 1, 9, 3, 0x12, ""},
      {"9 m000000001dff 12\n", 1, 9, 3 + 0x1DFF, 0x12, ""},
      {"12 dsw1 df\n", 1, 12, INPUT_EVENT_KIND_DSW1, 0xDF, ""},
      {"0 dsw2 3\n", 1, 0, INPUT_EVENT_KIND_DSW2, 0x03, ""},
      {"2147483647 p1 fe\n", 1, 2147483647, 1, 0xFE, ""},
      {"#10 system fe\n", 0, 0, 0, 0, ""},
      {"\n", 0, 0, 0, 0, ""},
      {"   \t\n", 0, 0, 0, 0, ""},
      {"-3 p1 00\n", -1, 0, 0, 0, "frame -3 is below 0"},
      {"99999999999 p1 fe\n", -1, 0, 0, 0, "frame 99999999999 is past 2147483647"},
      {"system 10 fe\n", -1, 0, 0, 0, "the frame system is no number"},
      {"1o p1 fe\n", -1, 0, 0, 0, "the frame 1o is no number"},
      {"10\n", -1, 0, 0, 0, "no input named after the frame"},
      {"10 coin fe\n", -1, 0, 0, 0, "no input is named coin (system, p1, p2, dsw1, dsw2, or m and a RAM address)"},
      {"9 M1dff 12\n", -1, 0, 0, 0, "no input is named M1dff (system, p1, p2, dsw1, dsw2, or m and a RAM address)"},
      {"9 m 12\n", -1, 0, 0, 0, "no input is named m (system, p1, p2, dsw1, dsw2, or m and a RAM address)"},
      {"9 m1e00 12\n", -1, 0, 0, 0, "m1e00 is past RAM (m0000 to m1dff)"},
      {"9 m100000000001 12\n", -1, 0, 0, 0, "m100000000001 is past RAM (m0000 to m1dff)"},  // never wrapped
      {"10 system\n", -1, 0, 0, 0, "no value after system"},
      {"10 system zz\n", -1, 0, 0, 0, "the value zz is no hexadecimal number"},
      {"10 p1 fe fd\n", -1, 0, 0, 0, "fd follows the value"},
      // A byte's value: nothing of a longer one is taken, not even its low byte.
      {"10 p1 100\n", -1, 0, 0, 0, "the value 100 is past ff"},
      {"10 p1 1ff\n", -1, 0, 0, 0, "the value 1ff is past ff"},
      {"10 p1 fffff\n", -1, 0, 0, 0, "the value fffff is past ff"},
      {"10 dsw1 100\n", -1, 0, 0, 0, "the value 100 is past ff"},
      {"10 m0010 0x1fe\n", -1, 0, 0, 0, "the value 0x1fe is past ff"},
      {"10 system 123456789abcdef0ff\n", -1, 0, 0, 0, "the value 123456789abcdef0ff is past ff"},
  };
  for (const Case& c : cases) {
    // Frame and kind start at values no accepted case expects, so "0 dsw2 3" passes only if the
    // parser really writes frame 0.
    InputEvent e = {-1, -1, 0};
    char why[200] = "";
    EXPECT_EQ(replay_parse_line(c.line, &e, why, sizeof why), c.result) << c.line;
    // Accepted and empty lines must leave the reason untouched, which is why their cases expect an
    // empty string.
    EXPECT_STREQ(why, c.why) << c.line;
    // The event's fields mean something only after result 1, so nothing is asked of them for the
    // other results.
    if (c.result != 1) continue;
    EXPECT_EQ(e.frame, c.frame) << c.line;
    EXPECT_EQ(e.kind, c.kind) << c.line;
    EXPECT_EQ(e.value, c.value) << c.line;
  }
  EXPECT_EQ(dsw1_override, -1);  // a parsed DIP line sets nothing: the file reader does
}

TEST_F(ReplayEventsTest, FileReadWholeWithItsDipLinesAndLongLines) {
  // 7 characters and 300 blanks make 307, past the limit of 255, yet the line is taken because
  // nothing but blanks is cut off.
  std::string padded = "6 p1 aa" + std::string(300, ' ') + "\n";  // only blanks past the limit
  std::string comment = "# " + std::string(400, 'c') + "\n";
  // The DIP lines stand out of frame order on purpose: frame 12 comes before frame 3 and frame 0
  // after frame 6, and neither breaks the order rule nor adds an event. The five events left are
  // p2 at 3, p1 twice at 5, p1 at 6 and RAM at 6.
  std::string path = write("s.inp", "# header\n12 dsw1 df\n3 p2 01\n5 p1 fe\n5 p1 fd\n" + comment + padded +
                                        "\n6 m0010 77\n0 dsw2 3\n");
  char why[REPLAY_WHY_SIZE] = "";
  // The result is 1 for a script taken, 0 for a file that cannot be read and -1 for a script
  // refused.
  ASSERT_EQ(replay_read_events(path.c_str(), why, sizeof why), 1) << why;
  ASSERT_EQ(input_event_count, 5);
  EXPECT_EQ(input_events[0].frame, 3);
  EXPECT_EQ(input_events[2].value, 0xFD);  // one frame's lines in file order
  EXPECT_EQ(input_events[3].value, 0xAA);
  EXPECT_EQ(input_events[4].kind, 3 + 0x10);
  EXPECT_EQ(dsw1_override, 0xDF);  // whatever its frame says
  EXPECT_EQ(dsw2_override, 0x03);
  // The list is emptied first, so that the null pointer checked below shows that neither failed
  // read left a list behind.
  replay_clear_events();
  EXPECT_EQ(replay_read_events((dir + "/none.inp").c_str(), nullptr, 0), 0);
  EXPECT_EQ(replay_read_events(dir.c_str(), nullptr, 0), 0);  // a folder opens but is no script
  EXPECT_EQ(input_events, nullptr);
  // A file with no events still replaces the live inputs.
  ASSERT_EQ(replay_read_events(write("empty.inp", "# nothing\n").c_str(), nullptr, 0), 1);
  // The pointer, not the count, tells an empty script from no script at all.
  EXPECT_NE(input_events, nullptr);
  EXPECT_EQ(input_event_count, 0);
}

// A script is taken whole or not at all: its first bad line is named, and
// nothing of what came before it is kept, its DIP lines included. The message
// bar gets the line and a short reason, naming what the line held where that
// fits its width, in whole words.
TEST_F(ReplayEventsTest, ScriptRefusedAtItsFirstBadLine) {
  // Built by count, because a string made from the literal "\0" would end at its first byte and be
  // empty.
  const std::string NUL(1, '\0');
  struct Case {
    std::string text;
    // What follows the path in the full message. Characters count from 1: "# a comment" has 11, so
    // the NUL after it is at 12. A NUL also outranks the length limit: the line with 300 blanks
    // and an x is refused as too long without one, but for its NUL at character 309 with one.
    const char* why;
    const char* shown;
  } cases[] = {
      {"50 p1 fe\n10 p1 fd\n60 p1 ff\n", ":2: frame 10 comes after frame 50 of line 1: lines go in frame order",
       "LINE 2: FRAMES OUT OF ORDER"},
      {"0 dsw1 00\n# c\n5 p1 fe\n\n7 coin fe\n",
       ":5: no input is named coin (system, p1, p2, dsw1, dsw2, or m and a RAM address)", "LINE 5: NO INPUT COIN"},
      {"# a\n# b\n0 dsw1 00\n1 p1 fe\n5 p3 01\n",
       ":5: no input is named p3 (system, p1, p2, dsw1, dsw2, or m and a RAM address)", "LINE 5: NO INPUT P3"},
      {"0 dsw1 00\n7\n", ":2: no input named after the frame", "LINE 2: NO INPUT NAMED"},
      {"5 playerthreebuttonx 01\n",
       ":1: no input is named playerthreebuttonx (system, p1, p2, dsw1, dsw2, or m and a RAM address)",
       "LINE 1: NO SUCH INPUT"},
      {"0 dsw1 00\n5 p1\n", ":2: no value after p1", "LINE 2: NO VALUE"},
      {"0 dsw1 00\n5 m1e00 01\n", ":2: m1e00 is past RAM (m0000 to m1dff)", "LINE 2: ADDRESS PAST RAM"},
      {"0 dsw1 00\n5 p1 fe\n10 p1 1ff\n", ":3: the value 1ff is past ff", "LINE 3: VALUE PAST FF"},
      {"0 dsw1 00\n5 p1 zz\n", ":2: the value zz is no hexadecimal number", "LINE 2: VALUE IS NO HEX NUMBER"},
      {"0 dsw1 00\n5 p1 fe fd\n", ":2: fd follows the value", "LINE 2: TEXT AFTER THE VALUE"},
      {"0 dsw1 00\nfive p1 fe\n", ":2: the frame five is no number", "LINE 2: FRAME IS NO NUMBER"},
      {"0 dsw1 00\n-1 p1 fe\n", ":2: frame -1 is below 0", "LINE 2: FRAME BELOW 0"},
      {"0 dsw1 00\n99999999999 p1 fe\n", ":2: frame 99999999999 is past 2147483647", "LINE 2: FRAME TOO LARGE"},
      {"0 dsw1 00\n1 p1 fe\n2 p1 fe" + std::string(300, ' ') + "x\n", ":3: the line is longer than 255 characters",
       "LINE 3: LINE TOO LONG"},
      {std::string(123455, '\n') + "5 p1 zz\n", ":123456: the value zz is no hexadecimal number",
       "VALUE IS NO HEX NUMBER"},
      // A NUL byte ends no line: the line that holds it is refused, wherever it stands in it.
      {"# a comment" + NUL + "\n10 p1 fe\n", ":1: a NUL byte at character 12 of the line", "LINE 1: A NUL BYTE"},
      {"0 dsw1 00\n1 p1 fe\n5 p1" + NUL + " fe\n7 p1 fd\n", ":3: a NUL byte at character 5 of the line",
       "LINE 3: A NUL BYTE"},
      {"0 dsw1 00\n1 p1 fe\n2 p1 fd" + NUL, ":3: a NUL byte at character 8 of the line", "LINE 3: A NUL BYTE"},
      {"1 p1 fe\n# c\n" + NUL, ":3: a NUL byte at character 1 of the line", "LINE 3: A NUL BYTE"},
      {"1 p1 fe\n" + NUL + NUL + "\n\n", ":2: a NUL byte at character 1 of the line", "LINE 2: A NUL BYTE"},
      {"# " + std::string(300, 'c') + NUL + "\n1 p1 fe\n", ":1: a NUL byte at character 303 of the line",
       "LINE 1: A NUL BYTE"},
      {"\n6 p1 aa" + std::string(300, ' ') + NUL + "\n", ":2: a NUL byte at character 308 of the line",
       "LINE 2: A NUL BYTE"},
      {"1 p1 fe\n2 p1 fe" + std::string(300, ' ') + "x" + NUL + "\n",
       ":2: a NUL byte at character 309 of the line", "LINE 2: A NUL BYTE"},
  };
  for (const Case& c : cases) {
    std::string path = write("bad.inp", c.text);
    char why[REPLAY_WHY_SIZE] = "", shown[MESSAGE_SIZE] = "", path_shown[1000];
    EXPECT_EQ(replay_read_events(path.c_str(), why, sizeof why, shown, sizeof shown), -1) << c.text;
    // The message holds the path as message_path renders it, so the expected text is built through
    // the same function instead of from the raw path.
    message_path(path_shown, sizeof path_shown, path.c_str());
    EXPECT_EQ(std::string(why), path_shown + std::string(c.why));
    EXPECT_STREQ(shown, c.shown) << c.why;
    EXPECT_LE(std::strlen(shown), static_cast<size_t>(MESSAGE_BAR_WIDTH));
    EXPECT_EQ(input_events, nullptr) << c.text;
    EXPECT_EQ(input_event_count, 0);
    // Many cases open with "0 dsw1 00", which would make this 0 if DIP lines were applied before
    // the whole script had been accepted.
    EXPECT_EQ(dsw1_override, -1) << c.text;
  }
}

TEST_F(ReplayEventsTest, ListGrowsPastItsFirstCapacity) {
  std::string text;
  for (int k = 0; k < 1000; k++) text += std::to_string(k) + " p1 " + std::to_string(k % 10) + "\n";
  ASSERT_EQ(replay_read_events(write("big.inp", text).c_str(), nullptr, 0), 1);
  ASSERT_EQ(input_event_count, 1000);
  EXPECT_GE(input_event_capacity, 1000);
  EXPECT_EQ(input_events[999].frame, 999);
  EXPECT_EQ(input_events[999].value, 9);
}

TEST_F(ReplayEventsTest, EventsTakeEffectAtTheirFrameInFileOrder) {
  std::string path = write("s.inp", "100 p1 fe\n100 p1 fd\n100 p2 7f\n200 system fe\n200 m0100 42\n500 p1 ef\n");
  ASSERT_EQ(replay_read_events(path.c_str(), nullptr, 0), 1);
  std::string rec = dir + "/rec.inp";
  // An open record file lets the test see what applying events writes to it, checked at the end.
  record_file = std::fopen(rec.c_str(), "w");
  // Known starting bytes make each event's effect visible, and show at frame 99 that nothing
  // happens early.
  main_board.system = main_board.p1 = main_board.p2 = 0xFF;
  main_board.ram[0x100] = 0;
  replay_apply_events(99);
  EXPECT_EQ(main_board.p1, 0xFF);
  replay_apply_events(100);
  EXPECT_EQ(main_board.p1, 0xFD);  // the later of one frame wins
  EXPECT_EQ(main_board.p2, 0x7F);
  replay_apply_events(200);
  EXPECT_EQ(main_board.system, 0xFE);
  EXPECT_EQ(main_board.ram[0x100], 0x42);
  replay_apply_events(500);
  replay_apply_events(900);
  EXPECT_EQ(main_board.p1, 0xEF);  // the last event's byte holds for every later frame
  // The index of the next event equals the count once every event has been used.
  EXPECT_EQ(input_event_next, input_event_count);
  replay_write_end_line(901);
  // Closing flushes the buffered lines, which must reach the disk before the file is opened again
  // for reading.
  std::fclose(record_file);
  record_file = nullptr;
  FILE* f = std::fopen(rec.c_str(), "r");
  char text[256] = {0};
  size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  // Of the six events only the RAM write is recorded by applying them; the changes to system, p1
  // and p2 leave no line here.
  EXPECT_EQ(std::string(text, n), "200 m0100 42\n# end 901\n");
}

// Random bytes, NULs and line feeds among them, lines about the reader's width
// long: the lines read match the file cut at its line feeds, one for one, each
// with its whole length, its first NUL and its first REPLAY_LINE_MAX bytes.
TEST_F(ReplayEventsTest, LinesAreCutAtLineFeedsOnly) {
  // '\xff' is included because, held in a signed char, it equals -1, the usual value of EOF, and
  // must still be read as data.
  const char bytes[] = {'\0', '\n', ' ', '\t', '\r', '#', 'a', '7', '\xff'};
  // A fixed seed gives the same files on every run, so a failure can be repeated by its file
  // number.
  uint32_t seed = 92;
  // Steps a linear congruential generator and drops its low 8 bits, which repeat with short
  // periods. The first call turns 92 into 2739167077; shifted that is 10699871, and modulo 6 it
  // gives 5, so the first file is built from six pieces.
  auto next = [&seed](uint32_t below) { return seed = seed * 1103515245u + 12345u, (seed >> 8) % below; };
  for (int file = 0; file < 200; file++) {
    std::string text;
    for (int line = static_cast<int>(next(6)); line >= 0; line--) {
      // Short lines, and lines about the reader's width, on either side of it.
      uint32_t length = next(3) == 0 ? next(8) : REPLAY_LINE_MAX - 4 + next(9);
      for (uint32_t i = 0; i < length; i++) {
        char c = next(4) == 0 ? bytes[next(sizeof bytes)] : 'x';
        text += c;
      }
      // Half the pieces get no line feed and run on into the next, giving lines well past the
      // width and files whose last line is unended.
      if (next(2)) text += '\n';
    }
    SCOPED_TRACE(file);
    std::string path = write("random.inp", text);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    size_t start = 0;
    ReplayLine line;
    // The expected lines are cut from the string in memory, in step with the reader. A final line
    // feed ends the last line and starts no empty one after it.
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      std::string expected = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      ASSERT_EQ(replay_read_line(f, &line), 1);
      EXPECT_EQ(line.length, static_cast<int64_t>(expected.size()));
      size_t nul = expected.find('\0');
      // The position counts from 1, leaving 0 to mean no NUL, and it is found even past the part
      // of the line that is kept.
      EXPECT_EQ(line.nul_at, nul == std::string::npos ? 0 : static_cast<int64_t>(nul + 1));
      std::string kept = expected.substr(0, REPLAY_LINE_MAX);
      // Compared by length, since the kept text may itself hold NUL bytes that would cut a C
      // string short.
      EXPECT_EQ(std::string(line.text, kept.size()), kept);
      EXPECT_EQ(line.text[kept.size()], '\0');
      // Set only if something other than a space, tab or carriage return lies past the limit; a
      // NUL there counts as text.
      bool more = expected.size() > static_cast<size_t>(REPLAY_LINE_MAX) &&
                  expected.find_first_not_of(" \t\r", REPLAY_LINE_MAX) != std::string::npos;
      EXPECT_EQ(line.more_text, more ? 1 : 0);
      start = end == std::string::npos ? text.size() : end + 1;
    }
    EXPECT_EQ(replay_read_line(f, &line), 0);
    std::fclose(f);
  }
}

}  // namespace tests::replay_events_test
