// The one rule for a text drawn a character to a cell with a font that has
// ASCII alone (the board's tiles on the message bar and the menus, the ROM-set
// window's own letters): a letter beyond ASCII, whatever its UTF-8 length,
// takes one cell and shows as "?", and so does a byte that begins no whole
// UTF-8 sequence. A name in a message then takes the cells a player counts in
// it, and its bytes never show as the tiles of whatever codes they hold.
#pragma once
#include <cstddef>

// The cells of text into out, one byte a cell (ASCII as it is, "?" for each
// letter beyond it), cut to what out holds; returns the cells of the whole text.
size_t tile_text(char* out, size_t size, const char* text);
// The cells the whole of text takes.
size_t tile_text_cells(const char* text);
// The bytes of the one cell that begins at text (a UTF-8 sequence, or a stray byte alone).
size_t tile_text_sequence(const char* text);
