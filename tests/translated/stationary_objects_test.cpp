// The objects of 0xDD01-0xE000: the weapon block of kind-13 objects, the
// object that changes its type with its animation, the stationary shooter that
// faces the player and the object with two rank-timed countdowns, run as
// translated on the fixture ROM set's tables. A test that takes an object off
// screen moves the view away from it, so that the refresh agrees.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/translated/d000_chain_support.h"

namespace tests::stationary_objects_test {

namespace {

using namespace d000;

constexpr uint16_t BLOCK_WEAPONS = 0xDD01;
constexpr uint16_t SHAPE_SHIFTER = 0xDD60;  // kind handlers
constexpr uint16_t FACING_SHOOTER = 0xDDF8;
constexpr uint16_t TWIN_TIMER = 0xDF0F;
constexpr uint16_t WEAPON = 0x0540;  // the first weapon slot's X

class StationaryObjects : public D000Fixture {
 protected:
  void SetUp() override {
    D000Fixture::SetUp();
    if (HasFatalFailure()) return;
    set_ram8(ram::effective_rank, 0);
    set_ram8(ram::scratch_e0, 1);
  }
  // An object as a spawner leaves it: active, on screen, state 0.
  uint16_t place(uint8_t kind, uint16_t x, uint16_t y) {
    const uint16_t r = take_record();
    s8(r, -16, 1);
    s8(r, 5, kind);
    s16(r, -10, x);
    s16(r, -7, y);
    in_view(r, true);
    return r;
  }
  // The view on the object (256 pixels right of its left edge, 128 above its
  // bottom) or away from it (256 pixels left of it), and the on-screen flag
  // that the refresh gives there.
  void in_view(uint16_t r, bool on) {
    set_ram16(ram::scroll_world_x, uint16_t(f16(r, -10) + (on ? -0x0100 : 0x0100)));
    set_ram16(ram::scroll_world_y, uint16_t(f16(r, -7) - 0x0080));
    s8(r, -15, on ? 1 : 0);
  }
  // One frame of the object's kind handler, the frame counter raised first.
  void frame(uint16_t handler, uint16_t r) {
    set_ram8(ram::frame_counter + 1, uint8_t(ram8(ram::frame_counter + 1) + 1));
    call(handler, r);
  }
  // Reads a list byte as the objects do: bit 7 links on.
  uint8_t list_byte(uint16_t* at) {
    const uint8_t b = uint8_t(rom8(*at, 4));
    *at = uint16_t(*at + 1);
    if (b & 0x80) *at = b4(*at);
    return b & 0x7F;
  }
};

// --- The weapon block

TEST_F(StationaryObjects, Kind13StopsWeaponsAboveAndBelowItsMiddle) {
  const struct {
    int dx, dy;  // object - weapon
    bool blocked;
  } cases[] = {{0, 9, true},   {0, 8, false},    {0, -9, false},  {0, -10, true}, {32, 32, true},
               {-32, -32, true}, {33, 20, false}, {-33, 20, false}, {0, 33, false}, {0, -33, false}};
  const uint16_t r = place(13, 0x0200, 0x0100);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy);
    for (uint16_t w = WEAPON; w <= 0x0600; w += 64) s8(w, -16, 0);
    s8(WEAPON, -16, 1);
    s8(WEAPON, -15, 1);
    s16(WEAPON, -13, 0x0105);
    s8(WEAPON, -11, 6);
    s16(WEAPON, -10, uint16_t(0x0200 - c.dx));
    s16(WEAPON, -7, uint16_t(0x0100 - c.dy));
    call(BLOCK_WEAPONS, r);
    EXPECT_EQ(f8(WEAPON, -16), c.blocked ? 2 : 1);
    EXPECT_EQ(f16(WEAPON, -13), c.blocked ? 0x0201 : 0x0105);
    EXPECT_EQ(f8(WEAPON, -11), c.blocked ? 0 : 6);
    EXPECT_EQ(sounds_queued_this_run(), std::vector<uint8_t>{});
  }
}

