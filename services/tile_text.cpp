#include "services/tile_text.h"

// A lead byte and the continuation bytes after it, as many as it calls for:
// a sequence cut short (a text cut at its size) is one cell too, and a stray
// continuation byte or a byte no sequence begins with is a cell alone.
size_t tile_text_sequence(const char* text) {
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  const size_t n = lead >= 0xC0 && lead < 0xE0   ? 2
                   : lead >= 0xE0 && lead < 0xF0 ? 3
                   : lead >= 0xF0 && lead < 0xF8 ? 4
                                                 : 1;
  size_t k = 1;
  while (k < n && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) k++;
  return k;
}

size_t tile_text(char* out, size_t size, const char* text) {
  size_t cells = 0;
  for (const char* p = text; *p; p += tile_text_sequence(p), cells++)
    if (cells + 1 < size) out[cells] = static_cast<unsigned char>(*p) < 0x80 ? *p : '?';
  if (size > 0) out[cells < size ? cells : size - 1] = 0;
  return cells;
}

size_t tile_text_cells(const char* text) { return tile_text(nullptr, 0, text); }
