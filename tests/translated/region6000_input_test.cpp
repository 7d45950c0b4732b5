// The per-frame hardware service of region 0x6000 (video registers, input
// ports, coins and credits, the sound queue) and its small services (random
// numbers, command posting, sprite hiding, player input), run as translated.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/bus_trace.h"
#include "tests/translated/region6000_support.h"

namespace tests::region6000_input_test {

namespace {

// Each test prepares the emulated board's RAM, ports and CPU registers, enters one translated
// routine by its address and compares what it leaves behind with worked values. The coin tests run
// two routines a frame, port sampling and then the coin service, and read the result from the
// credits, the slot's counters, the bus trace or the drained sound queue. Board, CPU and trace are
// globals, so a test that loops over cases either writes its inputs afresh or calls SetUp again,
// or one case would leak into the next.
constexpr uint16_t WRITE_VIDEO_REGISTERS = 0x6755;
constexpr uint16_t READ_INPUT_PORTS = 0x6772;
constexpr uint16_t SERVICE_COINS = 0x67B3;
constexpr uint16_t HIDE_ALL_SPRITES = 0x68DF;
constexpr uint16_t NEXT_RANDOM = 0x68F9;
constexpr uint16_t POST_COMMAND = 0x6909;
constexpr uint16_t READ_PLAYER_INPUT = 0x691C;
constexpr uint16_t ENQUEUE_SOUND_COMMAND = 0x7775;
constexpr uint16_t SEND_SOUND_COMMAND = 0x7788;

class Service : public Region6000Fixture {
 public:
  void SetUp() override {
    Region6000Fixture::SetUp();
    // A fatal assertion in the base set-up returns only from that function, so without this check
    // the code would go on to use rom after a failure.
    if (HasFatalFailure()) return;
    test_board_start(*rom);
    // Equal read and write pointers mean an empty queue; drain_sound_queue relies on this to send
    // nothing until a test queues something.
    set_ram16(ram::sound_queue_write_ptr, ram::sound_queue);
    set_ram16(ram::sound_queue_read_ptr, ram::sound_queue);
    set_ram16(ram::command_queue_write_ptr, ram::command_queue);
    // Both slots start at one coin for one credit, so a test that wants another ratio changes only
    // its own slot.
    for (uint16_t slot : {ram::coin_slot_a, ram::coin_slot_b}) {
      set_ram8(uint16_t(slot + ram::coins_per_group), 1);
      set_ram8(uint16_t(slot + ram::credits_per_group), 1);
    }
  }
  // The fatal assertion leaves only this helper: after a failed run the calling test carries on,
  // and its later checks may fail as a consequence.
  void run(uint16_t entry) { ASSERT_TRUE(test_run_to_sentinel(entry).sentinel) << std::hex << entry; }
  // One frame's part of the coin service: the ports sampled, then the coins.
  // `pressed` holds the system bits that are down (1 = pressed).
  void coin_frame(uint8_t pressed) {
    // The port is active low, so the pressed bits are inverted: 0x40 down is written as 0xBF.
    main_board.system = uint8_t(~pressed);
    run(READ_INPUT_PORTS);
    run(SERVICE_COINS);
  }
  // What the sound queue would send, drained one byte a call.
  std::vector<uint8_t> drain_sound_queue() {
    std::vector<uint8_t> sent;
    // The bound of 80 is above the ring's 63 bytes, so a full drain fits, and a routine that never
    // stopped sending still ends the loop.
    for (int frame = 0; frame < 80; frame++) {
      const uint32_t writes = main_board.sound_latch_writes;
      run(SEND_SOUND_COMMAND);
      // The write count, not the latch value, shows whether a byte was sent, because two equal
      // bytes in a row would leave the latch unchanged.
      if (main_board.sound_latch_writes == writes) break;
      EXPECT_EQ(main_board.sound_latch_writes, writes + 1);
      sent.push_back(main_board.sound_latch);
    }
    return sent;
  }
};

// The expected latch bit is the two flips exclusive-ored: 1 and 0 give 1, 1 and 1 give 0. y_hi and
// y_lo are the two's complement of scroll_y, so 0x0010 becomes 0xFFF0.
struct VideoCase {
  uint8_t screen_flip, dip_flip;
  uint16_t scroll_x, scroll_y;
  uint8_t latch, y_hi, y_lo;
};

TEST_F(Service, VideoRegistersGetTheFlipAndTheNegatedVerticalScroll) {
  const VideoCase cases[] = {
      {1, 0, 0x1234, 0x0000, 1, 0x00, 0x00},
      {1, 1, 0x0001, 0x0001, 0, 0xFF, 0xFF},
      {0, 0, 0xFF00, 0x0010, 0, 0xFF, 0xF0},
  };
  for (const VideoCase& c : cases) {
    set_ram8(ram::screen_flip, c.screen_flip);
    set_ram8(ram::dip_flip, c.dip_flip);
    set_ram16(ram::scroll_x, c.scroll_x);
    set_ram16(ram::scroll_y, c.scroll_y);
    std::vector<BusAccess> writes;
    {
      BusTraceScope trace;
      run(WRITE_VIDEO_REGISTERS);
    }
    // Writes below 0x3000 are left out, so the count of five covers the video registers alone.
    for (const BusAccess& b : bus_trace)
      if (b.is_write && b.address >= 0x3000) writes.push_back(b);
    ASSERT_EQ(writes.size(), 5u);
    const uint16_t order[] = {ram::control_latch, ram::bg_scroll_x_hi, ram::bg_scroll_x_lo, ram::bg_scroll_y_hi,
                              ram::bg_scroll_y_lo};
    const uint8_t values[] = {c.latch, uint8_t(c.scroll_x >> 8), uint8_t(c.scroll_x), c.y_hi, c.y_lo};
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(writes[i].address, order[i]) << i;
      // Only bit 0 of the control latch is compared, as the cases say nothing about its other
      // bits; the scroll bytes are compared whole.
      EXPECT_EQ(writes[i].value & (i == 0 ? 1 : 0xFF), values[i]) << i;
    }
    EXPECT_EQ(main_board.control_latch & 1, c.latch);
  }
}

// The history moves up a place; the players' previous bytes are last frame's
// although the shift passes older bytes through them.
TEST_F(Service, InputPortsKeepTheirHistory) {
  // Each byte is filled with its own address plus 0x10, so a value found later names where it came
  // from: 0x56 in p1_port_prev was at 0x46 before the call.
  for (uint16_t a = 0x42; a <= 0x49; a++) set_ram8(a, uint8_t(0x10 + a));
  main_board.system = 0xBF;  // coin 1 held
  main_board.p1 = 0xFE;
  main_board.p2 = 0xFF;
  run(READ_INPUT_PORTS);
  EXPECT_EQ(ram8(ram::system_port), 0x40);
  EXPECT_EQ(ram8(ram::system_port_history), 0x52);
  EXPECT_EQ(ram8(ram::system_port_history + 1), 0x53);
  EXPECT_EQ(ram8(ram::system_port_history + 2), 0x54);
  EXPECT_EQ(ram8(ram::p1_port), 0x01);
  EXPECT_EQ(ram8(ram::p1_port_prev), 0x56);
  EXPECT_EQ(ram8(ram::p2_port), 0x00);
  EXPECT_EQ(ram8(ram::p2_port_prev), 0x58);
  EXPECT_EQ(m6809.x, 0x0042u);
  EXPECT_EQ(m6809.y, 0x0043u);
  EXPECT_EQ(m6809.b, 0u);
}

TEST_F(Service, RandomNumbersFollowTheShiftRegister) {
  set_ram16(ram::rng_state, 0x87CD);
  // The low byte moves left and takes one new bit at the bottom: 0xCD becomes 0x9A with a 0, then
  // 0x35 with a 1. After eight calls the old low byte 0xCD has become the high byte.
  const uint8_t want[] = {0x9A, 0x35, 0x6B, 0xD6, 0xAD, 0x5A, 0xB5, 0x6A};
  for (uint8_t w : want) {
    run(NEXT_RANDOM);
    EXPECT_EQ(m6809.b, w);
    EXPECT_EQ(ram8(ram::rng_value), w);
  }
  EXPECT_EQ(ram16(ram::rng_state), 0xCD6A);  // eight shifts on from 0x87CD
  set_ram16(ram::rng_state, 0x87CD);
  int calls = 0;
  // The state starts at the value that ends the loop, so the test must come after the first call.
  // The limit of 40000 stops a sequence that never returns; the expected period is 2^15 - 1.
  do {
    run(NEXT_RANDOM);
    calls++;
  } while (ram16(ram::rng_state) != 0x87CD && calls < 40000);
  EXPECT_EQ(calls, 32767);
  // All ones is the state that maps to itself. Zero is not stuck: it steps to 0x0001.
  for (uint16_t fixed : {uint16_t{0xFFFF}, uint16_t{0x0000}}) {
    set_ram16(ram::rng_state, fixed);
    run(NEXT_RANDOM);
    EXPECT_EQ(ram16(ram::rng_state), fixed == 0xFFFF ? 0xFFFF : 0x0001);
  }
}

TEST_F(Service, PostCommandFillsTheRingAndWrapsAfterTheLastSlot) {
  // Two slots remain before the ring's end at 0x0140, so the third command must land at 0x0100 and
  // leave the pointer at 0x0102.
  set_ram16(ram::command_queue_write_ptr, 0x013C);
  for (uint16_t d : {uint16_t{0x0405}, uint16_t{0x0E01}, uint16_t{0x0207}}) {
    m6809.a = d >> 8;
    m6809.b = d & 0xFF;
    run(POST_COMMAND);
    EXPECT_EQ(m6809.a << 8 | m6809.b, d);
    EXPECT_EQ(m6809.y, ram16(ram::command_queue_write_ptr));
  }
  EXPECT_EQ(ram16(0x013C), 0x0405);
  EXPECT_EQ(ram16(0x013E), 0x0E01);
  EXPECT_EQ(ram16(0x0100), 0x0207);
  EXPECT_EQ(ram16(ram::command_queue_write_ptr), 0x0102);
}

TEST_F(Service, HideAllSpritesClearsTheFirst96EntriesAndKeepsU) {
  // The fill of 0x11 covers all 512 bytes, so a write past the 96 four-byte entries (0x180 bytes,
  // up to 0x1F80) would show.
  for (uint16_t a = 0x1E00; a < 0x2000; a++) set_ram8(a, 0x11);
  m6809.u = 0x1234;
  m6809.b = 0x77;
  const uint64_t before = m6809.cycles;
  // Called directly rather than through run, because the cycle count in the result is needed.
  const TestRunResult r = test_run_to_sentinel(HIDE_ALL_SPRITES);
  ASSERT_TRUE(r.sentinel);
  for (uint16_t a = 0x1E00; a < 0x2000; a++) ASSERT_EQ(ram8(a), a < 0x1F80 ? 0xF8 : 0x11) << std::hex << a;
  EXPECT_EQ(m6809.u, 0x1234u);
  EXPECT_EQ(m6809.b, 0u);
  EXPECT_EQ(m6809.x, 0xF8F8u);
  EXPECT_EQ(m6809.y, 0xF8F8u);
  EXPECT_EQ(m6809.s, TEST_STACK);
  EXPECT_EQ(r.cycles - before, 24u * 40 + 36);
}

// Port 2 is read only when player 2 is up and the cabinet is cocktail; the other three
// combinations read port 1.
struct PlayerCase {
  uint8_t current_player, cocktail;
  uint8_t want;  // 1 for p1_port, 2 for p2_port
};

TEST_F(Service, PlayerInputInAGameComesFromThePlayersPort) {
  const PlayerCase cases[] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 2}};
  for (const PlayerCase& c : cases) {
    set_ram8(ram::game_running, 1);
    set_ram8(ram::current_player, c.current_player);
    set_ram8(ram::cocktail, c.cocktail);
    set_ram8(ram::p1_port, 0x21);
    set_ram8(ram::p2_port, 0x12);
    // The old controls differ from both ports, so their move to player_controls_prev, and into A,
    // can be told from a fresh read.
    set_ram8(ram::player_controls, 0x08);
    run(READ_PLAYER_INPUT);
    EXPECT_EQ(ram8(ram::player_controls), c.want == 1 ? 0x21 : 0x12);
    EXPECT_EQ(ram8(ram::player_controls_prev), 0x08);
    EXPECT_EQ(m6809.a, 0x08u);
  }
}

