// The high-score qualification and name entry of bank 3 on the fixture's
// program ROM: a score taking its place among the ten, the entry's steps with
// their time limit and start delay, the letter grid, the cursor and the
// selection. A game runs, so the controls come from player 1's port and the
// sounds go into the queue.
#include <gtest/gtest.h>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/region7000_core_support.h"

namespace tests::hiscore_entry_test {

namespace {

constexpr uint16_t WORK = 0x1572;

struct HiscoreEntry : ::testing::Test {
  TestRomImage rom;
  void SetUp() override {
    ASSERT_TRUE(bank3_fixture_rom(&rom));
    bank3_start(rom);
    clear_watches();
    watch_routine(0x68DF, "hide_all_sprites");
    clear_command_ring();
    reset_sound_queue();
  }
  uint8_t& ram(uint16_t a) { return main_board.ram[a]; }
  uint16_t word(uint16_t a) { return static_cast<uint16_t>(ram(a) << 8 | ram(a + 1)); }
  void set_word(uint16_t a, uint16_t v) { ram(a) = static_cast<uint8_t>(v >> 8), ram(a + 1) = static_cast<uint8_t>(v); }
  void run(uint16_t entry) {
    m6809.y = WORK;
    const TestRunResult r = test_run_to_sentinel(entry);
    ASSERT_TRUE(r.sentinel) << (test_events.empty() ? "" : test_events.back().message);
  }
  // Ten entries whose scores (as 8 BCD digits) are given in rank order; the
  // pointers hold them in reverse address order, so the ranking is only theirs.
  void set_table(const uint32_t (&scores)[10]) {
    for (int k = 0; k < 10; k++) {
      const uint16_t entry = static_cast<uint16_t>(0x152C + 7 * (9 - k));
      set_word(static_cast<uint16_t>(0x1518 + 2 * k), entry);
      for (int i = 0; i < 4; i++) ram(static_cast<uint16_t>(entry + i)) = static_cast<uint8_t>(scores[k] >> (24 - 8 * i));
      for (int i = 0; i < 3; i++) ram(static_cast<uint16_t>(entry + 4 + i)) = static_cast<uint8_t>('A' + k);
    }
  }
  uint32_t score_at_rank(int k) {
    const uint16_t e = word(static_cast<uint16_t>(0x1518 + 2 * k));
    return static_cast<uint32_t>(ram(e) << 24 | ram(e + 1) << 16 | ram(e + 2) << 8 | ram(e + 3));
  }
  std::string initials_at_rank(int k) {
    const uint16_t e = word(static_cast<uint16_t>(0x1518 + 2 * k));
    return std::string(reinterpret_cast<const char*>(&ram(e + 4)), 3);
  }
  // The three qualification frames.
  void qualify(uint32_t score) {
    for (int i = 0; i < 4; i++) ram(static_cast<uint16_t>(0x68 + i)) = static_cast<uint8_t>(score >> (24 - 8 * i));
    ram(0x05) = 2, ram(0x08) = 0, ram(0x0B) = 7;
    for (int frame = 0; frame < 3; frame++) run(0x5AC5);
  }
};

const uint32_t TABLE[10] = {0x00900000, 0x00800000, 0x00700000, 0x00600000, 0x00500000,
                            0x00400000, 0x00300000, 0x00200000, 0x00100000, 0x00050000};

TEST_F(HiscoreEntry, ScoreTakesItsPlace) {
  struct Case {
    uint32_t score;
    int rank;  // -1: no place
  };
  for (const Case& c : {Case{0x00049999, -1}, Case{0x00050000, 9}, Case{0x00050001, 9}, Case{0x00900000, 0},
                        Case{0x01000000, 0}, Case{0x00500000, 4}, Case{0x00499999, 5}, Case{0x00810000, 1}}) {
    set_table(TABLE);
    for (int i = 0; i < 16; i++) ram(static_cast<uint16_t>(WORK + i)) = 0x55;
    const uint16_t last_entry = word(0x152A);
    qualify(c.score);
    SCOPED_TRACE(testing::Message() << std::hex << c.score);
    EXPECT_EQ(ram(0x08), 0);
    EXPECT_EQ(ram(0x0B), 0);
    if (c.rank < 0) {
      EXPECT_EQ(ram(0x05), 4);
      EXPECT_EQ(ram(WORK), 0);
      for (int k = 0; k < 10; k++) EXPECT_EQ(score_at_rank(k), TABLE[k]);
      continue;
    }
    EXPECT_EQ(ram(0x05), 3);
    EXPECT_EQ(ram(WORK + 0), 1);
    EXPECT_EQ(ram(WORK + 1), c.rank);
    EXPECT_EQ(ram(WORK + 12), c.rank ? 1 : 0);
    // The last place's entry is recycled at the new rank; the ranks below move down.
    EXPECT_EQ(word(static_cast<uint16_t>(0x1518 + 2 * c.rank)), last_entry);
    EXPECT_EQ(score_at_rank(c.rank), c.score);
    EXPECT_EQ(initials_at_rank(c.rank), "...");
    EXPECT_EQ(word(WORK + 10), last_entry + 4);
    for (int k = 0; k < 10; k++) {
      if (k < c.rank) {
        EXPECT_EQ(score_at_rank(k), TABLE[k]) << k;
      } else if (k > c.rank) {
        EXPECT_EQ(score_at_rank(k), TABLE[k - 1]) << k;
        EXPECT_EQ(initials_at_rank(k), std::string(3, static_cast<char>('A' + k - 1))) << k;
      }
    }
    for (int i : {2, 3, 4, 5, 6, 7, 8, 9, 13, 14, 15}) EXPECT_EQ(ram(static_cast<uint16_t>(WORK + i)), 0) << i;
  }
}

TEST_F(HiscoreEntry, EqualScoresRankAboveTheOlderOne) {
  uint32_t all_equal[10];
  for (uint32_t& s : all_equal) s = 0x00010000;
  set_table(all_equal);
  const uint16_t old_top = word(0x1518);
  qualify(0x00010000);
  EXPECT_EQ(ram(WORK + 1), 0);
  EXPECT_EQ(ram(WORK + 12), 0);
  EXPECT_EQ(word(0x151A), old_top);
}

// The entry's frames from the set-up, with the controls held in each frame.
struct NameEntry : HiscoreEntry {
  void start(int rank) {
    set_table(TABLE);
    qualify(rank == 0 ? 0x01000000 : 0x00050000);
    ASSERT_EQ(ram(0x05), 3);
    ram(0xF0) = 0;
    frame(0);  // set-up
    ram(0xF0) = 0;
    frame(0);  // grid, heading, time limit
    frame(0);  // opening routine
  }
  void frame(uint8_t controls) {
    ram(ram::p1_port) = controls;
    run(0x5B75);
  }
};

TEST_F(NameEntry, SetUpWaitsForTheCommandLoop) {
  set_table(TABLE);
  qualify(0x00050000);
  ram(0xF0) = 1;
  run(0x5B75);
  EXPECT_EQ(ram(0x08), 0);
  EXPECT_TRUE(take_posted_commands().empty());
  ram(0xF0) = 0;
  std::fill(std::begin(main_board.sprite_ram), std::end(main_board.sprite_ram), uint8_t{0x11});
  run(0x5B75);
  EXPECT_EQ(take_posted_commands(), std::vector<uint16_t>{0x011A});
  EXPECT_EQ(watched_calls.size(), 1u);
  for (uint16_t a = 0; a < 0x180; a++) ASSERT_EQ(main_board.sprite_ram[a], 0xF8) << a;
  EXPECT_EQ(ram(0xF0), 1);
  EXPECT_EQ(ram(0x08), 1);
  EXPECT_EQ(ram(0x0B), 0);
}

TEST_F(NameEntry, TimeLimitEndsWithTheDefaultInitials) {
  for (int rank : {9, 0}) {
    SetUp();
    start(rank);
    EXPECT_EQ(text_at(18, 8, 8), "INITIALS");
    EXPECT_EQ(attribute_at(18, 8), 0x0B);
    EXPECT_EQ(word(WORK + 7), 0x2250);
    // Its tune: 0x00 below the top, 0x3A at the top.
    EXPECT_EQ(take_queued_sounds(), std::vector<uint8_t>{uint8_t(rank ? 0x00 : 0x3A)});
    EXPECT_EQ(ram(0x0B), 2);
    int frames = 0, sound_frame = 0;
    std::vector<uint8_t> sounds;
    while (ram(0x0B) != 4 && frames < 4000) {
      frame(0);
      frames++;
      for (uint8_t b : take_queued_sounds()) {
        if (!sound_frame) sound_frame = frames;
        sounds.push_back(b);
      }
    }
    EXPECT_EQ(frames, 3400);
    EXPECT_EQ(sound_frame, rank ? 295 : 0);  // sound 0x28 once, only below the top
    EXPECT_EQ(sounds, rank ? std::vector<uint8_t>{0x28} : std::vector<uint8_t>{});
    frame(0);  // the end: default initials, closing routine
    EXPECT_EQ(initials_at_rank(rank), "VFR");
    EXPECT_EQ(take_queued_sounds(), std::vector<uint8_t>{uint8_t(rank ? 0x02 : 0x01)});
    EXPECT_EQ(ram(WORK + 13), 4);
    EXPECT_EQ(ram(0x0B), 5);
    // The pause: four periods of 128 frames counted on frame_counter.
    int pause = 0;
    for (uint16_t counter = 1; ram(0x05) == 3 && pause < 600; counter++, pause++) {
      set_word(0x20, counter);
      frame(0);
    }
    EXPECT_EQ(pause, 512);
    EXPECT_EQ(ram(0x05), 4);
    EXPECT_EQ(ram(0x08), 0);
    EXPECT_EQ(ram(0x0B), 0);
  }
}

TEST_F(NameEntry, GridAndCursorBlink) {
  start(3);
  const char* rows[5] = {"ABCDEFGHIJKLM", "NOPQRSTUVWXYZ", "abcdefghijklm", "nopqrstuvwxyz", "0123456789@??"};
  for (int r = 0; r < 5; r++)
    for (int c = 0; c < 13; c++) {
      EXPECT_EQ(text_at(6 + 2 * r, 4 + 2 * c, 1)[0], rows[r][c]) << r << "," << c;
      EXPECT_EQ(attribute_at(6 + 2 * r, 4 + 2 * c), 0x0B);
    }
  EXPECT_EQ(main_board.text_vram[0x1DA], 0x1E);
  EXPECT_EQ(main_board.text_vram[0x1DC], 0x1F);
  // The blink, from count 0: 0x0B for counts 1-5 and 16, 0x08 for 6-15.
  ram(WORK + 5) = 0;
  std::string seen;
  for (int f = 0; f < 17; f++) {
    m6809.y = WORK;
    run(0x5D99);
    seen += main_board.text_vram[0x400 + 0x1DC] == 0x0B ? 'B' : (main_board.text_vram[0x400 + 0x1DC] == 8 ? '8' : '?');
  }
  EXPECT_EQ(seen, "BBBBB8888888888BB");
}

TEST_F(NameEntry, CursorMovesAndWraps) {
  start(3);
  struct Move {
    uint16_t from;
    uint8_t controls;
    uint16_t to;
  };
  for (const Move& m : {Move{0x21DC, 0x01, 0x20C4}, Move{0x20DC, 0x01, 0x2104}, Move{0x20C4, 0x01, 0x20C6},
                        Move{0x20C4, 0x02, 0x21DC}, Move{0x2104, 0x02, 0x20DC}, Move{0x20C6, 0x02, 0x20C4},
                        Move{0x21C6, 0x04, 0x20C6}, Move{0x20C6, 0x04, 0x2106}, Move{0x20C6, 0x08, 0x21C6},
                        Move{0x2106, 0x08, 0x20C6}, Move{0x20C6, 0x03, 0x20C8}, Move{0x20C6, 0x0C, 0x2106}}) {
    set_word(WORK + 3, m.from);
    ram(WORK + 2) = 9;
    main_board.text_vram[0x400 + (m.from - 0x2000)] = 0x08;
    ram(0x4B) = m.controls;
    run(0x5C56);
    EXPECT_EQ(word(WORK + 3), m.to) << std::hex << m.from << " " << int(m.controls);
    EXPECT_EQ(main_board.text_vram[0x400 + (m.from - 0x2000)], 0x0B);
    EXPECT_EQ(ram(WORK + 2), 0);
  }
  // Held: the first frame and every tenth frame after; released: ready at once.
  set_word(WORK + 3, 0x20C4);
  ram(WORK + 2) = 9;
  std::vector<int> moved;
  for (int f = 1; f <= 25; f++) {
    const uint16_t before = word(WORK + 3);
    ram(0x4B) = f < 15 ? 0x01 : 0x04;  // one repeat count for all directions
    run(0x5C56);
    if (word(WORK + 3) != before) moved.push_back(f);
  }
  EXPECT_EQ(moved, (std::vector<int>{1, 11, 21}));
  ram(0x4B) = 0;
  run(0x5C56);
  EXPECT_EQ(ram(WORK + 2), 9);
}

TEST_F(NameEntry, SelectionDeletionAndTheEndCell) {
  start(3);
  const uint16_t initials = word(WORK + 10);
  auto at = [&](uint16_t cell, std::initializer_list<uint8_t> attack) {
    set_word(WORK + 3, cell);
    for (uint8_t a : attack) {
      ram(0x4B) = a ? 0x10 : 0;
      m6809.y = WORK;
      run(0x5DB7);
    }
  };
  at(0x20C4, {1, 0, 0});  // a one-frame press enters nothing
  EXPECT_EQ(ram(WORK + 6), 0);
  at(0x21DA, {1, 1, 0});  // delete with nothing entered: nothing
  EXPECT_EQ(ram(WORK + 6), 0);
  at(0x20C4, {1, 1, 1, 1, 0});  // held: 'A' once, on the second frame
  EXPECT_EQ(ram(WORK + 6), 1);
  EXPECT_EQ(ram(initials), 'A');
  EXPECT_EQ(text_at(18, 16, 1), "A");
  EXPECT_EQ(attribute_at(18, 16), 0x08);
  at(0x20C6, {1, 1, 0});  // 'B'
  at(0x21DA, {1, 1, 0});  // delete the 'B'
  EXPECT_EQ(ram(WORK + 6), 1);
  EXPECT_EQ(ram(initials + 1), 0x20);
  EXPECT_EQ(word(WORK + 7), 0x2251);
  EXPECT_EQ(text_at(18, 17, 1), " ");
  at(0x21D8, {1, 1, 0});  // the space cell enters 0x20
  EXPECT_EQ(ram(initials + 1), 0x20);
  EXPECT_EQ(ram(WORK + 6), 2);
  EXPECT_EQ(ram(0x0B), 2);
  at(0x21DC, {1, 1});  // the end cell
  EXPECT_EQ(ram(0x0B), 4);
  EXPECT_EQ(ram(WORK + 6), 2);
  run(0x5E18);  // the trailing space dropped, the third placeholder kept
  EXPECT_EQ(ram(WORK + 6), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ram(initials)), 3), "A .");

  // Three initials end the entry in the frame of the third; spaces alone give
  // the default initials.
  start(3);
  const uint16_t second = word(WORK + 10);
  ram(0x0B) = 3;
  at(0x20C4, {0, 1, 1, 0, 1, 1, 0});
  EXPECT_EQ(ram(0x0B), 3);
  at(0x2104, {1, 1});
  EXPECT_EQ(ram(0x0B), 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ram(second)), 3), "AAN");
  ram(0x0B) = 3;
  ram(WORK + 6) = 2, ram(second) = 0x20, ram(second + 1) = 0x20;
  run(0x5E18);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ram(second)), 3), "VFR");
}

}  // namespace

}  // namespace tests::hiscore_entry_test
