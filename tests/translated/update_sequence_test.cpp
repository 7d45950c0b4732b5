// The update sequence of each play frame as translated, on the fixture ROM
// set's tables: the spawn-list reader, the spawn slots with their waves and
// pauses, the set-up of spawned objects and their items, the checkpoint, extra
// lives and the rank rise, and the weapons' hits on a pool_a object.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/region6000_support.h"

namespace tests::update_sequence_test {

namespace {

constexpr uint16_t RUN_UPDATE_SEQUENCE = 0xE898;
constexpr uint16_t UPDATE_SPAWN_LIST_READER = 0xE8B7;
constexpr uint16_t UPDATE_SPAWN_SLOTS = 0xE976;
constexpr uint16_t SET_UP_SPAWNED_OBJECT = 0xEAEC;
constexpr uint16_t DISPATCH_STATE_ECA4 = 0xECA4;
constexpr uint16_t CHECK_EXTRA_LIFE = 0xECF2;
constexpr uint16_t RAISE_EFFECTIVE_RANK = 0xEE15;
constexpr uint16_t CHECK_WEAPON_HITS = 0xEEA6;
constexpr uint16_t READER = 0x0670;  // spawn_list_reader + 16
constexpr uint16_t ITEM = 0x15E2;    // the first carried-item record + 16
constexpr uint16_t SPAWNS_UNTIL_ITEM = 0x00B0, ITEM_TURN = 0x007D, WEAPON_CHANCES = 0x0078;

uint16_t slot_x(int n) { return uint16_t(0x0690 + 32 * n); }
uint16_t pool_a_x(int n) { return uint16_t(ram::pool_a + 16 + 48 * n); }
// Record fields by X; every record here lies in the work RAM below the sprites.
uint8_t& field(uint16_t x, int offset) { return main_board.ram[uint16_t(x + offset) % ram::sprite_ram]; }
uint8_t at(uint16_t x, int offset) { return field(x, offset); }
uint16_t word_at(uint16_t x, int offset) { return uint16_t(at(x, offset) << 8 | at(x, offset + 1)); }
void put(uint16_t x, int offset, uint8_t v) { field(x, offset) = v; }
void put_word(uint16_t x, int offset, uint16_t v) {
  put(x, offset, uint8_t(v >> 8));
  put(x, offset + 1, uint8_t(v));
}

class UpdateSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rom = std::make_unique<TestRomImage>();
    ASSERT_TRUE(bank3_fixture_rom(rom.get()));
    test_board_start(*rom);
    board_write(ram::bank_select, 2);
    clear_command_ring();
    for (uint16_t a = 0x0660; a < 0x1632; a++) set_ram8(a, 0);
    // All of pool_a free, in record order; every slot knows its number.
    for (int k = 0; k < 40; k++) set_ram16(uint16_t(ram::pool_a_stack + 2 * k), pool_a_x(k));
    set_ram16(ram::pool_a_stack_ptr, ram::pool_a_stack);
    set_ram8(ram::pool_a_free, 40);
    for (int n = 0; n < 16; n++) put(slot_x(n), 5, uint8_t(n));
    for (uint16_t a = ram::area_rank_params; a < ram::area_rank_params + 16; a++) set_ram8(a, 10);
    set_ram8(SPAWNS_UNTIL_ITEM, 100);
  }
  void call(uint16_t entry) {
    const TestRunResult run = test_run_to_sentinel(entry, 50);
    ASSERT_TRUE(run.sentinel) << "routine " << std::hex << entry << " did not return";
    for (const TestEvent& e : test_events) ASSERT_NE(e.kind, TEST_FAULT) << e.message;
  }
  void start_slot(int n, uint8_t flags, uint8_t pattern, uint8_t list) {
    const uint16_t x = slot_x(n);
    put(x, -16, 1);
    put(x, -13, 0);
    put(x, -12, 0);
    put(x, 2, flags);
    put(x, 3, pattern);
    put(x, 4, list);
    set_ram8(READER, list);
  }
  std::unique_ptr<TestRomImage> rom;
};

