// The area-clear frame's area-6 roads as the game flow runs them once a
// frame: back to area 0, the first loop's end, the final scene of the second
// loop and the ending's three messages, on the fixture ROM set's tables.
// Routines of other regions are stand-ins that record their calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/translated/turn_end_support.h"

namespace {

constexpr uint16_t RUN_AREA_CLEAR_FRAME = 0x711F;
constexpr uint16_t FINAL_PLAYER_SET_TARGET = 0x7D84;
constexpr uint16_t FINAL_PLAYER_BEGIN_TEXT_COLUMN = 0x7DC4;
constexpr uint16_t PLAYER = ram::player_object + 16;
constexpr uint16_t FIGURE = ram::object_15b2 + 16;

std::vector<std::string>& calls = turn_end_calls;

// Logs the name with X.
uint16_t record(uint16_t pc) {
  calls.push_back(turn_end_names[pc] + " " + std::to_string(m6809.x));
  return test_cpu_rts();
}
// begin_object_sprites (0xF6E4): Y = the first free sprite entry, 64 free.
uint16_t begin_object_sprites(uint16_t pc) {
  m6809.y = 0x1E3C;
  test_cpu_write(4, ram::sprite_slots_free, 0x40);
  return turn_end_record(pc);
}
// add_to_object_x (0x92DA): the fixture has no walking steps yet; the player
// (step table 0x93B6) moves one pixel right, the figure (0x93B8) one left.
uint16_t add_to_object_x(uint16_t pc) {
  const uint16_t x = uint16_t(m6809.x);
  set_ram16(uint16_t(x - 10), uint16_t(ram16(uint16_t(x - 10)) + (m6809.u == 0x93B6 ? 1 : -1)));
  return record(pc);
}
// divide_8bit (0xFE34): A / B, quotient in A, remainder in B.
uint16_t divide_8bit(uint16_t) {
  const uint8_t a = m6809.a, b = m6809.b;
  m6809.a = uint8_t(a / b);
  m6809.b = uint8_t(a % b);
  return test_cpu_rts();
}

class Endings : public TurnEndFixture {
 protected:
  void SetUp() override {
    TurnEndFixture::SetUp();
    if (HasFatalFailure()) return;
    stand_in({{0xF6E4, "begin_object_sprites", begin_object_sprites},
              {0xF799, "draw_object_sprites", record},
              {0x9895, "turn_right_and_pick_animation", record},
              {0x8ED7, "step_animation", record},
              {0x92DA, "add_to_object_x", add_to_object_x},
              {0xFE34, "divide_8bit", divide_8bit}});
    set_ram8(ram::area, 6);
    set_ram8(ram::flow_step_2, 2);
    set_ram8(ram::flow_step_3, 0);
    set_ram8(ram::flow_step_4, 0);
  }
  void frame() {
    step(RUN_AREA_CLEAR_FRAME);
    next_frame();
  }
  // Frames until flow_step_2 is cleared; the commands posted by frame number.
  int run_road(std::map<int, std::vector<uint16_t>>& posted, int limit = 5000) {
    int frames = 0;
    while (ram8(ram::flow_step_2) == 2 && frames < limit) {
      frame();
      frames++;
      std::vector<uint16_t> now = take_posted_commands();
      if (!now.empty()) posted[frames] = now;
    }
    return frames;
  }
  void expect_restart_at_area_0() {
    EXPECT_EQ(ram8(ram::area), 0);
    EXPECT_EQ(ram8(ram::flow_step_2), 0);
    EXPECT_EQ(ram8(ram::flow_step_3), 0);
    EXPECT_EQ(ram8(ram::flow_step_4), 0);
  }
};

TEST_F(Endings, FirstLoopWithPhaseOneGoesStraightBack) {
  set_ram8(ram::loop_count, 0);
  set_ram8(ram::area_phase, 1);
  std::map<int, std::vector<uint16_t>> posted;
  EXPECT_EQ(run_road(posted), 1);
  EXPECT_TRUE(posted.empty());
  EXPECT_TRUE(calls.empty());
  expect_restart_at_area_0();
  EXPECT_EQ(ram8(ram::loop_count), 0);
}

// 300 frames with the message; object_15b2 switched off in the first; only it
// and the player drawn, it first.
TEST_F(Endings, LoopEndStartsTheSecondLoop) {
  for (uint8_t phase : {0, 2}) {
    set_ram8(ram::area, 6);
    set_ram8(ram::flow_step_2, 2);
    set_ram8(ram::loop_count, 0);
    set_ram8(ram::area_phase, phase);
    set_ram16(FIGURE - 16, 0x0101);
    set_ram16(FIGURE - 13, 0x0203);
    calls.clear();
    std::map<int, std::vector<uint16_t>> posted;
    EXPECT_EQ(run_road(posted), 300);
    EXPECT_EQ(posted, (std::map<int, std::vector<uint16_t>>{{1, {0x0E00, 0x022C}}}));
    EXPECT_EQ(ram16(FIGURE - 16), 0);
    EXPECT_EQ(ram16(FIGURE - 13), 0);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
              (std::vector<std::string>{"begin_object_sprites", "draw_object_sprites " + std::to_string(FIGURE),
                                        "draw_object_sprites " + std::to_string(PLAYER)}));
    EXPECT_EQ(calls.size(), 3u * 300);
    expect_restart_at_area_0();
    EXPECT_EQ(ram8(ram::loop_count), 1);
    EXPECT_EQ(ram8(ram::area_phase), 1);
  }
}

