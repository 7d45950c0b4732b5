// The start-up, the command loop and the DIP-switch decoding of region 0x6000,
// run as translated on the fixture ROM set's tables.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/bus_trace.h"
#include "tests/translated/region6000_support.h"

namespace tests::region6000_startup_test {

namespace {

constexpr uint16_t INITIALISE_SYSTEM = 0x607D;
constexpr uint16_t RUN_COMMAND_LOOP = 0x617F;
constexpr uint16_t COMMAND_HANDLERS = 0x6188;
constexpr uint16_t DEFAULT_INITIALS = 0x61AA;

class StartUp : public Region6000Fixture {};

TEST_F(StartUp, LeavesRamAsTheProgramExpectsItWhateverTheBootLeft) {
  rom->set_irq_vector(TEST_SENTINEL_PC);  // the first interrupt ends the run
  test_board_start(*rom);
  main_board.dsw1 = 0xDF;
  main_board.dsw2 = 0xFB;
  std::fill(std::begin(main_board.ram), std::end(main_board.ram), uint8_t{0x5A});
  std::fill(std::begin(main_board.sprite_ram), std::end(main_board.sprite_ram), uint8_t{0xA5});
  TestRunResult run;
  {
    BusTraceScope trace;
    run = test_run_from(INITIALISE_SYSTEM, 10);
  }
  ASSERT_TRUE(run.sentinel);

  // The interrupt pending since the RAM clear crossed a frame boundary is
  // taken right after the ANDCC, before the BRA into the command loop.
  std::vector<uint16_t> irq_pcs;
  for (const TestEvent& e : test_events)
    if (e.kind == TEST_IRQ) irq_pcs.push_back(e.pc);
  EXPECT_EQ(irq_pcs, std::vector<uint16_t>{0x615E});
  EXPECT_EQ(m6809.s, ram::system_stack - 12u);
  EXPECT_EQ(m6809.u, ram::user_stack);
  EXPECT_EQ(m6809.dp, 0u);
  EXPECT_EQ(m6809.f, 1u);

  std::vector<uint8_t> want(0x2000, 0);
  auto put8 = [&](uint16_t a, uint8_t v) { want[a] = v; };
  auto put16 = [&](uint16_t a, uint16_t v) { want[a] = uint8_t(v >> 8), want[a + 1u] = uint8_t(v); };
  put16(ram::command_queue_write_ptr, ram::command_queue);
  put16(ram::command_queue_read_ptr, ram::command_queue);
  put16(ram::sound_queue_write_ptr, ram::sound_queue);
  put16(ram::sound_queue_read_ptr, ram::sound_queue);
  for (uint16_t a = ram::command_queue; a < ram::command_queue_end; a++) put8(a, 0xFF);
  for (uint16_t a = ram::scroller_tables; a < ram::scroller_tables + 0x40; a++) put8(a, 0x10);
  for (uint16_t i = 0; i < 128; i++) {
    put8(uint16_t(ram::text_palette_copy + i), rom8(uint16_t(0x4000 + i), 4));
    put8(uint16_t(ram::sprite_palette_copy + i), rom8(uint16_t(0x4080 + i), 4));
  }
  for (uint16_t k = 0; k < 10; k++) {
    const uint16_t entry = uint16_t(ram::hiscore_entries + 7 * k);
    put16(uint16_t(ram::hiscore_table + 2 * k), entry);
    put16(entry, 0x0001);
    for (uint16_t c = 0; c < 3; c++) put8(uint16_t(entry + 4 + c), rom8(uint16_t(DEFAULT_INITIALS + 3 * k + c)));
  }
  put16(ram::top_score, 0x0001);
  put8(ram::screen_flip, 1);
  put8(ram::bank_shadow, 4);
  // The defaults 0xDF and 0xFB: demo sounds on, 1 coin 1 credit on slot A,
  // 3 lives, upright, the first bonus-life and difficulty settings.
  put8(ram::dip_switches_1, 0x20);
  put8(ram::dip_switches_2, 0x04);
  put8(ram::demo_sounds_on, 1);
  put16(ram::coin_slot_a + ram::coins_per_group, rom16(0x6208));
  put16(ram::coin_slot_b + ram::coins_per_group, 0x0101);
  put8(ram::starting_lives, rom8(0x61C8));
  const uint16_t bonus = rom16(0x61CC);
  put8(ram::bonus_life_every, rom8(bonus));
  put16(ram::bonus_life_table, uint16_t(bonus + 1));
  put8(ram::difficulty, rom8(0x6228));
  for (uint16_t a = ram::sprite_ram; a < ram::sprite_ram + 0x180; a++) put8(a, 0xF8);

  for (uint32_t a = 0; a < 0x2000; a++) {
    if (a >= m6809.s && a < ram::system_stack) continue;  // the interrupt's frame
    ASSERT_EQ(ram8(uint16_t(a)), want[a]) << std::hex << "at 0x" << a;
  }

  // The sound latch is cleared before the sound CPU is released; bank 4 stays.
  std::vector<BusAccess> hardware;
  for (const BusAccess& b : bus_trace)
    if (b.is_write && (b.address == ram::sound_latch || b.address == ram::sound_reset)) hardware.push_back(b);
  ASSERT_EQ(hardware.size(), 2u) << bus_trace_text(hardware);
  EXPECT_EQ(hardware[0].address, ram::sound_latch);
  EXPECT_EQ(hardware[0].value, 0);
  EXPECT_EQ(hardware[1].address, ram::sound_reset);
  EXPECT_EQ(hardware[1].value, 1);
  EXPECT_EQ(main_board.rom_bank, 4);
}

// An empty queue (free slots: bit 7 of the command byte set) is polled every
// 18 cycles, and the poll changes nothing.
TEST_F(StartUp, EmptyPollTakes18CyclesAndWrites) {
  for (uint16_t slot : {uint16_t{0xFFFF}, uint16_t{0x8500}}) {
    SCOPED_TRACE(slot);
    test_board_start(*rom);
    for (uint16_t a = ram::command_queue; a < ram::command_queue_end; a += 2) set_ram16(a, 0xFFFF);
    set_ram16(ram::command_queue_read_ptr, 0x0120);
    set_ram16(0x0120, slot);
    TestRunResult run;
    {
      BusTraceScope trace;
      run = test_run_from(RUN_COMMAND_LOOP, 1);
    }
    EXPECT_EQ(run.result, 0);
    std::vector<uint64_t> polls;
    for (const BusAccess& b : bus_trace) {
      EXPECT_FALSE(b.is_write) << bus_trace_text({b});
      if (b.address == ram::command_queue_read_ptr) polls.push_back(b.cycle);
    }
    ASSERT_GT(polls.size(), 1000u);
    for (size_t i = 1; i < polls.size(); i++) ASSERT_EQ(polls[i] - polls[i - 1], 18u) << "poll " << i;
    EXPECT_EQ(ram16(0x0120), slot);
    EXPECT_EQ(ram16(ram::command_queue_read_ptr), 0x0120);
  }
}

struct HandlerCall {
  uint8_t a, b;
  uint16_t x, y, read_ptr, return_pc;
  uint8_t bank, bank_shadow;
};
std::vector<HandlerCall> handler_calls;
M6809Routine real_handler_02 = nullptr;

// Records what the command loop hands a handler; the first handler then runs
// as translated, and the run stops as the second one is entered.
uint16_t record_handler(uint16_t pc) {
  const uint16_t s = uint16_t(m6809.s);
  handler_calls.push_back({uint8_t(m6809.a), uint8_t(m6809.b), uint16_t(m6809.x), uint16_t(m6809.y),
                           ram16(ram::command_queue_read_ptr), ram16(s), main_board.rom_bank,
                           ram8(ram::bank_shadow)});
  if (handler_calls.size() == 2) m6809_stop();
  return real_handler_02(pc);
}

// The last slot's command runs first, the read pointer wraps to 0x0100 (never
// 0x0140), and the next command runs after the handler's RTS to the loop.
TEST_F(StartUp, CommandsRunInRingOrderAcrossTheWrap) {
  test_board_start(*rom);
  handler_calls.clear();
  const uint16_t handler_02 = rom16(COMMAND_HANDLERS + 2 * 0x02);
  const uint16_t handler_0e = rom16(COMMAND_HANDLERS + 2 * 0x0E);
  ASSERT_NE(handler_02, handler_0e);
  real_handler_02 = m6809_bank_dispatch[3][handler_02 - 0x4000];
  ASSERT_NE(real_handler_02, nullptr);
  test_add_routine(3, handler_02, record_handler);
  test_add_routine(3, handler_0e, record_handler);
  for (uint16_t a = ram::command_queue; a < ram::command_queue_end; a += 2) set_ram16(a, 0xFFFF);
  set_ram16(0x013E, 0x020D);  // a message the fixture holds
  set_ram16(0x0100, 0x0E00);
  set_ram16(ram::command_queue_read_ptr, 0x013E);
  set_ram8(ram::bank_shadow, 1);
  main_board.rom_bank = 1;
  const std::vector<uint8_t> text_before(main_board.text_vram, main_board.text_vram + 0x800);
  test_run_from(RUN_COMMAND_LOOP, 10);

  ASSERT_EQ(handler_calls.size(), 2u);
  // The first command's message was written before the second command ran.
  EXPECT_NE(std::vector<uint8_t>(main_board.text_vram, main_board.text_vram + 0x800), text_before);
  const HandlerCall& first = handler_calls[0];
  EXPECT_EQ(first.a, 3);
  EXPECT_EQ(first.b, 0x0D);
  EXPECT_EQ(first.x, handler_02);
  EXPECT_EQ(first.y, 0xFFFF);
  EXPECT_EQ(first.read_ptr, 0x0100);
  EXPECT_EQ(first.return_pc, RUN_COMMAND_LOOP);
  EXPECT_EQ(first.bank, 3);
  EXPECT_EQ(first.bank_shadow, 3);
  const HandlerCall& second = handler_calls[1];
  EXPECT_EQ(second.b, 0x00);
  EXPECT_EQ(second.x, handler_0e);
  EXPECT_EQ(second.read_ptr, 0x0102);
  EXPECT_EQ(ram16(0x013E), 0xFFFF);
  EXPECT_EQ(ram16(0x0100), 0xFFFF);
}

struct DipCase {
  const char* name;
  uint8_t dsw1, dsw2;
  int coinage;      // coinage_table index
  bool to_slot_b;   // the slot that receives the ratio
  uint8_t flip, service, demo_sounds, free_play;
  int lives;        // lives_table index
  uint8_t cocktail;
  int bonus, difficulty;
};

void PrintTo(const DipCase& c, std::ostream* out) { *out << c.name; }

class DipDecoding : public StartUp, public ::testing::WithParamInterface<DipCase> {};

TEST_P(DipDecoding, SettingsLandOnTheirTableEntries) {
  const DipCase& c = GetParam();
  test_board_start(*rom);
  main_board.dsw1 = c.dsw1;
  main_board.dsw2 = c.dsw2;
  for (uint16_t routine : {uint16_t{0x622C}, uint16_t{0x6239}}) ASSERT_TRUE(test_run_to_sentinel(routine).sentinel);
  // decode_dip_switch_1's registers: A = 2 x index, B = the byte, X = the ratio, Y = the slot.
  EXPECT_EQ(m6809.a, 2u * c.coinage);
  EXPECT_EQ(m6809.b, uint8_t(~c.dsw1));
  EXPECT_EQ(m6809.x, rom16(uint16_t(0x6208 + 2 * c.coinage)));
  EXPECT_EQ(m6809.y, c.to_slot_b ? ram::coin_slot_b : ram::coin_slot_a);
  ASSERT_TRUE(test_run_to_sentinel(0x6274).sentinel);

  EXPECT_EQ(ram8(ram::dip_switches_1), uint8_t(~c.dsw1));
  EXPECT_EQ(ram8(ram::dip_switches_2), uint8_t(~c.dsw2));
  const uint16_t chosen = c.to_slot_b ? ram::coin_slot_b : ram::coin_slot_a;
  const uint16_t other = c.to_slot_b ? ram::coin_slot_a : ram::coin_slot_b;
  EXPECT_EQ(ram16(chosen + ram::coins_per_group), rom16(uint16_t(0x6208 + 2 * c.coinage)));
  EXPECT_EQ(ram16(other + ram::coins_per_group), 0x0101);
  EXPECT_EQ(ram8(ram::dip_flip), c.flip);
  EXPECT_EQ(ram8(ram::service_mode_on), c.service);
  EXPECT_EQ(ram8(ram::demo_sounds_on), c.demo_sounds);
  EXPECT_EQ(ram8(ram::free_play), c.free_play);
  EXPECT_EQ(ram8(ram::starting_lives), rom8(uint16_t(0x61C8 + c.lives)));
  EXPECT_EQ(ram8(ram::cocktail), c.cocktail);
  const uint16_t entry = rom16(uint16_t(0x61CC + 2 * c.bonus));
  EXPECT_EQ(ram8(ram::bonus_life_every), rom8(entry));
  EXPECT_EQ(ram16(ram::bonus_life_table), entry + 1);  // past the flag byte
  EXPECT_EQ(ram8(ram::difficulty), rom8(uint16_t(0x6228 + c.difficulty)));
  EXPECT_EQ(m6809.a, ram8(ram::difficulty));
  EXPECT_EQ(m6809.b, 2u * c.bonus);
  EXPECT_EQ(m6809.x, 0x6228u);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, DipDecoding,
    ::testing::Values(
        DipCase{"defaults", 0xDF, 0xFB, 0, false, 0, 0, 1, 0, 0, 0, 0, 0},
        DipCase{"free_play_coin_b_demo_off", 0xE0, 0xFB, 15, true, 0, 0, 0, 1, 0, 0, 0, 0},
        DipCase{"every_switch_on", 0x00, 0x00, 15, true, 1, 1, 1, 1, 3, 0, 3, 3},
        DipCase{"two_coins_three_credits", 0xF7, 0xFF, 8, false, 0, 0, 0, 0, 0, 1, 0, 0},
        DipCase{"one_coin_seven_credits_coin_b", 0x29, 0x56, 6, true, 1, 1, 0, 0, 1, 1, 1, 1},
        DipCase{"four_coins_three_credits", 0xD1, 0x2E, 14, false, 0, 0, 1, 0, 1, 1, 2, 2}),
    [](const ::testing::TestParamInfo<DipCase>& p) { return std::string(p.param.name); });

}  // namespace

}  // namespace tests::region6000_startup_test
