#include "board/m6809.h"

const M6809Entry m6809_entry_table[1] = {{-1, 0, nullptr}};
const uint32_t m6809_entry_count = 0;
