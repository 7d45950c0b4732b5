// The status display of bank 3 on the fixture's program ROM: numbers in a
// 6-cell field, the credit line, reserve lives, the weapon box, the area time
// and points added to the score with the top score kept.
#include <gtest/gtest.h>

#include <array>

#include "tests/translated/bank3_fixture.h"

namespace tests::status_display_test {

namespace {

// Runs the ROM's status display routines one entry at a time on the emulated 6809 and compares
// text cells, work RAM and registers with expected values. SetUp starts bank 3, fills the text
// layer with the marker 0x7E and puts a known value in U. A test then pokes the input bytes into
// main_board.ram or the registers, calls run, and reads the result back from the same global
// machine state. Since that state carries over between runs, a test that counts changed cells over
// several drawing runs has to mark the layer again in between.
struct StatusDisplay : ::testing::Test {
  TestRomImage rom;
  void SetUp() override {
    ASSERT_TRUE(bank3_fixture_rom(&rom));
    bank3_start(rom);
    for (int i = 0; i < 0x800; i++) main_board.text_vram[i] = 0x7E;
    m6809.u = 0x0280;
  }
  // Calls the routine at entry and fails unless it comes back to the sentinel, showing the last
  // recorded event if there is one. The ASSERT leaves only this helper, so the caller's own checks
  // still run afterwards.
  void run(uint16_t entry) {
    const TestRunResult r = test_run_to_sentinel(entry);
    ASSERT_TRUE(r.sentinel) << (test_events.empty() ? "" : test_events.back().message);
  }
  // Counts bytes, not characters: codes and attributes both lie in the 0x800 bytes, so a character
  // written with its attribute counts as 2, a code blanked alone as 1.
  int changed_cells() const {
    int n = 0;
    for (int i = 0; i < 0x800; i++) n += main_board.text_vram[i] != 0x7E;
    return n;
  }
  // The four bytes go in as they stand, most significant pair of digits first: {0, 0x01, 0x04, 0}
  // is 00010400.
  void set_bcd(uint16_t address, std::array<uint8_t, 4> bytes) { std::memcpy(&main_board.ram[address], bytes.data(), 4); }
  std::array<uint8_t, 4> bcd(uint16_t address) const {
    std::array<uint8_t, 4> out;
    std::memcpy(out.data(), &main_board.ram[address], 4);
    return out;
  }
};

TEST_F(StatusDisplay, NumbersLeftAlignedInSixCells) {
  struct Case {
    uint16_t value;
    const char* shown;
    int digits;
  };
  for (const Case& c : {Case{0, "0     ", 0}, Case{65535, "65535 ", 5}, Case{1230, "1230  ", 4}, Case{7, "7     ", 1}}) {
    main_board.ram[0xF1] = 9;
    // The value is passed with its high byte in A and its low byte in B; X is the screen address
    // of row 12, column 3.
    m6809.a = c.value >> 8;
    m6809.b = c.value & 0xFF;
    m6809.x = 0x2000 + 32 * 12 + 3;
    run(0x50E1);
    EXPECT_EQ(text_at(12, 3, 6), c.shown);
    for (int k = 0; k < 6; k++) EXPECT_EQ(attribute_at(12, 3 + k), 9) << c.value;
    // X moves past the digits but not the padding: 1230 moves it by 4. Zero is the exception, as
    // its "0" is drawn while X stays at the start.
    EXPECT_EQ(m6809.x, 0x2000u + 32 * 12 + 3 + c.digits) << c.value;
    EXPECT_EQ(m6809.u, 0x0280u) << c.value;
  }
}

TEST_F(StatusDisplay, CreditLine) {
  main_board.ram[0x0F] = 1;  // service mode: nothing
  run(0x511E);
  EXPECT_EQ(changed_cells(), 0);
  main_board.ram[0x0F] = 0;
  main_board.ram[0x51] = 1;  // free play: message 4 alone
  run(0x511E);
  EXPECT_EQ(text_at(29, 2, 9), "FREE PLAY");
  // Nine characters, each with a code and an attribute byte, give 18, so nothing besides the
  // message is drawn.
  EXPECT_EQ(changed_cells(), 18);
  main_board.ram[0x51] = 0;
  for (int i = 0; i < 0x800; i++) main_board.text_vram[i] = 0x7E;
  main_board.ram[0x22] = 0x01;
  main_board.ram[0x23] = 0x2C;  // 300 credits
  run(0x511E);
  // The "~" is the marker 0x7E showing through: the cell between the word and the 6-cell number
  // field is not written.
  EXPECT_EQ(text_at(29, 2, 13), "CREDIT~300   ");
}

TEST_F(StatusDisplay, ReserveLives) {
  struct Case {
    uint8_t lives;
    int icons;
  };
  // The count shown is one less than the lives, held between 0 and 7: 0 and 1 give no icon, 2
  // gives one, 200 gives seven.
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{8, 7}, Case{200, 7}}) {
    for (int i = 0; i < 0x800; i++) main_board.text_vram[i] = 0x7E;
    main_board.ram[0x60] = c.lives;
    run(0x513B);
    for (int k = 0; k < c.icons; k++) {
      EXPECT_EQ(main_board.text_vram[32 * 28 + 2 * k], 0x8C) << int(c.lives) << " icon " << k;
      EXPECT_EQ(main_board.text_vram[32 * 28 + 2 * k + 1], 0x8D);
      EXPECT_EQ(main_board.text_vram[32 * 29 + 2 * k], 0x8E);
      EXPECT_EQ(main_board.text_vram[32 * 29 + 2 * k + 1], 0x8F);
      EXPECT_EQ(attribute_at(28, 2 * k), 0x0D);
      EXPECT_EQ(attribute_at(29, 2 * k + 1), 0x0D);
    }
    // Without icons only row 29's first seven codes are blanked.
    if (c.icons == 0) {
      EXPECT_EQ(text_at(29, 0, 8), "       ~") << int(c.lives);
      EXPECT_EQ(changed_cells(), 7) << int(c.lives);
    } else {
      // An icon is 2 by 2 cells, thus 8 bytes. The seven codes blanked in row 29 count only where
      // no icon covers them: one icon gives 8 + 5 = 13, while four or more cover all seven.
      EXPECT_EQ(changed_cells(), 8 * c.icons + (c.icons < 4 ? 7 - 2 * c.icons : 0)) << int(c.lives);
    }
    EXPECT_EQ(main_board.ram[0xFC], 0);
  }
}

