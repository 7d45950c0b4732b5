// The opening scene played by the whole program on the fixture's program ROM:
// a coin and a start from the attract mode, then the game's flow through the
// scene's two stages into area 0's play, read from RAM frame by frame. Every
// routine is the translation's own on the fixture's tables: the flier's swoop
// and the player's jump end where the background probe finds ground in the
// view the scroll set-up built, so their lengths are measured once and the
// rest of the scene's timing is checked against them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/region6000_support.h"

namespace tests::opening_scene_test {

namespace {

constexpr uint16_t PLAYER = ram::player_object + 16, FIGURE = ram::object_15b2 + 16, FLIER = ram::pool_a + 16,
                   ITEM = ram::weapon_slots + 16;
constexpr uint16_t TOUCHDOWN_SIGNAL = PLAYER + 26;
constexpr uint16_t FLICKER_FRAME = 0xA4AB, FLIER_LEAVE = 0x4EB6;

// The flow and the actors after each frame of the game.
struct Snap {
  uint8_t fs2, fs3, fs4, phase;
  uint8_t player_state, player_sub, flier_state, flier_sub, figure_state;
  uint16_t flier_shown;
  bool item_drawn, figure_drawn;
  uint8_t touchdown;
  uint16_t player_y;
};
std::vector<Snap> snaps;
// The game's background palette requests and queued sound commands, in order.
std::vector<uint8_t> palettes, sounds;
void watch_requests(uint64_t, uint16_t address, uint8_t value, int is_write) {
  if (!is_write || ram8(ram::game_mode) != 2) return;
  if (address == ram::bg_palette_dirty && value != 0) palettes.push_back(value);
  if (address >= ram::sound_queue && address < ram::sound_queue + 0x3F && value != 0xFF) sounds.push_back(value);
}
int64_t coin_at = -1, start_at = -1, attract_from = -1;

void on_frame(uint64_t frame) {
  const int64_t f = int64_t(frame);
  uint8_t pressed = 0;
  if (attract_from < 0 && ram8(ram::game_mode) == 1) attract_from = f;
  if (attract_from >= 0 && coin_at < 0 && f >= attract_from + 100) coin_at = f;
  if (coin_at >= 0 && f < coin_at + 3) pressed |= 0x40;
  if (coin_at >= 0 && start_at < 0 && ram16(ram::credits) == 1 && f >= coin_at + 30) start_at = f;
  if (start_at >= 0 && f < start_at + 4) pressed |= 0x01;
  main_board.system = uint8_t(~pressed);
  if (ram8(ram::game_mode) == 2 && ram8(ram::flow_step_1) == 1)
    snaps.push_back({ram8(ram::flow_step_2), ram8(ram::flow_step_3), ram8(ram::flow_step_4), ram8(ram::area_phase),
                     ram8(PLAYER - 13), ram8(PLAYER - 12), ram8(FLIER - 13), ram8(FLIER - 12), ram8(FIGURE - 13),
                     ram16(FLIER + 3), ram8(ITEM - 15) != 0, ram8(FIGURE - 15) != 0, ram8(TOUCHDOWN_SIGNAL),
                     ram16(PLAYER - 7)});
  // Play begins: stop before its first frame.
  if (ram8(ram::game_mode) == 2 && ram8(ram::flow_step_1) == 1 && ram8(ram::flow_step_2) == 1) m6809_stop();
}

// Consecutive frames with the same value of a key, as {value, frames}.
template <typename Key>
std::vector<std::pair<int, int>> runs(Key key) {
  std::vector<std::pair<int, int>> out;
  for (const Snap &s : snaps) {
    const int v = key(s);
    if (out.empty() || out.back().first != v) out.push_back({v, 0});
    out.back().second++;
  }
  return out;
}

struct OpeningScene : ::testing::Test {
  void SetUp() override {
    auto rom = std::make_unique<TestRomImage>();
    ASSERT_TRUE(bank3_fixture_rom(rom.get()));
    snaps.clear();
    palettes.clear();
    sounds.clear();
    coin_at = start_at = attract_from = -1;
    test_board_start(*rom);
    main_board.dsw1 = main_board.dsw2 = 0xFF;
    main_board.system = main_board.p1 = main_board.p2 = 0xFF;
    test_on_frame = on_frame;
    board_bus_observer = watch_requests;
    const int run = m6809_run(6000);
    board_bus_observer = nullptr;
    test_on_frame = nullptr;
    EXPECT_EQ(run, 0);
    for (const TestEvent &e : test_events) ASSERT_NE(e.kind, TEST_FAULT) << e.message;
    ASSERT_FALSE(snaps.empty()) << "the game did not start";
  }
  void TearDown() override {
    board_bus_observer = nullptr;
    test_on_frame = nullptr;
  }
  // The frames of each run of a key while stage 1 (area_phase 0, step 2)
  // plays its frames.
  template <typename Key>
  std::vector<std::pair<int, int>> stage_1_runs(Key key) {
    std::vector<Snap> all = snaps;
    snaps.clear();
    for (const Snap &s : all)
      if (s.fs3 == 2 && s.fs4 == 1 && s.phase == 0) snaps.push_back(s);
    auto r = runs(key);
    snaps = all;
    return r;
  }
  // Frames in a stage-1 state of the player or the flier.
  int player_frames(int state) {
    int n = 0;
    for (const auto &[v, frames] : stage_1_runs([](const Snap &s) { return s.player_state << 8 | s.player_sub; }))
      n += v == state ? frames : 0;
    return n;
  }
  int flier_frames(int state) {
    int n = 0;
    for (const auto &[v, frames] : stage_1_runs([](const Snap &s) { return s.flier_state << 8 | s.flier_sub; }))
      n += v == state ? frames : 0;
    return n;
  }
  // The swoop two pixels a frame down from y 0xA0 until the probe finds
  // ground, and the jump's falling frames until it does.
  int swoop() { return flier_frames(0x0400); }
  int fall() { return player_frames(0x0201); }
};

using Runs = std::vector<std::pair<int, int>>;

// The flow from the game start to play: the actors cleared, area 0 set up
// (the scroll set-up's frame and its 18 columns right and 18 left), the
// first stage's set-up and
// frames, area_phase 1 and area 0's table (the objects again, the timer, the
// 300-frame message), the second stage's frames, and play with the first
// area's view.
TEST_F(OpeningScene, FlowStepsRunBothStagesIntoAreaZerosPlay) {
  auto flow = runs([](const Snap &s) { return s.fs2 << 24 | s.fs3 << 16 | s.fs4 << 8 | s.phase; });
  ASSERT_EQ(flow.size(), 13u) << ::testing::PrintToString(flow);
  const int stage_1 = flow[5].second, stage_2 = flow[10].second;
  const Runs want = {{0x00000000, 1}, {0x00010000, 1},       {0x00010100, 1 + 18 + 18}, {0x00010200, 1},
                     {0x00020000, 1}, {0x00020100, stage_1}, {0x00020200, 1},           {0x00020201, 1},
                     {0x00030001, 1}, {0x00040001, 300},     {0x00050001, stage_2},     {0x00050002, 1},
                     {0x01000002, 1}};
  EXPECT_EQ(flow, want);
  // The first stage: its set-up frame, then the player's script to its end
  // (the wait for the touchdown lasts the flier's 1 + 24 + 16 + 20 calls and
  // its swoop). The second: the frame before it, the placing, the figure's
  // 350 frames of waiting and 52 of walking from 0xB3 to 0xF3 at the walk
  // speed of 1.25 pixels a frame.
  ASSERT_GT(swoop(), 0);
  ASSERT_GT(fall(), 0);
  EXPECT_EQ(stage_1, 1 + 60 + 40 + 30 + (61 + swoop()) + 1 + fall() + 30 + 20 + 30 + 46 + 30);
  EXPECT_EQ(stage_2, 1 + 1 + 350 + 52);
  EXPECT_EQ(ram8(ram::flow_step_2), 1);
  EXPECT_EQ(ram8(ram::area), 0);
  EXPECT_EQ(ram8(ram::area_phase), 2);
  EXPECT_EQ(ram16(ram::scroll_x), 0x0100);
  EXPECT_EQ(ram16(ram::area_data_ptr), 0x415F);
  // Area 0's palette set, requested by each load of its block settings (the
  // area's set-up, the right and the left column pass crossing into the next
  // cell, and the area start once the scroll is done);
  // then the first stage's palette, its three palette steps, the second
  // stage's.
  EXPECT_EQ(palettes, (std::vector<uint8_t>{2, 2, 2, 2, 1, 5, 6, 7, 14}));
  // The actors cleared (0x36); the palette steps (0x3C, 0x3D); the jump, the
  // first walk's end and the stage's end (0x3A, 0x10, 0x30); the timer step
  // (0x3F, 0x30); the second stage (0x38).
  EXPECT_EQ(sounds, (std::vector<uint8_t>{0x36, 0x3C, 0x3D, 0x3A, 0x10, 0x30, 0x3F, 0x30, 0x38}));
}

// The player's script in the first stage: the palette steps (60, then the
// pairs' 40 and 30 frames), the wait for the flier's touchdown, the jump's
// start and its falling frames onto the ground, the two walks with their
// pauses, and the 30 frames before the stage's end.
TEST_F(OpeningScene, PlayerScriptStepsTakeTheirFrames) {
  const Runs want = {{0x0000, 1},      {0x0100, 60}, {0x0101, 40}, {0x0102, 30}, {0x0103, 61 + swoop()}, {0x0200, 1},
                     {0x0201, fall()}, {0x0300, 30}, {0x0301, 20}, {0x0302, 30}, {0x0303, 46},           {0x0304, 30}};
  auto player = stage_1_runs([](const Snap &s) { return s.player_state << 8 | s.player_sub; });
  EXPECT_EQ(player, want);
  // Landed below the jump's start (y 0x40) and stays at that height while it
  // walks.
  int landed = -1;
  for (const Snap &s : snaps) {
    if (s.player_state == 3 && s.fs3 == 2) {
      if (landed < 0) landed = int16_t(s.player_y);
      EXPECT_EQ(int16_t(s.player_y), landed);
    }
  }
  EXPECT_LT(landed, 0x40);
}

// The flier: placed in the frame the palette steps wake it, 24 frames of the
// quarter fade-in, 16 of the half, 20 hovering, swooping two pixels a frame
// down to the ground (the touchdown signal set in the last), as many frames
// climbing back to 0xA0, one frame with its leaving chain and 24 fading out,
// then idle and hidden.
TEST_F(OpeningScene, FlierFadesSwoopsAndSignalsTheTouchdown) {
  auto flier = stage_1_runs([](const Snap &s) { return s.flier_state << 8 | s.flier_sub; });
  ASSERT_GE(flier.size(), 9u) << ::testing::PrintToString(flier);
  EXPECT_EQ(flier[0].first, 0x0000);
  EXPECT_EQ(flier[0].second,
            1 + 60 + 40 + 30);  // until the third palette step's frame
  const Runs want = {{0x0100, 24}, {0x0200, 16}, {0x0300, 20}, {0x0400, swoop()}, {0x0401, swoop()}, {0x0501, 1}};
  EXPECT_EQ(Runs(flier.begin() + 1, flier.begin() + 7), want);
  EXPECT_EQ(flier[7], std::make_pair(0x0601, 24));
  EXPECT_EQ(flier[8].first, 0x0600);
  // The touchdown signal is set in the swoop's last frame and seen by the
  // figure in the next, which then shows its third pose for one frame.
  int touch = -1, removed = -1, k = 0;
  for (const Snap &s : snaps) {
    if (s.fs3 == 2 && s.fs4 == 1) {
      if (touch < 0 && s.touchdown) touch = k;
      if (removed < 0 && s.figure_state == 3 && !s.figure_drawn) removed = k;
      k++;
    }
  }
  EXPECT_EQ(touch, 1 + 60 + 40 + 30 + 24 + 16 + 20 + swoop());
  EXPECT_EQ(removed, touch + 2);
  // The fade-ins: the flicker frame on three calls in four, then on two; the
  // first frame of each state shows what the frame before it left (the
  // placed frame, the quarter's last flicker).
  int own[3] = {}, flicker[3] = {};
  for (const Snap &s : snaps) {
    if (s.fs3 != 2 || s.fs4 != 1) continue;
    if (s.flier_state == 1 || s.flier_state == 2) {
      own[s.flier_state] += s.flier_shown == FLIER_LEAVE;
      flicker[s.flier_state] += s.flier_shown == FLICKER_FRAME;
    }
  }
  EXPECT_EQ(own[1] + flicker[1], 24);
  EXPECT_GE(flicker[1], 17);
  EXPECT_LE(flicker[1], 18);
  EXPECT_EQ(own[2] + flicker[2], 16);
  EXPECT_GE(flicker[2], 7);
  EXPECT_LE(flicker[2], 9);
}

// The item is drawn from its placing until the first walk clears the look
// flag.
TEST_F(OpeningScene, ItemVanishesWhenTheFirstWalkEnds) {
  auto item = stage_1_runs([](const Snap &s) { return int(s.item_drawn); });
  const int until_walk = 60 + 40 + 30 + (61 + swoop()) + 1 + fall() + 30 + 20;
  const int stage_1 = int(stage_1_runs([](const Snap &) { return 0; }).front().second);
  const Runs want = {{0, 1}, {1, until_walk}, {0, stage_1 - 1 - until_walk}};
  EXPECT_EQ(item, want);
}

// The second stage's end: the player walked in 49 frames at 1.25 pixels a
// frame (61 whole pixels) and stands facing
// right; the figure put where the final scene finds it; the stage's object
// still active and drawn with its fields cleared; the first area's view.
TEST_F(OpeningScene, SecondStageLeavesItsActorsForTheFirstArea) {
  EXPECT_EQ(ram16(PLAYER - 10), 0x0020 + 61);
  EXPECT_EQ(ram8(PLAYER + 14), 1);
  EXPECT_EQ(ram8(ram::state_byte_00ac), 0);
  EXPECT_EQ(ram16(FIGURE - 10), 0x1FF3);
  EXPECT_EQ(ram16(FIGURE - 7), 0x0A4E);
  EXPECT_EQ(ram16(FLIER - 16), 0x0101);
  for (uint16_t a = uint16_t(FLIER - 12); a < FLIER; a++) EXPECT_EQ(ram8(a), 0) << a;
}

}  // namespace

}  // namespace tests::opening_scene_test