// The reader opens the list on its first run and starts one slot a run, each
// with the entry's two nibble pairs; a step into another cell abandons the
// list being read for the new cell's.
TEST_F(UpdateSequenceTest, ReaderStartsOneSlotAFrameAndFollowsTheCell) {
  set_ram8(READER, 1);       // list 1: {slot 3, pattern 0x00, flags 0}, {slot 4, pattern 0x01, flags 0}
  set_ram8(READER + 1, 0xE0);  // a row step
  put(READER, -16, 1);
  call(UPDATE_SPAWN_LIST_READER);
  EXPECT_EQ(at(READER, -6), 2);
  EXPECT_EQ(word_at(READER, -10), 0x5009);
  EXPECT_EQ(at(slot_x(3), -16), 0);

  put(slot_x(3), -4, 0x77);
  put(slot_x(3), -13, 2);  // a running slot is restarted
  call(UPDATE_SPAWN_LIST_READER);
  const uint16_t s3 = slot_x(3);
  EXPECT_EQ(word_at(s3, 0), 0xFFE0);
  EXPECT_EQ(at(s3, 2), 0);
  EXPECT_EQ(at(s3, 3), 0x00);
  EXPECT_EQ(at(s3, 4), 1);
  EXPECT_EQ(at(s3, -4), 0);
  EXPECT_EQ(at(s3, -13), 0);
  EXPECT_EQ(at(s3, -16), 1);
  EXPECT_EQ(at(slot_x(4), -16), 0);

  // The view steps right into a cell of list 2 before the second entry.
  set_ram8(READER, 2);
  set_ram8(READER + 1, 1);
  put(READER, -13, 0);
  put(READER, -12, 0);
  for (int frame = 0; frame < 4; frame++) call(UPDATE_SPAWN_LIST_READER);
  EXPECT_EQ(at(slot_x(4), -16), 0);
  const uint16_t s5 = slot_x(5), s6 = slot_x(6);
  EXPECT_EQ(at(slot_x(12), -16), 1);  // list 2's third entry
  EXPECT_EQ(at(s5, 2), 2);  // flags nibble of 0x20
  EXPECT_EQ(word_at(s5, 0), 0x0001);
  EXPECT_EQ(at(s5, 4), 2);
  EXPECT_EQ(at(s6, -16), 1);
  EXPECT_EQ(at(READER, -16), 0) << "a used-up list other than 0 stops the reader";
}

TEST_F(UpdateSequenceTest, EmptyListStopsTheReaderAtOnce) {
  rom->main_at(0x5028, 2) = 0;  // list 5 emptied in this image (the fixture's names slots)
  set_ram8(READER, 5);
  put(READER, -16, 1);
  put(READER, -15, 1);
  call(UPDATE_SPAWN_LIST_READER);
  EXPECT_EQ(at(READER, -16), 0);
  EXPECT_EQ(at(READER, -15), 0);
  for (int n = 0; n < 16; n++) EXPECT_EQ(at(slot_x(n), -16), 0);
}

// List 0 pauses 10 frames after its last entry, then reads the list of the
// cell right of the view's cell; that frame leaves bank 4 for the slot update.
TEST_F(UpdateSequenceTest, ListZeroChainsToTheCellOnTheRightAfterItsPause) {
  clear_watches();
  watch_routine(UPDATE_SPAWN_SLOTS, "update_spawn_slots");
  set_ram16(ram::view_cell_index, 3);  // the cell on the right, 4, names list 2
  put(READER, -16, 1);
  // The list opens, then starts one slot a frame (slot 2 first).
  const int entries = rom->main_at(0x4FF0, 2);
  for (int frame = 0; frame < 1 + entries; frame++) call(RUN_UPDATE_SEQUENCE);
  EXPECT_EQ(at(slot_x(2), -16), 1);
  EXPECT_EQ(at(READER, -13), 1);
  for (int frame = 0; frame < 9; frame++) call(RUN_UPDATE_SEQUENCE);
  EXPECT_EQ(at(READER, 0), 0);
  call(RUN_UPDATE_SEQUENCE);  // the tenth frame of the pause
  EXPECT_EQ(at(READER, 0), 2);
  EXPECT_EQ(at(READER, 1), 1);
  EXPECT_EQ(at(READER, -13), 0);
  EXPECT_EQ(at(READER, -12), 0);
  ASSERT_EQ(watched_calls.size(), size_t(11 + entries));
  for (size_t f = 0; f + 1 < watched_calls.size(); f++) EXPECT_EQ(watched_calls[f].bank, 2) << "frame " << f;
  EXPECT_EQ(watched_calls.back().bank, 4);
  EXPECT_EQ(main_board.rom_bank, 4);
}

