// The lost-life step, the player change and the continue countdown with the
// game over, run as translated on the fixture ROM set's step tables, one call
// of the step's dispatcher per frame as the game flow makes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/translated/turn_end_support.h"

namespace tests::lost_life_test {

namespace {

constexpr uint16_t LOST_LIFE_STEP = 0x75D2;  // dispatch_state_75d2
constexpr uint16_t SWITCH_PLAYER = 0x7642;
constexpr uint16_t CONTINUE_STEP = 0x7669;  // dispatch_state_7669
constexpr uint16_t TEST_START_WITH_CREDIT = 0x76C2;

class LostLife : public TurnEndFixture {
 protected:
  void SetUp() override {
    TurnEndFixture::SetUp();
    if (HasFatalFailure()) return;
    board_write(ram::bank_select, 3);  // as the frame interrupt leaves it for the flow steps
    for (uint16_t a = 0x05; a <= 0x0E; a++) set_ram8(a, 0);
  }
  // Frames of a step until flow_step_2 leaves `level_2` (or `limit` frames).
  int run_while_level_2(uint16_t entry, uint8_t level_2, int limit) {
    int frames = 0;
    while (frames < limit && ram8(ram::flow_step_2) == level_2 && ram8(ram::game_mode) == 2) {
      step(entry);
      frames++;
      next_frame();
      set_ram8(ram::command_busy, 0);  // the posted texts are done at once
    }
    return frames;
  }
  void set_players(uint8_t lives, uint8_t other_lives, bool two_players) {
    for (uint16_t k = 0; k < 48; k++) {
      set_ram8(uint16_t(ram::player_block + k), uint8_t(0x10 + k));
      set_ram8(uint16_t(ram::player_save_area + k), uint8_t(0x80 + k));
    }
    set_ram8(ram::lives, lives);
    set_ram8(ram::player_save_area, other_lives);
    set_ram8(ram::two_player_game, two_players ? 1 : 0);
  }
};

// --- The lost-life step

TEST_F(LostLife, PauseTakesALifeAndChoosesTheNextTurn) {
  const struct {
    uint8_t lives, current, other_lives;
    bool two_players, cocktail;
    int frames;  // of the step, up to the frame that clears flow_step_2
    uint8_t flow_step_1;
    std::vector<uint16_t> commands;
    bool exchanged;
  } cases[] = {
      {3, 0, 0, false, false, 121, 1, {}, false},
      {3, 0, 5, false, false, 121, 1, {}, false},  // one player: 0x0440 is never looked at
      {3, 0, 0, true, false, 121, 1, {}, false},   // the other player has no lives left
      {3, 0, 2, true, false, 121, 1, {}, true},
      {3, 1, 2, true, true, 121, 1, {}, true},
      {1, 0, 0, false, false, 361, 2, {0x020B}, false},
      {1, 1, 3, true, false, 361, 2, {0x020C}, false},  // no exchange for the player without lives
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.lives) << " " << int(c.current) << " " << int(c.other_lives));
    set_players(c.lives, c.other_lives, c.two_players);
    set_ram8(ram::current_player, c.current);
    set_ram8(ram::cocktail, c.cocktail ? 1 : 0);
    set_ram8(ram::screen_flip, 0);
    set_ram8(ram::game_mode, 2);
    set_ram8(ram::flow_step_1, 1);
    set_ram8(ram::flow_step_2, 3);
    take_posted_commands();
    EXPECT_EQ(run_while_level_2(LOST_LIFE_STEP, 3, 1000), c.frames);
    EXPECT_EQ(ram8(ram::flow_step_1), c.flow_step_1);
    EXPECT_EQ(ram8(ram::flow_step_3), 0);
    EXPECT_EQ(ram8(ram::flow_step_4), 0);
    EXPECT_EQ(take_posted_commands(), c.commands);
    const uint8_t lost = uint8_t(c.lives - 1);
    EXPECT_EQ(ram8(ram::lives), c.exchanged ? c.other_lives : lost);
    EXPECT_EQ(ram8(ram::player_save_area), c.exchanged ? lost : c.other_lives);
    EXPECT_EQ(ram8(ram::player_block + 47), c.exchanged ? 0x80 + 47 : 0x10 + 47);
    EXPECT_EQ(ram8(ram::current_player), c.exchanged ? c.current ^ 1 : c.current);
    EXPECT_EQ(ram8(ram::screen_flip), c.exchanged && c.cocktail ? 1 : 0);
  }
}

