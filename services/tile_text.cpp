#include "services/tile_text.h"

// 1 for ASCII, for a stray continuation byte, and for a lead byte whose sequence is cut short.
size_t tile_text_sequence(const char* text) {
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  const size_t n = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC0 && lead < 0xE0 ? 2 : 1;
  for (size_t k = 1; k < n; k++)
    if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return 1;
  return n;
}

size_t tile_text(char* out, size_t size, const char* text) {
  size_t cells = 0;
  for (const char* p = text; *p; p += tile_text_sequence(p), cells++)
    if (cells + 1 < size) out[cells] = static_cast<unsigned char>(*p) < 0x80 ? *p : '?';
  if (size > 0) out[cells < size ? cells : size - 1] = 0;
  return cells;
}

size_t tile_text_cells(const char* text) { return tile_text(nullptr, 0, text); }