// A record {controls, n} gives its controls for n + 1 calls; the first record
// waits for the count left from before; bank 2 is selected for the read.
TEST_F(Service, DemoInputPlaysTheRecordedStream) {
  const uint16_t stream = 0x4D00;
  rom->main_at(stream, 2) = 0x01;
  rom->main_at(stream + 1, 2) = 0x03;
  rom->main_at(stream + 2, 2) = 0x20;
  rom->main_at(stream + 3, 2) = 0x00;
  rom->main_at(stream + 4, 2) = 0x10;
  rom->main_at(stream + 5, 2) = 0x01;
  test_board_start(*rom);
  set_ram8(ram::game_running, 0);
  set_ram16(ram::demo_input_ptr, stream);
  set_ram8(ram::demo_input_timer, 1);  // left over
  set_ram8(ram::player_controls, 0x04);
  std::vector<uint8_t> seen;
  for (int call = 0; call < 8; call++) {
    // The bank is reset before each call, so the 2 seen after call 1, the first to fetch a record,
    // was selected in that call.
    main_board.rom_bank = 0;
    run(READ_PLAYER_INPUT);
    seen.push_back(ram8(ram::player_controls));
    if (call == 1) {
      EXPECT_EQ(main_board.rom_bank, 2);
    }
  }
  // Call 0 uses up the leftover count and keeps 0x04. The record {0x01, 3} then covers calls 1 to
  // 4, {0x20, 0} call 5 and {0x10, 1} calls 6 and 7.
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x04, 0x01, 0x01, 0x01, 0x01, 0x20, 0x10, 0x10}));
  EXPECT_EQ(ram16(ram::demo_input_ptr), stream + 6);
  EXPECT_EQ(ram8(ram::bank_shadow), 0);
}

