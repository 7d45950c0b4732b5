// The service mode's steps of bank 3 on the fixture's program ROM: the mode's
// two steps, the screen change on both starts, the first screen's command
// batches and its settings display, with demo sounds on so that the sound
// requests reach the queue.
#include <gtest/gtest.h>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/region7000_core_support.h"

namespace tests::service_mode_test {

namespace {

int screen_runs(const char* which) {
  int n = 0;
  for (const WatchedCall& c : watched_calls) n += c.what == which;
  return n;
}

struct ServiceMode : ::testing::Test {
  TestRomImage rom;
  void SetUp() override {
    ASSERT_TRUE(bank3_fixture_rom(&rom));
    bank3_start(rom);
    clear_watches();
    watch_routine(0x5913, "screen 1", 3);
    watch_routine(0x59FB, "screen 2", 3);
    clear_command_ring();
    set_ram16(ram::sound_queue_write_ptr, ram::sound_queue);
    set_ram16(ram::sound_queue_read_ptr, ram::sound_queue);
    ram(ram::demo_sounds_on) = 1;
    for (int i = 0; i < 0x800; i++) main_board.text_vram[i] = 0x7E;
  }
  void run(uint16_t entry) {
    const TestRunResult r = test_run_to_sentinel(entry);
    ASSERT_TRUE(r.sentinel) << (test_events.empty() ? "" : test_events.back().message);
  }
  uint8_t& ram(uint16_t a) { return main_board.ram[a]; }
};

TEST_F(ServiceMode, FirstStepNotesTheHeldCoin) {
  for (uint8_t port : {0x40, 0xBF}) {
    ram(0x0504) = 5;
    ram(0x05) = 0;
    ram(0x42) = port;
    run(0x5671);  // through service_step_table, step 0
    EXPECT_EQ(ram(0x0504), port & 0x40 ? 1 : 0);
    EXPECT_EQ(ram(0x05), 1);
  }
}

TEST_F(ServiceMode, BothStartsNewlyPressedChangeTheScreen) {
  ram(0x05) = 1;       // step 1: the screens
  ram(0xF0) = 1;       // the first screen waits for its batch
  ram(0x0B) = 1;       // at its wait step
  struct Press {
    uint8_t now, before;
    bool changes;
  };
  for (const Press& p : {Press{0x01, 0x00, false}, Press{0x03, 0x01, false}, Press{0x03, 0x03, false},
                         Press{0x03, 0x00, true}, Press{0x43, 0x40, true}}) {
    ram(0x08) = 0;
    ram(0x0B) = 1;
    ram(0x0E) = 4;
    ram(0xD8) = 0;
    ram(0x42) = p.now;
    ram(0x43) = p.before;
    take_queued_sounds();
    run(0x5671);
    EXPECT_EQ(ram(0x08), p.changes ? 1 : 0) << int(p.now) << "/" << int(p.before);
    EXPECT_EQ(ram(0x0B), p.changes ? 0 : 1);
    EXPECT_EQ(ram(0x0E), p.changes ? 0 : 4);
    EXPECT_EQ(ram(0xD8), p.changes ? 1 : 0);
    // The tune stopped and the screen's sound, each followed by 0xFF.
    EXPECT_EQ(take_queued_sounds(),
              p.changes ? (std::vector<uint8_t>{0x3F, 0xFF, 0x00, 0xFF}) : (std::vector<uint8_t>{}));
  }
  // The screens cycle 0, 1, 0 without the extended mode and 0, 1, 2, 0 with it.
  for (int extended = 0; extended < 2; extended++) {
    ram(0x0504) = static_cast<uint8_t>(extended);
    ram(0x08) = 0;
    std::vector<int> screens;
    for (int k = 0; k < 3; k++) {
      ram(0x42) = 0x03;
      ram(0x43) = 0x00;
      run(0x5671);
      screens.push_back(ram(0x08));
    }
    EXPECT_EQ(screens, extended ? (std::vector<int>{1, 2, 0}) : (std::vector<int>{1, 0, 1}));
  }
  EXPECT_GT(screen_runs("screen 1"), 0);
  EXPECT_GT(screen_runs("screen 2"), 0);
}

TEST_F(ServiceMode, FirstScreenCommandBatches) {
  ram(0x41) = 0x08;  // one bonus-life switch on
  ram(0x0B) = 0;
  run(0x56D3);  // the set-up step
  EXPECT_EQ(take_posted_commands(), (std::vector<uint16_t>{0x0000, 0x0300, 0x0301, 0x0302, 0x022B, 0x0217, 0x021E, 0x021F,
                                                    0x0220}));
  EXPECT_EQ(ram(0xF0), 1);
  EXPECT_EQ(ram(0x0500), 0x10);  // the complement: differs in both switches
  EXPECT_EQ(ram(0x0B), 1);
  run(0x56D3);  // waits while the batch runs
  EXPECT_EQ(ram(0x0B), 1);
  ram(0xF0) = 0;
  run(0x56D3);
  EXPECT_EQ(ram(0x0B), 2);
  take_posted_commands();
  run(0x56D3);  // command 0x0E
  EXPECT_EQ(take_posted_commands(), std::vector<uint16_t>{0x0E00});
  EXPECT_EQ(ram(0xF0), 1);
  EXPECT_EQ(ram(0x0B), 3);
}

TEST_F(ServiceMode, SettingsDisplay) {
  ram(0x1585) = 2, ram(0x1586) = 1, ram(0x158D) = 3, ram(0x158E) = 4;
  ram(0x50) = 3;
  ram(0x52) = 1;
  ram(0x53) = 1;
  const uint8_t shown[4] = {1, 0, 2, 3};
  for (uint8_t difficulty = 0; difficulty < 4; difficulty++) {
    ram(0x41) = static_cast<uint8_t>(difficulty << 5 | 0x18);
    ram(0x0500) = 0x18;  // the bonus-life switches as drawn: nothing erased
    run(0x5759);
    EXPECT_EQ(main_board.text_vram[32 * 8 + 14], shown[difficulty]);
    EXPECT_EQ(attribute_at(8, 14), 4);
  }
  EXPECT_EQ(text_at(11, 1, 5), "~~~~~");
  EXPECT_EQ(text_at(7, 13, 3), "~3~");  // the label comes with the screen's commands
  EXPECT_EQ(attribute_at(7, 14), 4);
  EXPECT_EQ(text_at(6, 1, 15), "DEMO SOUNDS ON ");
  EXPECT_EQ(text_at(9, 1, 8), "COCKTAIL");
  EXPECT_EQ(text_at(2, 1, 22), "SLOT A~2~COINS1~CREDIT");
  EXPECT_EQ(text_at(3, 1, 22), "SLOT B~3~COINS4~CREDIT");
  EXPECT_EQ(attribute_at(2, 8), 5);
  EXPECT_EQ(attribute_at(3, 15), 5);

  // A bonus-life switch changed: its lines are erased and drawn again by the
  // service tests' routine; demo sounds off, upright, free play.
  ram(0x41) = 0x10;
  ram(0x52) = 0;
  ram(0x53) = 0;
  ram(0x51) = 1;
  ram(0xF2) = 0;
  for (int i = 0; i < 0x800; i++) main_board.text_vram[i] = 0x7E;
  run(0x5759);
  EXPECT_EQ(ram(0x0500), 0x10);
  // Rows 11 and 12 drawn again by the service tests' routine; row 13, the
  // every-threshold line, stays erased under this switch.
  EXPECT_EQ(text_at(11, 1, 6), "BONUS~");
  EXPECT_EQ(attribute_at(12, 1), 3);
  EXPECT_EQ(text_at(13, 1, 6), "     ~");
  EXPECT_EQ(attribute_at(13, 1), 0);
  EXPECT_EQ(text_at(6, 1, 15), "DEMO SOUNDS OFF");
  EXPECT_EQ(text_at(9, 1, 8), "UPRIGHT ");
  EXPECT_EQ(text_at(2, 1, 9), "FREE PLAY");
  EXPECT_EQ(text_at(2, 10, 6), "~~~~~~");  // no coinage numbers
}

TEST_F(ServiceMode, SettingsEverySixteenthFrame) {
  ram(0x50) = 3;
  for (uint8_t frame : {0x21, 0x30}) {
    main_board.text_vram[32 * 7 + 14] = 0x7E;
    ram(0x21) = frame;
    run(0x5747);
    EXPECT_EQ(main_board.text_vram[32 * 7 + 14], frame & 0x0F ? 0x7E : 3) << int(frame);
  }
}

}  // namespace

}  // namespace tests::service_mode_test