// Only kind 13 is served; a hit flag of exactly 1 is answered with sound 0x1A
// and cleared; one weapon a call, in slot order; an object off screen or a
// spent weapon blocks nothing.
TEST_F(StationaryObjects, Kind13AnswersHitsAndBlocksOneWeaponACall) {
  const uint16_t r = place(13, 0x0200, 0x0100);
  auto arm = [](uint16_t w, uint8_t active) {
    s8(w, -16, active);
    s8(w, -15, 1);
    s16(w, -13, 0x0100);
    s16(w, -10, 0x0200);
    s16(w, -7, 0x00F0);
  };
  for (uint16_t w = WEAPON; w <= 0x0600; w += 64) arm(w, 0);
  arm(0x0580, 1);
  arm(0x05C0, 1);
  s8(r, -14, 1);
  call(BLOCK_WEAPONS, r);
  EXPECT_EQ(sounds_queued_this_run(), (std::vector<uint8_t>{0x1A, 0xFF}));
  EXPECT_EQ(f8(r, -14), 0);
  EXPECT_EQ(f8(0x0580, -16), 2);
  EXPECT_EQ(f8(0x05C0, -16), 1);
  call(BLOCK_WEAPONS, r);  // the spent weapon (2 with on-screen 1) is skipped
  EXPECT_EQ(sounds_queued_this_run(), std::vector<uint8_t>{});
  EXPECT_EQ(f8(0x0580, -16), 2);
  EXPECT_EQ(f8(0x05C0, -16), 2);
  arm(0x0600, 1);
  s8(r, -14, 2);
  call(BLOCK_WEAPONS, r);
  EXPECT_EQ(sounds_queued_this_run(), std::vector<uint8_t>{});
  EXPECT_EQ(f8(r, -14), 2);
  EXPECT_EQ(f8(0x0600, -16), 2);
  // Off screen: the sound still, no block.
  arm(0x0540, 1);
  s8(r, -15, 0);
  s8(r, -14, 1);
  call(BLOCK_WEAPONS, r);
  EXPECT_EQ(sounds_queued_this_run(), (std::vector<uint8_t>{0x1A, 0xFF}));
  EXPECT_EQ(f8(0x0540, -16), 1);
  // Another kind: nothing at all.
  s8(r, -15, 1);
  s8(r, 5, 12);
  s8(r, -14, 1);
  call(BLOCK_WEAPONS, r);
  EXPECT_EQ(sounds_queued_this_run(), std::vector<uint8_t>{});
  EXPECT_EQ(f8(r, -14), 1);
  EXPECT_EQ(f8(0x0540, -16), 1);
}

// --- The object that changes its type