// Pattern 0 (three spawns, delay 20) relative to the view: spawns 21 frames
// apart; after the wave the timing sequence's pause of 60 calls, one call for
// its next step, and the next wave.
TEST_F(UpdateSequenceTest, SlotWaveSpawnsWithDelaysThenPausesFromItsTimingSequence) {
  start_slot(3, 0, 0, 1);
  set_ram16(ram::scroll_world_x, 0x1000);
  set_ram16(ram::scroll_world_y, 0x0200);
  std::vector<int> spawn_frames;
  for (int frame = 0; frame < 130; frame++) {
    const uint8_t free_before = ram8(ram::pool_a_free);
    call(UPDATE_SPAWN_SLOTS);
    if (ram8(ram::pool_a_free) != free_before) spawn_frames.push_back(frame);
  }
  EXPECT_EQ(spawn_frames, (std::vector<int>{2, 23, 44, 127}));
  const uint16_t first = pool_a_x(0), second = pool_a_x(1);
  EXPECT_EQ(word_at(first, -10), 0x1400);  // slot 3's own pattern 0
  EXPECT_EQ(word_at(first, -7), 0x0260);
  EXPECT_EQ(at(first, -14), 0);
  EXPECT_EQ(at(second, -14), 1);
  EXPECT_EQ(at(first, 5), 3);
  EXPECT_EQ(at(first, -16), 1);
  EXPECT_EQ(ram8(ram::area_rank_params + 3), 6);
  EXPECT_EQ(word_at(slot_x(3), 12), 0x5E72) << "the pause took two steps of the sequence";
}

// Pattern 3 counts 0 spawns and delays 0: the first spawn's wait runs 256
// frames and its count wraps to 255; the next spawn, 257 frames after the
// first, reads the descriptor after it.
TEST_F(UpdateSequenceTest, PatternCountZeroAndDelayZeroWrap) {
  start_slot(3, 1, 3, 1);
  std::vector<int> spawn_frames;
  for (int frame = 0; frame < 262; frame++) {
    const uint8_t free_before = ram8(ram::pool_a_free);
    call(UPDATE_SPAWN_SLOTS);
    if (ram8(ram::pool_a_free) != free_before) spawn_frames.push_back(frame);
    if (frame == 258) {
      EXPECT_EQ(at(slot_x(3), -6), 0xFF);
    }
  }
  EXPECT_EQ(spawn_frames, (std::vector<int>{2, 259}));
  EXPECT_EQ(at(pool_a_x(1), -14), 8);
  EXPECT_EQ(word_at(pool_a_x(1), -10), 0x0020);
}

// Slot 6 spawns from the view's middle against the step direction, at the
// player's height. Its spawn routine and the wait after it both count the
// wave down, so pattern 0's three descriptors make two spawns, numbered 0 and
// 2, and the second ends the wave. Slot 7 spawns once where the weapon hit
// left it.
TEST_F(UpdateSequenceTest, ViewSideAndSpawnerPositionSpawns) {
  start_slot(6, 0, 0, 2);
  put_word(slot_x(6), 0, 0xFFFF);
  set_ram16(ram::scroll_world_x, 0x1000);
  set_ram16(ram::player_y, 0x0234);
  for (int frame = 0; frame < 24; frame++) call(UPDATE_SPAWN_SLOTS);
  EXPECT_EQ(ram8(ram::pool_a_free), 38);
  for (int n = 0; n < 2; n++) {
    EXPECT_EQ(word_at(pool_a_x(n), -10), uint16_t(0x1080 - (0xF0 - 0x10 * n)));
    EXPECT_EQ(word_at(pool_a_x(n), -7), 0x0234);
    EXPECT_EQ(at(pool_a_x(n), 11), 2 * n);
    EXPECT_EQ(at(pool_a_x(n), -14), n);
  }
  EXPECT_EQ(at(slot_x(6), -13), 2);
  EXPECT_EQ(at(slot_x(6), -12), 0);

  start_slot(7, 0, 0, 2);
  put_word(slot_x(7), 6, 0x0456);
  put_word(slot_x(7), 8, 0x0120);
  set_ram8(SPAWNS_UNTIL_ITEM, 1);
  for (int frame = 0; frame < 3; frame++) call(UPDATE_SPAWN_SLOTS);
  EXPECT_EQ(word_at(pool_a_x(2), -10), 0x0456);
  EXPECT_EQ(word_at(pool_a_x(2), -7), 0x0130);
  EXPECT_EQ(at(pool_a_x(2), 5), 7);
  EXPECT_EQ(at(pool_a_x(2), -16), 1);
  EXPECT_EQ(at(slot_x(7), -16), 0);
  EXPECT_EQ(ram8(ram::area_rank_params + 7), 9);
  EXPECT_EQ(ram8(SPAWNS_UNTIL_ITEM), 1) << "not counted towards an item";
}

