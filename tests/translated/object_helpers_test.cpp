// The shared object routines of 0x8000-0x8FFF: the pools' free-record stacks,
// the background probes, type change, despawn and aiming, run as translated on
// the fixture ROM set's tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "tests/translated/object_helpers_support.h"

namespace tests::object_helpers_test {

namespace {

constexpr uint16_t FREE_POOL_A = 0x8C6F;
constexpr uint16_t ALLOCATE_POOL_B = 0x8C78;
constexpr uint16_t FREE_POOL_B = 0x8C88;
constexpr uint16_t ALLOCATE_POOL_C = 0x8C91;
constexpr uint16_t FREE_POOL_C = 0x8C9B;
constexpr uint16_t PROBE_AT_OBJECT = 0x8B0A;
constexpr uint16_t PROBE_RIGHT = 0x8B7D;
constexpr uint16_t PROBE_LEFT = 0x8BAF;
constexpr uint16_t CHANGE_TYPE = 0x8D22;
constexpr uint16_t DESPAWN = 0x8DC5;
constexpr uint16_t AIM = 0x8E47;
constexpr uint16_t OBJECT = 0x0890;  // a pool_a record's X

class ObjectHelpers : public ObjectHelpersFixture {
 protected:
  void SetUp() override {
    ObjectHelpersFixture::SetUp();
    if (HasFatalFailure()) return;
    start({});
  }
};

// --- The free-record stacks

struct Pool {
  uint16_t allocate, free, count, pointer, first_x, size, records, top;
};
const Pool POOLS[] = {
    {ALLOCATE_POOL_A, FREE_POOL_A, ram::pool_a_free, ram::pool_a_stack_ptr, 0x0890, 48, 40, 0x14D0},
    {ALLOCATE_POOL_B, FREE_POOL_B, ram::pool_b_free, ram::pool_b_stack_ptr, 0x1010, 32, 30, 0x150C},
    {ALLOCATE_POOL_C, FREE_POOL_C, ram::pool_c_free, ram::pool_c_stack_ptr, 0x13D0, 32, 6, 0x1518},
};

// From an area start every record comes out, highest first; pool_a and pool_b
// then report the empty pool and change nothing; giving every record back
// rebuilds the stack, and a freed record is the next one out.
TEST_F(ObjectHelpers, PoolsEmptyAndFillAgain) {
  for (const Pool& pool : POOLS) {
    SCOPED_TRACE(pool.allocate);
    run(BUILD_POOLS);
    std::vector<uint8_t> full_stack;
    for (uint16_t a = uint16_t(pool.top - 2 * pool.records); a < pool.top; a++) full_stack.push_back(ram8(a));
    for (uint16_t k = 0; k < pool.records; k++) {
      m6809.x = 0x1234;
      m6809.b = 0x37;
      run(pool.allocate);
      const uint16_t left = uint16_t(pool.records - 1 - k);
      ASSERT_EQ(m6809.y, pool.first_x + pool.size * left) << k;
      EXPECT_EQ(m6809.b, pool.allocate == ALLOCATE_POOL_C ? 0x37 : left + 1);  // pool_c: B as it was
      EXPECT_EQ(m6809.a, 0u);
      EXPECT_EQ(m6809.c, 0u);
      EXPECT_EQ(m6809.x, 0x1234u);
      EXPECT_EQ(ram8(pool.count), left);
      EXPECT_EQ(ram16(pool.pointer), pool.top - 2 * left);
      EXPECT_EQ(m6809.u, ram16(pool.pointer));
    }
    if (pool.allocate != ALLOCATE_POOL_C) {
      m6809.a = 0x12;
      m6809.y = 0x5555;
      m6809.u = 0x6666;
      run(pool.allocate);
      EXPECT_EQ(m6809.c, 1u);
      EXPECT_EQ(m6809.b, 0xFFu);
      EXPECT_EQ(m6809.n, 1u);
      EXPECT_EQ(m6809.a, 0x12u);
      EXPECT_EQ(m6809.y, 0x5555u);
      EXPECT_EQ(m6809.u, 0x6666u);
      EXPECT_EQ(ram8(pool.count), 0);
      EXPECT_EQ(ram16(pool.pointer), pool.top);
    }
    for (uint16_t k = 0; k < pool.records; k++) {
      m6809.x = uint16_t(pool.first_x + pool.size * k);
      m6809.a = 0x21;
      m6809.b = 0x43;
      m6809.y = 0x6587;
      run(pool.free);
      EXPECT_EQ(m6809.a, 0x21u);
      EXPECT_EQ(m6809.b, 0x43u);
      EXPECT_EQ(m6809.y, 0x6587u);
      EXPECT_EQ(m6809.u, ram16(pool.pointer));
    }
    EXPECT_EQ(ram8(pool.count), pool.records);
    for (uint16_t i = 0; i < full_stack.size(); i++)
      EXPECT_EQ(ram8(uint16_t(pool.top - 2 * pool.records + i)), full_stack[i]) << i;
    run(pool.allocate);
    m6809.x = m6809.y;
    run(pool.free);
    run(pool.allocate);
    EXPECT_EQ(m6809.y, pool.first_x + pool.size * (pool.records - 1));
  }
}

// pool_c has no empty test: from an empty pool it pulls the word above the
// stack and the count wraps to 0xFF.
TEST_F(ObjectHelpers, PoolCAllocatesPastItsEnd) {
  run(BUILD_POOLS);
  for (int k = 0; k < 6; k++) run(ALLOCATE_POOL_C);
  set_ram16(0x1518, 0xBEEF);
  m6809.b = 0x37;
  run(ALLOCATE_POOL_C);
  EXPECT_EQ(m6809.y, 0xBEEFu);
  EXPECT_EQ(m6809.b, 0x37u);
  EXPECT_EQ(m6809.c, 0u);
  EXPECT_EQ(ram16(ram::pool_c_stack_ptr), 0x151A);
  EXPECT_EQ(ram8(ram::pool_c_free), 0xFF);
}

// A free on a full stack pushes below the stack's base.
TEST_F(ObjectHelpers, FreeOnAFullStackGoesBelowIt) {
  run(BUILD_POOLS);
  m6809.x = 0x0890;
  run(FREE_POOL_A);
  EXPECT_EQ(ram8(0x147E), 0x08);
  EXPECT_EQ(ram8(0x147F), 0x90);
  EXPECT_EQ(ram16(ram::pool_a_stack_ptr), 0x147E);
  EXPECT_EQ(ram8(ram::pool_a_free), 41);
}

// --- The background probes on a small map written into the background layer

void put_cell(int column, int row, uint8_t code, uint8_t attribute = 0) {
  const int at = 32 * (column & 31) + (row & 31);
  main_board.bg_vram[at] = code;
  main_board.bg_vram[0x400 + at] = attribute;
}
void clear_background() { std::fill(std::begin(main_board.bg_vram), std::end(main_board.bg_vram), uint8_t{0}); }
// World y of a row and in-cell y (rows fall as y rises).
uint16_t world_y(int row, int in_cell) { return uint16_t(16 * ((15 - row) & 31) + in_cell); }
void place_object(uint16_t x, uint16_t y, uint8_t type) {
  set_ram16(OBJECT - 10, x);
  set_ram16(OBJECT - 7, y);
  set_ram8(OBJECT - 1, type);
}

TEST_F(ObjectHelpers, LocateCellGivesTheCellAndItsOffsets) {
  const struct {
    uint16_t x, y, cell;
    uint8_t in_x, in_y;
  } cases[] = {{0x0000, 0x0000, 0x280F, 0, 0}, {0x0123, 0x00F5, 0x2A40, 3, 5}, {0x0000, 0x0100, 0x281F, 0, 0},
               {0x0200, 0x0000, 0x280F, 0, 0}, {0x01FF, 0xFFFF, 0x2BF0, 15, 15}};
  for (const auto& c : cases) {
    set_ram16(ram::scratch_ec, c.x);
    set_ram16(ram::scratch_ee, c.y);
    m6809.x = 0x1111;
    m6809.u = 0x2222;
    run(LOCATE_CELL);
    EXPECT_EQ(m6809.y, c.cell) << std::hex << c.x << " " << c.y;
    EXPECT_EQ(m6809.a, c.in_x);
    EXPECT_EQ(m6809.b, c.in_y);
    EXPECT_EQ(ram16(ram::scratch_ea), 0x2800 + (c.cell & 0x1F));
    EXPECT_EQ(m6809.x, 0x1111u);
    EXPECT_EQ(m6809.u, 0x2222u);
  }
}

// Ground under a type-0 object (probe point at its position, second cell two
// rows lower). Codes with bit 4 hold ground of height (code AND 15), or 15
// minus it from 0x80 on: the property byte is found by the code taken as a
// signed index.
TEST_F(ObjectHelpers, GroundProbeFindsTheSurface) {
  const struct {
    uint8_t first, attribute, second, in_y;
    bool hit;
    uint8_t a, b;
  } cases[] = {
      {0x15, 0, 0x00, 5, true, 5, 0},     // p = in-cell y: on the surface
      {0x15, 0, 0x00, 6, false, 0, 0},    // above it, nothing below
      {0x15, 0, 0x1C, 6, true, 12, 6},    // the second cell's height, against the first in-cell y
      {0x05, 0, 0x15, 3, true, 5, 2},     // no ground in the first cell
      {0x95, 0, 0x00, 10, true, 10, 0},   // code 0x95: p = 10 from below 0x448E
      {0x95, 0, 0x00, 11, false, 0, 0},
      {0x1F, 0x40, 0x00, 0, false, 0, 0},  // a tile above 255 is never ground
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.first));
    clear_background();
    put_cell(5, 20, c.first, c.attribute);
    put_cell(5, 22, c.second);
    place_object(uint16_t(16 * 5 + 7), world_y(20, c.in_y), 0);
    m6809.x = OBJECT;
    m6809.u = 0x4321;
    run(PROBE_AT_OBJECT);
    EXPECT_EQ(m6809.c, c.hit ? 1u : 0u);
    EXPECT_EQ(m6809.a, c.a);
    if (c.hit) {
      EXPECT_EQ(m6809.b, c.b);
      EXPECT_EQ(m6809.y, 0x448Eu);
    }
    EXPECT_EQ(m6809.x, OBJECT);
    EXPECT_EQ(m6809.u, 0x4321u);
    EXPECT_EQ(ram8(ram::scratch_e8), 7);
    EXPECT_EQ(ram8(ram::scratch_e9), c.in_y);
  }
}

