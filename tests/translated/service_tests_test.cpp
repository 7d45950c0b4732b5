// The service mode's tests of bank 3 on the fixture's program ROM: the
// bonus-life thresholds, switch bits, outputs and sound test of the first
// screen, the crosshatch with its three readings of the bytes at 0x5974 and
// the scroll test, and the sprite test, with demo sounds off as the service
// mode starts.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/region7000_core_support.h"
#include "tests/translator/code_image.h"
#include "tests/translator/ref6809.h"

namespace tests::service_tests_test {

namespace {

struct ServiceTests : ::testing::Test {
  TestRomImage rom;
  void SetUp() override {
    ASSERT_TRUE(bank3_fixture_rom(&rom));
    bank3_start(rom);
    clear_command_ring();
    set_ram16(ram::sound_queue_write_ptr, ram::sound_queue);
    set_ram16(ram::sound_queue_read_ptr, ram::sound_queue);
  }
  uint8_t& ram(uint16_t a) { return main_board.ram[a]; }
  uint16_t word(uint16_t a) { return static_cast<uint16_t>(ram(a) << 8 | ram(a + 1)); }
  void run(uint16_t entry) {
    const TestRunResult r = test_run_to_sentinel(entry);
    ASSERT_TRUE(r.sentinel) << (test_events.empty() ? "" : test_events.back().message);
  }
};

TEST_F(ServiceTests, BonusLifeThresholds) {
  const uint8_t thresholds[12] = {0x00, 0x02, 0x00, 0x00, 0x00, 0x07, 0x50, 0x00, 0x00, 0x12, 0x34, 0x56};
  std::memcpy(&ram(0x0700), thresholds, sizeof thresholds);
  ram(0x55) = 0x07, ram(0x56) = 0x00;
  for (uint8_t every : {0, 1}) {
    std::memset(main_board.text_vram, 0x7E, sizeof main_board.text_vram);
    ram(0x54) = every;
    run(0x5801);
    EXPECT_EQ(text_at(11, 1, 15), "BONUS~~   20000");
    EXPECT_EQ(text_at(12, 1, 15), "BONUS~~   75000");
    EXPECT_EQ(text_at(13, 1, 15), every ? "EVERY~~  123456" : "~~~~~~~~~~~~~~~");
    EXPECT_EQ(attribute_at(12, 15), 1);
  }
}

TEST_F(ServiceTests, SwitchBitsAndOutputs) {
  ram(0x46) = 0x15;  // right, down, attack
  ram(0x42) = 0xFE;  // all but start 1
  ram(0x48) = 0x2A;
  run(0x5847);
  std::string p1, system, p2;
  for (int row = 16; row < 22; row++) p1 += text_at(row, 10, 1), p2 += text_at(row, 20, 1);
  for (int row = 22; row < 26; row++) system += text_at(row, 10, 1);
  EXPECT_EQ(p1, "101010");
  EXPECT_EQ(system, "0111");  // bits 0, 1, 6, 7
  EXPECT_EQ(p2, "010101");
  EXPECT_EQ(attribute_at(25, 10), 4);

  struct Out {
    uint8_t p1, system;
    int counter_a, counter_b, flip;
  };
  for (const Out& o : {Out{0x10, 0x00, 1, 0, 1}, Out{0x20, 0x01, 0, 1, 0}, Out{0x30, 0x01, 1, 1, 0},
                       Out{0x0F, 0xFE, 0, 0, 1}}) {
    ram(0x46) = o.p1;
    ram(0x42) = o.system;
    run(0x5883);
    EXPECT_EQ(main_board.control_latch >> 2 & 1, o.counter_a) << int(o.p1);
    EXPECT_EQ(main_board.control_latch >> 3 & 1, o.counter_b) << int(o.p1);
    EXPECT_EQ(ram(0xD8), o.flip);
  }
}

TEST_F(ServiceTests, SoundTestStepsAndSends) {
  struct Step {
    uint8_t from, press, to;
  };
  for (const Step& s : {Step{0x08, 0x01, 0x0B}, Step{0x0B, 0x02, 0x08}, Step{0x14, 0x01, 0x17}, Step{0x17, 0x02, 0x14},
                        Step{0x3F, 0x01, 0x00}, Step{0x00, 0x02, 0x3F}, Step{0x20, 0x01, 0x21}, Step{0x20, 0x02, 0x1F}}) {
    ram(0x0501) = s.from;
    ram(0x46) = s.press;
    ram(0x47) = 0;
    run(0x58A6);
    EXPECT_EQ(ram(0x0501), s.to) << int(s.from) << " " << int(s.press);
    EXPECT_EQ(main_board.text_vram[32 * 19 + 26], s.to >> 4);
    EXPECT_EQ(main_board.text_vram[32 * 19 + 27], s.to & 15);
    ram(0x47) = s.press;  // held: no second step
    run(0x58A6);
    EXPECT_EQ(ram(0x0501), s.to);
  }
  EXPECT_TRUE(queued_sounds().empty());
  ram(ram::demo_sounds_on) = 1;  // lets the request through to the queue
  ram(0x0501) = 0x2C;
  ram(0x46) = 0x11;  // attack and right newly pressed: only the sound
  ram(0x47) = 0;
  run(0x58A6);
  EXPECT_EQ(ram(0x0501), 0x2C);
  // The tune stopped through the request, then 0x00 and the sound's number queued directly.
  EXPECT_EQ(queued_sounds(), (std::vector<uint8_t>{0x3F, 0xFF, 0x00, 0x2C}));
}

TEST_F(ServiceTests, CrosshatchScreen) {
  for (uint8_t extended : {0, 1}) {
    take_posted_commands();
    ram(0x0504) = extended;
    ram(0xD4) = ram(0xD5) = ram(0xD6) = ram(0xD7) = 0x12;
    ram(0x0B) = 0;
    run(0x5913);  // set-up
    const std::vector<uint16_t> posted = take_posted_commands();
    EXPECT_EQ(posted.size(), 5u + extended);
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back(), extended ? 0x0221 : 0x022B);
    EXPECT_EQ(word(0xD4), 0);
    EXPECT_EQ(word(0xD6), 0);
    EXPECT_EQ(ram(0x0B), 1);
  }
  take_posted_commands();
  ram(0x0B) = 2;
  ram(0xF0) = 0;
  run(0x5913);
  EXPECT_EQ(take_posted_commands(), std::vector<uint16_t>{0x0F00});
  EXPECT_EQ(ram(0xF0), 0);
  EXPECT_EQ(ram(0x0B), 3);

