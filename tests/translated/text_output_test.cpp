// Text output of bank 3 on the fixture's program ROM: messages written and
// erased, bands of rows blanked, the layer cleared with its score line, and
// 8-digit BCD numbers with their leading zeros blanked.
#include <gtest/gtest.h>

#include <array>

#include "tests/translated/bank3_fixture.h"

namespace tests::text_output_test {

namespace {

// Drives the ROM's text routines through their entry addresses and checks the cells they write,
// the cells they leave alone and the registers they return. A test starts bank 3, marks the text
// layer, loads the inputs into registers and RAM, and calls run. The marker 0x7E is what makes an
// exact count of written bytes possible, so the layer is marked again wherever an earlier run has
// changed it and a new count follows.
constexpr uint16_t PRINT_MESSAGE = 0x489B, ERASE_MESSAGE = 0x48BD, CLEAR_BAND = 0x485C, CLEAR_TEXT_LAYER = 0x4800,
                   PRINT_NUMBER = 0x5025, SET_NUMBER_COLOUR = 0x5022;

// SetUp only loads the ROM image. Each test calls bank3_start itself, after any message records it
// has put into the image.
struct TextOutput : ::testing::Test {
  TestRomImage rom;
  void SetUp() override { ASSERT_TRUE(bank3_fixture_rom(&rom)); }

