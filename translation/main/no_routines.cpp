/*
 * Defines two lookup tables whose zero counts mark them empty.
 */
#include "board/m6809.h"

// Filler row, since C++ arrays cannot have zero elements.
const M6809Entry m6809_entry_table[1] = {{-1, 0, nullptr}};
const uint32_t m6809_entry_count = 0;
const RamCheckEntry ram_check_table[1] = {{0, 0, 0}};
const uint32_t ram_check_count = 0;
