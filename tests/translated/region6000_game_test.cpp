// A new game's player data, the area set-up with its object pools and start
// objects, and the game mode's flow steps, run as translated on the fixture
// ROM set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/translated/region7000_core_support.h"

namespace tests::region6000_game_test {

namespace {

constexpr uint16_t NEW_GAME = 0x6C05;             // routine_6c05
constexpr uint16_t START_PLAYER_STATE = 0x6C35;
constexpr uint16_t RAISE_RANK = 0x6C55;           // clear_checkpoint_and_raise_rank
constexpr uint16_t SET_UP_AREA = 0x6C67;
constexpr uint16_t RESET_AREA_OBJECTS = 0x6C9D;
constexpr uint16_t BUILD_POOLS = 0x6DA4;          // routine_6da4
constexpr uint16_t PLACE_POOL_A = 0x6E0E;         // routine_6e0e
constexpr uint16_t GAME_MODE = 0x6F22;            // routine_6f22
constexpr uint16_t GAME_START = 0x6F3A;           // routine_6f3a
constexpr uint16_t LEVEL_3 = 0x6F64;              // routine_6f64
constexpr uint16_t ROUTINE_6FBF = 0x6FBF;
constexpr uint16_t ROUTINE_6FD6 = 0x6FD6;
constexpr uint16_t ROUTINE_6FEE = 0x6FEE;
constexpr uint16_t AREA_BOUNDS_TABLE = 0x6CAC;
constexpr uint16_t AREA_START_TABLES = 0x6CEA;
constexpr uint16_t AREA_TIME_TABLE = 0x6EB5;
constexpr uint16_t AREA_TIME_CHECKPOINT_TABLE = 0x6EC3;
constexpr uint16_t AREA_TARGET_COUNTS = 0x6ED1;
constexpr uint16_t AREA_RANK_PARAM_TABLE = 0x4240;  // bank 4
constexpr uint16_t AREA_OBJECT_LISTS = 0x4B00;      // bank 2
constexpr uint16_t PLAYER = ram::player_object + 16;

// A step of the test's own step tables, at PCs where nothing is translated:
// records which one was reached.
uint16_t step_recorder(uint16_t pc) {
  watched_calls.push_back({"step " + std::to_string(pc), main_board.rom_bank});
  return test_cpu_rts();
}

class Game : public Region6000Fixture {
 protected:
  void SetUp() override {
    Region6000Fixture::SetUp();
    if (HasFatalFailure()) return;
    start();
  }
  void start() {
    clear_watches();
    test_board_start(*rom);
    clear_command_ring();
    set_ram16(ram::bonus_life_table, 0x61D5);
  }
  void run(uint16_t entry) {
    ASSERT_TRUE(test_run_to_sentinel(entry).sentinel)
        << std::hex << entry << " " << (test_events.empty() ? "" : test_events.back().message) << " at "
        << (test_events.empty() ? 0 : test_events.back().pc);
  }
};

// Both players start from the same 48 bytes, the untouched ones included.
TEST_F(Game, NewGameGivesBothPlayersTheSameData) {
  for (uint16_t a = ram::player_block; a < ram::player_block + 48; a++) set_ram8(a, uint8_t(0xA0 + a));
  for (uint16_t a = ram::player_save_area; a < ram::player_save_area + 48; a++) set_ram8(a, 0x11);
  set_ram8(ram::difficulty, 0x10);
  set_ram8(ram::starting_lives, 4);
  set_ram16(ram::bonus_life_table, 0x61DE);  // thresholds 00 03 00 00 and 00 08 00 00
  set_ram16(0x002C, 0x1234);
  set_ram16(0x002E, 0x5678);
  run(NEW_GAME);
  for (uint16_t i = 0; i < 48; i++) ASSERT_EQ(ram8(uint16_t(ram::player_save_area + i)), ram8(uint16_t(ram::player_block + i))) << i;
  EXPECT_EQ(ram8(ram::lives), 4);
  EXPECT_EQ(ram8(ram::rank), 0x10);
  EXPECT_EQ(ram8(ram::rank + 1), 0);
  EXPECT_EQ(ram8(ram::bonus_lives_given), 0);
  EXPECT_EQ(ram16(ram::next_life_score), 0x0003);
  EXPECT_EQ(ram16(ram::next_life_score + 2), 0x0000);
  EXPECT_EQ(ram16(ram::score) | ram16(ram::score + 2), 0);
  EXPECT_EQ(ram16(0x002C) | ram16(0x002E), 0);
  EXPECT_EQ(ram16(ram::area_data_ptr), 0x4000);
  EXPECT_EQ(ram8(ram::weapon), 1);
  for (uint16_t a : {ram::area_phase, ram::area, ram::loop_count, ram::map_screen_done, ram::checkpoint_reached,
                     uint16_t(ram::checkpoint_reached + 1)})
    EXPECT_EQ(ram8(a), 0) << a;
  EXPECT_EQ(ram16(ram::rng_state), uint8_t(0xA0 + ram::rng_state) << 8 | uint8_t(0xA1 + ram::rng_state));
  EXPECT_EQ(take_posted_commands(), std::vector<uint16_t>{0x0C00});
  run(START_PLAYER_STATE);
  EXPECT_EQ(take_posted_commands(), std::vector<uint16_t>{0x0C00});
}

TEST_F(Game, RankRisesByFourUpTo63) {
  const uint8_t cases[][2] = {{0, 4}, {58, 62}, {59, 63}, {60, 63}, {63, 63}};
  for (const auto& c : cases) {
    set_ram8(ram::rank, c[0]);
    set_ram8(ram::checkpoint_reached, 1);
    set_ram8(ram::checkpoint_reached + 1, 1);
    run(RAISE_RANK);
    EXPECT_EQ(ram8(ram::rank), c[1]) << int(c[0]);
    EXPECT_EQ(ram8(ram::checkpoint_reached) | ram8(ram::checkpoint_reached + 1), 0);
  }
}

// Every record free with the last one on top; pool_b records keep their bytes.
TEST_F(Game, PoolsGetTheirFreeStacks) {
  for (uint16_t a = ram::pool_a; a < ram::hiscore_table; a++) set_ram8(a, 0x77);
  run(BUILD_POOLS);
  struct {
    uint16_t first_x, size, count, stack_top, free_count, stack_ptr;
  } pools[] = {{0x0890, 48, 40, 0x14D0, ram::pool_a_free, ram::pool_a_stack_ptr},
               {0x1010, 32, 30, 0x150C, ram::pool_b_free, ram::pool_b_stack_ptr},
               {0x13D0, 32, 6, 0x1518, ram::pool_c_free, ram::pool_c_stack_ptr}};
  for (const auto& p : pools) {
    EXPECT_EQ(ram8(p.free_count), p.count);
    const uint16_t ptr = ram16(p.stack_ptr);
    EXPECT_EQ(ptr, p.stack_top - 2 * p.count);
    for (uint16_t k = 0; k < p.count; k++) {
      const uint16_t x = uint16_t(p.first_x + p.size * k);
      EXPECT_EQ(ram16(uint16_t(p.stack_top - 2 - 2 * k)), x);
      const bool cleared = p.first_x != 0x1010;
      for (int off = -16; off <= -11; off++) EXPECT_EQ(ram8(uint16_t(x + off)), cleared ? 0 : 0x77);
      EXPECT_EQ(ram8(uint16_t(x + 5)), cleared ? 0 : 0x77);
      EXPECT_EQ(ram8(uint16_t(x - 10)), 0x77);  // the position is not cleared
    }
  }
  // The allocators hand out the last records first.
  run(0x8C5F);
  EXPECT_EQ(m6809.y, 0x0FE0u);
  run(0x8C5F);
  EXPECT_EQ(m6809.y, 0x0FB0u);
  run(0x8C78);
  EXPECT_EQ(m6809.y, 0x13B0u);
  EXPECT_EQ(ram16(ram16(ram::pool_c_stack_ptr)), 0x1470);
}

// A list longer than the pool fills the pool and ends the placement (pool_b's
// still turns the object_slots_15d2 records off); a count of 0 stands for 256.
TEST_F(Game, StartObjectsStopWhenThePoolIsFull) {
  rom->main_at(rom16(AREA_OBJECT_LISTS, 2), 2) = 0;
  rom->main_at(rom16(AREA_OBJECT_LISTS + 2, 2), 2) = 0;
  start();
  for (uint16_t a = ram::pool_a; a < ram::hiscore_table; a++) set_ram8(a, 0x77);
  for (uint16_t a = ram::object_slots_15d2; a < ram::object_slots_15d2 + 96; a++) set_ram8(a, 0x55);
  run(BUILD_POOLS);
  run(PLACE_POOL_A);
  EXPECT_EQ(ram8(ram::pool_a_free), 0);
  EXPECT_EQ(ram8(0x0890 - 8), 0x77);  // a placed object's x fraction is kept
  run(0x6E76);                        // routine_6e76: the pool_b list
  EXPECT_EQ(ram8(ram::pool_b_free), 0);
  EXPECT_EQ(ram16(0x1010 - 16), 0x0100);
  EXPECT_EQ(ram16(0x15D2), 0);
  EXPECT_EQ(ram16(0x1602), 0);
  EXPECT_EQ(ram8(0x15D4), 0x55);
  EXPECT_EQ(main_board.rom_bank, 2);
  EXPECT_EQ(ram8(ram::state_byte_00b2), rom8(0x6DFB));
  EXPECT_EQ(ram16(ram::state_word_00b3), 0x6DFC);
  EXPECT_EQ(ram8(ram::state_byte_00b0), 6);
  for (uint16_t k = 0; k < 16; k++) EXPECT_EQ(ram8(uint16_t(0x0690 + 32 * k + 5)), k);
}

// The set-up's order by its posts and calls, and what it leaves for an area.
TEST_F(Game, AreaSetUpFollowsItsOrder) {
  for (uint8_t checkpoint : {0, 1}) {
    start();
    const uint8_t area = 3;
    set_ram8(ram::area, area);
    set_ram8(ram::checkpoint_reached, checkpoint);
    set_ram8(ram::rank, 0x1F);
    set_ram8(ram::game_running, 1);
    for (uint16_t a = 0x1000; a < 0x1020; a++) set_ram8(a, 0x66);  // a pool_b record
    watch_routine(0x8ED7, "step_animation");
    watch_routine(0x8DE7, "load_area_settings");
    watch_routine(0x70D5, "clear_palette_copy");
    for (uint16_t a = ram::bg_palette_copy; a < ram::sprite_palette_copy; a++) set_ram8(a, 0x5A);
    run(SET_UP_AREA);
    EXPECT_EQ(take_posted_commands(), (std::vector<uint16_t>{0x0D00, 0x0800, 0x0700}));
    EXPECT_EQ(watched_names(), (std::vector<std::string>{"step_animation", "load_area_settings", "clear_palette_copy"}));
    for (uint16_t a = ram::bg_palette_copy; a < ram::sprite_palette_copy; a++) ASSERT_EQ(ram8(a), 0) << a;
    EXPECT_EQ(main_board.rom_bank, 2);
    EXPECT_EQ(ram16(ram::effective_rank), 0x1F00);

    // Rank parameters: row 1 of the area's rows for effective rank 0x1F.
    const uint16_t rows = rom16(uint16_t(AREA_RANK_PARAM_TABLE + 2 * area), 4);
    for (uint16_t i = 0; i < 16; i++) EXPECT_EQ(ram8(uint16_t(ram::area_rank_params + i)), rom8(uint16_t(rows + 16 + i), 4));
    // Bounds, time, targets.
    for (uint16_t k = 0; k < 4; k++) EXPECT_EQ(ram16(uint16_t(ram::area_bounds + 2 * k)), rom8(uint16_t(AREA_BOUNDS_TABLE + 4 * area + k)) << 8);
    EXPECT_EQ(ram16(ram::area_time), rom16(uint16_t((checkpoint ? AREA_TIME_CHECKPOINT_TABLE : AREA_TIME_TABLE) + 2 * area)));
    EXPECT_EQ(ram8(ram::area_targets_left), rom8(uint16_t(AREA_TARGET_COUNTS + area)));
    // The player at the start entry's view cell.
    const uint16_t entry = uint16_t(rom16(uint16_t(AREA_START_TABLES + 2 * checkpoint)) + 4 * area);
    const uint16_t cell = uint16_t(rom16(entry) - 0x4000);
    EXPECT_EQ(ram16(ram::area_data_ptr), rom16(entry));
    EXPECT_EQ(ram16(ram::view_cell_index), cell);
    EXPECT_EQ(ram16(PLAYER - 10), (cell & 0x1F) << 8 | rom8(uint16_t(entry + 2)));
    EXPECT_EQ(ram16(PLAYER - 7), (cell >> 5 & 0xFF) << 8 | rom8(uint16_t(entry + 3)));
    EXPECT_EQ(ram8(PLAYER - 16), 1);
    EXPECT_EQ(ram8(PLAYER - 1), 3);
    // The first frame shown; the fixture's filler bytes after it link on to 0x9696.
    EXPECT_EQ(ram16(PLAYER + 3), 0x9596);
    EXPECT_EQ(ram16(PLAYER), 0x9696);
    EXPECT_EQ(ram8(ram::sprite_palette_dirty), 0x80);
    // Start objects: area 3's pool_a list placed from the last record down.
    const uint16_t list = rom16(uint16_t(AREA_OBJECT_LISTS + 4 * area), 2);
    const uint8_t count = rom8(list, 2);
    EXPECT_EQ(ram8(ram::pool_a_free), 40 - count);
    for (uint16_t n = 0; n < count && n < 40; n++) {
      const uint16_t y = uint16_t(0x0FE0 - 48 * n), e = uint16_t(list + 1 + 6 * n);
      EXPECT_EQ(ram8(uint16_t(y + 5)), rom8(e, 2));
      EXPECT_EQ(ram8(uint16_t(y - 14)), rom8(uint16_t(e + 1), 2));
      EXPECT_EQ(ram16(uint16_t(y - 10)), rom16(uint16_t(e + 2), 2));
      EXPECT_EQ(ram16(uint16_t(y - 7)), rom16(uint16_t(e + 4), 2));
      EXPECT_EQ(ram16(uint16_t(y - 16)), 0x0100);
      EXPECT_EQ(ram8(uint16_t(y - 13)) | ram8(uint16_t(y - 12)) | ram8(uint16_t(y - 11)), 0);
    }
    EXPECT_EQ(ram8(0x1000 + 16 + 5), 0x66);  // pool_b records keep their contents
    EXPECT_EQ(main_board.sprite_ram[0], 0xF8);
  }
}

// The demonstration plays at rank 0; reset_area_objects keeps the player and
// the area's settings and posts only the time.
TEST_F(Game, DemoAreaUsesRowZeroAndResetKeepsThePlayer) {
  set_ram8(ram::rank, 0x3F);
  set_ram8(ram::game_running, 0);
  set_ram8(ram::area, 1);
  run(SET_UP_AREA);
  take_posted_commands();
  EXPECT_EQ(ram16(ram::effective_rank), 0);
  const uint16_t rows = rom16(AREA_RANK_PARAM_TABLE + 2, 4);
  EXPECT_EQ(ram8(ram::area_rank_params), rom8(rows, 4));
  std::vector<uint8_t> kept;
  for (uint16_t a = ram::player_object; a < ram::player_object + 48; a++) kept.push_back(ram8(a));
  for (uint16_t a = ram::area_rank_params; a < ram::area_rank_params + 16; a++) kept.push_back(ram8(a));
  for (uint16_t a = ram::area_bounds; a < ram::area_bounds + 8; a++) kept.push_back(ram8(a));
  set_ram16(ram::effective_rank, 0x2200);
  run(RESET_AREA_OBJECTS);
  std::vector<uint8_t> after;
  for (uint16_t a = ram::player_object; a < ram::player_object + 48; a++) after.push_back(ram8(a));
  for (uint16_t a = ram::area_rank_params; a < ram::area_rank_params + 16; a++) after.push_back(ram8(a));
  for (uint16_t a = ram::area_bounds; a < ram::area_bounds + 8; a++) after.push_back(ram8(a));
  EXPECT_EQ(after, kept);
  EXPECT_EQ(ram16(ram::effective_rank), 0x2200);
  EXPECT_EQ(take_posted_commands(), std::vector<uint16_t>{0x0D00});
}

TEST_F(Game, GameStartWaitsForTheCommandLoop) {
  set_ram8(ram::command_busy, 1);
  set_ram8(ram::flow_step_1, 0);
  set_ram8(ram::lives, 9);
  run(GAME_START);
  EXPECT_TRUE(take_posted_commands().empty());
  EXPECT_EQ(ram8(ram::flow_step_1), 0);
  EXPECT_EQ(ram8(ram::lives), 9);
  set_ram8(ram::command_busy, 0);
  set_ram8(ram::starting_lives, 3);
  run(GAME_START);
  EXPECT_EQ(take_posted_commands(), (std::vector<uint16_t>{0x0404, 0x0000, 0x0C00}));
  EXPECT_EQ(ram8(ram::flow_step_1), 1);
  EXPECT_EQ(ram8(ram::command_busy), 1);
  EXPECT_EQ(ram8(ram::lives), 3);
}

// The game mode's handler selects bank 3 and runs the first level's step.
TEST_F(Game, GameModeRunsItsStepInBank3) {
  rom->main_at(0x6F30 + 2) = 0xFD;
  rom->main_at(0x6F30 + 3) = 0x10;
  start();
  test_add_routine(-1, 0xFD10, step_recorder);
  set_ram8(ram::flow_step_1, 1);
  set_ram8(ram::bank_shadow, 1);
  main_board.rom_bank = 1;
  run(GAME_MODE);
  ASSERT_EQ(watched_calls.size(), 1u);
  EXPECT_EQ(watched_calls[0].what, "step " + std::to_string(0xFD10));
  EXPECT_EQ(watched_calls[0].bank, 3);
  EXPECT_EQ(ram8(ram::bank_shadow), 1);
}

// The opening steps while area_phase is 0, whatever the area; then the area's table.
TEST_F(Game, ThirdLevelChoosesItsTableByTheAreaPhase) {
  for (uint16_t k = 0; k < 9; k++) rom->main_at(uint16_t(0x6F86 + 2 * k)) = 0xFD, rom->main_at(uint16_t(0x6F87 + 2 * k)) = uint8_t(2 * k);
  // area 5's table at 0xFC00, leading to 0xFD80 + 2 k
  rom->main_at(0x6F78 + 10) = 0xFC;
  rom->main_at(0x6F78 + 11) = 0x00;
  for (uint16_t k = 0; k < 4; k++) rom->main_at(uint16_t(0xFC00 + 2 * k)) = 0xFD, rom->main_at(uint16_t(0xFC01 + 2 * k)) = uint8_t(0x80 + 2 * k);
  start();
  for (uint16_t k = 0; k < 9; k++) test_add_routine(-1, uint16_t(0xFD00 + 2 * k), step_recorder);
  for (uint16_t k = 0; k < 4; k++) test_add_routine(-1, uint16_t(0xFD80 + 2 * k), step_recorder);
  const struct {
    uint8_t area_phase, area, step;
    uint16_t want;
  } cases[] = {{0, 5, 2, 0xFD04}, {0, 0, 8, 0xFD10}, {1, 5, 3, 0xFD86}, {1, 5, 0, 0xFD80}};
  for (const auto& c : cases) {
    watched_calls.clear();
    set_ram8(ram::area_phase, c.area_phase);
    set_ram8(ram::area, c.area);
    set_ram8(ram::flow_step_3, c.step);
    run(LEVEL_3);
    ASSERT_EQ(watched_calls.size(), 1u);
    EXPECT_EQ(watched_calls[0].what, "step " + std::to_string(c.want));
  }
}

// The fourth level runs (its first step starts the opening scene from the
// origin); the second level's step ends only once area_phase is set.
TEST_F(Game, FourthLevelStepEndsTheSecondLevelOnTheAreaPhase) {
  set_ram8(ram::flow_step_2, 2);
  set_ram8(ram::flow_step_3, 5);
  set_ram8(ram::flow_step_4, 0);
  set_ram16(ram::scroll_x, 0x0123);
  set_ram16(0x15B5, 0x1234);
  set_ram16(0x0883, 0x5678);
  set_ram8(ram::area_phase, 0);
  run(ROUTINE_6FBF);
  EXPECT_EQ(ram8(ram::flow_step_2), 2);
  EXPECT_EQ(ram8(ram::flow_step_3), 5);
  EXPECT_EQ(ram8(ram::flow_step_4), 1);
  EXPECT_EQ(ram16(ram::scroll_x), 0);
  EXPECT_EQ(main_board.rom_bank, 4);
  EXPECT_EQ(ram16(0x15B5), 0x1234);
  set_ram8(ram::area_phase, 1);
  set_ram8(ram::flow_step_4, 0);  // the scene's set-up again: the step needs no actors
  run(ROUTINE_6FBF);
  EXPECT_EQ(ram8(ram::flow_step_2), 3);
  EXPECT_EQ(ram8(ram::flow_step_3) | ram8(ram::flow_step_4), 0);
  EXPECT_EQ(ram16(0x15B5) | ram16(0x0883), 0);
}

TEST_F(Game, AreaEndStepsAskForTheirSoundsAndPost) {
  watch_routine(0x78C9, "request_sound_3f");
  watch_routine(0x7887, "request_sound_30");
  watch_routine(0x6909, "post_command");
  reset_sound_queue();
  run(ROUTINE_6FD6);
  // Both sounds queued before the post.
  EXPECT_EQ(watched_names(), (std::vector<std::string>{"request_sound_3f", "request_sound_30", "post_command"}));
  EXPECT_EQ(queued_sounds(), (std::vector<uint8_t>{0x3F, 0x30}));
  EXPECT_EQ(take_posted_commands(), std::vector<uint16_t>{0x011A});
  EXPECT_EQ(ram16(ram::flow_timer_3), 300);
  EXPECT_EQ(ram8(ram::command_busy), 1);
  EXPECT_EQ(ram8(ram::flow_step_3), 1);

  // routine_6fee waits for the command loop, then the map screen again.
  run(ROUTINE_6FEE);
  EXPECT_TRUE(take_posted_commands().empty());
  EXPECT_EQ(ram8(ram::flow_step_3), 1);
  set_ram8(ram::command_busy, 0);
  set_ram8(ram::map_screen_done, 1);
  set_ram16(0x1595, 0x0304);
  run(ROUTINE_6FEE);
  EXPECT_EQ(take_posted_commands(), std::vector<uint16_t>{0x0E00});
  EXPECT_EQ(ram8(ram::map_screen_done), 0);
  EXPECT_EQ(ram16(0x1595), 0);
  EXPECT_EQ(ram8(ram::command_busy), 1);
  EXPECT_EQ(ram8(ram::flow_step_3), 2);
  EXPECT_EQ(main_board.sprite_ram[0], 0xF8);
}

}  // namespace

}  // namespace tests::region6000_game_test