TEST_F(StatusDisplay, WeaponBox) {
  // Fills 0x480-0x4FF with a pattern, so that the run for the box alone can be shown to leave
  // these bytes as they were and the second run to change only its own.
  for (int i = 0; i < 128; i++) main_board.ram[0x480 + i] = 0x11;
  main_board.ram[0x73] = 2;
  m6809.b = 1;  // the box alone
  run(0x527A);
  EXPECT_EQ(text_at(26, 14, 4), "????");
  EXPECT_EQ(main_board.text_vram[32 * 27 + 15], 0x20);  // the box's inside from weapon_box_codes
  for (int r = 26; r < 30; r++)
    for (int c = 14; c < 18; c++) EXPECT_EQ(attribute_at(r, c), 0x0E) << r << "," << c;
  for (int i = 0; i < 128; i++) ASSERT_EQ(main_board.ram[0x480 + i], 0x11) << i;
  EXPECT_EQ(m6809.u, 0x0280u);

  // With B at 0 the weapon's 2 by 2 codes go into the middle of the box under attribute 0x0F,
  // while the border keeps 0x0E.
  m6809.b = 0;  // and the weapon with its colours
  run(0x527A);
  EXPECT_EQ(main_board.text_vram[32 * 27 + 15], 0xA8);
  EXPECT_EQ(main_board.text_vram[32 * 27 + 16], 0xA9);
  EXPECT_EQ(main_board.text_vram[32 * 28 + 15], 0xAA);
  EXPECT_EQ(main_board.text_vram[32 * 28 + 16], 0xAB);
  EXPECT_EQ(attribute_at(27, 15), 0x0F);
  EXPECT_EQ(attribute_at(28, 16), 0x0F);
  EXPECT_EQ(attribute_at(26, 14), 0x0E);
  const uint8_t pens[8] = {0x0F, 0xFF, 0x00, 0xF0, 0xF0, 0xF0, 0xFF, 0x00};  // weapon_colour_table entry 2
  // The eight bytes of the entry are split into two groups of four, 64 bytes apart. The bytes on
  // either side of the first group must keep the 0x11 pattern.
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(main_board.ram[0x4BC + k], pens[k]) << k;
    EXPECT_EQ(main_board.ram[0x4FC + k], pens[4 + k]) << k;
  }
  EXPECT_EQ(main_board.ram[0x4BB], 0x11);
  EXPECT_EQ(main_board.ram[0x4C0], 0x11);
  EXPECT_EQ(m6809.u, 0x0280u);
}