// The player (type 3) probes 8 pixels left of its x and then one column to the
// right, wrapping from column 31 to 0; the first cell's offset is left in the
// word below S.
TEST_F(ObjectHelpers, GroundProbeSecondCellWrapsAcrossTheLayer) {
  clear_background();
  put_cell(0, 12, 0x1F);
  place_object(uint16_t(16 * 31 + 8 + 4), world_y(12, 9), 3);
  m6809.x = OBJECT;
  run(PROBE_AT_OBJECT);
  EXPECT_EQ(m6809.c, 1u);
  EXPECT_EQ(m6809.b, 15 - 9);
  EXPECT_EQ(ram8(ram::scratch_e8), 4);
  EXPECT_EQ(ram16(TEST_STACK - 4), 32 * 31 + 12);  // S - 2 inside the routine
}

// An interrupt taken while the first cell's address waits below S pushes its
// return PC over it: the second cell is then the one that PC gives.
TEST_F(ObjectHelpers, InterruptInTheProbeMovesTheSecondCell) {
  constexpr uint16_t RTI_PC = 0x65FA;  // handle_frame_interrupt's RTI
  rom->set_irq_vector(RTI_PC);
  auto set_up = [&](uint64_t boundary_in) {
    test_board_start(*rom);
    main_board.rom_bank = 4;
    clear_background();
    place_object(uint16_t(16 * 5 + 7), world_y(20, 3), 0);  // first cell (5, 20) empty, W = 1
    m6809.x = OBJECT;
    m6809.i = 0;
    m6809.frame_boundary = m6809.cycles + boundary_in;
    m6809_update_limit();
  };
  uint16_t irq_pc = 0;
  for (uint64_t n = 1; n < 400 && !irq_pc; n++) {
    set_up(n);
    run(PROBE_AT_OBJECT);
    for (const TestEvent& e : test_events)
      if (e.kind == TEST_IRQ && e.pc >= 0x8B29 && e.pc <= 0x8B56) irq_pc = e.pc;
    if (irq_pc) {
      EXPECT_EQ(m6809.c, 0u);  // every cell empty: a miss all the same
      set_up(n);
      const int cell = (irq_pc + 2) & 0x3FF;
      put_cell(cell >> 5, cell & 31, 0x1F);
      run(PROBE_AT_OBJECT);
      EXPECT_EQ(m6809.c, 1u) << std::hex << irq_pc;
      EXPECT_EQ(m6809.b, 15 - 3);
    }
  }
  ASSERT_NE(irq_pc, 0) << "no interrupt in the window";
}

