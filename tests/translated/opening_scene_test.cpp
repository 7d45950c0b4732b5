// The opening scene played by the whole program on the fixture's program ROM:
// a coin and a start from the attract mode, then the game's flow through the
// scene's two stages into area 0's play, read from RAM frame by frame. The
// bank-3 text jobs and the routines of regions not translated yet are stood in
// for by routines that keep their contracts; the background probe stands in
// with a flat ground so that the flier's swoop and the player's jump end at
// known frames.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/region6000_support.h"

namespace {

constexpr uint16_t COMMAND_HANDLERS = 0x6188;
constexpr uint16_t PLAYER = ram::player_object + 16,
                   FIGURE = ram::object_15b2 + 16, FLIER = ram::pool_a + 16,
                   ITEM = ram::weapon_slots + 16;
constexpr uint16_t TOUCHDOWN_SIGNAL = PLAYER + 26;
constexpr uint16_t GROUND = 0x30; // whole-pixel y of the stand-in ground
constexpr uint16_t FLICKER_FRAME = 0xA4AB, FLIER_LEAVE = 0x4EB6;

uint16_t text_job(uint16_t) {
  test_cpu_write(4, ram::command_busy, 0);
  return test_cpu_rts();
}

// A signed 24-bit value (16-bit whole part, 8-bit fraction) at address.
int32_t read24(uint16_t at) {
  int32_t v =
      ram8(at) << 16 | ram8(uint16_t(at + 1)) << 8 | ram8(uint16_t(at + 2));
  return v & 0x800000 ? v - 0x1000000 : v;
}
void write24(uint16_t at, int32_t v) {
  for (int k = 0; k < 3; k++)
    test_cpu_write(1, uint16_t(at + k), uint8_t(v >> (16 - 8 * k)));
}
// add_to_object_x (0x92DA) / add_to_object_y (0x91DE): the position plus the
// signed 8.8 word at U.
uint16_t add_word_at_u(uint16_t at) {
  const uint16_t u = uint16_t(m6809.u);
  const int16_t step =
      int16_t(test_cpu_read(1, u) << 8 | test_cpu_read(1, uint16_t(u + 1)));
  write24(at, read24(at) + step);
  return test_cpu_rts();
}
uint16_t add_to_object_x(uint16_t) {
  return add_word_at_u(uint16_t(m6809.x - 10));
}
uint16_t add_to_object_y(uint16_t) {
  return add_word_at_u(uint16_t(m6809.x - 7));
}
// subtract_velocity_from_x (0x94A3) / _y (0x94BD): the position minus the
// velocity's top three bytes.
uint16_t subtract_velocity_from_x(uint16_t) {
  write24(uint16_t(m6809.x - 10),
          read24(uint16_t(m6809.x - 10)) - read24(uint16_t(m6809.x + 6)));
  return test_cpu_rts();
}
uint16_t subtract_velocity_from_y(uint16_t) {
  write24(uint16_t(m6809.x - 7),
          read24(uint16_t(m6809.x - 7)) - read24(uint16_t(m6809.x + 10)));
  return test_cpu_rts();
}
// set_object_velocity (0x9004): X+6..X+13 = the 8 bytes at U.
uint16_t set_object_velocity(uint16_t) {
  for (uint16_t k = 0; k < 8; k++)
    test_cpu_write(1, uint16_t(m6809.x + 6 + k),
                   test_cpu_read(1, uint16_t(m6809.u + k)));
  return test_cpu_rts();
}
// turn_right_and_pick_animation (0x9895): facing right.
uint16_t turn_right(uint16_t) {
  test_cpu_write(4, uint16_t(m6809.x + 14), 1);
  return test_cpu_rts();
}
// probe_background_at_object (0x8B0A): C = 1 at or below the ground, with B =
// how far below it the object's y lies.
uint16_t probe_background(uint16_t) {
  const uint16_t y = ram16(uint16_t(m6809.x - 7));
  m6809.c = y <= GROUND;
  if (m6809.c)
    m6809.b = uint8_t(GROUND - y);
  return test_cpu_rts();
}
// begin_object_sprites (0xF6E4): bank 4, Y at the first entry, 64 free.
uint16_t begin_object_sprites(uint16_t) {
  test_cpu_write(4, ram::bank_select, 4);
  m6809.y = 0x1E3C;
  test_cpu_write(4, ram::sprite_slots_free, 0x40);
  return test_cpu_rts();
}
uint16_t play_reached(uint16_t) { m6809_stop(); }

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
  if (!is_write || ram8(ram::game_mode) != 2)
    return;
  if (address == ram::bg_palette_dirty && value != 0)
    palettes.push_back(value);
  if (address >= ram::sound_queue && address < ram::sound_queue + 0x3F &&
      value != 0xFF)
    sounds.push_back(value);
}
int64_t coin_at = -1, start_at = -1, attract_from = -1;