// Every 8th frame the area's cycle routine copies its runs into both palette
// halves; the bounds follow the view.
TEST_F(UpdateSequenceTest, AreaCycleAndScrollBounds) {
  set_ram8(ram::area, 0);
  set_ram8(ram::frame_counter + 1, 0x10);  // phase 4
  call(0xED5C);
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(ram8(uint16_t(ram::bg_palette_copy + 0x21 + i)), 0x30 + 2 + i);
    EXPECT_EQ(ram8(uint16_t(ram::bg_palette_copy + 0x61 + i)), 0x40 + 2 + i);
  }
  const struct {
    uint8_t area;
    uint16_t bound, view;
    uint16_t want;
  } cases[] = {
      {0, 0x0200, 0x02FF, 0x0200}, {0, 0x0200, 0x0300, 0x0200}, {0, 0x0200, 0x0305, 0x0205},
      {1, 0x0300, 0x0500, 0x0300}, {1, 0x0300, 0x0600, 0x0400}, {1, 0xFE00, 0x0700, 0x0500},
  };
  for (const auto& c : cases) {
    set_ram8(ram::area, c.area);
    const uint16_t bound = c.area == 0 ? ram::area_bounds : ram::area_bounds + 6;
    const uint16_t view = c.area == 0 ? ram::scroll_world_x : ram::scroll_world_y;
    set_ram16(bound, c.bound);
    set_ram16(view, c.view);
    call(0xEE2C);
    EXPECT_EQ(ram16(bound), c.want) << std::hex << c.bound << " " << c.view;
  }
}

// A one-shot slot runs one wave in its section and ends in the pause; started
// again in that section it ends before spawning. Section 33 lies past the
// bitmap: its bit lands in the wave's spawn count.
TEST_F(UpdateSequenceTest, OneShotSlotRunsOnceASection) {
  start_slot(5, 2, 0, 2);  // section 1 of area 0
  for (int frame = 0; frame < 66; frame++) call(UPDATE_SPAWN_SLOTS);
  EXPECT_EQ(at(slot_x(5), -16), 0);
  EXPECT_EQ(at(slot_x(5), -10), 0x40);
  EXPECT_EQ(ram8(ram::pool_a_free), 37);
  start_slot(5, 2, 0, 2);
  for (int frame = 0; frame < 5; frame++) call(UPDATE_SPAWN_SLOTS);
  EXPECT_EQ(at(slot_x(5), -16), 0);
  EXPECT_EQ(ram8(ram::pool_a_free), 37);

  start_slot(6, 2, 1, 34);
  put(slot_x(6), -10, 0);
  for (int frame = 0; frame < 2; frame++) call(UPDATE_SPAWN_SLOTS);
  EXPECT_EQ(at(slot_x(6), -6), 0x42) << "count 2 with section 33's bit";
}

