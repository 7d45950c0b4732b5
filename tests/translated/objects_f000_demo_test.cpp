// The attract demo run as a whole on the fixture's program ROM, from the
// power-on reset: each of its play frames ends with the drawing pass, which
// writes every on-screen object and the player into sprite RAM with the
// writer of its type and hides the entries left over. Every routine runs as
// translated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/region6000_support.h"

namespace tests::objects_f000_demo_test {

namespace {

constexpr uint16_t WRITER_TABLE = 0xF7D6;
constexpr uint16_t OBJECT_SPRITES = ram::sprite_ram + 0x3C;
constexpr uint16_t PLAYER = ram::player_object + 16;
// Entries written by each sprite writer.
struct WriterSize {
  uint16_t pc;
  int entries;
};
constexpr WriterSize WRITER_SIZES[] = {{0xF7EC, 1}, {0xF806, 2}, {0xF82E, 2}, {0xF85D, 4}, {0xF8A1, 9}, {0xF936, 3},
                                       {0xF97A, 16}, {0xFA7D, 4}, {0xFAD7, 3}, {0xFB09, 6}, {0xFB76, 4}};

// Stops after the 60th frame of the demo's play step (demo step 2); the
// demo's player, now moved by its own routines, leaves that step after 76.
int play_frames = 0;
void count_play_frames(uint64_t) {
  if (ram8(ram::game_mode) == 1 && ram8(ram::flow_step_1) == 3 && ram8(ram::flow_step_2) == 2 && ++play_frames == 60)
    m6809_stop();
}

TEST(DemoRun, PlayFramesDrawTheObjects) {
  auto rom = std::make_unique<TestRomImage>();
  ASSERT_TRUE(bank3_fixture_rom(rom.get()));
  test_board_start(*rom);
  main_board.dsw1 = main_board.dsw2 = 0xFF;
  main_board.system = main_board.p1 = main_board.p2 = 0xFF;
  play_frames = 0;
  test_on_frame = count_play_frames;
  EXPECT_EQ(m6809_run(4000), 0);
  for (const TestEvent& e : test_events) ASSERT_NE(e.kind, TEST_FAULT) << std::hex << e.pc << " " << e.message;
  ASSERT_EQ(play_frames, 60);

  // The records the pass draws, in its order, with the entries their types' writers take.
  struct Set {
    uint16_t first;
    int count, step;
  };
  const Set sets[] = {{ram::object_slots_15d2 + 16, 2, 48}, {ram::weapon_slots + 16, 4, 64}, {ram::pool_c + 16, 6, 32},
                      {ram::pool_a + 16, 40, 48},           {ram::pool_b + 16, 30, 32}};
  auto entries_of = [&](uint16_t x) {
    const uint8_t type = ram8(uint16_t(x - 1));
    const uint16_t writer = uint16_t(rom->main_at(uint16_t(WRITER_TABLE + 2 * type)) << 8 |
                                     rom->main_at(uint16_t(WRITER_TABLE + 2 * type + 1)));
    for (const WriterSize& w : WRITER_SIZES)
      if (w.pc == writer) return w.entries;
    ADD_FAILURE() << "type " << int(type) << " has no writer";
    return 0;
  };
  int used = 0;
  for (const Set& s : sets)
    for (int n = 0; n < s.count; n++)
      if (ram8(uint16_t(s.first + s.step * n - 15))) used += entries_of(uint16_t(s.first + s.step * n));
  const int player_entry = used, player_entries = entries_of(PLAYER);
  ASSERT_LE(used + player_entries, 64);
  used += player_entries;
  ASSERT_NE(ram8(ram::area), 6);
  EXPECT_EQ(ram8(ram::sprite_slots_free), 64 - used);
  // The player's block: its frame's codes and attribute byte.
  const uint16_t frame = ram16(PLAYER + 3);
  auto frame_byte = [&](int i) { return rom->main_at(uint16_t(frame + i)); };
  for (int k = 0; k < player_entries; k++) {
    const uint16_t at = uint16_t(OBJECT_SPRITES + 4 * (player_entry + k));
    EXPECT_EQ(ram8(at), frame_byte(k ? k + 1 : 0)) << k;
    EXPECT_EQ(ram8(uint16_t(at + 1)) & 0xFE, frame_byte(1) & 0xFE) << k;
  }
  for (int k = used; k < 64; k++) EXPECT_EQ(ram8(uint16_t(OBJECT_SPRITES + 4 * k + 2)), 0xF8) << k;
}

}  // namespace

}  // namespace tests::objects_f000_demo_test
