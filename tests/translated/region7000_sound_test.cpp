// The sound requests: every stub's commands, the gate on demo sounds and a
// running game, and the ring that keeps no count (63 unsent bytes read as none),
// with the region 0x6000 writer and sender they go through.
#include <gtest/gtest.h>

#include <vector>

#include "tests/translated/region7000_core_support.h"

namespace tests::region7000_sound_test {

namespace {

constexpr uint16_t REQUEST_SOUND = 0x776D;
constexpr uint16_t SEND_SOUND_COMMAND = 0x7788;
constexpr uint8_t FF = 0xFF;

struct Stub {
  uint16_t pc;
  std::vector<uint8_t> queued;
};
// clang-format off
const Stub STUBS[] = {
    {0x779E, {0x00}}, {0x77A3, {0x3A}}, {0x77C3, {0x01}}, {0x77C8, {0x02}}, {0x77CD, {0x03}}, {0x77D2, {0x04}},
    {0x77D7, {0x05}}, {0x77DC, {0x06, FF}}, {0x77E1, {0x07, 0x08}}, {0x77EB, {0x1D}}, {0x77F0, {0x0B, FF}},
    {0x77F5, {0x0C, FF}}, {0x77FA, {0x0D}}, {0x77FF, {0x0E}}, {0x7804, {0x0F, FF}}, {0x7809, {0x10}},
    {0x780E, {0x12, FF}}, {0x7818, {0x14, FF}}, {0x781D, {0x17, FF}}, {0x7822, {0x18}}, {0x7827, {0x19}},
    {0x782C, {0x1A, FF}}, {0x7831, {0x1B, FF}}, {0x7836, {0x1C}}, {0x7840, {0x1E, FF}}, {0x7845, {0x1F, FF}},
    {0x784A, {0x20}}, {0x784F, {0x21, FF}}, {0x7854, {0x22, FF}}, {0x7859, {0x23, FF}}, {0x785E, {0x24}},
    {0x7863, {0x25}}, {0x7868, {0x26}}, {0x786D, {0x27}}, {0x7872, {0x2C}}, {0x7877, {0x28}},
    {0x787C, {0x3F, 0x00, 0x2F}}, {0x7887, {0x30}}, {0x788C, {0x3F, 0x00, 0x31}}, {0x7897, {0x32}},
    {0x789C, {0x36, FF}}, {0x78A1, {0x37}}, {0x78A6, {0x38}}, {0x78B5, {0x3B}}, {0x78BA, {0x3C, FF}},
    {0x78BF, {0x3D, FF}}, {0x78C4, {0x3E}}, {0x78C9, {0x3F}},
};
// clang-format on

using SoundRequests = Region7000CoreFixture;

// Each stub queues its commands in order and returns to its caller with B =
// the last byte and X, U as they were.
TEST_F(SoundRequests, EveryStubQueuesItsCommands) {
  start();
  for (const Stub& stub : STUBS) {
    reset_sound_queue(0x017D);  // the ring wraps under the longer stubs
    m6809.x = 0x1234;
    m6809.u = 0x5678;
    call(stub.pc);
    EXPECT_EQ(queued_sounds(), stub.queued) << std::hex << stub.pc;
    EXPECT_EQ(m6809.b, stub.queued.back()) << std::hex << stub.pc;
    EXPECT_EQ(m6809.x, 0x1234u);
    EXPECT_EQ(m6809.u, 0x5678u);
  }
}

// Neither demo sounds nor a game: nothing is queued, A and B are kept. Either
// one lets the commands through; Y is the new write pointer.
TEST_F(SoundRequests, TheGateTestsDemoSoundsAndTheGame) {
  start();
  struct Case {
    uint8_t demo_sounds_on, game_running;
    bool queued;
  };
  for (const Case& c : {Case{0, 0, false}, Case{1, 0, true}, Case{0, 1, true}, Case{0x20, 0, true}}) {
    reset_sound_queue();
    set_ram8(ram::game_running, c.game_running);
    set_ram8(ram::demo_sounds_on, c.demo_sounds_on);
    m6809.a = 0x5A;
    m6809.b = 0x11;
    call(REQUEST_SOUND);
    EXPECT_EQ(m6809.a, 0x5Au);
    EXPECT_EQ(m6809.b, 0x11u);
    if (c.queued) {
      EXPECT_EQ(queued_sounds(), std::vector<uint8_t>{0x11});
      EXPECT_EQ(m6809.y, ram16(ram::sound_queue_write_ptr));
    } else {
      EXPECT_TRUE(queued_sounds().empty());
      EXPECT_EQ(ram16(ram::sound_queue_write_ptr), ram::sound_queue);
    }
  }
}

// 61 bytes wait; a 62nd is kept; a 63rd makes the write pointer meet the read
// pointer, and the ring reads as empty: the sender writes nothing to the latch.
TEST_F(SoundRequests, The63rdUnsentByteEmptiesTheRing) {
  start();
  reset_sound_queue(0x0150);
  set_ram16(ram::sound_queue_write_ptr, 0x014E);  // 0x0150 + 61, wrapped at 0x017F
  EXPECT_EQ(queued_sounds().size(), 61u);
  m6809.b = 0x21;
  call(REQUEST_SOUND);
  EXPECT_EQ(queued_sounds().size(), 62u);
  m6809.b = 0x22;
  call(REQUEST_SOUND);
  EXPECT_EQ(ram16(ram::sound_queue_write_ptr), 0x0150);
  EXPECT_TRUE(queued_sounds().empty());
  EXPECT_EQ(ram8(0x014F), 0x22);  // stored all the same
  const uint32_t writes = main_board.sound_latch_writes;
  call(SEND_SOUND_COMMAND);
  EXPECT_EQ(main_board.sound_latch_writes, writes);
}

// request_sound_0b in a game: the latch gets 0x0B on one send and 0xFF on the
// next; the byte at 0x017E is followed by 0x0140.
TEST_F(SoundRequests, ACommandAndItsSeparatorLeaveOneASend) {
  start();
  reset_sound_queue(0x017E);
  call(0x77F0);
  EXPECT_EQ(ram8(0x017E), 0x0B);
  EXPECT_EQ(ram8(0x0140), 0xFF);
  std::vector<uint8_t> sent;
  for (int frame = 0; frame < 3; frame++) {
    const uint32_t writes = main_board.sound_latch_writes;
    call(SEND_SOUND_COMMAND);
    if (main_board.sound_latch_writes != writes) sent.push_back(main_board.sound_latch);
  }
  EXPECT_EQ(sent, (std::vector<uint8_t>{0x0B, 0xFF}));
  EXPECT_EQ(ram16(ram::sound_queue_read_ptr), 0x0141);
}

// A simple stub costs its LDB immediate (2 cycles) and JMP extended (4) on
// top of request_sound, on either way through the gate.
TEST_F(SoundRequests, ASimpleStubCostsSixCycles) {
  start();
  for (uint8_t game : {0, 1}) {
    reset_sound_queue();
    set_ram8(ram::game_running, game);
    set_ram8(ram::demo_sounds_on, 0);
    uint64_t at = m6809.cycles;
    m6809.b = 0x3F;
    call(REQUEST_SOUND);
    const uint64_t direct = m6809.cycles - at;
    reset_sound_queue();
    set_ram8(ram::game_running, game);
    at = m6809.cycles;
    call(0x78C9);  // request_sound_3f
    EXPECT_EQ(m6809.cycles - at, direct + 6) << int(game);
  }
}

// The whole program from the reset with demo sounds on: a coin in attract mode
// before the demo is counted and its sounds reach the latch, 0x3F through
// request_sound_3f's gate, then 0x35 and 0xFF, one a frame.
std::vector<uint8_t> latch_values;
void record_latch(BoardState*, uint8_t value) { latch_values.push_back(value); }
constexpr uint64_t COIN_FRAME = 700;  // attract mode, before the demo's set-up
size_t latch_values_before_coin = 0;
uint16_t credits_before_coin = 0xFFFF;
void press_coin(uint64_t frame) {
  if (frame == COIN_FRAME) {
    latch_values_before_coin = latch_values.size();
    credits_before_coin = ram16(ram::credits);
  }
  main_board.system = frame >= COIN_FRAME && frame < COIN_FRAME + 3 ? 0xBF : 0xFF;
}

TEST(Region7000Run, ACoinInAttractIsTakenWithItsSound) {
  auto rom = std::make_unique<TestRomImage>();
  ASSERT_TRUE(bank3_fixture_rom(rom.get()));
  test_board_start(*rom);
  main_board.dsw1 = 0xDF;  // demo sounds on, 1 coin 1 credit
  main_board.dsw2 = 0xFF;
  main_board.system = main_board.p1 = main_board.p2 = 0xFF;
  main_board.on_sound_latch = record_latch;
  latch_values.clear();
  test_on_frame = press_coin;
  EXPECT_EQ(m6809_run(COIN_FRAME + 20), 0);  // from the reset vector
  for (const TestEvent& e : test_events) ASSERT_NE(e.kind, TEST_FAULT) << e.message;
  EXPECT_EQ(ram8(ram::game_mode), 1);
  EXPECT_EQ(credits_before_coin, 0);
  EXPECT_EQ(ram16(ram::credits), 1);
  EXPECT_EQ(std::vector<uint8_t>(latch_values.begin() + long(latch_values_before_coin), latch_values.end()),
            (std::vector<uint8_t>{0x3F, 0x35, 0xFF}));
}
}  // namespace

}  // namespace tests::region7000_sound_test
