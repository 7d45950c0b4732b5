// The area-clear frame's area-6 roads as the game flow runs them once a
// frame: back to area 0, the first loop's end, the final scene of the second
// loop and the ending's three messages, on the fixture ROM set's tables.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <vector>

#include "tests/translated/turn_end_support.h"

namespace tests::endings_test {

namespace {

constexpr uint16_t RUN_AREA_CLEAR_FRAME = 0x711F;
constexpr uint16_t FINAL_PLAYER_SET_TARGET = 0x7D84;
constexpr uint16_t FINAL_PLAYER_BEGIN_TEXT_COLUMN = 0x7DC4;
constexpr uint16_t BEGIN_OBJECT_SPRITES = 0xF6E4;
constexpr uint16_t DRAW_OBJECT_SPRITES = 0xF799;
constexpr uint16_t HIDE_UNUSED_SPRITES = 0xF70F;
constexpr uint16_t FIGURE = ram::object_15b2 + 16;

std::vector<uint8_t> sprite_ram() { return {std::begin(main_board.sprite_ram), std::end(main_board.sprite_ram)}; }

class Endings : public TurnEndFixture {
 protected:
  void SetUp() override {
    TurnEndFixture::SetUp();
    if (HasFatalFailure()) return;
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
  // The sprites that drawing `first` and then `second` (each only while on
  // screen) gives from the state the frame left, as the frame's own drawing
  // does: begin_object_sprites, draw_object_sprites twice, hide_unused_sprites.
  std::vector<uint8_t> sprites_drawn(uint16_t first, uint16_t second) {
    step(BEGIN_OBJECT_SPRITES);
    m6809.x = first;
    step(DRAW_OBJECT_SPRITES);
    m6809.x = second;
    step(DRAW_OBJECT_SPRITES);
    step(HIDE_UNUSED_SPRITES);
    return sprite_ram();
  }
  // Marks that any drawing would overwrite: the first object sprite entry
  // and the free-entry count.
  void mark_sprites() {
    set_ram8(ram::sprite_slots_free, 0x12);
    set_ram8(ram::sprite_ram + 0x3C, 0x55);
  }
  void expect_nothing_drawn() {
    EXPECT_EQ(ram8(ram::sprite_slots_free), 0x12);
    EXPECT_EQ(ram8(ram::sprite_ram + 0x3C), 0x55);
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
  mark_sprites();
  std::map<int, std::vector<uint16_t>> posted;
  EXPECT_EQ(run_road(posted), 1);
  EXPECT_TRUE(posted.empty());
  expect_nothing_drawn();
  expect_restart_at_area_0();
  EXPECT_EQ(ram8(ram::loop_count), 0);
}

// 300 frames with the message; every frame draws object_15b2 and then the
// player, the first before it switches object_15b2 off, so that from the
// second frame on only the player shows.
TEST_F(Endings, LoopEndStartsTheSecondLoop) {
  for (uint8_t phase : {0, 2}) {
    set_ram8(ram::area, 6);
    set_ram8(ram::flow_step_2, 2);
    set_ram8(ram::loop_count, 0);
    set_ram8(ram::area_phase, phase);
    set_ram16(FIGURE - 16, 0x0101);
    set_ram16(FIGURE - 13, 0x0203);
    set_ram8(PLAYER - 15, 1);
    set_ram16(PLAYER - 10, 0x0040);
    set_ram8(PLAYER - 6, 0x80);
    std::map<int, std::vector<uint16_t>> posted;
    int frames = 0;
    while (ram8(ram::flow_step_2) == 2 && frames < 5000) {
      mark_sprites();
      frame();
      frames++;
      std::vector<uint16_t> now = take_posted_commands();
      if (!now.empty()) posted[frames] = now;
      if (ram8(ram::flow_step_2) != 2) break;
      ASSERT_LT(ram8(ram::sprite_slots_free), 0x40) << frames;  // the player's sprites
      const std::vector<uint8_t> shown = sprite_ram();
      set_ram8(FIGURE - 15, frames == 1);  // the frame drew before it switched the figure off
      ASSERT_EQ(shown, sprites_drawn(FIGURE, PLAYER)) << frames;
      if (frames == 1) {
        ASSERT_NE(shown, sprites_drawn(PLAYER, FIGURE));
      }
      set_ram8(FIGURE - 15, 0);
    }
    EXPECT_EQ(frames, 300);
    EXPECT_EQ(posted, (std::map<int, std::vector<uint16_t>>{{1, {0x0E00, 0x022C}}}));
    EXPECT_EQ(ram16(FIGURE - 16), 0);
    EXPECT_EQ(ram16(FIGURE - 13), 0);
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
  set_ram8(ram::sprite_slots_free, 0x12);
  std::map<int, std::vector<uint16_t>> posted;
  EXPECT_EQ(run_road(posted), 1138);
  EXPECT_EQ(posted, (std::map<int, std::vector<uint16_t>>{
                        {1, {0x022D, 0x0C15}}, {540, {0x011A, 0x022F}}, {959, {0x0E00, 0x011A, 0x0230}}}));
  EXPECT_EQ(ram8(ram::sprite_ram + 8), 0xF8);
  EXPECT_EQ(ram8(ram::sprite_slots_free), 0x12);  // no object drawn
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
  set_ram8(PLAYER - 15, 1);
  set_ram8(FIGURE - 15, 1);
  set_ram16(ram::frame_counter, 0x0001);
  // Every frame draws the figure, then the player.
  int frames = 0;
  while (ram8(ram::loop_count) == 1 && frames < 1000) {
    frame();
    frames++;
    const std::vector<uint8_t> shown = sprite_ram();
    ASSERT_EQ(shown, sprites_drawn(FIGURE, PLAYER)) << frames;
    ASSERT_NE(shown, sprites_drawn(PLAYER, FIGURE)) << frames;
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

}  // namespace tests::endings_test