// Coin 1 down in frames 10-14: the press is seen in frame 11, the coin is
// counted on the release in frame 16, and the counter pulse starts in the
// next frame's meter pass.
TEST_F(Service, CoinIsCountedOnItsDebouncedRelease) {
  std::vector<uint16_t> credits;
  std::vector<int> meter_writes;
  for (int frame = 0; frame < 60; frame++) {
    {
      BusTraceScope trace;
      coin_frame(frame >= 10 && frame <= 14 ? 0x40 : 0x00);
    }
    credits.push_back(ram16(ram::credits));
    // Frame and value are packed into one number: 35 is a 1 written in frame 17, 94 a 0 in frame
    // 47, which makes a pulse of 30 frames.
    for (const BusAccess& b : bus_trace)
      if (b.is_write && b.address == ram::coin_counter_a) meter_writes.push_back(frame * 2 + b.value);
    if (frame == 11) {
      EXPECT_EQ(ram8(ram::coin_slot_a + ram::coin_pending), 1);
    }
  }
  for (int frame = 0; frame < 60; frame++) EXPECT_EQ(credits[frame], frame >= 16 ? 1 : 0) << frame;
  EXPECT_EQ(meter_writes, (std::vector<int>{17 * 2 + 1, 47 * 2 + 0}));
  EXPECT_EQ(ram8(ram::coin_slot_a + ram::coin_pending), 0);
  // The coin sound: 0x3F asked for (demo sounds off), 0x35 and 0xFF queued.
  EXPECT_EQ(drain_sound_queue(), (std::vector<uint8_t>{0x35, 0xFF}));
}