// The pause's first frame sets it and counts it once: the life goes on the
// 120th frame.
TEST_F(LostLife, LifeIsTakenOnThe120thFrame) {
  set_players(2, 0, false);
  set_ram8(ram::flow_step_2, 3);
  for (int frame = 1; frame <= 120; frame++) {
    step(LOST_LIFE_STEP);
    ASSERT_EQ(ram8(ram::lives), frame < 120 ? 2 : 1) << frame;
  }
  EXPECT_EQ(ram16(ram::flow_timer_4), 0);
  EXPECT_EQ(ram8(ram::flow_step_3), 2);
}

TEST_F(LostLife, TwoExchangesRestoreBothPlayers) {
  set_players(4, 6, true);
  set_ram8(ram::current_player, 0);
  set_ram8(ram::cocktail, 1);
  set_ram8(ram::screen_flip, 1);
  std::vector<uint8_t> before(main_board.ram + ram::player_block, main_board.ram + ram::player_block + 48);
  step(SWITCH_PLAYER);
  EXPECT_EQ(ram8(ram::lives), 6);
  EXPECT_EQ(ram8(ram::screen_flip), 0);
  step(SWITCH_PLAYER);
  EXPECT_EQ(std::vector<uint8_t>(main_board.ram + ram::player_block, main_board.ram + ram::player_block + 48), before);
  EXPECT_EQ(ram8(ram::player_save_area + 1), 0x81);
  EXPECT_EQ(ram8(ram::current_player), 0);
  EXPECT_EQ(ram8(ram::screen_flip), 1);
}

// --- Continue and game over

struct ContinueRun {
  int frames;
  std::vector<std::string> digits;  // as printed at 0x21EF/0x21F0
};

class Continue : public LostLife {
 protected:
  void begin(uint8_t lives, uint8_t other_lives, bool two_players) {
    set_players(lives, other_lives, two_players);
    set_ram8(ram::game_mode, 2);
    set_ram8(ram::flow_step_1, 4);
    set_ram8(ram::starting_lives, 3);
    set_ram16(ram::frame_counter, 0x0101);
    for (uint16_t cell : {0x1EF, 0x1F0, 0x5EF, 0x5F0}) main_board.text_vram[cell] = 0;
  }
  // Runs the sequence; `input` sets the ports for a frame (by frame number).
  ContinueRun run(void (*input)(int frame)) {
    ContinueRun r{0, {}};
    std::string last;
    while (r.frames < 2000 && ram8(ram::flow_step_1) == 4 && ram8(ram::game_mode) == 2) {
      if (input) input(r.frames);
      step(CONTINUE_STEP);
      r.frames++;
      next_frame();
      const std::string shown{char('0' + main_board.text_vram[0x1EF]), char('0' + main_board.text_vram[0x1F0])};
      if (main_board.text_vram[0x5EF] == 3 && main_board.text_vram[0x5F0] == 3 && shown != last) r.digits.push_back(last = shown);
      set_ram8(ram::command_busy, 0);
    }
    return r;
  }
};

void no_input(int) {
  set_ram8(ram::system_port, 0);
  set_ram8(ram::p1_port, 0);
  set_ram8(ram::p2_port, 0);
}
// From frame 300: start 1 held and player 2's jump pressed.
void start_and_jump(int frame) {
  no_input(frame);
  if (frame >= 300) {
    set_ram8(ram::system_port, 0x01);
    set_ram8(ram::p2_port, 0x20);
  }
}
void start_only(int frame) {
  no_input(frame);
  set_ram8(ram::system_port, 0x02);
}
void attack_only(int frame) {
  no_input(frame);
  set_ram8(ram::p1_port, 0x10);
}