// Every sixth spawn gets an item while the item record is free; the item-kind
// routines are taken in turn.
TEST_F(UpdateSequenceTest, EverySixthSpawnCarriesAnItem) {
  struct Case {
    uint8_t countdown, item_busy, turn, area, weapon;
    uint8_t want_countdown, want_active, want_kind, want_turn;
  };
  const Case cases[] = {
      {2, 0, 0, 0, 0, 1, 0, 0, 0},       // not yet
      {1, 1, 0, 0, 0, 6, 1, 0, 0},       // record in use: no item, counted again
      {1, 0, 6, 2, 0, 6, 1, 15, 0},      // turn 7 wraps to 0: 13 + area
      {1, 0, 0, 3, 0, 6, 1, 9, 1},       // the chance: 6 + area
      {1, 0, 1, 0, 0, 6, 1, 2, 2},       // weapon 0 held: weapon 1's chance, kind 2
  };
  for (const Case& c : cases) {
    SetUp();
    set_ram8(SPAWNS_UNTIL_ITEM, c.countdown);
    put(ITEM, -16, c.item_busy);
    set_ram8(ITEM_TURN, c.turn);
    set_ram8(ram::area, c.area);
    set_ram8(ram::weapon, c.weapon);
    for (uint16_t a = WEAPON_CHANCES; a <= ITEM_TURN + 1; a++)
      if (a != ITEM_TURN) set_ram8(a, 0);
    m6809.x = slot_x(4);
    m6809.y = pool_a_x(7);
    m6809.b = 0x21;
    call(SET_UP_SPAWNED_OBJECT);
    EXPECT_EQ(at(pool_a_x(7), -14), 0x21);
    EXPECT_EQ(at(pool_a_x(7), 5), 4);
    EXPECT_EQ(ram8(ram::area_rank_params + 4), 9);
    EXPECT_EQ(ram8(SPAWNS_UNTIL_ITEM), c.want_countdown);
    EXPECT_EQ(at(ITEM, -16), c.want_active);
    EXPECT_EQ(ram8(ITEM_TURN), c.want_turn);
    if (c.want_active && !c.item_busy) {
      EXPECT_EQ(at(ITEM, -14), c.want_kind);
      EXPECT_EQ(word_at(ITEM, 14), pool_a_x(7));
      EXPECT_EQ(at(ITEM, 5), 0);
    }
  }
  // The last case advanced the chances eight times: 0x30, 0x20, 0x18, 0x10, 0x08.
  EXPECT_EQ(ram8(WEAPON_CHANCES), 0x80);
  EXPECT_EQ(ram8(WEAPON_CHANCES + 1), 0x00);
  EXPECT_EQ(ram8(WEAPON_CHANCES + 4), 0x40);
}

TEST_F(UpdateSequenceTest, CheckpointReloadsTheTime) {
  struct Case {
    uint16_t view_x, time;
    bool passed;
    std::vector<uint8_t> sounds;
  };
  const Case cases[] = {
      {0x0F80, 0x0100, false, {}},
      {0x0F81, 0x0010, true, {}},
      {0x0F81, 0x000F, true, {0x3F, 0x05}},
  };
  for (const Case& c : cases) {
    SetUp();
    set_ram16(ram::sound_queue_write_ptr, ram::sound_queue);
    set_ram16(ram::sound_queue_read_ptr, ram::sound_queue);
    set_ram8(ram::game_running, 1);
    set_ram8(ram::area, 0);
    set_ram8(ram::checkpoint_reached, 0);
    set_ram8(ram::state_word_00bc + 1, 0x05);
    set_ram16(ram::scroll_world_x, c.view_x);
    set_ram16(ram::area_time, c.time);
    call(DISPATCH_STATE_ECA4);
    EXPECT_EQ(ram8(ram::checkpoint_reached), c.passed ? 1 : 0);
    EXPECT_EQ(ram16(ram::area_time), c.passed ? 0x0200 : c.time);
    EXPECT_EQ(take_posted_commands(), c.passed ? std::vector<uint16_t>{0x0D00} : std::vector<uint16_t>{});
    std::vector<uint8_t> sounds;
    for (uint16_t a = ram::sound_queue; a != ram16(ram::sound_queue_write_ptr); a++) sounds.push_back(ram8(a));
    EXPECT_EQ(sounds, c.sounds);
  }
}