// Walls 16 pixels to either side, 8 below y.
TEST_F(ObjectHelpers, SideProbesFindWalls) {
  const struct {
    uint16_t entry;
    uint8_t code, attribute, in_x;
    bool hit;
    uint8_t b;
  } cases[] = {
      {PROBE_RIGHT, 0x2C, 0, 12, true, 0},  // p = 12: the wall starts at in-cell x 12
      {PROBE_RIGHT, 0x2C, 0, 14, true, 2},
      {PROBE_RIGHT, 0x2C, 0, 11, false, 0},
      {PROBE_RIGHT, 0xAC, 0, 3, true, 0},   // code 0xAC: p = 3
      {PROBE_RIGHT, 0xAC, 0, 2, false, 0},
      {PROBE_RIGHT, 0x2C, 0x80, 15, false, 0},
      {PROBE_RIGHT, 0x0C, 0, 15, false, 0},  // no wall property
      {PROBE_LEFT, 0x43, 0, 3, true, 0},    // p = 3: the wall reaches in-cell x 3
      {PROBE_LEFT, 0x43, 0, 1, true, 2},
      {PROBE_LEFT, 0x43, 0, 4, false, 0},
      {PROBE_LEFT, 0xC3, 0, 12, true, 0},   // code 0xC3: p = 12
      {PROBE_LEFT, 0x43, 0x40, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.entry) + " " + std::to_string(c.code) + " " + std::to_string(c.in_x));
    clear_background();
    put_cell(9, 7, c.code, c.attribute);
    const int side = c.entry == PROBE_RIGHT ? -16 : 16;
    place_object(uint16_t(16 * 9 + c.in_x + side), uint16_t(world_y(7, 6) + 8), 0);
    m6809.x = OBJECT;
    m6809.u = 0x4321;
    m6809.b = 0x55;
    run(c.entry);
    EXPECT_EQ(m6809.c, c.hit ? 1u : 0u);
    EXPECT_EQ(m6809.b, c.b);
    if (c.hit) {
      EXPECT_EQ(m6809.a, c.in_x);
    }
    EXPECT_EQ(m6809.x, OBJECT);
    EXPECT_EQ(m6809.u, 0x4321u);
  }
}

