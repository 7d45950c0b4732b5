// The per-frame object update and the scroll object: the order of the groups,
// the ring geometry of the set-up, its 37 frames and the follow step's
// publishing and commit, run as translated; the callees whose order counts
// are watched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/translated/region7000_core_support.h"

namespace tests::region7000_scroll_test {

namespace {

constexpr uint16_t UPDATE_ALL_OBJECTS = 0x7E6D;
constexpr uint16_t DISPATCH_STATE_7F03 = 0x7F03;
constexpr uint16_t SCROLL = 0x0640;

std::vector<std::string> calls_seen() {
  std::vector<std::string> seen;
  for (const WatchedCall& c : watched_calls) seen.push_back(c.what);
  return seen;
}

class ScrollObject : public Region7000CoreFixture {
 protected:
  void SetUp() override {
    Region7000CoreFixture::SetUp();
    start();
    clear_command_ring();
  }
  void watch(std::initializer_list<uint16_t> pcs) {
    for (uint16_t pc : pcs) {
      char name[8];
      std::snprintf(name, sizeof name, "%04X", pc);
      watch_routine(pc, name);
    }
  }
  // The player where the follow steps leave the view as it is.
  void centre_player_on_the_view() {
    set_ram16(ram::player_object + 6, uint16_t(field16(SCROLL, -10) + 0x80));
    set_ram16(ram::player_object + 9, uint16_t(field16(SCROLL, -7) + 142));
  }
  void set_follow_state() {
    set_field16(SCROLL, -13, 0x0100);
    set_field16(SCROLL, -10, 0x0345);
    set_field16(SCROLL, -7, 0x0234);
  }
};

// Bank 4, the player's copies, the weapons, pool_a, pool_c before pool_b, the
// records at 0x15D2, and last the view, in the same frame.
TEST_F(ScrollObject, TheUpdateRunsTheGroupsInOrderAndTheViewLast) {
  set_follow_state();
  centre_player_on_the_view();
  watch({0x8F0E, 0x9ACE, 0x9F0C, 0xFBB3, 0xE1FC, 0xE55A, 0x8001, 0x8527});
  main_board.rom_bank = 2;
  call(UPDATE_ALL_OBJECTS);
  EXPECT_EQ(calls_seen(),
            (std::vector<std::string>{"8F0E", "9ACE", "9F0C", "FBB3", "E1FC", "E55A", "8001", "8527"}));
  for (const WatchedCall& c : watched_calls) EXPECT_EQ(c.bank, 4) << c.what;
  // The area clear's entry moves only the view.
  watched_calls.clear();
  call(0x7E84);
  EXPECT_EQ(calls_seen(), (std::vector<std::string>{"8001", "8527"}));
}

// The set-up's first frame: command 6, the edge pointers and wrap counts of
// the view's quadrant, the view at its screen's corner (fractions kept).
TEST_F(ScrollObject, TheSetUpPlacesTheRingPointersByTheScreensParity) {
  struct Case {
    uint16_t area_data_ptr;
    uint16_t column_0, column_1, row_0, row_1;
    uint8_t column_wrap, row_wrap;
    uint16_t view_x, view_y;
  };
  const Case cases[] = {
      {0x4000, 0x2A37, 0x2BD7, 0x2B1E, 0x2B11, 24, 8, 0x0000, 0x0000},
      {0x4021, 0x2847, 0x29E7, 0x292E, 0x2921, 8, 23, 0x0100, 0x0100},
      {0x41F3, 0x2847, 0x29E7, 0x292E, 0x2921, 8, 23, 0x1300, 0x0F00},
  };
  for (const Case& c : cases) {
    set_ram16(ram::area_data_ptr, c.area_data_ptr);
    set_field16(SCROLL, -13, 0x0000);
    set_field8(SCROLL, -8, 0x44);
    set_field8(SCROLL, -5, 0x55);
    take_posted_commands();
    m6809.c = 1;
    call(DISPATCH_STATE_7F03);
    EXPECT_EQ(take_posted_commands(), std::vector<uint16_t>{0x0600});
    EXPECT_EQ(m6809.a, 0u);
    EXPECT_EQ(m6809.c, 0u);
    EXPECT_EQ(ram16(0x00C0), c.column_0) << std::hex << c.area_data_ptr;
    EXPECT_EQ(ram16(0x00C4), c.column_1);
    EXPECT_EQ(ram16(0x00C8), c.row_0);
    EXPECT_EQ(ram16(0x00CC), c.row_1);
    for (uint16_t a = 0x00C0; a < 0x00D0; a += 4) EXPECT_EQ(ram16(uint16_t(a + 2)), ram16(a));
    EXPECT_EQ(ram16(0x00B8), c.column_wrap << 8 | c.column_wrap);
    EXPECT_EQ(ram16(0x00BA), c.row_wrap << 8 | c.row_wrap);
    EXPECT_EQ(field16(SCROLL, -10), c.view_x);
    EXPECT_EQ(field16(SCROLL, -7), c.view_y);
    EXPECT_EQ(field8(SCROLL, -8), 0x44);
    EXPECT_EQ(field8(SCROLL, -5), 0x55);
    EXPECT_EQ(field16(SCROLL, -4), 0x7FAD);
    EXPECT_EQ(field16(SCROLL, 0), 0x1010);
    EXPECT_EQ(field16(SCROLL, 2), 0x011E);
    EXPECT_EQ(field16(SCROLL, 4), 0x011E);
    for (int k : {-2, 8, 10}) EXPECT_EQ(field16(SCROLL, k), c.area_data_ptr);
    EXPECT_EQ(field16(SCROLL, 12), 0);
    EXPECT_EQ(field16(SCROLL, 14), 0);
    EXPECT_EQ(field8(SCROLL, 7), 18);
    EXPECT_EQ(field16(SCROLL, -13), 0x0001);
  }
}

// 37 calls: the set-up, 18 right columns, 18 left ones; C = 1 only on the
// 37th (A = 0xFE); a 38th call follows the player.
TEST_F(ScrollObject, TheSetUpTakes37FramesThenTheViewFollows) {
  set_ram16(ram::area_data_ptr, 0x4000);
  set_field16(SCROLL, -13, 0x0000);
  set_field8(SCROLL, -11, 0x33);
  watch({0x8033, 0x82BA, 0x8001, 0x8527});
  for (int k = 1; k <= 37; k++) {
    call(DISPATCH_STATE_7F03);
    EXPECT_EQ(m6809.c, k == 37 ? 1u : 0u) << k;
    EXPECT_EQ(m6809.a, k == 37 ? 0xFEu : 0u) << k;
  }
  std::vector<std::string> want(18, "8033");
  want.insert(want.end(), 18, "82BA");
  EXPECT_EQ(calls_seen(), want);
  EXPECT_EQ(field16(SCROLL, -13), 0x0100);
  EXPECT_EQ(field8(SCROLL, -11), 0);
  watched_calls.clear();
  centre_player_on_the_view();
  call(DISPATCH_STATE_7F03);
  EXPECT_EQ(calls_seen(), (std::vector<std::string>{"8001", "8527"}));
}

// The follow step publishes the view (16 bits to the world position, 9 to
// the hardware shadows) and makes every next value current.
TEST_F(ScrollObject, TheFollowStepPublishesTheViewAndCommits) {
  set_follow_state();
  centre_player_on_the_view();
  set_field8(SCROLL, 13, 0x0D);
  set_field8(SCROLL, 15, 0x0F);
  set_field16(SCROLL, -2, 0x4123);
  set_field16(SCROLL, 10, 0x4456);
  set_ram16(0x00B8, 0x0009);
  set_ram16(0x00BA, 0x000B);
  for (uint16_t a = 0x00C0; a < 0x00D0; a += 4) set_ram16(uint16_t(a + 2), uint16_t(0x2A00 + a));
  call(DISPATCH_STATE_7F03);
  EXPECT_EQ(ram16(ram::scroll_world_x), 0x0345);
  EXPECT_EQ(ram16(ram::scroll_x), 0x0145);
  EXPECT_EQ(ram16(ram::scroll_world_y), 0x0234);
  EXPECT_EQ(ram16(ram::scroll_y), 0x0034);
  EXPECT_EQ(field8(SCROLL, 12), 0x0D);
  EXPECT_EQ(field8(SCROLL, 14), 0x0F);
  EXPECT_EQ(ram16(ram::area_data_ptr), 0x4123);
  EXPECT_EQ(field16(SCROLL, 8), 0x4456);
  EXPECT_EQ(ram8(0x00B8), 0x09);
  EXPECT_EQ(ram8(0x00BA), 0x0B);
  for (uint16_t a = 0x00C0; a < 0x00D0; a += 4) EXPECT_EQ(ram16(a), 0x2A00 + a);
  EXPECT_EQ(m6809.x, SCROLL);
  EXPECT_EQ(m6809.s, TEST_STACK);
}

}  // namespace

}  // namespace tests::region7000_scroll_test