  // Points message n at a record of our own at `at` in the table's space.
  void put_message(int n, uint16_t at, std::initializer_list<uint8_t> record) {
    // The message table holds one 2-byte pointer per message, so message 5 has its pointer at
    // 0x48DD + 10 = 0x48E7.
    rom.put_word(static_cast<uint16_t>(0x48DD + 2 * n), at, 3);
    rom.put(at, record, 3);
  }
  void run(uint16_t entry) {
    const TestRunResult r = test_run_to_sentinel(entry);
    ASSERT_TRUE(r.sentinel) << (test_events.empty() ? "" : test_events.back().message);
  }
  // Marks the whole text layer, so that untouched cells can be told apart.
  void mark_layer() {
    for (int i = 0; i < 0x800; i++) main_board.text_vram[i] = 0x7E;
  }
  // Codes and attributes are counted separately, so one written character adds 2.
  int changed_cells() const {
    int n = 0;
    for (int i = 0; i < 0x800; i++) n += main_board.text_vram[i] != 0x7E;
    return n;
  }
};

TEST_F(TextOutput, MessageWrittenThenErased) {
  bank3_start(rom);
  mark_layer();
  m6809.u = 0x1234;
  m6809.b = 0x11;  // "RAM OK" at row 10, column 4, attribute 2
  run(PRINT_MESSAGE);
  EXPECT_EQ(text_at(10, 4, 6), "RAM OK");
  for (int c = 4; c < 10; c++) EXPECT_EQ(attribute_at(10, c), 2) << c;
  EXPECT_EQ(changed_cells(), 12);
  // X is left on the cell after the last character, column 4 + 6 = 10; A still holds the
  // attribute.
  EXPECT_EQ(m6809.x, 0x2000u + 32 * 10 + 10);
  EXPECT_EQ(m6809.u, 0x1234u);
  EXPECT_EQ(m6809.a, 2u);
  EXPECT_EQ(m6809.b, 0u);

  // Both erase forms blank exactly those cells with erase_colour.
  for (uint16_t entry : {PRINT_MESSAGE, ERASE_MESSAGE}) {
    mark_layer();
    main_board.ram[0xF2] = 0x05;
    // Bit 7 of the number turns the print entry into an erase (0x91 is 0x11 with bit 7 set),
    // whereas the erase entry takes the plain number.
    m6809.b = entry == PRINT_MESSAGE ? 0x91 : 0x11;
    run(entry);
    EXPECT_EQ(text_at(10, 4, 6), "      ");
    for (int c = 4; c < 10; c++) EXPECT_EQ(attribute_at(10, c), 5) << c;
    EXPECT_EQ(changed_cells(), 12);
    EXPECT_EQ(m6809.u, 0x1234u);
  }
}

TEST_F(TextOutput, SegmentsEmptyMessagesAndHighNumbers) {
  // Message 5: a segment that ends at once, then two written ones.
  put_message(5, 0x4F00, {0x20, 0x40, 0x07, 0x2F, 0x20, 0x62, 0x03, 'A', 'B', 0x2F, 0x23, 0xA0, 0x09, 'C', 0x00});
  // Message 6: nothing but the head.
  put_message(6, 0x4F10, {0x20, 0x40, 0x07, 0x00});
  // A segment is a screen address, an attribute and its characters; 0x2F leads to another segment
  // and 0x00 ends the message. 0x2062 is row 3, column 2 (3 * 32 + 2 = 0x62), and 0x23A0 is row
  // 29, column 0.
  bank3_start(rom);
  mark_layer();
  m6809.b = 5;
  run(PRINT_MESSAGE);
  // Three characters with their attributes; the empty first segment adds nothing, not even its
  // attribute 7.
  EXPECT_EQ(changed_cells(), 6);
  EXPECT_EQ(text_at(3, 2, 2), "AB");
  EXPECT_EQ(attribute_at(3, 2), 3);
  EXPECT_EQ(text_at(29, 0, 1), "C");
  EXPECT_EQ(attribute_at(29, 0), 9);

  mark_layer();
  m6809.b = 6;
  run(PRINT_MESSAGE);
  EXPECT_EQ(changed_cells(), 0);

  // Number 64 + 5 reads the entry of 5 in the write form.
  m6809.b = 64 + 5;
  // The layer needs no new marking here, because message 6 has changed nothing.
  run(PRINT_MESSAGE);
  EXPECT_EQ(changed_cells(), 6);
}

TEST_F(TextOutput, BandsOfRows) {
  bank3_start(rom);
  struct Case {
    uint8_t b;
    int first_row, rows;
    bool clears_busy;
  };
  // Without bit 7, B is the number of rows to blank from row 4 on, and the flag at 0xF0 is
  // cleared. With bit 7, the low bits name the first row and the band runs to row 31, the flag
  // untouched: 0x80 + 20 blanks rows 20 to 31, twelve in all, and 0xA0 starts at row 32, so it
  // blanks none.
  for (const Case& c : {Case{1, 4, 1, true}, Case{28, 4, 28, true}, Case{0x9F, 31, 1, false},
                        Case{0x80 + 20, 20, 12, false}, Case{0xA0, 0, 0, false}}) {
    mark_layer();
    main_board.ram[0xF0] = 1;
    m6809.b = c.b;
    run(CLEAR_BAND);
    // A row is 32 codes and 32 attributes, 64 bytes.
    EXPECT_EQ(changed_cells(), 64 * c.rows) << int(c.b);
    for (int r = c.first_row; r < c.first_row + c.rows; r++) {
      ASSERT_EQ(text_at(r, 0, 32), std::string(32, ' ')) << int(c.b) << " row " << r;
      ASSERT_EQ(attribute_at(r, 31), 0) << int(c.b);
    }
    EXPECT_EQ(main_board.ram[0xF0], c.clears_busy ? 0 : 1) << int(c.b);
  }
}

TEST_F(TextOutput, ClearedLayerWithTheScoreLine) {
  for (int two_players = 0; two_players < 2; two_players++) {
    bank3_start(rom);
    mark_layer();
    const std::array<uint8_t, 4> top = {0x00, 0x05, 0x00, 0x00}, score = {0x00, 0x00, 0x12, 0x30},
                                 other = {0x00, 0x00, 0x00, 0x40};
    std::memcpy(&main_board.ram[0xD0], top.data(), 4);
    std::memcpy(&main_board.ram[0x68], score.data(), 4);
    std::memcpy(&main_board.ram[0x448], other.data(), 4);
    // The values 2 and 3 share bit 1 and differ in bit 0, which decides whether the second score
    // and its heading appear.
    main_board.ram[0x26] = static_cast<uint8_t>(two_players ? 3 : 2);  // only bit 0 counts
    main_board.ram[0xF1] = 6;
    main_board.ram[0xF0] = 1;
    const uint64_t before = m6809.cycles;
    run(CLEAR_TEXT_LAYER);
    // A lower bound on the emulated time: the clear must be charged its cycles, not just have its
    // effect.
    EXPECT_GT(m6809.cycles - before, 24128u);
    EXPECT_EQ(text_at(2, 0, 32), two_players ? "  1UP       HI SCORE  2UP       " : "  1UP       HI SCORE            ");
    EXPECT_EQ(text_at(3, 0, 32),
              two_players ? "     1230      50000       40   " : "     1230      50000            ");
    EXPECT_EQ(attribute_at(3, 12), 6);
    // Column 1 is a blanked leading zero of the score, yet it carries the number colour from 0xF1.
    // With one player the field at column 21 is not drawn and keeps the cleared attribute 0.
    EXPECT_EQ(attribute_at(3, 1), 6);
    EXPECT_EQ(attribute_at(3, 21), two_players ? 6 : 0);
    EXPECT_EQ(attribute_at(2, 2), 1);
    for (int r = 0; r < 32; r++) {
      if (r == 2 || r == 3) continue;
      ASSERT_EQ(text_at(r, 0, 32), std::string(32, ' ')) << r;
      for (int c = 0; c < 32; c++) ASSERT_EQ(attribute_at(r, c), 0) << r << "," << c;
    }
    EXPECT_EQ(main_board.ram[0xF0], 0);
  }
}

TEST_F(TextOutput, NumbersWithLeadingZerosBlanked) {
  struct Case {
    std::array<uint8_t, 4> bcd;
    const char* shown;
    int blanked;
  };
  // The last digit stays even when it is zero, so at most seven are blanked. A nibble above 9 is
  // shown as a hexadecimal letter and ends the blanking like any other nonzero digit.
  const Case cases[] = {
      {{0x00, 0x00, 0x00, 0x00}, "       0", 7}, {{0x00, 0x01, 0x00, 0x00}, "   10000", 3},
      {{0x12, 0x34, 0x56, 0x78}, "12345678", 0}, {{0x00, 0x10, 0x00, 0x05}, "  100005", 2},
      {{0x0A, 0x00, 0x00, 0x00}, " A000000", 1}, {{0x00, 0x00, 0x00, 0x0F}, "       F", 7},
  };
  bank3_start(rom);
  for (const Case& c : cases) {
    mark_layer();
    std::memcpy(&main_board.ram[0x100], c.bcd.data(), 4);
    m6809.x = 0x2000 + 32 * 7 + 5;
    m6809.y = 0x100;
    m6809.b = 0x0C;
    run(PRINT_NUMBER);
    EXPECT_EQ(text_at(7, 5, 8), c.shown);
    for (int k = 0; k < 8; k++) EXPECT_EQ(attribute_at(7, 5 + k), 0x0C) << c.shown;
    EXPECT_EQ(changed_cells(), 16) << c.shown;
    EXPECT_EQ(m6809.y, 0x104u);
    // X ends on the first digit left standing and A holds the number of digits after it: 10000 has
    // three zeros blanked, so X is 3 cells in and A is 4. Y has moved past the four source bytes.
    EXPECT_EQ(m6809.x, 0x2000u + 32 * 7 + 5 + c.blanked) << c.shown;
    EXPECT_EQ(m6809.a, static_cast<uint32_t>(7 - c.blanked)) << c.shown;
    EXPECT_EQ(m6809.b, 0x20u);
  }
  m6809.b = 0x33;
  run(SET_NUMBER_COLOUR);
  EXPECT_EQ(main_board.ram[0xF1], 0x33);
}

}  // namespace

}  // namespace tests::text_output_test