// --- Type change and despawn

// The fixture's rows move y by 2 x (new type - old type).
TEST_F(ObjectHelpers, TypeChangeMovesYByTheRow) {
  const struct {
    uint8_t old_type, new_type;
    uint16_t y, new_y;
  } cases[] = {{3, 5, 0x0100, 0x0104}, {5, 3, 0x0100, 0x00FC}, {0, 8, 0xFFF8, 0x0008}, {10, 0, 0x0005, 0xFFF1}};
  for (const auto& c : cases) {
    place_object(0x0400, c.y, c.old_type);
    set_ram8(OBJECT - 5, 0x77);
    m6809.x = OBJECT;
    m6809.b = c.new_type;
    run(CHANGE_TYPE);
    EXPECT_EQ(ram8(OBJECT - 1), c.new_type);
    EXPECT_EQ(ram16(OBJECT - 7), c.new_y) << int(c.old_type) << " " << int(c.new_type);
    EXPECT_EQ(ram8(OBJECT - 5), 0x77);
    EXPECT_EQ(uint16_t(m6809.a << 8 | m6809.b), c.new_y);
  }
  place_object(0x0400, 0x0100, 4);
  m6809.x = OBJECT;
  m6809.b = 4;
  m6809.u = 0x9999;
  run(CHANGE_TYPE);
  EXPECT_EQ(ram16(OBJECT - 7), 0x0100);
  EXPECT_EQ(m6809.z, 1u);
  EXPECT_EQ(m6809.u, 0x9999u);
}

