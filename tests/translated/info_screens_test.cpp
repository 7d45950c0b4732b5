// The information screens of bank 3 on the fixture's program ROM: the
// character picture, the bonus-life lines, the coinage line, the high-score
// table and the background layer's clearing.
#include <gtest/gtest.h>

#include "tests/translated/bank3_fixture.h"

namespace tests::info_screens_test {

namespace {

// Runs ROM routines by address and checks what they leave in the text layer, the background layer
// and work RAM. Each test starts from a booted fixture with the whole text layer, characters and
// attributes alike, filled with the marker 0x7E, so a cell that still reads 0x7E counts as
// untouched. The run helper also requires U to come back as 0x0280, the value set once in the
// set-up.
struct InfoScreens : ::testing::Test {
  TestRomImage rom;
  void SetUp() override {
    ASSERT_TRUE(bank3_fixture_rom(&rom));
    bank3_start(rom);
    mark_layer();
    m6809.u = 0x0280;
  }
  void mark_layer() {
    for (int i = 0; i < 0x800; i++) main_board.text_vram[i] = 0x7E;
  }
  void run(uint16_t entry) {
    const TestRunResult r = test_run_to_sentinel(entry);
    ASSERT_TRUE(r.sentinel) << (test_events.empty() ? "" : test_events.back().message);
    EXPECT_EQ(m6809.u, 0x0280u);
  }
  // Characters and attributes are counted separately, so a cell given both adds two.
  int changed_cells() const {
    int n = 0;
    for (int i = 0; i < 0x800; i++) n += main_board.text_vram[i] != 0x7E;
    return n;
  }
};

TEST_F(InfoScreens, CharacterPicture) {
  run(0x5180);
  for (int r = 0; r < 7; r++)
    for (int c = 0; c < 21; c++) {
      ASSERT_EQ(main_board.text_vram[32 * (5 + r) + 6 + c], 0x40 + 21 * r + c) << r << "," << c;
      ASSERT_EQ(attribute_at(5 + r, 6 + c), 0x41);
    }
  // Outside the 7 by 21 rectangle both the character and the attribute must still hold the marker.
  for (int r = 0; r < 32; r++)
    for (int c = 0; c < 32; c++) {
      if (r >= 5 && r < 12 && c >= 6 && c < 27) continue;
      ASSERT_EQ(main_board.text_vram[32 * r + c], 0x7E) << r << "," << c;
      ASSERT_EQ(attribute_at(r, c), 0x7E) << r << "," << c;
    }
}

TEST_F(InfoScreens, BonusLifeLines) {
  // Three thresholds of four BCD bytes, high byte first: 00 02 00 00 prints as 20000.
  const uint8_t thresholds[12] = {0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00};
  std::memcpy(&main_board.ram[0x0200], thresholds, sizeof thresholds);
  main_board.ram[0x55] = 0x02;
  main_board.ram[0x56] = 0x00;
  main_board.ram[0x54] = 0;  // two lines
  run(0x5336);
  // The marker 0x7E is the character '~', so each '~' in an expected text is a cell the routine
  // skipped, while a space was really written.
  EXPECT_EQ(text_at(14, 4, 20), "1ST BONUS~~~   20000");
  EXPECT_EQ(text_at(16, 4, 20), "2ND BONUS~~~   50000");
  EXPECT_EQ(attribute_at(14, 16), 3);
  EXPECT_EQ(attribute_at(14, 23), 3);
  // Two lines, each with 9 label cells and 8 number cells including the leading blanks, times two
  // for character and attribute: 68.
  EXPECT_EQ(changed_cells(), 2 * (2 * 9 + 2 * 8));
  main_board.ram[0x54] = 3;  // odd: the third line too
  run(0x5336);
  EXPECT_EQ(text_at(18, 4, 20), "AND EVERY~~~  100000");
}

TEST_F(InfoScreens, CoinageLine) {
  main_board.ram[0x51] = 1;  // free play: nothing
  run(0x5382);
  EXPECT_EQ(changed_cells(), 0);
  main_board.ram[0x51] = 0;
  main_board.ram[0x1586] = 1;
  main_board.ram[0x1585] = 1;  // one coin: no plural cell
  run(0x5382);
  EXPECT_EQ(text_at(15, 8, 14), "1COIN~~~1PLAY~");
  EXPECT_EQ(attribute_at(15, 8), 0);
  EXPECT_EQ(attribute_at(15, 9), 3);
  EXPECT_EQ(attribute_at(15, 16), 0x7E);  // the credits digit gets no attribute
  // The plural S moves the rest of the line one cell right, so without a fresh marker the old '1'
  // would remain at column 16.
  mark_layer();
  main_board.ram[0x1585] = 2;
  run(0x5382);
  EXPECT_EQ(text_at(15, 8, 14), "2COINS~~~1PLAY");
  EXPECT_EQ(attribute_at(15, 13), 0);
}

TEST_F(InfoScreens, HighScoreTableFollowsItsPointers) {
  // Entry k holds the score k x 1000 and the initials 'A' + k; the pointers
  // rank them from entry 9 down to entry 0.
  for (int k = 0; k < 10; k++) {
    const uint16_t entry = static_cast<uint16_t>(0x152C + 7 * k);
    // The third BCD byte holds the thousands in its high digit: k = 9 gives 00 00 90 00, or 9000.
    const uint8_t bytes[7] = {0x00, 0x00, static_cast<uint8_t>(k << 4), 0x00, static_cast<uint8_t>('A' + k),
                              static_cast<uint8_t>('A' + k), 'Z'};
    std::memcpy(&main_board.ram[entry], bytes, 7);
    main_board.ram[0x1518 + 2 * k] = entry >> 8;
    main_board.ram[0x1518 + 2 * k + 1] = entry & 0xFF;
  }
  // The comma joins both swaps into one loop body, so the high and low pointer bytes move
  // together.
  for (int k = 0; k < 5; k++) std::swap(main_board.ram[0x1518 + 2 * k], main_board.ram[0x1518 + 2 * (9 - k)]),
                              std::swap(main_board.ram[0x1519 + 2 * k], main_board.ram[0x1519 + 2 * (9 - k)]);
  run(0x53DE);
  EXPECT_EQ(text_at(4, 11, 8), "BEST TEN");
  for (int rank = 0; rank < 10; rank++) {
    const int k = 9 - rank;
    char expected[16];
    // Rank 0 reads entry 9 and expects "JJZ~    9000", twelve cells from column 11 to 22.
    std::snprintf(expected, sizeof expected, "%c%cZ~%8d", 'A' + k, 'A' + k, k * 1000);
    EXPECT_EQ(text_at(6 + 2 * rank, 11, 12), expected) << rank;
    EXPECT_EQ(attribute_at(6 + 2 * rank, 11), 4);
    EXPECT_EQ(attribute_at(6 + 2 * rank, 22), 4);
  }
}

TEST_F(InfoScreens, BackgroundLayerCleared) {
  // Setting bit 0 makes every byte nonzero beforehand, so each zero found later was written by the
  // routine.
  for (int i = 0; i < 0x800; i++) main_board.bg_vram[i] = static_cast<uint8_t>(i | 1);
  main_board.ram[0xF0] = 1;
  run(0x551E);
  for (int i = 0; i < 0x800; i++) ASSERT_EQ(main_board.bg_vram[i], 0) << i;
  EXPECT_EQ(main_board.ram[0xF0], 0);
  EXPECT_EQ(changed_cells(), 0);
}

}  // namespace

}  // namespace tests::info_screens_test