void on_frame(uint64_t frame) {
  const int64_t f = int64_t(frame);
  uint8_t pressed = 0;
  if (attract_from < 0 && ram8(ram::game_mode) == 1)
    attract_from = f;
  if (attract_from >= 0 && coin_at < 0 && f >= attract_from + 100)
    coin_at = f;
  if (coin_at >= 0 && f < coin_at + 3)
    pressed |= 0x40;
  if (coin_at >= 0 && start_at < 0 && ram16(ram::credits) == 1 &&
      f >= coin_at + 30)
    start_at = f;
  if (start_at >= 0 && f < start_at + 4)
    pressed |= 0x01;
  main_board.system = uint8_t(~pressed);
  if (ram8(ram::game_mode) == 2 && ram8(ram::flow_step_1) == 1)
    snaps.push_back({ram8(ram::flow_step_2), ram8(ram::flow_step_3),
                     ram8(ram::flow_step_4), ram8(ram::area_phase),
                     ram8(PLAYER - 13), ram8(PLAYER - 12), ram8(FLIER - 13),
                     ram8(FLIER - 12), ram8(FIGURE - 13), ram16(FLIER + 3),
                     ram8(ITEM - 15) != 0, ram8(FIGURE - 15) != 0,
                     ram8(TOUCHDOWN_SIGNAL), ram16(PLAYER - 7)});
}

// Consecutive frames with the same value of a key, as {value, frames}.
template <typename Key> std::vector<std::pair<int, int>> runs(Key key) {
  std::vector<std::pair<int, int>> out;
  for (const Snap &s : snaps) {
    const int v = key(s);
    if (out.empty() || out.back().first != v)
      out.push_back({v, 0});
    out.back().second++;
  }
  return out;
}

// The fixture's program ROM as bank3_fixture_rom lays it, with region
// 0x9000's data that the script reads before the checksums are made: the walk
// speed (one pixel a frame right), the friction-and-gravity block (no
// friction, a quarter pixel a frame of gravity) and the jump's start velocity
// (half a pixel a frame down).
bool opening_rom(TestRomImage *rom) {
  auto image = std::make_unique<FixtureImage>();
  std::memset(image.get(), 0, sizeof *image);
  romset_clear(&image->rom);
  std::memset(image->rom.main + 0x4000, 0xFF, sizeof image->rom.main - 0x4000);
  if (!fixture_place_code_image(image.get(),
                                VF_BINARY_DIR "/generated/main_code.txt") ||
      !fixture_place_blocks(image.get()))
    return false;
  const uint8_t walk[2] = {0x01, 0x00}, block[8] = {0, 0, 0, 0, 0, 0, 0x40, 0},
                start[8] = {0, 0, 0, 0, 0, 0, 0x80, 0};
  std::memcpy(image->rom.main + 0x93B6, walk, sizeof walk);
  std::memcpy(image->rom.main + 0x93BA, block, sizeof block);
  std::memcpy(image->rom.main + 0x93C2, start, sizeof start);
  if (!fixture_fill_checksums(image.get()))
    return false;
  std::memcpy(rom->main.data(), image->rom.main, TEST_MAIN_SIZE);
  return true;
}

