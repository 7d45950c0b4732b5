// Shared by the tests of the segment chain and of the stationary objects of
// 0xD000-0xDFFF: the fixture's ROM data, the pools built as an area start
// builds them, records by field offset, and the area's target count.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/translated/object_helpers_support.h"

namespace d000 {

constexpr uint16_t UPDATE_POOL_A = 0x9F0C;  // the pool_a update loop, one frame

constexpr uint16_t AIM = 0x8E47;
// The area's target count at the start of each test.
constexpr uint8_t TARGETS = 5;

// Fixed-ROM and bank-4 reads of the fixture image.
class D000Fixture : public ObjectHelpersFixture {
 protected:
  void SetUp() override {
    ObjectHelpersFixture::SetUp();
    if (HasFatalFailure()) return;
    start({});
    run(BUILD_POOLS);
    set_ram8(ram::area_targets_left, TARGETS);
    set_ram16(ram::scroll_world_x, 0);
    set_ram16(ram::scroll_world_y, 0);
    set_ram8(ram::area, 0);
  }
  // Record fields; records lie in main RAM.
  static uint8_t f8(uint16_t x, int off) { return ram8(uint16_t(x + off)); }
  static uint16_t f16(uint16_t x, int off) { return ram16(uint16_t(x + off)); }
  static void s8(uint16_t x, int off, uint8_t v) {
    const uint16_t a = uint16_t(x + off);
    if (a < sizeof main_board.ram) main_board.ram[a] = v;
  }
  static void s16(uint16_t x, int off, uint16_t v) {
    s8(x, off, uint8_t(v >> 8));
    s8(x, off + 1, uint8_t(v));
  }
  uint16_t b4(uint16_t address) { return rom16(address, 4); }
  // One call of a routine with X = the record.
  void call(uint16_t entry, uint16_t x) {
    m6809.x = x;
    run(entry);
  }
  // A pool_a record taken from the free stack, its 48 bytes cleared.
  uint16_t take_record() {
    run(ALLOCATE_POOL_A);
    const uint16_t x = uint16_t(m6809.y);
    clear_record(x);
    return x;
  }
  // One frame of the pool_a update, the frame counter raised first.
  void pool_frame() {
    set_ram16(ram::frame_counter, uint16_t(ram16(ram::frame_counter) + 1));
    run(UPDATE_POOL_A);
  }
};

}  // namespace d000