// The bonus-life entry lies in RAM here: second threshold 00 05, step 00 10.
TEST_F(UpdateSequenceTest, ExtraLivesAtTheirScores) {
  struct Case {
    uint8_t running, frame, given, every;
    uint32_t score, next;
    bool life;
    uint32_t want_next;
    uint8_t want_given;
  };
  const Case cases[] = {
      {1, 8, 0, 0, 0x00030000, 0x00035000, true, 0x00055000, 1},   // first: upper digits only
      {1, 8, 0, 0, 0x00029999, 0x00030000, false, 0x00030000, 0},
      {0, 8, 0, 0, 0x00040000, 0x00030000, false, 0x00030000, 0},  // no game
      {1, 9, 0, 0, 0x00040000, 0x00030000, false, 0x00030000, 0},  // not an 8th frame
      {1, 8, 0, 0, 0x01000000, 0x00030000, false, 0x00030000, 0},  // a million and more
      {1, 8, 1, 0, 0x00050000, 0x00050000, true, 0x00150000, 2},   // second: plus the step
      {1, 8, 2, 1, 0x00150000, 0x00150000, true, 0x00250000, 2},   // further, repeat bit set
      {1, 8, 2, 0, 0x00150000, 0x00150000, false, 0x00150000, 2},  // repeat bit clear
      {1, 8, 2, 3, 0x00990000, 0x00990000, true, 0x01090000, 2},   // BCD carry out of 0x0065
  };
  for (const Case& c : cases) {
    SetUp();
    set_ram16(ram::sound_queue_write_ptr, ram::sound_queue);
    set_ram16(ram::sound_queue_read_ptr, ram::sound_queue);
    const uint16_t entry = 0x1700;
    set_ram16(entry + 4, 0x0005);
    set_ram16(entry + 8, 0x0010);
    set_ram16(ram::bonus_life_table, entry);
    set_ram8(ram::bonus_life_every, c.every);
    set_ram8(ram::game_running, c.running);
    set_ram8(ram::frame_counter + 1, c.frame);
    set_ram8(ram::player_dead, 0);
    set_ram8(ram::lives, 3);
    set_ram8(ram::bonus_lives_given, c.given);
    set_ram16(ram::score, uint16_t(c.score >> 16));
    set_ram16(ram::score + 2, uint16_t(c.score));
    set_ram16(ram::next_life_score, uint16_t(c.next >> 16));
    set_ram16(ram::next_life_score + 2, uint16_t(c.next));
    call(CHECK_EXTRA_LIFE);
    EXPECT_EQ(ram8(ram::lives), c.life ? 4 : 3) << std::hex << c.score;
    EXPECT_EQ(uint32_t(ram16(ram::next_life_score)) << 16 | ram16(ram::next_life_score + 2), c.want_next);
    EXPECT_EQ(ram8(ram::bonus_lives_given), c.want_given);
    EXPECT_EQ(take_posted_commands(), c.life ? std::vector<uint16_t>{0x0700} : std::vector<uint16_t>{});
    EXPECT_EQ(ram16(ram::sound_queue_write_ptr) - ram::sound_queue, c.life ? 1 : 0);
  }
}

TEST_F(UpdateSequenceTest, RankRisesOnceIn256FramesUpTo63) {
  const struct {
    uint8_t frame;
    uint16_t rank, want;
  } cases[] = {{0, 0x1000, 0x106B}, {0, 0x3FA0, 0x3F0B}, {1, 0x1000, 0x1000}, {0, 0x3F00, 0x3F6B}};
  for (const auto& c : cases) {
    set_ram8(ram::frame_counter + 1, c.frame);
    set_ram16(ram::effective_rank, c.rank);
    call(RAISE_EFFECTIVE_RANK);
    EXPECT_EQ(ram16(ram::effective_rank), c.want);
  }
}

// Kind 4 counts its hits in X+22 (the fixture's 0xEF7A).
constexpr int HIT_COUNTER = 22;