// The set-up takes the first type by a plain store and the period by rank; on
// screen every frame step takes the next type before the frame advances; the
// period counts once in 32 frames and at its end the second animation starts
// with its own types; off screen nothing runs.
TEST_F(StationaryObjects, TypeChangesWithTheAnimation) {
  for (uint8_t rank : {uint8_t(0x00), uint8_t(0x30)}) {
    SCOPED_TRACE(int(rank));
    set_ram8(ram::effective_rank, rank);
    const uint16_t r = place(16, 0x0100, 0x0080);
    s8(r, -1, 9);
    set_ram8(ram::frame_counter + 1, 0);
    frame(SHAPE_SHIFTER, r);
    EXPECT_EQ(f8(r, -1), rom8(0x56B1, 4));
    EXPECT_EQ(f16(r, -7), 0x0080);  // a plain store: no y correction
    EXPECT_EQ(f16(r, 8), 0x56B1);
    EXPECT_EQ(f16(r, 0), 0x55EC);
    EXPECT_EQ(f16(r, 3), 0x55EC);
    EXPECT_EQ(f8(r, 2), 2);
    const uint16_t list = b4(uint16_t(0x567E + ((rank & 0x30) >> 3)));
    EXPECT_EQ(f8(r, 12), rom8(list, 4));
    EXPECT_EQ(f16(r, 10), list + 1);
    EXPECT_EQ(f8(r, -13), 1);
    EXPECT_EQ(f8(r, -12) | f8(r, -11), 0);
    // Off screen: nothing, also across the 32-frame mark.
    in_view(r, false);
    set_ram8(ram::frame_counter + 1, 0x1E);
    frame(SHAPE_SHIFTER, r);
    EXPECT_EQ(f8(r, 2), 2);
    EXPECT_EQ(f8(r, 12), rom8(list, 4));
    in_view(r, true);
    // Frame steps: the types follow the first list with its link (a long
    // period keeps the second animation away).
    s8(r, 12, 200);
    uint16_t types = 0x56B1;
    for (int k = 0; k < 8; k++) {
      while (f8(r, 2) != 0) frame(SHAPE_SHIFTER, r);
      const uint8_t expected = list_byte(&types);
      frame(SHAPE_SHIFTER, r);
      EXPECT_EQ(f8(r, -1), expected) << k;
      EXPECT_EQ(f16(r, 8), types) << k;
    }
    // The period's end: the next period from the list, the second animation
    // and its first type.
    s8(r, 12, 1);
    s8(r, 2, 5);
    uint16_t periods = f16(r, 10);
    const uint8_t next_period = list_byte(&periods);
    const uint8_t old_type = f8(r, -1);
    const uint16_t y = f16(r, -7);
    set_ram8(ram::frame_counter + 1, 0x3E);
    frame(SHAPE_SHIFTER, r);
    EXPECT_EQ(f8(r, 12), next_period);
    EXPECT_EQ(f16(r, 10), periods);
    EXPECT_EQ(f16(r, 3), 0x55F6);
    EXPECT_EQ(f8(r, 2), 1);  // 2, then one count of the step
    EXPECT_EQ(f16(r, 8), 0x56B5);
    EXPECT_EQ(f8(r, -1), rom8(0x56B5, 4));
    EXPECT_EQ(f16(r, -7), uint16_t(y + 2 * (rom8(0x56B5, 4) - old_type)));  // the fixture's type change
    while (f8(r, 2) != 0) frame(SHAPE_SHIFTER, r);
    frame(SHAPE_SHIFTER, r);  // the first type of the list again, then the next frame
    EXPECT_EQ(f8(r, -1), rom8(0x56B5, 4));
    EXPECT_EQ(f16(r, 8), 0x56B6);
  }
}

TEST_F(StationaryObjects, TypeChangerRefreshesItsFlagAndIsFreed) {
  const uint16_t r = place(16, 0x0100, 0x0080);
  set_ram8(ram::frame_counter + 1, 0x0D);
  set_ram8(ram::scratch_e0, 2);
  s8(r, -15, 0);
  frame(SHAPE_SHIFTER, r);  // 0x0E + 2: refresh
  EXPECT_EQ(f8(r, -15), 1);
  s8(r, -15, 0);
  frame(SHAPE_SHIFTER, r);
  EXPECT_EQ(f8(r, -15), 0);
  auto rank_params = [] {
    std::vector<uint8_t> v;
    for (uint16_t a = ram::area_rank_params; a < ram::area_rank_params + 16; a++) v.push_back(ram8(a));
    return v;
  };
  const std::vector<uint8_t> params = rank_params();
  const uint8_t free_before = ram8(ram::pool_a_free);
  s8(r, -13, 3);
  frame(SHAPE_SHIFTER, r);
  EXPECT_EQ(f8(r, -16) | f8(r, -15) | f8(r, -13) | f8(r, -12) | f8(r, -11), 0);
  EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
  EXPECT_EQ(rank_params(), params);  // no per-kind count raised
}

// --- The stationary shooter