TEST_F(Continue, CountdownRunsOutIntoGameOver) {
  // Without a credit the full request is refused; with credits, a start
  // button alone or an attack alone is.
  const struct {
    void (*input)(int);
    uint16_t credits;
  } cases[] = {{no_input, 0}, {start_and_jump, 0}, {start_only, 2}, {attack_only, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.credits);
    begin(0, 0, false);
    set_ram16(ram::credits, c.credits);
    set_ram8(ram::free_play, 0);
    take_posted_commands();
    take_sounds();
    const ContinueRun r = run(c.input);
    EXPECT_EQ(r.digits, (std::vector<std::string>{"09", "08", "07", "06", "05", "04", "03", "02", "01", "00"}));
    // Five text steps, the count (its first step 0-63 frames in, then every
    // 64 frames), three closing steps.
    EXPECT_GE(r.frames, 5 + 577 + 3);
    EXPECT_LE(r.frames, 5 + 640 + 3);
    EXPECT_EQ(ram8(ram::game_mode), 1);
    EXPECT_EQ(ram8(ram::flow_step_1), 0);
    EXPECT_EQ(ram8(ram::bg_palette_dirty), 1);
    EXPECT_EQ(take_posted_commands(), (std::vector<uint16_t>{0x011A, 0x0E00, 0x0225, 0x011A, 0x0E00}));
    EXPECT_EQ(ram16(ram::credits), c.credits);
    EXPECT_EQ(take_sounds(), (std::vector<uint8_t>{0x00, 0x3F}));
  }
  for (uint16_t a = ram::sprite_ram; a < ram::sprite_ram + 0x180; a++) ASSERT_EQ(ram8(a), 0xF8);
}

TEST_F(Continue, StartWithJumpAndCreditContinues) {
  const struct {
    uint16_t credits;
    uint8_t free_play, other_lives;
    bool two_players;
    uint16_t credits_after;
    uint8_t current_after;
  } cases[] = {
      {3, 0, 0, false, 2, 0},
      {0, 1, 0, false, 0xFFFF, 0},  // free play still takes a credit off the count
      {1, 0, 2, true, 0, 1},        // the other player takes over after the continue
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.credits);
    begin(0, c.other_lives, c.two_players);
    set_ram8(ram::current_player, 0);
    set_ram16(ram::credits, c.credits);
    set_ram8(ram::free_play, c.free_play);
    const ContinueRun r = run(start_and_jump);
    EXPECT_EQ(r.frames, 300 + 1 + 3);  // the continue's frame, then the closing steps
    EXPECT_EQ(ram16(ram::credits), c.credits_after);
    EXPECT_EQ(ram8(ram::game_mode), 2);
    EXPECT_EQ(ram8(ram::flow_step_1), 1);
    EXPECT_EQ(ram8(ram::current_player), c.current_after);
    // start_player_state gave the continuing player the starting lives.
    EXPECT_EQ(c.two_players ? ram8(ram::player_save_area) : ram8(ram::lives), 3);
  }
}

// The condition comes back in C alone: set by the COMB and kept through the
// PULS CC when a start button is held and a credit is there.
TEST_F(Continue, StartTestReturnsTheCarry) {
  const struct {
    uint16_t credits;
    uint8_t free_play, system;
    bool carry;
  } cases[] = {
      {1, 0, 0x01, true}, {0, 1, 0x02, true}, {0, 0, 0x03, false}, {5, 0, 0x00, false}, {0, 1, 0x04, false},
  };
  for (const auto& c : cases) {
    set_ram16(ram::credits, c.credits);
    set_ram8(ram::free_play, c.free_play);
    set_ram8(ram::system_port, c.system);
    m6809.b = 0x30;
    step(TEST_START_WITH_CREDIT);
    EXPECT_EQ(m6809.c != 0, c.carry) << c.credits << " " << int(c.system);
  }
}

}  // namespace

}  // namespace tests::lost_life_test