// One pool_a object of the fixture's kinds against the weapon records; weapon
// 0 passes through what it hits, the others stop.
TEST_F(UpdateSequenceTest, WeaponHitsOnAPoolAObject) {
  struct Case {
    const char* what;
    uint8_t record_countdown, kind, status, weapon, weapons_over, counter;
    uint8_t want_status, want_counter;
    std::vector<uint16_t> commands;
    uint8_t want_weapon_status, want_weapon_sub;
    int mask_byte;
    uint8_t want_mask;
  };
  const Case cases[] = {
      {"first record, passing weapon", 40, 3, 1, 0, 1, 0, 2, 0, {0x0C13}, 1, 0, 0x24, 0xFE},
      {"second-last record: bit order reversed", 2, 3, 1, 0, 1, 0, 2, 0, {0x0C13}, 1, 0, 0x20, 0xF7},
      {"two weapons destroy twice", 40, 3, 1, 0, 2, 0, 4, 0, {0x0C13, 0x0C13}, 1, 0, 0x24, 0xFE},
      {"stopping weapon on a destroyed object", 40, 3, 1, 1, 1, 0, 2, 0, {0x0C13}, 2, 0, 0x24, 0xFF},
      {"hit counter 2 lowered", 40, 4, 1, 1, 1, 2, 1, 1, {}, 2, 3, 0x24, 0xFF},
      {"hit counter 1 destroyed", 40, 4, 1, 1, 1, 1, 2, 0, {0x0C14}, 2, 0, 0x24, 0xFF},
      {"status bit 7: no damage", 40, 3, 0x81, 1, 1, 0, 0x81, 0, {}, 2, 1, 0x24, 0xFF},
      {"kind 2 only for weapon 0", 40, 2, 1, 1, 1, 0, 1, 0, {}, 2, 3, 0x24, 0xFF},
      {"hit counter already 0", 40, 4, 1, 1, 1, 0, 1, 0xFF, {}, 2, 3, 0x24, 0xFF},
  };
  for (const Case& c : cases) {
    SetUp();
    const uint16_t object = pool_a_x(40 - c.record_countdown);
    put(object, -16, c.status);
    put(object, -15, 1);
    put(object, 5, c.kind);
    put(object, HIT_COUNTER, c.counter);
    put_word(object, -10, 0x0480);
    put_word(object, -7, 0x0120);
    set_ram8(ram::weapon, c.weapon);
    set_ram8(ram::scratch_e0, c.record_countdown);
    for (int w = 0; w < 4; w++) {
      const uint16_t y = uint16_t(ram::weapon_slots + 16 + 64 * w);
      put(y, -16, w < c.weapons_over ? 1 : 0);
      put(y, -15, 1);
      put_word(y, -10, uint16_t(0x0480 + 8 * w));
      put_word(y, -7, 0x0118);
      for (int m = 32; m < 38; m++) put(y, m, 0xFF);
    }
    m6809.x = object;
    call(CHECK_WEAPON_HITS);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(uint16_t(m6809.x), object);
    EXPECT_EQ(at(object, -16), c.want_status);
    EXPECT_EQ(at(object, HIT_COUNTER), c.want_counter);
    EXPECT_EQ(at(object, -14), c.kind == 4 ? 1 : 0);
    if (c.want_status == 2 || c.want_status == 4) {
      EXPECT_EQ(at(object, -13), 2);
    }
    EXPECT_EQ(take_posted_commands(), c.commands);
    const uint16_t first = uint16_t(ram::weapon_slots + 16);
    EXPECT_EQ(at(first, -16), c.want_weapon_status);
    if (c.want_weapon_status == 2) {
      EXPECT_EQ(at(first, -13), 2);
      EXPECT_EQ(at(first, -12), c.want_weapon_sub);
    }
    EXPECT_EQ(at(first, c.mask_byte), c.want_mask);
  }
}

// A weapon that has passed through an object does not hit it again.
TEST_F(UpdateSequenceTest, PassingWeaponHitsEachObjectOnce) {
  const uint16_t object = pool_a_x(0), weapon = uint16_t(ram::weapon_slots + 16);
  put(object, -15, 1);
  put(object, 5, 4);
  put(object, HIT_COUNTER, 5);
  put(weapon, -16, 1);
  put(weapon, -15, 1);
  for (int m = 32; m < 38; m++) put(weapon, m, 0xFF);
  set_ram8(ram::weapon, 0);
  for (int frame = 0; frame < 3; frame++) {
    put(object, -16, 1);
    set_ram8(ram::scratch_e0, 40);
    m6809.x = object;
    call(CHECK_WEAPON_HITS);
  }
  EXPECT_EQ(at(object, HIT_COUNTER), 4);
  EXPECT_EQ(at(weapon, 0x24), 0xFE);
}

}  // namespace

}  // namespace tests::update_sequence_test