struct HoldCase {
  int frames_down;
  uint16_t credits;
};

TEST_F(Service, CoinHeldTooLongOrTooShortGivesNothing) {
  // Both edges of the accepted range are tried: 2 to 60 frames down give a credit, while 1 and 61
  // do not.
  const HoldCase cases[] = {{1, 0}, {2, 1}, {60, 1}, {61, 0}, {90, 0}};
  for (const HoldCase& c : cases) {
    SetUp();
    // Five idle frames come first and fifteen follow the release, enough for the debounced release
    // to be counted before the credits are read.
    for (int frame = 0; frame < c.frames_down + 20; frame++) coin_frame(frame >= 5 && frame < 5 + c.frames_down ? 0x80 : 0);
    EXPECT_EQ(ram16(ram::credits), c.credits) << c.frames_down << " frames";
    EXPECT_EQ(ram8(ram::coin_slot_b + ram::coin_pending), 0) << c.frames_down << " frames";
  }
}

// One frame up, three down and four up: the coin is counted in frame 5, the second frame after the
// release, so each call completes one coin.
void insert_coin(Service* t, uint8_t bit) {
  for (int frame = 0; frame < 8; frame++) t->coin_frame(frame >= 1 && frame <= 3 ? bit : 0);
}

TEST_F(Service, CoinGroupsCountTheirCoinsAndStopAtTheTop) {
  set_ram8(ram::coin_slot_a + ram::coins_per_group, 2);
  insert_coin(this, 0x40);
  EXPECT_EQ(ram16(ram::credits), 0);
  EXPECT_EQ(ram8(ram::coin_slot_a + ram::coin_count), 1);
  // The coin's single meter pulse is either still waiting or already running on the timer, so the
  // two together must make one.
  EXPECT_EQ(ram8(ram::coin_slot_a + ram::meter_pulses) + (ram8(ram::coin_slot_a + ram::meter_timer) != 0), 1);
  insert_coin(this, 0x40);
  EXPECT_EQ(ram16(ram::credits), 1);
  EXPECT_EQ(ram8(ram::coin_slot_a + ram::coin_count), 0);

  // Two credits a coin at 0xFFFE: dropped, the group's coin still consumed.
  set_ram16(ram::credits, 0xFFFE);
  set_ram8(ram::coin_slot_b + ram::credits_per_group, 2);
  insert_coin(this, 0x80);
  // Adding 2 would overflow 16 bits, and the credits are not topped up to 0xFFFF either.
  EXPECT_EQ(ram16(ram::credits), 0xFFFE);
  EXPECT_EQ(ram8(ram::coin_slot_b + ram::coin_count), 0);

  // The service switch: one credit on its debounced press, none at 0xFFFF.
  set_ram16(ram::credits, 5);
  // Empties out the sounds of the earlier coins, so the next drain shows only what the service
  // switch queued.
  drain_sound_queue();
  insert_coin(this, 0x20);
  EXPECT_EQ(ram16(ram::credits), 6);
  EXPECT_EQ(ram8(ram::coin_slot_a + ram::coin_count), 0);
  EXPECT_EQ(drain_sound_queue(), (std::vector<uint8_t>{0x35, 0xFF}));
  set_ram16(ram::credits, 0xFFFF);
  insert_coin(this, 0x20);
  EXPECT_EQ(ram16(ram::credits), 0xFFFF);
  EXPECT_TRUE(drain_sound_queue().empty());
}

