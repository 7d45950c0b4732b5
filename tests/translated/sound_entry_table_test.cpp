// The translated sound program's entry table: sorted by PC without repeats, in
// the sound ROM, and exactly what z80_init puts into the dispatch table.
#include <gtest/gtest.h>

#include "board/z80.h"

namespace tests::sound_entry_table_test {

TEST(SoundEntryTable, IsSortedAndFillsExactlyItsDispatchSlots) {
  for (uint32_t i = 0; i < z80_entry_count; i++) {
    EXPECT_LT(z80_entry_table[i].pc, 0x8000u) << i;
    EXPECT_NE(nullptr, z80_entry_table[i].routine) << i;
    if (i > 0) {
      EXPECT_LT(z80_entry_table[i - 1].pc, z80_entry_table[i].pc) << i;
    }
  }
  z80_init();
  uint32_t filled = 0;
  for (uint32_t pc = 0; pc < 0x10000; pc++) filled += z80_dispatch[pc] != nullptr;
  EXPECT_EQ(z80_entry_count, filled);
  for (uint32_t i = 0; i < z80_entry_count; i++) {
    EXPECT_EQ(z80_entry_table[i].routine, z80_dispatch[z80_entry_table[i].pc]) << i;
  }
}

}  // namespace tests::sound_entry_table_test