struct OpeningScene : ::testing::Test {
  void SetUp() override {
    auto rom = std::make_unique<TestRomImage>();
    ASSERT_TRUE(opening_rom(rom.get()));
    snaps.clear();
    palettes.clear();
    sounds.clear();
    coin_at = start_at = attract_from = -1;
    test_board_start(*rom);
    main_board.dsw1 = main_board.dsw2 = 0xFF;
    main_board.system = main_board.p1 = main_board.p2 = 0xFF;
    std::set<uint16_t> handlers;
    for (uint16_t c = 0; c <= 0x10; c++)
      handlers.insert(
          uint16_t(rom->main_at(uint16_t(COMMAND_HANDLERS + 2 * c)) << 8 |
                   rom->main_at(uint16_t(COMMAND_HANDLERS + 2 * c + 1))));
    for (uint16_t h : handlers)
      test_add_routine(3, h, text_job);
    test_add_routine(-1, 0x8C5F, stand_in_allocate_pool_a);
    test_add_routine(-1, 0x8C78, stand_in_allocate_pool_b);
    test_add_routine(-1, 0x8DE7, stand_in_load_area_settings);
    test_add_routine(-1, 0x7F03,
                     stand_in_scroll_state_done); // dispatch_state_7f03
    test_add_routine(-1, 0x92DA, add_to_object_x);
    test_add_routine(-1, 0x91DE, add_to_object_y);
    test_add_routine(-1, 0x94A3, subtract_velocity_from_x);
    test_add_routine(-1, 0x94BD, subtract_velocity_from_y);
    test_add_routine(-1, 0x9004, set_object_velocity);
    test_add_routine(-1, 0x9756, stand_in_rts); // select_facing_animation
    test_add_routine(-1, 0x9895, turn_right);
    test_add_routine(-1, 0x8B0A, probe_background);
    test_add_routine(-1, 0xF6E4, begin_object_sprites);
    test_add_routine(
        -1, 0xF7EC,
        stand_in_rts); // type 0's sprite writer: a record the demo left drawn
    test_add_routine(-1, 0x70F3, play_reached); // run_play_frame
    test_on_frame = on_frame;
    board_bus_observer = watch_requests;
    const int run = m6809_run(6000);
    board_bus_observer = nullptr;
    test_on_frame = nullptr;
    EXPECT_EQ(run, 0);
    for (const TestEvent &e : test_events)
      ASSERT_NE(e.kind, TEST_FAULT) << e.message;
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
      if (s.fs3 == 2 && s.fs4 == 1 && s.phase == 0)
        snaps.push_back(s);
    auto r = runs(key);
    snaps = all;
    return r;
  }
};

using Runs = std::vector<std::pair<int, int>>;

// The flow from the game start to play: the actors cleared, area 0 set up
// (one scroll-in frame with the stand-in), the first stage's set-up and
// frames, area_phase 1 and area 0's table (the objects again, the timer, the
// 300-frame message), the second stage's frames, and play with the first
// area's view.
TEST_F(OpeningScene, FlowStepsRunBothStagesIntoAreaZerosPlay) {
  auto flow = runs([](const Snap &s) {
    return s.fs2 << 24 | s.fs3 << 16 | s.fs4 << 8 | s.phase;
  });
  ASSERT_EQ(flow.size(), 13u) << ::testing::PrintToString(flow);
  const int stage_1 = flow[5].second, stage_2 = flow[10].second;
  const Runs want = {
      {0x00000000, 1},   {0x00010000, 1},       {0x00010100, 1},
      {0x00010200, 1},   {0x00020000, 1},       {0x00020100, stage_1},
      {0x00020200, 1},   {0x00020201, 1},       {0x00030001, 1},
      {0x00040001, 300}, {0x00050001, stage_2}, {0x00050002, 1},
      {0x01000002, 1}};
  EXPECT_EQ(flow, want);
  // The first stage: its set-up frame, then the player's script to its end
  // (the wait for the touchdown lasts the flier's 1 + 24 + 16 + 20 + 56
  // calls). The second: the frame before it, the placing, the figure's 350
  // frames of waiting and 64 of walking from 0xB3 to 0xF3.
  EXPECT_EQ(stage_1, 1 + 60 + 40 + 30 + 117 + 1 + 10 + 30 + 20 + 30 + 46 + 30);
  EXPECT_EQ(stage_2, 1 + 1 + 350 + 64);
  EXPECT_EQ(ram8(ram::flow_step_2), 1);
  EXPECT_EQ(ram8(ram::area), 0);
  EXPECT_EQ(ram8(ram::area_phase), 2);
  EXPECT_EQ(ram16(ram::scroll_x), 0x0100);
  EXPECT_EQ(ram16(ram::area_data_ptr), 0x415F);
  // The first stage's palette, its three palette steps, the second stage's.
  EXPECT_EQ(palettes, (std::vector<uint8_t>{1, 5, 6, 7, 14}));
  // The actors cleared (0x36); the palette steps (0x3C, 0x3D); the jump, the
  // first walk's end and the stage's end (0x3A, 0x10, 0x30); the timer step
  // (0x3F, 0x30); the second stage (0x38).
  EXPECT_EQ(sounds, (std::vector<uint8_t>{0x36, 0x3C, 0x3D, 0x3A, 0x10, 0x30,
                                          0x3F, 0x30, 0x38}));
}