// Facing by a signed compare (the player's own x counts as to the left); the
// interval by rank; on screen the interval counts down, the firing animation
// starts, and 23 frames later a kind-6 shot leaves at (x - 1, y + 5).
TEST_F(StationaryObjects, FacingShooterFacesThePlayerAndFiresAfterItsInterval) {
  const struct {
    uint16_t x, player_x;
    uint8_t facing;
  } cases[] = {{0x0100, 0x0101, 0}, {0x0100, 0x0100, 1}, {0x8000, 0x7FFF, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    set_ram16(ram::player_x, c.player_x);
    const uint16_t r = place(9, c.x, 0x0080);
    for (uint16_t p = 0x13D0; p < 0x13D0 + 6 * 32; p += 32) set_ram8(uint16_t(p - 8), 0xA5);
    frame(FACING_SHOOTER, r);
    EXPECT_EQ(f8(r, -1), 1);
    EXPECT_EQ(f8(r, -2), c.facing);
    EXPECT_EQ(f16(r, 3), b4(uint16_t(0x56D3 + 2 * c.facing)));
    uint16_t intervals = b4(0x571B);
    EXPECT_EQ(f8(r, 6), rom8(intervals, 4));
    intervals = uint16_t(intervals + 1);
    EXPECT_EQ(f16(r, 8), intervals);
    EXPECT_EQ(f8(r, -13), 1);
    in_view(r, false);
    frame(FACING_SHOOTER, r);
    EXPECT_EQ(f8(r, -12), 0);
    in_view(r, true);
    frame(FACING_SHOOTER, r);
    EXPECT_EQ(f8(r, -12), 1);
    frame(FACING_SHOOTER, r);  // faces the player
    EXPECT_EQ(f8(r, -11), 1);
    const int interval = f8(r, 6);
    for (int k = 1; k < interval; k++) frame(FACING_SHOOTER, r);
    EXPECT_EQ(f8(r, -12), 1);
    frame(FACING_SHOOTER, r);  // the n-th count
    EXPECT_EQ(f8(r, -12), 2);
    EXPECT_EQ(f8(r, -11), 0);
    EXPECT_EQ(f8(r, 6), list_byte(&intervals));
    EXPECT_EQ(f16(r, 8), intervals);
    frame(FACING_SHOOTER, r);  // the firing animation and its first count
    EXPECT_EQ(f16(r, 3), b4(uint16_t(0x56F3 + 2 * c.facing)));
    EXPECT_EQ(f8(r, 13), 23);
    EXPECT_EQ(f8(r, -11), 1);
    for (int k = 1; k < 23; k++) frame(FACING_SHOOTER, r);
    EXPECT_EQ(ram8(ram::pool_c_free), 6);
    in_view(r, false);  // off screen: the shot comes all the same
    frame(FACING_SHOOTER, r);
    EXPECT_EQ(ram8(ram::pool_c_free), 5);
    const uint16_t p = 0x13D0 + 5 * 32;
    EXPECT_EQ(f8(p, -16), 1);
    EXPECT_EQ(f8(p, -15) | f8(p, -13) | f8(p, -12) | f8(p, -11), 0);
    EXPECT_EQ(f16(p, -10), uint16_t(c.x - 1));
    EXPECT_EQ(f16(p, -7), 0x0085);
    EXPECT_EQ(f8(p, -8), 0xA5);
    EXPECT_EQ(f8(p, 5), 6);
    EXPECT_EQ(f8(r, -12), 1);
    EXPECT_EQ(f8(r, -11), 0);
    run(BUILD_POOLS);
  }
}

// Leaving the screen while counting sends the shooter back to waiting (also
// in the frame its interval runs out); an empty pool_c holds the shot until
// the countdown comes round again.
TEST_F(StationaryObjects, FacingShooterWaitsOffScreenAndWithoutPoolC) {
  const uint16_t r = place(9, 0x0100, 0x0080);
  frame(FACING_SHOOTER, r);
  frame(FACING_SHOOTER, r);
  frame(FACING_SHOOTER, r);
  s8(r, 6, 1);
  in_view(r, false);
  frame(FACING_SHOOTER, r);  // runs out, but off screen
  EXPECT_EQ(f8(r, -12), 0);
  EXPECT_EQ(f8(r, -11), 0);
  s16(r, -12, 0x0200);
  set_ram8(ram::pool_c_free, 0);
  for (int k = 0; k < 24; k++) frame(FACING_SHOOTER, r);
  EXPECT_EQ(f8(r, -12), 2);
  EXPECT_EQ(f8(r, 13), 0);
  frame(FACING_SHOOTER, r);
  EXPECT_EQ(f8(r, 13), 255);
  // The defeat: sound 0x1B, then removal and the record freed.
  const uint8_t free_before = ram8(ram::pool_a_free);
  s16(r, -13, 0x0200);
  frame(FACING_SHOOTER, r);
  EXPECT_EQ(sounds_queued_this_run(), (std::vector<uint8_t>{0x1B, 0xFF}));
  EXPECT_EQ(f8(r, -12), 1);
  frame(FACING_SHOOTER, r);
  EXPECT_EQ(f8(r, -13), 3);
  frame(FACING_SHOOTER, r);
  EXPECT_EQ(f8(r, -16) | f8(r, -13), 0);
  EXPECT_EQ(ram8(ram::pool_a_free), free_before + 1);
}

// --- The object with two countdowns

// Both start values come from the rank's list at the record's phase; a cycle
// starts only while the player is within 48 pixels in height; each countdown
// raises its flag on its n-th pass and reloads from the list's start.
TEST_F(StationaryObjects, TwinCountdownsRaiseTheirFlagsWhileThePlayerIsLevel) {
  for (uint8_t phase : {0, 3}) {
    SCOPED_TRACE(int(phase));
    set_ram8(ram::effective_rank, 0x10);
    set_ram16(ram::player_x, 0x0100);
    set_ram16(ram::player_y, 0x0080);
    const uint16_t r = place(17, 0x0100, 0x0080);
    set_ram8(ram::scratch_e0, 1);
    set_ram8(ram::frame_counter + 1, uint8_t(phase - 2));  // the set-up frame reads phase
    frame(TWIN_TIMER, r);
    const uint16_t list = b4(0x57AD + 2);
    EXPECT_EQ(f8(r, -1), 8);
    EXPECT_EQ(f8(r, -2), 3);  // at the player's x
    EXPECT_EQ(f16(r, 3), b4(0x578B + 6));
    EXPECT_EQ(f8(r, 6), rom8(uint16_t(list + phase), 4));
    EXPECT_EQ(f8(r, 7), rom8(uint16_t(list + phase + 1), 4));
    EXPECT_EQ(f16(r, 8), list);
    EXPECT_EQ(f16(r, 10), list);
    EXPECT_EQ(f8(r, 22), 4);
    frame(TWIN_TIMER, r);  // on screen: sub-state 1
    EXPECT_EQ(f8(r, -12), 1);
    // Too far above: the aim repeats.
    set_ram16(ram::player_y, 0x0080 - 49);
    frame(TWIN_TIMER, r);
    EXPECT_EQ(f8(r, -16), 0x81);
    EXPECT_EQ(f8(r, -11), 0);
    set_ram16(ram::player_y, 0x0080 + 48);
    const int first = f8(r, 6), second = f8(r, 7);
    uint16_t first_list = list, second_list = list;
    int first_out = 0, second_out = 0;
    for (int cycle = 1; cycle <= 8; cycle++) {
      s8(r, 12, 0x55);
      frame(TWIN_TIMER, r);  // aim
      ASSERT_EQ(f8(r, -11), 1) << cycle;
      EXPECT_EQ(f8(r, 12), 0);
      frame(TWIN_TIMER, r);
      frame(TWIN_TIMER, r);
      EXPECT_EQ(f8(r, -11), 3);
      const uint8_t flags = f8(r, 12);
      if (flags & 2) {
        if (!first_out) {
          first_out = cycle;
          EXPECT_EQ(f8(r, 6), list_byte(&first_list));
        }
      }
      if (flags & 1 && !second_out) {
        second_out = cycle;
        EXPECT_EQ(f8(r, 7), list_byte(&second_list));
      }
      s8(r, -11, 0);  // the step that acts on the flags is not in the program
    }
    EXPECT_EQ(first_out, first);
    EXPECT_EQ(second_out, second);
    // Off screen after a step: back to waiting, the counts kept.
    const uint8_t count_first = f8(r, 6);
    in_view(r, false);
    frame(TWIN_TIMER, r);
    EXPECT_EQ(f8(r, -12), 0);
    EXPECT_EQ(f8(r, -11), 0);
    EXPECT_EQ(f8(r, 6), count_first);
  }
}

}  // namespace

}  // namespace tests::stationary_objects_test
