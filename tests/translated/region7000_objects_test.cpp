// The object helpers every region enters (the animation step, the on-screen
// test, the sprite placement) and the area clear's walk-off, drop object and
// area-end texts, run as translated on the fixture's program ROM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/translated/region7000_core_support.h"

namespace tests::region7000_objects_test {

namespace {

constexpr uint16_t STEP_ANIMATION = 0x8ED7;
constexpr uint16_t UPDATE_ON_SCREEN_FLAG = 0x8CA4;
constexpr uint16_t DRAW_OBJECT_SPRITES = 0xF799;
constexpr uint16_t DRAW_OPENING_OBJECTS = 0x792A;
constexpr uint16_t PLAYER = 0x0510, DROP = 0x0540, TEXT_BLOCK = 0x15A2;
constexpr uint16_t TEXT_BLOCK_STEP = 0x15B4, TEXT_BLOCK_DELAY = 0x15B5;

using ObjectDrawing = Region7000CoreFixture;

// A chain of our own (type 0, 3-byte entries): hold 0, hold 0x7F, then a link
// back to the first entry with hold 2.
constexpr uint16_t CHAIN = 0xFF20;

// The hold count h shows an entry for h + 1 calls; the count path leaves B =
// the timer before it and Z from the decrement; a step leaves A = L, B = the
// new timer, Y = the next entry; a link is followed at once.
TEST_F(ObjectDrawing, StepAnimationHoldsEachEntryAndFollowsLinks) {
  rom->put(CHAIN, {0x10, 0x00, 0x00, 0x11, 0x00, 0x7F, 0x12, 0x00, 0x82, uint8_t(CHAIN >> 8), uint8_t(CHAIN)});
  start();
  set_field8(DROP, -1, 0);
  set_field16(DROP, 0, CHAIN);
  set_field8(DROP, 2, 0);
  std::vector<uint16_t> shown;
  for (int k = 0; k < 1 + 128 + 3 + 1; k++) {
    const uint8_t timer = field8(DROP, 2);
    m6809.c = 1;
    m6809.x = DROP;
    call(STEP_ANIMATION);
    EXPECT_EQ(m6809.c, 1u);  // never touched
    if (timer != 0) {
      EXPECT_EQ(m6809.b, timer);
      EXPECT_EQ(m6809.z, timer == 1 ? 1u : 0u);
    } else {
      EXPECT_EQ(m6809.a, 3u);
      EXPECT_EQ(m6809.b, field8(DROP, 2));
      EXPECT_EQ(m6809.y, field16(DROP, 0));
    }
    shown.push_back(field16(DROP, 3));
  }
  std::vector<uint16_t> want(1, CHAIN);
  want.insert(want.end(), 128, CHAIN + 3);
  want.insert(want.end(), 3, CHAIN + 6);
  want.push_back(CHAIN);
  EXPECT_EQ(shown, want);
  EXPECT_EQ(field16(DROP, 0), CHAIN + 3);
}

// A type of 16 or more indexes the length table below 0x8EC3 (signed).
TEST_F(ObjectDrawing, StepAnimationIndexesTheLengthTableSigned) {
  rom->put(0x8EC3 - 0x70, {0x05});  // type 0x90: -0x70
  rom->put(CHAIN, {0x10, 0x00, 0x00, 0x00, 0x01});
  start();
  set_field8(DROP, -1, 0x90);
  set_field16(DROP, 0, CHAIN);
  set_field8(DROP, 2, 0);
  m6809.x = DROP;
  call(STEP_ANIMATION);
  EXPECT_EQ(field16(DROP, 0), CHAIN + 5);
  EXPECT_EQ(field8(DROP, 2), 1);
}

// The box test is inclusive at both ends; left of the view wraps and fails; a
// stale flag is cleared first. Type 3's box: {16, 288, 19, 259}.
TEST_F(ObjectDrawing, OnScreenFlagTestsTheTypesBoxInclusively) {
  start();
  struct Case {
    int16_t dx, dy;  // object - view
    uint8_t flag;
  };
  const Case cases[] = {{-16, -19, 1}, {272, 240, 1}, {273, 0, 0}, {0, 241, 0}, {-17, 0, 0}, {0, -20, 0}};
  for (const Case& c : cases) {
    set_ram16(ram::scroll_world_x, 0x1000);
    set_ram16(ram::scroll_world_y, 0x0800);
    set_field8(DROP, -1, 3);
    set_field16(DROP, -10, uint16_t(0x1000 + c.dx));
    set_field16(DROP, -7, uint16_t(0x0800 + c.dy));
    set_field8(DROP, -15, 0x55);
    m6809.u = 0x4321;
    m6809.x = DROP;
    call(UPDATE_ON_SCREEN_FLAG);
    EXPECT_EQ(field8(DROP, -15), c.flag) << c.dx << "," << c.dy;
    EXPECT_EQ(m6809.y, 0x8CCAu + 3 * 8);
    EXPECT_EQ(m6809.x, DROP);
    EXPECT_EQ(m6809.u, 0x4321u);
  }
}

// Each display type: its offsets from 0xF7C0, 9 bits of x (bit 8 in 0x00E4),
// 8 bits of y, then its writer from 0xF7D6; Y is the writers' to move. The
// writer table points at writers of the test's own, where nothing is translated.
uint16_t writer_seen;
uint16_t writer(uint16_t pc) {
  writer_seen = pc;
  watched_calls.push_back({std::to_string(m6809.x), main_board.rom_bank});
  return test_cpu_rts();
}
TEST_F(ObjectDrawing, SpritePlacementHandsEachTypeToItsWriter) {
  for (uint16_t t = 0; t < 11; t++) rom->put_word(uint16_t(0xF7D6 + 2 * t), uint16_t(0xFF40 + 2 * t));
  start();
  for (uint16_t t = 0; t < 11; t++) test_add_routine(-1, uint16_t(0xFF40 + 2 * t), writer);
  for (uint16_t t = 0; t < 11; t++) {
    set_ram16(ram::scroll_world_x, 0x1230);
    set_ram16(ram::scroll_world_y, 0x0740);
    set_field8(DROP, -15, 1);
    set_field8(DROP, -1, uint8_t(t));
    set_field16(DROP, -10, uint16_t(0x1234 + t));
    set_field16(DROP, -7, 0x0920);
    m6809.y = 0x1E3C;
    m6809.x = DROP;
    writer_seen = 0;
    call(DRAW_OBJECT_SPRITES);
    const int8_t x_offset = int8_t(rom8(uint16_t(0xF7C0 + 2 * t)));
    const uint16_t sx = uint16_t(x_offset + 4 + t) & 0x1FF;
    EXPECT_EQ(writer_seen, 0xFF40 + 2 * t);
    EXPECT_EQ(ram8(ram::scratch_e4), sx >> 8) << t;
    EXPECT_EQ(ram8(ram::scratch_e5), sx & 0xFF) << t;
    EXPECT_EQ(ram8(ram::scratch_e7), uint8_t(rom8(uint16_t(0xF7C1 + 2 * t)) + 0x20 - 0x40)) << t;
    EXPECT_EQ(m6809.y, 0x1E3Cu);
  }
  // Type 0, 4 pixels right of the view with an offset of -8: 0x1FC, not negative.
  set_field8(DROP, -1, 0);
  set_field16(DROP, -10, 0x1234);
  call(DRAW_OBJECT_SPRITES);
  EXPECT_EQ(ram16(ram::scratch_e4), 0x01FC);
  // Off screen: no writer, the work bytes as they were.
  set_field8(DROP, -15, 0);
  set_ram16(ram::scratch_e4, 0xAAAA);
  set_ram8(ram::scratch_e7, 0xBB);
  writer_seen = 0;
  call(DRAW_OBJECT_SPRITES);
  EXPECT_EQ(writer_seen, 0);
  EXPECT_EQ(ram16(ram::scratch_e4), 0xAAAA);
  EXPECT_EQ(ram8(ram::scratch_e7), 0xBB);
}

// The opening scene's pass: a new pass, then the player, object_15b2 and the
// first pool_a record, each when on screen.
TEST_F(ObjectDrawing, OpeningObjectsAreDrawnInTheirOrder) {
  rom->put_word(0xF7D6, 0xFF40);
  start();
  watch_routine(0xF6E4, "F6E4");
  test_add_routine(-1, 0xFF40, writer);
  for (uint16_t x : {PLAYER, uint16_t(0x15C2), uint16_t(0x0890)}) {
    set_field8(x, -15, x != 0x15C2);
    set_field8(x, -1, 0);
  }
  call(DRAW_OPENING_OBJECTS);
  EXPECT_EQ(watched_names(), (std::vector<std::string>{"F6E4", std::to_string(PLAYER), std::to_string(0x0890)}));
}

class AreaClear : public Region7000CoreFixture {
 protected:
  void SetUp() override {
    Region7000CoreFixture::SetUp();
    rom->put_word(0x93B6, 0x0180);  // a walking step of 1.5 pixels
    start();
    clear_command_ring();
    reset_sound_queue();
  }
  // The standing frame facing right of an animation set, from the player's
  // pairs by set.
  uint16_t standing_frame(int set) { return rom16(rom16(uint16_t(0x989F + 2 * set))); }
  // Calls a third-level step with X = the player, `n` times.
  void player_step(uint16_t entry, int n) {
    for (int k = 0; k < n; k++) {
      m6809.x = PLAYER;
      call(entry);
    }
  }
};

// The four steps after the exit point, frame by frame, and the area advance.
TEST_F(AreaClear, WalkOffPauseAndWalkOutAdvanceTheArea) {
  struct Case {
    uint8_t area, rank, next_area, next_rank;
  };
  for (const Case& c : {Case{0, 10, 1, 14}, Case{5, 58, 6, 62}, Case{6, 59, 0, 63}}) {
    set_ram8(ram::area, c.area);
    set_ram8(ram::rank, c.rank);
    set_ram8(ram::checkpoint_reached, 1);
    set_ram8(ram::state_byte_00ac, 1);
    set_ram8(ram::flow_step_2, 2);
    set_ram8(ram::flow_step_3, 3);
    set_ram8(ram::flow_step_4, 5);
    set_field8(PLAYER, -1, 0);
    set_field16(PLAYER, -10, 0x0400);
    set_field8(PLAYER, -8, 0);
    set_ram8(TEXT_BLOCK_STEP, 0);

    player_step(0x7341, 1);
    EXPECT_EQ(field8(PLAYER, -2), 1);
    EXPECT_EQ(field8(PLAYER, 14), 1);
    EXPECT_EQ(field16(PLAYER, 3), standing_frame(1));  // the set state_byte_00ac still selects
    EXPECT_EQ(ram8(ram::flow_step_3), 4);

    player_step(0x7350, 49);
    EXPECT_EQ(ram8(ram::flow_step_3), 4);
    EXPECT_EQ(field16(PLAYER, -10), 0x0400 + 49 * 3 / 2);
    EXPECT_TRUE(queued_sounds().empty());
    const uint8_t timer = field8(PLAYER, 2);
    player_step(0x7350, 1);
    EXPECT_EQ(queued_sounds(), (std::vector<uint8_t>{0x3F, 0x3B}));
    EXPECT_EQ(ram8(TEXT_BLOCK_STEP), 1);
    EXPECT_EQ(field16(PLAYER, 0), 0x7374);
    EXPECT_EQ(field16(PLAYER, 3), 0x7374);
    EXPECT_EQ(field8(PLAYER, 2), timer);
    EXPECT_EQ(field8(PLAYER, 16), 60);
    EXPECT_EQ(ram8(ram::flow_step_3), 5);

    player_step(0x7379, 59);
    EXPECT_EQ(ram8(ram::flow_step_3), 5);
    EXPECT_EQ(field16(PLAYER, 3), 0x7374);
    player_step(0x7379, 1);
    EXPECT_EQ(ram8(ram::state_byte_00ac), 0);
    EXPECT_EQ(field16(PLAYER, 3), standing_frame(0));  // the first set's animation
    EXPECT_EQ(field8(PLAYER, 16), 70);
    EXPECT_EQ(ram8(ram::flow_step_3), 6);

    player_step(0x738B, 69);
    EXPECT_EQ(ram8(ram::area), c.area);
    EXPECT_EQ(ram8(ram::flow_step_2), 2);
    player_step(0x738B, 1);
    EXPECT_EQ(field16(PLAYER, -10), 0x0400 + (49 + 69) * 3 / 2);
    EXPECT_EQ(ram8(ram::area), c.next_area);
    EXPECT_EQ(ram8(ram::rank), c.next_rank);
    EXPECT_EQ(ram8(ram::checkpoint_reached), 0);
    EXPECT_EQ(ram8(ram::flow_step_2), 0);
    EXPECT_EQ(ram8(ram::flow_step_3), 0);
    EXPECT_EQ(ram8(ram::flow_step_4), 0);
    reset_sound_queue();
  }
}

// The drop object: waits for its start request, appears at the exit x with
// its sound, holds for 30 calls, falls until the probe finds ground, lands on
// it with the exit height 8 above, and is switched off by the end request.
TEST_F(AreaClear, TheDropObjectAppearsFallsAndLands) {
  set_ram8(ram::area, 2);
  set_ram16(uint16_t(ram::area_bounds + 2), 0x0300);
  set_ram16(ram::scroll_world_x, 0x0280);
  set_ram16(ram::scroll_world_y, 0x0260);  // the drop starts 0x60 above the view, in the area's row
  set_ram8(ram::flow_step_4, 0);
  call(0x73AD);  // activate_drop_object
  EXPECT_EQ(ram8(ram::flow_step_4), 1);
  EXPECT_EQ(field16(DROP, -16), 0x0100);
  EXPECT_EQ(field16(DROP, -13), 0x0000);
  for (int k = 0; k < 3; k++) call(0x73AD);  // no start request: it waits
  EXPECT_EQ(field8(DROP, -13), 0);
  EXPECT_EQ(field8(DROP, -15), 0);

  set_field8(DROP, 19, 1);
  call(0x73AD);
  EXPECT_EQ(queued_sounds(), std::vector<uint8_t>{0x3E});
  EXPECT_EQ(field16(DROP, -10), 0x0325);
  EXPECT_EQ(field16(DROP, -7), rom16(0x7416 + 4));
  EXPECT_EQ(field8(DROP, -1), 0);
  EXPECT_EQ(field8(DROP, -15), 1);
  EXPECT_EQ(field8(DROP, -13), 1);
  EXPECT_EQ(field16(DROP, 3), 0x7422);

  for (int k = 0; k < 29; k++) call(0x73AD);
  EXPECT_EQ(field8(DROP, -13), 1);
  call(0x73AD);
  EXPECT_EQ(field8(DROP, -13), 2);
  EXPECT_EQ(field16(DROP, 0), 0x7430);
  EXPECT_EQ(field16(DROP, 3), 0x7430);
  EXPECT_EQ(field8(DROP, 2), 0);

  // Ground 5 pixels below the drop, met by its probes at y - 2, y - 4 and
  // y - 6 in one cell.
  const uint16_t y = field16(DROP, -7);
  const uint8_t row = probe_row(*rom, field8(DROP, -1), uint16_t(y - 5));
  ASSERT_GE(row, 1);
  ASSERT_LE(row, 12);
  set_uniform_ground(*rom, row);
  // In the air two animation steps a frame: the entry shown (hold 1) and its
  // count; on the landing frame one step, its count left for the next frame.
  call(0x73AD);
  EXPECT_EQ(field16(DROP, -7), y - 2);
  EXPECT_EQ(field16(DROP, 3), 0x7430);
  EXPECT_EQ(field8(DROP, 2), 0);
  call(0x73AD);
  EXPECT_EQ(field16(DROP, 3), 0x7433);
  EXPECT_EQ(field8(DROP, 2), 0);
  call(0x73AD);
  EXPECT_EQ(field16(DROP, 3), 0x7436);
  EXPECT_EQ(field8(DROP, 2), 1);
  EXPECT_EQ(field16(DROP, -7), y - 5);
  EXPECT_EQ(field16(DROP, 16), y + 3);
  EXPECT_EQ(field8(DROP, -13), 3);
  call(0x73AD);  // landed: nothing moves
  EXPECT_EQ(field16(DROP, -7), y - 5);
  EXPECT_EQ(ram8(ram::flow_step_4), 1);

  set_field8(DROP, 21, 9);
  call(0x73AD);
  EXPECT_EQ(field16(DROP, -16), 0x0000);
  EXPECT_EQ(ram8(ram::flow_step_4), 2);
}

// The area-end texts: the block's two halves 50 frames apart (area 0 with its
// own colours), then 40 frames, the two lines and the area's command.
TEST_F(AreaClear, TheAreaEndTextsFollowTheStop) {
  struct Case {
    uint8_t area;
    uint16_t line;
    uint8_t colours[2];
  };
  for (const Case& c : {Case{0, 0x2292, {0x05, 0x06}}, Case{3, 0x2292, {0x02, 0x03}}, Case{4, 0x21B2, {0x02, 0x03}}}) {
    set_ram8(ram::area, c.area);
    set_ram8(ram::flow_step_4, 2);
    set_ram16(0x1595, 0x0203);
    set_ram16(TEXT_BLOCK_STEP, 0x0505);
    call(0x73AD);  // set_up_text_block
    const uint16_t block = uint16_t(rom16(uint16_t(0x7492 + 2 * c.area)) - 4);
    EXPECT_EQ(ram16(TEXT_BLOCK), block + 4);
    EXPECT_EQ(ram16(0x1595), 0);
    EXPECT_EQ(ram16(TEXT_BLOCK_STEP), 0);
    EXPECT_EQ(ram8(ram::flow_step_4), 3);
    const uint8_t before = board_read(block);
    for (int k = 0; k < 3; k++) call(0x73AD);  // the walk-off has not stopped yet
    EXPECT_EQ(board_read(block), before);

    set_ram8(TEXT_BLOCK_STEP, 1);
    set_ram8(uint16_t(ram::flow_timer_4 + 1), 0x77);
    auto expect_half = [&](uint8_t first_code, uint8_t colour) {
      for (int row = 0; row < 3; row++)
        for (int col = 0; col < 4; col++) {
          const uint16_t cell = uint16_t(block + 32 * row + col);
          EXPECT_EQ(board_read(cell), first_code + 4 * row + col);
          EXPECT_EQ(board_read(uint16_t(cell + 0x400)), colour);
        }
    };
    call(0x73AD);
    expect_half(0x80, c.colours[0]);
    EXPECT_EQ(ram8(TEXT_BLOCK_DELAY), 50);
    for (int k = 0; k < 49; k++) call(0x73AD);
    expect_half(0x80, c.colours[0]);
    call(0x73AD);
    expect_half(0x90, c.colours[1]);
    EXPECT_EQ(ram8(ram::flow_step_4), 4);
    EXPECT_EQ(ram8(TEXT_BLOCK_STEP), 0);
    EXPECT_EQ(ram8(ram::flow_timer_4), 40);
    EXPECT_EQ(ram8(uint16_t(ram::flow_timer_4 + 1)), 0x77);  // one 8-bit count

    for (int k = 0; k < 39; k++) call(0x73AD);
    EXPECT_TRUE(take_posted_commands().empty());
    call(0x73AD);
    const std::string want[2] = {"AREA" + std::to_string(c.area + 1), "CLEAR"};
    for (int line = 0; line < 2; line++)
      for (int k = 0; k < 5; k++) {
        const uint16_t cell = uint16_t(c.line + 64 * line + k);
        EXPECT_EQ(board_read(cell), uint8_t(want[line][size_t(k)])) << c.area;
        EXPECT_EQ(board_read(uint16_t(cell + 0x400)), 0);
      }
    EXPECT_EQ(take_posted_commands(), std::vector<uint16_t>{uint16_t(0x0C00 | c.area)});
    EXPECT_EQ(ram8(ram::flow_step_4), 5);
    call(0x73AD);  // the sixth step waits for the area advance
    EXPECT_EQ(ram8(ram::flow_step_4), 5);
  }
}

}  // namespace

}  // namespace tests::region7000_objects_test