// The three messages at frames 1, 540 and 959 (the sprites hidden with the
// third), the restart at frame 1138.
TEST_F(Endings, EndingShowsThreeMessagesThenRestarts) {
  set_ram8(ram::loop_count, 2);
  set_ram8(ram::area_phase, 1);
  set_ram8(ram::bg_palette_dirty, 0);
  set_ram8(ram::sprite_ram + 8, 0x55);
  std::map<int, std::vector<uint16_t>> posted;
  EXPECT_EQ(run_road(posted), 1138);
  EXPECT_EQ(posted, (std::map<int, std::vector<uint16_t>>{
                        {1, {0x022D, 0x0C15}}, {540, {0x011A, 0x022F}}, {959, {0x0E00, 0x011A, 0x0230}}}));
  EXPECT_EQ(ram8(ram::sprite_ram + 8), 0xF8);
  EXPECT_TRUE(calls.empty());
  expect_restart_at_area_0();
  EXPECT_EQ(ram8(ram::loop_count), 0);
  EXPECT_EQ(ram8(ram::area_phase), 0);
  EXPECT_EQ(ram8(ram::bg_palette_dirty), 1);
}

// The final scene: the player walks to a third of the distance, the figure
// to 16 pixels right of that target, the player raises the column of four
// characters, and loop_count 2 hands over to the ending.
TEST_F(Endings, FinalSceneEndsInTheEnding) {
  set_ram8(ram::loop_count, 1);
  set_ram16(PLAYER - 10, 0x0100);
  set_ram16(FIGURE - 10, 0x0230);
  set_ram16(ram::frame_counter, 0x0001);
  int frames = 0;
  while (ram8(ram::loop_count) == 1 && frames < 1000) {
    frame();
    frames++;
  }
  ASSERT_EQ(ram8(ram::loop_count), 2);
  EXPECT_EQ(ram8(ram::flow_step_3), 0);
  EXPECT_EQ(ram8(ram::flow_step_4), 3);
  EXPECT_EQ(ram16(PLAYER + 7), 0x0110);
  EXPECT_EQ(ram16(PLAYER - 10), 0x0110);
  EXPECT_EQ(ram16(PLAYER - 7), 0x0A4E);
  EXPECT_EQ(ram16(FIGURE - 10), 0x0120);
  EXPECT_EQ(ram8(FIGURE - 1), 3);
  EXPECT_EQ(ram16(FIGURE + 3), 0x7AE9);
  EXPECT_EQ(ram8(PLAYER - 13), 4);
  // Row (0xE0 - 0x4E) AND 0xF8 = 18, column 0x10 >> 3 = 2, upward.
  for (uint16_t cell : {0x0242, 0x0222, 0x0202, 0x01E2}) {
    EXPECT_EQ(main_board.text_vram[cell], 0x60) << cell;
    EXPECT_EQ(main_board.text_vram[cell + 0x400], 5) << cell;
  }
  EXPECT_EQ(main_board.text_vram[0x01C2], 0);
  // Every frame draws the figure, then the player.
  const std::string figure = "draw_object_sprites " + std::to_string(FIGURE);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), figure), frames);
  EXPECT_EQ(calls.front(), "begin_object_sprites");
}

TEST_F(Endings, TargetUsesTheDistancesLowByte) {
  const struct {
    uint16_t player_x, figure_x, target;
  } cases[] = {{0x0100, 0x0230, 0x0110}, {0x0100, 0x00FD, 0x0154}, {0x0050, 0x0059, 0x0053}};
  for (const auto& c : cases) {
    set_ram16(PLAYER - 10, c.player_x);
    set_ram16(FIGURE - 10, c.figure_x);
    set_ram8(PLAYER - 13, 0);
    m6809.x = PLAYER;
    step(FINAL_PLAYER_SET_TARGET);
    EXPECT_EQ(ram16(PLAYER + 7), c.target) << c.figure_x;
    EXPECT_EQ(ram8(PLAYER - 13), 1);
    EXPECT_EQ(ram8(PLAYER - 2), 1);
  }
}

TEST_F(Endings, TextColumnStartsUnderThePlayer) {
  const struct {
    uint8_t y_low, x_low;
    uint16_t cell;
  } cases[] = {{0x4E, 0x83, 0x2250}, {0xF0, 0x00, 0x23C0}, {0xE0, 0xFF, 0x201F}};
  for (const auto& c : cases) {
    set_ram8(PLAYER - 6, c.y_low);
    set_ram8(PLAYER - 9, c.x_low);
    set_ram8(PLAYER - 13, 2);
    m6809.x = PLAYER;
    step(FINAL_PLAYER_BEGIN_TEXT_COLUMN);
    EXPECT_EQ(ram16(PLAYER + 11), c.cell) << int(c.y_low);
    EXPECT_EQ(ram8(PLAYER + 10), 4);
    EXPECT_EQ(ram16(PLAYER), 0x7DF0);
    EXPECT_EQ(ram16(PLAYER + 3), 0x7DF0);
    EXPECT_EQ(ram8(PLAYER - 13), 3);
  }
}

}  // namespace