TEST_F(ObjectHelpers, DespawnOutsideTheWindowAroundTheView) {
  set_ram16(ram::scroll_world_x, 0x0100);
  set_ram16(ram::scroll_world_y, 0x0040);
  const struct {
    uint16_t x, y;
    bool out;
  } cases[] = {{0x0080, 0x0100, false}, {0x0280, 0x0100, false}, {0x007F, 0x0100, true}, {0x0281, 0x0100, true},
               {0x0100, 0x0000, false}, {0x0100, 0x0180, false}, {0x0100, 0xFFFF, true}, {0x0100, 0x0181, true}};
  for (const auto& c : cases) {
    place_object(c.x, c.y, 0);
    set_ram8(OBJECT - 16, 1);
    set_ram8(OBJECT - 15, 1);
    set_ram8(OBJECT - 13, 1);
    set_ram8(OBJECT - 12, 2);
    set_ram8(OBJECT - 11, 5);
    m6809.x = OBJECT;
    run(DESPAWN);
    EXPECT_EQ(ram8(OBJECT - 13), c.out ? 3 : 1) << std::hex << c.x << " " << c.y;
    EXPECT_EQ(ram8(OBJECT - 12), c.out ? 0 : 2);
    EXPECT_EQ(ram8(OBJECT - 11), c.out ? 0 : 5);
    EXPECT_EQ(ram8(OBJECT - 16), 1);
    EXPECT_EQ(ram8(OBJECT - 15), 1);
  }
}

// --- Aiming

// The fixture's direction codes step a 16-point compass (0 right, 4 up). The
// expected code comes from the angle toward the player: the slope bands
// (tan 0.25, 1, 2, 6) give 0, 22.5, 45, 67.5 or 90 degrees from level, then the
// quadrant reflects it.
uint8_t expected_direction(int dx, int dy) {
  const double pi = std::acos(-1.0);
  const double angle = std::atan2(std::abs(dy), std::abs(dx)) * 180 / pi;
  const double bands[] = {std::atan(0.25), std::atan(1.0), std::atan(2.0), std::atan(6.0)};
  int step = 0;
  while (step < 4 && angle >= bands[step] * 180 / pi - 1e-9) step++;
  double direction = 22.5 * step;
  if (dx < 0) direction = 180 - direction;
  if (dy < 0) direction = 360 - direction;
  return uint8_t(int(std::lround(direction / 22.5)) & 15);
}

TEST_F(ObjectHelpers, AimPointsAtThePlayerInEveryQuadrantAndSlope) {
  const int slopes[][2] = {{40, 0}, {40, 9}, {40, 10}, {40, 39}, {40, 40}, {40, 79}, {40, 80},
                           {40, 239}, {40, 240}, {20, 4}, {20, 5}, {20, 100}, {20, 119}, {20, 120}};
  const int signs[][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  for (const auto& s : slopes)
    for (const auto& q : signs) {
      const int dx = s[0] * q[0], dy = s[1] * q[1];
      place_object(0x0300, 0x0280, 0);
      set_ram16(ram::player_x, uint16_t(0x0300 + dx));
      set_ram16(ram::player_y, uint16_t(0x0280 + dy));
      m6809.x = OBJECT;
      m6809.y = 0x7777;
      run(AIM);
      EXPECT_EQ(m6809.b, expected_direction(dx, dy)) << dx << " " << dy;
      EXPECT_EQ(ram8(ram::scratch_e1), (dx < 0 ? 1 : 0) | (dy < 0 ? 2 : 0)) << dx << " " << dy;
      EXPECT_EQ(ram16(ram::scratch_e2), std::abs(dx));
      EXPECT_EQ(ram16(ram::scratch_e4), std::abs(dy));
      EXPECT_EQ(m6809.x, OBJECT);
      EXPECT_EQ(m6809.y, 0x7777u);
    }
}

// Straight above or below divides by 0 (steep); only the distances' low bytes
// are divided, so 0x0104 across counts as 4.
TEST_F(ObjectHelpers, AimDividesTheLowBytesOnly) {
  const struct {
    int dx, dy;
    uint8_t code;
  } cases[] = {{0, 50, 4}, {0, -50, 12}, {0x104, 0x10, 3}, {-0x104, 0x10, 5}};
  for (const auto& c : cases) {
    place_object(0x0300, 0x0280, 0);
    set_ram16(ram::player_x, uint16_t(0x0300 + c.dx));
    set_ram16(ram::player_y, uint16_t(0x0280 + c.dy));
    m6809.x = OBJECT;
    run(AIM);
    EXPECT_EQ(m6809.b, c.code) << c.dx << " " << c.dy;
  }
}

}  // namespace

}  // namespace tests::object_helpers_test
