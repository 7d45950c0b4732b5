// The player's whole frame as the play frame runs it, every routine the
// translation (the input reader, the player's state machine and all its
// helpers, the weapon slots), fed by the fixture's first demo input stream,
// on flat ground written into the background layer: no walls, no ladders,
// the view following the player.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/translated/player_support.h"

namespace tests::player_frames_test {

namespace {

constexpr uint16_t READ_PLAYER_INPUT = 0x691C;
constexpr uint16_t COPY_PLAYER_POSITION = 0x8F0E;
constexpr uint16_t UPDATE_WEAPON_SLOTS = 0x9ACE;
constexpr uint16_t DEMO_STREAM = 0x4D00;  // bank 2
constexpr uint16_t GROUND = 0x007F;

class PlayerFrames : public Region6000Fixture {
 protected:
  void SetUp() override {
    Region6000Fixture::SetUp();
    if (HasFatalFailure()) return;
    test_board_start(*rom);
    clear_background();
    lay_ground(GROUND);
    // The area start's player: active, state 0, the first frame 0x9596.
    set_x8(PLAYER, -16, 1);
    set_x16(PLAYER, -10, 0x0200);
    set_x16(PLAYER, -7, GROUND);
    set_x16(PLAYER, 0, 0x9596);
    set_ram8(ram::game_running, 0);
    set_ram8(ram::demo_sounds_on, 0);
    set_ram16(ram::demo_input_ptr, DEMO_STREAM);
    set_ram8(ram::demo_input_timer, 1);
  }
  void run(uint16_t entry) { ASSERT_TRUE(test_run_to_sentinel(entry).sentinel) << std::hex << entry; }
  // read_player_input, then the object-update sequence's first two calls with
  // bank 4 selected as it selects it.
  void frame() {
    set_ram16(ram::scroll_world_x, uint16_t(x16(PLAYER, -10) - 0x80));
    run(READ_PLAYER_INPUT);
    board_write(ram::bank_select, 4);
    run(COPY_PLAYER_POSITION);
    run(UPDATE_WEAPON_SLOTS);
  }
};

// Over the stream's first 400 frames the player walks right, looks up,
// crouches, jumps and lands, and throws weapons that fly and are released.
TEST_F(PlayerFrames, DemoStreamWalksClimbsCrouchesJumpsAndThrows) {
  bool looked_up = false, crouched = false, jumped = false, threw = false, released = false;
  uint16_t highest = GROUND;
  for (int f = 0; f < 400; f++) {
    frame();
    if (HasFatalFailure()) return;
    looked_up |= x8(PLAYER, 21) == 3;
    crouched |= x8(PLAYER, 15) != 0;
    jumped |= x8(PLAYER, -13) == 2;
    if (x16(PLAYER, -7) > highest) highest = x16(PLAYER, -7);
    for (int n = 0; n < 4; n++) {
      const uint16_t slot = uint16_t(SLOT0 + 64 * n);
      threw |= x8(slot, -16) != 0 && x8(slot, -13) == 1;
      released |= threw && x8(slot, -16) == 0 && x8(slot, -15) == 0 && x8(slot, 5) == ram8(ram::weapon);
    }
    EXPECT_LE(x8(PLAYER, -13), 2) << f;  // no hit or special state without a collision pass
    EXPECT_GE(x16(PLAYER, -7), GROUND) << f;
  }
  EXPECT_EQ(ram16(ram::player_x), x16(PLAYER, -10));
  EXPECT_GT(x16(PLAYER, -10), 0x0200 + 50);
  EXPECT_TRUE(looked_up);
  EXPECT_TRUE(crouched);
  EXPECT_TRUE(jumped);
  EXPECT_GT(highest, GROUND + 16);
  EXPECT_TRUE(threw);
  EXPECT_TRUE(released);
}

}  // namespace

}  // namespace tests::player_frames_test
