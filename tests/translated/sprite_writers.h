// The eleven sprite writers of the drawing pass, by the block each writes:
// entry k of a block is column k / rows, row k % rows.
#pragma once
#include <cstdint>

struct Writer {
  int columns, rows;
  uint16_t pc;
};
constexpr Writer WRITERS[] = {{1, 1, 0xF7EC}, {1, 2, 0xF806}, {2, 1, 0xF82E}, {2, 2, 0xF85D},
                              {3, 3, 0xF8A1}, {3, 1, 0xF936}, {4, 4, 0xF97A}, {4, 1, 0xFA7D},
                              {1, 3, 0xFAD7}, {3, 2, 0xFB09}, {1, 4, 0xFB76}};
