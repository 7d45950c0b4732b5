// One game on the fixture set played to its end: a coin and a start, the
// opening, areas 0-6 of the first loop each with its clear, the loop end,
// areas 0-6 of the second loop, the final scene and the ending, then the game
// again from area 0 of the first loop. In process from the power-on reset,
// without pacing, in both accuracy modes. The script on the controls reads
// RAM as a player reads the screen (area_zero_script.h): right to the area's
// targets, throwing at what stands ahead and, once there, turning on what
// comes from behind; jumps and crouches as enemies and shots come; in each
// clear the walk to the exit and the jump at the exit point.
//
// The script writes RAM in these places only:
// - The lives byte is put back to 3 whenever a life is lost in play, so that
//   the game goes on to the end however often the script dies: the script
//   loses lives in the first loop's area 1, to the homing flyer and the
//   area target object that follow it, and a death starts the area's
//   targets over (the lives put back by area are recorded as a property).
//   What a lost life does is the lost-life tests' (lost_life_test.cpp,
//   whole_program_game_test.cpp).
// - In area 5 the weapon byte is set to the shield (3): the area's clear
//   sends a player without the shield back to area 4, and no object of the
//   fixture's areas carries the shield.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/video.h"
#include "tests/translated/area_zero_script.h"
#include "tests/translated/coin_start_script.h"
#include "tests/translated/picture_checks.h"
#include "tests/translated/region6000_support.h"