  // The grid command: pens 1-7 white in both halves, 1024 tiles, attribute 0.
  std::memset(main_board.bg_vram, 0x77, sizeof main_board.bg_vram);
  ram(0x0500) = 5, ram(0x0501) = 6, ram(0xF0) = 1;
  run(0x594B);
  for (int e = 0; e < 9; e++) {
    const uint8_t expected = e >= 1 && e <= 7 ? 0xFF : 0x00;
    EXPECT_EQ(ram(static_cast<uint16_t>(0x1632 + e)), expected) << e;
    EXPECT_EQ(ram(static_cast<uint16_t>(0x1672 + e)), expected) << e;
  }
  for (int c = 0; c < 32; c++)
    for (int r = 0; r < 32; r++) {
      const bool edge_column = c % 16 == 15, edge_row = r % 16 == 15;
      const uint8_t code = edge_column ? (edge_row ? 0xBC : 0xBA) : (edge_row ? 0xBB : 0xB9);
      ASSERT_EQ(main_board.bg_vram[32 * c + r], code) << c << "," << r;
      ASSERT_EQ(main_board.bg_vram[0x400 + 32 * c + r], 0);
    }
  EXPECT_EQ(ram(0x0500), 0);
  EXPECT_EQ(ram(0x0501), 0);
  EXPECT_EQ(ram(0xF0), 0);
}

TEST_F(ServiceTests, ScrollTest) {
  struct Frame {
    uint8_t extended, held, before;
    int dx, dy;
    bool reset;
  };
  for (const Frame& f : {Frame{0, 0x02, 0, 0, 0, false}, Frame{0, 0x10, 0, 0, 0, false}, Frame{1, 0x02, 0, 1, 0, false},
                         Frame{1, 0x03, 0, 1, 0, false}, Frame{1, 0x01, 0x01, -1, 0, false},
                         Frame{1, 0x04, 0, 0, 1, false}, Frame{1, 0x08, 0, 0, -1, false},
                         Frame{1, 0x12, 0, 1, 0, false}, Frame{1, 0x10, 0, 0, 0, true},
                         Frame{1, 0x10, 0x10, 0, 0, false}}) {
    ram(0x0504) = f.extended;
    ram(0xD4) = 0x00, ram(0xD5) = 0x00;  // 0x0000: left wraps to 0xFFFF
    ram(0xD6) = 0x12, ram(0xD7) = 0xFF;
    ram(0x46) = f.held;
    ram(0x47) = f.before;
    run(0x59B3);
    EXPECT_EQ(word(0xD4), f.reset ? 0 : static_cast<uint16_t>(f.dx)) << int(f.held);
    EXPECT_EQ(word(0xD6), f.reset ? 0 : static_cast<uint16_t>(0x12FF + f.dy)) << int(f.held);
  }
}

// The Part's table of the bytes 0x5974-0x5985: each reading's instruction
// starts, decoded by the reference interpreter from the code image, are entries
// of the routine that holds that reading.
TEST(Crosshatch, ThreeReadingsAreEntriesOfTheirRoutines) {
  static uint8_t code[0x10000], memory[0x10000];
  ASSERT_TRUE(code_image_read(VF_BINARY_DIR "/generated/main_code.txt", [&](int bank, uint16_t address, uint8_t value) {
    if (bank == 3) code[address] = value;
  }));
  auto reading = [&](uint16_t from, uint16_t until) {
    RefMachine m{};
    m.memory = memory;
    m.code = code;
    m.cpu.pc = from;
    std::vector<uint16_t> starts;
    while (m.cpu.pc != until && starts.size() < 16) {
      starts.push_back(m.cpu.pc);
      if (ref_step(&m) != REF_OK) break;
    }
    return starts;
  };
  EXPECT_EQ(reading(0x5974, 0x5977), (std::vector<uint16_t>{0x5974, 0x5976}));
  EXPECT_EQ(reading(0x5977, 0x5987), (std::vector<uint16_t>{0x5977, 0x5979, 0x597B, 0x597D, 0x597F, 0x5981, 0x5985}));
  EXPECT_EQ(reading(0x5975, 0x5987),
            (std::vector<uint16_t>{0x5975, 0x5978, 0x597A, 0x597C, 0x597E, 0x5980, 0x5983, 0x5985}));

  std::map<uint16_t, M6809Routine> holder;
  for (uint32_t i = 0; i < m6809_entry_count; ++i)
    if (m6809_entry_table[i].bank == 3) holder[static_cast<uint16_t>(m6809_entry_table[i].pc)] = m6809_entry_table[i].routine;
  const M6809Routine grid = holder[0x594B], quadrant = holder[0x5977], third = holder[0x5975];
  EXPECT_TRUE(grid && quadrant && third && grid != quadrant && quadrant != third && grid != third);
  std::set<uint16_t> in_range;
  for (auto [pc, r] : holder)
    if (pc >= 0x5974 && pc <= 0x5985) in_range.insert(pc);
  EXPECT_EQ(in_range, (std::set<uint16_t>{0x5974, 0x5975, 0x5976, 0x5977, 0x5978, 0x5979, 0x597A, 0x597B, 0x597C,
                                          0x597D, 0x597E, 0x597F, 0x5980, 0x5981, 0x5983, 0x5985}));
  for (uint16_t pc : {0x5974, 0x5976}) EXPECT_EQ(holder[pc], grid) << pc;
  for (uint16_t pc : {0x5977, 0x5979}) EXPECT_EQ(holder[pc], quadrant) << pc;
  for (uint16_t pc : {0x5975, 0x5978, 0x597A, 0x597B, 0x597C, 0x597D, 0x597E, 0x597F, 0x5980, 0x5981, 0x5983, 0x5985})
    EXPECT_EQ(holder[pc], third) << pc;
  EXPECT_EQ(holder[0x59B2], third);
}

// Entering the bytes at each reading: the end of the grid command, a quadrant,
// and the third reading's instructions one after another into the quadrant loop.
TEST_F(ServiceTests, EnteringEachReading) {
  ram(0xF0) = 1;
  m6809.b = 0x42;
  run(0x5974);
  EXPECT_EQ(ram(0xF0), 0);
  EXPECT_EQ(m6809.b, 0x42u);

  std::memset(main_board.bg_vram, 0x77, sizeof main_board.bg_vram);
  m6809.x = 0x2A10, m6809.y = 0x0500, m6809.b = 0x03;
  run(0x5977);
  EXPECT_EQ(main_board.bg_vram[32 * 16 + 16], 0xB9);
  EXPECT_EQ(main_board.bg_vram[32 * 31 + 31], 0xBC);
  EXPECT_EQ(main_board.bg_vram[0x400 + 32 * 20 + 20], 0x03);
  EXPECT_EQ(main_board.bg_vram[32 * 15 + 31], 0x77);
  EXPECT_EQ(m6809.x, 0x2BFFu);

  struct Entry {
    uint16_t pc;
    bool clears_pool_c_free;
  };
  for (const Entry& e : {Entry{0x5975, true}, Entry{0x5978, true}, Entry{0x597A, true}, Entry{0x597C, true},
                         Entry{0x597E, false}, Entry{0x5980, false}, Entry{0x5983, false}}) {
    std::memset(main_board.bg_vram, 0x77, sizeof main_board.bg_vram);
    ram(0xA7) = 5;
    ram(0x00) = 0x81;
    ram(0x0500) = 1, ram(0x0501) = 1;  // one tile, one column, then the last column
    m6809.x = 0x2800, m6809.y = 0x0500, m6809.a = 0x00, m6809.b = 0x42;
    run(e.pc);
    EXPECT_EQ(ram(0xA7), e.clears_pool_c_free ? 0 : 5) << std::hex << e.pc;
    EXPECT_EQ(ram(0x00), 0x40) << std::hex << e.pc;        // LSR <$00 on the way
    // From 0x5985: one tile's code, the column's last tile (attribute B, kept),
    // then the last column of 15 tiles and its corner at column 1, row 1.
    EXPECT_EQ(main_board.bg_vram[0x01], 0xBB) << std::hex << e.pc;
    EXPECT_EQ(main_board.bg_vram[0x401], 0x42) << std::hex << e.pc;
    EXPECT_EQ(main_board.bg_vram[0x20], 0xBA) << std::hex << e.pc;
    EXPECT_EQ(main_board.bg_vram[0x21], 0xBC) << std::hex << e.pc;
  }
}

TEST_F(ServiceTests, SpriteTest) {
  const uint32_t s = m6809.s;
  ram(0x0B) = 4;
  std::memset(main_board.sprite_ram, 0x66, sizeof main_board.sprite_ram);
  run(0x59FB);
  EXPECT_EQ(ram(0x0B), 5);
  EXPECT_EQ(m6809.s, s);
  for (int k = 0; k < 40; k++) {
    const uint8_t* e = &main_board.sprite_ram[4 * k];
    EXPECT_EQ(e[0], 0xC4);
    EXPECT_EQ(e[1], 0x10);
    EXPECT_EQ(e[2], 0x40 + 0x15 * (k / 5)) << k;
    EXPECT_EQ(e[3], 0x30 + 0x20 * (k % 5)) << k;
  }
  EXPECT_EQ(main_board.sprite_ram[160], 0x66);

  // Colour and flips on new presses, the first of left, right, down, up.
  auto press = [&](uint8_t now, uint8_t before = 0) {
    ram(0x46) = now, ram(0x47) = before;
    run(0x5A68);
    for (int k = 1; k < 40; k++) EXPECT_EQ(main_board.sprite_ram[4 * k + 1], main_board.sprite_ram[1]);
    return main_board.sprite_ram[1];
  };
  std::vector<int> right, left;
  for (int i = 0; i < 4; i++) right.push_back(press(0x01));
  EXPECT_EQ(right, (std::vector<int>{0x20, 0x30, 0x00, 0x10}));
  for (int i = 0; i < 4; i++) left.push_back(press(0x02));
  EXPECT_EQ(left, (std::vector<int>{0x00, 0x30, 0x20, 0x10}));
  EXPECT_EQ(press(0x04), 0x14);
  EXPECT_EQ(press(0x04, 0x04), 0x14);  // held: once
  EXPECT_EQ(press(0x02), 0x04);        // left keeps the flip
  EXPECT_EQ(press(0x08), 0x0C);
  EXPECT_EQ(press(0x01), 0x10);        // right clears the flips
  EXPECT_EQ(press(0x03), 0x00);        // left before right
  EXPECT_EQ(press(0x0C), 0x04);        // down before up
  EXPECT_EQ(main_board.sprite_ram[160 + 1], 0x66);
}

}  // namespace

}  // namespace tests::service_tests_test