TEST_F(Service, CoinSoundDependsOnTheGameAndTheDemoSounds) {
  // During a game the coin is silent. Outside one, 0x35 and 0xFF are sent either way, and 0x3F
  // goes ahead of them only with demo sounds on.
  struct {
    uint8_t game_running, demo_sounds_on;
    std::vector<uint8_t> sent;
  } cases[] = {{1, 1, {}}, {0, 0, {0x35, 0xFF}}, {0, 1, {0x3F, 0x35, 0xFF}}};
  for (const auto& c : cases) {
    SetUp();
    set_ram8(ram::game_running, c.game_running);
    set_ram8(ram::demo_sounds_on, c.demo_sounds_on);
    insert_coin(this, 0x40);
    EXPECT_EQ(ram16(ram::credits), 1);
    EXPECT_EQ(drain_sound_queue(), c.sent);
  }
}

// Three coins in quick succession: pulses start 61 frames apart, each on for 30.
TEST_F(Service, CounterPulsesAreSpacedBy61Frames) {
  std::vector<std::pair<int, uint8_t>> writes;
  // The three coins take the first 24 frames; the rest let the waiting pulses play out, the last
  // one ending 152 frames after the first began.
  for (int frame = 0; frame < 220; frame++) {
    const int phase = frame % 8;
    const uint8_t down = frame < 24 && phase >= 1 && phase <= 3 ? 0x80 : 0;
    {
      BusTraceScope trace;
      coin_frame(down);
    }
    for (const BusAccess& b : bus_trace)
      if (b.is_write && b.address == ram::coin_counter_b) writes.push_back({frame, b.value});
  }
  EXPECT_EQ(ram16(ram::credits), 3);
  ASSERT_EQ(writes.size(), 6u);
  // Times are measured from the first write, so this test fixes the spacing and not the delay
  // after the coin.
  const int n = writes[0].first;
  const std::pair<int, uint8_t> want[] = {{n, 1},      {n + 30, 0},  {n + 61, 1},
                                          {n + 91, 0}, {n + 122, 1}, {n + 152, 0}};
  for (int i = 0; i < 6; i++) EXPECT_EQ(writes[i], want[i]) << i;
}

// The ring holds 63 bytes: 62 waiting are all sent, one a call, in order;
// a 63rd catches the reader up and the queue reads as empty.
TEST_F(Service, SoundQueueSendsOneByteACallAndHolds62) {
  for (int count : {62, 63}) {
    SetUp();
    // Starting at 0x0170 makes the writes cross the ring's end: 62 steps stop one short at 0x016F,
    // and 63 come back to 0x0170, where the pointers are equal again.
    set_ram16(ram::sound_queue_write_ptr, 0x0170);
    set_ram16(ram::sound_queue_read_ptr, 0x0170);
    for (int i = 0; i < count; i++) {
      m6809.b = uint8_t(i + 1);
      run(ENQUEUE_SOUND_COMMAND);
    }
    std::vector<uint8_t> sent = drain_sound_queue();
    if (count == 62) {
      ASSERT_EQ(sent.size(), 62u);
      for (int i = 0; i < 62; i++) EXPECT_EQ(sent[i], i + 1);
    } else {
      EXPECT_TRUE(sent.empty());
    }
    EXPECT_EQ(ram16(ram::sound_queue_read_ptr), ram16(ram::sound_queue_write_ptr));
    EXPECT_EQ(ram16(ram::sound_queue_write_ptr), count == 62 ? 0x016F : 0x0170);
  }
}

}  // namespace

}  // namespace tests::region6000_input_test