namespace {

constexpr uint8_t SHIELD = 3, LIVES_KEPT = 3;

// An area's clear: the loop and area it cleared, the targets left when it
// began, the sub-steps its walk went through (flow_step_3 after each
// change), and the area that came after it.
struct Clear {
  uint8_t loop, area, targets_left;
  std::vector<uint8_t> steps;
  uint8_t next_area = 0xFF;
};

// The ending's messages (the fixture's texts), each held against the picture
// once it has stood for SETTLE frames (picture_shows: every cell shows its
// character in its attribute's colours): the step it belongs to, the place
// and the text.
constexpr int SETTLE = 60;
struct Message {
  uint8_t step;  // flow_step_3 once the message is out
  int row, column;
  std::string text;
};
const Message MESSAGES[] = {
    {1, 12, 8, "ALL AREAS CLEAR"},
    {2, 14, 8, "THE FIGURE IS BACK"},
    {3, 16, 8, "THANK YOU"},
};

struct Seen {
  CoinStart begun;
  area_zero::Script script;
  std::vector<Clear> clears;
  std::vector<uint8_t> areas;          // after each change in the game
  int lives_written = 0, shields_written = 0;
  int lost_in_area[7] = {};            // lives put back, by area
  int64_t final_scene = -1, ending = -1, restart = -1;
  std::vector<uint8_t> final_steps;    // flow_step_4 after each change in the final scene
  std::vector<uint8_t> ending_steps;   // flow_step_3 after each change in the ending
  int64_t step_since = -1;             // the frame the ending's current step began
  std::vector<std::string> shown;      // each message as the picture showed it
  uint8_t loop_after = 0xFF, phase_after = 0xFF;
};
Seen seen;
// The frame's picture as the video keeps it, read only within the frame's call.
const FramePicture* picture = nullptr;

void note_change(std::vector<uint8_t>& list, uint8_t value) {
  if (list.empty() || list.back() != value) list.push_back(value);
}

// Play: the script's controls; a life lost put back, the shield in area 5.
uint8_t play(int64_t f) {
  if (seen.script.begun < 0) seen.script = {f, -1, 0};
  if (ram8(ram::lives) < LIVES_KEPT) {
    set_ram8(ram::lives, LIVES_KEPT);
    seen.lives_written++;
    seen.lost_in_area[ram8(ram::area) % 7]++;
  }
  if (ram8(ram::area) == 5 && ram8(ram::weapon) != SHIELD) {
    set_ram8(ram::weapon, SHIELD);
    seen.shields_written++;
  }
  return area_zero::play_targets_both_ways(seen.script, f);
}

// The area-clear frame: the walk for areas 0-5, the loop end, the final
// scene and the ending for area 6.
uint8_t area_clear(int64_t f) {
  const uint8_t loop = ram8(ram::loop_count);
  if (loop == 1 && ram8(ram::area) == 6 && seen.final_scene < 0) seen.final_scene = f;
  if (seen.final_scene >= 0 && seen.ending < 0) {
    if (loop == 2) {
      seen.ending = f;
    } else {
      note_change(seen.final_steps, ram8(ram::flow_step_4));
    }
  }
  if (seen.ending >= 0) {
    const uint8_t step = ram8(ram::flow_step_3);
    if (seen.ending_steps.empty() || seen.ending_steps.back() != step) seen.step_since = f;
    note_change(seen.ending_steps, step);
    for (const Message& m : MESSAGES)
      if (m.step == step && f == seen.step_since + SETTLE)
        seen.shown.push_back(picture_checks::picture_shows(*picture, main_board, m.row, m.column, m.text));
    return 0;
  }
  if (!seen.clears.empty()) note_change(seen.clears.back().steps, ram8(ram::flow_step_3));
  return area_zero::play_area_clear();
}

void on_frame(uint64_t frame) {
  const int64_t f = int64_t(frame);
  picture = video_frame_picture();
  const uint8_t pressed = coin_start_presses(seen.begun, f);
  uint8_t held = 0;
  if (ram8(ram::game_mode) == 2 && ram8(ram::flow_step_1) == 1) {
    const uint8_t area = ram8(ram::area), step_2 = ram8(ram::flow_step_2);
    note_change(seen.areas, area);
    if (!seen.clears.empty() && seen.clears.back().next_area == 0xFF && step_2 != 2 && seen.ending < 0)
      seen.clears.back().next_area = area;
    if (step_2 == 1) {
      held = play(f);
    } else {
      if (step_2 == 2 && seen.script.begun >= 0)
        seen.clears.push_back({ram8(ram::loop_count), area, ram8(ram::area_targets_left), {}});
      seen.script = {};
      if (step_2 == 2) held = area_clear(f);
    }
    if (seen.ending >= 0 && step_2 != 2) {
      seen.restart = f;
      seen.loop_after = ram8(ram::loop_count);
      seen.phase_after = ram8(ram::area_phase);
      m6809_stop();
    }
  }
  main_board.system = uint8_t(~pressed);
  main_board.p1 = uint8_t(~held);
}

class Playthrough : public ::testing::TestWithParam<int32_t> {};

TEST_P(Playthrough, AreasZeroToSixInTwoLoopsThenTheFinalSceneAndTheEnding) {
  auto rom = std::make_unique<TestRomImage>();
  seen = {};
  ASSERT_TRUE(bank3_fixture_rom(rom.get()));
  coin_start_board(*rom, GetParam(), on_frame);
  video_decode_gfx();
  m6809_run(400000);
  for (const TestEvent& e : test_events) ASSERT_NE(e.kind, TEST_FAULT) << e.message << " at " << std::hex << e.pc;
  ASSERT_GE(seen.restart, 0) << "the game did not reach the end of its ending; areas "
                             << testing::PrintToString(seen.areas) << ", clears " << seen.clears.size();
  // Every area of both loops in turn, then area 0 again after the ending.
  const std::vector<uint8_t> areas = {0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6, 0};
  EXPECT_EQ(seen.areas, areas);
  // Fourteen clears, each begun with no target left: in areas 0-5 the walk
  // (its start, the exit, the exit point, then the drop object's steps on) and
  // the next area; in area 6 of the first loop the loop end, on to area 0.
  ASSERT_EQ(seen.clears.size(), 14u);
  for (size_t k = 0; k < seen.clears.size(); k++) {
    const Clear& c = seen.clears[k];
    SCOPED_TRACE("clear " + std::to_string(k));
    EXPECT_EQ(c.loop, k / 7);
    EXPECT_EQ(c.area, k % 7);
    EXPECT_EQ(c.targets_left, 0);
    if (c.area < 6) {
      EXPECT_EQ(c.next_area, c.area + 1);
      ASSERT_GE(c.steps.size(), 4u);
      EXPECT_EQ(std::vector<uint8_t>(c.steps.begin(), c.steps.begin() + 4), (std::vector<uint8_t>{0, 1, 2, 3}))
          << testing::PrintToString(c.steps);
      EXPECT_EQ(c.steps, seen.clears[0].steps) << "every walk takes the same steps";
    } else if (c.loop == 0) {
      EXPECT_EQ(c.next_area, 0);
      EXPECT_EQ(c.steps, (std::vector<uint8_t>{0, 1})) << "the loop end's message, then its count";
    }
  }
  // The final scene after the second loop's area 6, then the ending: its
  // three messages in turn and the game from area 0 of the first loop.
  EXPECT_LT(seen.clears.back().loop, 2);
  EXPECT_GE(seen.final_scene, 0);
  EXPECT_LT(seen.final_scene, seen.ending);
  EXPECT_EQ(seen.final_steps.front(), 0);
  EXPECT_GE(seen.final_steps.size(), 2u);
  EXPECT_EQ(seen.ending_steps, (std::vector<uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ(seen.restart - seen.ending, 1138);
  EXPECT_EQ(seen.loop_after, 0);
  EXPECT_EQ(seen.phase_after, 0);
  std::vector<std::string> texts;
  for (const Message& m : MESSAGES) texts.push_back(m.text);
  EXPECT_EQ(seen.shown, texts);
  // The shield was written in the first loop's area 5 only: it stays.
  EXPECT_EQ(seen.shields_written, 1);
  std::string lost;
  for (int n : seen.lost_in_area) lost += std::to_string(n) + " ";
  RecordProperty("lives_put_back_by_area", lost);
}

std::string mode_name(const ::testing::TestParamInfo<int32_t>& mode) {
  return mode.param == ACCURACY_BOARD ? "Board" : "Mame";
}
INSTANTIATE_TEST_SUITE_P(Modes, Playthrough, ::testing::Values(ACCURACY_MAME, ACCURACY_BOARD), mode_name);

}  // namespace
