// The start-up mode, the attract mode with its credit screen and demo, and the
// game start by the start buttons, run as translated on the fixture ROM set.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/translated/region6000_support.h"

namespace tests::region6000_attract_test {

namespace {

// Calls the mode handlers and routines one at a time by their program addresses and checks RAM,
// video memory and the posted command words after each call. Most tests write the flow step bytes
// by hand to enter the sequence where they need it, while the last lets the attract handler carry
// itself through a whole cycle. No command loop runs beside the handlers, so the tests take the
// posted words out themselves and clear command_busy where a step waits on it.
constexpr uint16_t START_UP_MODE = 0x684F;
constexpr uint16_t RUN_ATTRACT_MODE = 0x694D;
constexpr uint16_t UPDATE_CREDITS_DISPLAY = 0x69CB;
constexpr uint16_t SET_UP_DEMO = 0x6AAD;
constexpr uint16_t END_DEMO = 0x6B4B;
constexpr uint16_t ROUTINE_6B90 = 0x6B90;
constexpr uint16_t ROUTINE_6BF8 = 0x6BF8;
constexpr uint16_t CREDIT_SCREEN_AREAS = 0x6B88;
constexpr uint16_t AREA_STARTS = 0x6CEE;  // {view cell, x, y} by area
constexpr uint16_t DEMO_INPUT_TABLE = 0x6AF2;

class Attract : public Region6000Fixture {
 protected:
  void SetUp() override {
    Region6000Fixture::SetUp();
    // A fatal assertion in the base SetUp ends only that function, so without this return the
    // board would still be started after a failed set-up.
    if (HasFatalFailure()) return;
    clear_watches();
    test_board_start(*rom);
    clear_command_ring();
    set_ram16(ram::bonus_life_table, 0x61D5);
  }
  // One mode handler call as the frame interrupt makes it (bank 3 selected),
  // the frame counter moved on first.
  void frame(uint16_t handler) {
    // The counter moves before the handler runs, so a test that needs a given value in the handler
    // must store one less.
    set_ram16(ram::frame_counter, uint16_t(ram16(ram::frame_counter) + 1));
    main_board.rom_bank = 3;
    // This assertion leaves only frame(); the calling test records the failure and carries on.
    ASSERT_TRUE(test_run_to_sentinel(handler).sentinel);
  }
};

// Power-on: step 0, the fill in the second frame, the posts 180 frames later,
// then attract (or service) once the command loop has cleared command_busy.
TEST_F(Attract, StartUpModeFillsTheTextLayerAndChoosesTheMode) {
  for (uint8_t service : {0, 1}) {
    // SetUp is called again so that the second service value also starts from a fresh board.
    SetUp();
    set_ram8(ram::service_mode_on, service);
    frame(START_UP_MODE);
    EXPECT_EQ(ram16(ram::rng_state), 0x87CD);
    EXPECT_EQ(ram8(ram::screen_flip), 1);
    EXPECT_EQ(ram8(ram::bg_palette_dirty), 1);
    EXPECT_EQ(ram8(ram::sprite_palette_dirty), 1);
    frame(START_UP_MODE);
    for (uint16_t cell = 0; cell < 0x400; cell++) {
      ASSERT_EQ(main_board.text_vram[cell], 0x48) << cell;
      ASSERT_EQ(main_board.text_vram[0x400 + cell], 1) << cell;
    }
    // Counts from the frame after the fill. The bound of 200 turns a post that never comes into a
    // failure with posted_at at -1 instead of an endless loop.
    int posted_at = -1;
    for (int f = 1; f <= 200 && posted_at < 0; f++) {
      frame(START_UP_MODE);
      std::vector<uint16_t> posted = take_posted_commands();
      if (!posted.empty()) {
        EXPECT_EQ(posted, (std::vector<uint16_t>{0x0404, 0x0000}));
        posted_at = f;
      }
    }
    EXPECT_EQ(posted_at, 180);
    EXPECT_EQ(ram8(ram::bg_palette_dirty), 0);
    frame(START_UP_MODE);  // command_busy still set: nothing changes
    EXPECT_EQ(ram8(ram::game_mode), 0);
    set_ram8(ram::command_busy, 0);
    frame(START_UP_MODE);
    EXPECT_EQ(ram8(ram::game_mode), service ? 3 : 1);
    // game_mode lies inside this range and has just received the new mode, so it is left out of
    // the check for zeros.
    for (uint16_t a = ram::mode_timer; a <= ram::flow_step_4; a++) {
      if (a != ram::game_mode) {
        EXPECT_EQ(ram8(a), 0) << a;
      }
    }
  }
}

// One press of the start buttons and its outcome. Bit 0 is start 1 and bit 1 is start 2; a bit in
// held is set in both the port and its history, so it does not count as a new press. two_players
// is compared only when the case starts a game.
struct StartCase {
  const char* name;
  uint16_t credits;
  uint8_t free_play, pressed, held;
  bool starts;
  uint8_t two_players;
  uint16_t credits_after;
};

// GoogleTest finds this by the argument's type, so it must stay in StartCase's namespace; failures
// then print the case's name.
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class StartButtons : public Attract, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartButtons, TakeTheirCredits) {
  const StartCase& c = GetParam();
  set_ram8(ram::game_mode, 1);
  set_ram8(ram::flow_step_1, 4);     // the credit screen, waiting on command_busy
  set_ram8(ram::command_busy, 1);
  set_ram16(ram::credits, c.credits);
  // The shown count equals the credits, so the handler sees no credit change, which would post a
  // redraw and break the check for no posts below.
  set_ram16(ram::credits_shown, c.credits);
  set_ram8(ram::free_play, c.free_play);
  set_ram8(ram::system_port, uint8_t(c.pressed | c.held));
  set_ram8(ram::system_port_history, c.held);
  // This and the timer below are given nonzero values so that their clearing at a game start can
  // be seen.
  set_ram8(ram::current_player, 1);
  set_ram16(ram::flow_timer_3, 0x1234);
  frame(RUN_ATTRACT_MODE);
  EXPECT_EQ(ram8(ram::game_mode), c.starts ? 2 : 1);
  EXPECT_EQ(ram16(ram::credits), c.credits_after);
  EXPECT_EQ(ram16(ram::credits_shown), c.credits_after);
  EXPECT_TRUE(take_posted_commands().empty());
  if (c.starts) {
    EXPECT_EQ(ram8(ram::two_player_game), c.two_players);
    EXPECT_EQ(ram8(ram::current_player), 0);
    EXPECT_EQ(ram8(ram::game_running), 1);
    for (uint16_t a = ram::flow_timer_1; a <= ram::flow_step_4; a++) EXPECT_EQ(ram8(a), 0) << a;
  } else {
    EXPECT_EQ(ram8(ram::game_running), 0);
    EXPECT_EQ(ram8(ram::flow_step_1), 4);
  }
}

// Both buttons together start the largest game the credits pay for: with 1 credit a one-player
// game leaving 0, with 3 a two-player game leaving 1. Start 2 alone with 1 credit starts nothing,
// and free play takes no credits.
INSTANTIATE_TEST_SUITE_P(
    Attract, StartButtons,
    ::testing::Values(StartCase{"one_credit_start_2_alone", 1, 0, 0x02, 0, false, 0, 1},
                      StartCase{"one_credit_both_starts", 1, 0, 0x03, 0, true, 0, 0},
                      StartCase{"two_credits_start_1", 2, 0, 0x01, 0, true, 0, 1},
                      StartCase{"two_credits_start_2", 2, 0, 0x02, 0, true, 1, 0},
                      StartCase{"three_credits_both_starts", 3, 0, 0x03, 0, true, 1, 1},
                      StartCase{"no_credit", 0, 0, 0x01, 0, false, 0, 0},
                      StartCase{"start_held_from_before", 2, 0, 0x00, 0x01, false, 0, 2},
                      StartCase{"free_play_no_credit", 0, 1, 0x02, 0, true, 1, 0},
                      StartCase{"free_play_keeps_credits", 5, 1, 0x01, 0, true, 0, 5}),
    [](const ::testing::TestParamInfo<StartCase>& case_info) { return std::string(case_info.param.name); });

// A credit change redraws the count and moves the attract sequence to its
// credit screen; the flow timers are left alone.
TEST_F(Attract, CreditChangeMovesToTheCreditScreen) {
  set_ram16(ram::credits, 2);
  set_ram16(ram::credits_shown, 1);
  // Filling timers and steps alike with 3 tells what is rewritten from what is kept: the steps
  // become 4, 0, 0, 0 and flow_timer_2 still reads 0x0303.
  for (uint16_t a = ram::flow_timer_1; a <= ram::flow_step_4; a++) set_ram8(a, 3);
  frame(UPDATE_CREDITS_DISPLAY);
  EXPECT_EQ(take_posted_commands(), (std::vector<uint16_t>{0x0402, 0x0500}));
  EXPECT_EQ(ram16(ram::credits_shown), 2);
  EXPECT_EQ(ram8(ram::flow_step_1), 4);
  EXPECT_EQ(ram8(ram::flow_step_2), 0);
  EXPECT_EQ(ram8(ram::flow_step_3), 0);
  EXPECT_EQ(ram8(ram::flow_step_4), 0);
  EXPECT_EQ(ram16(ram::flow_timer_2), 0x0303);
  frame(UPDATE_CREDITS_DISPLAY);
  EXPECT_TRUE(take_posted_commands().empty());
}

struct CreditLineCase {
  uint16_t credits;
  uint8_t free_play;
  uint16_t line;
};

TEST_F(Attract, CreditScreenPostsItsTextsAndHolds240Frames) {
  // 0x0208 is posted for exactly one credit without free play; no credit, two credits, or one
  // credit under free play each give 0x0209.
  const CreditLineCase cases[] = {{1, 0, 0x0208}, {0, 0, 0x0209}, {2, 0, 0x0209}, {1, 1, 0x0209}};
  for (const CreditLineCase& c : cases) {
    SetUp();
    set_ram16(ram::credits, c.credits);
    set_ram8(ram::free_play, c.free_play);
    set_ram16(ram::frame_counter, 0x0124);  // low byte 0x25 after the frame's increment
    set_ram8(ram::flow_step_2, 1);
    frame(ROUTINE_6B90);
    EXPECT_EQ(take_posted_commands(), (std::vector<uint16_t>{0x0600, 0x0207, 0x0205, c.line, 0x020A, 0x1000,
                                                             0x0402, 0x0500, 0x0A00, 0x0409}));
    EXPECT_EQ(ram16(ram::area_data_ptr), rom16(CREDIT_SCREEN_AREAS + 2));
    EXPECT_EQ(ram8(ram::bg_palette_dirty), 1);
    EXPECT_EQ(ram8(ram::flow_step_2), 2);
    EXPECT_EQ(main_board.sprite_ram[0], 0xF8);
  }
  // The hold goes on from the last case's set-up, with no SetUp between. The routine is called
  // directly, so flow_step_1 is set here for the loop to see it leave step 4.
  set_ram8(ram::flow_step_1, 4);
  int calls = 0;
  while (ram8(ram::flow_step_1) == 4 && calls < 300) {
    frame(ROUTINE_6BF8);
    calls++;
  }
  EXPECT_EQ(calls, 240);
  EXPECT_EQ(ram8(ram::flow_step_2), 0);
}

// The stream and the area by bits 2-3 of the frame counter.
TEST_F(Attract, DemoSetUpChoosesItsStreamByTheFrameCounter) {
  // 0x00 and 0x03 give stream 0, 0x04 and 0x07 stream 1, 0x0B stream 2 and 0x1C stream 3, so the
  // bits below and above the chosen pair are shown to have no effect.
  for (uint8_t low : {0x00, 0x03, 0x04, 0x07, 0x0B, 0x1C}) {
    SetUp();
    set_ram8(ram::frame_counter + 1, low);
    // Rank and difficulty are nonzero so that the zero effective_rank expected below cannot simply
    // come from zero inputs.
    set_ram8(ram::rank, 40);
    set_ram8(ram::difficulty, 8);
    set_ram8(ram::demo_input_timer, 7);
    // Run without frame(), which would move the counter on and turn 0x03 into 0x04, another
    // stream.
    ASSERT_TRUE(test_run_to_sentinel(SET_UP_DEMO).sentinel);
    const int stream = (low >> 2) & 3;
    EXPECT_EQ(ram16(ram::demo_input_ptr), rom16(uint16_t(DEMO_INPUT_TABLE + 2 * stream))) << int(low);
    EXPECT_EQ(ram8(ram::demo_input_timer), 7);
    EXPECT_EQ(ram16(ram::area_data_ptr), stream == 0 ? rom16(AREA_STARTS) : 0x400B);  // area 0, or the demo's own
    if (stream != 0) {
      EXPECT_EQ(ram16(ram::player_object + 6), 0x0B80);
      EXPECT_EQ(ram16(ram::player_object + 9), 0x0040);
    }
    EXPECT_EQ(ram8(ram::effective_rank), 0);  // no game runs
    EXPECT_EQ(ram8(ram::flow_step_3), 1);
    std::vector<uint16_t> posted = take_posted_commands();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.front(), 0x011B);
    EXPECT_EQ(posted.back(), 0x0700);
  }
}

