// The attract mode's demo on the fixture's program ROM, run in process without
// pacing from the power-on reset with no input at all: every routine is the
// translation's own. The attract cycle repeats until one demo has played its
// whole 900 frames and the first attract screen is back; the frames are kept
// and read by the tests: how each demo ends, the waves that area 0's start
// cell spawns, and the demo player's walk, jumps and throws.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/translated/bank3_fixture.h"
#include "tests/translated/region6000_support.h"

namespace tests::attract_demo_test {

namespace {

constexpr uint16_t PLAYER = ram::player_object + 16;
constexpr uint16_t SPAWN_LIST_NUMBER = 0x0670;  // spawn_list_reader + 16
constexpr uint16_t ITEM = ram::object_slots_15d2 + 16;
constexpr int DEMO_FRAMES = 900;
constexpr uint16_t FIRST_SCREEN_AT = 120;  // flow_timer_2 of the first attract screen when it is compared
constexpr size_t STATUS_ROW = 28;           // the first of the status display's rows

inline uint32_t ram24(uint16_t address) { return uint32_t(ram16(address)) << 8 | ram8(uint16_t(address + 2)); }
inline uint16_t pool_a_x(int n) { return uint16_t(ram::pool_a + 16 + 48 * n); }

// A pool_a record that became active in a frame, as that frame left it.
struct Spawn {
  uint8_t kind, parameter;
  uint16_t dx, dy;  // its position less the view's
  uint16_t x;       // the record (X value)
};
struct WeaponSlot {
  uint8_t status, kind, direction;
  uint16_t x;
};
// What one frame left in RAM.
struct Frame {
  uint64_t number;
  uint8_t mode, step1, step2, controls, controls_prev, dead, weapon;
  uint16_t timer2;
  // The player: 16.8 positions, states, walk direction, facing, crouch,
  // ladder and throw timer.
  uint32_t x, y;
  uint16_t view_x;  // scroll_world_x: the view's left edge
  uint8_t active, state, sub, walk, facing, crouching, on_ladder, throw_timer;
  std::array<WeaponSlot, 4> slots;
  std::vector<Spawn> spawns;
  uint8_t spawn_list, item_active;
  uint16_t item_carrier;
  // The demo's play step runs in the frame after one that left it selected.
  bool play_next() const { return mode == 1 && step1 == 3 && step2 == 2; }
};

struct AttractRun {
  std::vector<Frame> frames;
  std::vector<TestEvent> faults;
  std::vector<uint8_t> first_screen, screen_after_demo;  // the text layer
  uint16_t step_word = 0;                               // the player's walking step to the right (8.8)
  std::array<uint8_t, 5> slots_by_weapon{};              // weapon slots a throw of each weapon may use
};
AttractRun* run_now = nullptr;
std::array<uint8_t, 40> pool_a_before{};
bool full_demo_seen = false;  // a demo has played all its frames

void record_frame(uint64_t number) {
  AttractRun& r = *run_now;
  Frame f{};
  f.number = number;
  f.mode = ram8(ram::game_mode);
  f.step1 = ram8(ram::flow_step_1);
  f.step2 = ram8(ram::flow_step_2);
  f.timer2 = ram16(ram::flow_timer_2);
  f.controls = ram8(ram::player_controls);
  f.controls_prev = ram8(ram::player_controls_prev);
  f.dead = ram8(ram::player_dead);
  f.weapon = ram8(ram::weapon);
  f.x = ram24(uint16_t(PLAYER - 10));
  f.y = ram24(uint16_t(PLAYER - 7));
  f.view_x = ram16(ram::scroll_world_x);
  f.active = ram8(uint16_t(PLAYER - 16));
  f.state = ram8(uint16_t(PLAYER - 13));
  f.sub = ram8(uint16_t(PLAYER - 12));
  f.walk = ram8(uint16_t(PLAYER - 2));
  f.facing = ram8(uint16_t(PLAYER + 14));
  f.crouching = ram8(uint16_t(PLAYER + 15));
  f.on_ladder = ram8(uint16_t(PLAYER + 22));
  f.throw_timer = ram8(uint16_t(PLAYER + 26));
  for (int k = 0; k < 4; k++) {
    const uint16_t s = uint16_t(ram::weapon_slots + 16 + 64 * k);
    f.slots[size_t(k)] = {ram8(uint16_t(s - 16)), ram8(uint16_t(s + 5)), ram8(uint16_t(s - 2)), ram16(uint16_t(s - 10))};
  }
  for (int n = 0; n < 40; n++) {
    const uint16_t x = pool_a_x(n);
    const uint8_t status = ram8(uint16_t(x - 16));
    if (status && !pool_a_before[size_t(n)])
      f.spawns.push_back({ram8(uint16_t(x + 5)), ram8(uint16_t(x - 14)),
                          uint16_t(ram16(uint16_t(x - 10)) - ram16(ram::scroll_world_x)),
                          uint16_t(ram16(uint16_t(x - 7)) - ram16(ram::scroll_world_y)), x});
    pool_a_before[size_t(n)] = status;
  }
  f.spawn_list = ram8(SPAWN_LIST_NUMBER);
  f.item_active = ram8(uint16_t(ITEM - 16));
  f.item_carrier = ram16(uint16_t(ITEM + 14));
  // The text layer of the first attract screen, the first time and after the
  // demo that played all its frames.
  if (f.mode == 1 && f.step1 == 1 && f.step2 == 1 && f.timer2 == FIRST_SCREEN_AT) {
    std::vector<uint8_t> text(main_board.text_vram, main_board.text_vram + 0x800);
    if (r.first_screen.empty()) r.first_screen = text;
    else if (full_demo_seen) {
      r.screen_after_demo = text;
      m6809_stop();
    }
  }
  if (!r.frames.empty() && r.frames.back().play_next() && f.timer2 == 0) full_demo_seen = true;
  r.frames.push_back(std::move(f));
}

// Runs the attract cycle once per test program.
const AttractRun& demo_run() {
  static std::unique_ptr<AttractRun> run;
  if (run) return *run;
  run = std::make_unique<AttractRun>();
  auto rom = std::make_unique<TestRomImage>();
  if (!bank3_fixture_rom(rom.get())) {
    ADD_FAILURE() << "no fixture ROM";
    return *run;
  }
  run->step_word = uint16_t(rom->main_at(0x93B6) << 8 | rom->main_at(0x93B7));
  for (uint16_t w = 0; w < 5; w++) run->slots_by_weapon[w] = rom->main_at(uint16_t(0x9E0F + w));
  run_now = run.get();
  pool_a_before = {};
  full_demo_seen = false;
  test_board_start(*rom);
  main_board.dsw1 = main_board.dsw2 = 0xFF;
  main_board.system = main_board.p1 = main_board.p2 = 0xFF;
  test_on_frame = record_frame;
  m6809_run(40000);
  for (const TestEvent& e : test_events)
    if (e.kind == TEST_FAULT) run->faults.push_back(e);
  return *run;
}

// A demo's play frames: [first, end) indexes into the frames.
struct Demo {
  size_t first, end;
  size_t length() const { return end - first; }
};
std::vector<Demo> demos_of(const AttractRun& r) {
  std::vector<Demo> demos;
  for (size_t i = 0; i < r.frames.size(); i++) {
    if (i == 0 || !r.frames[i - 1].play_next()) continue;
    size_t j = i;
    while (j < r.frames.size() && r.frames[j - 1].play_next()) j++;
    demos.push_back({i, j});
    i = j;
  }
  return demos;
}
// The first demo that played all its frames.
std::optional<Demo> full_demo(const AttractRun& r) {
  for (const Demo& d : demos_of(r))
    if (d.length() == DEMO_FRAMES && d.end < r.frames.size()) return d;
  return std::nullopt;
}

TEST(AttractDemo, PlaysItsWholeLengthAndReturnsToTheAttractScreens) {
  const AttractRun& r = demo_run();
  for (const TestEvent& e : r.faults) ADD_FAILURE() << e.message << " at " << std::hex << e.pc;
  ASSERT_FALSE(r.frames.empty());
  const std::vector<Demo> demos = demos_of(r);
  ASSERT_TRUE(full_demo(r)) << demos.size() << " demos, none of 900 frames";
  // Every demo runs until its 900 frames are played or until the frame in
  // which the demo player's life ends; then, without credits, the cycle
  // starts again at step 0 and shows the first screen.
  for (const Demo& d : demos) {
    ASSERT_LT(d.end, r.frames.size());
    const Frame& last = r.frames[d.end - 1];
    EXPECT_EQ(last.step2, 3);
    EXPECT_EQ(r.frames[d.first - 1].timer2, DEMO_FRAMES);
    if (d.length() < size_t(DEMO_FRAMES)) {
      EXPECT_EQ(last.dead, 1) << "demo from frame " << r.frames[d.first].number << " ended after " << d.length();
    } else {
      EXPECT_EQ(last.dead, 0);
      EXPECT_EQ(last.timer2, 0);
    }
    size_t k = d.end;
    while (k < r.frames.size() && r.frames[k].step1 == 3) k++;
    ASSERT_LT(k + 1, r.frames.size());
    EXPECT_EQ(r.frames[k].step1, 0) << "after the demo from frame " << r.frames[d.first].number;
    EXPECT_EQ(r.frames[k + 1].step1, 1);
    // Sub-step 3 moves on to 4 in the frame after the last play frame, and
    // end_demo in the next goes back to step 0.
    EXPECT_EQ(k - d.end, 1u);
  }
  for (size_t i = 1; i < r.frames.size(); i++)
    if (r.frames[i - 1].mode == 1) {
      ASSERT_EQ(r.frames[i].mode, 1) << "frame " << r.frames[i].number;
    }
  // The first screen after the whole demo is the one the cycle began with:
  // its texts and the high-score table, codes and attributes. The status rows
  // at the bottom are left out: they show the lives and weapon of the player
  // data that the demo set up, which the first cycle did not have yet.
  ASSERT_EQ(r.first_screen.size(), 0x800u);
  ASSERT_EQ(r.screen_after_demo.size(), 0x800u);
  for (size_t layer : {size_t(0), size_t(0x400)})
    for (size_t row = 0; row < STATUS_ROW; row++)
      for (size_t column = 0; column < 32; column++) {
        const size_t a = layer + 32 * row + column;
        EXPECT_EQ(r.screen_after_demo[a], r.first_screen[a]) << "row " << row << " column " << column;
      }
}

// The view stays in area 0's start cell, whose spawn list 1 starts slot 3 with
// its own pattern 0 (three spawns at view positions (0x400, 0x60), (0x440,
// 0x40), (0x480, 0x60), parameters 0-2, delay 20) and slot 4 with pattern 2
// (two spawns at (0x400, 0x100), (0x500, 0x100), parameters 5 and 6, delay
// 30);
// every slot's pause between waves is the timing sequence's 60 calls and its
// step of 1.
// Area 0 at rank 0 allows slot 3 three spawns and slot 4 four: one wave of
// slot 3, two of slot 4.
TEST(AttractDemo, AreaZeroSpawnsItsWaves) {
  const AttractRun& r = demo_run();
  const std::optional<Demo> d = full_demo(r);
  ASSERT_TRUE(d);
  struct Seen {
    size_t index;
    Spawn spawn;
  };
  std::vector<Seen> seen;
  for (size_t i = d->first; i < d->end; i++) {
    ASSERT_EQ(r.frames[i].spawn_list, 1) << "play frame " << i - d->first;
    for (const Spawn& s : r.frames[i].spawns) seen.push_back({i, s});
  }
  // Slot 3's leaping throwers walk out of the view, and their removal gives
  // the slot's allowance back: its later waves follow the first seven spawns.
  ASSERT_GE(seen.size(), 7u);
  for (size_t k = 7; k < seen.size(); k++) EXPECT_EQ(seen[k].spawn.kind, 3);
  seen.resize(7);
  std::vector<Seen> slot3, slot4;
  for (const Seen& s : seen) (s.spawn.kind == 3 ? slot3 : slot4).push_back(s);
  ASSERT_EQ(slot3.size(), 3u);
  ASSERT_EQ(slot4.size(), 4u);
  struct Expected {
    uint8_t kind, parameter;
    uint16_t dx, dy;
  };
  const Expected pattern0[3] = {{3, 0, 0x400, 0x60}, {3, 1, 0x440, 0x40}, {3, 2, 0x480, 0x60}};
  const Expected pattern2[2] = {{4, 5, 0x400, 0x100}, {4, 6, 0x500, 0x100}};
  auto check = [](const Seen& s, const Expected& e) {
    EXPECT_EQ(s.spawn.kind, e.kind);
    EXPECT_EQ(s.spawn.parameter, e.parameter);
    EXPECT_EQ(s.spawn.dx, e.dx) << "kind " << int(e.kind) << " parameter " << int(e.parameter);
    EXPECT_EQ(s.spawn.dy, e.dy) << "kind " << int(e.kind) << " parameter " << int(e.parameter);
  };
  for (size_t k = 0; k < 3; k++) check(slot3[k], pattern0[k]);
  for (size_t k = 0; k < 4; k++) check(slot4[k], pattern2[k % 2]);
  // The reader opens the list in the first play frame and starts slot 3 in
  // the second, slot 4 in the third; a slot starts, begins its wave and
  // spawns in three successive frames. A delay d puts d + 1 frames between
  // spawns. After a wave's last spawn: its delay, the frame that ends the
  // wave, the pause's 60 calls and its step of 1, the frame that begins the
  // next wave: the next spawn 30 + 1 + 60 + 1 + 1 = 93 frames later.
  EXPECT_EQ(slot3[0].index - d->first, 3u);
  EXPECT_EQ(slot4[0].index - d->first, 4u);
  EXPECT_EQ(slot3[1].index - slot3[0].index, 21u);
  EXPECT_EQ(slot3[2].index - slot3[1].index, 21u);
  EXPECT_EQ(slot4[1].index - slot4[0].index, 31u);
  EXPECT_EQ(slot4[2].index - slot4[1].index, 93u);
  EXPECT_EQ(slot4[3].index - slot4[2].index, 31u);
  // The sixth spawn carries the item record of 0x15D2.
  const Seen& sixth = seen[5];
  EXPECT_EQ(r.frames[sixth.index - 1].item_active, 0);
  EXPECT_EQ(r.frames[sixth.index].item_active, 1);
  EXPECT_EQ(r.frames[sixth.index].item_carrier, sixth.spawn.x);
}

// The frames of the demo that played all its frames, each with the one before.
template <typename F>
void for_each_play_frame(const AttractRun& r, F&& f) {
  const std::optional<Demo> d = full_demo(r);
  ASSERT_TRUE(d);
  for (size_t i = d->first; i < d->end; i++) f(r.frames[i - 1], r.frames[i], i - d->first);
}
inline int32_t signed24(uint32_t v) { return int32_t(v << 8) / 256; }
inline uint8_t newly_pressed(const Frame& f) { return uint8_t(f.controls & ~f.controls_prev); }
inline bool on_ground(const Frame& f) {
  return f.active == 1 && f.state == 1 && f.sub == 0 && !f.crouching && !f.on_ladder;
}

// The demo streams hold right (alone or with another control) in every
// record. Walking on the ground with right held in this frame and the last
// and no throw running, the player walks right and faces right, and x grows
// by the step table's word to the right less the whole pixels a wall pushes
// it back; within 10 pixels of the view's right edge (the view the last frame
// left) the step is not taken. When the demo's view stands right of area 0's
// right bound it does not follow, and the player walks up to that edge.
TEST(AttractDemo, PlayerWalksWithTheStream) {
  const AttractRun& r = demo_run();
  int steps = 0, free_steps = 0;
  for_each_play_frame(r, [&](const Frame& a, const Frame& b, size_t n) {
    if (!on_ground(a) || !on_ground(b) || (b.controls & b.controls_prev & 3) != 1 || b.throw_timer) return;
    steps++;
    EXPECT_EQ(b.walk, 1) << "play frame " << n;
    EXPECT_EQ(b.facing, 1) << "play frame " << n;
    const int32_t dx = signed24(b.x) - signed24(a.x);
    const int32_t step = uint16_t(a.view_x + 0x100 - (a.x >> 8)) < 10 ? 0 : int16_t(r.step_word);
    EXPECT_LE(dx, step) << "play frame " << n;
    EXPECT_EQ((step - dx) % 256, 0) << "play frame " << n << ": x moved by " << dx << "/256";
    free_steps += dx == step;
  });
  EXPECT_GT(steps, 0);
  EXPECT_GT(free_steps, 0);
  const std::optional<Demo> d = full_demo(r);
  ASSERT_TRUE(d);
  EXPECT_GT(signed24(r.frames[d->end - 1].x), signed24(r.frames[d->first].x));
}

// A new press of jump on the ground starts the jump (state 2); its
// sub-states follow in order, the rise (1) and the descent (2), and it ends on
// the ground again (state 1) unless a hit cuts it short.
TEST(AttractDemo, PlayerJumps) {
  const AttractRun& r = demo_run();
  struct Jump {
    uint32_t takeoff_y = 0, top_y = 0, landing_y = 0;
    std::vector<uint8_t> subs;
    bool landed = false;
  };
  std::vector<Jump> jumps;
  for_each_play_frame(r, [&](const Frame& a, const Frame& b, size_t n) {
    if (a.state == 1 && b.state == 2) {
      EXPECT_TRUE(on_ground(a)) << "play frame " << n;
      EXPECT_TRUE(newly_pressed(b) & 0x20) << "play frame " << n;
      Jump j;
      j.takeoff_y = b.y;
      jumps.push_back(j);
    }
    if (jumps.empty() || (a.state != 2 && b.state != 2)) return;
    Jump& j = jumps.back();
    if (b.state == 2) {
      if (j.subs.empty() || j.subs.back() != b.sub) j.subs.push_back(b.sub);
      j.top_y = std::max(j.top_y, b.y);
    } else if (b.state == 1) {
      j.landed = true;
      j.landing_y = b.y;
    }
  });
  int landed = 0;
  for (const Jump& j : jumps) {
    if (!j.landed) continue;
    landed++;
    EXPECT_EQ(j.subs, (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_GT(j.top_y, j.takeoff_y);
    EXPECT_LT(j.landing_y, j.top_y);
  }
  EXPECT_GE(landed, 2) << jumps.size() << " jumps";
}

// A weapon slot becomes active (status 1, or 2 when the weapon hits an object
// in that same frame) only in a frame with a new press of attack, with the
// player's weapon as its kind and the player's facing as its direction, and the throw timer at 14 after the press's first step; and a
// press that the throw can serve (the player on the ground or in the air
// after the jump's start, the timer at 5 or less, a free slot among those the
// weapon may use) throws. The weapon flies in its direction until released.
TEST(AttractDemo, PlayerThrows) {
  const AttractRun& r = demo_run();
  const std::optional<Demo> d = full_demo(r);
  ASSERT_TRUE(d);
  int throws = 0;
  for_each_play_frame(r, [&](const Frame& a, const Frame& b, size_t n) {
    int thrown = -1;
    for (int k = 0; k < 4; k++) {
      const WeaponSlot& t = b.slots[size_t(k)];
      if (a.slots[size_t(k)].status == 0 && (t.status == 1 || (t.status == 2 && t.kind == b.weapon))) {
        EXPECT_EQ(thrown, -1) << "two slots in play frame " << n;
        thrown = k;
      }
    }
    const bool press = newly_pressed(b) & 0x10;
    bool servable = press && a.active == 1 && a.throw_timer <= 5 &&
                    (on_ground(a) || (a.state == 2 && a.sub >= 1 && b.state == 2));
    bool slot_free = false;
    const uint8_t usable = a.weapon < 5 ? r.slots_by_weapon[a.weapon] : 0;
    for (uint8_t k = 0; k < usable && k < 4; k++) slot_free |= a.slots[k].status == 0;
    servable = servable && slot_free;
    if (servable) {
      EXPECT_NE(thrown, -1) << "an attack press without a throw in play frame " << n;
    }
    if (thrown < 0) return;
    throws++;
    EXPECT_TRUE(press) << "a throw without an attack press in play frame " << n;
    const WeaponSlot& s = b.slots[size_t(thrown)];
    EXPECT_EQ(s.kind, b.weapon);
    EXPECT_EQ(s.direction, b.facing == 1 ? 1 : 2);
    EXPECT_EQ(b.throw_timer, 14);
    if (s.status != 1) return;  // it hit at once
    // Its flight: x moves in the direction until the slot is released.
    const size_t at = d->first + n;
    size_t end = at;
    while (end + 1 < d->end && r.frames[end + 1].slots[size_t(thrown)].status == 1) end++;
    ASSERT_LT(end + 1, d->end) << "not released within the demo";
    const int32_t travel = int32_t(r.frames[end].slots[size_t(thrown)].x) - int32_t(s.x);
    EXPECT_GT(s.direction == 1 ? travel : -travel, 0) << "play frame " << n;
  });
  EXPECT_GE(throws, 1);
}

}  // namespace

}  // namespace tests::attract_demo_test