TEST_F(StatusDisplay, AreaTimeAsMinutesAndSeconds) {
  for (uint16_t t : {125, 9, 600}) {
    main_board.ram[0xAA] = t >> 8;
    main_board.ram[0xAB] = t & 0xFF;
    run(0x52F4);
    char expected[8];
    // Minutes take a single hexadecimal digit, which keeps the field at four cells: 125 gives 2:05
    // and 600 gives A:00.
    std::snprintf(expected, sizeof expected, "%X:%02d", t / 60, t % 60);
    EXPECT_EQ(text_at(5, 2, 4), expected);
    EXPECT_EQ(main_board.text_vram[32 * 5 + 3], 0x3A);
    for (int k = 0; k < 4; k++) EXPECT_EQ(attribute_at(5, 2 + k), 0x0B) << t;
    EXPECT_EQ(text_at(4, 2, 4), "TIME");
    EXPECT_EQ(m6809.u, 0x0280u);
  }
}

TEST_F(StatusDisplay, PointsRaiseTheScoreAndTheTopScore) {
  struct Case {
    const char* what;
    uint8_t running, player, code;
    std::array<uint8_t, 4> score, top, new_score, new_top;
    int row_column;  // where the score is redrawn; -1 nowhere
    bool top_drawn;
  };
  // The codes used here add 100 (0), 500 (1) and 1000 (2): 9900 + 500 = 10400. A sum past eight
  // digits wraps, so 99999900 + 1000 leaves 900, and the top score is compared with that wrapped
  // value. A tie redraws the top score although its value stays the same.
  const Case cases[] = {
      {"attract mode", 0, 0, 1, {0, 0, 0x99, 0}, {0, 0, 0x50, 0}, {0, 0, 0x99, 0}, {0, 0, 0x50, 0}, -1, false},
      {"past the top", 1, 0, 1, {0, 0, 0x99, 0}, {0, 0, 0x50, 0}, {0, 0x01, 0x04, 0}, {0, 0x01, 0x04, 0}, 1, true},
      {"below the top", 1, 1, 0, {0, 0, 0x12, 0}, {0, 0x01, 0, 0}, {0, 0, 0x13, 0}, {0, 0x01, 0, 0}, 21, false},
      {"equal to the top", 1, 0, 2, {0, 0, 0x40, 0}, {0, 0, 0x50, 0}, {0, 0, 0x50, 0}, {0, 0, 0x50, 0}, 1, true},
      {"past 99999999", 1, 0, 2, {0x99, 0x99, 0x99, 0}, {0x99, 0x99, 0x99, 0x50}, {0, 0, 0x09, 0},
       {0x99, 0x99, 0x99, 0x50}, 1, false},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 0x800; i++) main_board.text_vram[i] = 0x7E;
    main_board.ram[0x28] = c.running;
    main_board.ram[0x27] = c.player;
    main_board.ram[0xF1] = 7;
    set_bcd(0x68, c.score);
    set_bcd(0xD0, c.top);
    m6809.b = c.code;
    run(0x542F);
    EXPECT_EQ(bcd(0x68), c.new_score) << c.what;
    EXPECT_EQ(bcd(0xD0), c.new_top) << c.what;
    // A redrawn number covers eight cells with code and attribute, hence 16 bytes for the score
    // and 16 more for the top score.
    EXPECT_EQ(changed_cells(), (c.row_column >= 0 ? 16 : 0) + (c.top_drawn ? 16 : 0)) << c.what;
    if (c.row_column >= 0) {
      // The score field starts at column 1 for player 0 and column 21 for player 1; the attribute
      // is read at its eighth and last cell.
      EXPECT_EQ(attribute_at(3, c.row_column + 7), 7) << c.what;
    }
    if (c.top_drawn) {
      EXPECT_EQ(attribute_at(3, 19), 7) << c.what;
    }
    EXPECT_EQ(m6809.u, 0x0280u) << c.what;
  }
  // Reads what the last case left on screen, the wrapped score with its leading zeros blanked.
  EXPECT_EQ(text_at(3, 1, 8), "     900");
}

}  // namespace

}  // namespace tests::status_display_test