// The player's script in the first stage: the palette steps (60, then the
// pairs' 40 and 30 frames), the wait for the flier's touchdown, the jump's
// start and its ten falling frames onto the ground, the two walks with their
// pauses, and the 30 frames before the stage's end.
TEST_F(OpeningScene, PlayerScriptStepsTakeTheirFrames) {
  const Runs want = {{0x0000, 1},   {0x0100, 60}, {0x0101, 40}, {0x0102, 30},
                     {0x0103, 117}, {0x0200, 1},  {0x0201, 10}, {0x0300, 30},
                     {0x0301, 20},  {0x0302, 30}, {0x0303, 46}, {0x0304, 30}};
  auto player = stage_1_runs(
      [](const Snap &s) { return s.player_state << 8 | s.player_sub; });
  EXPECT_EQ(player, want);
  // Landed on the ground.
  for (const Snap &s : snaps) {
    if (s.player_state == 3 && s.fs3 == 2) {
      EXPECT_EQ(s.player_y, GROUND);
    }
  }
}

// The flier: placed in the frame the palette steps wake it, 24 frames of the
// quarter fade-in, 16 of the half, 20 hovering, 56 swooping two pixels a
// frame down to the ground (the touchdown signal set in the last), 56
// climbing back to 0xA0, one frame with its leaving chain and 24 fading out,
// then idle and hidden.
TEST_F(OpeningScene, FlierFadesSwoopsAndSignalsTheTouchdown) {
  auto flier = stage_1_runs(
      [](const Snap &s) { return s.flier_state << 8 | s.flier_sub; });
  ASSERT_GE(flier.size(), 9u) << ::testing::PrintToString(flier);
  EXPECT_EQ(flier[0].first, 0x0000);
  EXPECT_EQ(flier[0].second,
            1 + 60 + 40 + 30); // until the third palette step's frame
  const Runs want = {{0x0100, 24}, {0x0200, 16}, {0x0300, 20},
                     {0x0400, 56}, {0x0401, 56}, {0x0501, 1}};
  EXPECT_EQ(Runs(flier.begin() + 1, flier.begin() + 7), want);
  EXPECT_EQ(flier[7], std::make_pair(0x0601, 24));
  EXPECT_EQ(flier[8].first, 0x0600);
  // The touchdown signal is set in the swoop's last frame and seen by the
  // figure in the next, which then shows its third pose for one frame.
  int touch = -1, removed = -1, k = 0;
  for (const Snap &s : snaps) {
    if (s.fs3 == 2 && s.fs4 == 1) {
      if (touch < 0 && s.touchdown)
        touch = k;
      if (removed < 0 && s.figure_state == 3 && !s.figure_drawn)
        removed = k;
      k++;
    }
  }
  EXPECT_EQ(touch, 1 + 60 + 40 + 30 + 24 + 16 + 20 + 56);
  EXPECT_EQ(removed, touch + 2);
  // The fade-ins: the flicker frame on three calls in four, then on two; the
  // first frame of each state shows what the frame before it left (the
  // placed frame, the quarter's last flicker).
  int own[3] = {}, flicker[3] = {};
  for (const Snap &s : snaps) {
    if (s.fs3 != 2 || s.fs4 != 1)
      continue;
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
  const int until_walk = 60 + 40 + 30 + 117 + 1 + 10 + 30 + 20;
  const Runs want = {{0, 1}, {1, until_walk}, {0, 415 - 1 - until_walk}};
  EXPECT_EQ(item, want);
}

// The second stage's end: the player walked in 49 pixels and stands facing
// right; the figure put where the final scene finds it; the stage's object
// still active and drawn with its fields cleared; the first area's view.
TEST_F(OpeningScene, SecondStageLeavesItsActorsForTheFirstArea) {
  EXPECT_EQ(ram16(PLAYER - 10), 0x0020 + 49);
  EXPECT_EQ(ram8(PLAYER + 14), 1);
  EXPECT_EQ(ram8(ram::state_byte_00ac), 0);
  EXPECT_EQ(ram16(FIGURE - 10), 0x1FF3);
  EXPECT_EQ(ram16(FIGURE - 7), 0x0A4E);
  EXPECT_EQ(ram16(FLIER - 16), 0x0101);
  for (uint16_t a = uint16_t(FLIER - 12); a < FLIER; a++)
    EXPECT_EQ(ram8(a), 0) << a;
}

} // namespace
