// Written as the translator writes routines: an entry switch over the
// instruction starts, falling through in address order.
#include "tests/support/test_entries.h"

#include "board/m6809.h"

namespace {

// Returns next_pc unless the count has reached check_limit; then m6809_check_events picks the
// address to go on from.
uint16_t end_instruction(uint32_t cycles, uint16_t next_pc) {
  m6809.cycles += cycles;
  if (m6809.cycles >= m6809.check_limit) return m6809_check_events(next_pc);
  return next_pc;
}

// Cycles are added before the read, so the read happens at the advanced count.
uint8_t read_at(uint32_t cycles, uint16_t address) {
  m6809.cycles += cycles;
  return m6809_read(address);
}

template <uint16_t BASE>
uint16_t nop_nop_rts(uint16_t pc) {
  switch (pc) {
    case BASE: {
      uint16_t next = end_instruction(2, BASE + 2);
      // Any other address must go back to the caller: falling through would run the next
      // instruction regardless.
      if (next != BASE + 2) return next;
    }
      [[fallthrough]];
    case BASE + 2: {
      uint16_t next = end_instruction(2, BASE + 4);
      if (next != BASE + 4) return next;
    }
      [[fallthrough]];
    case BASE + 4: {
      uint16_t s = uint16_t(m6809.s);
      uint8_t high = read_at(3, s);
      uint8_t low = read_at(1, uint16_t(s + 1));
      // The value is dropped; the read brings RTS to its 3 + 1 + 1 = 5 cycles.
      read_at(1, uint16_t(s + 2));
      m6809.s = (s + 2) & 0xFFFF;
      // The reads have counted every cycle, so 0 only tests the limit. High byte first: 0x12, 0x34
      // return to 0x1234.
      return end_instruction(0, uint16_t(high << 8 | low));
    }
    default:
      m6809_bad_entry(pc);
  }
}

}  // namespace

// Each instruction start has its own row, so a routine left after its first NOP can be entered
// again at BASE + 2.
const M6809Entry m6809_entry_table[] = {
    {-1, TEST_RAM_ROUTINE, nop_nop_rts<TEST_RAM_ROUTINE>},
    {-1, TEST_RAM_ROUTINE + 2, nop_nop_rts<TEST_RAM_ROUTINE>},
    {-1, TEST_RAM_ROUTINE + 4, nop_nop_rts<TEST_RAM_ROUTINE>},
    {-1, TEST_FIXED_ROUTINE, nop_nop_rts<TEST_FIXED_ROUTINE>},
    {-1, TEST_FIXED_ROUTINE + 2, nop_nop_rts<TEST_FIXED_ROUTINE>},
    {-1, TEST_FIXED_ROUTINE + 4, nop_nop_rts<TEST_FIXED_ROUTINE>},
    {3, TEST_BANK3_ROUTINE, nop_nop_rts<TEST_BANK3_ROUTINE>},
    {3, TEST_BANK3_ROUTINE + 2, nop_nop_rts<TEST_BANK3_ROUTINE>},
    {3, TEST_BANK3_ROUTINE + 4, nop_nop_rts<TEST_BANK3_ROUTINE>},
};
const uint32_t m6809_entry_count = sizeof m6809_entry_table / sizeof m6809_entry_table[0];

// One row per byte of TEST_RAM_CODE; the addresses are literals and must move with
// TEST_RAM_ROUTINE.
const RamCheckEntry ram_check_table[] = {
    {0x1A00, TEST_RAM_CODE[0], 0}, {0x1A01, TEST_RAM_CODE[1], 0}, {0x1A02, TEST_RAM_CODE[2], 0},
    {0x1A03, TEST_RAM_CODE[3], 0}, {0x1A04, TEST_RAM_CODE[4], 0},
};
const uint32_t ram_check_count = sizeof ram_check_table / sizeof ram_check_table[0];