TEST_F(Attract, DemoEndGoesToTheCreditScreenOnlyWithCredits) {
  // The credits 0x0100 have a zero low byte, so a check of that byte alone would take them for
  // none.
  const struct {
    uint16_t credits;
    uint8_t free_play, step;
  } cases[] = {{0, 0, 0}, {1, 0, 4}, {0, 1, 4}, {0x0100, 0, 4}};
  for (const auto& c : cases) {
    set_ram16(ram::credits, c.credits);
    set_ram8(ram::free_play, c.free_play);
    set_ram8(ram::flow_step_1, 3);
    set_ram8(ram::flow_step_2, 4);
    set_ram8(ram::flow_step_3, 2);
    set_ram8(ram::flow_step_4, 1);
    frame(END_DEMO);
    EXPECT_EQ(ram8(ram::flow_step_1), c.step);
    EXPECT_EQ(ram8(ram::flow_step_2) | ram8(ram::flow_step_3) | ram8(ram::flow_step_4), 0);
  }
}

// A whole attract cycle without credits, the command loop standing by: each
// step's frames, the demo's 900 frames of play with its blinking message, and
// back to step 0.
TEST_F(Attract, AttractCycleRunsItsStepsForTheirFrames) {
  watch_routine(0x70F3, "run_play_frame");
  set_ram8(ram::game_mode, 1);
  set_ram16(ram::frame_counter, 0x0100);
  std::map<int, int> frames_in_step;
  std::vector<uint16_t> demo_posts;
  int plays = 0, frames = 0;
  bool back_to_start = false;
  while (frames < 3000 && !back_to_start) {
    // Read before the call, so the frame that moves the sequence on is counted for the step it
    // leaves.
    const int step = ram8(ram::flow_step_1);
    // watched_calls keeps growing over the cycle; only entries from this index on belong to the
    // current frame.
    const size_t calls_before = watched_calls.size();
    frame(RUN_ATTRACT_MODE);
    if (frames == 0) {
      EXPECT_EQ(ram16(ram::rng_state), 0x87CD);  // seeded by step 0
    }
    frames++;
    frames_in_step[step]++;
    for (size_t i = calls_before; i < watched_calls.size(); i++)
      if (watched_calls[i].what == "run_play_frame") {
        plays++;
        EXPECT_EQ(ram8(ram::game_running), 0);
      }
    // Packs the counter's low byte above the message number: command 0x02AE posted at counter 0x20
    // is kept as 0x20AE.
    for (uint16_t posted : take_posted_commands())
      if (step == 3 && posted >> 8 == 0x02) demo_posts.push_back(uint16_t(ram8(ram::frame_counter + 1) << 8 | (posted & 0xFF)));
    set_ram8(ram::command_busy, 0);  // the command loop finished the jobs
    // The cycle itself begins in step 0, so only a return from another step ends the loop. The
    // expected steps add up to 1486 frames, well under the bound of 3000.
    back_to_start = step != 0 && ram8(ram::flow_step_1) == 0;
  }
  ASSERT_TRUE(back_to_start);
  EXPECT_EQ(frames_in_step[0], 1);
  EXPECT_EQ(frames_in_step[1], 1 + 240);
  EXPECT_EQ(frames_in_step[2], 1 + 1 + 300);
  EXPECT_EQ(plays, 900);
  // Set-up, the scroller's opening (its set-up frame and 36 columns), the
  // hand-over, the objects, the play, the hand-over and the end.
  EXPECT_EQ(frames_in_step[3], 1 + 37 + 1 + 1 + 900 + 1 + 1);
  EXPECT_EQ(frames_in_step.count(4), 0u);
  ASSERT_FALSE(demo_posts.empty());
  for (size_t i = 0; i < demo_posts.size(); i++) {
    const uint8_t low = uint8_t(demo_posts[i] >> 8);
    // Messages come only on multiples of 32 frames, and bit 5 picks which: 0x20 gives 0xAE, 0x40
    // gives 0x2E.
    EXPECT_EQ(low & 0x1F, 0);
    EXPECT_EQ(demo_posts[i] & 0xFF, low & 0x20 ? 0xAE : 0x2E);
    if (i) {
      // The cast keeps the difference right when the low byte wraps: 0x00 after 0xE0 is still
      // 0x20.
      EXPECT_EQ(uint8_t(low - uint8_t(demo_posts[i - 1] >> 8)), 0x20);
    }
  }
}

}  // namespace

}  // namespace tests::region6000_attract_test
